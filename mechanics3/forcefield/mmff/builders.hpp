// The MMFF94 term builders, in the order they run. Each takes a term's parameters from the row of its atom
// types, else from the row of more general types, else from an empirical rule, so none of them can be short
// of parameters.
#pragma once

#include "ZQUtils/utils/thread_keeps.hpp"
#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"

#include <zqmin/export.h>
#include <zqmin/records/status.hpp>

#include <optional>
#include <span>

namespace zq {

/// Stretches, partial charges, the van der Waals table and the solvation parameters.
/// Failed if the run needs a solvation model that does not cover the molecule.
Status fmerckb2(const MmffParameters& parameters, FieldBuild& build);

/// Bends with their stretch-bends, linear and cosine-series angles, and out-of-plane terms.
void fmerckb3(const MmffParameters& parameters, FieldBuild& build);

/// Torsions and 1-4 pairs.
void fmerckb4(const MmffParameters& parameters, FieldBuild& build);

class StretchSlots;

// The same, with the stretch of each bond-table entry found once for all three: fmerckb2 makes `slots` once
// it has made the stretches.
Status fmerckb2(const MmffParameters& parameters, FieldBuild& build, std::optional<StretchSlots>& slots);
void fmerckb3(const MmffParameters& parameters, FieldBuild& build, const StretchSlots& slots);
void fmerckb4(const MmffParameters& parameters, FieldBuild& build, const StretchSlots& slots);

// The parts of fmerckb2 that follow the stretches.

Status assignPartialCharges(const MmffParameters& parameters, const FieldBuild& build,
                            const StretchSlots& slots);

/// R* of two atoms of the type, A.
double vdwDiameter(const TypeProps& props);

/// Answers the atom type of each class.
std::vector<int> buildMmffVdwTable(_MMFFprops& ff);
/// The same, with the pairs of the thread's earlier molecules where `sharedSet` (see sharedSetOf) is not 0.
std::vector<int> buildMmffVdwTable(_MMFFprops& ff, std::uint64_t sharedSet);
/// The same, the type of each class going to `typeOfClass`, which has room for one an atom; answers the count
/// of classes.
int fillMmffVdwTable(_MMFFprops& ff, std::uint64_t sharedSet, std::span<int> typeOfClass);

Status assignSolvationParams(const MmffParameters& parameters, const FieldBuild& build);

/// The run's solvent, or else that of its closing single point.
inline Solvent solventOf(const FieldBuild& build)
{
    const Solvent running = build.ff.runFlags2.solvent();
    return running != Solvent::None ? running : build.mol.jobOpts.postSolvent;
}

inline MmffVariant variantOf(const FieldBuild& build)
{
    return build.ff.runFlags2.has(RunFlag2::Variant) ? MmffVariant::Mmff94s : MmffVariant::Mmff94;
}

/// The molecules whose terms this thread has built. A thread's memos are made at its second, so that a
/// thread that builds one molecule (a job of its own) does not pay for them.
inline thread_local int mmffBuildsOfThread = 0;

/// The serial number of the parameter set where the molecule's type table is the set's own, so that
/// what a term takes from its types alone may be kept across molecules; 0 where the molecule has X types,
/// on a thread that has built no molecule before, and on one whose memos are gone as it ends.
inline std::uint64_t sharedSetOf(const MmffParameters& parameters, const FieldBuild& build)
{
    const TypeTable &own = build.ff.aProps, &published = parameters.aProps;
    const bool sameRows =
        published.lastType() > 0 && own.lastType() == published.lastType() && &own[0] == &published[0];
    return sameRows && mmffBuildsOfThread > 0 && !threadKeepsGone ? parameters.serial : 0;
}

/// Types from here on are extensions of the published set, or X types.
inline constexpr int firstExtensionType = 100;

/// The typing hint of the two atoms of a forming or breaking bond.
inline bool isTransitionStateAtom(const FieldBuild& build, int atom)
{
    return build.isReal(atom) && build.mol.hintText(atom) == "TS";
}

} // namespace zq
