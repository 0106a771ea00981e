// The words that begin a constraint line, for the reader and the writer alike.
#pragma once

#include <zqmin/records/constraint.hpp>

#include <optional>
#include <string_view>

namespace zq {

struct ConstraintWord {
    std::string_view word;
    ConstraintKind kind;
    bool (*accepts)(double value) = nullptr; ///< null takes any value
    const char* complaint = nullptr;         ///< a format for the refused value
    std::optional<double> impliedValue = {}; ///< of a word that takes none
    bool isSupplement = false;               ///< the goal is 180 degrees less the value

    constexpr bool allows(double value) const { return !accepts || accepts(value); }
};

constexpr bool isAcute(double degrees)
{
    return degrees >= 0 && degrees <= 90;
}

/// The writer takes the first word of a kind.
inline constexpr ConstraintWord constraintWords[] = {
    {"DIST", ConstraintKind::Distance},
    {"BOND", ConstraintKind::Distance},
    {"ANGL", ConstraintKind::Angle},
    {"TORS", ConstraintKind::Dihedral},
    {"PLAN", ConstraintKind::Planar},
    {"SHAK", ConstraintKind::Shake},
    {"NOE1", ConstraintKind::Noe},
    {"NOE2", ConstraintKind::Noe},
    {"OOPS", ConstraintKind::SignedOutOfPlane, [](double v) { return isAcute(v) || isAcute(-v); },
     " Bad value for signed Out-of-plane constraint %f\n"},
    {"OOPU", ConstraintKind::UnsignedOutOfPlane, isAcute,
     " Bad value for unsigned Out-of-plane constraint %f\n"},
    {.word = "CHR+", .kind = ConstraintKind::SignedOutOfPlane, .impliedValue = 45},
    {.word = "CHR-", .kind = ConstraintKind::SignedOutOfPlane, .impliedValue = -45},
    {"CIS", ConstraintKind::DihedralBound, isAcute, " Bad value CIS constraint %f\n"},
    {"TRANS", ConstraintKind::DihedralBound, isAcute, " Bad value CIS constraint %f\n", {}, true},
    {"ALIM", ConstraintKind::AngleLimit, [](double v) { return v > -180 && v < 180 && v != 0; },
     " Bad Angle Limit constraint %f\n"},
};

} // namespace zq
