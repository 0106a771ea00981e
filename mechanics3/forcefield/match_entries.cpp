// The parameter rows of the installation's MMFF94 and AMBER tables for given atom types, for hosts. The
// tables are read on first use, as a fill reads them.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"

#include <zqmin/engine_steps.h>

#include <algorithm>
#include <memory>

namespace {

/// Answers whether `row` was found, and copies its values when it was.
template <class Row, class Copy>
int foundRow(const Row* row, Copy copy)
{
    if (!row)
        return 0;
    copy(*row);
    return 1;
}

/// The installation's MMFF94 tables and what a match found in them: 1 and the row's values, 0 for no row,
/// -1 when the tables cannot be read or `values` is missing.
template <class Match>
int inMmffTables(const double* values, Match match)
{
    if (!values)
        return -1;
    return zq::guardedOr(-1, [&] {
        const std::shared_ptr<const zq::MmffParameters> tables = zq::mmffParameters();
        return tables ? match(*tables) : -1;
    });
}

template <class Match>
int inAmberTables(const double* values, Match match)
{
    if (!values)
        return -1;
    return zq::guardedOr(-1, [&] {
        const std::shared_ptr<const zq::AmberParameters> tables = zq::amberParameters(zq::AmberRequest{});
        return tables ? match(*tables) : -1;
    });
}

} // namespace

int bondMatch(int bondType, int t1, int t2, double values[2])
{
    return inMmffTables(values, [&](const zq::MmffParameters& tables) {
        return foundRow(zq::bondMatch(tables, bondType, t1, t2, tables.aProps), [&](const zq::BondRow& row) {
            values[0] = row.kb;
            values[1] = row.r0;
        });
    });
}

int angMatch(int angleType, int t1, int centre, int t3, double values[2])
{
    return inMmffTables(values, [&](const zq::MmffParameters& tables) {
        return foundRow(zq::angMatch(tables, angleType, t1, centre, t3), [&](const zq::AngleRow& row) {
            values[0] = row.ka;
            values[1] = row.theta0;
        });
    });
}

int sAngMatch(int sbType, int t1, int centre, int t3, double values[2])
{
    return inMmffTables(values, [&](const zq::MmffParameters& tables) {
        return foundRow(zq::sAngMatch(tables, sbType, t1, centre, t3), [&](const zq::StretchBendRow& row) {
            values[0] = row.first;
            values[1] = row.second;
        });
    });
}

int torMatch(int torsionType, int ti, int tj, int tk, int tl, int variant, double values[3])
{
    if (variant != 0 && variant != 1)
        return -1;
    return inMmffTables(values, [&](const zq::MmffParameters& tables) {
        return foundRow(zq::torMatch(tables, torsionType, ti, tj, tk, tl), [&](const zq::TorsionRow& row) {
            const auto& v = row[static_cast<zq::MmffVariant>(variant)];
            std::copy(v.begin(), v.end(), values);
        });
    });
}

int lTorMatch(int t1, int t2, int t3, int t4, int t5, double values[4])
{
    return inMmffTables(values, [&](const zq::MmffParameters& tables) {
        return foundRow(zq::lTorMatch(tables, t1, t2, t3, t4, t5), [&](const zq::LinearTorsionRow& row) {
            std::copy(row.v.begin(), row.v.end(), values);
        });
    });
}

int angMatchA(int /*ignored*/, int a, int centralType, int b, double values[2])
{
    return inAmberTables(values, [&](const zq::AmberParameters& tables) {
        return foundRow(zq::angMatchA(tables, a, centralType, b), [&](const zq::amber::Spring& row) {
            values[0] = row.k;
            values[1] = row.x0;
        });
    });
}

int matchOopA(int a, int b, int centralType, int c, double* value)
{
    return inAmberTables(value, [&](const zq::AmberParameters& tables) {
        return foundRow(zq::matchOopA(tables, a, b, centralType, c), [&](double v2) { *value = v2; });
    });
}
