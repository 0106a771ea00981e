// A term among atoms that are all frozen, or all in one rigid group, cannot change during a run.
#pragma once

#include "mechanics3/optimize/restraint_setup.hpp"

#include <zqmin/records/force_field.hpp>

namespace zq {

/// Whether the force field bends with harmonic terms rather than those of MMFF and the cosine series.
bool usesHarmonicBends(const _MMFFprops& ff);

/// Takes such terms and pairs out of their lists. Bonds stay, switched off, since other terms index them.
SetAsideCounts dropRigidTerms(_MMFFprops& ff);

} // namespace zq
