/*
 * Derives force constants from the grid energies around the lowest point and prints them,
 * coordinate by coordinate and then pair by pair. Fit::run first puts the chosen geometry into the
 * molecule, records it as a sample and checks that the minimum is central and alone. Each
 * coordinate's stencil then goes through get1Dderivs, and its curve is sampled at a few
 * displacements for a later fit. Pairs that form a known cross term get mixed derivatives in both
 * directions. The samples gather in two molecule properties that must grow in step.
 */
#include "mechanics3/conformer/profile_fit.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/conformer_list.hpp"
#include "mechanics3/conformer/profile_derivatives.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace zq {
namespace {

// The prefactors of MMFF94's energy expression (Halgren, J. Comput. Chem. 17, 490). A dihedral is treated as
// a bend, which gives its constant in the same unit.
constexpr double stretchFactor = 71.96625, bendFactor = 0.021922, stretchBendFactor = 2.512086091279517;

constexpr double halfKT = 0.2975; // kcal/mol

/// A coordinate, or a pair of them, as the force field would have it.
struct Term {
    // The tables print this in a field of 28. The longest form, TORS, takes 6 + 2 + 4 * 4 + 3 = 27
    // characters while atom labels fit in four, so the columns stay aligned.
    std::string label;
    double factor;
};

std::optional<Term> termOf(const MmConstraint& c, const Atoms& atoms)
{
    const auto label = [&](int place) { return atoms.labels[c.atoms[place]].c_str(); };
    switch (c.kind) {
    case ConstraintKind::Distance:
        return Term{strprintf("%-6s  %4s %4s ", "BOND", label(0), label(1)), stretchFactor};
    case ConstraintKind::Angle:
        return Term{strprintf("%-6s  %4s %4s %4s ", "ANGLE", label(0), label(1), label(2)), bendFactor};
    case ConstraintKind::Dihedral:
        return Term{strprintf("%-6s  %4s %4s %4s %4s", "TORS", label(0), label(1), label(2), label(3)),
                    bendFactor};
    default:
        return std::nullopt;
    }
}

/// Two bonds that share an atom, or a bond and an angle of which it is an arm.
std::optional<Term> crossTermOf(const MmConstraint& bond, const MmConstraint& other, const Atoms& atoms)
{
    // Puts the bond first, so the rest handles one order only. The swap happens at most once,
    // because the second call starts with a distance.
    if (bond.kind != ConstraintKind::Distance)
        return other.kind == ConstraintKind::Distance ? crossTermOf(other, bond, atoms) : std::nullopt;

    const auto term = [&](const char* name, int a, int b, int c, double factor) {
        const auto label = [&](int atom) { return atoms.labels[atom].c_str(); };
        return Term{strprintf("%-6s  %4s %4s %4s", name, label(a), label(b), label(c)), factor};
    };
    const int a = other.atoms[0], b = other.atoms[1], c = other.atoms[2];
    // Tries each end of the bond as the shared atom. Bond 1-2 with bond 2-3 matches at the second
    // end and is named 1 2 3, shared atom in the middle. For an angle, the shared atom must be its
    // vertex and the other end one of its outer atoms.
    for (const int end : {0, 1}) {
        const int shared = bond.atoms[end], outer = bond.atoms[1 - end];
        if (other.kind == ConstraintKind::Distance && (shared == a || shared == b))
            return term("BOND-B", outer, shared, shared == a ? b : a, stretchFactor);
        if (other.kind == ConstraintKind::Angle && shared == b && (outer == a || outer == c))
            return term("ANG-ST", a, b, c, stretchBendFactor);
    }
    return std::nullopt;
}

NumberText shown(double value)
{
    return engineering(value, 4);
}

int whole(double digits)
{
    return static_cast<int>(std::lrint(digits));
}

void printHeading(const char* unit)
{
    ZQ_printf("  %-28s %4s %12s %4s  %s/x^n/n! %s\n", "     Label", "term", "Natural   ", "digs", unit,
              "+-kT/2");
    ZQ_printf("  %-28s %4s %12s %4s  %s \n", "---------------------", "----", "----------", "----",
              "-------------");
}

void printTerms(const char* label, const AxisDerivatives& along, double width, double unit)
{
    const auto& [raw, terms, digits] = along;
    ZQ_printf("  %-28s R0 : %12s (%2d) %12s +- %6.4f\n", label, shown(terms.value).c_str(),
              whole(digits.value), " ", width);
    ZQ_printf("  %-28s K\" : %12s (%2d)     %12s\n", label, shown(terms.second).c_str(), whole(digits.second),
              shown(raw.second * unit).c_str());
    ZQ_printf("  %-28s B ': %12s (%2d) K\"' %12s\n", label, shown(terms.third).c_str(), whole(digits.third),
              shown(raw.third * unit).c_str());
    ZQ_printf("  %-28s a  : %12s (%2d) K\"\" %12s\n", label, shown(terms.fourth).c_str(),
              whole(digits.fourth), shown(raw.fourth * unit).c_str());
    ZQ_printf("\n");
}

void printCrossTerms(const char* label, const MixedDerivatives& alongX, const MixedDerivatives& alongY,
                     double unit)
{
    const auto print = [&](const char* name, const MixedDerivative& d) {
        ZQ_printf("  %-28s %s: %12s (%2d) %12s\n", label, name, shown(d.term * unit).c_str(), whole(d.digits),
                  shown(d.raw * unit).c_str());
    };
    // Both directions build this derivative from the same four corner energies, so the raw values
    // agree up to rounding. Their digit estimates come from different stencils and can differ, and
    // the mean serves for all three numbers.
    const MixedDerivative &yx = alongX.yx, &xy = alongY.yx;
    print("yx ", {(yx.raw + xy.raw) / 2, (yx.term + xy.term) / 2, (yx.digits + xy.digits) / 2});
    print("xxy", alongX.xxy);
    print("xyy", alongY.xxy);
    ZQ_printf("\n");
}

// Holds references only and lives for the length of one run() call. Its member `unit` is
// initialized from `m`, so `m` has to stay declared before it.
struct Fit {
    MmMolecule& m;
    const ProfileGrid& grid;
    const ProfileTable& table;
    const ProfileExtrema& extrema;
    const UnitFactors unit = unitFactors(m.runFlags2.energyUnit());

    Status run()
    {
        const SavedValue geometry(m.xyz, table.geometries[grid.stepOf(extrema.chosen())]);
        // The all-zero row marks the undisplaced geometry: energy 0 and weight 0, against weight 1
        // for the displaced samples. It is written before the checks, so it is there even if the
        // job is then ended.
        appendSample({});
        // The order matters for the output: the hint about the keyword is printed only after a
        // check has failed.
        if (!isConsistent() && !mayIgnoreProblem())
            return stopProfile(" Inconsistent minima in FF calculation.");
        printHeading(unit.label);
        for (int axis = 0; axis < std::ssize(grid.coordinates); ++axis) {
            const std::optional<Term> term = termOf(grid.coordinates[axis], m);
            // Terms of earlier coordinates have already been printed and sampled when an
            // unsupported kind turns up here.
            if (!term)
                return stopProfile(" Unexpected constraint type");
            fitCoordinate(axis, *term);
        }
        return Status::Ok;
    }

    bool isConsistent() const
    {
        // On an axis of 5 points the centre is counter 5 / 2 = 2. Having no interior minimum also
        // passes isAlone, so that case is left to this test of position.
        const bool isCentred =
            std::ranges::equal(extrema.lowest, grid.points, {}, {}, [](int points) { return points / 2; });
        const bool isAlone = extrema.minimumCount() < 2;
        if (!isCentred && m.printLevel > 0)
            ZQ_printf("\n  !! ERROR: Minima not found at center in FF calculation.\n");
        if (!isAlone && m.printLevel > 0)
            ZQ_printf("\n  !! ERROR: multiple minima found in FF calculation. \n");
        return isCentred && isAlone;
    }

    bool mayIgnoreProblem() const
    {
        const bool ignored = m.runFlags2.has(RunFlag2::IgnoreWarnings);
        printText(ignored ? "  .... Problem ignored \n"
                          : "  .... This error can be ignored with the IGNORE_WARN keyword\n");
        return ignored;
    }

    void fitCoordinate(int axis, const Term& term)
    {
        const std::optional<AxisDerivatives> along = derivativesAt(extrema.lowest, axis, term.factor);
        if (!along)
            return;
        // A curvature of 29.75 gives sqrt(0.2975 / 29.75) = 0.1, in the coordinate's own unit.
        // Zero curvature gives infinity and negative curvature NaN; the terms are still printed
        // then, but no curve is sampled.
        const double width = std::sqrt(halfKT / along->raw.second);
        printTerms(term.label.c_str(), *along, width, unit.energy);
        if (std::isfinite(width))
            sampleCurve(axis, along->raw, width);
        // Pairing only with earlier axes visits each pair once: with three axes, 1-0, then 2-0 and
        // 2-1.
        for (int earlier = 0; earlier < axis; ++earlier)
            fitPair(axis, earlier);
    }

    void fitPair(int x, int y) const
    {
        const std::optional<Term> term = crossTermOf(grid.coordinates[x], grid.coordinates[y], m);
        // Pairs without a cross term, such as two angles, are passed over and are no error.
        if (!term)
            return;
        const auto alongX = mixedDerivatives(x, y, term->factor),
                   alongY = mixedDerivatives(y, x, term->factor);
        if (alongX && alongY)
            printCrossTerms(term->label.c_str(), *alongX, *alongY, unit.energy);
    }

    /// Nothing if the stencil reaches beyond the grid, or holds a step that failed.
    std::optional<AxisDerivatives> derivativesAt(GridPoint point, int axis, double factor) const
    {
        Stencil energies;
        point[axis] -= 2;
        for (double& energy : energies) {
            // The grid test must come first, since stepOf would turn a counter outside the grid
            // into a wrong index. The negated comparison also rejects NaN. A lowest point at
            // counter 2 needs counters 0 to 4, so an axis of fewer than 5 points yields no
            // derivatives.
            if (!isOnGrid(point) || !((energy = table.energies[grid.stepOf(point)]) < failedEnergy))
                return std::nullopt;
            ++point[axis];
        }
        const DrivenCoordinate& coordinate = grid.coordinates[axis];
        return get1Dderivs(energies, coordinate.valueAt(coordinate.steps / 2), coordinate.stepSize(), factor);
    }

    bool isOnGrid(const GridPoint& point) const
    {
        return std::ranges::equal(point, grid.points,
                                  [](int counter, int points) { return counter >= 0 && counter < points; });
    }

    std::optional<MixedDerivatives> mixedDerivatives(int x, int y, double factor) const
    {
        const auto alongX = [&](int shift) {
            GridPoint point = extrema.lowest;
            point[y] += shift;
            return derivativesAt(point, x, factor);
        };
        // One x stencil at each of three y counters: 15 energies in all, and a single one missing
        // drops the pair.
        const auto below = alongX(-1), centre = alongX(0), above = alongX(1);
        if (!below || !centre || !above)
            return std::nullopt;
        return get2Dderivs(*below, *centre, *above, grid.coordinates[y].stepSize(), factor);
    }

    void sampleCurve(int axis, const ByOrder& raw, double width)
    {
        for (const double share : {0.25, -0.25, 0.5, -0.5, 1.5, -1.5}) {
            const double d = share * width;
            // Saved anew on each pass, because `d` is measured from the centre and the moves must
            // not add up.
            const SavedValue centre(m.xyz);
            grid.coordinates[axis].moveRigid(m, d);
            // The Taylor series from second to fourth order, without the slope. With a curvature
            // of 29.75 and no higher terms, d = 0.05 gives 0.0025 * 14.875, about 0.037 kcal/mol.
            const double energy = d * d * (raw.second / 2 + d * (raw.third / 6 + d * raw.fourth / 24));
            appendSample({1.0, energy, static_cast<double>(axis), 0});
        }
    }

    /// The row holds a weight, the energy above the centre, the coordinate's number and 0.
    void appendSample(const std::array<double, 4>& row)
    {
        // Row n of the energies belongs to geometry n of the coordinates, so the two appends must
        // stay together.
        appendRow(m.propDict, "PROFILE_FFFIT_EDAT", row);
        appendRow(m.propDict, "PROFILE_FFFIT_COORDS", constFlat(m.xyz));
    }
};

} // namespace

Status fitForceField(MmMolecule& m, const ProfileGrid& grid, const ProfileTable& table,
                     const ProfileExtrema& extrema)
{
    return Fit{m, grid, table, extrema}.run();
}

} // namespace zq
