// The kernels over a list of charge-group pairs, for hosts: every atom pair of each listed pair of the
// record's groups, with the host's charges, van der Waals table, derivatives and per-atom shares.
#include "mechanics3/nonbonded/grid/group_kernels.hpp"
#include "mechanics3/nonbonded/host_pair_call.hpp"

#include <zqmin/pair_kernels.h>

#include <span>
#include <vector>

namespace {

using zq::AtomShare;
using zq::Derivatives;
using zq::GroupPairRequest;
using zq::GroupPairSum;
using zq::refused;
using zq::Vec3;

/// Where a group-pair kernel puts what it adds besides its energies.
struct GroupOutputs {
    int* pairCount;
    double* elec;
    double* vdw;
    double* shares; ///< 2N: the Coulomb halves, then the van der Waals halves
    // Separates a missing array that is an error from one the routine does not offer: a null
    // `shares` is refused when this is true and means no shares when it is false.
    bool wantsShares;
};

// Tests the arguments, then runs `kernel` through `call.run`. The energies, the count and the
// shares are written only in the function handed to `call.run`, so the early returns here do not
// write them.
int groupPairs(zq::GroupListKernel kernel, const char* routine, const MmPairList* list, const double* xyz,
               const zq::HostTables& tables, int gradFlag, int hessFlag, int mapFlag, double* gradient,
               double* hessValues, double* diag, const GroupOutputs& out, MmForceField* ff)
{
    const zq::HostPairCall call{routine,      ff,       xyz,        zq::levelOf(gradFlag, hessFlag),
                                mapFlag != 0, gradient, hessValues, diag};
    // Stands before the first use of `ff`, because the lines below read the record's groups and
    // atom count without a null test.
    if (!call.sound() || !tables.sound(call) || !call.energiesGiven(out.elec, out.vdw))
        return refused;
    // The list's entries index charge groups, not atoms: with 9 atoms in 3 groups, only 0 to 2 are
    // in range.
    const int groupCount = static_cast<int>(ff->mol->chargeGroups.groups.size());
    if (!call.pairsBelow(list, groupCount, "a pair with a group outside the record's charge groups"))
        return refused;
    if (out.wantsShares && !out.shares)
        return zq::refuseCall(routine, "no array for the atoms' shares");
    const int atoms = ff->nAtoms;
    // The kernel adds to the shares that come in, so a NaN or infinity already there would carry
    // over into the results.
    if (out.shares && !zq::allFinite({out.shares, 2 * static_cast<std::size_t>(atoms)}, routine))
        return refused;
    return call.run(tables, [&](std::span<const Vec3> points, std::span<Vec3> slice) {
        // Without shares from the host this is empty, so both copying loops do nothing and
        // `request.shares` stays empty.
        std::vector<AtomShare> shares(out.shares ? atoms : 0);
        // The host keeps the halves in two runs of N, the request one record per atom: with 3
        // atoms, atom 1 has its Coulomb half at 1 and its van der Waals half at 4.
        for (std::size_t a = 0; a < shares.size(); ++a)
            shares[a] = {out.shares[a], out.shares[atoms + a]};
        GroupPairRequest request;
        request.derivatives = call.level;
        request.gradient = slice;
        request.shares = shares;
        request.offDiagonal = call.offDiagonal;
        // Needed only where the pairs have no blocks of their own, since the Hessian map otherwise
        // takes the diagonal too.
        if (call.level == Derivatives::Hessian && !call.offDiagonal)
            request.diagonal = ff->hessian.midDiagBlocks;
        // The energies replace what the host had, while the shares continue from it, so a host
        // that wants the shares of one call alone must clear them first.
        const GroupPairSum sum = kernel(*list, points, request, *ff);
        *out.elec = sum.elec, *out.vdw = sum.vdw;
        zq::setIfGiven(out.pairCount, sum.pairCount);
        for (std::size_t a = 0; a < shares.size(); ++a)
            out.shares[a] = shares[a].elec, out.shares[atoms + a] = shares[a].vdw;
    });
}

} // namespace

int EGnb6_12_eg_GroupPairList(const MmPairList* list, int* pairCount, const double* xyz,
                              const double* charges, const int* types, const double* rStar, const double* eps,
                              int gradFlag, int hessFlag, int mapFlag, double* elec, double* vdw,
                              double* gradient, double* hessValues, double* diag, MmForceField* ff)
{
    // The `zq::` matters: without it the name means this host function and not the kernel.
    return groupPairs(zq::EGnb6_12_eg_GroupPairList, "EGnb6_12_eg_GroupPairList", list, xyz,
                      {charges, types, rStar, eps, nullptr}, gradFlag, hessFlag, mapFlag, gradient,
                      hessValues, diag, {pairCount, elec, vdw, nullptr, false}, ff);
}

int EGnb6_12_eg_GroupPairList_save(const MmPairList* list, int* pairCount, const double* xyz,
                                   const double* charges, const int* types, const double* rStar,
                                   const double* eps, int gradFlag, int hessFlag, int mapFlag, double* elec,
                                   double* vdw, double* gradient, double* hessValues, double* diag,
                                   double* shares, MmForceField* ff)
{
    return groupPairs(zq::EGnb6_12_eg_GroupPairList_save, "EGnb6_12_eg_GroupPairList_save", list, xyz,
                      {charges, types, rStar, eps, nullptr}, gradFlag, hessFlag, mapFlag, gradient,
                      hessValues, diag, {pairCount, elec, vdw, shares, true}, ff);
}

int EGnb6_12_eg_GroupPairList_noH(const MmPairList* list, int* pairCount, const double* xyz,
                                  const double* charges, const int* types, const double* rStar,
                                  const double* eps, int gradFlag, double* elec, double* vdw,
                                  double* gradient, MmForceField* ff)
{
    // Zero Hessian flags and null Hessian arrays keep the request within the gradient, which is as
    // far as the `_noH` kernels go.
    return groupPairs(zq::EGnb6_12_eg_GroupPairList_noH, "EGnb6_12_eg_GroupPairList_noH", list, xyz,
                      {charges, types, rStar, eps, nullptr}, gradFlag, 0, 0, gradient, nullptr, nullptr,
                      {pairCount, elec, vdw, nullptr, false}, ff);
}

// Demands `shares` just as the `_save` form does, although its name does not say so; a null array
// is refused.
int EGnb12_eg_GroupPairList_noH(const MmPairList* list, int* pairCount, const double* xyz,
                                const double* charges, const int* types, const double* rStar,
                                const double* eps, int gradFlag, double* elec, double* vdw, double* gradient,
                                double* shares, MmForceField* ff)
{
    return groupPairs(zq::EGnb12_eg_GroupPairList_noH, "EGnb12_eg_GroupPairList_noH", list, xyz,
                      {charges, types, rStar, eps, nullptr}, gradFlag, 0, 0, gradient, nullptr, nullptr,
                      {pairCount, elec, vdw, shares, true}, ff);
}
