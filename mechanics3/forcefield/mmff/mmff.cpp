/*
 * Sets up an MMFF94 build: it fetches the shared parameter tables, types the atoms, has the
 * builders fill the term lists and, on request, stores counts of types and bonds on the molecule.
 * fillMerck drives these steps and returns at the first that fails; they share build.ff, so a step
 * relies on what the one before it left there. A second path types a molecule again into a record
 * of its own and compares the outcome with an earlier typing, which it leaves untouched.
 */
#include "mechanics3/forcefield/mmff/mmff.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"
#include "mechanics3/forcefield/mmff/stretch_slots.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/mmff_typer.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <ranges>

namespace zq {
namespace {

/// Null when the tables cannot serve the build; `why` then says so.
std::shared_ptr<const MmffParameters> parametersFor(const FieldBuild& build, std::string_view& why)
{
    // The solvent is tested before the tables are fetched, so an unsupported one is refused
    // without reading the file. `why` may outlive this function because it views string literals.
    if (const Solvent solvent = solventOf(build); solvent < Solvent::None || solvent > Solvent::Sm50rCheap) {
        ZQ_printf("Unknown solvent method %d\n", static_cast<int>(solvent));
        why = solvent == Solvent::ExplicitWater ? "MMFF94 has no parameters for EXPLICIT_WATER solvation."
                                                : "MMFF94 has no parameters for this solvent method.";
        return nullptr;
    }
    auto parameters = mmffParameters({.withExtensions = build.mol.runFlags.has(RunFlag::Extend),
                                      .messageLevel = build.mol.messageLevel(),
                                      .announceTables = detailLevel(build) > 0});
    if (!parameters)
        why = "Unable to find MMFF94 parameter file.";
    return parameters;
}

void reportUnusualTypes(const _MMFFprops& ff)
{
    const int xTyped = ff.xTypedAtomCount;
    const int unpublished = static_cast<int>(
        std::ranges::count_if(ff.atomTypes, [](int type) { return type > firstExtensionType; }));
    if (xTyped > 0)
        ZQ_printf("Notice: %d atoms are not found in current parameter set\n", xTyped);
    // The second notice waits until extension types outnumber X-typed atoms: 2 and 2 print the
    // first notice alone, 3 and 2 print both.
    if (unpublished > xTyped)
        ZQ_printf("Notice: %d atoms are not in the orignal MMFF94 set\n", unpublished);
    if (xTyped > 0 || unpublished > 0)
        ZQ_printf("\n");
}

Status typeAtoms(const MmffParameters& parameters, FieldBuild& build)
{
    const Status status = typeForMmff(build.mol, parameters.rules, parameters.aProps, build.ff);
    if (failed(status)) {
        ZQ_printf("Error in assigning types (%d)\n", code(status));
        // A caller may go on to another force field after TypingFailed, so the charges of this
        // attempt are dropped. A refused fragment search keeps its own status, since that must end
        // the job and not lead to such a retry.
        build.ff.formalCharges.clear();
        return status == searchOfFragmentsRefused
                   ? status
                   : build.refuse(Status::TypingFailed, "Unable to assign MMFF94 atom types.");
    }
    noteMerckType(build.ff.aProps.lastType());
    build.nonStandard = build.ff.xTypedAtomCount > 0;
    if (build.mol.printLevel > 1)
        reportUnusualTypes(build.ff);
    return Status::Ok;
}

/// MMFFLIN: harmonic stretches, and no stretch-bend coupling.
void linearise(BondedTerms& terms)
{
    // The count marks how many leading stretches are quartic, so zero makes them all harmonic
    // without moving a row. analyzeMMtypes reads the same count and therefore finds no bonds after
    // this.
    terms.nQuarticBonds = 0;
    for (Bend& bend : terms.bends)
        bend.kbaIJK = bend.kbaKJI = 0;
}

Status buildTerms(const MmffParameters& parameters, FieldBuild& build)
{
    reserveMmffTerms(build);
    // fmerckb2 fills the slots and the later builders dereference them, so its status must be
    // tested before `*slots` is touched. A failed build also leaves the thread's build counter as
    // it was.
    std::optional<StretchSlots> slots;
    if (const Status status = fmerckb2(parameters, build, slots); failed(status))
        return status;
    fmerckb3(parameters, build, *slots);
    fmerckb4(parameters, build, *slots);
    ++mmffBuildsOfThread;
    if (startsWithIgnoreCase(build.mol.jobOpts.ffVariant, "linear"))
        linearise(build.ff.terms);
    return Status::Ok;
}

Status reportParameterFailure(Status status)
{
    ZQ_printf("Error finding parameters\n");
    return status;
}

/// One row for each key, in rising order: the key's numbers, then its count.
template <std::size_t width>
void storeCounts(PropDict& dict, std::string_view name, const std::map<std::array<int, width>, int>& counts)
{
    // Types 1, 1 and 5 give the counts {1: 2, 5: 1}, stored as 1, 2, 5, 1 in rows of two. The keys
    // become doubles along with the counts.
    std::vector<double> rows;
    for (const auto& [key, count] : counts) {
        rows.insert(rows.end(), key.begin(), key.end());
        rows.push_back(count);
    }
    storeArray(dict, name, rows, width + 1);
}

} // namespace

void reserveMmffTerms(const FieldBuild& build)
{
    _MMFFprops& ff = build.ff;
    const TermCounts counts = countTerms(build);
    ff.terms.stretches.reserve(counts.bonds);
    ff.terms.bends.reserve(counts.angles);
    ff.topology.angleShortPairs.reserve(counts.angles);
    // At most one term for each centre of three bonds or more.
    ff.terms.outOfPlane.reserve(
        static_cast<std::size_t>(std::ranges::count_if(std::views::iota(0, build.atomCount()), [&](int atom) {
            return build.neighbours(atom).size() >= 3;
        })));
    ff.terms.torsions.reserve(counts.torsions);
    ff.torsionSamples.reserve(counts.bonds);
    ff.pairs14().reserve(counts.torsions);
    // The lists above get capacity and stay empty, whereas these arrays are resized, so that they
    // can be indexed by atom at once.
    if (build.mol.jobOpts.ffCode == ForceField::MmffUnbufferedPlus) {
        ff.polarisation.polarisability.resize(build.atomCount());
        ff.polarisation.bondDipoles.resize(build.atomCount());
        ff.polarisation.inducedDipoles.resize(build.atomCount());
    }
}

Status fillMerck(FieldBuild& build)
{
    std::string_view why;
    const std::shared_ptr<const MmffParameters> parameters = parametersFor(build, why);
    if (!parameters)
        return reportParameterFailure(build.refuse(Status::TypingFailed, why));
    // MMFF94 scales 1-4 electrostatics by 0.75 and leaves 1-4 van der Waals terms whole.
    build.setScale14(0.75, 1.0);
    if (const Status status = typeAtoms(*parameters, build); failed(status))
        return status;

    const RunFlags2 flags = build.ff.runFlags2;
    if (!flags.has(RunFlag2::TypingOnly))
        if (const Status status = buildTerms(*parameters, build); failed(status))
            return reportParameterFailure(build.refuse(status, "Missing MMFF94 parameters."));
    // This comes after buildTerms because the bond counts are taken from the finished stretches.
    if (flags.has(RunFlag2::TypeTable))
        analyzeMMtypes(build.ff);
    return Status::Ok;
}

namespace {

bool bondsDiffer(const BondTable& before, const BondTable& now, int atom)
{
    // Comparing the degrees catches a bond gained, which a walk over the earlier neighbours alone
    // would miss.
    const auto neighbours = before.neighbours(atom);
    return now.degree(atom) != std::ssize(neighbours) ||
           std::ranges::any_of(neighbours, [&](Neighbour n) { return now.type(atom, n.atom) != n.type; });
}

bool atomDiffers(const AtomTyping& before, const AtomTyping& now, int atom)
{
    // Charges are compared when both lists have the same length, since a typing may hold none. The
    // tolerance passes over rounding, while a move from -0.5 to -1 counts as a change.
    const bool chargesDiffer = before.formalCharges.size() == now.formalCharges.size() &&
                               std::abs(before.formalCharges[atom] - now.formalCharges[atom]) > 1e-9;
    return before.atomTypes[atom] != now.atomTypes[atom] || chargesDiffer ||
           bondsDiffer(before.bondTable, now.bondTable, atom);
}

} // namespace

Retyping retypeAtPresentGeometry(const MmMolecule& m, const AtomTyping& typing)
{
    const auto parameters = mmffParameters({.withExtensions = m.runFlags.has(RunFlag::Extend)});
    if (!parameters || std::ssize(typing.atomTypes) != m.natoms() || !typing.bondTable.holds(m.natoms() - 1))
        return {};
    TypingInput input = typingInput(m);
    // These settings keep the repeat quiet, and a molecule in several pieces is accepted. They
    // alter the local input, not the molecule's own options.
    input.options.messageLevel = input.options.printLevel = input.options.ringPrintLevel = 0;
    input.options.debugTyping = input.options.lineNotation = false;
    input.options.fragments = FragmentPolicy::Accept;
    _MMFFprops now;
    if (failed(xtomerck_(input, parameters->rules, parameters->aProps, now)) ||
        std::ssize(now.atomTypes) != m.natoms() || !now.bondTable.holds(m.natoms() - 1))
        return {};
    Retyping result;
    for (int atom = 0; atom < m.natoms(); ++atom) {
        if (!atomDiffers(typing, now, atom))
            continue;
        // The first difference replaces the whole result, with the count set to 1 again; later
        // ones just raise it. If atoms 4 and 9 differ, the result is 2 changes with firstAtom 4.
        if (result.changedAtoms++ == 0)
            result = {1, atom, typing.atomTypes[atom], now.atomTypes[atom]};
    }
    return result;
}

Status renewSolvationParams(const FieldBuild& build)
{
    // The reason is dropped here: the caller gets Failed for an unsupported solvent as well as for
    // missing tables.
    std::string_view why;
    const std::shared_ptr<const MmffParameters> parameters = parametersFor(build, why);
    return parameters ? assignSolvationParams(*parameters, build) : Status::Failed;
}

void analyzeMMtypes(const _MMFFprops& ff)
{
    std::map<std::array<int, 1>, int> atoms;
    for (int type : ff.atomTypes)
        ++atoms[{type}];
    storeCounts(ff.mol->propDict, "MM_ATYPE_CNT", atoms);

    std::map<std::array<int, 3>, int> bonds;
    for (const Stretch& stretch : std::span(ff.terms.stretches).first(ff.terms.nQuarticBonds)) {
        // Ordering the two types makes a bond count alike from either end: types 6 and 1 with bond
        // type 0 give the key {1, 6, 0}, as do 1 and 6.
        const auto [lower, higher] =
            std::minmax(ff.atomTypes[stretch.atoms[0]], ff.atomTypes[stretch.atoms[1]]);
        ++bonds[{lower, higher, stretch.bondTypeIndex}];
    }
    storeCounts(ff.mol->propDict, "MM_BTYPE_CNT", bonds);
}

} // namespace zq
