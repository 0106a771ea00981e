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
    /// The higher atom of each pair, and the rows of pairs that share their lower atom: its number and
    /// where its pairs end.
    std::vector<int> partners, rowAtoms;
    std::vector<std::size_t> rowEnds;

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

/// What the pairs of one list take from their atoms' charges and van der Waals classes, which no move of
/// the atoms changes, in columns in the order of the list. Made again whenever the list, the charges or
/// the table are not those that it was made from.
struct PairConstants {
    enum Column { Charges, RStar, Eps, Tail0, Tail1, Tail2, count };

    const PairList* list = nullptr;
    std::vector<PairList::Key> keys;
    std::vector<double> charges;
    std::vector<int> classes;
    std::vector<VdwPair> table;
    std::vector<double> values;
    std::size_t stride = 0;
    /// The higher atom of each pair, and the rows of pairs that share their lower atom: its number and
    /// where its pairs end.
    std::vector<int> partners, rowAtoms;
    std::vector<std::size_t> rowEnds;

    const double* operator[](Column column) const { return values.data() + column * stride; }
};

struct PairListWork {
    NeighbourSearch search;
    std::vector<PairConstants> pairConstants; ///< of a few lists, given to others in turn
    std::size_t nextPairConstants = 0;
    FarColumns farColumns;
    SavedFarClass savedFar;
    DipoleWork dipoles;
};

} // namespace zq
