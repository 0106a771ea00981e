/*
 * Builds the SYBYL field in a fixed order: hints, atom types, parameters, then terms. A failure in
 * typing or in reading the parameters stops it before any term is built.
 */
#include "mechanics3/forcefield/sybyl/sybyl.hpp"

#include "mechanics3/forcefield/sybyl/builders.hpp"
#include "mechanics3/typing/sybyl_typer.hpp"

namespace zq {

Status fillSybyl(FieldBuild& build)
{
    MmMolecule& m = build.mol;
    check_free_standing(DefaultHints::Sybyl, m.hintCodes, m.atomicNumbers);
    if (failed(mmxtosybyl_(typingInput(m), build.ff)))
        return Status::TypingFailed;
    build.setScale14(1.0, 1.0);

    const std::optional<sybyl::Parameters> parameters = sybyl::readParameters(m.messageLevel());
    if (!parameters)
        return Status::TypingFailed;

    sybyl::Build terms{build, *parameters, XRules(build, xClassesOfTypes(build.ff))};
    reserveHarmonicTerms(build);
    // Stretches come first, since angles and torsions are walked from the stretch list.
    fSyb2(terms);
    fSyb3(terms);
    fSyb4(terms);
    return Status::Ok;
}

} // namespace zq
