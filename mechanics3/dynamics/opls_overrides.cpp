// Bond, angle and torsion parameters of the host's own, laid over those of the force field.

#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/dynamics/dynamics_state.hpp"

#include <string_view>

namespace zq {
namespace {

/// Whether the term's atoms have these types, read from either end.
template <std::size_t n>
bool hasTypes(const OplsOverrides& opls, const TermAtoms<n>& term, const std::array<int, n>& types)
{
    std::array<int, n> own;
    // The table holds two integers per atom and only the second is compared, so atom 3 is looked
    // up at entry 7.
    std::ranges::transform(term.atoms, own.begin(), [&](int atom) { return opls.oplsTypes[2 * atom + 1]; });
    // A term typed 5-7-9 also matches an entry written 9-7-5.
    return own == types || std::equal(own.begin(), own.end(), types.rbegin());
}

void overrideBonds(const OplsOverrides& opls, BondedTerms& terms)
{
    // The search does not stop at a match: where two nodes fit the same term, the one later in the
    // list wins.
    for (const OplsBond* node = opls.oplsBondList; node; node = node->next)
        for (Stretch& term : terms.stretches)
            if (hasTypes(opls, term, {node->type1, node->type2})) {
                term.r0 = node->length;
                term.k = node->k;
            }
}

// The pointer to member lets one body serve both kinds of bend, whose force constants have
// different names.
template <class Term>
void overrideAngles(const OplsOverrides& opls, std::vector<Term>& bends, double Term::*k)
{
    constexpr double roundedRadiansPerDegree = 0.01745329252;
    for (const OplsAngle* node = opls.oplsAngleList; node; node = node->next)
        for (Term& term : bends)
            if (hasTypes(opls, term, {node->end1, node->centre, node->end2})) {
                // The entry is in degrees and the term in radians: 109.5 becomes about 1.9111.
                term.theta0 = node->degrees * roundedRadiansPerDegree;
                term.*k = node->k;
            }
}

void overrideTorsions(const OplsOverrides& opls, BondedTerms& terms)
{
    for (const OplsTorsion* node = opls.oplsTorsionList; node; node = node->next)
        for (Torsion& term : terms.torsions)
            if (hasTypes(opls, term, std::to_array(node->types)))
                term.v = {node->v1, node->v2, node->v3, 0.0};
}

// Only the beginning of the word counts, in capitals, so "BONDS" selects bonds too; any other word
// changes nothing.
void applyOverrides(std::string_view kind, const OplsOverrides& opls, BondedTerms& terms)
{
    if (kind.starts_with("BOND")) {
        overrideBonds(opls, terms);
    } else if (kind.starts_with("ANGLE")) {
        overrideAngles(opls, terms.bends, &Bend::ka);
        overrideAngles(opls, terms.harmonicBends, &HarmonicBend::k);
    } else if (kind.starts_with("TORSION")) {
        overrideTorsions(opls, terms);
    }
}

} // namespace
} // namespace zq

// The heads of the lists are read here once, but the nodes are not copied, so the host must keep
// them alive until the last OPLS_SETUP. A null list pointer stands for an empty list. Returns 1
// when the guarded call reports 0, otherwise 0.
int OPLS_PARAMETER_SETUP(const int* types, OplsBond* const* bonds, OplsAngle* const* angles,
                         OplsTorsion* const* torsions, MmMolecule* m)
{
    return 0 == zq::guarded(m, [&] {
               zq::OplsOverrides& opls = m->dynamicsRun.get();
               opls = {types, bonds ? *bonds : nullptr, angles ? *angles : nullptr,
                       torsions ? *torsions : nullptr};
           });
}

void OPLS_SETUP(const char* kind, MmMolecule* m)
{
    const zq::OplsOverrides* opls = m ? m->dynamicsRun.find() : nullptr;
    // hasTypes indexes the type table without a check of its own, so nothing is laid over until a
    // table has been given.
    if (kind && opls && opls->oplsTypes && m->ff)
        zq::applyOverrides(kind, *opls, m->ff->terms);
}
