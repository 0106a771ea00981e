/*
 * Finds the rings in which one to four given atoms lie, using the ring lists that a RingDS keeps
 * for each atom. ringsOfPath and, for two atoms or more, the isring456 pair lead to searchRings,
 * which turns away paths that cannot run along a ring, follows the rest round the rings of their
 * first atom and gathers the finds in a PathRings. isring asks only for common membership, and
 * isRingMinimal reads the bonds instead of the lists.
 */
#include "mechanics3/typing/ring_queries.hpp"

#include <algorithm>
#include <limits>
#include <span>
#include <utility>

namespace zq {
namespace {

/// The rings through an atom; none for an atom beyond the table, as a force field that perceives no rings
/// leaves it empty.
const AtomRings& ringsThrough(const RingDS& rings, int atom)
{
    // Static, because callers receive a reference that has to outlive the call.
    static const AtomRings none;
    return atom >= 0 && atom < std::ssize(rings.ringsOfAtom) ? rings.ringsOfAtom[atom] : none;
}

bool lists(const AtomRings& listed, int ring)
{
    return std::find(listed.begin(), listed.end(), ring) != listed.end();
}

/// How many atoms of `path`, from its start, follow one another round the ring in one direction.
std::size_t lengthAlong(const Ring& ring, std::span<const int> path)
{
    const int size = ring.size();
    int position = static_cast<int>(std::ranges::find(ring.atoms, path[0]) - ring.atoms.begin());
    // Going backwards is a step of size - 1 modulo the size, so the position never turns negative:
    // in a six-ring, position 0 moves to (0 + 5) % 6 = 5. Where path[1] is no ring neighbour of
    // path[0], the first comparison fails and the length stays 1. The path needs two atoms, the
    // first of them in the ring.
    const int step = ring.atoms[(position + 1) % size] == path[1] ? 1 : size - 1;
    std::size_t length = 1;
    for (; length < path.size(); ++length) {
        position = (position + step) % size;
        if (ring.atoms[position] != path[length])
            break;
    }
    return length;
}

int* firstOfSize(PathRings& found, int size)
{
    int* const slots[] = {&found.ring3, &found.ring4, &found.ring5, &found.ring6};
    return size >= 3 && size <= 6 ? slots[size - 3] : nullptr;
}

void nameSmallest(const RingDS& rings, PathRings& found)
{
    // A ring of three to six atoms gets into `other` only when its own slot is taken, so this
    // order meets the smallest size first.
    for (int ring : {found.ring3, found.ring4, found.ring5, found.ring6, found.other})
        if (ring != noRing) {
            found.smallest = ring;
            found.smallestSize = rings.rings[ring].size();
            return;
        }
}

/// The last three-ring through all of the three atoms.
int sharedThreeRing(const RingDS& rings, std::span<const int, 3> atoms)
{
    int shared = noRing;
    for (int ring : ringsThrough(rings, atoms[0]))
        if (rings.rings[ring].size() == 3 && lists(ringsThrough(rings, atoms[1]), ring) &&
            lists(ringsThrough(rings, atoms[2]), ring))
            shared = ring;
    return shared;
}

/// Only a path whose atoms all lie in rings runs along one. A dihedral also reports a three-ring that holds
/// the three atoms at either end, so it needs its middle atoms and one of its ends in rings.
bool mayLieInRings(const RingDS& rings, std::span<const int> path)
{
    const auto inRing = [&](int atom) { return !ringsThrough(rings, atom).empty(); };
    if (path.size() == 4)
        return inRing(path[1]) && inRing(path[2]) && (inRing(path[0]) || inRing(path[3]));
    return path.size() >= 2 && std::ranges::all_of(path, inRing);
}

PathRings searchRings(const RingDS& rings, std::span<const int> path, int maxSize)
{
    PathRings found;
    if (!mayLieInRings(rings, path))
        return found;

    const int limit = maxSize > 0 ? maxSize : std::numeric_limits<int>::max();
    const bool dihedral = path.size() == 4;
    int sizeToBeat = limit;
    for (int ring : ringsThrough(rings, path[0])) {
        const int size = rings.rings[ring].size();
        // While the best of the others has more than six atoms, a still larger ring cannot
        // displace it and is passed over uncounted. Once a second five-ring has brought sizeToBeat
        // down to 5, a six-ring is still followed, since it may be the first for ring6.
        if (size > limit || (sizeToBeat > 6 && size > sizeToBeat))
            continue;
        const std::size_t length = lengthAlong(rings.rings[ring], path);
        // This comes before the length test below, which drops a three-ring that holds just the
        // first three atoms.
        if (dihedral && size == 3 && length >= 3)
            found.ring3 = ring;
        if (length < path.size())
            continue;
        ++found.count;
        if (int* first = firstOfSize(found, size); first && *first == noRing) {
            *first = ring;
        } else if (size < sizeToBeat) {
            found.other = ring;
            found.otherSize = sizeToBeat = size;
        }
    }
    // The far end is tried only when the near end gave nothing. This also serves a dihedral whose
    // first atom is in no ring, for which the loop above did not run.
    if (dihedral && found.ring3 == noRing)
        found.ring3 = sharedThreeRing(rings, path.last<3>());
    nameSmallest(rings, found);
    return found;
}

} // namespace

PathRings ringsOfPath(const RingDS& rings, std::initializer_list<int> path, int maxSize)
{
    return searchRings(rings, {path.begin(), path.size()}, maxSize);
}

int isring(const RingDS& rings, int a, int b, int c)
{
    int smallest = noRing;
    for (int ring : ringsThrough(rings, a))
        if (lists(ringsThrough(rings, b), ring) && lists(ringsThrough(rings, c), ring) &&
            (smallest == noRing || rings.rings[ring].size() < rings.rings[smallest].size()))
            smallest = ring;
    return smallest;
}

bool isRingMinimal(const Ring& ring, const BondTable& bonds)
{
    const int size = ring.size();
    // The last atom can be left out: a chord has two ends, and at least one of them is visited
    // here. It also means that `next` needs no wrapping.
    for (int position = 0; position + 1 < size; ++position) {
        const int next = ring.atoms[position + 1];
        const int previous = ring.atoms[(position + size - 1) % size];
        for (const Neighbour& neighbour : bonds.neighbours(ring.atoms[position]))
            if (neighbour.atom != next && neighbour.atom != previous && ring.contains(neighbour.atom))
                return false;
    }
    return true;
}

int isring456X(const RingDS& rings, int a, int b, int c, int d, int* out3, int* out4, int* out5, int* out6,
               int* outOther, int* outOtherSize, int maxSize, int* outSize, int* outRing)
{
    const int atoms[] = {a, b, c, d};
    const std::span<const int> path(atoms, std::ranges::find_if(atoms, [](int atom) { return atom < 0; }));
    PathRings found;
    if (path.size() >= 2)
        found = searchRings(rings, path, maxSize);
    else if (path.size() == 1)
        found.count = ringsThrough(rings, a).count;

    // Each non-null output is written even when nothing was found, with the defaults of PathRings.
    const std::pair<int*, int> outputs[] = {{out3, found.ring3},           {out4, found.ring4},
                                            {out5, found.ring5},           {out6, found.ring6},
                                            {outOther, found.other},       {outOtherSize, found.otherSize},
                                            {outSize, found.smallestSize}, {outRing, found.smallest}};
    for (auto [out, value] : outputs)
        if (out)
            *out = value;
    return found.count;
}

int isring456(const RingDS& rings, int a, int b, int c, int d, int* out3, int* out4, int* out5, int* out6,
              int* outSize, int* outRing)
{
    // With a limit of 8, a seven-ring can still come out through outSize and outRing, but an
    // eight-ring adds only to the count.
    return isring456X(rings, a, b, c, d, out3, out4, out5, out6, nullptr, nullptr, 8, outSize, outRing);
}

} // namespace zq
