// A list is taken a batch at a time: the pairs' data are gathered into columns, the potentials are
// evaluated down the columns in vector registers, and the derivatives are spread over the atoms.

#include "mechanics3/nonbonded/pair_kernels.hpp"

#include "ZQUtils/utils/same_bits.hpp"
#include "ZQUtils/utils/term_loops.hpp"
#include "ZQUtils/utils/wide_vectors.hpp"
#include "mechanics3/nonbonded/pair_list_work.hpp"
#include "mechanics3/nonbonded/periodic_box.hpp"
#include "mechanics3/nonbonded/polarisation.hpp"
#include "mechanics3/nonbonded/radial_forms.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace zq {
namespace {

/// Two numbers in a register.
using Twin = double __attribute__((vector_size(16), aligned(8)));

[[gnu::always_inline]] inline Twin loadTwin(const double* at)
{
    Twin t;
    std::memcpy(&t, at, sizeof t);
    return t;
}

struct Batch {
    static constexpr int capacity = 128;
    static constexpr int lanes = 8; ///< the columns are padded to a multiple of this
    using Column = double[capacity];

    /// After the last key, one above every key, so that a row ends there without a count.
    static constexpr PairList::Key endMark = std::numeric_limits<PairList::Key>::max();

    int count = 0;
    /// The batch's keys: those that `gather` copies, which end in the mark, or the list's own.
    const PairList::Key* keys = ownKeys;
    PairList::Key ownKeys[capacity + 1];
    /// The rows of kept pairs, which the list keeps: each row's lower atom and where its pairs end, and each
    /// pair's higher atom, as where its first coordinate lies among the coordinates taken as numbers. With
    /// none, the spreading finds the rows from the keys.
    int rowCount = 0;
    const int* rowAtoms = nullptr;
    const int* rowEnds = nullptr;
    const int* higherPlaces = nullptr;
    /// From the higher atom to the lower, with room for a whole register's padding after the last pair.
    alignas(64) double dx[capacity + lanes], dy[capacity + lanes], dz[capacity + lanes];
    /// The pairs' constants as `gather` puts them, apart from the batch: the potentials' loop reads
    /// them through pointers, and takes its vector path only when they lie outside the batch.
    struct Gathered {
        alignas(64) Column u, rStar, eps, tail0, tail1, tail2, buffered, seventh, bufferedSeventh;
    };
    Gathered* gathered = nullptr;

    /// Where the potentials read the pairs' constants: the gathered columns, or a list's kept ones.
    struct Constants {
        const double *u, *rStar, *eps, *tail0, *tail1, *tail2, *buffered, *seventh, *bufferedSeventh;
    } constants{};

    // The gradient on the lower atom is `pull` = `slope` d, and its Hessian block `curve` d d' + `slope` I.
    alignas(64) Column r, slope, curve;
    alignas(64) Column pullX, pullY, pullZ;

    Vec3 d(int k) const { return {dx[k], dy[k], dz[k]}; }
    Vec3 pull(int k) const { return {pullX[k], pullY[k], pullZ[k]}; }
    AtomPair atoms(int k) const { return PairList::pairOf(keys[k]); }
    /// The keys of a row of lower atom `a` lie below this.
    static constexpr PairList::Key rowLimit(int a) { return (a + 1) << PairList::atomBits; }
};

struct Model {
    PairForms forms;
    Cutoffs cutoffs;
    PeriodicBox box;
    double elecScale, vdwScale;
    double shortReach = cutoffs.shortReach();
};

/// What a pair takes from its two atoms. Null members stand for what the kernel does not use.
struct AtomData {
    std::span<const Vec3> xyz;
    const double* charges = nullptr;
    const VdwTable* vdw = nullptr;
    const int* movable = nullptr; ///< for passing over pairs of two frozen atoms

    AtomData(std::span<const Vec3> coordinates, const _MMFFprops& ff, PairForms forms) : xyz(coordinates)
    {
        if (forms != PairForms::VdwOnly && !ff.partialCharges.empty())
            charges = ff.partialCharges.data();
        if (!ff.vdw.empty())
            vdw = &ff.vdw;
        if (forms == PairForms::SixTwelve && ff.runFlags.has(RunFlag::Frozen))
            movable = ff.mol->movable.data();
    }
};

constexpr VdwPair noVdw{.rStar = 1};

void put(Batch& batch, int k, Vec3 d, double charges, const VdwPair& pair)
{
    batch.dx[k] = d.x, batch.dy[k] = d.y, batch.dz[k] = d.z;
    Batch::Gathered& to = *batch.gathered;
    to.u[k] = charges;
    to.rStar[k] = pair.rStar, to.eps[k] = pair.eps;
    to.tail0[k] = pair.tail[0], to.tail1[k] = pair.tail[1], to.tail2[k] = pair.tail[2];
    const auto powers = Buffered14_7::Powers::of(pair.rStar);
    to.buffered[k] = powers.buffered, to.seventh[k] = powers.seventh,
    to.bufferedSeventh[k] = powers.bufferedSeventh;
}

/// The keys come in rows that share their lower atom, whose position, charge and row of the van der Waals
/// table are looked up once for the row.
template <bool hasCharges, bool hasVdw, bool skipsFrozen>
[[gnu::always_inline]] inline int gatherRows(Batch& batch, std::span<const PairList::Key> keys,
                                             const AtomData& atoms)
{
    const Vec3* xyz = atoms.xyz.data();
    const int* classOf = hasVdw ? atoms.vdw->vdwClassOfAtom.data() : nullptr;
    int k = 0;
    for (std::size_t n = 0; n < keys.size();) {
        const int a = PairList::pairOf(keys[n]).i;
        const Vec3 at = xyz[a];
        const double charge = hasCharges ? atoms.charges[a] : 0;
        const VdwPair* row = hasVdw ? &atoms.vdw->ofClasses(classOf[a], 0) : nullptr;
        const bool frozen = skipsFrozen && atoms.movable[a] == frozenAtom;
        for (; n < keys.size() && PairList::pairOf(keys[n]).i == a; ++n) {
            const int b = PairList::pairOf(keys[n]).j;
            if (frozen && atoms.movable[b] == frozenAtom)
                continue;
            batch.ownKeys[k] = keys[n];
            put(batch, k++, at - xyz[b], hasCharges ? charge * atoms.charges[b] : 0,
                hasVdw ? row[classOf[b]] : noVdw);
        }
    }
    return k;
}

template <bool hasCharges, bool hasVdw>
[[gnu::always_inline]] inline int gatherRows(Batch& batch, std::span<const PairList::Key> keys,
                                             const AtomData& atoms)
{
    return atoms.movable ? gatherRows<hasCharges, hasVdw, true>(batch, keys, atoms)
                         : gatherRows<hasCharges, hasVdw, false>(batch, keys, atoms);
}

ZQ_WIDE_VECTORS void gather(Batch& batch, std::span<const PairList::Key> keys, const AtomData& atoms)
{
    int k = atoms.charges ? (atoms.vdw ? gatherRows<true, true>(batch, keys, atoms)
                                       : gatherRows<true, false>(batch, keys, atoms))
                          : (atoms.vdw ? gatherRows<false, true>(batch, keys, atoms)
                                       : gatherRows<false, false>(batch, keys, atoms));
    batch.ownKeys[k] = Batch::endMark;
    batch.keys = batch.ownKeys;
    batch.rowCount = 0;
    for (batch.count = k; k % Batch::lanes != 0; ++k)
        put(batch, k, {1, 0, 0}, 0, noVdw);
    const Batch::Gathered& from = *batch.gathered;
    batch.constants = {from.u,     from.rStar,    from.eps,     from.tail0,          from.tail1,
                       from.tail2, from.buffered, from.seventh, from.bufferedSeventh};
}

/// A longer list is gathered as it stands: its constants would take twenty-three times its room.
constexpr int mostKeptPairs = 1 << 16;

/// Only the entries that the pairs read are compared: with the same classes and the same shape of table,
/// no other entry can reach the constants. Their bits are gathered into one word of differences, with no
/// branch for each entry.
ZQ_WIDE_VECTORS bool sameEntries(const PairConstants& kept, const VdwTable& vdw)
{
    if (kept.tableSize != vdw.pairs.size() || kept.classCount != static_cast<std::size_t>(vdw.nVdwClasses))
        return false;
    // An entry's bits are four words in a register and a fifth.
    using Words = std::uint64_t __attribute__((vector_size(32), aligned(8)));
    static_assert(sizeof(VdwPair) == sizeof(Words) + sizeof(std::uint64_t));
    const auto* values = reinterpret_cast<const unsigned char*>(kept.entryValues().data());
    const auto* table = reinterpret_cast<const unsigned char*>(vdw.pairs.data());
    Words differs{};
    std::uint64_t differ = 0;
    const auto compare = [&](const unsigned char* was, int offset) {
        const unsigned char* now = table + offset;
        Words was4, now4;
        std::uint64_t was1, now1;
        std::memcpy(&was4, was, sizeof(Words));
        std::memcpy(&now4, now, sizeof(Words));
        std::memcpy(&was1, was + sizeof(Words), sizeof(was1));
        std::memcpy(&now1, now + sizeof(Words), sizeof(now1));
        differs |= was4 ^ now4;
        differ |= was1 ^ now1;
    };
    const std::span<const int> offsets = kept.entryOffsets();
    std::size_t n = 0;
    for (; n + 2 <= offsets.size(); n += 2, values += 2 * sizeof(VdwPair)) {
        compare(values, offsets[n]);
        compare(values + sizeof(VdwPair), offsets[n + 1]);
    }
    if (n < offsets.size())
        compare(values, offsets[n]);
    differ |= differs[0] | differs[1] | differs[2] | differs[3];
    return differ == 0;
}

bool isMadeFrom(const PairConstants& kept, const PairList& pairs, const _MMFFprops& ff)
{
    return sameBits(kept.keys(), pairs.keys()) &&
           sameBits(kept.charges(), std::span<const double>(ff.partialCharges)) &&
           sameBits(kept.classes(), std::span<const int>(ff.vdw.vdwClassOfAtom)) && sameEntries(kept, ff.vdw);
}

/// The entries of a larger table are all compared.
constexpr std::size_t mostMarkedEntries = 4096;

/// A list keeps where its entries begin among the table's bytes as ints, so the table of a list that keeps
/// its constants has at most this many entries.
constexpr std::size_t mostKeptEntries = std::numeric_limits<int>::max() / sizeof(VdwPair);

/// Notes where in the table the pairs read their entries, and then puts where they begin among the table's
/// bytes, each once and in rising order, after the kept integers, and the entries after the kept numbers.
class EntriesRead {
public:
    explicit EntriesRead(const VdwTable& vdw) : table(vdw.pairs), marked(table.size() <= mostMarkedEntries) {}

    void note(std::size_t place)
    {
        if (marked && place < table.size()) {
            std::uint64_t& word = read[place / wordBits];
            const std::uint64_t bit = std::uint64_t{1} << place % wordBits;
            if ((word & bit) == 0) {
                word |= bit;
                ++count;
            }
        }
    }

    /// Returns how many.
    std::size_t keep(decltype(PairConstants::integers)& integers,
                     decltype(PairConstants::numbers)& numbers) const
    {
        const std::size_t kept = marked ? count : table.size();
        std::size_t n = integers.size(), value = numbers.size();
        integers.resize(n + kept);
        numbers.resize(value + kept * PairConstants::tableWidth);
        const auto add = [&](std::size_t place) {
            integers[n++] = static_cast<int>(place * sizeof(VdwPair));
            std::memcpy(&numbers[value], &table[place], sizeof(VdwPair));
            value += PairConstants::tableWidth;
        };
        if (!marked) {
            for (std::size_t place = 0; place < table.size(); ++place)
                add(place);
            return kept;
        }
        // The marked places in rising order, a word's lowest first.
        for (std::size_t w = 0; w * wordBits < table.size(); ++w)
            for (std::uint64_t bits = read[w]; bits != 0; bits &= bits - 1)
                add(w * wordBits + static_cast<std::size_t>(std::countr_zero(bits)));
        return kept;
    }

private:
    static constexpr std::size_t wordBits = 64;

    std::span<const VdwPair> table;
    bool marked;
    std::size_t count = 0; ///< of the entries marked
    std::array<std::uint64_t, mostMarkedEntries / wordBits> read{};
};

/// Where an atom's first coordinate lies among the coordinates taken as numbers.
constexpr int numbersBefore(int atom)
{
    return atom * 3;
}
static_assert(sizeof(Vec3) == 3 * sizeof(double));

/// Notes at `to` the rows that each batch of the list reaches, with where their pairs end counted from the
/// batch's first pair: a batch begins in the first row that ends beyond its first pair, and each row that
/// it reaches ends where the next begins.
void keepBatchRows(PairConstants& kept, const int* rowAtoms, const int* rowEnds, int* to)
{
    int* const starts = to;
    int* const atoms = starts + kept.batches + 1;
    int* const ends = atoms + kept.batchRows;
    int written = 0;
    std::size_t row = 0;
    for (std::size_t batch = 0; batch < kept.batches; ++batch) {
        const auto first = static_cast<int>(batch * Batch::capacity);
        const int count = std::min(Batch::capacity, static_cast<int>(kept.pairs) - first);
        starts[batch] = written;
        while (rowEnds[row] <= first)
            ++row;
        for (std::size_t r = row;; ++r) {
            atoms[written] = rowAtoms[r];
            ends[written++] = std::min(rowEnds[r] - first, count);
            if (rowEnds[r] >= first + count)
                break;
        }
    }
    starts[kept.batches] = written;
}

/// The columns end with padding that matches what `gather` puts after a batch's last pair.
[[gnu::noinline]] void makeConstants(PairConstants& kept, const PairList& pairs, const _MMFFprops& ff)
{
    const auto keys = pairs.keys();
    std::size_t rows = 0;
    for (std::size_t n = 0; n < keys.size(); ++n)
        rows += n == 0 || PairList::pairOf(keys[n]).i != PairList::pairOf(keys[n - 1]).i;
    kept.made = true;
    kept.insideLastTime.reset();
    kept.blocksFound = false;
    kept.pairs = keys.size(), kept.rows = rows;
    kept.charged = ff.partialCharges.size(), kept.classed = ff.vdw.vdwClassOfAtom.size();
    kept.tableSize = ff.vdw.pairs.size(), kept.classCount = static_cast<std::size_t>(ff.vdw.nVdwClasses);
    kept.stride = (keys.size() + Batch::lanes - 1) / Batch::lanes * Batch::lanes;
    // A row that a batch's end cuts is counted again in the next batch.
    constexpr std::size_t capacity = Batch::capacity;
    kept.batches = (keys.size() + capacity - 1) / capacity;
    kept.batchRows = rows;
    for (std::size_t cut = capacity; cut < keys.size(); cut += capacity)
        kept.batchRows += PairList::pairOf(keys[cut]).i == PairList::pairOf(keys[cut - 1]).i;

    // Room for the entries read, at most the whole table, so that neither array moves when they are added.
    const std::size_t listed =
        5 * kept.pairs + kept.classed + 2 * rows + kept.batches + 1 + 2 * kept.batchRows;
    kept.integers.reserve(listed + kept.tableSize);
    kept.integers.resize(listed);
    int* const integers = kept.integers.data();
    std::ranges::copy(keys, integers);
    std::ranges::copy(ff.vdw.vdwClassOfAtom, integers + kept.pairs);
    int* const partners = integers + kept.pairs + kept.classed;
    int* const rowAtoms = partners + kept.pairs;
    int* const rowEnds = rowAtoms + rows;
    int* const lowerPlaces = rowEnds + rows + kept.pairs;
    int* const higherPlaces = lowerPlaces + kept.pairs;

    // The potentials' loop reads the columns in whole vector registers.
    constexpr std::size_t lineLength = 64 / sizeof(double);
    const std::size_t heading = kept.charged,
                      columnsEnd = heading + lineLength + PairConstants::count * kept.stride;
    kept.numbers.reserve(columnsEnd + kept.tableSize * PairConstants::tableWidth);
    kept.numbers.resize(columnsEnd);
    const auto address = reinterpret_cast<std::uintptr_t>(kept.numbers.data() + heading);
    kept.columnsStart = heading + (64 - address % 64) % 64 / sizeof(double);
    std::ranges::copy(ff.partialCharges, kept.numbers.data());
    double* column[PairConstants::count];
    const auto onePowers = Buffered14_7::Powers::of(noVdw.rStar);
    const double padding[PairConstants::count] = {
        0, noVdw.rStar, 0, 0, 0, 0, onePowers.buffered, onePowers.seventh, onePowers.bufferedSeventh};
    const int* const classOf = ff.vdw.vdwClassOfAtom.data();
    EntriesRead read(ff.vdw);
    for (int c = 0; c < PairConstants::count; ++c) {
        column[c] = const_cast<double*>(kept[PairConstants::Column(c)]);
        std::fill(column[c] + kept.pairs, column[c] + kept.stride, padding[c]);
    }
    int row = -1;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const auto [a, b] = PairList::pairOf(keys[n]);
        partners[n] = b;
        lowerPlaces[n] = numbersBefore(a), higherPlaces[n] = numbersBefore(b);
        if (row < 0 || rowAtoms[row] != a)
            rowAtoms[++row] = a;
        rowEnds[row] = static_cast<int>(n + 1);
        read.note(static_cast<std::size_t>(classOf[a] * ff.vdw.nVdwClasses + classOf[b]));
    }
    keepBatchRows(kept, rowAtoms, rowEnds, higherPlaces + kept.pairs);
    // The numbers in a loop of their own, with their columns and sources at hand.
    const double* const charges = ff.partialCharges.data();
    const VdwPair* const table = ff.vdw.pairs.data();
    const int classes = ff.vdw.nVdwClasses;
    double *const products = column[PairConstants::Charges], *const rStar = column[PairConstants::RStar],
                  *const eps = column[PairConstants::Eps], *const tail0 = column[PairConstants::Tail0],
                  *const tail1 = column[PairConstants::Tail1], *const tail2 = column[PairConstants::Tail2],
                  *const buffered = column[PairConstants::Buffered],
                  *const seventh = column[PairConstants::Seventh],
                  *const bufferedSeventh = column[PairConstants::BufferedSeventh];
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const auto [a, b] = PairList::pairOf(keys[n]);
        const VdwPair pair = table[classOf[a] * classes + classOf[b]];
        products[n] = charges[a] * charges[b];
        rStar[n] = pair.rStar, eps[n] = pair.eps;
        tail0[n] = pair.tail[0], tail1[n] = pair.tail[1], tail2[n] = pair.tail[2];
        const auto powers = Buffered14_7::Powers::of(pair.rStar);
        buffered[n] = powers.buffered, seventh[n] = powers.seventh,
        bufferedSeventh[n] = powers.bufferedSeventh;
    }
    kept.entries = read.keep(kept.integers, kept.numbers);
}

/// The constants of `pairs`, or null while they are not kept: the first time that the list is seen, and
/// the first time again after it, the charges or the table have changed. A single evaluation then makes
/// nothing that it does not use.
PairConstants* constantsOf(const PairList& pairs, const _MMFFprops& ff, PairListWork& work)
{
    auto& kept = work.pairConstants;
    auto found = std::ranges::find(kept, &pairs, &PairConstants::list);
    if (found != kept.end()) {
        if (found->made ? isMadeFrom(*found, pairs, ff) : found->pairs == pairs.keys().size()) {
            if (!found->made)
                makeConstants(*found, pairs, ff);
            return &*found;
        }
    } else {
        found = kept.begin() + static_cast<std::ptrdiff_t>(work.nextPairConstants++ % kept.size());
        found->list = &pairs;
    }
    found->made = false;
    found->pairs = pairs.keys().size();
    return nullptr;
}

/// Rows of fewer pairs than this on average are gathered a pair at a time, since looking up a row costs
/// more than its pairs save.
constexpr std::size_t pairsOfLongRows = 4;

/// Puts the vectors `d0` and `d1` between the atoms of pairs `k` and `k + 1`, their x and y given as twins.
[[gnu::always_inline]] inline void putTwo(Batch& batch, int k, Twin d0, Twin d1, double z0, double z1)
{
    const Twin x = __builtin_shufflevector(d0, d1, 0, 2), y = __builtin_shufflevector(d0, d1, 1, 3);
    std::memcpy(&batch.dx[k], &x, sizeof x);
    std::memcpy(&batch.dy[k], &y, sizeof y);
    batch.dz[k] = z0, batch.dz[k + 1] = z1;
}

/// Only the vectors between the atoms depend on where they are; the potentials read the rest from the
/// list's constants, from the pair at `first` on, and the spreading the rows that the list keeps for the
/// batch. The same numbers as `gather`. Two pairs are taken at a time, each atom's x and y in one register:
/// the same differences.
ZQ_WIDE_VECTORS void gatherKept(Batch& batch, std::span<const PairList::Key> keys,
                                std::span<const Vec3> atoms, const PairConstants& constants,
                                std::size_t first)
{
    const double* const numbers = &atoms.data()->x;
    const int* const higher = constants.higherPlaces() + first;
    const int count = static_cast<int>(keys.size());
    const std::size_t batchIndex = first / Batch::capacity;
    const int* const starts = constants.batchRowStarts();
    const int rowsBefore = starts[batchIndex];
    batch.rowCount = starts[batchIndex + 1] - rowsBefore;
    batch.rowAtoms = constants.batchRowAtoms() + rowsBefore;
    batch.rowEnds = constants.batchRowEnds() + rowsBefore;
    batch.higherPlaces = higher;
    batch.keys = keys.data();
    int k = 0;
    if (constants.pairs < pairsOfLongRows * constants.rows) {
        const int* const lower = constants.lowerPlaces() + first;
        for (; k + 2 <= count; k += 2) {
            const double *a0 = numbers + lower[k], *b0 = numbers + higher[k];
            const double *a1 = numbers + lower[k + 1], *b1 = numbers + higher[k + 1];
            putTwo(batch, k, loadTwin(a0) - loadTwin(b0), loadTwin(a1) - loadTwin(b1), a0[2] - b0[2],
                   a1[2] - b1[2]);
        }
        for (; k < count; ++k) {
            const double *a = numbers + lower[k], *b = numbers + higher[k];
            batch.dx[k] = a[0] - b[0], batch.dy[k] = a[1] - b[1], batch.dz[k] = a[2] - b[2];
        }
    } else {
        for (int r = 0; r < batch.rowCount; ++r) {
            const double* const at = numbers + numbersBefore(batch.rowAtoms[r]);
            const Twin axy = loadTwin(at);
            const double az = at[2];
            const int end = batch.rowEnds[r];
            for (; k + 2 <= end; k += 2) {
                const double *b0 = numbers + higher[k], *b1 = numbers + higher[k + 1];
                putTwo(batch, k, axy - loadTwin(b0), axy - loadTwin(b1), az - b0[2], az - b1[2]);
            }
            if (k < end) {
                const double* b = numbers + higher[k];
                const Twin d = axy - loadTwin(b);
                batch.dx[k] = d[0], batch.dy[k] = d[1], batch.dz[k] = az - b[2];
                ++k;
            }
        }
    }
    // The padding that `gather` puts, in whole registers: what lies beyond it is not read.
    batch.count = k;
    for (int pad = 0; pad < Batch::lanes; ++pad)
        batch.dx[k + pad] = 1, batch.dy[k + pad] = 0, batch.dz[k + pad] = 0;
    const auto column = [&](PairConstants::Column c) { return constants[c] + first; };
    batch.constants = {column(PairConstants::Charges),
                       column(PairConstants::RStar),
                       column(PairConstants::Eps),
                       column(PairConstants::Tail0),
                       column(PairConstants::Tail1),
                       column(PairConstants::Tail2),
                       column(PairConstants::Buffered),
                       column(PairConstants::Seventh),
                       column(PairConstants::BufferedSeventh)};
}

/// The vectors between the pairs' atoms, as their nearest images where the box repeats, and their lengths.
/// Returns whether every pair of the batch, padding included, is short of both cut-offs.
template <bool repeats>
[[gnu::always_inline]] inline bool measurePairs(Batch& batch, const Model& model, int padded)
{
    // As wide as a distance, so that the loop runs in whole vector registers.
    std::uint64_t beyond = 0;
    // One comparison a pair: short of both cut-offs is short of this.
    const double reach = model.shortReach;
    for (int k = 0; k < padded; ++k) {
        Vec3 d = batch.d(k);
        if constexpr (repeats) {
            d = model.box.nearestImage(d);
            batch.dx[k] = d.x, batch.dy[k] = d.y, batch.dz[k] = d.z;
        }
        const double r = std::sqrt(normSquared(d)) + leastDistance;
        batch.r[k] = r;
        beyond |= r <= reach ? 0 : 1;
    }
    return beyond == 0;
}

/// The van der Waals form short of the cut-offs, with the powers of R* of the pair's constants where it
/// takes them.
template <class Vdw>
[[gnu::always_inline]] inline Radial innerVdw(double r, double rStar, double eps,
                                              const Buffered14_7::Powers& powers)
{
    if constexpr (std::is_same_v<Vdw, Buffered14_7>)
        return Vdw::at(r, rStar, eps, powers);
    else
        return Vdw::at(r, rStar, eps);
}

/// With `inside`, every pair is short of both cut-offs, and the tail and the smoothing, which would give the
/// same numbers there, are passed over. With `measures` the pairs are measured in the same loop, as
/// measurePairs measures them without a box, on the guess that every pair is short of both: if one is not,
/// `sum` is left as it was and false returned, and the batch must be measured and evaluated again.
template <class Vdw, class Coulomb, Derivatives level, bool inside, bool measures>
[[gnu::always_inline]] inline bool evaluateColumns(Batch& batch, const Model model, int padded,
                                                   PairEnergy& sum)
{
    const double* __restrict u = batch.constants.u;
    const double* __restrict rStar = batch.constants.rStar;
    const double* __restrict eps = batch.constants.eps;
    const double* __restrict tail0 = batch.constants.tail0;
    const double* __restrict tail1 = batch.constants.tail1;
    const double* __restrict tail2 = batch.constants.tail2;
    [[maybe_unused]] const double* __restrict buffered = batch.constants.buffered;
    [[maybe_unused]] const double* __restrict seventh = batch.constants.seventh;
    [[maybe_unused]] const double* __restrict bufferedSeventh = batch.constants.bufferedSeventh;
    double elecSum = 0, vdwSum = 0, virial = 0;
    std::uint64_t beyond = 0;
    [[maybe_unused]] const double reach = model.shortReach;
#pragma omp simd reduction(+ : elecSum, vdwSum, virial) reduction(| : beyond)
    for (int k = 0; k < padded; ++k) {
        double r;
        if constexpr (measures) {
            r = std::sqrt(normSquared(batch.d(k))) + leastDistance;
            batch.r[k] = r;
            beyond |= r <= reach ? 0 : 1;
        } else {
            r = batch.r[k];
        }
        const double charges = model.elecScale * u[k];
        const Radial elec = inside ? model.cutoffs.coulombInside<Coulomb>(r, charges)
                                   : model.cutoffs.coulombAt<Coulomb>(r, charges);
        const Radial vdw =
            model.vdwScale *
            (inside ? model.cutoffs.vdwInside(r, innerVdw<Vdw>(r, rStar[k], eps[k],
                                                               {buffered[k], seventh[k], bufferedSeventh[k]}))
                    : model.cutoffs.vdwAt<Vdw>(r, rStar[k], eps[k], {tail0[k], tail1[k], tail2[k]}));
        elecSum += elec.e;
        vdwSum += vdw.e;
        if constexpr (level >= Derivatives::Gradient) {
            const double inverse = 1 / r, slope = (elec.d1 + vdw.d1) * inverse;
            virial += slope * r * r;
            batch.pullX[k] = slope * batch.dx[k], batch.pullY[k] = slope * batch.dy[k];
            batch.pullZ[k] = slope * batch.dz[k];
            // Only the Hessian's blocks read the slope again.
            if constexpr (level == Derivatives::Hessian) {
                batch.slope[k] = slope;
                batch.curve[k] = (elec.d2 + vdw.d2 - slope) * inverse * inverse;
            }
        }
    }
    if (measures && beyond != 0)
        return false;
    sum = {sum.elec + elecSum, sum.vdw + vdwSum, sum.virial + virial};
    return true;
}

template <Derivatives level, bool inside, bool measures = false>
[[gnu::always_inline]] inline bool evaluateForms(Batch& batch, const Model& model, int padded,
                                                 PairEnergy& sum)
{
    switch (model.forms) {
    case PairForms::VdwOnly:
        return evaluateColumns<LennardJones, PlainCoulomb, level, inside, measures>(batch, model, padded,
                                                                                    sum);
    case PairForms::Buffered:
        return evaluateColumns<Buffered14_7, BufferedCoulomb, level, inside, measures>(batch, model, padded,
                                                                                       sum);
    case PairForms::SixTwelve:
        return evaluateColumns<LennardJones18, PlainCoulomb, level, inside, measures>(batch, model, padded,
                                                                                      sum);
    }
    return false;
}

/// Returns whether every pair of the batch is short of both cut-offs. With `guessInside` a batch outside
/// any box is first taken as such, measured in the loop that evaluates it.
template <Derivatives level>
[[gnu::always_inline]] inline bool evaluateLevel(Batch& batch, const Model& model, PairEnergy& sum,
                                                 bool guessInside)
{
    const int padded = (batch.count + Batch::lanes - 1) / Batch::lanes * Batch::lanes;
    const bool repeats = model.box.repeats();
    if (guessInside && !repeats) {
        if (evaluateForms<level, true, true>(batch, model, padded, sum))
            return true;
    } else {
        const bool inside =
            repeats ? measurePairs<true>(batch, model, padded) : measurePairs<false>(batch, model, padded);
        if (inside) {
            evaluateForms<level, true>(batch, model, padded, sum);
            return true;
        }
    }
    // Without a box the image leaves a finite vector as it is, but makes an infinite one NaN, and so its
    // energy; a batch short of the cut-offs has no such vector.
    if (!repeats)
        measurePairs<true>(batch, model, padded);
    evaluateForms<level, false>(batch, model, padded, sum);
    return false;
}

ZQ_WIDEST_VECTORS bool evaluate(Batch& batch, const Model& model, Derivatives level, PairEnergy& sum,
                                bool guessInside)
{
    switch (level) {
    case Derivatives::None:
        return evaluateLevel<Derivatives::None>(batch, model, sum, guessInside);
    case Derivatives::Gradient:
        return evaluateLevel<Derivatives::Gradient>(batch, model, sum, guessInside);
    case Derivatives::Hessian:
        return evaluateLevel<Derivatives::Hessian>(batch, model, sum, guessInside);
    }
    return false;
}

/// A relative bound is a multiple of the pair's R*. The 6-12 kernels read R* for every pair; the others
/// only short of VDW2, and take it as 0 beyond, where a relative up test always passes and a relative down
/// test never does.
void noteClassChanges(const Batch& batch, const Model& model, const ClassBounds bounds)
{
    const bool rStarBeyondVdw2 = model.forms == PairForms::SixTwelve;
    const auto limit = [&](double bound, int k) {
        if (bound >= 0)
            return bound;
        const bool read = rStarBeyondVdw2 || batch.r[k] < model.cutoffs.vdw2;
        return -bound * (read ? batch.constants.rStar[k] : 0);
    };
    for (int k = 0; k < batch.count; ++k) {
        if (batch.r[k] < limit(bounds.lower, k))
            bounds.downList->add(batch.atoms(k).i, batch.atoms(k).j);
        else if (bounds.upper != 0 && batch.r[k] > limit(bounds.upper, k))
            bounds.upList->add(batch.atoms(k).i, batch.atoms(k).j);
    }
}

// Pairs come in rows that share their lower atom, whose sum stays in registers. The pulls were formed with
// the potentials, so that spreading them only adds, and its sums do not depend on the machine.

/// Calls `row(a, pairs)` for each row of the batch, with its lower atom, where `pairs(pair)` calls
/// `pair(k, place)` for each of the row's pairs with where its higher atom's first coordinate lies among
/// the coordinates taken as numbers: by the rows that the gather noted, or by the keys, whose rows end at
/// the mark after the last.
template <class Row>
[[gnu::always_inline]] inline void forRows(const Batch& batch, Row row)
{
    if (batch.rowCount > 0) {
        // Held apart from the batch, which the gradient's stores might otherwise reach.
        const int rowCount = batch.rowCount;
        const int *const rowAtoms = batch.rowAtoms, *const rowEnds = batch.rowEnds,
                         *const higherPlaces = batch.higherPlaces;
        for (int r = 0, k = 0; r < rowCount; ++r) {
            const int end = rowEnds[r];
            row(rowAtoms[r], [&](auto pair) {
                for (; k < end; ++k)
                    pair(k, higherPlaces[k]);
            });
        }
        return;
    }
    for (int k = 0; k < batch.count;) {
        const int a = batch.atoms(k).i;
        const PairList::Key rowEnd = Batch::rowLimit(a);
        row(a, [&](auto pair) {
            for (; batch.keys[k] < rowEnd; ++k)
                pair(k, numbersBefore(batch.atoms(k).j));
        });
    }
}

/// The vector of the atom whose first number lies at `place` among the vectors' numbers.
[[gnu::always_inline]] inline Vec3& vectorAt(Vec3* vectors, int place)
{
    return *reinterpret_cast<Vec3*>(&vectors->x + place);
}

/// The first number of that atom's block, where an atom has nine numbers for three.
[[gnu::always_inline]] inline double* blockAt(Mat3* blocks, int place)
{
    return &(*blocks)[0].x + 3 * static_cast<std::ptrdiff_t>(place);
}

ZQ_WIDE_VECTORS void spreadGradient(const Batch& batch, std::span<Vec3> gradient)
{
    Vec3* const to = gradient.data();
    forRows(batch, [&](int a, auto pairs) {
        Vec3 rowSum;
        pairs([&](int k, int place) {
            rowSum += batch.pull(k);
            vectorAt(to, place) -= batch.pull(k);
        });
        to[a] += rowSum;
    });
}

/// Steps through a row of the Hessian map beside a row of pairs, since both are in rising order.
class BlockCursor {
public:
    explicit BlockCursor(const HessMap& layout)
        : nbrs(layout.hessNbrs.data()), rowStart(layout.hessRowStart.data()), scratch(layout.scratchBlock())
    {
    }

    int blockOf(int a, int b)
    {
        if (a != row) {
            row = a;
            block = rowStart[a];
            rowEnd = rowStart[a + 1];
        }
        while (block < rowEnd && nbrs[block] < b)
            ++block;
        return block < rowEnd && nbrs[block] == b ? block : scratch;
    }

private:
    const int* nbrs;
    const int* rowStart;
    int scratch;
    int row = -1, block = 0, rowEnd = 0;
};

/// The pair's Hessian block, `curve` d d' + `slope` I, as the nine numbers of a Mat3 in a row: the first
/// four, the next four and the last.
struct WideBlock {
    using Wide = double __attribute__((vector_size(32), aligned(8)));
    Wide head, middle;
    double last;

    [[gnu::always_inline]] void operator+=(const WideBlock& b)
    {
        head += b.head, middle += b.middle, last += b.last;
    }

    [[gnu::always_inline]] static void addTo(double* at, const WideBlock& b)
    {
        *reinterpret_cast<Wide*>(at) += b.head;
        *reinterpret_cast<Wide*>(at + 4) += b.middle;
        at[8] += b.last;
    }

    [[gnu::always_inline]] static void subtractFrom(double* at, const WideBlock& b)
    {
        *reinterpret_cast<Wide*>(at) -= b.head;
        *reinterpret_cast<Wide*>(at + 4) -= b.middle;
        at[8] -= b.last;
    }
};

/// The blocks of a batch's pairs, formed four pairs at a time down the columns and turned into rows. Every
/// number is formed as in the plain loop, product and sum alike: the numbers off the diagonal add a zero.
class BatchBlocks {
public:
    using Wide = WideBlock::Wide;

    static constexpr int width = sizeof(Wide) / sizeof(double);

    [[gnu::always_inline]] explicit BatchBlocks(const Batch& batch)
    {
        for (int k = 0; k < batch.count; k += width) {
            Wide zz;
            formFour(batch, k, &heads[k], &middles[k], zz);
            std::memcpy(&lasts[k], &zz, sizeof zz);
        }
    }

    /// The blocks of pairs `k` to `k + 3`: their first four numbers, their next four and their last ones.
    [[gnu::always_inline]] static void formFour(const Batch& batch, int k, Wide* heads, Wide* middles,
                                                Wide& lasts)
    {
        const Wide zero{};
        Wide dx, dy, dz, curve, slope;
        std::memcpy(&dx, &batch.dx[k], sizeof dx);
        std::memcpy(&dy, &batch.dy[k], sizeof dy);
        std::memcpy(&dz, &batch.dz[k], sizeof dz);
        std::memcpy(&curve, &batch.curve[k], sizeof curve);
        std::memcpy(&slope, &batch.slope[k], sizeof slope);
        const Wide cx = curve * dx, cy = curve * dy, cz = curve * dz;
        rows(heads, cx * dx + slope, cx * dy + zero, cx * dz + zero, cy * dx + zero);
        rows(middles, cy * dy + slope, cy * dz + zero, cz * dx + zero, cz * dy + zero);
        lasts = cz * dz + slope;
    }

    [[gnu::always_inline]] WideBlock operator[](int k) const { return {heads[k], middles[k], lasts[k]}; }

private:
    static_assert(Batch::lanes % width == 0, "the columns are padded to whole registers");

    /// Four columns of four pairs each become the four pairs' rows.
    [[gnu::always_inline]] static void rows(Wide* to, const Wide& a, const Wide& b, const Wide& c,
                                            const Wide& d)
    {
        using Lanes = long long __attribute__((vector_size(32)));
        const Wide ab0 = __builtin_shuffle(a, b, Lanes{0, 4, 2, 6}),
                   ab1 = __builtin_shuffle(a, b, Lanes{1, 5, 3, 7});
        const Wide cd0 = __builtin_shuffle(c, d, Lanes{0, 4, 2, 6}),
                   cd1 = __builtin_shuffle(c, d, Lanes{1, 5, 3, 7});
        to[0] = __builtin_shuffle(ab0, cd0, Lanes{0, 1, 4, 5});
        to[1] = __builtin_shuffle(ab1, cd1, Lanes{0, 1, 4, 5});
        to[2] = __builtin_shuffle(ab0, cd0, Lanes{2, 3, 6, 7});
        to[3] = __builtin_shuffle(ab1, cd1, Lanes{2, 3, 6, 7});
    }

    Wide heads[Batch::capacity], middles[Batch::capacity];
    alignas(32) double lasts[Batch::capacity];
};

static_assert(sizeof(Mat3) == 9 * sizeof(double));

/// Where a block's first number lies among the blocks' numbers.
constexpr std::ptrdiff_t blockNumbersBefore(int block)
{
    return static_cast<std::ptrdiff_t>(block) * 9;
}

/// Where the batch's pairs have their blocks, as the first of their numbers among the blocks' numbers:
/// found by a cursor through the map, or read from those that the list keeps, from the batch's first pair
/// on.
struct SearchedBlocks {
    const Batch& batch;
    BlockCursor& cursor;
    [[gnu::always_inline]] std::ptrdiff_t operator()(int k, int a)
    {
        return blockNumbersBefore(cursor.blockOf(a, batch.atoms(k).j));
    }
};

struct KeptBlocks {
    const int* blocks;
    [[gnu::always_inline]] int operator()(int k, int) const { return blocks[k]; }
};

/// Spreads the gradient too, in the same pass and with the sums of spreadGradient. Each block is formed
/// once, as nine numbers in three registers, and added where it goes in the order of the plain loop.
template <bool offDiagonal, class Blocks>
[[gnu::always_inline]] inline void spreadBlocks(const Batch& batch, Vec3* __restrict gradient,
                                                Mat3* __restrict diagonal, Mat3* __restrict offDiagonals,
                                                Blocks blockOf)
{
    const BatchBlocks blocks(batch);
    forRows(batch, [&](int a, auto pairs) {
        Vec3 pullSum;
        WideBlock rowSum{};
        pairs([&](int k, int place) {
            pullSum += batch.pull(k);
            vectorAt(gradient, place) -= batch.pull(k);
            const WideBlock block = blocks[k];
            rowSum += block;
            WideBlock::addTo(blockAt(diagonal, place), block);
            if constexpr (offDiagonal)
                WideBlock::subtractFrom(&(*offDiagonals)[0].x + blockOf(k, a), block);
        });
        gradient[a] += pullSum;
        WideBlock::addTo(&diagonal[a][0].x, rowSum);
    });
}

/// With `keptBlocks` the pairs' blocks are read there, else with `cursor` they are searched for; with
/// neither, the pairs have no blocks of their own.
/// spreadBlocks for the rows that the gather noted and the kept blocks: each four pairs' blocks are added
/// from the registers that they are formed in, with the sums of spreadBlocks in its order.
[[gnu::always_inline]] inline void spreadKeptBlocks(const Batch& batch, Vec3* __restrict gradient,
                                                    Mat3* __restrict diagonal, Mat3* __restrict offDiagonals,
                                                    const int* __restrict blocks)
{
    const int rowCount = batch.rowCount, count = batch.count;
    const int *const rowAtoms = batch.rowAtoms, *const rowEnds = batch.rowEnds,
                     *const higherPlaces = batch.higherPlaces;
    int row = 0, end = rowEnds[0], a = rowAtoms[0];
    Vec3 pullSum;
    WideBlock rowSum{};
    const auto pair = [&](int k, const WideBlock& block) {
        const int place = higherPlaces[k];
        pullSum += batch.pull(k);
        vectorAt(gradient, place) -= batch.pull(k);
        rowSum += block;
        WideBlock::addTo(blockAt(diagonal, place), block);
        WideBlock::subtractFrom(&(*offDiagonals)[0].x + blocks[k], block);
        if (k + 1 == end) {
            gradient[a] += pullSum;
            WideBlock::addTo(&diagonal[a][0].x, rowSum);
            pullSum = Vec3{}, rowSum = WideBlock{};
            if (++row < rowCount)
                end = rowEnds[row], a = rowAtoms[row];
        }
    };
    using Wide = BatchBlocks::Wide;
    for (int k = 0; k < count; k += BatchBlocks::width) {
        Wide heads[BatchBlocks::width], middles[BatchBlocks::width], lasts;
        BatchBlocks::formFour(batch, k, heads, middles, lasts);
        pair(k, {heads[0], middles[0], lasts[0]});
        if (k + 1 < count)
            pair(k + 1, {heads[1], middles[1], lasts[1]});
        if (k + 2 < count)
            pair(k + 2, {heads[2], middles[2], lasts[2]});
        if (k + 3 < count)
            pair(k + 3, {heads[3], middles[3], lasts[3]});
    }
}

ZQ_WIDE_VECTORS void spreadHessian(const Batch& batch, std::span<Vec3> gradient, BlockHessian& hessian,
                                   BlockCursor* cursor, const int* keptBlocks)
{
    if (keptBlocks && batch.rowCount > 0) {
        spreadKeptBlocks(batch, gradient.data(), hessian.diagonal.data(), hessian.offDiagonal.data(),
                         keptBlocks);
    } else if (keptBlocks) {
        spreadBlocks<true>(batch, gradient.data(), hessian.diagonal.data(), hessian.offDiagonal.data(),
                           KeptBlocks{keptBlocks});
    } else if (cursor) {
        BlockCursor local = *cursor;
        spreadBlocks<true>(batch, gradient.data(), hessian.diagonal.data(), hessian.offDiagonal.data(),
                           SearchedBlocks{batch, local});
        *cursor = local;
    } else {
        BlockCursor unused(hessian.map);
        spreadBlocks<false>(batch, gradient.data(), hessian.midDiagBlocks.data(), nullptr,
                            SearchedBlocks{batch, unused});
    }
}

/// The reference for spreadHessian: one Mat3 at a time, and every block searched for.
ZQ_WIDE_VECTORS void spreadHessianPlain(const Batch& batch, std::span<Vec3> gradient, BlockHessian& hessian,
                                        BlockCursor* cursor)
{
    std::vector<Mat3>& diagonal = cursor ? hessian.diagonal : hessian.midDiagBlocks;
    for (int k = 0; k < batch.count;) {
        const int a = batch.atoms(k).i;
        Vec3 pullSum;
        Mat3 rowSum;
        for (; k < batch.count && batch.atoms(k).i == a; ++k) {
            const int b = batch.atoms(k).j;
            pullSum += batch.pull(k);
            gradient[b] -= batch.pull(k);
            const Mat3 block =
                outer(batch.curve[k] * batch.d(k), batch.d(k)) + Mat3::diagonal(batch.slope[k]);
            rowSum += block;
            diagonal[b] += block;
            if (cursor)
                hessian.offDiagonal[cursor->blockOf(a, b)] -= block;
        }
        gradient[a] += pullSum;
        diagonal[a] += rowSum;
    }
}

/// Where each pair's block begins among the blocks' numbers, in the order of the list; for a map whose
/// blocks' numbers an int can count (see `keepsBlocks`). They are found once for each map: a rebuild
/// raises the map's version, and a map put in place of another has other arrays.
bool keepsBlocks(const HessMap& map)
{
    return blockNumbersBefore(map.scratchBlock() + 1) <= std::numeric_limits<int>::max();
}

/// Whether the map's row of `a` has a block for every higher atom, in their order, so that the block of
/// (a, b) lies b - a - 1 after the row's first. A row's partners ascend, a block for each, so a row of as
/// many blocks as there are higher atoms, from the next atom to the last, holds them all; the rows of a small
/// molecule's map mostly do.
bool holdsEveryHigher(const HessMap& map, int a)
{
    const int atoms = static_cast<int>(map.hessRowStart.size()) - 1;
    const int begin = map.hessRowStart[a], end = map.hessRowStart[a + 1];
    return end - begin == atoms - 1 - a &&
           (begin == end || (map.hessNbrs[begin] == a + 1 && map.hessNbrs[end - 1] == atoms - 1));
}

const int* blocksOf(PairConstants& kept, const HessMap& map)
{
    const HessMap::Source source = map.source();
    if (kept.blocksFound && kept.blocksFrom == source)
        return kept.blocks();
    int* const blocks = kept.blocks();
    const int* const partners = kept.partners();
    const int* const rowAtoms = kept.rowAtoms();
    const int* const rowEnds = kept.rowEnds();
    const int atoms = static_cast<int>(map.hessRowStart.size()) - 1;
    BlockCursor cursor(map);
    for (std::size_t row = 0, n = 0; row < kept.rows; ++row) {
        const int a = rowAtoms[row];
        const auto end = static_cast<std::size_t>(rowEnds[row]);
        if (holdsEveryHigher(map, a)) {
            const int beforeFirst = map.hessRowStart[a] - a - 1;
            for (; n < end; ++n) {
                const int b = partners[n];
                blocks[n] = static_cast<int>(
                    blockNumbersBefore(b > a && b < atoms ? beforeFirst + b : map.scratchBlock()));
            }
        }
        for (; n < end; ++n)
            blocks[n] = static_cast<int>(blockNumbersBefore(cursor.blockOf(a, partners[n])));
    }
    kept.blocksFound = true;
    kept.blocksFrom = source;
    return blocks;
}

PairEnergy sumPairs(PairForms forms, const Cutoffs& cutoffs, const PairList& pairs, std::span<const Vec3> xyz,
                    const PairRequest& request, std::span<Vec3> gradient, _MMFFprops& ff)
{
    // An empty list adds nothing, and its constants would not be read.
    if (pairs.empty())
        return {};
    const Model model{forms, cutoffs, PeriodicBox::of(ff), coulombConstant * request.elecScale,
                      request.vdwScale};
    const AtomData atoms(xyz, ff, forms);
    BlockCursor cursor(ff.hessian.map);
    const bool plain = termLoops() == TermLoops::Plain;
    // Pairs of frozen atoms are left out, which the kept columns cannot follow.
    PairConstants* const constants = !plain && atoms.charges && atoms.vdw && !atoms.movable &&
                                             pairs.size() <= mostKeptPairs &&
                                             ff.vdw.pairs.size() <= mostKeptEntries
                                         ? constantsOf(pairs, ff, ff.pairListWork.get())
                                         : nullptr;
    const int* const keptBlocks = constants && request.derivatives == Derivatives::Hessian &&
                                          request.offDiagonal && ff.hessian.map.exists() &&
                                          keepsBlocks(ff.hessian.map)
                                      ? blocksOf(*constants, ff.hessian.map)
                                      : nullptr;
    Batch batch;
    Batch::Gathered gathered;
    batch.gathered = &gathered;
    PairEnergy sum;
    for (auto keys = pairs.keys(); !keys.empty();) {
        const auto taken = keys.first(std::min<std::size_t>(keys.size(), Batch::capacity));
        const auto first = static_cast<std::size_t>(taken.data() - pairs.keys().data());
        keys = keys.subspan(taken.size());

        if (constants)
            gatherKept(batch, taken, xyz, *constants, first);
        else
            gather(batch, taken, atoms);
        // A kept list guesses each batch as it was at the last evaluation.
        const std::size_t batchIndex = first / Batch::capacity;
        const bool guessed = constants && batchIndex < PairConstants::guessedBatches;
        const bool inside = evaluate(batch, model, request.derivatives, sum,
                                     guessed && constants->insideLastTime[batchIndex]);
        if (guessed)
            constants->insideLastTime[batchIndex] = inside;
        if (request.bounds.upList || request.bounds.downList)
            noteClassChanges(batch, model, request.bounds);
        if (request.derivatives == Derivatives::Hessian && plain)
            spreadHessianPlain(batch, gradient, ff.hessian, request.offDiagonal ? &cursor : nullptr);
        else if (request.derivatives == Derivatives::Hessian)
            spreadHessian(batch, gradient, ff.hessian, request.offDiagonal ? &cursor : nullptr,
                          keptBlocks ? keptBlocks + first : nullptr);
        else if (request.derivatives == Derivatives::Gradient)
            spreadGradient(batch, gradient);
    }
    return sum;
}

PairEnergy withDipoles(PairKernel kernel, NbClass nbClass, const PairList& pairs, std::span<const Vec3> xyz,
                       const PairRequest& request, std::span<Vec3> gradient, _MMFFprops& ff)
{
    PairEnergy sum = kernel(pairs, xyz, request, gradient, ff);
    sum.elec += addPermanentMoments(
        pairs, nbClass, xyz, request.derivatives == Derivatives::None ? std::span<Vec3>{} : gradient, ff);
    return sum;
}

} // namespace

PairForms pairFormsOf(const _MMFFprops& ff)
{
    const PairForms forms = pairFormsOf(ff.mol->jobOpts.ffCode);
    return forms == PairForms::Buffered && ff.partialCharges.empty() ? PairForms::VdwOnly : forms;
}

PairEnergy EGnb1(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                 std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumPairs(PairForms::VdwOnly, Cutoffs::of(ff), pairs, xyz, request, gradient, ff);
}

PairEnergy EGnb2(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                 std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumPairs(PairForms::Buffered, Cutoffs::of(ff), pairs, xyz, request, gradient, ff);
}

PairEnergy EGnbs6_12_se(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                        std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumPairs(PairForms::SixTwelve, Cutoffs::of(ff), pairs, xyz, request, gradient, ff);
}

PairEnergy EGnb6_12_es(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                       std::span<Vec3> gradient, _MMFFprops& ff)
{
    return sumPairs(PairForms::SixTwelve, Cutoffs{}, pairs, xyz, request, gradient, ff);
}

PairEnergy EGnbs6_12_sed(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                         std::span<Vec3> gradient, _MMFFprops& ff)
{
    return withDipoles(EGnbs6_12_se, NbClass::Near, pairs, xyz, request, gradient, ff);
}

PairEnergy EGnbs6_12_seds(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                          std::span<Vec3> gradient, _MMFFprops& ff)
{
    return EGnbs6_12_sed(pairs, xyz, request, gradient, ff);
}

PairEnergy EGnb6_12_eds(const PairList& pairs, std::span<const Vec3> xyz, const PairRequest& request,
                        std::span<Vec3> gradient, _MMFFprops& ff)
{
    return withDipoles(EGnb6_12_es, NbClass::OneFour, pairs, xyz, request, gradient, ff);
}

} // namespace zq
