/*
 * Thins the force-field record before a run by taking out the terms and pairs whose atoms cannot
 * move against each other. dropRigidTerms makes the passes over one record in turn, bonds, then
 * bends and torsions, then nonbonded pairs, and returns how many bonds and pairs it set aside.
 * Each pass puts the moveAsOne test to the atoms of a term, using the molecule's movable marks.
 * Totals are printed from print level 2, and the single terms from level 3.
 */
#include "mechanics3/optimize/rigid_terms.hpp"

#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/variable_map.hpp"
#include "mechanics3/nonbonded/grid/grid_drivers.hpp"

#include <zqmin/records/molecule.hpp>

#include <cmath>
#include <tuple>
#include <vector>

namespace zq {
namespace {

// The methods are const but still change the record, which is held by reference and must outlive
// this object.
class RigidTerms {
public:
    explicit RigidTerms(_MMFFprops& record) : ff(record), m(*ff.mol) {}

    int switchOffBonds() const
    {
        int count = 0;
        for (Stretch& bond : ff.terms.stretches)
            if (isRigid(bond, "Zeroing rigid bond force: %4s -%4s\n")) {
                // Taking the magnitude first keeps a bond that is already off from being turned on
                // again by a second pass: 4.5 and -4.5 both become -4.5.
                bond.k = -std::abs(bond.k);
                ++count;
            }
        summarise("Dropped %d rigid bond forces\n", count);
        return count;
    }

    void dropBendsAndTorsions() const
    {
        BondedTerms& terms = ff.terms;
        summarise("Dropped %d rigid angle forces\n", drop("Dropping rigid angle force: %4s -%4s -%4s\n",
                                                          terms.harmonicBends, terms.bends, terms.uffAngles));
        // Asked after the harmonic bends have been thinned, so a Sketch job that has just lost all
        // of them goes on to thin its linear bends.
        if (!usesHarmonicBends(ff))
            summarise("Dropped %d rigid linear-angle forces\n",
                      drop("Dropping rigid linear angle: %4s -%4s -%4s\n", terms.linearBends));
        summarise("Dropped %d rigid OOP forces\n",
                  drop("Dropping rigid OOP force: %4s -%4s -%4s; %4s\n", terms.outOfPlane, terms.impropers));
        summarise("Dropped %d rigid torsion forces\n",
                  drop("Dropping rigid torsion term: %4s -%4s -%4s -%4s\n", terms.torsions));
    }

    void dropPairs(SetAsideCounts& counts) const
    {
        int others = 0;
        // With the cutoff grid, only the 1-4 and exception lists are thinned. Without it,
        // exceptionPairs keeps its initial value and the class lists are thinned as far as Mid.
        if (usesCutoffGrid(ff)) {
            counts.pairs14 = dropPairs(ff.pairs14(), 14);
            others = counts.exceptionPairs = dropPairs(ff.topology.nearExceptionPairs, 15);
        } else {
            counts.pairs14 = dropPairs(ff.pairs14(), 1);
            for (NbClass c : {NbClass::Touch, NbClass::Near, NbClass::Mid})
                others += dropPairs(ff.pairs.nbPairLists[c], static_cast<int>(c) + 1);
        }
        summarise("Dropped %d nonbonded terms from lists\n        May drop more long range terms\n",
                  counts.pairs14 + others);
    }

private:
    const char* label(int atom) const { return m.labels[atom].c_str(); }

    /// A rigid term is announced in `format`, which takes the labels of its atoms.
    template <std::size_t n>
    bool isRigid(const TermAtoms<n>& term, const char* format) const
    {
        const bool rigid = moveAsOne(m.movable, term.atoms);
        if (rigid && ff.printLevel >= 3)
            std::apply([&](auto... atoms) { ZQ_printf(format, label(atoms)...); }, term.atoms);
        return rigid;
    }

    int drop(const char* format, auto&... lists) const
    {
        // The fold sums what std::erase_if removed from each list, so lists of different term
        // types can share one format and one total.
        std::size_t count = 0;
        ((count += std::erase_if(lists, [&](const auto& term) { return isRigid(term, format); })), ...);
        return static_cast<int>(count);
    }

    int dropPairs(PairList& pairs, int listNumber) const
    {
        const int before = pairs.size();
        pairs.removeIf([&](int a, int b) {
            const bool rigid = moveAsOne(m.movable, a, b);
            if (rigid && ff.printLevel >= 3)
                ZQ_printf("Dropping rigid nonbonded term: (%d) %4s -%4s\n", listNumber, label(a), label(b));
            return rigid;
        });
        return before - pairs.size();
    }

    void summarise(const char* format, int count) const
    {
        if (ff.printLevel >= 2)
            ZQ_printf(format, count);
    }

    // Must stay declared before m, whose initialiser reads it.
    _MMFFprops& ff;
    const MmMolecule& m;
};

} // namespace

bool usesHarmonicBends(const _MMFFprops& ff)
{
    const ForceField field = ff.mol->jobOpts.ffCode;
    return field == ForceField::Sybyl || field == ForceField::Charmm || isAmber(field) ||
           (field == ForceField::Sketch && !ff.terms.harmonicBends.empty());
}

SetAsideCounts dropRigidTerms(_MMFFprops& ff)
{
    const RigidTerms rigid(ff);
    SetAsideCounts counts{.bonds = rigid.switchOffBonds()};
    rigid.dropBendsAndTorsions();
    rigid.dropPairs(counts);
    return counts;
}

} // namespace zq
