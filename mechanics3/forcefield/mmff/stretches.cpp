// One quartic stretch for each bond. Its bond-type index is what the angle and torsion types are made of.

#include "ZQUtils/utils/scratch_array.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/row_memo.hpp"
#include "mechanics3/forcefield/mmff/stretch_rule.hpp"
#include "mechanics3/forcefield/mmff/stretch_slots.hpp"
#include "mechanics3/forcefield/mmff/thread_memo.hpp"
#include "mechanics3/forcefield/overrides.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/mmff_types.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace zq {
namespace {

/// Whether an atom of `type`, for all its multiple bond, is not conjugated with its neighbour.
bool breaksConjugation(int type, int otherType, const TypeTable& aProps)
{
    const int otherElement = aProps[otherType].anum;
    // The neighbour that matters depends on the atom's own type: a sulfoxide S or nitroso N is cut
    // off only from carbon, a nitro N from anything but oxygen. So a single bond from an aromatic
    // carbon to a nitro N gets index 0.
    switch (type) {
    case mmff::SulfoxideS:
    case mmff::NitrosoN:
        return otherElement == element::C;
    case mmff::NitroN:
        return otherElement != element::O;
    case mmff::IsonitrileN:
        return otherType != mmff::IsonitrileC;
    default:
        return false;
    }
}

int singleBondIndex(int ta, int tb, const TypeTable& aProps)
{
    const TypeProps &a = aProps[ta], &b = aProps[tb];
    const auto unsaturated = [](const TypeProps& props) { return props.mltb > 1 || props.arom; };
    // Two unsaturated ends settle the index here and never reach the axis test below. An end with
    // one neighbour gives 0, and breaksConjugation is asked both ways round because its cases look
    // at the first type.
    if (unsaturated(a) && unsaturated(b))
        return a.crd != 1 && b.crd != 1 && !breaksConjugation(ta, tb, aProps) &&
               !breaksConjugation(tb, ta, aProps);
    // At such a centre typing leaves the axial bonds single, and the index tells them from the others.
    const auto hasAxis = [](const TypeProps& props) {
        return props.xClass == coordination::bipyramidal ||
               props.xClass == coordination::fourSingleAndAromatic;
    };
    return hasAxis(a) || hasAxis(b);
}

int bondTypeIndex(BondType bond, int ta, int tb, const TypeTable& aProps)
{
    if (bond == BondType::Single)
        return singleBondIndex(ta, tb, aProps);
    if (bond == BondType::None || bond == etaBond(1))
        return 1;
    // Positive codes become 0 and negative ones stay: a code of 2 gives 0, one of -3 gives -3. The
    // torsion builder makes no term about a central bond whose index is negative.
    return std::min(code(bond), 0);
}

using SharedBondRows = ThreadMemo<struct BondRowsUse, std::optional<BondRow>>;

/// Where the rows of the bonds' own types are kept: for the molecule, or for the thread where the types
/// are the parameter set's own (`sharedSet`, see sharedSetOf).
struct KeptBondRows {
    RowMemo<BondRow> ofMolecule;
    std::uint64_t sharedSet = 0;
    SharedBondRows* ofThread = nullptr; ///< where sharedSet is not 0
};

/// The row of the bond's own types, which depends on nothing else.
std::optional<BondRow> ownTypesRow(const MmffParameters& parameters, const TypeTable& aProps, int index,
                                   int ta, int tb, KeptBondRows& rows)
{
    // Deferred, so that a hit in the thread's memo costs no search. The types go in the bond's
    // order while the keys below hold them sorted, so bondMatch has to answer alike for a-b and
    // b-a.
    const auto search = [&] { return bondMatch(parameters, index, ta, tb, aProps); };
    const auto [lower, higher] = std::minmax(ta, tb);
    if (!rows.ofThread || !fitsRowKey(index, lower, higher)) {
        const BondRow* row = rows.ofMolecule.find(search, index, lower, higher);
        return row ? std::optional(*row) : std::nullopt;
    }
    const std::uint64_t key = rowKey(index, lower, higher);
    SharedBondRows::Entry& entry = rows.ofThread->entryFor(key, rows.sharedSet);
    // Different keys can land on one entry, so key and set must both match. Otherwise the entry is
    // overwritten, and a search that finds nothing is stored as an empty optional, which spares
    // the next bond of these types the same search.
    if (!entry.holds(key, rows.sharedSet)) {
        const BondRow* row = search();
        entry = {key, rows.sharedSet, row ? std::optional(*row) : std::nullopt};
    }
    return entry.value;
}

// Tries the most specific source first: for an eta bond the row under index -1, then the row of
// the bond's own types, then that of their first equivalents, and last applyStretchRule. It reads
// stretch.bondTypeIndex, so the caller must set that first.
StretchSource chooseParameters(const MmffParameters& parameters, const FieldBuild& build, BondType bond,
                               Stretch& stretch, KeptBondRows& rows)
{
    const TypeTable& aProps = build.ff.aProps;
    const int ta = build.type(stretch.atoms[0]), tb = build.type(stretch.atoms[1]);
    StretchSource source;
    std::optional<BondRow> row;
    if (isEta(bond))
        if (const BondRow* special = bondMatch(parameters, -1, ta, tb, aProps))
            row = *special;
    if (!row)
        row = ownTypesRow(parameters, aProps, stretch.bondTypeIndex, ta, tb, rows);
    if (!row) {
        if (const BondRow* general = bondMatch(parameters, stretch.bondTypeIndex, aProps[ta].defLevel[0],
                                               aProps[tb].defLevel[0], aProps))
            row = *general;
        // Set before it is known whether the general row exists; without one, the source that
        // applyStretchRule returns replaces this mark.
        source.mark = "1 ";
    }
    if (!row)
        return applyStretchRule(parameters, build, bond, stretch);
    stretch.k = row->kb;
    stretch.r0 = row->r0;
    return source;
}

/// The sources are kept only for a listing.
std::vector<StretchSource> buildStretches(const MmffParameters& parameters, const FieldBuild& build,
                                          bool keepSources)
{
    std::vector<StretchSource> sources;
    if (keepSources)
        sources.reserve(build.ff.terms.stretches.capacity());
    int built = 0;
    KeptBondRows rows;
    rows.sharedSet = sharedSetOf(parameters, build);
    if (rows.sharedSet != 0)
        rows.ofThread = &SharedBondRows::ofThread();
    // As appendStretch, with the first stretch of each atom's table made once.
    BondedTerms& terms = build.ff.terms;
    terms.firstBondOfAtom.resize(build.atomCount(), noStretch);
    forEachBond(build, [&](int a, int b, BondType bond) {
        // A bond of type None is skipped only between two real atoms; otherwise it still gets a
        // stretch, of index 1.
        if (bond == BondType::None && build.isReal(a) && build.isReal(b))
            return;
        Stretch stretch{{{a, b}}};
        stretch.bondTypeIndex = bondTypeIndex(bond, build.type(a), build.type(b), build.ff.aProps);
        StretchSource source = chooseParameters(parameters, build, bond, stretch, rows);
        // Applied after the parameters are chosen, whatever their source: an r0 of 1.20 becomes
        // 1.26.
        if (bond == BondType::Triple && isTransitionStateAtom(build, a) && isTransitionStateAtom(build, b)) {
            stretch.r0 *= 1.05;
            source = {"*T"};
        }
        // Must come before the push_back, as the present size is the position that this stretch is
        // about to take. Only a's entry is touched, and the first bond offered for that atom wins.
        if (int& first = terms.firstBondOfAtom[a]; first == noStretch)
            first = static_cast<int>(terms.stretches.size());
        terms.stretches.push_back(stretch);
        ++built;
        if (keepSources)
            sources.push_back(source);
    });
    // Torsions are built about stretches 0 up to this count, so the stretches made here have to
    // come first in the list.
    build.ff.terms.nQuarticBonds = built;
    return sources;
}

} // namespace

Status fmerckb2(const MmffParameters& parameters, FieldBuild& build)
{
    std::optional<StretchSlots> slots;
    return fmerckb2(parameters, build, slots);
}

Status fmerckb2(const MmffParameters& parameters, FieldBuild& build, std::optional<StretchSlots>& slots)
{
    const bool listing = listingLevel(build) > 0;
    const std::vector<StretchSource> sources = buildStretches(parameters, build, listing);
    // Made once the stretches are finished and before the charges, which are assigned through
    // them. The caller's optional stays filled even if a later step fails.
    slots.emplace(build);
    if (const Status status = assignPartialCharges(parameters, build, *slots); failed(status))
        return status;
    ScratchArray<int, 256> typeOfClass(build.ff.atomTypes.size(), leftUnset);
    const int classes = fillMmffVdwTable(build.ff, sharedSetOf(parameters, build), typeOfClass.all());
    ignoreStatus(applyFFoverrides(build.ff, build.mol.ffOverrides, "BOND"),
                 "the set-up's last pass reports bad rules");
    if (listing) {
        listStretches(build, sources);
        listVdwPairs(build.ff.vdw, typeOfClass.all().first(static_cast<std::size_t>(classes)));
    }
    return assignSolvationParams(parameters, build);
}

} // namespace zq
