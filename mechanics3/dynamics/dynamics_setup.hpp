#pragma once

#include "mechanics3/dynamics/dynamics_state.hpp"

namespace zq {

struct DynamicsStart {
    double temperature = 0;
    std::span<const Vec3> velocities = {}; ///< drawn at random when empty
    /// The caller puts the supplied velocities back after the set-up, net motion and all: so they are
    /// measured as they are given.
    bool keepsSuppliedMotion = false;
    std::span<const double> masses = {}; ///< those of the commonest isotopes when empty
    int minimizeCycles = 0;
    bool applyOpls = false;
    bool useCurrentLengths = false; ///< of the constrained bonds
    /// The velocities and masses are a host's, by its own numbers, which the run's ordering of the atoms
    /// may have changed.
    bool hostOrder = false;
    const char* callerFile = "";
    int callerLine = 0;
};

/// Brings the molecule to step -1 of a fresh run, with the gradient in its accelerations.
Status setUpDynamics(MmMolecule& m, const DynamicsStart& start);

} // namespace zq
