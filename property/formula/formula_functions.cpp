/*
 * Resolves a name in a formula to a number. functionCall reads the name and searches one table
 * after another; the row found decides whether arguments follow and how they are read from the
 * parser, which moves along the text as it is asked for them. Values come from the arguments, the
 * property dictionary or the atom positions. Failures are thrown as a FormulaStatus, so no
 * function here returns an error value.
 */
#include "property/formula/formula_functions.hpp"

#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"

#include <array>
#include <cmath>
#include <limits>

namespace zq {
namespace {

using enum FormulaStatus;

// ---- Mathematics

// Short on purpose: saved results of formulas show them in the eighth digit.
constexpr double degreeInRadians = 0.017453293, radianInDegrees = 57.29578;

// Like the three checks below, lets NaN through, since its comparisons are false; the formula then
// ends as NotANumber instead of Domain.
double atMostOne(double x)
{
    return std::abs(x) > 1 ? throw Domain : x;
}

double notNegative(double x)
{
    return x < 0 ? throw Domain : x;
}

// Zero is refused too, because its logarithm would be minus infinity.
double positive(double x)
{
    return x <= 0 ? throw Domain : x;
}

double notHuge(double x)
{
    return std::isinf(x) ? throw Infinite : x;
}

struct MathFunction {
    std::string_view name;
    double (*of)(double);
};

// Angles are in degrees on both sides: COS(60) is about 0.5 and ACOS(0.5) about 60.
constexpr MathFunction mathFunctions[] = {
    {"COS", [](double x) { return std::cos(x * degreeInRadians); }},
    {"SIN", [](double x) { return std::sin(x * degreeInRadians); }},
    {"TAN", [](double x) { return std::tan(x * degreeInRadians); }},
    {"ACOS", [](double x) { return std::acos(atMostOne(x)) * radianInDegrees; }},
    {"ASIN", [](double x) { return std::asin(atMostOne(x)) * radianInDegrees; }},
    {"ATAN", [](double x) { return std::atan(x) * radianInDegrees; }},
    {"SQRT", [](double x) { return std::sqrt(notNegative(x)); }},
    {"EXP", [](double x) { return notHuge(std::exp(x)); }},
    {"LOG", [](double x) { return notHuge(std::log10(positive(x))); }},
    {"LN", [](double x) { return notHuge(std::log(positive(x))); }},
    {"ABS", [](double x) { return std::abs(x); }},
};

// ---- Constants

constexpr double hartreePerKcal = unitFactors(EnergyUnit::Atomic).energy;

struct Constant {
    std::string_view name;
    double value;
};

constexpr Constant constants[] = {
    {"HART2KCAL", kcalPerHartree},
    {"HART2KJ", 2625.4999998768003},
    {"HART2EV", 27.2113961},
    {"KCAL2HART", hartreePerKcal},
    {"KCAL2KJ", kJPerKcal},
    {"KCAL2EV", 0.043364113992665196},
    {"KJ2HART", 0.0003808798324307463},
    {"KJ2KCAL", 0.2390057361376673},
    {"KJ2EV", 0.010364271986774663},
    {"EV2HART", 0.03674930886769165},
    {"EV2KCAL", 23.060542645219144},
    {"EV2KJ", 96.48531042759691},
    {"PI", pi},
    {"ENERGY", 0}, // these two are the spreadsheet's to fill
    {"WEIGHT", 0},
};

/// Names that mean something only in a host's spreadsheet.
struct ReservedName {
    std::string_view name;
    FormulaStatus status;
};

// Listed so that they give a status of their own instead of UnknownFunction. Their arguments are
// not read.
constexpr ReservedName reservedNames[] = {
    {"SUM", Pending}, {"STDEV", Pending},  {"AVG", Pending},    {"MAX", Pending},
    {"MIN", Pending}, {"DIPOLE", Pending}, {"ROW", Domain},     {"COL", Domain},
    {"NUM", Domain},  {"SAREA", Domain},   {"SVOLUME", Domain}, {"REF", UnexpectedEnd},
};

// ---- Properties

struct Shortcut {
    std::string_view name, key;
    // Thrown when the property holds a text where a number is wanted.
    FormulaStatus whenText = Pending;
};

constexpr Shortcut shortcuts[] = {
    {"CPKAREA", "CPKAREA"},      {"CPKVOLUME", "CPKVOLUME"},   {"SM54A", "SOLV_SM54_A"},
    {"SM54P", "SOLV_SM54_P"},    {"AM1AQ", "SOLV_AM1_AQ"},     {"AM1HD", "SOLV_AM1_HD"},
    {"AM1OCT", "SOLV_AM1_OCT"},  {"AM1SM2", "SOLV_SM2"},       {"FREEENERGY", "G_THERMO"},
    {"ZEROPOINT", "ZEROPOINT"},  {"LOGPC", "LOGP_GC", Failed}, {"LOGPH", "LOGP_DIXON", Failed},
    {"LOGPV", "LOGP_V", Failed},
};

// A missing number counts as not yet computed, hence Pending.
double stored(const BD_formula& f, std::string_view key, int row = 1)
{
    return orFail(propertyNumber(f.properties(), key, {row}), Pending);
}

double valueOf(const BD_formula& f, const Shortcut& shortcut)
{
    // The text is looked for first, so that a property holding one gets the shortcut's own status.
    return propertyText(f.properties(), shortcut.key) ? throw shortcut.whenText : stored(f, shortcut.key);
}

double aqueousEnergy(BD_formula& f)
{
    const auto preferred = propertyNumber(f.properties(), "SOLV_SM54_A");
    // Falls back to the second property if the first has no number; with neither, the formula is
    // Pending.
    return (preferred ? *preferred : stored(f, "SOLV_SM54_P")) * hartreePerKcal;
}

double getAtomCharge(BD_formula& f, std::string_view key)
{
    f.expect('(');
    // Atoms count from 0 and the rows from 1, so atom 0 has its charge in row 1.
    const double charge = stored(f, key, f.atom() + 1);
    f.expect(')');
    return charge;
}

/// Rounded towards zero; nothing if no int can hold it.
std::optional<int> truncated(double x)
{
    using Limits = std::numeric_limits<int>;
    // Both bounds are exact as doubles. 2147483647.9 passes and becomes 2147483647, 2147483648
    // does not, and NaN fails both comparisons.
    const bool fits = x > Limits::min() - 1.0 && x < Limits::max() + 1.0;
    return fits ? std::optional(static_cast<int>(x)) : std::nullopt;
}

/// The number at a place of a property. The rows -2, -3 and -4 tell its rows, columns and class.
std::optional<double> numberOrShape(const BD_formula& f, std::string_view key, PropIndex at)
{
    if (at.row >= 0)
        return propertyNumber(f.properties(), key, at);
    const PropEntry* entry = findProperty(f.properties(), key);
    // Row -1 and rows below -4 have no meaning and give nothing. For a property of 12 rows and 3
    // columns, row -2 gives 12 and row -3 gives 3.
    if (!entry || entry->rows < 1 || at.row < -4 || at.row > -2)
        return std::nullopt;
    return at.row == -2 ? entry->rows : at.row == -3 ? entry->cols : static_cast<int>(entry->propClass);
}

// Reads a key and up to three optional places: row, column and k. The row may also be an atom,
// which is translated to the host's row. A place that is left out keeps the default of PropIndex.
double funcPROP(BD_formula& f)
{
    // A number that no int can hold becomes the smallest int, which as a row lies below -4 and is
    // therefore refused.
    const auto index = [&f] { return truncated(f.number()).value_or(std::numeric_limits<int>::min()); };
    f.expect('(');
    const std::string_view key = f.name();
    PropIndex at;
    if (f.take(',')) {
        const auto atom = f.takeAtom();
        at.row = atom ? f.hostRowOf(*atom) : index();
    }
    if (f.take(','))
        at.col = index();
    if (f.take(','))
        at.k = index();
    f.expect(')');
    // Any failure is an unknown label here, where the named shortcuts would say Pending.
    return orFail(numberOrShape(f, key, at), UnknownLabel);
}

// The key of the energy itself, and the keys for finding a neighbour: the row of the highest
// occupied orbital and the list it points into.
struct FrontierOrbital {
    std::string_view name, energyKey, homoIndexKey, listKey;
    int aboveHomo;
};

constexpr FrontierOrbital frontierOrbitals[] = {
    {"HOMO", "E_HOMO", "HOMO_N", "MO_ENERGY", 0},
    {"LUMO", "E_LUMO", "HOMO_N", "MO_ENERGY", 1},
    {"HOMOBETA", "E_HOMO_BETA", "HOMO_N_BETA", "MO_ENERGY_BETA", 0},
    {"LUMOBETA", "E_LUMO_BETA", "HOMO_N_BETA", "MO_ENERGY_BETA", 1},
};

/// With an argument, the energy of the orbital that many places higher.
double orbitalEnergy(BD_formula& f, const FrontierOrbital& orbital)
{
    if (!f.isAt('('))
        return stored(f, orbital.energyKey);
    // The row is the stored index plus aboveHomo plus the shift. With HOMO_N = 5, LUMO(2) reads
    // row 5 + 1 + 2 = 8 and HOMO(-1) reads row 4.
    const double shift = orFail(truncated(f.argument()), Pending);
    const double base = orFail(truncated(stored(f, orbital.homoIndexKey) + orbital.aboveHomo), Pending);
    // Added as doubles and checked again, because the sum of two ints may not fit in one.
    const int row = orFail(truncated(base + shift), Pending);
    return orFail(numberOrShape(f, orbital.listKey, {row}), Pending);
}

// ---- Geometry

template <std::size_t count>
std::array<Vec3, count> atomPositions(BD_formula& f)
{
    std::array<Vec3, count> points;
    for (std::size_t i = 0; i < count; ++i) {
        // The parser moves forward only, so punctuation and atoms must be read in the order of the
        // text: a parenthesis before the first atom, commas before the rest.
        f.expect(i == 0 ? '(' : ',');
        points[i] = f.position(f.atom());
    }
    f.expect(')');
    return points;
}

double funcDISTANCE(BD_formula& f)
{
    const auto [a, b] = atomPositions<2>(f);
    return distance(a, b);
}

double funcANGLE(BD_formula& f)
{
    const auto [a, b, c] = atomPositions<3>(f);
    return toDegrees(bondAngle(a, b, c));
}

/// Above -180 and up to 180, also where rounding would reach the other end.
double funcDIHEDRAL(BD_formula& f)
{
    const auto [a, b, c, d] = atomPositions<4>(f);
    const double angle = toDegrees(dihedralAngle(a, b, c, d));
    // Both ends describe the same angle, and this picks one, so that -180 is reported as 180.
    return angle <= -180 ? 180 : angle;
}

/// From 0 and below 360, likewise.
double funcDIHEDRAL360(BD_formula& f)
{
    const double angle = funcDIHEDRAL(f);
    // -90 becomes 270. A tiny negative angle plus 360 rounds to 360 itself, which fmod brings back
    // to 0.
    return angle < 0 ? std::fmod(angle + 360, 360) : angle;
}

// ---- Dispatch

/// A spreadsheet's fitted column; here it is always 0.
double funcFIT(BD_formula& f)
{
    // The argument is read though its value is not used, so that the parser stands behind the
    // closing parenthesis and the rest of the formula can follow.
    f.expect('(');
    f.name();
    f.expect(')');
    return 0;
}

/// Each reads its own arguments.
struct Function {
    std::string_view name;
    double (*call)(BD_formula&);
};

// ENTROPY adds three stored parts and is Pending as soon as one of them is missing.
constexpr Function functions[] = {
    {"PROP", funcPROP},
    {"DISTANCE", funcDISTANCE},
    {"ANGLE", funcANGLE},
    {"DIHEDRAL", funcDIHEDRAL},
    {"DIH360", funcDIHEDRAL360},
    {"FIT", funcFIT},
    {"ELECTROSTATIC", [](BD_formula& f) { return getAtomCharge(f, "ESPCHARGES"); }},
    {"MULLIKEN", [](BD_formula& f) { return getAtomCharge(f, "MULCHARGES"); }},
    {"NATURAL", [](BD_formula& f) { return getAtomCharge(f, "NATCHARGES"); }},
    {"ENERGYAQ", aqueousEnergy},
    {"ENTROPY", [](BD_formula& f) { return stored(f, "S_TRAN") + stored(f, "S_ROT") + stored(f, "S_VIB"); }},
};

// Ignores case and returns the first match, or null. It works for any table whose rows have a
// `name`.
template <class Row, std::size_t count>
const Row* rowNamed(std::string_view name, const Row (&table)[count])
{
    for (const Row& row : table)
        if (equalsIgnoreCase(row.name, name))
            return &row;
    return nullptr;
}

} // namespace

// The tables differ in what may follow the name. Entries of `functions` read their own
// parentheses, mathematical ones get one evaluated argument, constants and shortcuts take nothing,
// and orbitals take an optional shift. The first table with the name wins, so a new name should
// not be in two of them.
double functionCall(BD_formula& formula)
{
    const std::string_view name = formula.name();
    if (const auto* function = rowNamed(name, functions))
        return function->call(formula);
    if (const auto* function = rowNamed(name, mathFunctions))
        return function->of(formula.argument());
    if (const auto* constant = rowNamed(name, constants))
        return constant->value;
    if (const auto* shortcut = rowNamed(name, shortcuts))
        return valueOf(formula, *shortcut);
    if (const auto* orbital = rowNamed(name, frontierOrbitals))
        return orbitalEnergy(formula, *orbital);
    if (const auto* reserved = rowNamed(name, reservedNames))
        throw reserved->status;
    // An unknown name at the very end of the text counts as an unfinished formula; with more text
    // behind it, as in FOO(1), it is an unknown function.
    throw formula.atEnd() ? UnexpectedEnd : UnknownFunction;
}

} // namespace zq
