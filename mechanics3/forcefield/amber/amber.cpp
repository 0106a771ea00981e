/*
 * Fills a field build with the AMBER terms: it fetches the parameter tables, sets the 1-4 scales
 * and runs the stages from first to last on the same build. Atom typing leads, because the later
 * builders look up rows by type number. The first stage to fail ends the run, and terms already
 * added are not taken out again.
 */
#include "mechanics3/forcefield/amber/amber.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/builders.hpp"
#include "mechanics3/typing/amber_charmm_typer.hpp"

namespace zq {
namespace {

Status typeAtoms(const AmberParameters& parameters, FieldBuild& build)
{
    // The rows are empty: they only set where the numbers of X types begin.
    TypeTable aProps;
    aProps.define(parameters.lastType);
    return xtoAmber_(typingInput(build.mol), parameters.rules, aProps, build.ff);
}

struct Stage {
    Status (*run)(const AmberParameters&, FieldBuild&);
    const char* failure;
};

constexpr Stage stages[] = {{typeAtoms, "Error in assigning types\n"},
                            {famber2, "Error finding parameters\n"},
                            {famberb3, "Error finding angle parameters\n"},
                            {famberb4, "Error finding torsion parameters\n"}};

} // namespace

Status fillAmber(FieldBuild& build)
{
    const auto parameters = amberParameters({.amber99 = build.ff.runFlags2.has(RunFlag2::Variant),
                                             .variant = build.mol.jobOpts.ffVariant,
                                             .withExtensions = build.mol.runFlags.has(RunFlag::Extend),
                                             .messageLevel = build.mol.messageLevel()});
    if (!parameters) {
        ZQ_printf("Error finding parameters\n");
        return Status::TypingFailed;
    }
    // AMBER divides 1-4 electrostatics by 1.2 and 1-4 van der Waals terms by 2, hence 5/6 and 0.5.
    build.setScale14(5.0 / 6.0, 0.5);
    for (const Stage& stage : stages)
        if (failed(stage.run(*parameters, build))) {
            printText(stage.failure);
            return Status::TypingFailed;
        }
    return Status::Ok;
}

} // namespace zq
