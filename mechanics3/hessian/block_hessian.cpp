/*
 * Decides which pairs of atoms get a 3x3 block in the sparse Hessian, numbers the blocks row by
 * row and writes the numbers into the terms that use them. A layout runs from nonbondedPairs
 * through buildRows and resolveTerms to finishMap, all working on ff.hessian; pairs that
 * resolveTerms finds lacking are merged in and the middle steps run again. A block's number is its
 * place in hessPairs, so that list has to be in ascending order before buildRows reads it.
 */
#include "mechanics3/hessian/block_hessian.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/hessian_report.hpp"
#include "mechanics3/molecule/variable_map.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <vector>

namespace zq {
namespace {

/// The lowest pair levels at which these classes have blocks of their own.
constexpr int touchLevel = 5, nearLevel = 6, midLevel = 7;

// std::ranges::for_each takes the visitor by value, so what it gathers must lie outside it, as
// with the captures by reference in resolveTerms. A list left out here would get no block numbers.
template <class Visit>
void forEachTerm(_MMFFprops& ff, Visit visit)
{
    const auto visitAll = [&](auto&... lists) { (std::ranges::for_each(lists, visit), ...); };
    BondedTerms& terms = ff.terms;
    Restraints& restraints = ff.restraints;
    visitAll(terms.stretches, terms.bends, terms.linearBends, terms.harmonicBends, terms.uffAngles,
             terms.outOfPlane, terms.impropers, terms.torsions);
    visitAll(restraints.distances, restraints.harmonicAngles, restraints.uffAngles, restraints.limitBends,
             restraints.torsions);
}

/// In the order of TermAtoms::blocks.
template <class Visit>
void forEachPair(std::span<const int> atoms, Visit visit)
{
    for (std::size_t first = 0; first < atoms.size(); ++first)
        for (std::size_t second = first + 1; second < atoms.size(); ++second)
            visit(atoms[first], atoms[second]);
}

/// An end that stands for a centroid couples all of that ligand's atoms.
std::vector<int> atomsBehind(const UffAngle& angle, const std::vector<LigandPoint>& points)
{
    std::vector<int> atoms(angle.atoms.begin(), angle.atoms.end());
    for (int point : angle.ligandEnds)
        if (point >= 0)
            atoms.insert(atoms.end(), points[point].members.begin(), points[point].members.end());
    return atoms;
}

/// The blocks of a small molecule's map by pair of atoms, so that the many look-ups of one layout read a
/// number each; findBlock answers for a larger molecule and for an atom beyond the map.
class PairBlocks {
public:
    explicit PairBlocks(const HessMap& map) : map_(map)
    {
        const int order = map.exists() ? static_cast<int>(map.hessRowStart.size()) - 1 : 0;
        if (order <= 0 || order > largestOrder)
            return;
        order_ = order;
        blocks_.assign(static_cast<std::size_t>(order) * order, map.scratchBlock());
        for (int low = 0; low < order; ++low)
            for (int block = map.hessRowStart[low]; block < map.hessRowStart[low + 1]; ++block)
                if (const int high = map.hessNbrs[block]; high > low && high < order) {
                    int& entry = blocks_[at(low, high)];
                    // The minimum works only while the scratch number is no smaller than a real
                    // block's, because the table starts out filled with it.
                    entry = std::min(entry, block); // the first of a pair given twice, as findBlock finds it
                }
    }

    int operator()(int a, int b) const
    {
        const auto [low, high] = std::minmax(a, b);
        return low >= 0 && low < high && high < order_ ? blocks_[at(low, high)] : findBlock(map_, a, b);
    }

private:
    static constexpr int largestOrder = 64; ///< a table of 16 KB
    std::size_t at(int low, int high) const { return static_cast<std::size_t>(low) * order_ + high; }

    const HessMap& map_;
    int order_ = 0;
    std::vector<int> blocks_;
};

/// Gives every term and restraint its blocks. Answers the coupled pairs that the map lacks.
PairList resolveTerms(_MMFFprops& ff)
{
    const HessMap& map = ff.hessian.map;
    const PairBlocks blocks(map);
    PairList missing;
    const auto blockOf = [&](int a, int b) {
        const int block = blocks(a, b);
        // An atom paired with itself has no off-diagonal block and also answers the scratch block,
        // so it must not be reported as missing.
        if (block == map.scratchBlock() && a != b)
            missing.append(a, b);
        return block;
    };

    forEachTerm(ff, [&](auto& term) {
        auto block = term.blocks.begin();
        forEachPair(term.atoms, [&](int a, int b) { *block++ = blockOf(a, b); });
    });
    // Here the look-ups serve only to report missing pairs; the block numbers themselves are
    // dropped.
    for (const LigandPoint& point : ff.terms.ligandPoints) {
        forEachPair(point.members, blockOf);
        for (int member : point.members)
            blockOf(point.atom, member);
    }
    // Angles whose ligandEnds equal the default are skipped, since the pairs of their own atoms
    // already went through forEachTerm.
    for (const auto* angles : {&ff.terms.uffAngles, &ff.restraints.uffAngles})
        for (const UffAngle& angle : *angles)
            if (angle.ligandEnds != UffAngle{}.ligandEnds)
                forEachPair(atomsBehind(angle, ff.terms.ligandPoints), blockOf);
    missing.sort();
    return missing;
}

// Level 5 takes the touching class, 6 adds the near one and 7 the mid one; a level below 5 takes
// touching and near pairs, as level 6 does.
PairList nonbondedPairs(const _MMFFprops& ff)
{
    const auto& lists = ff.pairs.nbPairLists;
    const int level = ff.hessian.hessPairLevel;
    PairList pairs = ff.topology.shortRangePairs;
    pairs.merge(ff.topology.nearExceptionPairs);
    pairs.merge(lists[NbClass::Touch]);
    if (level >= nearLevel || level < touchLevel)
        pairs.merge(lists[NbClass::Near]);
    if (level >= midLevel)
        pairs.merge(lists[NbClass::Mid]);
    // A pair dropped here that a term still couples returns through the missing list of
    // resolveTerms.
    if (ff.runFlags.has(RunFlag::Frozen))
        pairs.removeIf([&](int a, int b) { return moveAsOne(ff.mol->movable, a, b); });
    return pairs;
}

/// Both lists are sorted, so one pass over each finds the blocks.
void markClass(BlockHessian& hessian, const PairList& list, HessPairClass pairClass)
{
    // The index into hessPairs serves as the block number because buildRows fills hessNbrs in that
    // same order. Keys without a block are passed over.
    const auto blocks = hessian.hessPairs.keys();
    std::size_t block = 0;
    for (PairList::Key key : list.keys()) {
        while (block < blocks.size() && blocks[block] < key)
            ++block;
        if (block < blocks.size() && blocks[block] == key)
            hessian.map.hessPairClass[block] = pairClass;
    }
}

// Later marks overwrite earlier ones, so the order sets the precedence: a pair listed as both Near
// and OneFour ends as OneFour, and a bonded pair with a block ends as Bonded.
void classifyBlocks(_MMFFprops& ff)
{
    HessMap& map = ff.hessian.map;
    const auto& lists = ff.pairs.nbPairLists;
    map.hessPairClass.assign(map.hessBlockCount(), HessPairClass::Other);
    markClass(ff.hessian, lists[NbClass::Mid], HessPairClass::Mid);
    markClass(ff.hessian, lists[NbClass::Near], HessPairClass::Near);
    markClass(ff.hessian, lists[NbClass::Touch], HessPairClass::Touch);
    markClass(ff.hessian, lists[NbClass::OneFour], HessPairClass::OneFour);
    // A bonded pair without a block is skipped, since hessPairClass has entries for the map's own
    // blocks and none for the scratch block.
    for (int atom = 0; atom < std::min(ff.nAtoms, ff.bondTable.maxAtoms()); ++atom)
        for (auto [other, type] : ff.bondTable.neighbours(atom))
            if (other > atom && type != BondType::None)
                if (const int block = findBlock(map, atom, other); block != map.scratchBlock())
                    map.hessPairClass[block] = HessPairClass::Bonded;
}

void buildRows(BlockHessian& hessian, int atomCount)
{
    HessMap& map = hessian.map;
    // Counts go one place up so that the running sum turns them into row starts: for three atoms
    // with the pairs 01, 02 and 12, the counts {0, 2, 1, 0} become {0, 2, 3, 3}.
    map.hessRowStart.assign(atomCount + 1, 0);
    map.hessNbrs.clear();
    map.hessNbrs.reserve(hessian.hessPairs.size());
    for (auto [low, high] : hessian.hessPairs) {
        ++map.hessRowStart[low + 1];
        map.hessNbrs.push_back(high);
    }
    for (int atom = 0; atom < atomCount; ++atom)
        map.hessRowStart[atom + 1] += map.hessRowStart[atom];
}

void finishMap(_MMFFprops& ff)
{
    BlockHessian& hessian = ff.hessian;
    classifyBlocks(ff);
    hessian.diagonal.assign(ff.nAtoms, {});
    hessian.offDiagonal.assign(hessian.map.hessBlockCount() + 1, {});
    hessian.mapIsStale = false;
    ++hessian.map.version;
    if (ff.printLevel >= 6)
        printHessMap(ff);
}

/// Nearly all the pairs that terms couple are short-range pairs, so a second pass is rare.
void layOut(_MMFFprops& ff)
{
    BlockHessian& hessian = ff.hessian;
    hessian.hessPairs = nonbondedPairs(ff);
    buildRows(hessian, ff.nAtoms);
    if (const PairList missing = resolveTerms(ff); !missing.empty()) {
        // Merging shifts the numbers of later blocks, so all terms are resolved again, not just
        // those that lacked one.
        hessian.hessPairs.merge(missing);
        buildRows(hessian, ff.nAtoms);
        resolveTerms(ff);
    }
    finishMap(ff);
}

/// The blocks kept beside the map outlive it: an evaluation that skips a class goes on using them.
void sizeSideBlocks(_MMFFprops& ff)
{
    BlockHessian& hessian = ff.hessian;
    hessian.groupBlockStart.clear();
    hessian.groupPairCount = 0;
    for (const ChargeGroup& group : ff.mol->chargeGroups.groups) {
        // Groups of 3, 1 and 4 atoms start at 0, -1 and 3, and hold 3 + 0 + 6 = 9 pairs in all.
        hessian.groupBlockStart.push_back(group.size() > 1 ? hessian.groupPairCount : -1);
        hessian.groupPairCount += group.size() * (group.size() - 1) / 2;
    }
    const std::size_t regions = ff.runFlags2.multipoleOrder() != 0 ? nbClassCount : 1;
    // resize keeps the values already there, which refreshHessMap relies on and getMatoms prevents
    // by clearing first.
    hessian.midDiagBlocks.resize(ff.nAtoms);
    hessian.farDiagBlocks.resize(regions * ff.nAtoms);
    hessian.groupBlocks.resize(regions * hessian.groupPairCount);
}

} // namespace

Status getMatoms(_MMFFprops& ff)
{
    BlockHessian& hessian = ff.hessian;
    if (hessian.hessPairLevel < touchLevel)
        ZQ_printf("WARNING: Mtype not gaurenteed to work unless >= 5, is %d\n", hessian.hessPairLevel);
    hessian.midDiagBlocks.clear();
    hessian.farDiagBlocks.clear();
    hessian.groupBlocks.clear();
    sizeSideBlocks(ff);
    layOut(ff);
    return Status::Ok;
}

Status ensureHessianMap(_MMFFprops& ff)
{
    return ff.hessian.map.exists() || ff.hessian.mapIsStale ? Status::Ok : getMatoms(ff);
}

void refreshHessMap(_MMFFprops& ff)
{
    if (ff.hessian.mapIsStale) {
        sizeSideBlocks(ff);
        layOut(ff);
    }
}

Status formHessMap(_MMFFprops& ff)
{
    // Takes hessPairs as it stands. Unlike layOut it merges in no missing pairs, so a coupled pair
    // that is not listed leaves its term with the scratch block.
    buildRows(ff.hessian, ff.nAtoms);
    resolveTerms(ff);
    finishMap(ff);
    return Status::Ok;
}

Status initOffDiagGridVars(_MMFFprops& ff)
{
    ff.hessian.gridPairs = {};
    return Status::Ok;
}

void freePatMstuff(_MMFFprops& ff)
{
    BlockHessian& old = ff.hessian;
    // The right side is built in full before it is assigned, so it can still read the old record.
    // Fields not named here, the side blocks among them, return to their defaults.
    old = {.hessPairLevel = old.hessPairLevel,
           .pcgClassLevel = old.pcgClassLevel,
           .map = {.version = old.map.version + 1},
           .gridPairs = std::move(old.gridPairs)};
}

int preconditionerBlockCount(const BlockHessian& hessian)
{
    // Relies on the numeric order of HessPairClass: a higher level takes in more classes.
    const auto isTaken = [&](HessPairClass c) { return static_cast<int>(c) <= hessian.pcgClassLevel; };
    return static_cast<int>(std::ranges::count_if(hessian.map.hessPairClass, isTaken));
}

int estimateNZmax(const _MMFFprops& ff)
{
    const std::int64_t variables = ff.variables.nVar();
    const double patternSize = 3.0 * ff.nAtoms + 9.0 * preconditionerBlockCount(ff.hessian);
    // With 10 atoms, 20 blocks and nVar at 30 the pattern is 210; then (231 + 28 - 10) / 9 = 27
    // and the answer is 90 + 243 = 333. The sums are 64-bit so that the cap at INT_MAX comes
    // before the narrowing.
    const std::int64_t blocks = (static_cast<std::int64_t>(1.1 * patternSize) + 28 - variables / 3) / 9;
    return static_cast<int>(std::min<std::int64_t>(3 * variables + 9 * blocks, INT_MAX));
}

} // namespace zq
