/*
 * Finds the point group of a molecule, puts the molecule into the frame of that group and decides
 * whether a minimization should be repeated because the symmetry changed. StageSymmetry carries
 * the state between rounds: prepare detects, compares with the previous round, adopts and imposes,
 * while excusesFailure and wantsRepeat judge the round afterwards. They communicate through round,
 * suspect, settled, changes and previous, so the order of calls matters. Every move of the
 * coordinates goes into hostTransform too, which keeps the way back to the host's frame.
 * searchSymmetry stands apart and only improves the coordinates.
 */
#include "mechanics3/optimize/stage_symmetry.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/optimize/driver_report.hpp"
#include "property/auxil/group_code.hpp"
#include "property/auxil/point_group.hpp"
#include "property/auxil/symmetrise.hpp"
#include "property/auxil/symmetry_operations.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace zq {
namespace {

constexpr double sharpTolerance = 1e-5; // Angstrom

void centre(MmMolecule& m)
{
    // The shift is measured in the present frame, so it is rotated before it is added. The host
    // position R x + t then stays the same when x becomes x - c and t becomes t + R c.
    m.hostTransform.translation += m.hostTransform.rotation * moveToCentroid(m.xyz);
}

/// The molecule must be centred.
void adopt(MmMolecule& m, DetectedSymmetry&& detected)
{
    // A stored Hessian belongs to the old axes and is useless once the frame turns.
    if (detected.rotation != Mat3::identity())
        m.hessian.clear();
    // The new coordinates are Q x, so the host rotation R becomes R times the transpose of Q. The
    // translation is not touched, which is right only for a turn about the origin; hence the need
    // to centre first.
    m.hostTransform.rotation = m.hostTransform.rotation * transposed(detected.rotation);
    std::ranges::copy(detected.xyz, m.xyz.begin());
    m.symmetry = std::move(detected.symmetry);
}

bool hasCollidingAtoms(const MmMolecule& m)
{
    constexpr double closest = 0.1; // Angstrom
    bool found = false;
    for (int b = 1; b < m.natoms(); ++b)
        for (int a = 0; a < b; ++a)
            if (normSquared(m.xyz[a] - m.xyz[b]) < closest * closest) {
                // The search goes on after a hit, so that every colliding pair is reported and not
                // just the first.
                reportCollision(m, a, b);
                found = true;
            }
    return found;
}

bool isSketch(const MmMolecule& m)
{
    return m.jobOpts.ffCode == ForceField::Sketch;
}

bool isAskew(const SymmetryOperation& operation)
{
    // Picks out elements that should be zero but are slightly off: 0.01 counts as askew, while 0,
    // 0.5 and rounding noise of 1e-12 do not.
    const auto nearlyZero = [](double element) {
        return std::abs(element) > 1e-9 && std::abs(element) < 0.03;
    };
    return std::ranges::any_of(constFlat(operation.matrix.rows), nearlyZero);
}

/// The present frame is kept if it nearly serves. But atoms are held exactly on the coordinate planes and
/// axes, and under operations that are a little askew such a geometry has no minimum.
DetectedSymmetry detectOnAxes(std::span<const int> elements, const MmMolecule& m, double tolerance)
{
    DetectedSymmetry found = detectSymmetry(elements, m.xyz, tolerance);
    if (std::ranges::any_of(found.symmetry.symOps, isAskew))
        return detectSymmetryQuietly(elements, m.xyz, tolerance);
    return found;
}

/// Whether every operation carries each bond onto a bond. Bond orders may differ: a Kekule ring keeps the
/// symmetry of its aromatic form.
bool keepsBonds(const Symmetry& symmetry, const BondTable& bonds)
{
    for (const SymmetryOperation& operation : symmetry.symOps)
        for (int a = 0; a < std::ssize(operation.image); ++a)
            for (const Neighbour& bond : bonds.holds(a) ? bonds.neighbours(a) : std::span<const Neighbour>())
                if (bond.atom < std::ssize(operation.image) &&
                    !bonds.find(operation.image[a], operation.image[bond.atom]))
                    return false;
    return true;
}

/// The elements, told apart further by what the bond graph sees around each atom, refined until that
/// settles: atoms that differ there are never images of each other.
std::vector<int> bondedElements(const MmMolecule& m)
{
    constexpr int elementRange = 128;
    const int count = m.natoms();
    std::vector<int> colour(m.atomicNumbers.begin(), m.atomicNumbers.begin() + count);
    // Each round ranks the atoms by their own colour and the sorted colours of their neighbours.
    // As the own colour is part of the key, classes can split but never merge, so an unchanged
    // number of classes means that the colours have settled. In a bare chain of three carbons the
    // ends get 0 and the middle 1 in the first round, and the second round stops there.
    for (int distinct = 0, round = 0; round < count; ++round) {
        std::map<std::pair<int, std::vector<int>>, int> ranks;
        std::vector<std::pair<int, std::vector<int>>> keys(count);
        for (int atom = 0; atom < count; ++atom) {
            keys[atom].first = colour[atom];
            if (m.bondTable.holds(atom))
                for (const Neighbour& bond : m.bondTable.neighbours(atom))
                    if (bond.atom < count)
                        keys[atom].second.push_back(colour[bond.atom]);
            // Sorted so that the order in which neighbours are stored makes no difference.
            std::ranges::sort(keys[atom].second);
            ranks.emplace(keys[atom], 0);
        }
        for (int rank = 0; auto& entry : ranks)
            entry.second = rank++;
        for (int atom = 0; atom < count; ++atom)
            colour[atom] = ranks[keys[atom]];
        if (std::ssize(ranks) == distinct)
            break;
        distinct = static_cast<int>(ranks.size());
    }
    std::vector<int> elements(count);
    // Adds a multiple of 128 to the atomic number, so equal values mean equal element and equal
    // colour. The chain of three carbons gives 6 + 128 = 134 for the ends and 6 + 256 = 262 for
    // the middle.
    for (int atom = 0; atom < count; ++atom)
        elements[atom] = m.atomicNumbers[atom] + elementRange * (colour[atom] + 1);
    return elements;
}

/// The symmetry of the atoms, as far as their bonds share it. Where the positions alone have more, the atoms
/// are told apart by their bonds; an operation that still breaks a bond leaves the group unknown.
DetectedSymmetry detectKeepingBonds(const MmMolecule& m, double tolerance)
{
    DetectedSymmetry found = detectOnAxes(m.atomicNumbers, m, tolerance);
    if (keepsBonds(found.symmetry, m.bondTable))
        return found;
    found = detectOnAxes(bondedElements(m), m, tolerance);
    if (!keepsBonds(found.symmetry, m.bondTable))
        found.symmetry.pointGroup.code = GroupCode::Unknown;
    return found;
}

DetectedSymmetry findSymmetry(MmMolecule& m)
{
    const double tolerance = m.jobOpts.tolSym;
    DetectedSymmetry found;
    if (isSketch(m) && m.natoms() >= m.jobOpts.maxSymAtoms) {
        found.symmetry = flatSymmetry(m.xyz, tolerance);
        // The caller copies found.xyz back into the molecule, so it has to be filled on this path
        // too.
        found.xyz = m.xyz;
    } else {
        found = detectKeepingBonds(m, tolerance);
    }
    if (hasCollidingAtoms(m) || found.symmetry.pointGroup.code == GroupCode::Unknown) {
        if (m.messageLevel() > 0)
            ZQ_printf(" Problems determining symmetry, turning symmetry off\n");
        m.runFlags.set(RunFlag::NoSymmetry);
        m.runResult.set(ResultFlag::SymmetryFailed);
        // Only the symmetry is emptied. The coordinates and rotation in found stay, because adopt
        // still needs them.
        found.symmetry = {};
    }
    return found;
}

bool isCoordinateMirror(const SymmetryOperation& operation)
{
    const double diagonal[] = {operation.matrix[0].x, operation.matrix[1].y, operation.matrix[2].z};
    const auto count = [&](double value) {
        return std::ranges::count_if(diagonal, [=](double d) { return std::abs(d - value) < 1e-9; });
    };
    // Two elements of 1 and one of -1 on the diagonal make a mirror in a coordinate plane. A
    // twofold axis has 1, -1, -1 and fails.
    return count(1) == 2 && count(-1) == 1;
}

int fixedAtomCount(const SymmetryOperation& operation)
{
    int count = 0;
    for (int atom = 0; int image : operation.image)
        count += image == atom++;
    return count;
}

/// Puts the mirror plane that holds the most atoms first after the identity.
void promoteBestMirror(Symmetry& symmetry)
{
    std::vector<SymmetryOperation>& operations = symmetry.symOps;
    // Zero means that no mirror has been found yet, which works because the identity is at index 0
    // and the loop starts at 1. Among mirrors with equally many atoms the earliest wins.
    int best = 0;
    for (int k = 1; k < symmetry.nSymOps(); ++k) {
        if (!isCoordinateMirror(operations[k]))
            continue;
        ZQ_printf("Found a mirror #%d! in super-group\n", k);
        if (best == 0 || fixedAtomCount(operations[k]) > fixedAtomCount(operations[best]))
            best = k;
    }
    if (best > 1)
        std::swap(operations[1], operations[best]);
}

bool isHighest(GroupCode code)
{
    using enum GroupCode;
    return code == Oh || code == Ih || code == T || code == Td || code == Th;
}

} // namespace

bool usesSymmetry(const MmMolecule& m)
{
    return !m.runFlags.has(RunFlag::NoSymmetry) && m.runFlags2.boundary() == Boundary::Vacuum &&
           !m.runFlags2.has(RunFlag2::ExternalField);
}

void searchSymmetry(MmMolecule& m)
{
    // Each round starts from the coordinates that the last one improved. The search ends when
    // nothing better is found, when one of the highest groups is reached, or after six rounds. It
    // leaves m.symmetry as it was.
    constexpr int mostRounds = 6;
    ZQ_printf("Searching for symmetry.\n");
    m.jobOpts.tolSym = std::abs(m.jobOpts.tolSym);
    for (int round = 0; round < mostRounds; ++round) {
        const SymmetrySearch search = searchHigherSymmetry(m.atomicNumbers, m.xyz);
        if (round == 0)
            reportOriginalSymmetry(search.original);
        if (!search.improvement)
            return;
        reportImprovement(*search.improvement);
        std::ranges::copy(search.improvement->xyz, m.xyz.begin());
        if (isHighest(search.improvement->symmetry.pointGroup.code))
            return;
    }
}

void StageSymmetry::prepareWithout()
{
    settled = false;
    m.symmetry = {};
    // Centring moves the coordinates but not the pins, so it is done only if there are neither
    // pins nor frozen atoms.
    if (m.runFlags.has(RunFlag::Optimize) && !m.runFlags.has(RunFlag::Frozen) && m.pins.empty())
        centre(m);
}

Status StageSymmetry::prepare()
{
    settled = false;
    centre(m);
    DetectedSymmetry found = findSymmetry(m);
    reportPointGroup(m, found.symmetry.pointGroup, round == Round::First);

    // There is nothing to compare with in the first round. Later the comparison has to come before
    // adopt, since it may empty or reorder the symmetry found.
    const Status status = round == Round::First ? Status::Ok : compareWithPrevious(found.symmetry);
    if (settled) // the last minimization stands, in the frame of its gradient
        return status;
    adopt(m, std::move(found));
    return failed(status) ? status : impose();
}

Status StageSymmetry::compareWithPrevious(Symmetry& found)
{
    // The flag is set further down when a suspect group comes back unchanged. The call after that
    // drops the symmetry, allows extra cycles and begins again as a first round.
    if (m.runResult.has(ResultFlag::SymmetryBroken)) {
        if (m.messageLevel() > 0)
            ZQ_printf("\n\n  Secondary minimization to remove symmetry\n");
        found = {};
        m.maxCycles += m.jobOpts.extraCycles;
        m.runResult.clear(ResultFlag::SymmetryBroken);
        round = Round::First;
        return Status::Ok;
    }
    // The minimization had trouble and ended in a group of the same size, so the symmetry itself
    // may be the cause. The failed status makes prepare adopt the frame without imposing the
    // group.
    if (suspect && previous.operations > 2 && found.nSymOps() == previous.operations) {
        m.runResult.set(ResultFlag::SymmetryBroken);
        promoteBestMirror(found);
        return Status::NotConverged;
    }

    // Reads and clears the suspicion in one step, so a failure affects only the next comparison.
    // The stage settles only if the summary is unchanged, the round is a repeat and nothing was
    // suspect.
    const bool converged = !std::exchange(suspect, false);
    if (Summary(found) == previous) {
        settled = round == Round::Repeat && converged;
    } else {
        if (m.messageLevel() > 0)
            ZQ_printf("\n\n  Secondary minimization to improve symmetry\n");
        m.maxCycles += m.jobOpts.extraCycles;
    }
    return Status::Ok;
}

Status StageSymmetry::impose()
{
    const Status counted = findUniqueAtoms(m.symmetry, m.natoms());
    // Recorded before any early return, so that the next round also has a trivial group to compare
    // with.
    previous = Summary(m.symmetry);
    if (m.symmetry.isTrivial())
        return Status::Ok;
    if (failed(counted)) {
        ZQ_printf("WARNING: Symmetry problems determining unique atoms\n");
        m.runResult.set(ResultFlag::SymmetryFailed);
        return counted;
    }
    if (round != Round::First || m.ffStale)
        tidy(m.jobOpts.tolSym / 2);
    return m.ffStale && !isSketch(m) ? sharpen() : Status::Ok;
}

/// Tidying may have brought out more symmetry, and an untidied geometry may have less than it seemed.
Status StageSymmetry::sharpen()
{
    centre(m);
    adopt(m, detectKeepingBonds(m, sharpTolerance));
    if (const Summary sharp(m.symmetry); sharp != previous) {
        const bool rose = sharp.operations > previous.operations;
        reportSharperGroup(m, previous.group, sharp.group, rose);
        // Only a change that does not raise the number of operations is counted: going from 4 to 2
        // adds one, from 4 to 8 adds none. wantsRepeat acts on this count.
        changes += !rose;
        previous = sharp;
    }
    // The unique atoms have to be found again, because adopt has just replaced the symmetry they
    // belonged to.
    const Status counted = findUniqueAtoms(m.symmetry, m.natoms());
    if (m.symmetry.isTrivial())
        return Status::Ok;
    if (failed(counted))
        ZQ_printf(" Error finding DOF <%d>", code(counted));
    else
        tidy(sharpTolerance);
    return counted;
}

void StageSymmetry::tidy(double tolerance)
{
    if (m.runFlags.hasAny({RunFlag::Optimize, RunFlag::Second}))
        symmetrise(m.symmetry, m.xyz, tolerance);
}

bool StageSymmetry::excusesFailure()
{
    if (!m.runFlags.has(RunFlag::Second) || m.symmetry.nSymOps() < 2)
        return false;
    ZQ_printf("  problems with symmetric atoms ??? \n");
    // In the first round one failure is excused and leaves the stage suspect; a second one there
    // is not. In later rounds the suspicion is not touched, and each excused failure adds to
    // changes.
    if (round == Round::First && std::exchange(suspect, true))
        return false;
    ++changes;
    return true;
}

bool StageSymmetry::wantsRepeat()
{
    if (settled || !m.runFlags.has(RunFlag::Second) || !usesSymmetry(m))
        return false;
    // The first round is always followed by a repeat if symmetry is in use, and the exchange makes
    // sure that this happens once per first round.
    if (std::exchange(round, Round::Repeat) == Round::First)
        return true;
    // Exactly one counted change earns a last run without symmetry. That run sets NoSymmetry, so
    // usesSymmetry then fails and the next call returns false at the top.
    if (changes != 1)
        return false;
    ZQ_printf(" ..Turning symmetry constraints off");
    m.runFlags.set(RunFlag::NoSymmetry);
    ++changes;
    return true;
}

} // namespace zq
