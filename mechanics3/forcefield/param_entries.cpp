// The parameter readers and term builders of MMFF94, AMBER and CHARMM over a parameter set that a host
// holds, for hosts. The set is read from the installation's file or from the host's path, apart from the
// tables that jobs share, and the builders fill a job's record from it as that force field's fill does.
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/forcefield/amber/builders.hpp"
#include "mechanics3/forcefield/amber/parameters.hpp"
#include "mechanics3/forcefield/charmm/charmm.hpp"
#include "mechanics3/forcefield/charmm/parameters.hpp"
#include "mechanics3/forcefield/field_build.hpp"
#include "mechanics3/forcefield/mmff/builders.hpp"
#include "mechanics3/forcefield/mmff/mmff.hpp"
#include "mechanics3/forcefield/mmff/parameters.hpp"
#include "mechanics3/forcefield/setup.hpp"

#include <zqmin/param_readers.h>
#include <zqmin/records/force_field.hpp>
#include <zqmin/records/molecule.hpp>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace zq {

enum class ParameterFamily { Mmff94, Amber, Charmm };

// The name serves twice: mallocParameterFile matches the host's text against it, and pathOfSet
// looks up the installation's file by it. Changing a string here changes both.
constexpr std::string_view familyName(ParameterFamily family)
{
    switch (family) {
    case ParameterFamily::Mmff94:
        return "MMFF94";
    case ParameterFamily::Amber:
        return "AMBER";
    case ParameterFamily::Charmm:
        return "CHARMM";
    }
    return "";
}

} // namespace zq

/// One force field's tables, with the file they are read from. Only the family's own member is ever set.
struct MmParameterFile {
    // Set when the set is created; each reader and builder compares it with its own family before
    // touching the tables.
    zq::ParameterFamily family;
    std::string path; ///< empty for the installation's file
    std::unique_ptr<zq::MmffParameters> mmff;
    std::unique_ptr<zq::AmberParameters> amber;
    std::unique_ptr<zq::CharmmParameters> charmm;

    // One test covers the three families because readInto empties all three pointers before it
    // fills one.
    bool isRead() const { return mmff || amber || charmm; }
};

namespace {

using zq::ParameterFamily;

constexpr int failure = zq::code(zq::Status::Failed);

constexpr zq::ParameterFamily families[] = {ParameterFamily::Mmff94, ParameterFamily::Amber,
                                            ParameterFamily::Charmm};

/// Why a reader of `family` cannot use the set, or null when it can.
const char* refusalOfSet(const MmParameterFile* pf, ParameterFamily family)
{
    // Null has to be ruled out first, as the next test reads through the pointer.
    if (!pf)
        return "no parameter set was given";
    if (pf->family != family)
        return "the parameter set belongs to another force field";
    return nullptr;
}

// Compares the set's family with the field code in the molecule's job options, so a record made
// for one force field is not filled from another's tables.
bool isFamilyField(ParameterFamily family, zq::ForceField field)
{
    switch (family) {
    case ParameterFamily::Mmff94:
        return zq::isMmff(field);
    case ParameterFamily::Amber:
        return zq::isAmber(field);
    case ParameterFamily::Charmm:
        return field == zq::ForceField::Charmm;
    }
    return false;
}

/// Why a builder of `family` cannot use the set and the record, or null when it can.
const char* refusalOfBuild(const MmParameterFile* pf, ParameterFamily family, const MmForceField* ff)
{
    // The order matters: each test makes the pointers of the next ones usable, first the set, then
    // the record, then its molecule.
    if (const char* why = refusalOfSet(pf, family))
        return why;
    if (!pf->isRead())
        return "the parameter set has not been read";
    if (!ff)
        return "no force-field record was given";
    // The atom count must agree in the record, the molecule and the coordinates, because build
    // later pairs nAtoms with either coordinate source.
    if (!ff->mol || ff->nAtoms != ff->mol->natoms() || std::ssize(ff->mol->xyz) != ff->nAtoms)
        return "the force-field record has no molecule of its own";
    if (!isFamilyField(family, ff->mol->jobOpts.ffCode))
        return "the force-field record was built by another force field";
    // Typing must have run before a builder is called, leaving exactly one type for each atom.
    if (std::ssize(ff->atomTypes) != ff->nAtoms)
        return "the atoms of the force-field record are not typed";
    return nullptr;
}

/// The builder's view of the record, at the host's coordinates or else at the molecule's own.
int build(const char* routine, const MmParameterFile* pf, ParameterFamily family, const double* xyz,
          MmForceField* ff, auto&& run)
{
    // Nothing in run is reached unless the set is read and of the right family. That is why the
    // callers can dereference their own table pointer without testing it.
    if (const char* why = refusalOfBuild(pf, family, ff))
        return zq::refuseCall(routine, why);
    // Widened before the product is taken: 800,000,000 atoms would give 2,400,000,000 values, more
    // than a 32-bit int holds.
    const std::size_t values = 3 * static_cast<std::size_t>(ff->nAtoms);
    // Null coordinates are no error here and skip the check; a builder that insists on them
    // refuses null before it calls build.
    if (xyz && !zq::allFinite({xyz, values}, routine))
        return failure;
    return zq::guarded([&] {
        // Only a view of the points, so the host's array must stay unchanged until the call
        // returns.
        const std::span<const zq::Vec3> at = xyz ? zq::asPoints(xyz, ff->nAtoms) : std::span(ff->mol->xyz);
        zq::FieldBuild fieldBuild{*ff->mol, *ff, at};
        return run(fieldBuild);
    });
}

/// The first builder empties the term lists as the fill does before it types the atoms, but keeps the
/// ligand points, which typing found.
void startBuildersAfresh(zq::FieldBuild& fieldBuild)
{
    // The points are moved out before startAfresh clears the terms and moved back after it; in any
    // other order they would be lost with the rest.
    std::vector<zq::LigandPoint> ligandPoints = std::move(fieldBuild.ff.terms.ligandPoints);
    zq::startAfresh(fieldBuild);
    fieldBuild.ff.terms.ligandPoints = std::move(ligandPoints);
}

/// Reads afresh into the set: a failed read leaves it unread.
template <class Tables, class Read>
int readInto(MmParameterFile& pf, std::unique_ptr<Tables>& slot, Read read)
{
    // The old tables go before the reading starts, so a failed read does not bring them back. New
    // tables are built aside and stored only if the status is no failure; if the read throws, they
    // are freed and the slot stays empty.
    return zq::guarded([&] {
        pf.mmff.reset();
        pf.amber.reset();
        pf.charmm.reset();
        auto tables = std::make_unique<Tables>();
        const zq::Status status = read(*tables);
        if (!zq::failed(status))
            slot = std::move(tables);
        return status;
    });
}

std::string pathOfSet(const MmParameterFile& pf)
{
    // An empty path stands for the installation's file, found by the family's name.
    return pf.path.empty() ? zq::pathOf(zq::familyName(pf.family)) : pf.path;
}

/// A run-flag word as a host passes it.
template <class Flags>
Flags flagWord(int word)
{
    Flags flags;
    // The conversion keeps the bit pattern, so a host's -1 arrives as a word with all 32 bits set.
    flags.word = static_cast<std::uint32_t>(word);
    return flags;
}

} // namespace

// Creates an unread set, which a reader must fill before any builder accepts it. The name is
// matched without regard to case, so "amber" will do. The path is copied, so the host may free its
// text afterwards. The set belongs to the host until releaseParameterFile.
MmParameterFile* mallocParameterFile(const char* forceField, const char* path)
{
    // A null name matches no family and ends in the refusal below the loop.
    for (const ParameterFamily family : families)
        if (forceField && zq::equalsIgnoreCase(forceField, zq::familyName(family)))
            return zq::guardedOr<MmParameterFile*>(
                nullptr, [&] { return new MmParameterFile{.family = family, .path = path ? path : ""}; });
    zq::refuseCall("mallocParameterFile", "the force field must be \"MMFF94\", \"AMBER\" or \"CHARMM\"");
    return nullptr;
}

void releaseParameterFile(MmParameterFile* pf)
{
    // Frees whatever tables the set holds along with it. Null is allowed, as deleting it does
    // nothing.
    delete pf;
}

int fmerckb0(MmParameterFile* pf, const void* /*heavyTable*/, const void* /*hydrogenTable*/, int runFlags,
             int runFlags2, int postSolvent)
{
    if (const char* why = refusalOfSet(pf, ParameterFamily::Mmff94))
        return zq::refuseCall("fmerckb0", why);
    const auto flags = flagWord<zq::RunFlags>(runFlags);
    const auto flags2 = flagWord<zq::RunFlags2>(runFlags2);
    // The solvent in the second flag word wins; postSolvent counts only where that word names
    // none.
    const int solvent =
        flags2.solvent() != zq::Solvent::None ? static_cast<int>(flags2.solvent()) : postSolvent;
    // Checked before readInto, so a number out of range leaves tables from an earlier read in
    // place.
    if (solvent < static_cast<int>(zq::Solvent::None) ||
        solvent > static_cast<int>(zq::Solvent::Sm50rCheap)) {
        ZQ_printf("Unknown solvent method %d\n", solvent);
        return failure;
    }
    const zq::MmffReadOptions options{.withExtensions = flags.has(zq::RunFlag::Extend),
                                      .messageLevel = flags.messageLevel()};
    return readInto(*pf, pf->mmff, [&](zq::MmffParameters& tables) {
        return zq::fmerckb0(pathOfSet(*pf), options, tables);
    });
}

int fmerckb2(const MmParameterFile* pf, const void* /*typeProps*/, int /*flags*/, MmForceField* ff)
{
    // First of the MMFF builders. It empties the record's term lists, which lets fmerckb3 and
    // fmerckb4 run again on the same record. It takes no coordinates, so build uses the molecule's
    // own.
    return build("fmerckb2", pf, ParameterFamily::Mmff94, nullptr, ff, [&](zq::FieldBuild& fieldBuild) {
        startBuildersAfresh(fieldBuild);
        zq::reserveMmffTerms(fieldBuild);
        return zq::fmerckb2(*pf->mmff, fieldBuild);
    });
}

int fmerckb3(const MmParameterFile* pf, const void* /*typeProps*/, const double* xyz, const int* /*runFlags*/,
             MmForceField* ff)
{
    // Without this test build would quietly fall back on the molecule's own coordinates.
    if (!xyz)
        return zq::refuseCall("fmerckb3", "no coordinates were given");
    return build("fmerckb3", pf, ParameterFamily::Mmff94, xyz, ff, [&](zq::FieldBuild& fieldBuild) {
        const zq::BondedTerms& terms = ff->terms;
        // A second call without fmerckb2 in between would add the same terms twice, so one filled
        // list is enough to refuse.
        if (!terms.bends.empty() || !terms.linearBends.empty() || !terms.uffAngles.empty() ||
            !terms.outOfPlane.empty())
            return zq::refuseCall("fmerckb3",
                                  "the record holds its bends already; fmerckb2 starts it afresh");
        zq::fmerckb3(*pf->mmff, fieldBuild);
        return 0;
    });
}

int fmerckb4(const MmParameterFile* pf, const void* /*typeProps*/, const double* xyz, const int* /*runFlags*/,
             const int* /*runFlags2*/, int* nonStandard, MmForceField* ff)
{
    if (!xyz)
        return zq::refuseCall("fmerckb4", "no coordinates were given");
    return build("fmerckb4", pf, ParameterFamily::Mmff94, xyz, ff, [&](zq::FieldBuild& fieldBuild) {
        // Torsions and 1-4 pairs are tested together, and either one being present stops the call.
        if (!ff->terms.torsions.empty() || !ff->pairs14().empty())
            return zq::refuseCall("fmerckb4",
                                  "the record holds its torsions already; fmerckb2 starts it afresh");
        zq::fmerckb4(*pf->mmff, fieldBuild);
        // Only ever set to 1, never cleared, so the host must zero its variable beforehand to
        // learn anything from it.
        if (fieldBuild.nonStandard)
            zq::setIfGiven(nonStandard, 1);
        return 0;
    });
}

int famberb0(MmParameterFile* pf, const void* /*heavyTable*/, const void* /*hydrogenTable*/, int runFlags,
             int runFlags2, PropDict* props, const char* variantText)
{
    if (const char* why = refusalOfSet(pf, ParameterFamily::Amber))
        return zq::refuseCall("famberb0", why);
    const auto flags = flagWord<zq::RunFlags>(runFlags);
    const auto flags2 = flagWord<zq::RunFlags2>(runFlags2);
    // The set's path is passed on as it is, even when empty, and not resolved through pathOfSet as
    // for the other two families.
    const zq::AmberRequest request{.amber99 = flags2.has(zq::RunFlag2::Variant),
                                   .variant = variantText ? variantText : "",
                                   .withExtensions = flags.has(zq::RunFlag::Extend),
                                   .messageLevel = flags.messageLevel(),
                                   .path = pf->path};
    // The host's own dictionary takes the place of the global one; the two are not merged.
    const PropDict* adjustments = props ? props : globalPropDict();
    return readInto(*pf, pf->amber, [&](zq::AmberParameters& tables) {
        // Adjustments go into the new tables before readInto stores them, so the set never holds
        // tables still waiting for them. A failed read skips them.
        const zq::Status status = zq::famberb0(request, tables);
        if (!zq::failed(status) && adjustments)
            zq::amber::applyAdjustments(*adjustments, tables.amberDict, tables.types);
        return status;
    });
}

int famber2(const MmParameterFile* pf, const void* /*typeProps*/, const int* /*runFlags*/, MmForceField* ff)
{
    // First of the AMBER builders: it clears the lists that famberb3 and famberb4 require to be
    // empty.
    return build("famber2", pf, ParameterFamily::Amber, nullptr, ff, [&](zq::FieldBuild& fieldBuild) {
        startBuildersAfresh(fieldBuild);
        return zq::famber2(*pf->amber, fieldBuild);
    });
}

int famberb3(const MmParameterFile* pf, const void* /*typeProps*/, const double* /*xyz*/,
             const int* /*runFlags*/, MmForceField* ff)
{
    // The coordinates passed by the host are ignored; the null makes build take the molecule's.
    return build("famberb3", pf, ParameterFamily::Amber, nullptr, ff, [&](zq::FieldBuild& fieldBuild) {
        const zq::BondedTerms& terms = ff->terms;
        // Harmonic bends and impropers count here too, so a record with any of the three kinds is
        // turned away before anything is added.
        if (!terms.bends.empty() || !terms.harmonicBends.empty() || !terms.impropers.empty())
            return zq::refuseCall("famberb3", "the record holds its bends already; famber2 starts it afresh");
        return zq::code(zq::famberb3(*pf->amber, fieldBuild));
    });
}

int famberb4(const MmParameterFile* pf, const void* /*typeProps*/, MmForceField* ff)
{
    return build("famberb4", pf, ParameterFamily::Amber, nullptr, ff, [&](zq::FieldBuild& fieldBuild) {
        // The same guard against doubled terms as in famberb3, for torsions and 1-4 pairs.
        if (!ff->terms.torsions.empty() || !ff->pairs14().empty())
            return zq::refuseCall("famberb4",
                                  "the record holds its torsions already; famber2 starts it afresh");
        return zq::code(zq::famberb4(*pf->amber, fieldBuild));
    });
}

int fcharmm0(MmParameterFile* pf, const void* /*heavyTable*/, const void* /*hydrogenTable*/, int runFlags)
{
    if (const char* why = refusalOfSet(pf, ParameterFamily::Charmm))
        return zq::refuseCall("fcharmm0", why);
    const auto flags = flagWord<zq::RunFlags>(runFlags);
    // Takes the whole flag word, where the MMFF reader is given only the extension flag and the
    // message level.
    return readInto(*pf, pf->charmm, [&](zq::CharmmParameters& tables) {
        return zq::fcharmm0(pathOfSet(*pf), flags, tables);
    });
}

int fcharmm2(const MmParameterFile* pf, const void* /*typeProps*/, const int* /*runFlags*/, MmForceField* ff)
{
    // Starts the record afresh like the first builders of the other families, so calling it again
    // replaces the terms instead of adding to them.
    return build("fcharmm2", pf, ParameterFamily::Charmm, nullptr, ff, [&](zq::FieldBuild& fieldBuild) {
        startBuildersAfresh(fieldBuild);
        return zq::fcharmm2(*pf->charmm, fieldBuild);
    });
}
