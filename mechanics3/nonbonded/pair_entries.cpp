// The pair kernels for hosts. Each checks the host's arrays, lends those it was given to the record in
// place of the record's own charges, van der Waals table and Hessian, runs the engine's kernel, and hands
// back what the kernel wrote.
#include "mechanics3/nonbonded/host_pair_call.hpp"

#include "mechanics3/nonbonded/neighbour_list_kernels.hpp"
#include "mechanics3/nonbonded/pair_kernels.hpp"
#include "mechanics3/nonbonded/pair_list_work.hpp"

#include <zqmin/pair_kernels.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using zq::ClassBounds;
using zq::Derivatives;
using zq::HostPairCall;
using zq::PairEnergy;
using zq::PairRequest;
using zq::refused;
using zq::Vec3;

/// What the atom-pair kernels add to a call: the class bounds and where changes go.
struct Reclassify {
    // Any nonzero value asks for reclassification. At zero, `sound` and `bounds` both ignore the
    // bounds and lists below.
    int wanted;
    // A bound of exactly zero is switched off, so a host can ask for changes in one direction
    // only. With lower 0 and upper 9, only `upList` is needed.
    double lower, upper;
    MmPairList* downList;
    MmPairList* upList;

    // The comparison with 0 turns the status from `refuseCall` into the false that
    // `AtomPairCall::sound` tests, so it depends on that status being nonzero.
    bool sound(const char* routine) const
    {
        // Without a request the bounds are not even read, so a host may leave anything in them.
        if (!wanted)
            return true;
        if (!std::isfinite(lower) || !std::isfinite(upper))
            return zq::refuseCall(routine, "a class bound that is not finite") == 0;
        // Must stay after the finite test: a NaN bound compares unequal to zero and would be
        // reported here as a missing list.
        if ((lower != 0 && !downList) || (upper != 0 && !upList))
            return zq::refuseCall(routine, "class changes to note without a list for them") == 0;
        return true;
    }
    ClassBounds bounds() const
    {
        // An empty `ClassBounds` stands for no reclassification, whatever bounds and lists the
        // host passed along.
        if (!wanted)
            return {};
        // A list given for a bound of zero is dropped here, so a kernel gets a list only together
        // with the bound that fills it.
        return {lower, upper, lower != 0 ? downList : nullptr, upper != 0 ? upList : nullptr};
    }
};

// Used by the entries that take no bounds. `wanted` is 0, so both the check and the bounds come
// out empty.
constexpr Reclassify noReclassify{0, 0, 0, nullptr, nullptr};

/// One atom-pair kernel on the host's arrays.
struct AtomPairCall {
    HostPairCall call;
    const MmPairList* list;
    double* elec; ///< null for a kernel without charges
    double* vdw;

    // The tests short-circuit from left to right, with the call itself checked before the list and
    // tables are held against it. For a kernel without charges `withElec` is false, and `vdw`
    // stands in for the electrostatic pointer so that its absence does not refuse the call.
    bool sound(const zq::HostTables& tables, const Reclassify& reclassify, bool withElec = true) const
    {
        return call.sound() && call.pairsInside(list) && tables.sound(call) &&
               reclassify.sound(call.routine) && call.energiesGiven(withElec ? elec : vdw, vdw);
    }

    // Call only after `sound` has passed, since `vdw` is written without a test. `evaluate` gets
    // the points and the gradient slice that `call.run` supplies, and returns both energies as one
    // value.
    template <class Evaluate>
    int run(zq::HostTables& tables, Evaluate evaluate) const
    {
        return call.run(tables, [&](std::span<const Vec3> xyz, std::span<Vec3> gradient) {
            const PairEnergy sum = evaluate(xyz, gradient);
            *vdw = sum.vdw;
            // Null for `EGnb1`, whose host signature has no electrostatic energy to fill.
            if (elec)
                *elec = sum.elec;
        });
    }
};

// The common path of the atom-pair entries except `EGnb1_4`: check everything, build the request,
// run the kernel under the loans. A null `polField` means that the kernel runs with the record's
// own field left in place.
int atomPairs(zq::PairKernel kernel, const char* routine, const MmPairList* list, const double* xyz,
              zq::HostTables tables, double elecScale, double vdwScale, const Reclassify& reclassify,
              int gradFlag, int hessFlag, int offDiagFlag, double* elec, double* vdw, double* gradient,
              double* hessValues, double* diag, MmForceField* ff, double* polField = nullptr)
{
    // The two flags are folded into one derivative level here, and the request below takes its
    // level from this object, so the checks and the kernel work from the same value.
    const AtomPairCall pairs{
        {routine, ff, xyz, zq::levelOf(gradFlag, hessFlag), offDiagFlag != 0, gradient, hessValues, diag},
        list,
        elec,
        vdw};
    // `EGnb1` is the one kernel here that has no charges, so it alone is excused from supplying
    // `elec`.
    if (!pairs.sound(tables, reclassify, kernel != zq::EGnb1))
        return refused;
    // The scales are not part of `AtomPairCall`, so they need their own test before anything runs.
    const double scales[] = {elecScale, vdwScale};
    if (!zq::allFinite(scales, std::string(routine) + " scales"))
        return refused;
    return pairs.run(tables, [&](std::span<const Vec3> points, std::span<Vec3> slice) {
        PairRequest request;
        request.elecScale = elecScale, request.vdwScale = vdwScale;
        request.derivatives = pairs.call.level;
        request.offDiagonal = pairs.call.offDiagonal;
        request.bounds = reclassify.bounds();
        if (!polField)
            return kernel(*list, points, request, slice, *ff);
        // A reference to the record's own field, because the loan has to replace it where the
        // kernel will look for it.
        auto& field = ff->pairListWork.get().dipoles.polField;
        std::vector<Vec3> lent(ff->nAtoms);
        // The host's array is flat, with three values per atom: atom 2 is read from elements 6, 7
        // and 8.
        for (int a = 0; a < ff->nAtoms; ++a)
            lent[a] = {polField[3 * a], polField[3 * a + 1], polField[3 * a + 2]};
        // The loan must be in place before the kernel runs and must outlive the copy back below,
        // which reads the lent vector through it.
        const zq::Loan<Vec3> loan(field, std::move(lent));
        const PairEnergy sum = kernel(*list, points, request, slice, *ff);
        // The host's array serves as input and output: what the kernel left in the lent field
        // overwrites the values read above, in the same layout of three per atom.
        for (std::size_t a = 0; a < loan.lent().size(); ++a)
            for (int c = 0; c < 3; ++c)
                polField[3 * a + c] = loan.lent()[a][c];
        return sum;
    });
}

} // namespace

// Returns -1 for a null record, which a host can tell apart from a count of zero.
int getMmVdwClassCount(const MmForceField* ff)
{
    return ff ? ff->vdw.nVdwClasses : -1;
}

// Hands out the record's own list, not a copy, so what a host changes through the pointer changes
// the record. Classes past `Mid` give null, as do negative ones and a null record.
MmPairList* getMmNbPairList(MmForceField* ff, int pairClass)
{
    // The range is tested on the integer, before the cast, so that no value outside the lists is
    // ever used as an index.
    if (!ff || pairClass < 0 || pairClass > static_cast<int>(zq::NbClass::Mid))
        return nullptr;
    return &ff->pairs.nbPairLists[static_cast<zq::NbClass>(pairClass)];
}

// Takes no scales from the host, so both energies run at a scale of 1.
int EGnbs6_12_se(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                 const double* rStar, const double* eps, double lower, double upper, const double* tail,
                 int gradFlag, int hessFlag, int offDiagFlag, int reclassify, MmPairList* downList,
                 MmPairList* upList, double* elec, double* vdw, double* gradient, double* hessValues,
                 double* diag, MmForceField* ff)
{
    return atomPairs(zq::EGnbs6_12_se, "EGnbs6_12_se", list, xyz, {charges, types, rStar, eps, tail}, 1, 1,
                     {reclassify, lower, upper, downList, upList}, gradFlag, hessFlag, offDiagFlag, elec, vdw,
                     gradient, hessValues, diag, ff);
}

// Takes scales but neither bounds nor a tail table, hence the null table and `noReclassify`.
int EGnb6_12_es(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                const double* rStar, const double* eps, double elecScale, double vdwScale, int gradFlag,
                int hessFlag, int offDiagFlag, double* elec, double* vdw, double* gradient,
                double* hessValues, double* diag, MmForceField* ff)
{
    return atomPairs(zq::EGnb6_12_es, "EGnb6_12_es", list, xyz, {charges, types, rStar, eps, nullptr},
                     elecScale, vdwScale, noReclassify, gradFlag, hessFlag, offDiagFlag, elec, vdw, gradient,
                     hessValues, diag, ff);
}

// The unnamed parameters hold a place in the signature and are ignored. Of the dipole arrays only
// `polField` is used, and it is updated in place.
int EGnbs6_12_sed(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                  const double* rStar, const double* eps, double lower, double upper, const double* tail, int,
                  double*, double* polField, double*, double*, double*, int gradFlag, int hessFlag,
                  int offDiagFlag, int reclassify, MmPairList* downList, MmPairList* upList, double* elec,
                  double* vdw, double* gradient, double* hessValues, double* diag, MmForceField* ff)
{
    return atomPairs(zq::EGnbs6_12_sed, "EGnbs6_12_sed", list, xyz, {charges, types, rStar, eps, tail}, 1, 1,
                     {reclassify, lower, upper, downList, upList}, gradFlag, hessFlag, offDiagFlag, elec, vdw,
                     gradient, hessValues, diag, ff, polField);
}

// As with `EGnb6_12_es`, no bounds and no tail. `polField` is read and then overwritten, and the
// unnamed arrays are left untouched.
int EGnb6_12_eds(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                 const double* rStar, const double* eps, double elecScale, double vdwScale, int, double*,
                 double* polField, double*, double*, double*, int gradFlag, int hessFlag, int offDiagFlag,
                 double* elec, double* vdw, double* gradient, double* hessValues, double* diag,
                 MmForceField* ff)
{
    return atomPairs(zq::EGnb6_12_eds, "EGnb6_12_eds", list, xyz, {charges, types, rStar, eps, nullptr},
                     elecScale, vdwScale, noReclassify, gradFlag, hessFlag, offDiagFlag, elec, vdw, gradient,
                     hessValues, diag, ff, polField);
}

// The one entry here that takes host scales for both energies together with class bounds.
int EGnbs6_12_seds(const MmPairList* list, const double* xyz, const double* charges, const int* types,
                   const double* rStar, const double* eps, double elecScale, double vdwScale, double lower,
                   double upper, const double* tail, int, double*, double* polField, double*, double*,
                   double*, int gradFlag, int hessFlag, int offDiagFlag, int reclassify, MmPairList* downList,
                   MmPairList* upList, double* elec, double* vdw, double* gradient, double* hessValues,
                   double* diag, MmForceField* ff)
{
    return atomPairs(zq::EGnbs6_12_seds, "EGnbs6_12_seds", list, xyz, {charges, types, rStar, eps, tail},
                     elecScale, vdwScale, {reclassify, lower, upper, downList, upList}, gradFlag, hessFlag,
                     offDiagFlag, elec, vdw, gradient, hessValues, diag, ff, polField);
}

// Only the electrostatic scale comes from the host; the van der Waals scale is fixed at 1.
int EGnb2(const MmPairList* list, const double* xyz, const double* charges, const int* types,
          const double* rStar, const double* eps, double elecScale, double lower, double upper,
          const double* tail, int gradFlag, int hessFlag, int offDiagFlag, int reclassify,
          MmPairList* downList, MmPairList* upList, double* elec, double* vdw, double* gradient,
          double* hessValues, double* diag, MmForceField* ff)
{
    return atomPairs(zq::EGnb2, "EGnb2", list, xyz, {charges, types, rStar, eps, tail}, elecScale, 1,
                     {reclassify, lower, upper, downList, upList}, gradFlag, hessFlag, offDiagFlag, elec, vdw,
                     gradient, hessValues, diag, ff);
}

int EGnb1(const MmPairList* list, const double* xyz, const int* types, const double* rStar, const double* eps,
          const double* tail, double lower, double upper, int gradFlag, int hessFlag, int offDiagFlag,
          int periodic, int reclassify, MmPairList* downList, MmPairList* upList, double* vdw,
          double* gradient, double* hessValues, double* diag, MmForceField* ff)
{
    // This check cannot be left to `atomPairs`, because the next statement dereferences `ff`
    // before the common checks are reached.
    if (!ff || !ff->mol)
        return zq::refuseCall("EGnb1", "no force-field record");
    // Has to be a named local: it lives until the function returns, so the chosen boundary covers
    // the whole evaluation. An unnamed temporary would be gone before the kernel ran.
    const zq::BoundaryFor box(*ff, periodic ? zq::Boundary::Periodic : zq::Boundary::Vacuum);
    return atomPairs(zq::EGnb1, "EGnb1", list, xyz, {nullptr, types, rStar, eps, tail}, 1, 1,
                     {reclassify, lower, upper, downList, upList}, gradFlag, hessFlag, offDiagFlag, nullptr,
                     vdw, gradient, hessValues, diag, ff);
}

// ---- Whole molecules over a neighbour list

namespace {

/// The host's neighbour list, which becomes the record's: `rows` + 1 starts from 0 and partners below `rows`.
bool takeNeighbourList(const char* routine, const int* start, const int* partners, std::size_t rows,
                       MmForceField& ff)
{
    // With neither array given, the call runs on the neighbour list that the record already holds.
    // One array without the other is refused.
    if (!start && !partners)
        return true;
    if (!start || !partners || start[0] != 0)
        return zq::refuseCall(routine, "a neighbour list without its starts or partners") == 0;
    // Reads `rows` + 1 starts. Because they begin at 0 and never fall, the last one is the number
    // of partners, which the next loop and the copy depend on. For two rows, starts of 0, 2, 3
    // give row 0 two partners and row 1 one.
    for (std::size_t row = 0; row < rows; ++row)
        if (start[row + 1] < start[row])
            return zq::refuseCall(routine, "a neighbour list whose starts fall") == 0;
    // The negative test comes first, since a negative partner cast to an unsigned type would turn
    // into a huge number.
    for (int k = 0; k < start[rows]; ++k)
        if (partners[k] < 0 || static_cast<std::size_t>(partners[k]) >= rows)
            return zq::refuseCall(routine, "a neighbour outside the record") == 0;
    // Copied only once the whole list has passed, so a refused list leaves the record's own as it
    // was. Unlike the lent tables, this copy replaces the record's list, and the host may free its
    // arrays after the call.
    ff.verlet.verletStart.assign(start, start + rows + 1);
    ff.verlet.verletNbr.assign(partners, partners + start[rows]);
    return true;
}

/// The dynamics state that the host may hold for itself: per-atom energies, drift and virial.
struct HostDynamics {
    // One value per atom. Each of the three pointers may be null independently of the others.
    double* atomNbEnergy;
    double* nbDrift;
    double* nbVirial;

    bool sound(const char* routine, int atoms) const
    {
        if (atomNbEnergy && !zq::allFinite({atomNbEnergy, static_cast<std::size_t>(atoms)}, routine))
            return false;
        for (const double* value : {nbDrift, nbVirial})
            if (value && !std::isfinite(*value))
                return zq::refuseCall(routine, "a drift or virial that is not finite") == 0;
        return true;
    }
};

// For `EGnb3`, whose signature has none of this state.
constexpr HostDynamics noDynamics{nullptr, nullptr, nullptr};

// What a row of the neighbour list belongs to. It sets the number of rows expected and whether
// molecule centres are handed back.
enum class Rows { Molecules, Atoms };

int neighbourListPass(const char* routine, Rows rows, const double* xyz, double* centres,
                      zq::HostTables tables, double scale, const int* start, const int* partners,
                      double* elec, double* vdw, double* gradient, const HostDynamics& host, MmForceField* ff,
                      PairEnergy (*pass)(std::span<const Vec3>, double, std::span<Vec3>, _MMFFprops&))
{
    // These passes give a gradient at most: the level comes from whether the host passed a
    // gradient array, and there are no Hessian arrays.
    const HostPairCall call{routine, ff,       xyz,     gradient ? Derivatives::Gradient : Derivatives::None,
                            false,   gradient, nullptr, nullptr};
    if (!call.sound() || !tables.sound(call) || !call.energiesGiven(elec, vdw) ||
        !host.sound(routine, ff->nAtoms))
        return refused;
    if (!std::isfinite(scale))
        return zq::refuseCall(routine, "a scale that is not finite");
    MmMolecule& m = *ff->mol;
    const std::size_t rowCount = rows == Rows::Molecules ? m.molGroups.size() : ff->nAtoms;
    // Comes after every other check because it changes the record: a call refused for its arrays
    // or scale must not have replaced the neighbour list.
    if (!takeNeighbourList(routine, start, partners, rowCount, *ff))
        return refused;
    zq::DynamicsState& state = m.dynamics;
    return call.run(tables, [&](std::span<const Vec3> points, std::span<Vec3> slice) {
        // Stays empty when the host keeps no energies of its own, and is lent in that form.
        std::vector<double> energies;
        if (host.atomNbEnergy)
            energies.assign(host.atomNbEnergy, host.atomNbEnergy + ff->nAtoms);
        const zq::Loan<double> lentEnergies(state.atomEnergy, std::move(energies));
        // Saved before the host's value goes in, so that the record's own virial can be put back
        // once the result has been handed over.
        const double ownVirial = state.nbVirial;
        if (host.nbVirial)
            state.nbVirial = *host.nbVirial;
        if (host.nbDrift)
            state.nbDrift = *host.nbDrift;
        const PairEnergy sum = pass(points, scale, slice, *ff);
        *elec = sum.elec, *vdw = sum.vdw;
        if (host.nbDrift)
            *host.nbDrift = state.nbDrift;
        if (host.nbVirial) {
            *host.nbVirial = state.nbVirial;
            state.nbVirial = ownVirial;
        }
        // Copied while the loan still stands, since the pass wrote into the lent vector.
        if (host.atomNbEnergy)
            std::ranges::copy(lentEnergies.lent(), host.atomNbEnergy);
        // Copied after the pass, so the host sees the centres as it left them. The conditions sit
        // in the loop test, so a null `centres` or an atom list skips the loop. Molecule 1 goes to
        // elements 3, 4 and 5.
        for (std::size_t g = 0; centres && rows == Rows::Molecules && g < state.molCentres.size(); ++g)
            for (int c = 0; c < 3; ++c)
                centres[3 * g + c] = state.molCentres[g][c];
    });
}

// Gives `zq::EGnb3` the signature that `neighbourListPass` expects. The dropped argument is the
// scale, which that kernel does not take.
PairEnergy vdwOverMolecules(std::span<const Vec3> xyz, double, std::span<Vec3> gradient, _MMFFprops& ff)
{
    return zq::EGnb3(xyz, gradient, ff);
}

} // namespace

// `A` and `B` travel in the table slots that the other entries use for `rStar` and `eps`. The
// unnamed integer is ignored.
int EGnb1_4(const MmPairList* list, const double* xyz, const double* charges, const int* types,
            const double* A, const double* B, double scale, int, double* elec, double* vdw, double* gradient,
            double* nbVirial, MmForceField* ff)
{
    const AtomPairCall pairs{{"EGnb1_4", ff, xyz, gradient ? Derivatives::Gradient : Derivatives::None, false,
                              gradient, nullptr, nullptr},
                             list,
                             elec,
                             vdw};
    zq::HostTables tables{charges, types, A, B, nullptr};
    if (!pairs.sound(tables, noReclassify) || (nbVirial && !std::isfinite(*nbVirial)))
        return refused;
    if (!std::isfinite(scale))
        return zq::refuseCall("EGnb1_4", "a scale that is not finite");
    return pairs.run(tables, [&](std::span<const Vec3> points, std::span<Vec3> slice) {
        const PairEnergy sum = zq::EGnb1_4(*list, points, scale, slice, *ff);
        // Added to the host's value, not stored over it: a virial of 2.0 on entry and 0.5 from the
        // pairs leaves 2.5. `EGnb4` and `EGnb4A` instead hand back the record's virial after the
        // pass.
        if (nbVirial)
            *nbVirial += sum.virial;
        return sum;
    });
}

// The charges parameter is ignored and no charges are lent. The scale of 0 is only a filler that
// passes the finite test, as `vdwOverMolecules` drops it.
int EGnb3(const double* xyz, double* centres, const double*, const int* types, const double* A,
          const double* B, int, const int* groupNbStart, const int* groupNbList, double* elec, double* vdw,
          double* gradient, MmForceField* ff)
{
    return neighbourListPass("EGnb3", Rows::Molecules, xyz, centres, {nullptr, types, A, B, nullptr}, 0,
                             groupNbStart, groupNbList, elec, vdw, gradient, noDynamics, ff,
                             vdwOverMolecules);
}

// The neighbour list has one row per molecule group, so `groupNbStart` needs one entry more than
// there are groups.
int EGnb4(const double* xyz, double* centres, const double* charges, const int* types, const double* A,
          const double* B, double scale, int, const int* groupNbStart, const int* groupNbList, double* elec,
          double* vdw, double* gradient, double* atomNbEnergy, double* nbDrift, double* nbVirial,
          MmForceField* ff)
{
    return neighbourListPass("EGnb4", Rows::Molecules, xyz, centres, {charges, types, A, B, nullptr}, scale,
                             groupNbStart, groupNbList, elec, vdw, gradient,
                             {atomNbEnergy, nbDrift, nbVirial}, ff, zq::EGnb4);
}

// Rows are atoms here, so `atomNbStart` needs `nAtoms` + 1 entries, and `centres` is accepted but
// not written by the copy back.
int EGnb4A(const double* xyz, double* centres, const double* charges, const int* types, const double* A,
           const double* B, double scale, int, const int* atomNbStart, const int* atomNbList, double* elec,
           double* vdw, double* gradient, double* atomNbEnergy, double* nbDrift, double* nbVirial,
           MmForceField* ff)
{
    return neighbourListPass("EGnb4A", Rows::Atoms, xyz, centres, {charges, types, A, B, nullptr}, scale,
                             atomNbStart, atomNbList, elec, vdw, gradient, {atomNbEnergy, nbDrift, nbVirial},
                             ff, zq::EGnb4A);
}
