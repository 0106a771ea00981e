// The state of one molecule while it is typed, and the phases that the force fields' typers have in common.
#pragma once

#include "mechanics3/typing/pattern_matcher.hpp"
#include "mechanics3/typing/rule_memo.hpp"
#include "mechanics3/typing/rule_table.hpp"
#include "mechanics3/typing/typing_input.hpp"

#include <zqmin/records/atom_typing.hpp>
#include <zqmin/records/status.hpp>
#include <zqmin/records/term_lists.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zq {

/// The rules for ligand points and lone-pair points.
extern const std::span<const TypePattern> LigMap;

struct Typer {
    /// Starts `result` afresh, from the host's bonds and the parameter file's types.
    Typer(const TypingInput& molecule, const TypeTable& aProps, AtomTyping& typing);
    /// Leaves the room of the lists by atom to the thread's next typer.
    ~Typer();
    Typer(const Typer&) = delete;
    Typer& operator=(const Typer&) = delete;

    const TypingInput& input;
    const TypingOptions& options;
    AtomTyping& result;
    BondTable& bonds; ///< the result's; signatures follow its changes only when they are built again
    std::vector<AtomSignature> atoms;
    mutable std::vector<std::optional<AtomProfile>> profiles; ///< of `atoms`, each found when first asked for
    mutable std::vector<BondedKey> bondedKeys;                ///< the same
    RuleMemo* memo = RuleMemo::ofThread();                    ///< none as the thread ends
    std::vector<TypePattern> xTypeMap;

    /// The open section's look-ups in the memo, after those of the three parts.
    static constexpr int openPart = RuleTable::partCount;
    /// The hydrogens' look-ups, by their partners.
    static constexpr int hydrogenPart = openPart + 1;
    /// Those in the built-in tables of context rules, a part for each.
    static constexpr int firstContextPart = hydrogenPart + 1;

    int atomCount() const { return input.atomCount(); }
    const AtomProfile& profile(int atom) const
    {
        std::optional<AtomProfile>& found = profiles[static_cast<std::size_t>(atom)];
        if (!found)
            found = profileOf(atoms, atoms[atom]);
        return *found;
    }
    const BondedKey& bondedKey(int atom) const
    {
        BondedKey& bonded = bondedKeys[static_cast<std::size_t>(atom)];
        if (!bonded.known)
            bonded = bondedKeyOf(atoms, atoms[atom]);
        return bonded;
    }
    /// The atom's key for part `part` of the table of `stamp`; empty where the atom has none.
    RuleKey keyOf(int atom, std::uint64_t stamp, int part, bool withTypes) const
    {
        return ruleKeyOf(bondedKey(atom), atoms, atoms[atom], stamp, part, withTypes);
    }
    const char* label(int atom) const { return input.label(atom); }
    int typeOf(int atom) const { return atoms[atom].type(); }
    const TypeProps& propsOf(int atom) const { return result.aProps[typeOf(atom)]; }
    const TypePattern* bestRule(std::span<const TypePattern> rows, int atom) const
    {
        return getTypeMatch(atoms, rows, atom);
    }
    /// The same over the open section of `table`, through its index.
    const TypePattern* bestOpenRule(const RuleTable& table, int atom) const
    {
        // The counts alone may leave no rule to try, and then the atom's profile is not needed.
        const AtomSignature& signature = atoms[atom];
        const BondedKey& bonded = bondedKey(atom);
        if (bonded.holds &&
            table.openCandidates(signature.element, signature.bondCount, bonded.counts).empty())
            return nullptr;
        return memoised(memo, table.rows(), keyOf(atom, table.stamp(), openPart, true), [&] {
            const AtomProfile& summary = profile(atom);
            return getTypeMatch(atoms, table.rows(), table.filters(), table.openCandidates(summary), atom,
                                summary);
        });
    }

    /// TypingFailed when an atom has more bonds than rules can describe.
    Status buildSignatures();

    /// Bonds the two atoms that a hydrogen, a halogen or a carbonyl carbon bridges, if `accepts` both
    /// elements.
    Status addBridgedBonds(bool (*accepts)(int element));

    /// Lists the ligand points, and bonds the metal of each to the atoms that the point stands for.
    Status addEtaBonds(std::vector<LigandPoint>& ligandPoints);

    /// The three parts of the table, atom by atom: a rule sees the types that earlier atoms have just got.
    void applyElementRules(const RuleTable& table);
    void typeDummyAtoms();

    /// The coordination class of the atom's bonds to real atoms.
    int geometricClass(int atom) const;

    /// Gives the atom the last X type that fits it, or a new one; see makeXtype for `hint`.
    Status giveXType(int atom, int hint);

    /// Writes each atom's type and label into the result.
    void storeTypes();
};

} // namespace zq
