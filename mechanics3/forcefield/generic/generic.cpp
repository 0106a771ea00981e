#include "mechanics3/forcefield/generic/generic.hpp"

#include "mechanics3/forcefield/generic/harmonic_terms.hpp"
#include "mechanics3/forcefield/generic/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/sybyl_types.hpp"

#include <algorithm>

namespace zq {
namespace {

bool isVerbose(const FieldBuild& build)
{
    return build.mol.messageLevel() >= 3;
}

/// The hints serve as types. They are copied, so that the next build finds them as they were.
void typeFromHints(const FieldBuild& build)
{
    AtomTyping& typing = build.ff;
    typing = {.atomTypes = build.mol.hintCodes, .bondTable = build.mol.bondTable};
    // A job file writes "no hint" as 0. Like hint::none, it makes a centre tetrahedral.
    for (int atom = 0; atom < build.atomCount(); ++atom)
        if (typing.atomTypes[atom] == 0 && typing.bondTable.degree(atom) > 1)
            typing.atomTypes[atom] = hint::none;
    check_free_standing(DefaultHints::X, typing.atomTypes, build.mol.atomicNumbers);
}

void fXb2(const FieldBuild& build, const XRules& rules)
{
    forEachBond(build, [&](int a, int b, BondType bond) {
        addHarmonicStretch(build, a, b, rules.stretch(a, b, bond));
    });
    const std::vector<int> elements = buildVdwTable(build.ff.vdw, build.mol.atomicNumbers, xVdwPair);
    if (isVerbose(build))
        listXStretches(build.ff, elements);
}

void fXb3(const FieldBuild& build, const XRules& rules)
{
    TrigonalCentres centres(build, TrigonalCentres::Bonds::Any);
    forEachAngle(build, [&](const AngleAtoms& angle) {
        if (const BendParams params = rules.bend(angle); params.theta0 != 0)
            addHarmonicBend(build, angle, params);
        if (const auto centre = centres.claim(angle))
            addPlanarCentre(build, *centre, rules.planarity(*centre));
    });
    if (isVerbose(build))
        listXBends(build.ff);
}

void fXb4(const FieldBuild& build, XRules& rules)
{
    constexpr int crowded = 8;
    _MMFFprops& ff = build.ff;
    for (int central = 0; central < std::ssize(ff.terms.stretches); ++central) {
        const auto [j, k] = ff.terms.stretches[central].atoms;
        if (std::max(ff.bondTable.degree(j), ff.bondTable.degree(k)) >= crowded)
            continue;
        forEachTorsionAbout(build, central, [&](const ChainAtoms& chain, BondType, BondType) {
            ff.pairs14().append(chain.atoms[0], chain.atoms[3]);
            addPlainTorsion(build, chain, rules.torsion(chain, 0));
        });
    }
    finishPairs14(ff);
    if (isVerbose(build))
        listXTorsions(ff);
}

} // namespace

Status fillX(FieldBuild& build)
{
    _MMFFprops& ff = build.ff;
    const bool hasSybylTypes = build.mol.jobOpts.ffCode == ForceField::Sybyl && !ff.atomTypes.empty();
    if (!hasSybylTypes)
        typeFromHints(build);
    ff.xClasses = xClassesOfTypes(ff);
    ff.typeLabels = labelX(ff.xClasses, build.mol.atomicNumbers);

    XRules rules(build, ff.xClasses);
    reserveHarmonicTerms(build);
    fXb2(build, rules);
    fXb3(build, rules);
    fXb4(build, rules);
    return Status::Ok;
}

} // namespace zq
