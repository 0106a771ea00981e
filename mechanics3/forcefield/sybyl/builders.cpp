/*
 * Builds the SYBYL terms in three passes: stretches and van der Waals pairs, then bends and planar
 * centres, then torsions and 1,4 pairs. Each term is looked up in the parameter rows first; if no
 * row fits, the run flags choose between a general rule, a value taken from the present geometry,
 * a weak default or no term. Extend takes precedence over DefZero. The passes gather a mark beside
 * the terms to tell the listings where the values came from. The torsion pass walks the stretches,
 * so it must come after the first.
 */
#include "mechanics3/forcefield/sybyl/builders.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/sybyl/listing.hpp"
#include "mechanics3/forcefield/topology_walk.hpp"
#include "mechanics3/typing/element_classes.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace zq::sybyl {
namespace {

constexpr int any = wildcard;

/// The van der Waals key of a hydrogen that can form a hydrogen bond.
constexpr int polarHydrogen = 913;

// Asked of the heavy atom that carries a hydrogen. N3, N2, O3 and F count both as donors and as
// acceptors.
bool isDonor(int type)
{
    return isOneOf(type, N3, N2, O3, F, Npl3, Nam, N4);
}

bool isAcceptor(int type)
{
    return isOneOf(type, N3, N2, N1, O3, O2, Nar, F);
}

// The two comparisons add up to an index from 0 to 2, so it does not matter which end is the
// wildcard.
Mark wildcardMark(int firstEnd, int lastEnd)
{
    constexpr Mark byCount[] = {Mark::None, Mark::OneWildcard, Mark::TwoWildcards};
    return byCount[(firstEnd == any) + (lastEnd == any)];
}

/// Two real atoms that the bond table lists together, but without a bond.
bool isEmptyLink(const FieldBuild& field, int a, int b, BondType bond)
{
    return bond == BondType::None && field.isReal(a) && field.isReal(b);
}

/// No general row is meant for a ligand point or a centre of unknown geometry.
bool hasNoShape(const Build& build, int atom)
{
    return isOneOf(build.xRules.classOf(atom), coordination::ligandPoint, coordination::undefined);
}

// Tries the pair in both directions and with a wildcard at one end, but the bond order must match
// in every key. Without a row or a flag the result is empty and the bond gets no stretch, which
// also keeps fSyb4 from walking torsions about it.
std::optional<Marked<StretchParams>> stretchFor(const Build& build, int a, int b, BondType bond)
{
    FieldBuild& field = build.field;
    const int ta = field.type(a), tb = field.type(b), order = code(bond);
    if (const auto* row = build.parameters.stretches.lastOf({{ta, tb, order},
                                                             {tb, ta, order},
                                                             {any, ta, order},
                                                             {any, tb, order},
                                                             {ta, any, order},
                                                             {tb, any, order}}))
        return {{row->params}};

    field.nonStandard = true;
    if (build.messageLevel() >= 2)
        ZQ_printf(" Missing SYBYL stretch term. atoms %3d-%3d (%2d %2d)\n", a + 1, b + 1, ta, tb);
    if (build.has(RunFlag::Extend))
        return {{build.xRules.stretch(a, b, bond), Mark::XRule}};
    // The present distance becomes the rest length, so the bond starts without strain.
    if (build.has(RunFlag::DefZero))
        return {{{distance(field.xyz[a], field.xyz[b]), 600}, Mark::DefZero}};
    return std::nullopt;
}

// Gives each atom the key by which its van der Waals class is formed. The keys are a copy, so the
// marking of polar hydrogens does not reach the atom types.
std::vector<int> vdwKeys(const FieldBuild& field)
{
    std::vector<int> keys = field.ff.atomTypes;
    for (int atom = 0; atom < field.atomCount(); ++atom) {
        const auto neighbours = field.neighbours(atom);
        // Untyped atoms are told apart by element. The minus sign keeps these keys clear of the
        // types, so an untyped iron becomes -26.
        if (keys[atom] <= 0)
            keys[atom] = -field.element(atom);
        else if (keys[atom] == H && neighbours.size() == 1 && isDonor(field.type(neighbours[0].atom)))
            keys[atom] = polarHydrogen;
    }
    return keys;
}

Marked<VdwPair> vdwPairFor(const Build& build, int keyA, int keyB)
{
    constexpr double hydrogenBondShortening = 0.7;
    const auto& rows = build.parameters.vdw;
    // The special key serves only to detect hydrogen bonds; the radius and depth come from the
    // ordinary hydrogen row.
    const int a = keyA == polarHydrogen ? H : keyA, b = keyB == polarHydrogen ? H : keyB;
    // Keys that are zero, negative or past the end of the table have no row and must not be used
    // as an index.
    if (std::min(a, b) > 0 && std::max(a, b) < std::ssize(rows)) {
        const bool bonds =
            (keyA == polarHydrogen && isAcceptor(b)) || (keyB == polarHydrogen && isAcceptor(a));
        // Radii are added and depths combined by their geometric mean. Radii of 1.5 and 1.5 give
        // 3.0, or 2.1 for a hydrogen bond; depths of 0.1 and 0.4 give 0.2.
        return {{(rows[a].radius + rows[b].radius) * (bonds ? hydrogenBondShortening : 1),
                 std::sqrt(rows[a].depth * rows[b].depth)}};
    }

    build.field.nonStandard = true;
    if (build.messageLevel() >= 2)
        ZQ_printf(" Missing SYBYL VdW terms atom types %3d-%3d\n", a, b);
    // Without a flag the pair gets zero depth. Unlike for stretches and bends, DefZero leads to
    // the general rule here, just as Extend does.
    if (!build.has(RunFlag::Extend) && !build.has(RunFlag::DefZero))
        return {{.rStar = 1.0, .eps = 0}, Mark::NoVdw};
    const TypeTable& aProps = build.field.ff.aProps;
    return {xVdwPair(isyb2an_(a, aProps), isyb2an_(b, aProps)), Mark::XRule};
}

/// The angles that involve the links between a ligand point and the atoms it stands for. They hold the
/// metal on the ligand's axis, and are otherwise left free.
std::optional<BendParams> ligandBend(const Build& build, const AngleAtoms& angle)
{
    constexpr BendParams free{}, perpendicular{90, 0.08};
    const auto [i, j, k] = angle.atoms;
    const BondType ij = build.field.bond(i, j), jk = build.field.bond(j, k);
    const auto isPoint = [&](int atom) { return build.xRules.classOf(atom) == coordination::ligandPoint; };

    if (isPoint(j) && !isCovalent(ij) && !isCovalent(jk))
        return free;
    // One side is the link to an atom that the point stands for, the other the single bond along
    // the axis. Taking the smaller and the larger type makes the test independent of their order.
    if (isPoint(j) && std::min(ij, jk) <= BondType::None && std::max(ij, jk) == BondType::Single)
        return perpendicular;
    if ((isPoint(i) && !isCovalent(ij)) || (isPoint(k) && !isCovalent(jk)))
        return free;
    // Empty means that the angle is no concern of a ligand point, and xBend goes on to the general
    // rule.
    return std::nullopt;
}

BendParams xBend(const Build& build, const AngleAtoms& angle)
{
    if (const auto params = ligandBend(build, angle))
        return *params;
    const BendParams params = build.xRules.bend(angle);
    // With no bend to hold the two ends apart, they are entered as an extra 1,4 pair. Angles
    // settled by ligandBend have returned already and add none.
    if (params.k == 0)
        build.field.ff.topology.extraPairs14.add(angle.atoms[0], angle.atoms[2]);
    return params;
}

// Unlike a stretch, a bend always gets parameters, though fSyb3 drops those with a zero angle or
// force constant.
Marked<BendParams> bendFor(const Build& build, const AngleAtoms& angle)
{
    FieldBuild& field = build.field;
    const auto [i, j, k] = angle.atoms;
    const int ti = field.type(i), tj = field.type(j), tk = field.type(k);
    const auto& rows = build.parameters.bends;
    // If an end has no shape, only rows that name all three types may match. Otherwise wildcards
    // are allowed at the ends, never at the centre. A single wildcard is looked up in first place
    // only, once with each end as the other.
    if (const auto* row =
            hasNoShape(build, i) || hasNoShape(build, k)
                ? rows.lastOf({{ti, tj, tk}, {tk, tj, ti}})
                : rows.lastOf({{ti, tj, tk}, {tk, tj, ti}, {any, tj, ti}, {any, tj, tk}, {any, tj, any}}))
        return {row->params, wildcardMark(row->key[0], row->key[2])};

    field.nonStandard = true;
    if (build.messageLevel() >= 3)
        ZQ_printf(" Missing SYBYL Angle term, atoms %3d-%3d-%3d\n", i + 1, j + 1, k + 1);
    if (build.has(RunFlag::Extend))
        return {xBend(build, angle), Mark::XRule};
    if (build.has(RunFlag::DefZero))
        return {{field.degreesAt(i, j, k), 0.5}, Mark::DefZero};
    // Holds the present angle as DefZero does, but with 0.02 in place of 0.5.
    return {{field.degreesAt(i, j, k), 0.02}, Mark::Default};
}

Marked<double> planarityFor(const Build& build, const OutOfPlane& centre)
{
    if (const auto* row = build.parameters.planarCentres.lastOf({{build.field.type(centre.atoms[1])}}))
        return {row->params};
    // A zero result is passed on to addPlanarCentre, whose answer decides in fSyb3 whether a mark
    // is kept.
    return {build.has(RunFlag::Extend) ? build.xRules.planarity(centre) : 0, Mark::XRule};
}

/// V/2 (1 + sign(n) cos(|n| phi)) in the evaluator's series, where only the twofold term has its minimum at
/// 0.
Torsion torsionOfRow(const ChainAtoms& chain, TorsionParams params)
{
    auto [n, barrier] = params;
    // Any other order is treated as threefold after the warning. This also keeps the index below
    // within the four coefficients, since an order of 0 would give -1.
    if (!isOneOf(n, 1, 2, 3, 4, -2, -3)) {
        ZQ_printf("WARNING: Unexpectd order for sybyl torsion. (%d)\n", n);
        n = 3;
    }
    const bool inverted = isOneOf(n, 2, -3);
    // Orders 2 and -3 have the opposite sign in the series, so the coefficient is negated and a
    // constant makes up for it. Order 2 with barrier 3 gives a second coefficient of -3 and an
    // offset of 6; order -2 gives 3 and no offset.
    Torsion torsion{chain, {}, inverted ? 2 * barrier : 0};
    torsion.v[std::abs(n) - 1] = inverted ? -barrier : barrier;
    return torsion;
}

// Extend asks the general rule and reports a mark only if a term was added. DefZero adds no
// torsion at all. Without either flag the chain gets a weak threefold term of 0.2.
std::optional<Mark> addMissingTorsion(Build& build, const ChainAtoms& chain)
{
    constexpr double degreesWithoutBend = 120;
    const auto [i, j, k, l] = chain.atoms;
    build.field.nonStandard = true;
    if (build.messageLevel() >= 3)
        ZQ_printf("Missing Torsional Parameter: atoms (%d) %2d %2d (%d)\n", i + 1, j + 1, k + 1, l + 1);
    if (build.has(RunFlag::Extend)) {
        const bool added =
            addPlainTorsion(build.field, chain, build.xRules.torsion(chain, degreesWithoutBend));
        return added ? std::optional(Mark::XRule) : std::nullopt;
    }
    if (build.has(RunFlag::DefZero))
        return std::nullopt;
    if (build.messageLevel() >= 3)
        ZQ_printf("Using default forces of 0.2\n");
    addPlainTorsion(build.field, chain, {3, 0.2});
    return Mark::Default;
}

/// The mark of the term, if one was added.
std::optional<Mark> addTorsion(Build& build, const ChainAtoms& chain)
{
    // One such atom anywhere in the chain rules out a torsion before any lookup, so the chain is
    // not reported as missing a parameter.
    if (std::ranges::any_of(chain.atoms, [&](int atom) { return hasNoShape(build, atom); }))
        return std::nullopt;

    const FieldBuild& field = build.field;
    const auto [i, j, k, l] = chain.atoms;
    const int ti = field.type(i), tj = field.type(j), tk = field.type(k), tl = field.type(l);
    const int order = code(field.bond(j, k));
    // The chain is tried in both directions with wildcards at either or both ends. The two central
    // types and the order of the central bond must match in every key.
    const auto* row = build.parameters.torsions.lastOf({{ti, tj, tk, tl, order},
                                                        {any, tj, tk, tl, order},
                                                        {ti, tj, tk, any, order},
                                                        {any, tj, tk, any, order},
                                                        {tl, tk, tj, ti, order},
                                                        {any, tk, tj, ti, order},
                                                        {tl, tk, tj, any, order},
                                                        {any, tk, tj, any, order}});
    if (!row)
        return addMissingTorsion(build, chain);

    BondedTerms& terms = field.ff.terms;
    // The running sum takes in the offset as the term is stored, so the two stay in step.
    terms.torsionOffsetSum += terms.torsions.emplace_back(torsionOfRow(chain, row->params)).offset;
    return wildcardMark(row->key[0], row->key[3]);
}

} // namespace

void fSyb2(const Build& build)
{
    const FieldBuild& field = build.field;
    std::vector<Mark> stretchMarks, vdwMarks;
    forEachBond(field, [&](int a, int b, BondType bond) {
        // An empty link is passed over before the lookup, so it neither warns nor marks the field
        // as non-standard.
        if (const auto found =
                isEmptyLink(field, a, b, bond) ? std::nullopt : stretchFor(build, a, b, bond)) {
            addHarmonicStretch(field, a, b, found->params);
            stretchMarks.push_back(found->mark);
        }
    });
    const std::vector<int> keys = buildVdwTable(field.ff.vdw, vdwKeys(field), [&](int keyA, int keyB) {
        const auto [pair, mark] = vdwPairFor(build, keyA, keyB);
        // Marks are gathered in the order in which the table asks for its pairs, and the listing
        // receives them in that order.
        vdwMarks.push_back(mark);
        return pair;
    });
    if (build.messageLevel() >= 2) {
        listStretches(field, stretchMarks);
        listVdwTable(field.ff.vdw, keys, vdwMarks);
    }
}

void fSyb3(const Build& build)
{
    const FieldBuild& field = build.field;
    std::vector<Mark> bendMarks, centreMarks;
    TrigonalCentres centres(field);
    forEachAngle(field, [&](const AngleAtoms& angle) {
        // An angle whose second side has no stretch is left out entirely: it gets no bend and is
        // not offered as a planar centre.
        if (angle.stretches[1] == noStretch)
            return;
        // The mark is added only together with its bend, so the two lists keep the same order.
        if (const auto [params, mark] = bendFor(build, angle); params.theta0 != 0 && params.k != 0) {
            addHarmonicBend(field, angle, params);
            bendMarks.push_back(mark);
        }
        // Runs even when the bend was dropped, as planarity does not depend on it.
        if (const auto centre = centres.claim(angle))
            if (const auto [k, mark] = planarityFor(build, *centre); addPlanarCentre(field, *centre, k))
                centreMarks.push_back(mark);
    });
    if (build.messageLevel() >= 3) {
        listBends(field, bendMarks);
        listPlanarCentres(field, centreMarks);
    }
}

void fSyb4(Build& build)
{
    const FieldBuild& field = build.field;
    _MMFFprops& ff = field.ff;
    std::vector<Mark> marks;
    ff.terms.hasTorsionOffsets = true;
    // The index of the stretch names the central bond, so bonds without a stretch yield neither
    // torsions nor 1,4 pairs.
    for (int central = 0; central < std::ssize(ff.terms.stretches); ++central)
        forEachTorsionAbout(field, central, [&](const ChainAtoms& chain, BondType ij, BondType kl) {
            const auto [i, j, k, l] = chain.atoms;
            if (isEmptyLink(field, i, j, ij) || isEmptyLink(field, k, l, kl))
                return;
            // Entered before the torsion is decided: the ends are a 1,4 pair even if the chain
            // gets no torsion.
            ff.pairs14().append(i, l);
            if (const auto mark = addTorsion(build, chain))
                marks.push_back(*mark);
        });
    // Comes after the walk, when every chain has entered its pair, and before the pairs are
    // listed.
    finishPairs14(ff);
    if (build.messageLevel() >= 3) {
        listTorsions(field, marks);
        listPairs14(field);
    }
}

} // namespace zq::sybyl
