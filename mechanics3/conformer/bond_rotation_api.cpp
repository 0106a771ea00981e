/*
 * Lets a host build a molecule, have its rotatable bonds and flips chosen by rules or supply its
 * own choice, and ask for the job method, the cycle count and the flips open to an atom. The
 * host's codes arrive as bare pointers and are wrapped in spans sized by the molecule. Atoms,
 * bonds and constraints have to be set before a selection, which reads them and may itself turn
 * simple rings aromatic.
 */
#include "ZQUtils/utils/guard.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"
#include "mechanics3/conformer/selection_rules.hpp"
#include "mechanics3/molecule/bonds.hpp"
#include "mechanics3/typing/rings.hpp"

#include <zqmin/bond_rotation.h>
#include <zqmin/molecule.h>

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

namespace zq {
namespace {

using namespace atom_code;

// Shifts the host's numbers and counts up by one for the molecule calls. The largest int stays as
// it is, since adding one would overflow.
int oneMore(int number)
{
    return number < std::numeric_limits<int>::max() ? number + 1 : number;
}

void aromatizeIfSimple(MmMolecule& m, const RingDS& found, const std::vector<int>& atoms)
{
    const auto typeAfter = [&](int position) {
        return m.bondTable.type(atoms[position], atoms[(position + 1) % 6]);
    };
    // The first bond fixes which of the two alternating patterns to expect: if it is double,
    // positions 0, 2 and 4 must be double, otherwise 1, 3 and 5.
    const int firstDouble = typeAfter(0) == BondType::Double ? 0 : 1;
    for (int position = 0; position < 6; ++position) {
        const BondType expected = position % 2 == firstDouble ? BondType::Double : BondType::Single;
        // All six positions are checked before any bond is changed, so a ring is never converted
        // in part. An atom in a second ring stops it, which leaves naphthalene alone; a ring that
        // is already aromatic fails at position 0.
        if (typeAfter(position) != expected || found.ringsOfAtom[atoms[position]].count > 1)
            return;
    }
    for (int position = 0; position < 6; ++position)
        changeBondType(m, atoms[position], atoms[(position + 1) % 6], BondType::Aromatic);
}

void aromatize(MmMolecule& m)
{
    // One ring search serves the whole loop: a converted ring shares no atom with another, so
    // changing its types cannot affect the test of a later ring.
    const RingDS found = buildRingDS(typingInput(m), m.bondTable);
    for (const Ring& ring : found.rings)
        if (ring.size() == 6)
            aromatizeIfSimple(m, found, ring.atoms);
}

/// A host sees a chair flip at one of its two atoms only, and the other flips of a six-ring apart.
void restateSixRings(const ConformerRings& rings, std::span<int> codes)
{
    for (int atom = 0; atom < std::ssize(codes); ++atom) {
        const ConformerRing* ring = rings.getRing(atom);
        if (!ring || ring->size() != 6)
            continue;
        int& opposite = codes[(*ring)[3]];
        // The remainder also matches an opposite atom that has inversion + chairFlip; the
        // subtraction then leaves its inversion in place. Where both atoms hold a plain chairFlip,
        // the lower-numbered one keeps it and the other drops to 0.
        if (codes[atom] == chairFlip && opposite % inversion == chairFlip)
            opposite -= chairFlip;
        else if (codes[atom] == ringFlip)
            codes[atom] = sixRingFlip;
    }
}

bool selectByRules(MmMolecule& m, RuleSet rules, std::span<int> bondCodes, std::span<int> atomCodes)
{
    // Null code arrays arrive as empty spans and fail here unless the molecule has nothing to
    // code.
    if (std::ssize(bondCodes) < m.nbonds() || std::ssize(atomCodes) < m.natoms())
        return false;
    // Has to come before molToBR, so that the selection sees the aromatic bond types.
    aromatize(m);
    m.search.ruleSet = rules;
    if (rules == RuleSet::Full)
        m.runFlags3.set(RunFlag3::FindBoltzmannAverage);
    if (molToBR(m, bondCodes, atomCodes) == missingStructure)
        return false;
    restateSixRings(*ringsOf(m), atomCodes);
    return true;
}

bool select(MmMolecule& m, std::span<int> bondCodes, std::span<int> atomCodes, int* method, int rules)
{
    if (std::ranges::count(m.movable, frozenAtom) > 0)
        setMmKeys(&m, "PARTIAL");
    // With a negative `rules` nothing is selected, and the codes are taken as the caller filled
    // them in.
    if (rules >= 0 && !selectByRules(m, RuleSet{rules}, bondCodes, atomCodes))
        return false;
    if (!method)
        return true;
    // BRToMol works on a copy, so the caller's atom codes stay as they were chosen.
    std::vector<int> rewritten(atomCodes.begin(), atomCodes.end());
    if (BRToMol(m, bondCodes, rewritten) == missingStructure)
        return false;
    *method = static_cast<int>(getMethodBR(m));
    return true;
}

std::vector<int> flipsOfRing(int size, RuleSet rules)
{
    if (size == 3)
        return {};
    if (size == 6)
        return rules == RuleSet::Full ? std::vector{chairFlip, sixRingFlip} : std::vector{chairFlip};
    return {size < largeRingSize ? ringFlip : largeRingFlip};
}

std::vector<int> flipOptions(MmMolecule& m, int atom, RuleSet rules, int current)
{
    const std::vector<Neighbour> around = bondedTo(m, atom);
    const auto singles = std::ranges::count(around, BondType::Single, &Neighbour::type);
    // A terminal atom, or one with exactly one single bond such as a substituted aromatic carbon,
    // is offered no flips.
    const ConformerRing* ring = around.size() > 1 && singles != 1 ? ringsOf(m)->getRing(atom) : nullptr;
    if (!ring)
        return {};

    const std::vector<int> flips = flipsOfRing(ring->size(), rules);
    std::vector<int> options = flips;
    if (around.size() == 3 && singles == 3) {
        options.push_back(inversion);
        // Loops over `flips` because `options` grows here. In a six-ring under the Full rules this
        // makes two flips, the inversion and two combinations: five in all, six with a current
        // code from outside the list, within the host's nine.
        for (int flip : flips)
            options.push_back(inversion + flip);
    }
    // A code already in use stays on offer even if this rule set would not propose it.
    if (current != none && std::ranges::count(options, current) == 0)
        options.push_back(current);
    return options;
}

std::span<int> hostCodes(int* codes, int count)
{
    return {codes, static_cast<std::size_t>(codes ? count : 0)};
}

} // namespace
} // namespace zq

using namespace zq;

MmMolecule* BR_createMolecule(int atomCount, int bondCount)
{
    int status = 0;
    MmMolecule* m = createMmMolecule(oneMore(atomCount), oneMore(bondCount), nullptr, &status);
    // Only running out of memory yields null; under any other status the molecule is handed over
    // as it is.
    if (status == code(Status::OutOfMemory)) {
        freeMmMolecule(m);
        return nullptr;
    }
    return m;
}

void BR_freeMolecule(MmMolecule* m)
{
    freeMmMolecule(m);
}

int BR_setAtom(MmMolecule* m, int atom, int element, int freeze, const char* label, double x, double y,
               double z)
{
    const double xyz[] = {x, y, z};
    return setMmAtom(m, oneMore(atom), element, label ? label : "", nullptr, xyz, freeze);
}

int BR_setBond(MmMolecule* m, int atomA, int atomB, int type)
{
    return setMmBond(m, oneMore(atomA), oneMore(atomB), type);
}

int BR_setConstraint(MmMolecule* m, int a, int b, int c, int d, double degrees)
{
    setMmCons(m, oneMore(a), oneMore(b), oneMore(c), oneMore(d), static_cast<int>(ConstraintKind::Dihedral),
              degrees);
    return 0;
}

int BR_selectBR(MmMolecule* m, int* bondCodes, int* atomCodes, int* method)
{
    return BR_selectBR2(m, bondCodes, atomCodes, method, static_cast<int>(RuleSet::NotChosen));
}

int BR_selectBR2(MmMolecule* m, int* bondCodes, int* atomCodes, int* method, int ruleSet)
{
    // Set first, so the host finds Systematic even when the molecule is null or the selection
    // fails.
    if (method)
        *method = static_cast<int>(JobKind::Systematic);
    return m && guardedOr(false, [&] {
               return zq::select(*m, hostCodes(bondCodes, m->nbonds()), hostCodes(atomCodes, m->natoms()),
                                 method, ruleSet);
           });
}

double BR_getCycles(const MmMolecule* m, int kind)
{
    if (!m)
        return 0;
    const double systematic = getCycles(*m, JobKind::Systematic), steps = getCycles(*m, JobKind::MonteCarlo);
    switch (JobKind{kind}) {
    case JobKind::Minimize:
    case JobKind::ConformerAnalysis:
        return std::min(systematic, steps);
    case JobKind::Systematic:
        return systematic;
    default:
        // A nonzero limit on the conformers examined takes precedence over the computed step
        // count.
        return m->search.maxExamined != 0 ? m->search.maxExamined : steps;
    }
}

int BR_getRingFlipOptions(MmMolecule* m, const int*, const int* atomCodes, int ruleSet, int atom,
                          int options[9])
{
    if (!options)
        return 0;
    // Cleared before the other checks, so an empty answer reads as 0. The return value is the
    // length of the list; no end mark is written. `atom` is used as given, without the shift by
    // one that BR_setAtom applies.
    options[0] = 0;
    if (!m || !m->hasAtom(atom))
        return 0;
    return guardedOr(0, [&] {
        const std::vector<int> found =
            flipOptions(*m, atom, RuleSet{ruleSet}, atomCodes ? atomCodes[atom] : 0);
        std::ranges::copy(found, options);
        return static_cast<int>(found.size());
    });
}

int aromatizeSimpleRings(MmMolecule* m)
{
    return guarded(m, [&] { aromatize(*m); });
}
