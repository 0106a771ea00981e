// The line notation of a molecule's graph, by handle, for hosts: the typing signatures of its atoms, made
// from the bonds as the host set them, and the texts written from them. Atoms count from 0 in the host's
// order.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/molecule/atoms.hpp"
#include "mechanics3/typing/line_notation.hpp"
#include "mechanics3/typing/pattern_matcher.hpp"
#include "mechanics3/typing/ring_queries.hpp"
#include "mechanics3/typing/type_dictionary.hpp"
#include "mechanics3/typing/typing_input.hpp"
#include "mechanics3/typing/x_types.hpp"

#include <zqmin/internals.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The handle that the signature entries work on. A host's atom index goes through ourAtomOfHost
// before it reaches `atoms` or `chosen`, which share the molecule's own order.
struct MmAtomSignatures {
    std::vector<zq::AtomSignature> atoms;
    std::vector<int> ourAtomOfHost;        ///< by the host's index
    std::vector<zq::TypePattern> chosen;   ///< one for each atom, that its signature points to
    std::vector<zq::TypePattern> xTypeMap; ///< the X types made for these atoms, which do not move
    zq::TypeTable types;
};

namespace {

/// The molecule's own index of a host's atom, or -1.
int ourAtom(const MmAtomSignatures& signatures, int hostIndex)
{
    if (hostIndex < 0 || hostIndex >= static_cast<int>(signatures.ourAtomOfHost.size()))
        return -1;
    return signatures.ourAtomOfHost[hostIndex];
}

/// Copies as much of `text` as fits, always ended, and answers its whole length.
int handOut(const std::string& text, char* out, int size)
{
    // `size` must be at least 1, which writeText ensures, or size - 1 would wrap to a huge count.
    // A text of 12 characters with size 8 leaves 7 and the terminator and answers 12, so an answer
    // of `size` or more means the text was cut.
    const std::size_t kept = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.begin(), kept, out);
    out[kept] = '\0';
    return static_cast<int>(text.size());
}

/// Bond kinds cross as 1 single, 2 double, 3 triple, 4 quadruple and 5 aromatic.
constexpr int bondKindCount = 5;

/// Each atom takes the type that the molecule's force-field record gave it, when it holds one.
void matchRecordTypes(const MmMolecule& m, MmAtomSignatures& signatures)
{
    const MmForceField* ff = m.ff.get();
    const std::size_t atoms = signatures.atoms.size();
    // Both lists must cover every atom. With a shorter record no atom is matched from it, rather
    // than only the first few.
    if (!ff || ff->atomTypes.size() < atoms || ff->typeLabels.size() < atoms)
        return;
    signatures.types = ff->aProps;
    // Sized once before the loop takes addresses: growing the vector afterwards could move its
    // elements and leave the `matched` pointers dangling.
    signatures.chosen.resize(atoms);
    for (std::size_t atom = 0; atom < atoms; ++atom) {
        signatures.chosen[atom].name = ff->typeLabels[atom];
        signatures.chosen[atom].type = ff->atomTypes[atom];
        signatures.atoms[atom].matched = &signatures.chosen[atom];
    }
}

// The common path of the text entries: it checks the arguments, maps the atom, lets `write` fill a
// string and hands that out. An empty text answers 0, so -1 stays distinct as the refusal, and a
// refused argument leaves the buffer untouched.
template <class Write>
int writeText(const MmAtomSignatures* signatures, int atom, char* text, int textSize, int mode, Write write)
{
    if (!signatures || !text || textSize <= 0 || (mode != 0 && mode != 1))
        return -1;
    const int ours = ourAtom(*signatures, atom);
    if (ours < 0)
        return -1;
    const zq::Notation notation = mode == 1 ? zq::Notation::Symbols : zq::Notation::TypeNames;
    return zq::guardedOr(-1, [&] {
        std::string written;
        write(ours, notation, written);
        return handOut(written, text, textSize);
    });
}

} // namespace

// The caller owns the result and must give it back to releaseAtomSignatures; it comes from new, so
// free() does not fit it.
MmAtomSignatures* mallocAtomSignatures(const MmMolecule* m)
{
    if (!m)
        return nullptr;
    return zq::guardedOr<MmAtomSignatures*>(nullptr, [&]() -> MmAtomSignatures* {
        auto signatures = std::make_unique<MmAtomSignatures>();
        const zq::TypingInput input = zq::typingInput(*m);
        if (failed(zq::setMapSignatures(input, input.bonds, signatures->atoms)))
            return nullptr;
        // Must follow setMapSignatures, since it takes the atom count from `atoms` and writes into
        // its entries.
        matchRecordTypes(*m, *signatures);
        signatures->ourAtomOfHost = zq::atomsInHostOrder(*m);
        // What remains indexes `atoms`, and ourXyz in makeXtype, without a further range check.
        std::erase_if(signatures->ourAtomOfHost, [&](int atom) {
            return atom < 0 || atom >= static_cast<int>(signatures->atoms.size());
        });
        // Ownership leaves the unique_ptr only here, so the early return above frees the
        // half-built handle.
        return signatures.release();
    });
}

// Null is accepted, as delete ignores it. A handle may be released only once.
void releaseAtomSignatures(MmAtomSignatures* signatures)
{
    delete signatures;
}

int getTypeDesc(const MmAtomSignatures* signatures, int atom, char* text, int textSize, int depth, int mode)
{
    return writeText(
        signatures, atom, text, textSize, mode, [&](int ours, zq::Notation notation, std::string& out) {
            // A negative depth counts as 0.
            zq::getTypeDesc(signatures->atoms, ours, out, std::max(depth, 0), notation, signatures->types);
        });
}

int getTypeName(const MmAtomSignatures* signatures, int atom, char* text, int textSize, int depth, int mode,
                int bondKind, int parent)
{
    // The null test is needed here although writeText has one, because ourAtom dereferences the
    // handle first. `parent` is a host index like `atom`, and writeText knows nothing of it.
    if (!signatures || bondKind < 1 || bondKind > bondKindCount || ourAtom(*signatures, parent) < 0)
        return -1;
    const int parentOurs = ourAtom(*signatures, parent);
    return writeText(signatures, atom, text, textSize, mode,
                     [&](int ours, zq::Notation notation, std::string& out) {
                         // The host counts bond kinds from 1 and BondKind from 0, so aromatic
                         // arrives as 5 and is passed on as 4.
                         zq::getTypeName(signatures->atoms, ours, out, std::max(depth, 0), notation,
                                         zq::BondKind{bondKind - 1}, parentOurs, signatures->types);
                     });
}

int getXTypeDesc(const MmAtomSignatures* signatures, int atom, char* text, int textSize, int depth, int mode)
{
    return writeText(
        signatures, atom, text, textSize, mode, [&](int ours, zq::Notation notation, std::string& out) {
            zq::getXTypeDesc(signatures->atoms, ours, out, std::max(depth, 0), notation, signatures->types);
        });
}

namespace {

bool onAtoms(const zq::RingDS& rings, std::initializer_list<int> atoms)
{
    // ringsOfAtom has a place for each atom, so its size serves as the atom count.
    const int count = static_cast<int>(rings.ringsOfAtom.size());
    return std::ranges::all_of(atoms, [&](int atom) { return atom >= 0 && atom < count; });
}

/// The atoms of a path up to its first negative one, which must all be atoms of the rings.
bool onPath(const zq::RingDS& rings, int a, int b, int c, int d)
{
    const int path[] = {a, b, c, d};
    const int count = static_cast<int>(rings.ringsOfAtom.size());
    for (const int atom : path) {
        // A negative value ends the path unless it is the first: 4, 7, -1, 99 passes without a
        // look at 99, while a negative `a` is refused. The comparison by value suffices, because
        // `a` is known to be non-negative once the loop is past it.
        if (atom < 0)
            return atom != a;
        if (atom >= count)
            return false;
    }
    return true;
}

} // namespace

// The result points into `ff`, so it is not the caller's to free and is valid only while that
// record lives.
const MmRingData* getMmRingData(const MmForceField* ff)
{
    return ff ? &ff->rings : nullptr;
}

int isring(const MmRingData* rings, int a, int b, int c)
{
    if (!rings || !onAtoms(*rings, {a, b, c}))
        return -1;
    return zq::guardedOr(-1, [&] { return zq::isring(*rings, a, b, c); });
}

int isRingMinimal(const MmRingData* rings, int ring, const MmBondTable* bonds)
{
    if (!rings || !bonds || ring < 0 || ring >= static_cast<int>(rings->rings.size()))
        return -1;
    // The ring and the bond table come as separate arguments and may not belong together, so each
    // ring atom is looked up in the table first.
    for (const int atom : rings->rings[ring].atoms)
        if (!bonds->holds(atom))
            return -1;
    return zq::guardedOr(-1, [&] { return static_cast<int>(zq::isRingMinimal(rings->rings[ring], *bonds)); });
}

// A refused path answers -1 and leaves the out arguments as they were.
int isring456(const MmRingData* rings, int a, int b, int c, int d, int* out3, int* out4, int* out5, int* out6,
              int* outSize, int* outRing)
{
    if (!rings || !onPath(*rings, a, b, c, d))
        return -1;
    return zq::guardedOr(
        -1, [&] { return zq::isring456(*rings, a, b, c, d, out3, out4, out5, out6, outSize, outRing); });
}

int isring456X(const MmRingData* rings, int a, int b, int c, int d, int* out3, int* out4, int* out5,
               int* out6, int* outOther, int* outOtherSize, int maxSize, int* outSize, int* outRing)
{
    if (!rings || !onPath(*rings, a, b, c, d))
        return -1;
    return zq::guardedOr(-1, [&] {
        return zq::isring456X(*rings, a, b, c, d, out3, out4, out5, out6, outOther, outOtherSize, maxSize,
                              outSize, outRing);
    });
}

// `xyz` holds three numbers for each atom of the molecule, in the host's order, not just those of
// `atom`. X types add up over the calls on one handle.
int makeXtype(MmAtomSignatures* signatures, int atom, const double* xyz, int* type, int* xCount, int maxX,
              int hint)
{
    if (!signatures || !xyz)
        return -1;
    const int ours = ourAtom(*signatures, atom);
    const std::size_t atoms = signatures->atoms.size();
    if (ours < 0 || !zq::allFinite({xyz, 3 * atoms}, "makeXtype coordinates"))
        return -1;
    // The host's coordinates, in the molecule's own order.
    std::vector<zq::Vec3> ourXyz(atoms);
    const std::span<const zq::Vec3> host = zq::asPoints(xyz, atoms);
    // With ourAtomOfHost = {2, 0, 1}, the host's point 0 lands in ourXyz[2].
    for (std::size_t place = 0; place < signatures->ourAtomOfHost.size(); ++place)
        ourXyz[signatures->ourAtomOfHost[place]] = host[place];

    zq::AtomSignature& signature = signatures->atoms[ours];
    // The host can lower the cap but not raise it above maxXTypes. A maxX of 0 or less lets no
    // type be made, since the comparison below is signed.
    const int limit = std::min(maxX, zq::maxXTypes);
    return zq::guardedOr(-1, [&] {
        bool made = false;
        if (std::ssize(signatures->xTypeMap) >= limit) {
            ZQ_printf("WARNING: Maximum number of Forcefield types have been used\n");
            ZQ_printf("         %d maximum MMFF types, %d maximum x-types\n", zq::typeNumberLimit, maxX);
        } else {
            made = !failed(zq::makeXtype(signatures->atoms, ours, ourXyz, signatures->xTypeMap,
                                         signatures->types, hint));
        }
        // Without a new type the atom also loses any match it had before, including one from the
        // force-field record.
        if (!made)
            signature.matched = nullptr;
        // When no type could be made the answer is the table's last type, not -1, so a result
        // other than -1 does not by itself prove success.
        const int given = made ? signature.type() : signatures->types.lastType();
        zq::setIfGiven(type, given);
        zq::setIfGiven(xCount, signatures->xTypeMap.size());
        return given;
    });
}
