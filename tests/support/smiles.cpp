// The SMILES subset of the test molecule builder (Weininger, J. Chem. Inf. Comput. Sci. 28, 31).

#include "tests/support/molecules.hpp"
#include "tests/support/skeleton.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace zq::test {
namespace {

/// The lowest usual valence that holds `used` bonds.
int valenceFor(int element, int used)
{
    static const std::map<int, std::vector<int>> valences = {{5, {3}}, {6, {4}},     {7, {3, 5}},
                                                             {8, {2}}, {15, {3, 5}}, {16, {2, 4, 6}}};
    const auto found = valences.find(element);
    // An element not in the table counts as having valence 1. For those listed the first value
    // that is large enough wins: sulfur with 3 bonds used gets 4.
    for (int valence : found == valences.end() ? std::vector{1} : found->second)
        if (valence >= used)
            return valence;
    return used;
}

// Holds a view of the text and eats it from the front, so the text must outlive the reader, and
// read() works once.
class SmilesReader {
public:
    explicit SmilesReader(std::string_view smiles) : whole(smiles), rest(smiles) {}

    TestMolecule read()
    {
        while (!rest.empty())
            readToken();
        // An open branch, an unpaired ring label or a bond mark with no atom after it is refused
        // at the end.
        require(branches.empty() && openRings.empty() && order == 0);
        return withHydrogens();
    }

private:
    struct Atom {
        int element;
        // Empty means that the count is worked out from the valence; a bracket atom has a number,
        // 0 if no H is written.
        std::optional<int> hydrogens;
    };

    struct OpenRing {
        int atom, order;
    };

    void require(bool condition) const
    {
        if (!condition)
            throw std::invalid_argument("unsupported SMILES: " + std::string(whole));
    }

    // Removes the text from the front if it is there, and otherwise leaves the input as it was.
    bool accept(std::string_view text)
    {
        const bool found = rest.starts_with(text);
        rest.remove_prefix(found ? text.size() : 0);
        return found;
    }

    bool atDigit() const { return !rest.empty() && std::isdigit(rest[0]); }

    std::string_view take(std::size_t count)
    {
        require(count <= rest.size());
        return std::exchange(rest, rest.substr(count)).substr(0, count);
    }

    int takeDigit()
    {
        require(atDigit());
        return take(1)[0] - '0';
    }

    void readToken()
    {
        constexpr std::string_view bondMarks = "-=# :"; // at their order, less one
        if (const auto mark = bondMarks.find(rest[0]); mark != bondMarks.npos) {
            // The blank just fills the place of order 4 in bondMarks, so that ":" lands on order
            // 5; as input it is refused.
            require(take(1) != " ");
            order = static_cast<int>(mark) + 1;
        } else if (accept(".")) {
            // With no previous atom, the next one starts a new fragment without a bond.
            previous = -1;
        } else if (accept("(")) {
            branches.push_back(previous);
        } else if (accept(")")) {
            require(!branches.empty());
            previous = branches.back();
            branches.pop_back();
        } else if (accept("%")) {
            // The tens digit is taken in its own statement, since the operands of a sum have no
            // fixed order. "%12" gives label 12.
            const int tens = takeDigit();
            markRing(10 * tens + takeDigit());
        } else if (atDigit()) {
            markRing(takeDigit());
        } else {
            addAtom(accept("[") ? readBracketAtom() : readPlainAtom());
        }
    }

    Atom readPlainAtom()
    {
        // Two-letter symbols stand first, or "Cl" would be read as carbon.
        for (std::string_view symbol : {"Cl", "Br", "B", "C", "N", "O", "F", "P", "S", "I"})
            if (accept(symbol))
                return {atomicNumberOf(symbol)};
        require(false);
        return {};
    }

    Atom readBracketAtom()
    {
        Atom atom{atomicNumberOf(take(rest.size() > 1 && std::islower(rest[1]) ? 2 : 1)), 0};
        if (accept("H"))
            atom.hydrogens = atDigit() ? takeDigit() : 1;
        // Charges such as "+", "++" and "-2" are accepted but not kept in the molecule.
        while (accept("+") || accept("-"))
            if (atDigit())
                takeDigit();
        require(accept("]"));
        return atom;
    }

    void addAtom(Atom atom)
    {
        const int index = static_cast<int>(atoms.size());
        atoms.push_back(atom);
        if (previous >= 0)
            bonds.push_back({previous, index, std::max(order, 1)});
        previous = index;
        order = 0;
    }

    void markRing(int label)
    {
        require(previous >= 0);
        // Taking the label out of the map frees it for another ring. A bond order may be written
        // at either end, so the larger one counts: "C=1CC1" closes with a double bond.
        if (const auto open = openRings.extract(label))
            bonds.push_back({open.mapped().atom, previous, std::max({order, open.mapped().order, 1})});
        else
            openRings[label] = {previous, order};
        order = 0;
    }

    /// Aromatic bonds count as single, with one more for the pi bond unless the atom gives a lone pair.
    int implicitHydrogens(int atom) const
    {
        int used = 0;
        bool aromatic = false;
        for (const TestBond& bond : bonds)
            if (bond.a == atom || bond.b == atom) {
                aromatic |= bond.order == 5;
                used += bond.order == 5 ? 1 : bond.order;
            }
        // An aromatic CH has 2 bonds used and one taken by the pi bond: 4 - 2 - 1 = 1 hydrogen.
        // Furan's oxygen gives 2 - 2 - 1 = -1, raised to 0.
        return std::max(0, valenceFor(atoms[atom].element, used) - used - aromatic);
    }

    TestMolecule withHydrogens() const
    {
        TestMolecule molecule{std::string(whole)};
        std::vector<int> position;
        // Hydrogens follow straight after their own atom, so the atoms of "CC" land at 0 and 4.
        // Tests index atoms by this order, and position translates the written bonds to it.
        for (int i = 0; i < std::ssize(atoms); ++i) {
            position.push_back(molecule.addAtom(atoms[i].element, {}));
            for (int h = atoms[i].hydrogens.value_or(implicitHydrogens(i)); h > 0; --h)
                molecule.bonds.push_back({position.back(), molecule.addAtom(1, {})});
        }
        for (const TestBond& bond : bonds)
            molecule.bonds.push_back({position[bond.a], position[bond.b], bond.order});
        return molecule;
    }

    std::string_view whole, rest;
    std::vector<Atom> atoms;
    std::vector<TestBond> bonds;
    std::vector<int> branches;
    std::map<int, OpenRing> openRings;
    int previous = -1;
    int order = 0; ///< of the next bond, if it was written
};

} // namespace

TestMolecule fromSmiles(std::string_view smiles)
{
    TestMolecule molecule = SmilesReader(smiles).read();
    // The molecule's atoms had empty coordinates until now; embedding needs the whole graph,
    // hydrogens included.
    molecule.xyz = embed(molecule);
    return molecule;
}

} // namespace zq::test
