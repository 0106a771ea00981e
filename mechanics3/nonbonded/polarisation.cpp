/*
 * Works out the energy and gradient of point dipoles in three steps that have to run in order.
 * beginPolarisation clears the field and sets the bond dipoles, addPermanentMoments gathers the
 * field one pair list at a time, and calcPol solves for the induced dipoles in it. The steps share
 * the DipoleWork in `ff.pairListWork`. Fields are kept without the Coulomb constant, which enters
 * with the energies and gradients.
 */
#include "mechanics3/nonbonded/polarisation.hpp"

#include "mechanics3/nonbonded/pair_list_work.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <algorithm>
#include <cmath>

namespace zq {
namespace {

constexpr int mostSweeps = 39;
constexpr double convergedChange = 1e-15; ///< e A
// The sweeps and the induced gradient walk these classes, so the permanent field has to be
// gathered over the same lists for energy and gradient to agree.
constexpr NbClass listedClasses[] = {NbClass::OneFour, NbClass::Touch, NbClass::Near, NbClass::Mid};

/// Two atoms as their dipoles see each other.
struct Link {
    int a, b;
    Vec3 d; ///< from b to a
    double inverseSquare, inverseCube;
    double coupling; ///< of dipole with dipole
    double qa, qb;   ///< 0 when both atoms are frozen

    // This is the field at a of a charge on b. Seen from b the vector turns round, so callers
    // negate it there.
    Vec3 chargeField(double charge) const { return charge * inverseCube * d; }

    /// The same at either atom, for a dipole on the other.
    Vec3 dipoleField(Vec3 dipole) const
    {
        return inverseCube * (3 * inverseSquare * dot(d, dipole) * d - dipole);
    }

    /// The derivative by d of the energy of two dipoles.
    Vec3 dipoleGradient(Vec3 ma, Vec3 mb) const
    {
        // For two unit dipoles along x and d = (2, 0, 0), the sum is (5 - 1) d - 2 ma - 2 mb = (4,
        // 0, 0). The result along x is 3 / 8 / 4 * 4 = 0.375, the slope of -2 / r^3 at r = 2.
        const double alongA = dot(ma, d), alongB = dot(mb, d);
        const Vec3 sum = (5 * alongA * alongB * inverseSquare - dot(ma, mb)) * d - alongB * ma - alongA * mb;
        return 3 * inverseCube * inverseSquare * sum;
    }
};

template <class Visit>
void forEachLink(const PairList& pairs, NbClass nbClass, std::span<const Vec3> xyz, const _MMFFprops& ff,
                 Visit visit)
{
    const PeriodicBox box = PeriodicBox::of(ff);
    // The 1-4 scale weakens dipole against dipole, while the fields of charges keep their full
    // strength.
    const double coupling = nbClass == NbClass::OneFour ? 0.833 : 1;
    const auto isFrozen = [&](int atom) {
        return ff.runFlags.has(RunFlag::Frozen) && ff.mol->movable[atom] == frozenAtom;
    };
    for (auto [a, b] : pairs) {
        const Vec3 d = box.nearestImage(xyz[a] - xyz[b]);
        const double inverseSquare = 1 / normSquared(d);
        const bool charged = !ff.partialCharges.empty() && !(isFrozen(a) && isFrozen(b));
        visit(Link{a, b, d, inverseSquare, inverseSquare * std::sqrt(inverseSquare), coupling,
                   charged ? ff.partialCharges[a] : 0, charged ? ff.partialCharges[b] : 0});
    }
}

/// A bond dipole turns with its bond, so a field on it pulls on both atoms.
void addTorque(int atom, Vec3 field, std::span<const Vec3> xyz, std::span<Vec3> gradient,
               const _MMFFprops& ff)
{
    const auto& dipoles = ff.polarisation.bondDipoles;
    if (dipoles.empty() || dipoles[atom].partner < 0)
        return;
    const Vec3 bond = xyz[atom] - xyz[dipoles[atom].partner];
    // The moment has a fixed size, so the field along the bond does no work on it. With bond (2,
    // 0, 0), field (3, 4, 0) and moment 1, `across` is (0, 4, 0) and the pull (0, -2, 0).
    const Vec3 across = field - dot(field, bond) / normSquared(bond) * bond;
    const Vec3 pull = -dipoles[atom].moment / norm(bond) * across;
    gradient[atom] += pull;
    gradient[dipoles[atom].partner] -= pull;
}

/// Adds `scale` times the gradient of the dipoles' energy among themselves and with the charges.
void addDipoleGradient(const Link& link, std::span<const Vec3> dipoles, double scale,
                       std::span<const Vec3> xyz, std::span<Vec3> gradient, const _MMFFprops& ff)
{
    const Vec3 ma = dipoles[link.a], mb = dipoles[link.b];
    // The derivative of a charge-dipole energy has the form of a dipole field, so both such terms
    // go through one call. They differ in sign because d points away from b and towards a.
    const Vec3 pull =
        scale * (link.dipoleField(link.qb * ma - link.qa * mb) + link.coupling * link.dipoleGradient(ma, mb));
    gradient[link.a] += pull;
    gradient[link.b] -= pull;
    addTorque(link.a, scale * (link.chargeField(link.qb) + link.coupling * link.dipoleField(mb)), xyz,
              gradient, ff);
    addTorque(link.b, scale * (link.chargeField(-link.qa) + link.coupling * link.dipoleField(ma)), xyz,
              gradient, ff);
}

/// One sweep: the dipoles that the permanent field and the field of `old` induce. Answers the largest change.
double induce(std::span<const Vec3> old, std::span<Vec3> dipoles, std::span<const Vec3> xyz, _MMFFprops& ff)
{
    // Until the polarisabilities multiply it below, `dipoles` holds a field. `old` has to be a
    // separate array, since the pairs read from one while they add to the other.
    std::ranges::copy(ff.pairListWork.get().dipoles.polField, dipoles.begin());
    for (NbClass c : listedClasses) {
        forEachLink(ff.pairs.nbPairLists[c], c, xyz, ff, [&](const Link& link) {
            dipoles[link.a] += link.coupling * link.dipoleField(old[link.b]);
            dipoles[link.b] += link.coupling * link.dipoleField(old[link.a]);
        });
    }
    double change = 0;
    for (int atom = 0; atom < ff.nAtoms; ++atom) {
        dipoles[atom] *= ff.polarisation.polarisability[atom];
        const Vec3 step = dipoles[atom] - old[atom];
        change = std::max({change, std::abs(step.x), std::abs(step.y), std::abs(step.z)});
    }
    return change;
}

/// At self-consistency the energy is stationary in the induced dipoles, so they count as fixed: the
/// gradient is that of all dipoles together, less that of the permanent ones, which is already in.
void addInducedGradient(std::span<const Vec3> xyz, std::span<Vec3> gradient, _MMFFprops& ff)
{
    DipoleWork& work = ff.pairListWork.get().dipoles;
    std::vector<Vec3>& total = work.trial;
    total = ff.polarisation.inducedDipoles;
    for (std::size_t atom = 0; atom < work.permanent.size(); ++atom)
        total[atom] += work.permanent[atom];
    for (NbClass c : listedClasses) {
        forEachLink(ff.pairs.nbPairLists[c], c, xyz, ff, [&](const Link& link) {
            // The terms among charges and permanent dipoles cancel between these two calls, which
            // leaves those with an induced dipole in them.
            addDipoleGradient(link, total, coulombConstant, xyz, gradient, ff);
            if (!work.permanent.empty())
                addDipoleGradient(link, work.permanent, -coulombConstant, xyz, gradient, ff);
        });
    }
}

bool isAnyAtomPolarisable(const _MMFFprops& ff)
{
    return std::ranges::any_of(ff.polarisation.polarisability, [](double alpha) { return alpha != 0; });
}

} // namespace

void beginPolarisation(std::span<const Vec3> xyz, _MMFFprops& ff)
{
    DipoleWork& work = ff.pairListWork.get().dipoles;
    work.polField.assign(ff.nAtoms, {});
    work.permanent.clear();
    for (int atom = 0; atom < std::ssize(ff.polarisation.bondDipoles); ++atom) {
        if (const auto& dipole = ff.polarisation.bondDipoles[atom]; dipole.partner >= 0) {
            // Sized at the first bond dipole, so that an empty array tells the other functions
            // there are none. Atoms without one keep a zero vector.
            work.permanent.resize(ff.nAtoms);
            work.permanent[atom] = dipole.moment * normalized(xyz[atom] - xyz[dipole.partner]);
        }
    }
}

double addPermanentMoments(const PairList& pairs, NbClass nbClass, std::span<const Vec3> xyz,
                           std::span<Vec3> gradient, _MMFFprops& ff)
{
    DipoleWork& work = ff.pairListWork.get().dipoles;
    if (work.permanent.empty() && !isAnyAtomPolarisable(ff))
        return 0;
    work.polField.resize(ff.nAtoms);
    double energy = 0;
    forEachLink(pairs, nbClass, xyz, ff, [&](const Link& link) {
        work.polField[link.a] += link.chargeField(link.qb);
        work.polField[link.b] -= link.chargeField(link.qa);
        if (work.permanent.empty())
            return;
        const Vec3 pa = work.permanent[link.a], pb = work.permanent[link.b];
        const Vec3 fieldOfB = link.coupling * link.dipoleField(pb);
        work.polField[link.a] += fieldOfB;
        work.polField[link.b] += link.coupling * link.dipoleField(pa);
        // Dipole with dipole is counted from a's side alone, or it would enter twice. The charge
        // on a acts at b along -d, hence the opposite sign of the last term.
        energy -= dot(pa, link.chargeField(link.qb) + fieldOfB) - dot(pb, link.chargeField(link.qa));
        if (!gradient.empty())
            addDipoleGradient(link, work.permanent, coulombConstant, xyz, gradient, ff);
    });
    return coulombConstant * energy;
}

double calcPol(std::span<const Vec3> xyz, std::span<Vec3> gradient, _MMFFprops& ff)
{
    DipoleWork& work = ff.pairListWork.get().dipoles;
    std::vector<Vec3>& induced = ff.polarisation.inducedDipoles;
    // Cleared before the early return, so that dipoles of an earlier evaluation do not linger.
    induced.assign(ff.nAtoms, {});
    if (!isAnyAtomPolarisable(ff))
        return 0;

    work.polField.resize(ff.nAtoms);
    work.trial.resize(ff.nAtoms);
    for (int atom = 0; atom < ff.nAtoms; ++atom)
        induced[atom] = ff.polarisation.polarisability[atom] * work.polField[atom];
    for (int sweep = 0; sweep < mostSweeps; ++sweep) {
        // The swap makes the last result the input of the next sweep. `induced` then takes the new
        // one, so it holds the newest dipoles whether the loop converges or runs out of sweeps.
        induced.swap(work.trial);
        if (induce(work.trial, induced, xyz, ff) < convergedChange)
            break;
    }

    if (!gradient.empty())
        addInducedGradient(xyz, gradient, ff);
    double energy = 0;
    // Inducing the dipoles costs half of what they gain, and at self-consistency the permanent
    // field alone gives the total. A lone atom of polarisability 1 in a field of 0.1 has a dipole
    // of 0.1 and an energy of -0.5 * 332.0716 * 0.01 = -1.66.
    for (int atom = 0; atom < ff.nAtoms; ++atom)
        energy -= dot(induced[atom], work.polField[atom]);
    return 0.5 * coulombConstant * energy;
}

} // namespace zq
