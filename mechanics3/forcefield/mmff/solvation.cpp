// Gives each atom its row of the solvation model, and decides what becomes of a run that lacks some.

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/elements.hpp"
#include "mechanics3/forcefield/mmff/listing.hpp"

#include <algorithm>
#include <ranges>
#include <span>
#include <utility>
#include <vector>

namespace zq {
namespace {

/// A charge below this in the table stands for the atom's formal charge.
constexpr double formalChargeWanted = -99.9;

// Searches from the end, so a later row overrides an earlier one. Rows by element and rows by type
// compete by position alone: an element row placed after a matching type row wins.
const SolvationRow* lastMatchingRow(std::span<const SolvationRow> table, const FieldBuild& build, int atom)
{
    // The label is cut at its first blank, since rows are compared with the bare label. Without a
    // blank, find gives npos and substr keeps the whole text.
    const std::string_view padded = build.ff.typeLabels[atom].view();
    const std::string_view label = padded.substr(0, padded.find(' '));
    for (const SolvationRow& row : std::views::reverse(table))
        if (row.type < 0 ? -row.type == build.element(atom)
                         : row.type == build.type(atom) && (row.label.starts_with('*') || row.label == label))
            return &row;
    return nullptr;
}

/// An uncharged hydrogen takes its share of the charge of the one atom it is bonded to.
double chargeShare(const FieldBuild& build, int atom)
{
    const std::vector<double>& charges = build.ff.formalCharges;
    if (build.element(atom) != element::H || charges[atom] != 0)
        return charges[atom];

    const auto isPartner = [&](Neighbour n) { return isCovalent(n.type) && build.isReal(n.atom); };
    // A hydrogen with no such partner, or with several as in a bridge, gets no share. The test for
    // exactly one also makes the dereference of find_if below valid.
    if (std::ranges::count_if(build.neighbours(atom), isPartner) != 1)
        return 0;
    const int partner = std::ranges::find_if(build.neighbours(atom), isPartner)->atom;
    const auto hydrogens = std::ranges::count_if(build.neighbours(partner), [&](Neighbour n) {
        return isCovalent(n.type) && build.element(n.atom) == element::H;
    });
    // The partner's charge is split evenly over its covalently bonded hydrogens: +1 with four of
    // them gives 0.25 each. The lower bound of 1 keeps the divisor from being zero.
    return charges[partner] / std::max(static_cast<double>(hydrogens), 1.0);
}

// Fills the atom's entry of `solvParams`, which must already have been sized, and tells whether
// the model itself covered the atom. The steps build on each other: the row first, then a radius
// if it is still negative, then the charge if the model uses one.
SolvationSource assignAtom(std::span<const SolvationRow> table, bool withCharge, const FieldBuild& build,
                           int atom)
{
    SolvationParams& params = build.ff.solvParams[atom];
    SolvationSource source;
    if (const SolvationRow* row = lastMatchingRow(table, build, atom)) {
        params = row->params;
        source = {.covered = true, .mark = row->type < 0 ? 'a' : '\0'};
    }
    // This also catches a row that itself gives a negative radius. The atom gets a usable radius
    // but still counts as uncovered.
    if (params.radius < 0) {
        params.radius = vdwDiameter(build.props(atom)) / 2;
        source = {.covered = false, .mark = 'x'};
    }
    if (!withCharge)
        return source;

    const double formal = build.ff.formalCharges[atom];
    const bool cationicNitrogen = build.element(atom) == element::N && formal > 0;
    if (params.charge < formalChargeWanted) {
        // The row asks for this charge, so filling it in leaves the atom covered.
        params.charge = chargeShare(build, atom);
    } else if (params.charge == 0 && formal != 0 && !cationicNitrogen) {
        // A zero in the table for an atom with a formal charge is taken as a missing charge,
        // except on a positive nitrogen, which keeps its zero. The mark 'c' is set only where no
        // earlier mark stands.
        params.charge = formal;
        source = {.covered = false, .mark = source.mark ? source.mark : 'c'};
    }
    return source;
}

/// One line for each element that the model leaves without a row (or without a charge), naming its first
/// atom.
void reportUncoveredElements(const FieldBuild& build, std::span<const SolvationSource> sources)
{
    std::vector<std::pair<int, bool>> reported;
    for (int atom = 0; atom < build.atomCount(); ++atom) {
        if (sources[atom].covered)
            continue;
        // The kind of lack is part of the key, so an element can get two lines, one for parameters
        // and one for a charge.
        const std::pair<int, bool> lack{build.element(atom), sources[atom].mark == 'c'};
        if (std::ranges::find(reported, lack) != reported.end())
            continue;
        reported.push_back(lack);
        ZQ_printf("  No solvation %s for %s (atom %s)\n", lack.second ? "charge" : "parameters",
                  elementSymbol(lack.first), build.label(atom));
    }
}

// Has three outcomes: go on with the values as they are if warnings are ignored, fail if the job
// options name no solvent, or else drop the solvation and go on without it.
Status handleUncoveredAtoms(const FieldBuild& build, std::span<const SolvationSource> sources)
{
    ZQ_printf("\n");
    ZQ_printf("  Unparameterized atoms in solvation model.\n");
    reportUncoveredElements(build, sources);
    if (listingLevel(build) == 0)
        ZQ_printf("  [Use PRINTLEV=3 to see more info]\n");

    if (build.ff.runFlags2.has(RunFlag2::IgnoreWarnings)) {
        ZQ_printf("  ...Will continue setting missing terms to zero.\n");
        return Status::Ok;
    }
    if (build.mol.jobOpts.postSolvent == Solvent::None) {
        ZQ_printf("  [Use the IGNORE_WARN keyword to override]\n");
        return Status::Failed;
    }
    ZQ_printf("  ...Solvation calculation ignored.\n");
    ZQ_printf("  ...Use the IGNORE_WARN keyword to override\n");
    // The solvent is cleared in the job options and the run flags alike, so that neither goes on
    // naming a model that was dropped.
    build.mol.jobOpts.postSolvent = Solvent::None;
    build.ff.runFlags2.setSolvent(Solvent::None);
    return Status::Ok;
}

} // namespace

// Reads the types, type labels and formal charges of the build, so these must be set before the
// call.
Status assignSolvationParams(const MmffParameters& parameters, const FieldBuild& build)
{
    const Solvent solvent = solventOf(build);
    if (solvent == Solvent::None)
        return Status::Ok;
    const bool sm5 = solvent != Solvent::SasaFg;
    const std::vector<SolvationRow>& table = sm5 ? parameters.sm5Solvation : parameters.pairwiseSolvation;

    build.ff.solvParams.assign(build.atomCount(), {});
    // Atoms with a negative type are skipped below. They start as covered, so they keep default
    // parameters and cannot cause the model to be refused.
    std::vector<SolvationSource> sources(build.atomCount(), {.covered = true});
    for (int atom = 0; atom < build.atomCount(); ++atom)
        if (build.type(atom) >= 0)
            sources[atom] = assignAtom(table, sm5, build, atom);
    if (listingLevel(build) > 0)
        listSolvation(build, sources);

    // Whatever is printed, a model that lacks some atoms is refused or dropped: a silent run would
    // report a solvation energy that leaves those atoms out.
    if (std::ranges::all_of(sources, &SolvationSource::covered))
        return Status::Ok;
    return handleUncoveredAtoms(build, sources);
}

} // namespace zq
