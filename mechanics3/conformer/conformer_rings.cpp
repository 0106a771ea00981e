#include "mechanics3/conformer/conformer_rings.hpp"

#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/conformer/bond_lists.hpp"
#include "mechanics3/conformer/move_lists.hpp"

#include <initializer_list>
#include <utility>

namespace zq {
namespace {

constexpr int smallestRingSize = 3;
constexpr std::size_t maxRingsOfAtom = 3;

/// A depth-first search for a way back to the start of a path.
class RingSearch {
public:
    RingSearch(const Structure& structure, std::initializer_list<int> start)
        : structure_(structure), start_(start), barred_(structure.natoms())
    {
        for (int atom : start)
            barred_[atom] = true;
    }

    /// Keeps later searches off the ring, but for its first atom's two neighbours.
    void avoid(const ConformerRing& ring)
    {
        for (int position = 2; position < ring.size() - 1; ++position)
            barred_[ring[position]] = true;
    }

    /// The first ring of at most `limit` atoms.
    std::optional<ConformerRing> find(int limit)
    {
        limit_ = limit;
        path_ = start_;
        marked_ = barred_;
        if (buildRing() != Outcome::Closed)
            return std::nullopt;
        return ConformerRing{path_};
    }

    /// Replaces the ring by ever smaller ones, of which only those up to `limit` atoms are sought.
    ConformerRing shrink(ConformerRing ring, int limit)
    {
        while (ring.size() > smallestRingSize) {
            std::optional<ConformerRing> smaller = find(std::min(ring.size() - 1, limit));
            if (!smaller)
                break;
            ring = std::move(*smaller);
        }
        return ring;
    }

private:
    enum class Outcome { Closed, TooLong, DeadEnd };

    /// A dead end stays marked; an atom that was merely too far along may yet serve a shorter path.
    Outcome buildRing()
    {
        if (std::ssize(path_) > limit_)
            return Outcome::TooLong;
        const int atom = path_.back();
        Outcome outcome = Outcome::DeadEnd;
        for (int bond : structure_.bondLists[atom]) {
            const int next = structure_.bonds[bond].otherAtom(atom);
            if (next == path_.front() && std::ssize(path_) >= smallestRingSize)
                return Outcome::Closed;
            if (marked_[next])
                continue;
            marked_[next] = true;
            path_.push_back(next);
            const Outcome branch = buildRing();
            if (branch == Outcome::Closed)
                return branch;
            path_.pop_back();
            if (branch == Outcome::TooLong) {
                marked_[next] = false;
                outcome = branch;
            }
        }
        return outcome;
    }

    const Structure& structure_;
    std::vector<int> start_, path_;
    std::vector<bool> barred_, marked_;
    int limit_ = 0;
};

/// Closes the ring through every bond that joins two of its atoms other than the first.
void cutAtChords(const Structure& structure, std::vector<int>& atoms)
{
    for (int position = 1; position < std::ssize(atoms) - 2; ++position)
        for (const Neighbour& neighbour : bondedTo(structure, atoms[position])) {
            const auto next = atoms.begin() + position + 1;
            if (const auto across = std::find(next, atoms.end(), neighbour.atom); across != atoms.end())
                atoms.erase(next, across);
        }
}

ConformerRing startingAt(const ConformerRing& ring, int position)
{
    ConformerRing turned{ring.atoms};
    std::ranges::rotate(turned.atoms, turned.atoms.begin() + position);
    return turned;
}

void printFirstRings(const MmMolecule& m, int atom, const std::vector<ConformerRing>& found)
{
    ZQ_printf(" Found first %3d rings on atom %3d '%4s' [%d ", static_cast<int>(found.size()), atom + 1,
              m.labels[atom].c_str(), found.front().size());
    for (const ConformerRing& ring : std::span(found).subspan(1))
        ZQ_printf(",%d", ring.size());
    ZQ_printf("]\n");
}

/// `known` is the record that the atom had before, and those after it; the last is the new one.
void printExtraRing(const MmMolecule& m, std::span<const ConformerRing> known)
{
    const int atom = known.back()[0];
    ZQ_printf(" found extra ring for atom %3d %4s size=%3d", atom + 1, m.labels[atom].c_str(),
              known.back().size());
    if (known.size() > 1) {
        ZQ_printf(" {%2d", known.front().size());
        for (const ConformerRing& ring : known.subspan(1))
            if (ring[0] == atom)
                ZQ_printf(",%2d", ring.size());
        ZQ_printf(")");
    }
    ZQ_printf("\n");
}

std::vector<ConformerRing> ringsFromEachAtom(const MmMolecule& m)
{
    std::vector<ConformerRing> records;
    std::vector<int> limits(m.natoms(), m.natoms());
    for (int atom = 0; atom < m.natoms(); ++atom) {
        const std::vector<ConformerRing> found = findRingsC(m, atom, limits[atom]);
        if (found.empty())
            continue;
        for (int member : found.front().atoms)
            limits[member] = std::min(limits[member], found.front().size());
        records.insert(records.end(), found.begin(), found.end());
        if (ringTraceLevel(m) > 1)
            printFirstRings(m, atom, found);
    }
    return records;
}

/// Gives each atom up to two records of rings that were found from other atoms.
void shareRings(const MmMolecule& m, std::vector<ConformerRing>& records)
{
    constexpr int none = -1;
    const int foundCount = static_cast<int>(records.size());
    std::vector<int> known(m.natoms(), none);
    std::vector<bool> served(m.natoms());
    for (int index = 0; index < foundCount; ++index)
        known[records[index][0]] = index;

    for (int index = 0; index < foundCount; ++index)
        for (int position = 1; position < records[index].size(); ++position) {
            const int atom = records[index][position];
            if (served[atom] || (known[atom] != none && sameRing(records[known[atom]], records[index])))
                continue;
            records.push_back(startingAt(records[index], position));
            if (known[atom] == none)
                known[atom] = static_cast<int>(records.size()) - 1;
            else
                served[atom] = true;
            if (ringTraceLevel(m) > 0)
                printExtraRing(m, std::span(records).subspan(known[atom]));
        }
}

const ConformerRing* firstRingHolding(MmMolecule& m, int a, int b)
{
    if (const ConformerRings* rings = ringsOf(m))
        for (const ConformerRing& ring : rings->records)
            if (ring.contains(a) && ring.contains(b))
                return &ring;
    return nullptr;
}

} // namespace

const ConformerRing* ConformerRings::getRing(int atom) const
{
    for (const ConformerRing& ring : records)
        if (ring.atoms.front() == atom)
            return &ring;
    return nullptr;
}

ConformerRing* ConformerRings::getRing(int atom)
{
    return const_cast<ConformerRing*>(std::as_const(*this).getRing(atom));
}

const ConformerRing* ConformerRings::getSmallestRing(int atom) const
{
    const ConformerRing* smallest = nullptr;
    for (const ConformerRing& ring : records)
        if ((!smallest || ring.size() < smallest->size()) && ring.contains(atom))
            smallest = &ring;
    return smallest;
}

SmallestRings ConformerRings::getSmallestRings(int atom) const
{
    SmallestRings kept;
    for (const ConformerRing& ring : records) {
        if (ring.atoms.front() != atom)
            continue;
        const auto nested = std::ranges::find_if(kept, [&](auto* old) { return isRingSubRing(*old, ring); });
        if (nested != kept.end()) {
            if (ring.size() >= (*nested)->size())
                continue;
            kept.erase(nested);
        }
        kept.insert(std::ranges::upper_bound(kept, ring.size(), {}, &ConformerRing::size), &ring);
        if (kept.size() > maxRingsOfAtom)
            kept.pop_back();
    }
    return kept;
}

int createRings(MmMolecule& m)
{
    if (!hasBondLists(m)) {
        ZQ_printf("DEBUG: bondlist not created\n");
        return missingStructure;
    }
    freeRings(m);
    std::vector<ConformerRing> records = ringsFromEachAtom(m);
    shareRings(m, records);
    moveListsOf(m).rings = ConformerRings{std::move(records)};
    return 1;
}

ConformerRings* ringsOf(MmMolecule& m)
{
    std::optional<ConformerRings>& rings = moveListsOf(m).rings;
    if (!rings)
        createRings(m);
    return rings ? &*rings : nullptr;
}

void freeRings(MmMolecule& m)
{
    moveListsOf(m).rings.reset();
    moveListsOf(m).ringFlips.clear();
}

std::vector<ConformerRing> findRingsC(const Structure& structure, int atom, int limit)
{
    constexpr int shrinkLimit = 10, furtherRingExcess = 2;
    if (bondCountOf(structure, atom) < 2)
        return {};
    RingSearch search(structure, {atom});
    std::optional<ConformerRing> ring = search.find(limit);
    if (!ring)
        return {};
    cutAtChords(structure, ring->atoms);
    std::vector<ConformerRing> found{search.shrink(std::move(*ring), shrinkLimit)};
    if (found.front().size() == smallestRingSize)
        return found;

    const int furtherLimit = found.front().size() + furtherRingExcess;
    while (found.size() < maxRingsOfAtom) {
        search.avoid(found.back());
        if (!(ring = search.find(furtherLimit)))
            break;
        found.push_back(std::move(*ring));
    }
    if (found.size() > 1 && found[1].size() < found[0].size())
        std::swap(found[0], found[1]);
    return found;
}

std::optional<ConformerRing> findBondRing(const Structure& structure, int a, int b)
{
    if (!structure.bondTable.bonded(a, b))
        return std::nullopt;
    RingSearch search(structure, {a, b});
    std::optional<ConformerRing> ring = search.find(structure.natoms());
    if (ring)
        ring = search.shrink(*ring, structure.natoms());
    return ring;
}

ConformerRing* findBondRing_OLD(const MmMolecule& m, int a, int b)
{
    return guardedOr<ConformerRing*>(nullptr, [&]() -> ConformerRing* {
        if (m.hasAtom(a))
            for (const ConformerRing& ring : findRingsC(m, a, m.natoms()))
                if (ring[1] == b || ring[-1] == b)
                    return new ConformerRing(ring);
        return nullptr;
    });
}

void freeRing(ConformerRing* ring)
{
    delete ring;
}

bool sameRing(const ConformerRing& a, const ConformerRing& b)
{
    const auto start = std::ranges::find(b.atoms, a[0]);
    if (a.size() != b.size() || start == b.atoms.end())
        return false;
    const int offset = static_cast<int>(start - b.atoms.begin());
    bool forward = true, backward = true;
    for (int position = 1; position < a.size(); ++position) {
        forward = forward && a[position] == b[offset + position];
        backward = backward && a[position] == b[offset - position];
    }
    return forward || backward;
}

bool isRingSubRing(const ConformerRing& a, const ConformerRing& b)
{
    if (a.size() < b.size())
        return isRingSubRing(b, a);
    return std::ranges::all_of(b.atoms, [&](int atom) { return a.contains(atom); });
}

const ConformerRing* atomInRing(MmMolecule& m, int atom)
{
    return firstRingHolding(m, atom, atom);
}

const ConformerRing* bondInRing(MmMolecule& m, const MmBond& bond)
{
    return firstRingHolding(m, bond.atom1, bond.atom2);
}

int ringTraceLevel(const MmMolecule& m)
{
    return m.printLevel > 2 ? m.printLevel - 2 : m.printSlots.level(PrintTopic::Rings);
}

} // namespace zq
