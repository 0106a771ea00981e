/*
 * Checks and completes the distance settings of a job: pair ranges, the cut-offs for the multipole
 * grid, and the box. settleRanges has to come first, because it copies the options into the
 * molecule's range table, which settleMultipoles and settleBox read. The steps print what is wrong
 * and answer with a status, and on the way they may also change the force field, flags, cut-offs
 * or box edges.
 */
#include "mechanics3/keywords/range_check.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/keywords/sanity.hpp"

#include <zqmin/records/force_field.hpp>

#include <algorithm>

namespace zq {
namespace {

/// Each pair class must end, with the buffer on either side, before the next but one begins.
bool pairClassesAreOrdered(const RangeTable& r)
{
    constexpr double largestContact = 5.0; // Angstrom
    // `touch` is a multiple of the VdW radii while `near` is in Angstrom, hence the factor for the
    // largest contact. With hysteresis 0.1 the margin is 1.2, so a touch of 1.2 needs near to be
    // at least 5.0 * 1.2 * 1.2 = 7.2. Each test runs even after one has failed, so that a user
    // sees all the conflicts at once.
    const double margin = 1 + 2 * r.hysteresis;
    bool ordered = true;
    if (largestContact * margin * r.touch > r.near) {
        ZQ_printf("\nEnd of 'touch' region (%f VdW) is too large,\n", r.touch);
        ZQ_printf("  beginning of 'near' region (%f A) is too small\n", r.near);
        ZQ_printf("  VdW cuttof must occur in near section\n");
        ZQ_printf("  ..%f *5.0*(1+2*%f)\n", r.touch, r.hysteresis);
        ZQ_printf("  ..   5.0 = Max. VdW radii\n");
        ordered = false;
    }
    if (margin * r.near > r.far) {
        ZQ_printf("\nEnd of 'near' region (%f VdW) is too large,\n", r.near);
        ZQ_printf("or beginning of 'far' region (%f A) is too small\n", r.far);
        ordered = false;
    }
    if (r.vdw > r.vdw2) {
        ZQ_printf("\nVan-der-Wall cuttof region is incorrect [%f..%f]\n", r.vdw, r.vdw2);
        ordered = false;
    }
    if (margin * r.vdw2 > r.far) {
        ZQ_printf("\nEnd of 'VdW-switching region' region (%f VdW) is too large,\n", r.vdw2);
        ZQ_printf("or beginning of 'far' region (%f A) is too small\n", r.far);
        ordered = false;
    }
    return ordered;
}

/// One end of the electrostatic smoothing range implies the other.
void completeElectrostaticRange(RangeOptions& opts)
{
    // The option's default value serves as the mark for "not given". If both ends or neither were
    // given, nothing changes.
    constexpr double notGiven = RangeOptions().rangeFarElect, width = 4;
    double &start = opts.rangeFarElect, &end = opts.rangeFarElect2;
    // A start of zero or less asks for the VdW range, and an end that was given is overwritten.
    if (start <= 0) {
        start = opts.rangeVdw;
        end = opts.rangeVdw2;
    } else if (start < notGiven && end >= notGiven) {
        // A start of 10 alone gives the range 10 to 14.
        end = start + width;
    } else if (start >= notGiven && end < notGiven) {
        // The start must stay beyond the VdW range. With rangeVdw2 at 9, an end of 14 gives a
        // start of 10; an end of 12 would give 8, so the start becomes 9 + 1 = 10. An end of 9.5
        // also gets 10, which lies past the end and brings the message.
        start = end - width > opts.rangeVdw2 ? end - width : opts.rangeVdw2 + 1;
        if (end <= start)
            ZQ_printf("\nElectrostatic cuttoff (%f) range is too close to the VdW (%f)\n", end,
                      opts.rangeVdw2);
    }
}

bool electrostaticRangeIsValid(const RangeTable& r)
{
    const bool invalid = r.farElect < 0 || r.farElect > r.farElect2;
    if (invalid)
        ZQ_printf("\nBeginning of the charge cuttof region (%f..%f) A) is invalid\n", r.farElect,
                  r.farElect2);
    return !invalid;
}

bool cutsElectrostatics(const RangeTable& ranges)
{
    // A start of 2e16 or more counts as no cut-off at all.
    return ranges.farElect < 2e16;
}

bool hasUnbufferedPairTerms(ForceField f)
{
    return f == ForceField::MmffUnbuffered || f == ForceField::MmffUnbufferedPlus ||
           f == ForceField::Charmm || isAmber(f);
}

/// An edge of -1 asks for the cube that the last box minimization ended with.
bool takePreviousBox(MmMolecule& m)
{
    // Only the x edge is tested for -1. A property that is absent counts as 0 and is refused like
    // any edge that is not positive.
    const double edge = m.boxEdges.x == -1 ? propertyNumber(m.propDict, "MM_FINAL_BOX_SIZE").value_or(0) : 0;
    if (!(edge > 0))
        return false;
    ZQ_printf(" Using previous box_size = %f\n", edge);
    m.boxEdges = {edge, edge, edge};
    return true;
}

} // namespace

int CompareAndCopyRanges(MmMolecule& m)
{
    const RangeTable wanted = m.jobOpts.ranges();
    if (m.rangeTable == wanted)
        return 0;
    m.rangeTable = wanted;
    // The force field holds its own copy of the ranges, which must change together with the
    // molecule's. The answer 1 tells the caller that something changed.
    if (m.ff)
        m.ff->ranges = wanted;
    return 1;
}

Status settleRanges(MmMolecule& m)
{
    // The verdict is kept until the end, so the range table is filled even when the classes
    // overlap; later steps of the sanity check read it.
    const bool ordered = pairClassesAreOrdered(m.jobOpts.ranges());
    completeElectrostaticRange(m.jobOpts);
    CompareAndCopyRanges(m);
    return electrostaticRangeIsValid(m.rangeTable) && ordered ? Status::Ok : Status::BadKeyword;
}

Status settleMultipoles(MmMolecule& m)
{
    if (m.runFlags2.multipoleOrder() == 0)
        return Status::Ok;
    if (!hasUnbufferedPairTerms(m.jobOpts.ffCode)) {
        ZQ_printf("WARNING! 6-12 1/r force-field must be used with the\n");
        ZQ_printf("         multipole method of nonbonded terms.\n");
        ZQ_printf("         Turning MMFF94_UB on. (MMFF94 with unbuffered non-bonded\n");
        // The two flags go with a force field chosen on the user's behalf, as in settleForceField.
        // Extend also keeps dropWhatCannotApply from clearing the postSolvent setting.
        m.jobOpts.ffCode = ForceField::MmffUnbuffered;
        m.runFlags.set(RunFlag::Extend);
        m.runFlags2.set(RunFlag2::Variant);
    }
    const RangeTable& ranges = m.rangeTable;
    if (!cutsElectrostatics(ranges))
        return Status::Ok;
    // Equal values pass: with vdw2 at 9, a farElect of 9 is accepted and 8 is refused.
    if (ranges.farElect < ranges.vdw2) {
        ZQ_printf("WARNING! Using grid methods the VdW cuttof must\n");
        ZQ_printf("         be less than elecrostatic cutoff region.\n");
        ZQ_printf("         %5.8f is not less than %5.8f\n\n", ranges.vdw2, ranges.farElect);
        return Status::Failed;
    }
    m.runFlags.set(RunFlag::NoTermZmat);
    return Status::Ok;
}

Status settleBox(MmMolecule& m)
{
    const Boundary boundary = m.runFlags2.boundary();
    if (boundary == Boundary::Vacuum)
        return Status::Ok;
    // A reference, so that the shortest edge below is taken from the new cube if takePreviousBox
    // has just filled it in.
    const Vec3& edges = m.boxEdges;
    if (!(edges.x > 0 && edges.y > 0 && edges.z > 0) && !takePreviousBox(m)) {
        ZQ_printf("ERROR: no BOX info found\n");
        return Status::Failed;
    }
    const double shortest = std::min({edges.x, edges.y, edges.z});
    // Dynamics has a stricter check of its own.
    const bool dynamics = m.runFlags2.has(RunFlag2::Dynamics);
    // With a cut-off ending at 14 each edge must be at least 28; in a smaller box an atom could
    // lie within reach of two images of the same neighbour. Other boundaries need only positive
    // edges.
    if (boundary == Boundary::Periodic && !dynamics && shortest < shortestBoxEdge(m.rangeTable)) {
        ZQ_printf("ERROR:  When using PBC the long range cutoff (%f) must\n"
                  "        be less than 1/2 the box width (%f)\n",
                  m.rangeTable.farElect2, shortest);
        return Status::Failed;
    }
    return Status::Ok;
}

double shortestBoxEdge(const RangeTable& ranges)
{
    // The 0 lets any positive edge pass when electrostatics are not cut.
    return cutsElectrostatics(ranges) ? 2 * ranges.farElect2 : 0;
}

} // namespace zq
