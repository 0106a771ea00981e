// The SYBYL term builders. A term that the file lacks makes the build non-standard; it comes from the X rules
// under EXTEND, and otherwise from a default, of which DEFZERO chooses the second set.
#pragma once

#include "mechanics3/forcefield/generic/harmonic_terms.hpp"
#include "mechanics3/forcefield/sybyl/parameters.hpp"

namespace zq::sybyl {

/// Where a term's parameters came from, as the listings show it.
enum class Mark : char {
    None = '\0',
    OneWildcard = '1',
    TwoWildcards = '2',
    XRule = 'x',
    DefZero = 'f',
    Default = 'd',
    NoVdw = '0',
};

template <class Params>
struct Marked {
    Params params;
    Mark mark = Mark::None;
};

struct Build {
    FieldBuild& field;
    const Parameters& parameters;
    XRules xRules;

    bool has(RunFlag flag) const { return field.mol.runFlags.has(flag); }
    int messageLevel() const { return field.mol.messageLevel(); }
};

/// Stretches and the van der Waals table.
void fSyb2(const Build& build);
/// Bends and out-of-plane terms.
void fSyb3(const Build& build);
/// Torsions and 1-4 pairs.
void fSyb4(Build& build);

} // namespace zq::sybyl
