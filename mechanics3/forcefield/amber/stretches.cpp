// One harmonic stretch for each bond, and all that AMBER keeps by atom.

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "mechanics3/forcefield/amber/builders.hpp"
#include "mechanics3/forcefield/amber/listing.hpp"
#include "mechanics3/forcefield/amber/type_names.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <algorithm>
#include <cmath>
#include <ranges>

namespace zq {

// Replaces the van der Waals values and polarisability of the types that the ADJUST_FF property
// names. It works on the caller's own copy of the rows, never on the shared tables.
void amber::applyAdjustments(const PropDict& properties, const TypeDict& dictionary, TypeRows& types)
{
    constexpr int maxRows = 98, tag = 1, numbers = 2;
    // Only the rows the entry has: a lookup past the end of a one-row table answers from that row.
    const PropEntry* entry = findProperty(properties, "ADJUST_FF");
    const int rows = entry ? std::min(entry->rows, maxRows) : 0;
    for (int line = 1; line <= rows; ++line) {
        std::optional<std::string_view> text = propertyText(properties, "ADJUST_FF", {line, 1, tag});
        // A row without text ends the list, whereas a row whose name cannot be resolved is merely
        // passed over below.
        if (!text)
            return;
        std::array<std::string_view, 2> names;
        // There is room for two names so that a tag with a second name and more text after it
        // answers 2 and is not taken for a single type.
        const auto row = takeTypeNames(*text, names) == 1 ? rowOfName(names[0], dictionary) : std::nullopt;
        if (!row)
            continue;
        const auto column = [&](int n) {
            return propertyNumber(properties, "ADJUST_FF", {line, n, numbers}).value_or(0);
        };
        // The type's charge is kept; the columns give radius, well depth and polarisability in
        // that order. A column without a number sets its value to 0 and does not leave the old
        // one.
        types[*row] = {types[*row].charge, column(1), column(2), column(3)};
    }
}

namespace {

using namespace amber;

Status addStretch(const AmberParameters& parameters, const FieldBuild& build, int a, int b)
{
    // kcal/mol/A^2. Five times a water bond: a bond without a row keeps the length that it came with.
    constexpr double holdingK = 2765;
    // The braces make minmax return values. Called with two arguments it would return references,
    // which do not outlive the statement if the arguments are temporaries.
    const auto [lower, higher] = std::minmax({build.type(a), build.type(b)});
    const Spring* row = findRow(parameters.bonds, lower, higher);
    if (!row && !mayLackRow(build, RunFlag::AcceptMissing, std::array{a, b})) {
        ZQ_printf("WARNING: No parameters for bond '%s'-'%s' (%d-%d)a\n", parameters.nameOf(lower).c_str(),
                  parameters.nameOf(higher).c_str(), lower, higher);
        return Status::TypingFailed;
    }
    // The stand-by spring takes the present distance as its rest length, so it pulls on nothing
    // until the atoms move.
    const Spring spring = row ? *row : Spring{holdingK, distance(build.xyz[a], build.xyz[b])};
    appendStretch(build, {{{a, b}}, spring.k / kcalPerStretchK, spring.x0});
    return Status::Ok;
}

/// The file's rows as this molecule adjusts them, and generic ones for its X types.
TypeRows typeRowsFor(const AmberParameters& parameters, const FieldBuild& build)
{
    // A copy, because the parameters are shared between molecules and the adjustments belong to
    // this one.
    TypeRows types = parameters.types;
    applyAdjustments(build.mol.propDict, parameters.amberDict, types);
    // X types are numbered from just above the file's highest type, so this loop leaves the file's
    // rows alone.
    for (int type = parameters.lastType + 1; type <= build.ff.aProps.lastType(); ++type) {
        const int z = build.ff.aProps[type].anum;
        // An element is paired with itself to get values for one atom. As combine adds radii, half
        // the pair's distance is stored: 3.8 becomes 1.9. The depth goes in whole, since the root
        // of its square is the depth again.
        const XVdwPair pair = getxvdw_(z, z, coordination::terminal, coordination::terminal);
        types[type] = {.radius = pair.rStar / 2, .wellDepth = pair.wellDepth};
    }
    return types;
}

double chargeGained(const AmberParameters& parameters, int type, int otherType, BondType bond)
{
    if (const auto* rows =
            findRow(parameters.increments, std::min(type, otherType), std::max(type, otherType)))
        for (const IncrementRow& row : std::views::reverse(*rows))
            if (row.bondCode == 0 || row.bondCode == code(bond))
                return type > otherType ? row.increment : -row.increment;
    return 0;
}

double partialCharge(const AmberParameters& parameters, const FieldBuild& build, int atom)
{
    // Starts from the charge of the atom's type, which assignAtomParameters must have put into
    // formalCharges before. An atom of element 0 keeps that charge and gains nothing from its
    // neighbours.
    double charge = build.ff.formalCharges[atom];
    if (build.element(atom) != 0)
        for (const auto [other, bond] : build.neighbours(atom))
            charge += chargeGained(parameters, build.type(atom), build.type(other), bond);
    return charge;
}

/// Dummy atoms attract next to nothing.
VdwPair combine(TypeRows& types, int rowA, int rowB)
{
    // Indexing adds an empty row for a missing key, which is why the map is not const. A std::map
    // keeps its references valid when it grows, so `a` survives the lookup of `b`.
    const TypeRow &a = types[rowA], &b = types[rowB];
    const int dummies = (rowA < 0) + (rowB < 0);
    // Radii add and depths combine by their geometric mean: 1.9 and 1.5 give 3.4, and 0.16 and
    // 0.04 give 0.08. A negative row marks a dummy, for which a fixed depth replaces the mean.
    const double eps = dummies == 0 ? std::sqrt(a.wellDepth * b.wellDepth) : dummies == 1 ? 2e-5 : 1e-5;
    return {.rStar = a.radius + b.radius, .eps = eps};
}

void assignAtomParameters(const AmberParameters& parameters, const FieldBuild& build)
{
    _MMFFprops& ff = build.ff;
    const bool polarisable = build.mol.jobOpts.ffCode > ForceField::Amber98;
    TypeRows types = typeRowsFor(parameters, build);
    std::vector<int> rows;
    for (int atom = 0; atom < build.atomCount(); ++atom) {
        // `rows` collects one row number per atom in atom order, and the van der Waals table is
        // built from it afterwards. Rows are used and not bare types, so that chloride and calcium
        // get their own values.
        const TypeRow& own = types[rows.emplace_back(rowOfAtom(build.type(atom), build.element(atom)))];
        ff.formalCharges[atom] = own.charge;
        ff.partialCharges.push_back(partialCharge(parameters, build, atom));
        if (polarisable)
            ff.polarisation.polarisability.push_back(own.polarisability);
    }
    // Follows the polarisabilities, so the two lists have the same length.
    ff.polarisation.inducedDipoles.resize(ff.polarisation.polarisability.size());
    buildVdwTable(ff.vdw, rows, [&](int a, int b) { return combine(types, a, b); });
}

} // namespace

Status famber2(const AmberParameters& parameters, FieldBuild& build)
{
    // The stretches come first: a bond without parameters ends the build before any charge or van
    // der Waals value is set.
    if (failed(tryEachBond(build, [&](int a, int b) { return addStretch(parameters, build, a, b); })))
        return Status::TypingFailed;
    assignAtomParameters(parameters, build);
    if (build.mol.messageLevel() >= 3) {
        amber::listStretches(build);
        amber::listVdwPairs(parameters, build);
    }
    return Status::Ok;
}

} // namespace zq
