// A test molecule on its way through the MMFF94 typer.
#pragma once

#include "mechanics3/forcefield/mmff/parameters.hpp"
#include "mechanics3/molecule/hints.hpp"
#include "mechanics3/typing/mmff_typer.hpp"
#include "mechanics3/typing/rule_table.hpp"
#include "tests/support/bare_record.hpp"
#include "tests/support/captured_output.hpp"

#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace zq::test {

/// By brute force: the signatures of `input` after each of the table's three parts in turn, every atom
/// against every row of its section. Empty when the signatures cannot be built.
inline std::vector<AtomSignature> typedByParts(const RuleTable& table, const TypingInput& input,
                                               const BondTable& bonds)
{
    std::vector<AtomSignature> atoms;
    if (failed(setMapSignatures(input, bonds, atoms)))
        return {};
    for (int part = 0; part < RuleTable::partCount; ++part)
        for (int atom = 0; atom < std::ssize(atoms); ++atom)
            if (const TypePattern* row = getTypeMatch(atoms, table.section(part, atoms[atom].element), atom))
                atoms[atom].matched = row;
    return atoms;
}

struct TypedMolecule : BareRecord {
    /// Atoms are labelled A1, A2 and so on.
    explicit TypedMolecule(const TestMolecule& molecule) : BareRecord(molecule)
    {
        for (int atom = 0; atom < m.natoms(); ++atom)
            m.labels[atom] = "A" + std::to_string(atom + 1);
    }

    explicit TypedMolecule(std::string_view smiles) : TypedMolecule(fromSmiles(smiles)) {}

    void hint(int atom, std::string_view text) { addHint(atom, text, m); }

    void setLevel(int level)
    {
        m.runFlags.setMessageLevel(level);
        m.printLevel = level;
    }

    /// Types the molecule, keeping what that prints.
    Status type(const MmffRules& rules, const TypeTable& aProps)
    {
        CapturedOutput captured;
        const Status status = typeForMmff(m, rules, aProps, ff);
        output = captured.text();
        return status;
    }

    Status type() { return type(mmffParameters()->rules, mmffParameters()->aProps); }

    bool printed(std::string_view text) const { return output.find(text) != std::string::npos; }
    double totalCharge() const
    {
        return std::accumulate(ff.formalCharges.begin(), ff.formalCharges.end(), 0.0);
    }

    std::vector<int> heavyAtomTypes() const
    {
        std::vector<int> types;
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (m.atomicNumbers[atom] != 1)
                types.push_back(ff.atomTypes[atom]);
        return types;
    }

    std::string output;
};

} // namespace zq::test
