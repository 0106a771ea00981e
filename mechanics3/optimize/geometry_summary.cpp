/*
 * Walks the bond table of a molecule, measures each bond length, angle and torsion, and pools the
 * values whose atom types, bond characters and ring mark agree. The text that describes such a
 * class is also its key in the samples map, so whatever is formatted into the key decides what is
 * averaged together. The add methods fill the map, with an optional line per item, and publish
 * must come last because it reads the finished sums. The entry points differ only in how the
 * request is spelled.
 */
#include "mechanics3/optimize/geometry_summary.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/geometry.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/typing/ring_queries.hpp"

#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>

namespace zq {
namespace {

/// The request of `printGeomInfo` as the host spells it.
enum class SummaryBits : int {
    Bonds = 0x1,
    Angles = 0x2,
    ListEach = 0xf0, ///< any of bits 4 to 7
};

// These characters become part of the sample keys, so bond types that share a character are
// pooled. Types outside the four named ones give '?' below code 10 and '>' from 10 up.
char bondCharacter(BondType type)
{
    switch (type) {
    case BondType::Single:
        return '-';
    case BondType::Double:
        return '=';
    case BondType::Triple:
        return '#';
    case BondType::Aromatic:
        return 'a';
    default:
        return code(type) < 10 ? '?' : '>';
    }
}

// A path in a ring of 6 gives '6' and one in no ring gives a blank. Rings of 9 or more share '*',
// which keeps the mark to one character and pools them.
char sizeCharacter(const PathRings& rings)
{
    return rings.smallest == noRing  ? ' '
           : rings.smallestSize <= 8 ? static_cast<char>('0' + rings.smallestSize)
                                     : '*';
}

// Keeps running sums, so the single values need no storage. The mean divides by count and so needs
// at least one value; the callers ensure this by adding a value in the same statement that creates
// the entry.
struct Sample {
    int count = 0;
    double sum = 0, sumOfSquares = 0;

    void add(double value)
    {
        ++count;
        sum += value;
        sumOfSquares += value * value;
    }
    double mean() const { return sum / count; }
    // This is the deviation over the whole population: 1.0 and 1.2 have mean 1.1 and mean square
    // 1.22, so the result is the root of 0.01, or 0.1. Rounding can push the difference slightly
    // below zero for equal values, and the clamp then prevents a NaN.
    double deviation() const { return std::sqrt(std::max(0.0, sumOfSquares / count - square(mean()))); }
};

class Summary {
public:
    Summary(const _MMFFprops& record, std::span<const Vec3> points, bool listing)
        : ff(record), xyz(points), listEach(listing)
    {
    }

    void addBonds()
    {
        forEachBond([&](int number, int a, int b) {
            const double length = distance(xyz[a], xyz[b]);
            const char ring = sizeCharacter(ringsOf({a, b}));
            if (listEach)
                ZQ_printf(" Bond %3d : %5s %c %5s %c  %12.4f\n", number, label(a), bond(a, b), label(b), ring,
                          length);
            samples[strprintf("Bond %d %c %d : %c", type(a), bond(a, b), type(b), ring)].add(length);
        });
    }

    void addAngles()
    {
        if (listEach)
            ZQ_printf("\nAngle Summary:\n");
        int number = 0;
        for (int vertex = 0; vertex < ff.nAtoms; ++vertex) {
            const std::span<const Neighbour> around = bonds.neighbours(vertex);
            // Pairing each neighbour only with later ones yields each angle once: four neighbours
            // give six angles. For the last neighbour the subspan is empty.
            for (std::size_t i = 0; i < around.size(); ++i)
                for (const Neighbour& other : around.subspan(i + 1))
                    addAngle(++number, around[i].atom, vertex, other.atom);
        }
    }

    void addTorsions()
    {
        if (listEach)
            ZQ_printf("\nBond Distance Summary:\n");
        int number = 0;
        forEachBond([&](int bondNumber, int b, int c) {
            int aboutBond = 0;
            for (const Neighbour& a : bonds.neighbours(b))
                for (const Neighbour& d : bonds.neighbours(c))
                    if (a.atom != c && d.atom != b && d.atom != a.atom)
                        addTorsion({++number, bondNumber, ++aboutBond}, a.atom, b, c, d.atom);
        });
    }

    void publish() const
    {
        ZQ_printf("\nGeometry Summary\n");
        // The map is ordered by text, so angles come before bonds and "|Torsion|" comes last. Type
        // numbers sort as characters too: "Bond 10" precedes "Bond 2".
        for (int number = 1; const auto& [text, sample] : samples) {
            const double row[] = {static_cast<double>(number), static_cast<double>(sample.count),
                                  sample.mean(), sample.deviation()};
            appendRow(ff.mol->propDict, "MM_GEOM_SUM", row);
            ZQ_printf(" Summary: %2d %35s %12.8f +- %12.8f [%3d]\n", ++number, text.c_str(), sample.mean(),
                      sample.deviation(), sample.count);
        }
    }

private:
    const char* label(int atom) const { return ff.mol->labels[atom].c_str(); }
    int type(int atom) const { return ff.atomTypes[atom]; }
    char bond(int a, int b) const { return bondCharacter(bonds.type(a, b)); }

    PathRings ringsOf(std::initializer_list<int> path) const
    {
        constexpr int anySize = 0;
        return ff.rings.rings.empty() ? PathRings{} : ringsOfPath(ff.rings, path, anySize);
    }

    template <class Visit>
    void forEachBond(Visit visit) const
    {
        // A bond appears among the neighbours of both its atoms, and the comparison keeps the
        // visit from the lower index. addBonds and addTorsions share this order, so the bond
        // number in a torsion line matches the bond listing.
        for (int a = 0, number = 0; a < ff.nAtoms; ++a)
            for (const Neighbour& b : bonds.neighbours(a))
                if (b.atom > a)
                    visit(++number, a, b.atom);
    }

    void addAngle(int number, int a, int b, int c)
    {
        const double degrees = toDegrees(bondAngle(xyz[a], xyz[b], xyz[c]));
        const PathRings rings = ringsOf({a, b, c});
        // The test for noRing must come first, as smallest is used as an index right after it. A
        // ring that is not minimal replaces its size with '-', which keeps such angles in a class
        // of their own.
        const bool hasChord =
            rings.smallest != noRing && !isRingMinimal(ff.rings.rings[rings.smallest], bonds);
        const char ring = hasChord ? '-' : sizeCharacter(rings);
        if (listEach)
            ZQ_printf("Angle %3d : %5s %c %5s %c %5s %c  %12.3f\n", number, label(a), bond(a, b), label(b),
                      bond(b, c), label(c), ring, degrees);
        samples[strprintf("Angle %d %c %d %c %d : %c", type(a), bond(a, b), type(b), bond(b, c), type(c),
                          ring)]
            .add(degrees);
    }

    /// `numbers` count all torsions, the bonds, and the torsions about this bond.
    void addTorsion(std::array<int, 3> numbers, int a, int b, int c, int d)
    {
        const double degrees = toDegrees(dihedralAngle(xyz[a], xyz[b], xyz[c], xyz[d]));
        const PathRings rings = ringsOf({a, b, c, d});
        // Marks a path that lies in a ring while its two overlapping angles have different
        // smallest rings, as can happen around fused rings. One ring size would not describe both
        // halves.
        const bool halvesDiffer =
            rings.smallest != noRing && ringsOf({a, b, c}).smallest != ringsOf({b, c, d}).smallest;
        const char ring = halvesDiffer ? '~' : sizeCharacter(rings);
        if (listEach)
            ZQ_printf("Torsion %4d %3d.%d : %5s %5s %c %5s %5s %c %12.2f\n", numbers[0], numbers[1],
                      numbers[2], label(a), label(b), bond(b, c), label(c), label(d), ring, degrees);
        // The sign is dropped for the average only: +60 and -60 pool to 60 instead of cancelling
        // to 0, while the listing above keeps it.
        samples[strprintf("|Torsion| %d %d %c %d %d : %c", type(a), type(b), bond(b, c), type(c), type(d),
                          ring)]
            .add(std::abs(degrees));
    }

    const _MMFFprops& ff;
    // Initialized from ff, so it has to stay declared after it.
    const BondTable& bonds = ff.mol->bondTable;
    const std::span<const Vec3> xyz;
    const bool listEach;
    std::map<std::string, Sample> samples;
};

} // namespace

void summariseGeometry(const _MMFFprops& ff, std::span<const Vec3> xyz, SummaryRequest request)
{
    Summary summary(ff, xyz, request.listEach);
    if (request.bonds)
        summary.addBonds();
    if (request.angles)
        summary.addAngles();
    if (request.bonds || request.angles)
        summary.addTorsions();
    summary.publish();
}

void printGeomInfo(int flags, std::span<const Vec3> xyz, const _MMFFprops& ff)
{
    // A request of 0x21 asks for bonds with the listing, and 0x10 alone prints just the heading,
    // because the listing bits select nothing to measure.
    const auto asked = [flags](SummaryBits bits) { return (flags & static_cast<int>(bits)) != 0; };
    summariseGeometry(ff, xyz,
                      {.bonds = asked(SummaryBits::Bonds),
                       .angles = asked(SummaryBits::Angles),
                       .listEach = asked(SummaryBits::ListEach)});
}

} // namespace zq
