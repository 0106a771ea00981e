#include "mechanics3/typing/rings.hpp"

#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/thread_keeps.hpp"
#include "mechanics3/typing/backbone_order.hpp"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <unordered_set>
#include <utility>

namespace zq {
namespace {

bool startsBefore(const Ring& a, const Ring& b)
{
    return std::tie(a.atoms[0], a.atoms[1], a.atoms[2]) < std::tie(b.atoms[0], b.atoms[1], b.atoms[2]);
}

struct RingHash {
    std::size_t operator()(const Ring& ring) const
    {
        std::uint64_t hash = ring.atoms.size();
        for (int atom : ring.atoms) {
            hash = (hash ^ static_cast<std::uint32_t>(atom)) * 0x9e3779b97f4a7c15ULL;
            hash ^= hash >> 32;
        }
        return static_cast<std::size_t>(hash);
    }
};

/// A depth-first search that also walks back into the atoms it has finished with, though no further than a
/// ring could reach. Every cycle shows up when the search is at the first of its atoms, and what is not part
/// of a ring system is walked once.
class RingSearch {
public:
    RingSearch(int atomCount, const BondTable& bonds, int maxRingSize)
        : bonds_(bonds), maxRingSize_(maxRingSize), buffers_(keptBuffers(ownBuffers_)),
          levels_(buffers_.levels), path_(buffers_.path), candidate_(buffers_.candidate)
    {
        levels_.assign(static_cast<std::size_t>(atomCount), unreached);
        path_.clear();
        path_.reserve(static_cast<std::size_t>(atomCount));
    }

    bool reached(int atom) const { return levels_[atom] != unreached; }

    /// Sorted by their first three atoms, and in the order they were found where those agree.
    std::vector<Ring> takeRings()
    {
        sortRings();
        seen_.clear();
        return std::move(rings_);
    }

    void walkFrom(int start)
    {
        enter(start, 0);
        while (!path_.empty()) {
            Step& step = path_.back();
            if (step.untried.empty()) {
                levels_[step.atom] = finished;
                path_.pop_back();
                continue;
            }
            const Neighbour next = std::exchange(step.untried, step.untried.subspan(1)).front();
            if (joinsRings(next.type))
                follow(next.atom, step.revisits);
        }
    }

private:
    // Any other level is a position on the path.
    static constexpr int unreached = -2, finished = -1;

    /// A stable sort; the few rings of most molecules are put in place one by one, without a buffer.
    void sortRings()
    {
        constexpr std::size_t insertedRings = 16;
        if (rings_.size() > insertedRings) {
            std::ranges::stable_sort(rings_, startsBefore);
            return;
        }
        for (auto next = rings_.begin(); next != rings_.end(); ++next) {
            auto place = next;
            while (place != rings_.begin() && startsBefore(*next, *(place - 1)))
                --place;
            std::rotate(place, next, next + 1);
        }
    }

    struct Step {
        int atom;
        int revisits; ///< finished atoms on the path up to here
        std::span<const Neighbour> untried;
    };

    /// The search's working space, which a thread keeps from one molecule to the next.
    struct Buffers {
        std::vector<int> levels;
        std::vector<Step> path;
        Ring candidate;
    };

    /// The thread's buffers, or `own` once the thread has begun to destroy what it keeps.
    static Buffers& keptBuffers(Buffers& own)
    {
        if (threadKeepsGone)
            return own;
        thread_local KeptByThread<Buffers> kept;
        return threadKeepsGone ? own : kept;
    }

    void enter(int atom, int revisits)
    {
        levels_[atom] = static_cast<int>(path_.size());
        path_.push_back({atom, revisits, bonds_.neighbours(atom)});
    }

    void follow(int atom, int revisits)
    {
        const int level = levels_[atom];
        if (level == unreached) {
            // An atom of one bond leads only back to the path, so it is finished as soon as it is reached.
            if (bonds_.degree(atom) > 1)
                enter(atom, 0);
            else
                levels_[atom] = finished;
        } else if (level == finished) {
            if (revisits + 1 < maxRingSize_ && bonds_.degree(atom) > 1)
                enter(atom, revisits + 1);
        } else if (const std::ptrdiff_t cycleSize = std::ssize(path_) - level;
                   cycleSize >= 3 && cycleSize <= maxRingSize_) {
            keep(std::span(path_).subspan(static_cast<std::size_t>(level)));
        }
    }

    void keep(std::span<const Step> cycle)
    {
        std::vector<int>& atoms = candidate_.atoms;
        atoms.resize(cycle.size());
        std::ranges::transform(cycle, atoms.begin(), &Step::atom);
        std::ranges::rotate(atoms, std::ranges::min_element(atoms));
        if (atoms.back() < atoms[1])
            std::reverse(atoms.begin() + 1, atoms.end());

        if (!isNew(candidate_))
            return;
        // Most molecules with a ring have a few: room for them at once, rather than a move at each.
        constexpr std::size_t fewRings = 4;
        if (rings_.empty())
            rings_.reserve(fewRings);
        rings_.push_back(candidate_);
    }

    /// A densely bonded graph has tens of thousands of cycles, each found several times: a sorted insert
    /// would shift the list for every new one, so a set takes over from a walk through the few found.
    bool isNew(const Ring& ring)
    {
        constexpr std::size_t walkedRings = 32;
        if (seen_.empty()) {
            if (rings_.size() < walkedRings)
                return std::ranges::find(rings_, ring.atoms, &Ring::atoms) == rings_.end();
            seen_.insert(rings_.begin(), rings_.end());
        }
        return seen_.insert(ring).second;
    }

    const BondTable& bonds_;
    int maxRingSize_;
    Buffers ownBuffers_;
    Buffers& buffers_;
    std::vector<int>& levels_;
    std::vector<Step>& path_;
    Ring& candidate_;
    std::vector<Ring> rings_;                 ///< in the order they were found
    std::unordered_set<Ring, RingHash> seen_; ///< once there are many
};

void enterRing(AtomRings& entry, int index, std::span<const Ring> rings)
{
    const int size = rings[index].size();
    const auto isSmaller = [rings](int ringSize, int other) { return ringSize < rings[other].size(); };

    // Once the slots are full, the last is set aside for a largest ring.
    const bool full = entry.count == AtomRings::capacity;
    if (full && size > rings[entry.slots.back()].size()) {
        entry.slots.back() = index;
        return;
    }
    const auto sortedEnd = entry.slots.begin() + (full ? entry.count - 1 : entry.count);
    const auto place = std::upper_bound(entry.slots.begin(), sortedEnd, size, isSmaller);
    if (full && place == sortedEnd)
        return;
    std::shift_right(place, full ? sortedEnd : sortedEnd + 1, 1);
    *place = index;
    entry.count += !full;
}

void printAtomRun(std::span<const int> atoms, const TypingInput& input)
{
    constexpr std::size_t atomsPerLine = 15;
    for (std::size_t k = 0; k < atoms.size(); ++k) {
        if (k > 0 && k % atomsPerLine == 0)
            ZQ_printf("\n             :    ....  ");
        ZQ_printf(" %4s", input.label(atoms[k]));
    }
}

void printFragment(int number, const Fragment& fragment, std::span<const int> order, const TypingInput& input)
{
    const auto atoms = order.subspan(fragment.first, fragment.end - fragment.first);
    ZQ_printf("Fragment %3d : Backbone ", number);
    printAtomRun(atoms.first(fragment.backboneCount), input);
    if (fragment.backboneCount < std::ssize(atoms)) {
        ZQ_printf("\n             : Spinage  ");
        printAtomRun(atoms.subspan(fragment.backboneCount), input);
    }
    ZQ_printf(" [%d atoms]\n", static_cast<int>(atoms.size()));
}

void printRing(int number, const Ring& ring, const TypingInput& input)
{
    ZQ_printf("Ring %3d :", number);
    if (ring.size() > 9)
        ZQ_printf("<%2d>", ring.size());
    else if (ring.size() > 6)
        ZQ_printf(" <%d>", ring.size());
    else
        ZQ_printf("     ");
    for (int atom : ring.atoms)
        ZQ_printf(" %4s", input.label(atom));
    ZQ_printf("\n");
}

} // namespace

RingDS find_rings(std::span<const int> elements, const BondTable& bonds, int maxRingSize, AtomOrder order)
{
    const int atomCount = static_cast<int>(elements.size());
    RingDS found;
    RingSearch search(atomCount, bonds, maxRingSize);
    for (int atom = 0; atom < atomCount; ++atom)
        if (!search.reached(atom)) {
            ++found.fragmentCount;
            search.walkFrom(atom);
        }
    found.rings = search.takeRings();

    found.ringsOfAtom.resize(atomCount);
    for (int index = 0; index < std::ssize(found.rings); ++index)
        for (int atom : found.rings[index].atoms)
            enterRing(found.ringsOfAtom[atom], index, found.rings);

    if (order == AtomOrder::Backbone)
        orderByBackbone(elements, bonds, found);
    return found;
}

RingDS buildRingDS(const TypingInput& input, const BondTable& bonds)
{
    const TypingOptions& options = input.options;
    RingDS found = find_rings(input.elements, bonds, options.maxRingSize,
                              options.lineNotation ? AtomOrder::Backbone : AtomOrder::None);
    if (options.ringPrintLevel >= 1)
        ZQ_printf("\nFound %d rings and %d fragments.\n", static_cast<int>(found.rings.size()),
                  found.fragmentCount);
    if (options.ringPrintLevel >= 2)
        printRings(found, input);
    return found;
}

void printRings(const RingDS& found, const TypingInput& input)
{
    for (int k = 0; k < std::ssize(found.fragments); ++k)
        printFragment(k + 1, found.fragments[k], found.atomOrder, input);
    for (int k = 0; k < std::ssize(found.rings); ++k)
        printRing(k + 1, found.rings[k], input);
}

} // namespace zq
