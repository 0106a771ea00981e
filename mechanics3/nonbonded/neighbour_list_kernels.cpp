/*
 * Computes nonbonded energies, gradients and virials, from an explicit pair list in EGnb1_4 and
 * from the Verlet list of molecules or atoms in the other three. Those each run one
 * NeighbourListPass, whose Kernel argument picks the energy forms and the side tasks. A pass
 * empties the contact lists, renews the Verlet list when the atoms have drifted too far, and walks
 * its rows, gathering the sums of each meeting before adding them, switched, to the total.
 * Gradients are added to what the caller's array already holds.
 */
#include "mechanics3/nonbonded/neighbour_list_kernels.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "mechanics3/nonbonded/contact_monitor.hpp"
#include "mechanics3/nonbonded/cutoff_smoothing.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"
#include "mechanics3/nonbonded/verlet_list.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr int rampSteps = 1000;

// The square of 2.6 A.
constexpr double longestHbondSquared = 6.76; ///< A^2
/// An acceptor that outweighs the hydrogen by more than an oxygen does may lie further off the line.
constexpr double heavyAcceptorExcess = 16.25, heavyAcceptorAngle = 1.5;

/// The 6-12 form by the distance at which it is zero: b s (s - 1), where s = (sigma / r)^6.
constexpr Radial sigmaFormAt(double r, double sigma, double b)
{
    // The minimum of the form lies at 2^(1/6) sigma and is b / 4 deep, which are the two numbers
    // LennardJones takes.
    constexpr double sixthRootOfTwo = 1.122462048309373;
    return LennardJones::at(r, sixthRootOfTwo * sigma, b / 4);
}

/// Adds the derivative of a pair's energy to its atoms, and answers its virial.
double spread(std::span<Vec3> gradient, int a, int b, Vec3 d, double r, double slope)
{
    // d points from b to a, and the two atoms get opposite shares, so the pair adds no net force.
    // An empty gradient skips only the writes; the virial is still answered.
    if (!gradient.empty()) {
        gradient[a] += slope / r * d;
        gradient[b] -= slope / r * d;
    }
    return slope * r;
}

double chargeProduct(const _MMFFprops& ff, int a, int b)
{
    if (!ff.mol->dynamics.useElectrostatics || ff.partialCharges.empty())
        return 0;
    return coulombConstant * ff.partialCharges[a] * ff.partialCharges[b];
}

const VdwPair& tabulatedPair(const _MMFFprops& ff, int a, int b)
{
    // Static, because the function answers a reference that must outlive the call.
    static constexpr VdwPair none{.rStar = 1};
    return ff.vdw.empty() ? none : ff.vdw.ofAtoms(a, b);
}

/// Ends the ramp when its time is over.
double rampFactor(MmMolecule& m)
{
    // The state is changed in the molecule itself, so the ramp stays off for later calls too, and
    // this call already gets the full factor of 1.
    if (m.step >= rampSteps)
        m.dynamics.nbRampState = Ramp::Off;
    return m.dynamics.nbRampState == Ramp::Off ? 1 : fswitching(m.step, rampSteps);
}

bool hasRows(const VerletList& list, std::size_t count)
{
    // Row k runs from verletStart[k] to verletStart[k + 1], so count rows need count + 1 starts. A
    // list that has not been built, or was built for another number of rows, fails here and is
    // renewed.
    return list.verletStart.size() == count + 1;
}

std::span<const int> rowOf(const VerletList& list, int row)
{
    return {list.verletNbr.data() + list.verletStart[row], list.verletNbr.data() + list.verletStart[row + 1]};
}

/// Two points whose coordinates each move by f come closer by up to sqrt(12) f.
bool hasUsedUpBuffer(DynamicsState& state, std::span<const Vec3> xyz)
{
    // Without reference positions for these atoms no drift can be measured, so the list must be
    // renewed.
    if (state.refPositions.size() != xyz.size())
        return true;
    double largest = 0;
    for (std::size_t k = 0; k < 3 * xyz.size(); ++k)
        largest = std::max(largest, std::abs(constFlat(xyz)[k] - constFlat(state.refPositions)[k]));
    // Each call adds to the drift, so this may be asked only once an evaluation. With a buffer of
    // 2, a drift of 0.5 gives 12 * 0.25 = 3 against 4 and the list is kept; 0.6 gives 4.32 and it
    // is renewed.
    state.nbDrift += largest;
    return 12 * square(state.nbDrift) > square(state.verletBuffer);
}

// VdwOverMolecules leaves out charges, ramp, atom energies and hydrogen bonds; the other two have
// them all and differ in what a row of the Verlet list stands for.
enum class Kernel { VdwOverMolecules, OverMolecules, OverAtoms };

/// What the atom pairs of two molecules, or one pair of listed atoms, have in common.
struct Meeting {
    // Molecules in the passes over molecules, atoms in the pass over atoms.
    int i = 0, j = 0;
    Vec3 image;        ///< added to the differences of their coordinates
    double weight = 1; ///< the switch
    bool collided = false;
    // Kept unswitched because the derivative of the switch in addMolecules multiplies the bare
    // energy.
    PairEnergy sum; ///< the energies before the switch

    // The way, in whole boxes, that takes j to the image nearest i: with i at 19 and j at 1 in a
    // box of 20, the image is -2 - 18 = -20 and the answer is 1.
    int direction(int axis) const { return image[axis] < 0 ? 1 : image[axis] > 0 ? -1 : 0; }
};

template <Kernel kernel>
class NeighbourListPass {
public:
    NeighbourListPass(std::span<const Vec3> coordinates, double scale, std::span<Vec3> out,
                      _MMFFprops& record)
        : xyz(coordinates), gradient(out), ff(record), m(*ff.mol), state(m.dynamics), box(verletBox(ff)),
          ramp(kernel == Kernel::VdwOverMolecules ? 1 : rampFactor(m)), elecScale(scale * ramp)
    {
        // The contact lists then hold the finds of this pass alone. This happens even when
        // overAtoms returns early.
        Free_Array(m.contacts.collisionPairs);
        Free_Array(m.contacts.hbondPairs);
    }

    PairEnergy overMolecules()
    {
        // The row check comes first, so no drift is added when the list is to be renewed anyway.
        // When the list is kept, the centres still have to follow the atoms, as addMolecules
        // measures between them.
        if (!hasRows(ff.verlet, m.molGroups.size()) || hasUsedUpBuffer(state, xyz))
            listNearMolecules(ff, xyz);
        else
            findMoleculeCentres(m, xyz);
        for (int i = 0; i < std::ssize(m.molGroups); ++i) {
            const int lastExcluded = lastPartnerOf(atomsOfMolecule(m, i));
            for (int j : rowOf(ff.verlet, i))
                addMolecules(i, j, lastExcluded);
        }
        return finish();
    }

    PairEnergy overAtoms()
    {
        // A negative step answers zero energies and leaves list, drift and atom energies as they
        // are.
        if (m.step < 0)
            return {};
        if (!hasRows(ff.verlet, xyz.size()) || hasUsedUpBuffer(state, xyz))
            listNearAtoms(ff, xyz);
        std::ranges::fill(state.atomEnergy, 0.0);
        for (int a = 0; a < ff.nAtoms; ++a) {
            for (int b : rowOf(ff.verlet, a)) {
                // A pair counts from its lower atom only, so a row that also names lower atoms
                // brings nothing in twice.
                if (b <= a || ff.topology.shortRangePairs.contains(a, b))
                    continue;
                Meeting meeting{a, b};
                addAtoms(meeting, a, b, box.nearestImage(xyz[a] - xyz[b]));
                take(meeting);
            }
        }
        return finish();
    }

private:
    /// Beyond this atom none needs looking up among the short-range pairs.
    int lastPartnerOf(AtomRange atoms) const
    {
        // Starts at the molecule's own last atom, so pairs within the molecule are always looked
        // up. If atoms 10 to 12 have 15 as their highest partner, the lookup is spared from 16 on.
        int last = atoms.last;
        for (int atom = atoms.first; atom <= atoms.last; ++atom)
            for (auto [a, b] : ff.topology.shortRangePairs.pairsOf(atom))
                last = std::max(last, b);
        return last;
    }

    void addMolecules(int i, int j, int lastExcluded)
    {
        const Vec3 plain = state.molCentres[i] - state.molCentres[j], d = box.nearestImage(plain);
        const double squared = normSquared(d), on = square(ff.ranges.vdw), off = square(ff.ranges.vdw2);
        // The distance of the centres decides for the two molecules as a whole, so no molecule is
        // cut in two by the cutoff.
        if (squared >= off)
            return;
        if (kernel == Kernel::OverMolecules)
            countDistance(std::sqrt(squared));

        const bool switching = squared > on;
        const double cube = square(off - on) * (off - on);
        // The switch falls from 1 at on to 0 at off. With ranges 8 and 10, so on = 64 and off =
        // 100, centres 9 apart give 19^2 * 70 / 36^3 = 0.54. Equal ranges leave no distance to
        // switch at, so the zero cube never divides.
        Meeting meeting{i, j, d - plain,
                        switching ? square(off - squared) * (off + 2 * squared - 3 * on) / cube : 1};
        const AtomRange own = atomsOfMolecule(m, i), other = atomsOfMolecule(m, j);
        bool metExcluded = false;
        for (int a = own.first; a <= own.last; ++a) {
            // A molecule paired with itself starts past a, which meets each inner pair once and no
            // atom with itself.
            for (int b = i == j ? a + 1 : other.first; b <= other.last; ++b) {
                if (b <= lastExcluded && ff.topology.shortRangePairs.contains(a, b))
                    metExcluded = true;
                else
                    addAtoms(meeting, a, b, separation(a, b, meeting.image));
            }
        }
        take(meeting);
        if (kernel == Kernel::OverMolecules && switching && !metExcluded) {
            // The derivative of the switch by the centre vector is this slope times d. It
            // completes the product rule: addAtoms gives the switched derivative of the energy,
            // and this gives the energy times the derivative of the switch.
            const double slope = 12 * (on - squared) * (off - squared) / cube;
            const Vec3 pull = slope * (meeting.sum.elec + meeting.sum.vdw) * d;
            pullOnCentre(own, pull);
            pullOnCentre(other, -pull);
        }
    }

    Vec3 separation(int a, int b, Vec3 image) const
    {
        Vec3 d = xyz[a] - xyz[b];
        // All atom pairs share the image of their molecules, which keeps molecules whole. The van
        // der Waals pass instead finds the nearest image for each atom pair, but only along axes
        // where the molecules' image is shifted.
        if (kernel != Kernel::VdwOverMolecules)
            return d + image;
        for (int axis = 0; axis < 3; ++axis)
            if (image[axis] != 0)
                d[axis] = box.nearestImage(d)[axis];
        return d;
    }

    void pullOnCentre(AtomRange atoms, Vec3 pull)
    {
        const double weight = weightOf(m, atoms);
        // Each atom takes the share with which it enters the centre: with weights of 16, 1 and 1
        // out of 18, the first gets 16/18 of the pull.
        for (int atom = atoms.first; !gradient.empty() && atom <= atoms.last; ++atom)
            gradient[atom] += centreWeight(m, atom) / weight * pull;
    }

    void countDistance(double distance)
    {
        const double bins = state.pairDistHist.size();
        // With 100 bins over a range of 10, a distance of 2.55 falls into bin 25. The minimum
        // catches a quotient that rounds up to the number of bins. A molecule paired with itself
        // has distance 0 and is not counted.
        if (distance > 0 && distance < state.pairHistRange)
            ++state.pairDistHist[static_cast<int>(
                std::min(distance / (state.pairHistRange / bins), bins - 1))];
    }

    // The van der Waals pass reads the table's numbers as sigma and b. Otherwise a negative
    // vdwParamMode takes R* and depth from the table, zero gives no van der Waals energy, and a
    // positive one mixes the atoms' own parameters.
    Radial vdwAt(double r, int a, int b) const
    {
        const VdwPair& pair = tabulatedPair(ff, a, b);
        if (kernel == Kernel::VdwOverMolecules)
            return sigmaFormAt(r, pair.rStar, pair.eps);
        if (state.vdwParamMode < 0)
            return kernel == Kernel::OverAtoms ? LennardJones::at(r, pair.rStar, ramp * pair.eps)
                                               : Buffered14_7::at(r, pair.rStar, ramp * pair.eps);
        if (state.vdwParamMode == 0 ||
            std::min(state.atomSigma.size(), state.atomEpsilon.size()) < xyz.size())
            return {};
        // Sigmas of 3.0 and 3.4 mix to their mean 3.2, depths of 0.1 and 0.4 to their geometric
        // mean 0.2; the 4 turns that depth into the b of the form, 0.8 without a ramp.
        return sigmaFormAt(r, (state.atomSigma[a] + state.atomSigma[b]) / 2,
                           4 * ramp * std::sqrt(state.atomEpsilon[a] * state.atomEpsilon[b]));
    }

    void addAtoms(Meeting& meeting, int a, int b, Vec3 d)
    {
        // Contacts are judged by the true distance, before leastDistance is added for the energy.
        monitor(meeting, a, b, normSquared(d));
        const double r = norm(d) + leastDistance;
        const Radial vdw = vdwAt(r, a, b);
        Radial elec;
        if (kernel != Kernel::VdwOverMolecules) {
            const double u = elecScale * chargeProduct(ff, a, b);
            elec = state.vdwParamMode < 1 ? BufferedCoulomb::at(r, u) : PlainCoulomb::at(r, u);
            // Both atoms are given the whole switched energy, so the atom energies add up to twice
            // that of the pairs.
            if (!state.atomEnergy.empty())
                for (int atom : {a, b})
                    state.atomEnergy[atom] += meeting.weight * (elec.e + vdw.e);
        }
        meeting.sum.elec += elec.e;
        meeting.sum.vdw += vdw.e;
        total.virial += spread(gradient, a, b, d, r, meeting.weight * (elec.d1 + vdw.d1));
    }

    void monitor(Meeting& meeting, int a, int b, double squared)
    {
        ContactMonitors& contacts = m.contacts;
        const double outer = square(contacts.collisionDistance), inner = square(contacts.collisionInner);
        if (contacts.flagCollisions && squared < outer && !meeting.collided) {
            const bool graded = kernel == Kernel::VdwOverMolecules;
            // The van der Waals pass records every close atom pair, with a weight that falls with
            // the squared distance: limits of 2 and 3 give (9 - 6.5) / (9 - 4) = 0.5 at 6.5. The
            // others record one pair a meeting, the first found, at weight 1.
            const double weight = graded && squared > inner ? (outer - squared) / (outer - inner) : 1;
            Add_Array(contacts.collisionPairs, meeting.i, meeting.j, a, b, 0, weight, 0, 0);
            meeting.collided = !graded;
        }
        if (kernel == Kernel::VdwOverMolecules || squared >= longestHbondSquared)
            return;
        HbondLimits limits{longestHbondSquared};
        // The absolute difference serves either order, since a or b may be the hydrogen.
        if (std::abs(centreWeight(m, a) - centreWeight(m, b)) > heavyAcceptorExcess)
            limits.widestAngle = heavyAcceptorAngle;
        if (isHydrogenBond(contacts, xyz, a, b, limits, box))
            Add_Array(contacts.hbondPairs, meeting.i, meeting.j, a, b, meeting.direction(0), 1.0,
                      meeting.direction(1), meeting.direction(2));
    }

    // Must follow the last addAtoms of the meeting, because the switch is applied here to the
    // finished sums. The virial is already in the total, switched pair by pair.
    void take(const Meeting& meeting)
    {
        total.elec += meeting.weight * meeting.sum.elec;
        total.vdw += meeting.weight * meeting.sum.vdw;
    }

    PairEnergy finish()
    {
        // The record's virial is added to, not replaced, so it gathers over several passes.
        if (kernel != Kernel::VdwOverMolecules)
            state.nbVirial += total.virial;
        return total;
    }

    std::span<const Vec3> xyz;
    std::span<Vec3> gradient;
    _MMFFprops& ff;
    MmMolecule& m;
    DynamicsState& state;
    PeriodicBox box;
    // ramp stays ahead of elecScale, whose initial value is computed from it.
    double ramp, elecScale;
    PairEnergy total;
};

} // namespace

// Takes the pairs as given, without cutoff, switch, ramp or contact lists, and uses the 6-12 form
// of the table whatever vdwParamMode says. elecScale applies to the charges alone, and the virial
// is only answered, not added to the record.
PairEnergy EGnb1_4(const PairList& pairs, std::span<const Vec3> xyz, double elecScale,
                   std::span<Vec3> gradient, _MMFFprops& ff)
{
    const PeriodicBox box = verletBox(ff);
    PairEnergy sum;
    for (auto [a, b] : pairs) {
        const Vec3 d = box.nearestImage(xyz[a] - xyz[b]);
        const double r = norm(d) + leastDistance;
        const VdwPair& pair = tabulatedPair(ff, a, b);
        const Radial elec = BufferedCoulomb::at(r, elecScale * chargeProduct(ff, a, b));
        const Radial vdw = LennardJones::at(r, pair.rStar, pair.eps);
        sum.elec += elec.e;
        sum.vdw += vdw.e;
        sum.virial += spread(gradient, a, b, d, r, elec.d1 + vdw.d1);
    }
    return sum;
}

PairEnergy EGnb3(std::span<const Vec3> xyz, std::span<Vec3> gradient, _MMFFprops& ff)
{
    // The scale of 0 has no effect, as this kernel never reaches the charges.
    return NeighbourListPass<Kernel::VdwOverMolecules>(xyz, 0, gradient, ff).overMolecules();
}

PairEnergy EGnb4(std::span<const Vec3> xyz, double elecScale, std::span<Vec3> gradient, _MMFFprops& ff)
{
    return NeighbourListPass<Kernel::OverMolecules>(xyz, elecScale, gradient, ff).overMolecules();
}

PairEnergy EGnb4A(std::span<const Vec3> xyz, double elecScale, std::span<Vec3> gradient, _MMFFprops& ff)
{
    return NeighbourListPass<Kernel::OverAtoms>(xyz, elecScale, gradient, ff).overAtoms();
}

} // namespace zq
