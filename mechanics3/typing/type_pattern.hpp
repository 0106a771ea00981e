// Typing is table driven: a TypePattern is one rule, saying that an atom of a given element with given
// bonds to given neighbours has a given type. Built-in tables are written with the builder at the end.
#pragma once

#include <zqmin/records/flags.hpp>
#include <zqmin/records/type_props.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

namespace zq {

/// The groups in which an atom's counted bonds are kept, in the order that rules list them.
enum class BondKind { Single, Double, Triple, Quad, Aromatic };

constexpr std::array bondKinds{BondKind::Single, BondKind::Double, BondKind::Triple, BondKind::Quad,
                               BondKind::Aromatic};

template <class Value>
using ByBondKind = EnumArray<BondKind, Value, bondKinds.size()>;

constexpr int maxGroupSize = 13;

/// How many neighbours of each kind an atom may have.
constexpr ByBondKind<int> groupCapacity{{maxGroupSize, 4, 2, maxGroupSize, 4}};

/// What a rule asks of one neighbour. A positive code is an atomic number.
namespace neighbour {
constexpr int endOfList = 0;
constexpr int unknownType = 999; ///< fits no atom
constexpr int notHydrogen = -999;
constexpr int metal = -1000;
constexpr int ligand = -1001;          ///< fits no atom
constexpr int mmffElement = -1002;     ///< only the first free neighbour is tried: H C N O F Si P S Cl Br I
constexpr int electronegative = -1003; ///< O F S Cl Br I
constexpr int hydrogenOrCarbon = -1004;
constexpr int halogen = -1005; ///< F Cl Br I
} // namespace neighbour

/// As a neighbour code or a rule's element: an atom that already carries `type`.
constexpr int ofType(int type)
{
    return -type;
}

/// As a rule's element.
constexpr int anyElement = 0;

/// As a bond or group count.
constexpr int atLeast(int count)
{
    return -count;
}

/// Element codes of the rows that divide a table.
namespace marker {
constexpr int highest = -600;   ///< this code and all below it are markers
constexpr int endOfList = -700; ///< closes one element's rules
constexpr int endOfPart1 = -32768;
constexpr int endOfPart2 = -32769;
constexpr int endOfPart3 = -32770; ///< the open section follows
constexpr int endOfTable = -40000;
} // namespace marker

struct NeighbourSpecs {
    int count = 0;                         ///< exact, or atLeast(n)
    std::array<int, maxGroupSize> codes{}; ///< each takes the first free neighbour that fits it
};

struct TypePattern {
    TypeName name;
    int type = 0;             ///< a row of type 0 or below vetoes earlier matches
    int element = anyElement; ///< an atomic number, ofType(t), or a marker
    int bondCount = 0;        ///< exact, and then so are all group counts; or atLeast(n)
    int priority = 0;         ///< the highest wins; among equals, the last
    int ligandCount = 0;   ///< links to ligand points, whose codes are the quadruple group's; 0: not tested
    int lonePairCount = 0; ///< 0: not tested; -n: one link, to an atom that has n
    int coordClass = coordination::none; ///< none: not tested
    ByBondKind<NeighbourSpecs> groups{};

    constexpr bool isMarker() const { return element <= marker::highest; }

    using Codes = std::initializer_list<int>;

    // Table rows read: TypePattern{"C=ON", 3, C, 3}.singles(2, {N}).doubles(1, {O}).
    constexpr TypePattern singles(int n, Codes codes = {}) const { return with(BondKind::Single, n, codes); }
    constexpr TypePattern doubles(int n, Codes codes = {}) const { return with(BondKind::Double, n, codes); }
    constexpr TypePattern triples(int n, Codes codes = {}) const { return with(BondKind::Triple, n, codes); }
    constexpr TypePattern quadruples(int n, Codes codes = {}) const { return with(BondKind::Quad, n, codes); }
    constexpr TypePattern aromatics(int n, Codes codes = {}) const
    {
        return with(BondKind::Aromatic, n, codes);
    }
    constexpr TypePattern ligands(int n) const { return with(&TypePattern::ligandCount, n); }
    constexpr TypePattern lonePairs(int n) const { return with(&TypePattern::lonePairCount, n); }
    constexpr TypePattern ranked(int rank) const { return with(&TypePattern::priority, rank); }

private:
    constexpr TypePattern with(BondKind kind, int count, Codes codes) const
    {
        TypePattern row = *this;
        row.groups[kind].count = count;
        std::copy(codes.begin(), codes.end(), row.groups[kind].codes.begin());
        return row;
    }

    constexpr TypePattern with(int TypePattern::*field, int value) const
    {
        TypePattern row = *this;
        row.*field = value;
        return row;
    }
};

} // namespace zq
