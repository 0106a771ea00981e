/*
 * Fills a molecule's per-atom arrays, which run in parallel and must keep one length and one
 * order, and translates between that order and the host's. Two maps carry the translation:
 * atomRemap leads from a host index to ours, atomRemapInverse back, and an index past the end of a
 * map stands for itself. Moving the frozen atoms reorders the arrays and both maps together.
 * Changes that touch more than positions or labels set ffStale.
 */
#include "mechanics3/molecule/atoms.hpp"

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/molecule/hints.hpp"
#include "mechanics3/molecule/spare_buffers.hpp"

#include <zqmin/records/pair_list.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>
#include <tuple>
#include <vector>

namespace zq {
namespace {

bool acceptsAtom(const MmMolecule& m, int atom)
{
    // The hard limit is reported at any message level, a smaller capacity only when messages are
    // on.
    if (atom >= m.maxAtoms && m.maxAtoms == PairList::atomLimit)
        ZQ_printf("ERROR: a molecule cannot have more than %d atoms\n", PairList::atomLimit);
    if (atom >= m.maxAtoms && m.messageLevel() > 0)
        ZQ_printf("Atom count exceeded %d >= %d (%d)\n", toHostId(atom), m.maxAtoms, m.natoms());
    return atom >= 0 && atom < m.maxAtoms;
}

/// As "%s%d" writes it, into the label's own room: a label is made for every atom a host sets.
void writeDefaultLabel(std::string& label, int element, int atom)
{
    // The symbol may fill at most 16 characters, which leaves 16 for the number; an int needs no
    // more than 11, so to_chars cannot run out of room.
    char text[32];
    char* end = text;
    for (const char* symbol = elementSymbol(element); *symbol != '\0' && end != text + 16; ++symbol)
        *end++ = *symbol;
    end = std::to_chars(end, std::end(text), toHostId(atom)).ptr;
    label.assign(text, end);
}

void setLabel(Atoms& atoms, int atom, std::optional<std::string_view> given)
{
    std::string& label = atoms.labels[atom];
    // An old label that is empty or starts with a blank counts as unset. The default is built from
    // the stored atomic number, so that must be set before this call.
    if (given && !given->empty())
        label = squeezed(*given, Atoms::labelWidth - 1);
    else if (given || label.empty() || label.front() == ' ')
        writeDefaultLabel(label, atoms.atomicNumbers[atom], atom);
}

/// As `resizeAtoms` does for one more atom: a host sets its atoms one after the other.
void appendAtom(Atoms& atoms)
{
    // An array left out here would fall out of step with the others, which are indexed by the same
    // atom.
    atoms.atomicNumbers.push_back(0);
    atoms.labels.emplace_back();
    atoms.movable.push_back(freeAtom);
    atoms.hintCodes.push_back(hint::none);
    atoms.xyz.emplace_back();
}

void startRemap(Atoms& atoms)
{
    // Both maps start as the identity over the full capacity, not just the present atoms, so atoms
    // added later already have entries.
    atoms.atomRemap.resize(atoms.maxAtoms + 1);
    std::iota(atoms.atomRemap.begin(), atoms.atomRemap.end(), 0);
    atoms.atomRemapInverse = atoms.atomRemap;
}

} // namespace

void reserveAtoms(Structure& structure, int maxAtoms)
{
    Structure fresh;
    takeSpareBuffers(fresh);
    // Set before the reservations below, which read it.
    fresh.maxAtoms = std::min(maxAtoms, PairList::atomLimit);
    // Each atom a host sets grows these; room for all at once saves a copy at every doubling.
    fresh.xyz.reserve(fresh.maxAtoms);
    fresh.atomicNumbers.reserve(fresh.maxAtoms);
    fresh.labels.reserve(fresh.maxAtoms);
    fresh.movable.reserve(fresh.maxAtoms);
    fresh.hintCodes.reserve(fresh.maxAtoms);
    fresh.bonds.reserve(fresh.bondCapacity());
    fresh.bondLists.reset(fresh.maxAtoms);
    fresh.bondTable.reset(fresh.maxAtoms);
    // The hint strings outlive the emptying, and must be taken before the assignment below
    // overwrites their owner.
    fresh.hintStrings = std::move(structure.hintStrings);
    structure = std::move(fresh);
}

bool acceptsElement(int atomicNumber)
{
    if (isKnownElement(atomicNumber))
        return true;
    ZQ_printf("ERROR: atomic number %d is outside the element table (0 to %d)\n", atomicNumber,
              lastKnownElement);
    return false;
}

bool refusePosition(Vec3 position)
{
    ZQ_printf("ERROR: coordinates must be finite numbers (%g %g %g)\n", position.x, position.y, position.z);
    return false;
}

std::string defaultLabel(int element, int atom)
{
    std::string label;
    writeDefaultLabel(label, element, atom);
    return label;
}

Status setAtom(MmMolecule& m, int atom, const AtomInput& input)
{
    // Refused before anything is touched, so a failure leaves the molecule as it was.
    if (!acceptsAtom(m, atom))
        return Status::Failed;
    // With 5 atoms, index 5 is appended, while index 8 resizes to 9 and leaves 5 to 7 as gaps to
    // be set later.
    if (atom == m.natoms()) {
        appendAtom(m);
        m.ffStale = true;
    } else if (atom > m.natoms()) {
        m.resizeAtoms(atom + 1);
        m.ffStale = true;
    }

    const auto identity = [&] {
        return std::tuple(m.atomicNumbers[atom], m.hintCodes[atom], m.movable[atom]);
    };
    // The tuple holds copies, not references, so this is a true snapshot. The position is not part
    // of it: moving an existing atom does not make the force field stale.
    const auto before = identity();
    m.atomicNumbers[atom] = input.element;
    m.xyz[atom] = input.position;
    m.movable[atom] = input.movable.value_or(m.movable[atom]);
    if (!input.hint.empty())
        addHint(atom, input.hint, m);
    if (identity() != before)
        m.ffStale = true;
    setLabel(m, atom, input.label);
    return Status::Ok;
}

int atomByLabel(const Atoms& atoms, std::string_view label)
{
    const auto found = std::ranges::find(atoms.labels, label);
    return found == atoms.labels.end() ? noAtom : static_cast<int>(found - atoms.labels.begin());
}

int hostIndexOf(const Atoms& atoms, int atom)
{
    // Without a map our index is the host's; an entry below noAtom is reported as noAtom.
    return atom < std::ssize(atoms.atomRemapInverse) ? std::max(atoms.atomRemapInverse[atom], noAtom) : atom;
}

std::vector<int> atomsInHostOrder(const Atoms& atoms)
{
    std::vector<int> order(atoms.natoms());
    std::iota(order.begin(), order.end(), 0);
    const auto placeOf = [&](int atom) {
        const int host = hostIndexOf(atoms, atom);
        // The largest int sorts atoms without a host index last, and the stable sort keeps them in
        // our order. Host indices {2, 0, noAtom, 1} give the order {1, 3, 0, 2}.
        return host == noAtom ? std::numeric_limits<int>::max() : host;
    };
    std::ranges::stable_sort(order, {}, placeOf);
    return order;
}

std::vector<double> atomMatrixInHostOrder(const Atoms& atoms, std::span<const double> ours)
{
    const std::vector<int> order = atomsInHostOrder(atoms);
    const std::size_t dimension = 3 * order.size();
    if (ours.size() != dimension * dimension)
        return {};
    // Splits a row into its atom and its x, y or z: with the order {1, 3, 0, 2}, host row 4 is y
    // of the second atom, our atom 3, hence our row 10.
    const auto ourRow = [&](std::size_t row) { return 3 * std::size_t(order[row / 3]) + row % 3; };
    std::vector<double> host(ours.size());
    for (std::size_t row = 0; row < dimension; ++row)
        for (std::size_t col = 0; col < dimension; ++col)
            host[row * dimension + col] = ours[ourRow(row) * dimension + ourRow(col)];
    return host;
}

std::vector<int> hostPlaces(std::span<const int> hostOrder)
{
    std::vector<int> places(hostOrder.size());
    // Inverts the permutation: {1, 3, 0, 2} becomes {2, 0, 3, 1}. The values serve as indices, so
    // each must lie below the size.
    for (int place = 0; place < std::ssize(hostOrder); ++place)
        places[hostOrder[place]] = place;
    return places;
}

AtomRange freezeRange(const MmJobOpts& opts, int count)
{
    // The last atom is capped at the count, so 3 to 99 among 10 atoms becomes 2 to 9, both ends
    // included. A first atom of 0 or a reversed range gives the empty range.
    const AtomRange range{fromHostId(opts.freezeFirst), fromHostId(std::min(opts.freezeLast, count))};
    return range.first >= 0 && range.size() > 0 ? range : AtomRange{};
}

void moveFrozenAtomsToEnd(MmMolecule& m)
{
    const int count = m.natoms();
    const AtomRange range = freezeRange(m.jobOpts, count);
    // The range names places in the order before the move, so a second pass would freeze and move
    // other atoms.
    if (range.size() == 0 || m.frozenAtomsMoved)
        return;
    if (m.atomRemap.empty())
        startRemap(m);

    // Marked before the rotation, so that the flags travel with their atoms.
    std::fill_n(m.movable.begin() + range.first, range.size(), frozenAtom);
    const auto moveIfPresent = [&](auto& perAtom) {
        // Arrays that do not cover all atoms are skipped. Longer ones, such as the inverse map,
        // turn only their first `count` entries, and the spare ones behind stay put.
        if (std::ssize(perAtom) >= count)
            moveToEnd(std::span(perAtom).first(count), range);
    };
    const auto moveEach = [&](auto&... perAtom) { (moveIfPresent(perAtom), ...); };
    moveEach(m.xyz, m.atomicNumbers, m.labels, m.hintCodes, m.movable, m.atomRemapInverse,
             m.givenAtomicNumbers, m.atomMasses, m.dynamics.initialVelocities, m.folds.atomFolds);
    // Rebuilds the forward map from the inverse just rotated; atoms before the range have not
    // moved. Of 5 atoms with 1 and 2 frozen, the inverse becomes {0, 3, 4, 1, 2}, so host atom 3
    // is now our 1 and host atom 1 our 3.
    for (int atom = range.first; atom < count; ++atom)
        if (const int host = hostIndexOf(m, atom); host != noAtom && host < std::ssize(m.atomRemap))
            m.atomRemap[host] = atom;
    m.frozenAtomsMoved = true;
    m.ffStale = true;
}

} // namespace zq
