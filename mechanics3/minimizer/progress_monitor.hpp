// What the outside world sees of a running minimization: the printed table, the steps published to the
// host, and the checkpoint file.
#pragma once

#include "mechanics3/minimizer/truncated_newton.hpp"

#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// The coordinates of all atoms at `x`, which must be the point last evaluated.
std::span<const Vec3> cartesianOf(const _MMFFprops& ff, ConstVector x);

class ProgressMonitor {
public:
    explicit ProgressMonitor(const _MMFFprops& record);

    /// The record's, unless PRINT_PCG raises it.
    int printLevel() const { return level; }

    void printStart(const CycleRecord& start) const;
    void publish(ConstVector x, const CycleRecord& record) const;
    /// Answers whether the time is up.
    bool afterCycle(ConstVector x, const CycleRecord& record);
    void printEnd(const TruncatedNewton& run, const CycleRecord& last, Status status,
                  const NewtonSettings& settings) const;

private:
    void printCycle(const CycleRecord& record) const;
    bool refreshBuilder(ConstVector x, const CycleRecord& record);
    bool checkpoint(ConstVector x, const CycleRecord& record);

    const _MMFFprops& ff;
    const MmMolecule& m;
    int level;
    double lastWallTime, lastCpuTime = 0; ///< of the last publication or checkpoint
    int lastCycle = 0;
};

} // namespace zq
