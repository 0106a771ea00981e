#include "mechanics3/forcefield/generic/generic.hpp"

#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/forcefield/generic/harmonic_terms.hpp"
#include "mechanics3/forcefield/generic/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/sybyl_types.hpp"

#include <algorithm>
#include <optional>
#include <string_view>

namespace zq {
namespace {

bool isVerbose(const FieldBuild& build)
{
    return build.mol.messageLevel() >= 3;
}

constexpr int sybylTypeCount = sybyl::otherElement - 1;

/// The type code of a class, as job files write it.
constexpr int classCode(int xClass)
{
    return -xClass;
}

bool isClassCode(int code)
{
    return code < 0 && -code <= coordination::undefined;
}

bool isSybylType(int type)
{
    return type >= 1 && type <= sybylTypeCount;
}

/// The shape that an atom's bonds imply: a triple bond or two double bonds make a line, another multiple
/// bond a plane, and single bonds a tetrahedron up to four neighbours. Five and six neighbours have classes
/// of their own, more make a centre of no known shape. An atom without an element stands for a ligand.
int classFromBonds(const FieldBuild& build, int atom)
{
    const auto neighbours = build.mol.bondTable.neighbours(atom);
    const int count = static_cast<int>(neighbours.size());
    if (count <= 1)
        return coordination::terminal;
    if (!build.isReal(atom))
        return coordination::ligandPoint;
    const auto countOf = [&](BondType type) {
        return std::ranges::count(neighbours, type, &Neighbour::type);
    };
    const auto doubles = countOf(BondType::Double), triples = countOf(BondType::Triple);
    if (count == 2 && (triples > 0 || doubles == 2))
        return coordination::linear;
    if (count <= 3 && (doubles > 0 || triples > 0 || countOf(BondType::Aromatic) > 0))
        return coordination::trigonal;
    if (count <= 4)
        return coordination::tetrahedral;
    if (count <= 6)
        return count == 5 ? coordination::bipyramidal : coordination::octahedral;
    return coordination::undefined;
}

/// A centre of a common shape takes the carbon type of that shape, which implies its class: what reads the
/// types as numbers, such as the non-bonded statistics, then sees a positive type as before.
int typeOfClass(int xClass)
{
    switch (xClass) {
    case coordination::tetrahedral:
        return sybyl::C3;
    case coordination::trigonal:
        return sybyl::C2;
    case coordination::linear:
        return sybyl::C1;
    default:
        return classCode(xClass);
    }
}

/// A hint given as text: minus a class, as in a job file ("-3"), or the name of a SYBYL type ("C.2").
std::optional<int> codeOfText(std::string_view text)
{
    if (const auto number = parseInt(text); number && isClassCode(*number))
        return *number;
    for (int type = 1; type <= sybylTypeCount; ++type)
        if (equalsIgnoreCase(labelSyb1(type, 0).view(), text))
            return type;
    return std::nullopt;
}

/// What a hint makes of an atom: a SYBYL type (1 to 31), by number or by name, or minus a class. Without a
/// hint that says so, the bonds decide.
int typeOfAtom(const FieldBuild& build, int atom)
{
    const int code = build.mol.hintCodes[atom];
    if (isClassCode(code) || (isSybylType(code) && code != hint::none))
        return code;
    std::optional<int> type;
    if (const auto number = hint::typeOf(code))
        type = isSybylType(*number) ? number : std::nullopt;
    else if (hint::textIndexOf(code))
        type = codeOfText(build.mol.hintText(atom));
    if (type)
        return *type;
    if (code != 0 && code != hint::none)
        ZQ_printf("WARNING: hint of atom %s names no X class; its bonds decide\n", build.label(atom));
    return typeOfClass(classFromBonds(build, atom));
}

/// The hints serve as types. They are copied, so that the next build finds them as they were.
void typeFromHints(const FieldBuild& build)
{
    AtomTyping& typing = build.ff;
    typing = {.bondTable = build.mol.bondTable};
    for (int atom = 0; atom < build.atomCount(); ++atom)
        typing.atomTypes.push_back(typeOfAtom(build, atom));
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
