/*
 * Sets up the CHARMM terms of a molecule: fillCharmm obtains the shared parameters, types the
 * atoms, turns away jobs the field cannot hold together, and hands over to fcharmm2. That builds
 * the stretches, excludes the ends of angles from one another, zeroes the charges and makes the
 * van der Waals table. Typing has to come first, since rows are found by atom type.
 */
#include "mechanics3/forcefield/charmm/charmm.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/charmm/parameters.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/amber_charmm_typer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace zq;

namespace zq {
namespace {

Status addStretch(const CharmmParameters& parameters, const FieldBuild& build, int a, int b)
{
    if (isEta(build.bond(a, b))) {
        ZQ_printf("WARNING: Ligand Points not implemented in CHARMM\n");
        return Status::TypingFailed;
    }
    const auto [lower, higher] = std::minmax({build.type(a), build.type(b)});
    const CharmmParameters::BondRow* row = findRow(parameters.bonds, lower, higher);
    // No flag allows a missing row here, unlike in the AMBER builder: the bond ends the build.
    if (!row) {
        ZQ_printf("WARNING: no parameters for bond '%s'-'%s'\n",
                  getTypeStr(lower, parameters.charmmDict).c_str(),
                  getTypeStr(higher, parameters.charmmDict).c_str());
        return Status::TypingFailed;
    }
    appendStretch(build, {{{a, b}}, row->kb / kcalPerStretchK, row->b0});
    // Counts every stretch that this function appends, so the count grows together with the list.
    ++build.ff.terms.nQuarticBonds;
    return Status::Ok;
}

VdwPair combine(const CharmmParameters::VdwRow& a, const CharmmParameters::VdwRow& b)
{
    // Half distances add, and the depths combine by their geometric mean. The sign of a depth does
    // not matter: -0.16 and -0.04 give 0.08, and abs keeps the root real if just one of them is
    // negative.
    return {.rStar = a.charmmRminHalf + b.charmmRminHalf,
            .eps = std::sqrt(std::abs(a.charmmEps * b.charmmEps))};
}

Status refuse(const char* message)
{
    printText(message);
    return Status::TypingFailed;
}

/// The field has no angle terms, so the two ends of an angle must not feel each other either, as they
/// feel nothing in any other field.
void excludeAngleEnds(const FieldBuild& build)
{
    PairList& pairs = build.ff.topology.angleShortPairs;
    // The first and last atoms of an angle are its ends. The list is sorted only after all pairs
    // are in.
    forEachAngle(build, [&](const AngleAtoms& angle) { pairs.append(angle.atoms[0], angle.atoms[2]); });
    pairs.sort();
}

bool movesAtoms(const _MMFFprops& ff)
{
    return ff.runFlags.has(RunFlag::Optimize) || ff.runFlags2.has(RunFlag2::Dynamics);
}

bool hasAngle(const FieldBuild& build)
{
    // An atom with two neighbours is the centre of an angle, so the first one found settles the
    // question. A diatomic molecule has none.
    for (int atom = 0; atom < build.atomCount(); ++atom)
        if (build.neighbours(atom).size() >= 2)
            return true;
    return false;
}

} // namespace

Status fcharmm2(const CharmmParameters& parameters, FieldBuild& build)
{
    if (failed(tryEachBond(build, [&](int a, int b) { return addStretch(parameters, build, a, b); })))
        return Status::TypingFailed;

    excludeAngleEnds(build);
    _MMFFprops& ff = build.ff;
    // Replaces whatever charges were there with one 0 per atom.
    ff.partialCharges.assign(build.atomCount(), 0);
    const std::vector<int> typeOfClass = buildVdwTable(ff.vdw, ff.atomTypes, [&](int a, int b) {
        return combine(parameters.charmmProps.at(a), parameters.charmmProps.at(b));
    });
    if (build.mol.messageLevel() >= 3) {
        listStretches(build, std::vector(ff.terms.stretches.size(), StretchSource{.mark = ""}));
        listVdwPairs(ff.vdw, typeOfClass);
    }
    return Status::Ok;
}

Status fillCharmm(FieldBuild& build)
{
    // The local pointer shares ownership of the tables, which keeps them alive until the terms are
    // built.
    const auto parameters = charmmParameters(build.mol.runFlags);
    if (!parameters)
        return refuse("Error finding charmm parameters\n");
    if (failed(xtocharmm_(typingInput(build.mol), parameters->rules, build.ff)))
        return refuse("Error in assigning types\n");
    // Checked before any term is built. Single points pass with angles present, and moving jobs
    // pass if no atom has two neighbours. The status differs from the others here because the
    // typing itself succeeded.
    if (movesAtoms(build.ff) && hasAngle(build)) {
        ZQ_printf("ERROR: CHARMM has no angle terms here and cannot hold a molecule with angles together "
                  "while its atoms move; use it for single points (SOPT)\n");
        return Status::Failed;
    }
    return failed(fcharmm2(*parameters, build)) ? refuse("Error finding parameters\n") : Status::Ok;
}

} // namespace zq

void freeCharmms()
{
    ZQ_printf("DEBUG: charmm parameters not freed!\n");
    freeCharmm2();
}

namespace zq {

} // namespace zq
