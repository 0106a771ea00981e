/*
 * Changes bonded terms that a force-field record already holds. The entry function takes the rules
 * in order and wraps each in a short-lived Override, which picks the term lists by the rule's term
 * name and runs one change method over each entry. A change method lines up the term's atom types
 * and present values, lets selects compare them with the rule, and on a match writes the rule's
 * values into the term. Matching reads the values as they stand, so an earlier rule can alter what
 * a later one selects. The use count kept in each rule decides whether a later call tries it
 * again.
 */
#include "mechanics3/forcefield/overrides.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/uff_angle.hpp"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zq {
namespace {

/// Keeps 120 degrees from coming back out of radians as 119.999...
constexpr double degreeRounding = 1e-9;

/// The application of one rule to one record.
class Override {
public:
    Override(_MMFFprops& ff, FFoverride& rule, int number, bool reportsUses)
        : ff_(ff), rule_(rule), number_(number), reportsUses_(reportsUses)
    {
    }

    /// False if the rule names no known term.
    bool apply()
    {
        BondedTerms& terms = ff_.terms;
        if (rule_.term == "BOND") {
            // Stretches beyond the first nQuarticBonds are out of reach of a BOND rule.
            applyTo(std::span(terms.stretches).first(terms.nQuarticBonds), &Override::changeStretch,
                    "  Bond override rule #%d used %d times\n");
        } else if (rule_.term == "ANG") {
            // An ANG rule runs over three lists. Each list reports its own number, while useCount
            // gathers the sum of all three.
            applyTo(terms.bends, &Override::changeBend, " Angle override rule #%d used %d times (MMFF)\n");
            applyTo(terms.linearBends, &Override::changeLinearBend,
                    " Linear override rule #%d used %d times (linear)\n");
            applyTo(terms.uffAngles, &Override::changeUffAngle,
                    " Angle override rule #%d used %d times (UFF)\n");
        } else if (rule_.term == "TOR") {
            applyTo(terms.torsions, &Override::changeTorsion, "  Torsion override rule #%d used %d times\n");
        } else {
            return false;
        }
        return true;
    }

private:
    template <class Terms, class Term>
    void applyTo(Terms&& terms, bool (Override::*change)(Term&) const, const char* report)
    {
        int uses = 0;
        for (Term& term : terms)
            uses += (this->*change)(term);
        rule_.useCount += uses;
        if (uses > 0 && reportsUses_)
            ZQ_printf(report, number_, uses);
    }

    // Widened to double so that types and parameters can stand in one list for selects.
    double type(int atom) const { return ff_.atomTypes[atom]; }

    bool selects(std::initializer_list<double> fields) const
    {
        // The fraction is dropped before comparing, so a wanted 109 matches 109.47. The number of
        // fields sets how many entries of types are read, eight for a torsion.
        return std::equal(fields.begin(), fields.end(), rule_.types.begin(), [](double field, int wanted) {
            return wanted == FFoverride::anyType || wanted == std::trunc(field);
        });
    }

    void assign(double& parameter, int position) const
    {
        // A position without a value leaves the parameter as it was.
        parameter = rule_.values[position].value_or(parameter);
    }

    bool changeStretch(Stretch& s) const
    {
        if (!selects({static_cast<double>(s.bondTypeIndex), type(s.atoms[0]), type(s.atoms[1]), s.k, s.r0}))
            return false;
        assign(s.k, 0);
        assign(s.r0, 1);
        return true;
    }

    bool changeForceConstant(Bend& bend, double degrees) const
    {
        // The angle comes from the caller in degrees and serves only for matching; nothing here
        // writes it back.
        const auto [i, j, k] = bend.atoms;
        if (!selects({type(i), type(j), type(k), bend.ka, degrees}))
            return false;
        assign(bend.ka, 0);
        return true;
    }

    bool changeBend(Bend& bend) const
    {
        // An angle held as 119.9999999999 degrees would truncate to 119; with the rounding added
        // it matches a rule for 120. The rule gives its new angle in degrees, while theta0 is in
        // radians.
        if (!changeForceConstant(bend, toDegrees(bend.theta0) + degreeRounding))
            return false;
        if (rule_.values[1])
            bend.theta0 = toRadians(*rule_.values[1]);
        return true;
    }

    // Matched as 180 degrees whatever theta0 holds, and only the force constant can change.
    bool changeLinearBend(Bend& bend) const { return changeForceConstant(bend, 180); }

    bool changeUffAngle(UffAngle& angle) const
    {
        // The centroid of a ligand has no type, and no number equals NaN.
        const auto endType = [&](int end) {
            // End 0 is atoms[0] and end 1 is atoms[2], with the middle atom between them. A NaN
            // end is matched only by anyType.
            return angle.ligandEnds[end] >= 0 ? NAN : type(angle.atoms[2 * end]);
        };
        const double degrees = uffReferenceDegrees(angle);
        // The rounding takes the sign of the angle, since truncation goes toward zero:
        // -119.9999999999 must move down to count as -120.
        if (!selects({endType(0), type(angle.atoms[1]), endType(1), angle.k,
                      degrees + std::copysign(degreeRounding, degrees)}))
            return false;
        assign(angle.k, 0);
        return true;
    }

    bool changeTorsion(Torsion& torsion) const
    {
        const auto [i, j, k, l] = torsion.atoms;
        auto& v = torsion.v;
        if (!selects({type(i), type(j), type(k), type(l), v[0], v[1], v[2], v[3]}))
            return false;
        // Four atom types come first, so entry 4 is the one that selects compared with v[0].
        const int wantedV1 = rule_.types[4];
        for (int n = 0; n < std::ssize(v); ++n) {
            if (!rule_.values[n])
                continue;
            v[n] = *rule_.values[n];
            // The offset that lifts a pure onefold term to zero follows its barrier.
            if (ff_.terms.hasTorsionOffsets && std::trunc(torsion.offset) == wantedV1 && v[1] == 0 &&
                v[2] == 0)
                torsion.offset = -v[n];
        }
        return true;
    }

    _MMFFprops& ff_;
    FFoverride& rule_;
    int number_;
    bool reportsUses_;
};

} // namespace

Status applyFFoverrides(_MMFFprops& ff, std::span<FFoverride> rules, std::string_view termName)
{
    const bool reportsUses = FieldBuild{*ff.mol, ff}.printLevelAbove(0) >= 1;
    Status status = Status::Ok;
    int number = 0, unused = 0;
    for (FFoverride& rule : rules) {
        // Counted before the skip below, so a reported number is the rule's place in the whole
        // list.
        ++number;
        // A rule that has selected something is not applied again, so a call without a name after
        // calls by name takes up only the leftovers.
        if (rule.useCount != 0 || (!termName.empty() && rule.term != termName))
            continue;
        if (!Override(ff, rule, number, reportsUses).apply()) {
            ZQ_printf(" Unknown/unexpected FF-override term '%s'\n", rule.term.c_str());
            status = Status::Failed;
        }
        unused += rule.useCount == 0;
    }
    // With a name given, rules for other terms were passed over and not counted, so no tally is
    // printed.
    if (!termName.empty() || unused == 0)
        return status;
    ZQ_printf(" %d Unused Force-Field overrides\n", unused);
    return overridesUnused;
}

} // namespace zq
