// What the pair-list path keeps in a record from one evaluation to the next.
#pragma once

#include "mechanics3/nonbonded/neighbour_search.hpp"

#include <zqmin/records/force_field.hpp>

#include <vector>

namespace zq {

/// The atoms in separate columns, over which the far class runs in vector registers.
struct FarColumns {
    enum Column { X, Y, Z, Charge, Body, Weight, Gx, Gy, Gz, Hxx, Hxy, Hxz, Hyy, Hyz, Hzz, count };

    std::vector<double> values;
    std::size_t stride = 0;

    double* operator[](Column column) { return values.data() + column * stride; }
};

/// The far class at one geometry, from which it is extrapolated to those close by.
struct SavedFarClass {
    double farSavedEnergy = 0;
    std::vector<Vec3> farSavedGrad, farSavedXyz;
};

/// By atom. Fields lack the Coulomb constant: e/A^2.
struct DipoleWork {
    std::vector<Vec3> polField;  ///< of the charges and the permanent dipoles
    std::vector<Vec3> permanent; ///< e A; empty when no bond has a dipole
    std::vector<Vec3> trial;
};

struct PairListWork {
    NeighbourSearch search;
    FarColumns farColumns;
    SavedFarClass savedFar;
    DipoleWork dipoles;
};

} // namespace zq
