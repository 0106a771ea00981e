// The builders' steps for hosts: the block Hessian dump and the geometry table from the host's own arrays,
// and the AMBER and CHARMM typers on a record.
#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/charmm/parameters.hpp"
#include "mechanics3/hessian/hessian_report.hpp"
#include "mechanics3/optimize/run_report.hpp"
#include "mechanics3/typing/amber_charmm_typer.hpp"

#include <zqmin/builder_steps.h>
#include <zqmin/records/block_hessian.hpp>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace {

constexpr int failure = zq::code(zq::Status::Failed);

/// More atoms than any molecule holds: a count beyond it is a lost number.
constexpr int mostAtoms = 1 << 24;

/// Whether each atom's entry of the map is its own, followed by higher partners in ascending order.
/// `valueCount` receives the numbers that the values must hold.
bool isSoundMap(int atomCount, const int* hessRowStart, const int* hessNbrs, std::int64_t& valueCount)
{
    // The count is complete only when the answer is true, because a refusal leaves the loop
    // partway through the atoms.
    valueCount = 0;
    // Each row starts where the one before it ended. With a first start of 0 and no row shorter
    // than its own entry, no index used below can be negative.
    if (hessRowStart[0] != 0) {
        ZQ_printf("ERROR: printSparse: the first atom's entry is at %d, not 0\n", hessRowStart[0]);
        return false;
    }
    for (int atom = 0; atom < atomCount; ++atom) {
        const int start = hessRowStart[atom], end = hessRowStart[atom + 1];
        // The difference is taken in 64 bits, since two arbitrary ints from the host could
        // overflow it. Of 4 atoms, atom 1 can have at most two higher partners, 2 and 3, which is
        // the bound atomCount - atom - 1. This check comes before hessNbrs is read for the row,
        // because it limits how far that reading goes.
        const std::int64_t partners = static_cast<std::int64_t>(end) - start - 1;
        if (partners < 0 || partners >= atomCount - atom) {
            ZQ_printf("ERROR: printSparse: atom %d has %lld partners\n", atom + 1,
                      static_cast<long long>(partners));
            return false;
        }
        if (hessNbrs[start] != atom) {
            ZQ_printf("ERROR: printSparse: atom %d's entry names atom %d\n", atom + 1, hessNbrs[start] + 1);
            return false;
        }
        // The first partner is compared with the atom's own entry at `start`, so this one test
        // also proves that every partner is higher than the atom itself.
        for (int entry = start + 1; entry < end; ++entry)
            if (hessNbrs[entry] <= hessNbrs[entry - 1] || hessNbrs[entry] >= atomCount) {
                ZQ_printf("ERROR: printSparse: atom %d's partners are not higher atoms in ascending order\n",
                          atom + 1);
                return false;
            }
        // An atom's own symmetric 3x3 block is packed as its upper triangle, 6 numbers, and each
        // partner's block in full, 9 numbers. An atom with two partners therefore adds 24.
        valueCount += 6 + 9 * partners;
    }
    return true;
}

/// The host's packed rows as the library's block Hessian.
zq::BlockHessian blockHessianOf(int atomCount, const double* values, const int* hessRowStart,
                                const int* hessNbrs)
{
    // Relies on a map that isSoundMap accepted, as nothing is checked again here. The library's
    // map leaves out each atom's own entry: three fully coupled atoms have the host rows 0, 3, 5,
    // 6 and get the library rows 0, 2, 3, 3.
    zq::BlockHessian hessian;
    hessian.diagonal.resize(static_cast<std::size_t>(atomCount));
    hessian.map.hessRowStart.push_back(0);
    for (int atom = 0; atom < atomCount; ++atom) {
        const int partners = hessRowStart[atom + 1] - hessRowStart[atom] - 1;
        // This equals the number of partners met so far, which holds only because the scratch
        // block is appended after the loop.
        const std::size_t firstBlock = hessian.offDiagonal.size();
        hessian.offDiagonal.resize(firstBlock + static_cast<std::size_t>(partners));
        zq::Mat3& own = hessian.diagonal[static_cast<std::size_t>(atom)];
        // The values run by Cartesian row across all blocks of the atom, not block by block. With
        // one partner, row 0 holds 3 own and 3 partner numbers, row 1 holds 2 and 3, row 2 holds 1
        // and 3, together 15. `values` is advanced in exactly this order, so the loops can't be
        // exchanged.
        for (int row = 0; row < 3; ++row) {
            for (int column = row; column < 3; ++column) {
                own[row][column] = *values++;
                // Only the upper triangle is packed; the lower one is mirrored from it.
                own[column][row] = own[row][column];
            }
            for (int partner = 0; partner < partners; ++partner)
                for (int column = 0; column < 3; ++column)
                    hessian.offDiagonal[firstBlock + static_cast<std::size_t>(partner)][row][column] =
                        *values++;
        }
        for (int entry = hessRowStart[atom] + 1; entry < hessRowStart[atom + 1]; ++entry)
            hessian.map.hessNbrs.push_back(hessNbrs[entry]);
        // Pushed after the atom's partners, so that it marks the end of this row and the start of
        // the next.
        hessian.map.hessRowStart.push_back(static_cast<int>(hessian.map.hessNbrs.size()));
    }
    hessian.offDiagonal.emplace_back(); // the scratch block
    return hessian;
}

/// Whether the host's numbers, when given, are all finite.
bool finiteIfGiven(const double* values, std::size_t count, const char* what)
{
    // A null pointer means that the host left out an optional column, which is no error.
    return !values || zq::allFinite({values, count}, what);
}

/// Whether each given index lies in [0, mostAtoms).
bool indicesInRange(const int* indices, int count, const char* what)
{
    if (!indices)
        return true;
    for (int k = 0; k < count; ++k)
        if (indices[k] < 0 || indices[k] >= mostAtoms) {
            ZQ_printf("ERROR: p_geomMerck: atom %d has %s %d\n", k + 1, what, indices[k]);
            return false;
        }
    return true;
}

bool allNamed(const char* const* texts, int count)
{
    // Looks at the entries only, so the array itself must have been checked for null before.
    return std::all_of(texts, texts + count, [](const char* text) { return text != nullptr; });
}

/// Whether the typer may work on the record: it and its molecule are there, with the atom count given.
bool mayType(const MmForceField* ff, const int* atomCount, const char* routine)
{
    // The record is tested before its molecule, which is reached through it.
    if (!ff || !ff->mol) {
        ZQ_printf("ERROR: %s: no force-field record of a molecule\n", routine);
        return false;
    }
    // A null count skips the comparison. A count that differs would make the host's arrays and the
    // record disagree on their length.
    if (atomCount && *atomCount != ff->nAtoms) {
        ZQ_printf("ERROR: %s: %d atoms given, the record has %d\n", routine, *atomCount, ff->nAtoms);
        return false;
    }
    return true;
}

/// Hands the host the typing that the typer left in the record.
void writeTyping(const MmForceField& ff, int* types, char* labels, double* charges)
{
    // The host's label buffer holds 8 characters per atom without separators, so atom 2 starts at
    // character 16. Shorter names are padded with zeros; a name that fills all 8 has no
    // terminating zero.
    constexpr std::size_t labelWidth = 8;
    // Each of the three output arrays may be null and is then skipped. Atoms beyond the end of the
    // record's lists get type 0 and a blank label. Charges are set to 0 rather than read from the
    // record.
    for (int atom = 0; atom < ff.nAtoms; ++atom) {
        const std::size_t at = static_cast<std::size_t>(atom);
        if (types)
            types[atom] = at < ff.atomTypes.size() ? ff.atomTypes[at] : 0;
        if (labels) {
            char* label = labels + labelWidth * at;
            std::memset(label, 0, labelWidth);
            if (at < ff.typeLabels.size())
                ff.typeLabels[at].view().copy(label, labelWidth);
        }
        if (charges)
            charges[atom] = 0;
    }
}

} // namespace

int printSparse(int atomCount, const double* sparseHessian, const int* hessRowStart, const int* hessNbrs)
{
    // Even with 0 atoms hessRowStart must have one entry, since the map check reads the first.
    if (atomCount < 0 || atomCount > mostAtoms || !sparseHessian || !hessRowStart || !hessNbrs) {
        ZQ_printf("ERROR: printSparse: %d atoms, or a Hessian array not given\n", atomCount);
        return -1;
    }
    std::int64_t valueCount = 0;
    // The map has to be accepted first: only then does valueCount say how many Hessian values may
    // be read for the finiteness test.
    if (!isSoundMap(atomCount, hessRowStart, hessNbrs, valueCount))
        return -1;
    if (!zq::allFinite({sparseHessian, static_cast<std::size_t>(valueCount)}, "printSparse"))
        return -1;
    return zq::guardedOr(-1, [&] {
        return zq::printSparse(blockHessianOf(atomCount, sparseHessian, hessRowStart, hessNbrs));
    });
}

int p_geomMerck(int atomCount, const char* const* labels, int labelWidth, const int* types,
                const int* atomicNumbers, const double* xyz, unsigned runFlags, const int* movable,
                const char* const* typeNames, const double* formalCharges, const double* partialCharges,
                const double* inducedDipoles, const int* chargeGroups, const int* atomRemap)
{
    // These columns are required. The others may be null, which stands for a column that the host
    // does not have.
    if (atomCount < 0 || atomCount > mostAtoms || labelWidth < 0 || !labels || !types || !atomicNumbers ||
        !xyz || !movable) {
        ZQ_printf("ERROR: p_geomMerck: %d atoms, a label width of %d, or a column not given\n", atomCount,
                  labelWidth);
        return failure;
    }
    // The column of type names is optional, but once it is given it needs a name for every atom.
    if (!allNamed(labels, atomCount) || (typeNames && !allNamed(typeNames, atomCount))) {
        ZQ_printf("ERROR: p_geomMerck: an atom without a label or type name\n");
        return failure;
    }
    const std::size_t count = static_cast<std::size_t>(atomCount);
    // The count is already a size_t, so 3 * count is not computed in int. All checks precede the
    // building of the table, so a refused call prints no part of it.
    if (!zq::allFinite({xyz, 3 * count}, "p_geomMerck") ||
        !finiteIfGiven(formalCharges, count, "p_geomMerck") ||
        !finiteIfGiven(partialCharges, count, "p_geomMerck") ||
        !finiteIfGiven(inducedDipoles, 3 * count, "p_geomMerck") ||
        !indicesInRange(chargeGroups, atomCount, "charge group") ||
        !indicesInRange(atomRemap, atomCount, "host number"))
        return failure;
    return zq::guarded([&] {
        std::vector<std::string> cutLabels;
        std::vector<zq::TypeName> names;
        // A label of width 12 or more is taken over whole and must therefore end in a zero.
        // `names` stays empty when no type names were given.
        for (int atom = 0; atom < atomCount; ++atom) {
            // the table squeezes a label to 9 or 12 characters; a narrower width comes first
            cutLabels.push_back(labelWidth < 12 ? zq::squeezed(labels[atom], labelWidth) : labels[atom]);
            if (typeNames)
                names.emplace_back(std::string_view(typeNames[atom]));
        }
        // An absent column becomes an empty span instead of a null pointer with a length. The
        // spelled-out span type gives both branches of the conditional the same type.
        const auto optional = [&](const auto* values, std::size_t size) {
            return values ? std::span(values, size) : std::span<std::remove_pointer_t<decltype(values)>>();
        };
        zq::AtomColumns atoms{.labels = cutLabels,
                              .types = {types, count},
                              .atomicNumbers = {atomicNumbers, count},
                              .xyz = zq::asPoints(xyz, atomCount),
                              .movable = {movable, count},
                              .typeLabels = names,
                              .formalCharges = optional(formalCharges, count),
                              .partialCharges = optional(partialCharges, count),
                              .chargeGroups = optional(chargeGroups, count),
                              .hostIndices = optional(atomRemap, count)};
        atoms.runFlags.word = runFlags;
        // Set outside the initializer because the conversion to points is made only for a pointer
        // that was given; otherwise the column keeps its default.
        if (inducedDipoles)
            atoms.inducedDipoles = zq::asPoints(inducedDipoles, atomCount);
        zq::p_geomMerck(atoms);
    });
}

// The unnamed parameters are not read: coordinates, bonds and hints come from the record's
// molecule. An answer of 0 means that no atom took an X type, and -3 that three did.
int xtoAmber_(const void*, const int* atomCount, const int*, const MmBondTable*, const int*, const double*,
              double, int* types, char* labels, double* charges, const MmHintTable*, MmForceField* ff, int)
{
    if (!mayType(ff, atomCount, "xtoAmber_"))
        return failure;
    return zq::guarded([&] {
        const MmMolecule& m = *ff->mol;
        // The choice of AMBER 99 is read from the flags of the force-field record, the other
        // options from its molecule.
        const auto parameters = zq::amberParameters({.amber99 = ff->runFlags2.has(zq::RunFlag2::Variant),
                                                     .variant = m.jobOpts.ffVariant,
                                                     .withExtensions = m.runFlags.has(zq::RunFlag::Extend),
                                                     .messageLevel = m.messageLevel()});
        if (!parameters) {
            ZQ_printf("Error finding parameters\n");
            return zq::code(zq::Status::TypingFailed);
        }
        // The property table lives only for this call. It is defined up to the last type of the
        // parameters before the typer receives it.
        zq::TypeTable aProps;
        aProps.define(parameters->lastType);
        const zq::Status status = zq::xtoAmber_(zq::typingInput(m), parameters->rules, aProps, *ff);
        if (zq::failed(status))
            return zq::code(status);
        // Written before the count of X-typed atoms is returned, so the host has the typing even
        // when the answer is negative.
        writeTyping(*ff, types, labels, charges);
        // The fill goes on to the parameters after a negative answer: those atoms took X types.
        return -ff->xTypedAtomCount;
    });
}

int xtocharmm_(const void*, const int* atomCount, const int*, const MmBondTable*, const int*, const double*,
               int* types, char* labels, double* charges, const MmHintTable*, MmForceField* ff, const void*)
{
    // As in xtoAmber_, the work is done on the record's molecule and the unnamed parameters are
    // not read.
    if (!mayType(ff, atomCount, "xtocharmm_"))
        return failure;
    return zq::guarded([&] {
        const auto parameters = zq::charmmParameters(ff->mol->runFlags);
        if (!parameters) {
            ZQ_printf("Error finding charmm parameters\n");
            return zq::Status::TypingFailed;
        }
        const zq::Status status = zq::xtocharmm_(zq::typingInput(*ff->mol), parameters->rules, *ff);
        // The host's arrays stay untouched when the typer fails. The answer is the typer's status
        // and, unlike that of xtoAmber_, carries no count of atoms.
        if (!zq::failed(status))
            writeTyping(*ff, types, labels, charges);
        return status;
    });
}
