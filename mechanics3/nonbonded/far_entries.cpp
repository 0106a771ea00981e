// The far class for hosts: its Coulomb energy over every pair that the record lists in no class, with the
// host's charges, gradient and diagonal blocks, and the pairs that have come close enough to leave it.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/hessian/lent_hessian.hpp"
#include "mechanics3/nonbonded/far_pairs.hpp"

#include <zqmin/records/force_field.hpp>
#include <zqmin/term_kernels.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using zq::Derivatives;
using zq::Mat3;
using zq::Vec3;

constexpr int refused = zq::code(zq::Status::Failed);

/// Holds the host's copy in the record's place, and puts the record's back however the call ends.
template <class T>
struct Swapped {
    std::vector<T>& slot;
    std::vector<T>& lent;
    Swapped(std::vector<T>& recordSlot, std::vector<T>& hostCopy) : slot(recordSlot), lent(hostCopy)
    {
        // Swapping exchanges the buffers without copying an element, so the kernel reads and
        // writes the host's values through the record's own field. Both vectors are held by
        // reference and must outlive this object.
        slot.swap(lent);
    }
    ~Swapped() { slot.swap(lent); }
    Swapped(const Swapped&) = delete;
    Swapped& operator=(const Swapped&) = delete;
};

/// Checks what the far routines share: the record, its atom count and finite coordinates.
int checkFarCall(const char* routine, int natoms, const double* xyz, const MmForceField* ff)
{
    if (!ff || !xyz)
        return zq::refuseCall(routine, "no record or no coordinates");
    // The kernels loop up to the record's own count over spans of `natoms` points, so a larger
    // record would index past the host's arrays.
    if (natoms != ff->nAtoms)
        return zq::refuseCall(routine, "an atom count that is not the record's");
    return zq::allFinite({xyz, 3 * static_cast<std::size_t>(natoms)}, routine) ? 0 : refused;
}

// Every check comes before the first write, so a refused call leaves the energy, gradient, blocks
// and list as they were.
int farCoulomb(zq::FarKernel kernel, const char* routine, int natoms, const double* xyz,
               const double* charges, int gradFlag, int diagFlag, int reclassify, double bound,
               MmPairList* farToMid, double* energy, double* gradient, double* diagBlocks, MmForceField* ff)
{
    if (const int status = checkFarCall(routine, natoms, xyz, ff); status != 0)
        return status;
    if (!charges || !energy)
        return zq::refuseCall(routine, "no charges or no place for the energy");
    // A bound that is not finite refuses the call even when `reclassify` is 0 and no pair would be
    // noted.
    if (!zq::allFinite({charges, static_cast<std::size_t>(natoms)}, routine) || !std::isfinite(bound))
        return refused;
    if (reclassify && !farToMid)
        return zq::refuseCall(routine, "pairs to note without a list for them");
    // `diagFlag` counts only together with `gradFlag`: with 0 and 1 the level is None, and neither
    // the gradient nor the blocks are touched.
    const Derivatives level =
        gradFlag ? (diagFlag ? Derivatives::Hessian : Derivatives::Gradient) : Derivatives::None;
    if (level != Derivatives::None && !gradient)
        return zq::refuseCall(routine, "a gradient is asked for without its array");
    if (level == Derivatives::Hessian && !diagBlocks)
        return zq::refuseCall(routine, "diagonal blocks are asked for without their array");
    return zq::guarded([&] {
        // Below the Hessian level this stays empty, both block loops do nothing, and the kernel
        // leaves the record's blocks alone.
        std::vector<Mat3> blocks(level == Derivatives::Hessian ? natoms : 0);
        // The kernel adds to the blocks, so it has to start from the host's present values. Each
        // atom takes six numbers: those of atom 2 start at index 12.
        for (std::size_t a = 0; a < blocks.size(); ++a)
            blocks[a] = zq::fromUpperTriangle(diagBlocks + 6 * a);
        std::vector<double> lent(charges, charges + natoms);
        {
            // The scope around these two swaps must close before the blocks are written out. Only
            // then does `blocks` hold the kernel's sums again; until then it holds the record's
            // former blocks.
            const Swapped charged(ff->partialCharges, lent);
            const Swapped held(ff->hessian.farDiagBlocks, blocks);
            const auto xyzPoints = zq::asPoints(xyz, natoms);
            const auto slice =
                level == Derivatives::None ? std::span<Vec3>{} : zq::asPoints(gradient, natoms);
            *energy = kernel(xyzPoints, level, bound, reclassify ? farToMid : nullptr, slice, *ff).elec;
        }
        for (std::size_t a = 0; a < blocks.size(); ++a)
            zq::toUpperTriangle(blocks[a], diagBlocks + 6 * a);
    });
}

} // namespace

int EGnbFar(int natoms, const double* xyz, const double* charges, int gradFlag, int diagFlag, int reclassify,
            double bound, MmPairList* farToMid, double* energy, double* gradient, double* diagBlocks,
            MmForceField* ff)
{
    // This kernel uses the buffered Coulomb form.
    return farCoulomb(zq::EGnbFar, "EGnbFar", natoms, xyz, charges, gradFlag, diagFlag, reclassify, bound,
                      farToMid, energy, gradient, diagBlocks, ff);
}

int EGnbFar2(int natoms, const double* xyz, const double* charges, int gradFlag, int diagFlag, int reclassify,
             double bound, MmPairList* farToMid, double* energy, double* gradient, double* diagBlocks,
             MmForceField* ff)
{
    // This one uses the plain Coulomb form; checks and handling of the arrays are the same.
    return farCoulomb(zq::EGnbFar2, "EGnbFar2", natoms, xyz, charges, gradFlag, diagFlag, reclassify, bound,
                      farToMid, energy, gradient, diagBlocks, ff);
}

int EGtrackFar(int natoms, const double* xyz, MmPairList* farToMid, MmForceField* ff, double bound)
{
    if (const int status = checkFarCall("EGtrackFar", natoms, xyz, ff); status != 0)
        return status;
    if (!farToMid || !std::isfinite(bound))
        return zq::refuseCall("EGtrackFar", "no list for the pairs, or a bound that is not finite");
    // No charges are lent here because noting pairs depends on positions, listed partners and
    // frozen bodies alone. Pairs are appended to whatever the list already holds.
    return zq::guarded([&] { zq::EGtrackFar(zq::asPoints(xyz, natoms), *farToMid, *ff, bound); });
}
