/*
 * Gives each atom a row from the rule tables and stores the outcome in the caller's force field.
 * TableTyper::run goes through fixed phases: complete the bonds, type the heavy atoms, type
 * hydrogens from the atoms that carry them, let hints override, and settle what remains. Until the
 * types are stored, an atom's type is a pointer to its matched row, and later phases simply
 * replace that pointer. The two entry points run the same phases with a different Dialect, which
 * decides whether an unmatched atom gets an X type or ends the typing.
 */
#include "mechanics3/typing/amber_charmm_typer.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "mechanics3/typing/hint_candidates.hpp"
#include "mechanics3/typing/rings.hpp"
#include "mechanics3/typing/rule_dumps.hpp"
#include "mechanics3/typing/typer.hpp"

#include <span>
#include <string>
#include <vector>

namespace zq {
namespace {

enum class Dialect { Amber, Charmm };

// Serves a single run. It keeps a reference to the rules and pointers into their rows, so the
// rules must outlive it and must not change meanwhile.
class TableTyper : Typer {
public:
    // The ligand points are bound to the caller's force field, so eta bonds are recorded there at
    // once and not when the types are stored.
    TableTyper(const TypingInput& molecule, const TypingRules& rules, const TypeTable& aProps, _MMFFprops& ff,
               Dialect dialect)
        : Typer(molecule, aProps, ff), rules_(rules), ligandPoints_(ff.terms.ligandPoints),
          isAmber_(dialect == Dialect::Amber)
    {
    }

    Status run()
    {
        if (const Status status = completeBonds(); failed(status))
            return status;
        applyElementRules(rules_.heavyAtoms);
        if (isAmber_)
            typeDummyAtoms();
        // The second pass serves rules that name the types given in the first.
        applyOpenSection();
        applyOpenSection();
        // Waits for both passes, since either of them may hand out the type that is shared.
        if (isAmber_)
            shareChargedOxygenType();
        // Has to come before the hydrogens, whose rows may test the type of the carrier.
        if (failed(settleUnknownAtoms()))
            return Status::TypingFailed;
        findRings();
        typeHydrogens();
        // Running after the hydrogens lets a hint replace a hydrogen's type too. It also means
        // that a hint on a heavy atom does not alter the types its hydrogens have already
        // received.
        applyHints();
        if (failed(settleLeftOverAtoms()))
            return Status::TypingFailed;
        storeTypes();
        result.formalCharges.assign(atomCount(), 0);
        return Status::Ok;
    }

private:
    // The signatures are built before any bonds are added to them. A failure in the first two
    // steps becomes TypingFailed, while the status of the eta bonds, which belong to AMBER alone,
    // is passed on as it is.
    Status completeBonds()
    {
        if (failed(buildSignatures()) || failed(addBridgedBonds([](int) { return true; })))
            return Status::TypingFailed;
        return isAmber_ ? addEtaBonds(ligandPoints_) : Status::Ok;
    }

    void applyOpenSection()
    {
        for (int index = 0; index < atomCount(); ++index) {
            AtomSignature& atom = atoms[index];
            // AMBER leaves plain terminal hydrogens to typeHydrogens. One that has ligands is
            // still offered the heavy-atom rows.
            if (isAmber_ && atom.isTerminalHydrogen() && atom.ligands.empty())
                continue;
            // The class is filled in ahead of the offer so that the rules can see it. In the
            // second pass an atom that has a class or a match keeps what it has.
            if (isAmber_ && !atom.matched && atom.coordClass == coordination::none)
                atom.coordClass = geometricClass(index);
            atom.offer(bestOpenRule(rules_.heavyAtoms, index));
        }
    }

    bool isTerminalOxygen(int atom) const
    {
        return atoms[atom].element == element::O && atoms[atom].bondCount == 1;
    }

    /// The oxygens of a carboxylate are one kind by resonance, however the input drew their bonds: where
    /// a rule gives one of them the charged oxygen's type, the other terminal oxygens of its atom share it.
    void shareChargedOxygenType()
    {
        // No built-in row bears this name, so the step has an effect just when appended rows
        // supply it.
        const TypeName chargedOxygen("O2");
        for (int atom = 0; atom < atomCount(); ++atom) {
            if (!isTerminalOxygen(atom) || atoms[atom].name() != chargedOxygen)
                continue;
            // A terminal oxygen has one neighbour, so front() is the atom that holds it. The loop
            // meets the starting oxygen again, which merely assigns its own row to itself.
            for (const Neighbour& other : bonds.neighbours(bonds.neighbours(atom).front().atom))
                if (isTerminalOxygen(other.atom) && isCovalent(other.type))
                    atoms[other.atom].matched = atoms[atom].matched;
        }
    }

    Status settleUnknownAtoms()
    {
        // CHARMM reports in any case because the atom ends its typing. AMBER carries on with an X
        // type and reports by message level.
        const bool announced =
            !isAmber_ || options.verbose() || (options.messageLevel > 0 && !options.extension);
        for (int atom = 0; atom < atomCount(); ++atom) {
            // Terminal hydrogens are still without a row at this point and are no failure, because
            // their turn comes later.
            if (atoms[atom].matched || atoms[atom].isTerminalHydrogen())
                continue;
            if (announced)
                ZQ_printf("  Unknown atom type %s (%d).  Using X-type\n", label(atom), atom + 1);
            // For CHARMM the test stops at its first half, so no X type is made and the first
            // unmatched atom ends the run.
            if (!isAmber_ || failed(giveXType(atom, input.hints.hintCodes[atom])))
                return Status::TypingFailed;
        }
        return Status::Ok;
    }

    void findRings()
    {
        constexpr int largestRing = 8;
        RingDS& found = result.rings;
        // The rings go to the result for the caller and do not influence the types. The backbone
        // order is worked out for verbose runs alone.
        found = find_rings(input.elements, bonds, largestRing,
                           options.verbose() ? AtomOrder::Backbone : AtomOrder::None);
        if (options.verbose())
            ZQ_printf("\nFound %d rings and %d fragments.\n", static_cast<int>(found.rings.size()),
                      found.fragmentCount);
        if (options.reportsRings())
            printRings(found, input);
    }

    void typeHydrogens()
    {
        const std::span<const TypePattern> rows = rules_.hydrogens.rows();
        for (int index = 0; index < atomCount(); ++index) {
            AtomSignature& hydrogen = atoms[index];
            // A hydrogen whose one bond is not single, or that has two single bonds, is passed
            // over and keeps what the open rules gave it, if anything.
            if (hydrogen.element != element::H || hydrogen.singles().size() != 1)
                continue;
            // The rows are tested against the carrier, not the hydrogen. The result replaces an
            // earlier match, and without a fit the first row is used, so the table must not be
            // empty.
            const TypePattern* row = lastMatch(atoms, rows, hydrogen.singles()[0]);
            if (!row && options.verbose())
                ZQ_printf("Couldn't type hydrogen atom %s (%d).  Defaulting to H_.\n", label(index),
                          index + 1);
            hydrogen.matched = row ? row : &rows.front();
        }
    }

    void applyHints()
    {
        const std::vector<std::string>& texts = input.hints.hintStrings;
        for (int atom = 0; atom < atomCount(); ++atom) {
            if (atoms[atom].element == element::dummy)
                continue;
            // The code stands for a type number, for an index into the hint texts, or for neither,
            // in which case the atom is left alone. A text index past the end gives a warning and
            // changes nothing.
            const int code = input.hints.hintCodes[atom];
            if (const auto type = hint::typeOf(code))
                applyTypeHint(atom, *type);
            else if (const auto text = hint::textIndexOf(code); text && *text < std::ssize(texts))
                applyTextHint(atom, texts[*text]);
            else if (text)
                ZQ_printf("WARNING: unknown hint for atom %s (%d)\n", label(atom), *text);
        }
    }

    std::span<const TypePattern> rowsFor(int atom) const
    {
        // A hint is looked up in the atom's own table: AMBER type 54 can be chosen for a hydrogen
        // but is not found for a carbon.
        return atoms[atom].element == element::H ? rules_.hydrogens.rows() : rules_.heavyAtoms.rows();
    }

    void applyTypeHint(int atom, int type)
    {
        const auto hasType = [type](const TypePattern& row) { return row.type == type; };
        // Several rows may share a number, as three built-in AMBER rows do for type 3, so the best
        // candidate is picked. If there is none, the atom keeps the row it had.
        const TypePattern* row = hintCandidates(atoms, atom, rowsFor(atom), hasType).best();
        if (!row) {
            ZQ_printf("  Cannot use hint '%d'for %s\n", type, label(atom));
            return;
        }
        atoms[atom].matched = row;
        if (options.printLevel >= 2)
            ZQ_printf("  Using hint '%d' for atom %4s(%4s)\n", type, label(atom), row->name.c_str());
    }

    /// A charge selects only a rule that fits the atom; a name is taken at its word.
    const TypePattern* ruleForText(int atom, const std::string& text) const
    {
        const auto spellsText = [&](const TypePattern& row) { return contains(row.name.view(), text); };
        const auto isNamed = [&](const TypePattern& row) { return row.name.view() == text; };
        // A text that starts with a sign is searched for inside the row names, and just among the
        // heavy-atom rows, even for a hydrogen.
        if (text.starts_with('+') || text.starts_with('-'))
            return hintCandidates(atoms, atom, rules_.heavyAtoms.rows(), spellsText).lastFitting;
        return hintCandidates(atoms, atom, rowsFor(atom), isNamed).best();
    }

    void applyTextHint(int atom, const std::string& text)
    {
        const TypePattern* row = ruleForText(atom, text);
        if (!row) {
            ZQ_printf("  Cannot use hint '%s'for atom '%s'\n", text.c_str(), label(atom));
            return;
        }
        atoms[atom].matched = row;
        if (options.printLevel >= 2)
            ZQ_printf("  Using hint '%s' for atom %4s(%4s)\n", text.c_str(), label(atom), row->name.c_str());
    }

    /// What is left are hydrogens whose one bond is not single.
    Status settleLeftOverAtoms()
    {
        // Comes after the hints, so a hint can still rescue such a hydrogen. In CHARMM one left
        // without a row fails the whole molecule.
        for (int atom = 0; atom < atomCount(); ++atom) {
            if (atoms[atom].matched)
                continue;
            if (!isAmber_ || options.printLevel >= 3)
                ZQ_printf("  Unknown atom #%d.  Creating x-type\n", atom + 1);
            if (!isAmber_ || failed(giveXType(atom, input.hints.hintCodes[atom])))
                return Status::TypingFailed;
        }
        return Status::Ok;
    }

    const TypingRules& rules_;
    std::vector<LigandPoint>& ligandPoints_;
    bool isAmber_;
};

void listTypes(const TypingInput& input, const AtomTyping& typing)
{
    ZQ_printf("\nInitial atom typing\n");
    ZQ_printf(" %3s   %4s  %6s  %3s\n", "#", "Name", "Type", "T#");
    for (int atom = 0; atom < input.atomCount(); ++atom)
        ZQ_printf(" %3d ) %4s  %6s %3d\n", atom + 1, input.label(atom), typing.typeLabels[atom].c_str(),
                  typing.atomTypes[atom]);
}

} // namespace

Status xtoAmber_(const TypingInput& input, const TypingRules& rules, const TypeTable& aProps, _MMFFprops& ff)
{
    const Status status = TableTyper(input, rules, aProps, ff, Dialect::Amber).run();
    if (!failed(status) && input.options.printLevel >= 5)
        listTypes(input, ff);
    return status;
}

Status xtocharmm_(const TypingInput& input, const TypingRules& rules, _MMFFprops& ff)
{
    if (input.options.dumps()) {
        ZQ_printf("Dumping MMFF Rules\n");
        dumpTypes(MmffRules(), TypeTable());
    }
    // The empty type table is a temporary that lives until run() has returned. It is enough here
    // because CHARMM creates no X types that would be numbered from it.
    return TableTyper(input, rules, TypeTable(), ff, Dialect::Charmm).run();
}

} // namespace zq
