// The X rules give a parameter for any bonded term from elements, coordination classes, bond orders and,
// where those say nothing, the present geometry. Van der Waals pairs are in typing/x_types.hpp.
#pragma once

#include <zqmin/records/bond_table.hpp>

#include <array>

namespace zq {

struct StretchParams {
    double r0 = 0; ///< A
    double k = 0;  ///< kcal/mol/A^2
};

struct BendParams {
    double theta0 = 0; ///< degrees
    double k = 0;      ///< kcal/mol/degree^2
};

struct TorsionParams {
    int periodicity = 3;
    double barrier = 0; ///< kcal/mol
};

/// A bond to a ligand point keeps its present `length`. A bond of an unknown order is taken as single;
/// other links get no force.
StretchParams getxbond_(std::array<int, 2> elements, std::array<int, 2> xClasses, BondType bond,
                        double length);

/// `degrees` is the present angle. With `maintainD0`, centres of no known shape keep their angles.
BendParams getxbend_(std::array<int, 3> xClasses, double degrees, bool maintainD0);

/// kcal/mol/A^2, on the height of the centre above its neighbours' plane.
double getxoop_(std::array<int, 4> elements, int centreClass);

/// `referenceDegrees` are those of the angles i-j-k and j-k-l.
TorsionParams getxtor_(std::array<int, 4> xClasses, std::array<double, 2> referenceDegrees, BondType central);

} // namespace zq
