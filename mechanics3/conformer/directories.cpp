/*
 * Lays a conformer list out on disk as numbered molecule directories, and reads their property
 * archives back. Both writers first let assignDirectories bring the list's paths into line with
 * its slots and then fill one directory per slot, so dirPaths[slot] and slots[slot] belong
 * together. The paths of one write stay in the list, which is how the next write finds the
 * directories that have become surplus.
 */
#include "mechanics3/conformer/directories.hpp"

#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/prop_archive.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/saved_value.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/jobfiles/job_scratch.hpp"
#include "mechanics3/jobfiles/molecule_directory.hpp"

#include <zqmin/job_files.h>

namespace zq {
namespace {

/// Removes the directories beyond the end of the list, and names one for each slot.
void assignDirectories(const MmMolecule& m, MolList& list)
{
    // This must run before the paths are cleared, since it reads the old ones. With five old paths
    // and three slots it removes those at 3 and 4.
    for (int slot = list.count(); slot < std::ssize(list.dirPaths); ++slot)
        removeMoleculeDirectory(list.dirPaths[slot]);
    list.dirPaths.clear();
    const std::string jobBase = jobFileOf(m, "BASE"), base = jobBase.empty() ? "." : jobBase;
    for (int slot = 0; slot < list.count(); ++slot)
        list.dirPaths.push_back(strprintf("%s/%s%d", base.c_str(), list.dirPrefix.c_str(), slot + 1));
}

void writeDegeneracy(const std::string& directory, const XtraMolInfo& info)
{
    PropDict properties;
    // degenCount leaves out the conformer itself, so 2 further copies give a degeneracy of 3.
    storeScalar(properties, "DEGENCOUNT:STATIC", info.degenCount + 1);
    storeScalar(properties, "G:STATIC", info.degenCount + 1);
    if (!info.torLabel.empty())
        storeText(properties, "TORLABEL:STATIC", info.torLabel);
    if (const File file{pathIn(directory, "PROPARC"), "w"})
        writePropertyArchive(properties, file.get());
}

} // namespace

void rewriteList(MmMolecule& m, MolList& list, const char* keywords)
{
    // Only a systematic search meets every symmetric copy, so only its counts mean something.
    const bool countsAreComplete = m.jobKind == JobKind::Systematic && list.count() > 1;
    assignDirectories(m, list);
    for (int slot = 0; slot < list.count(); ++slot) {
        const Conformer& conformer = list.slots[slot];
        // writeMol is passed no energy, so the slot's own stands in finalEnergy for this one
        // iteration.
        const SavedValue energy(m.finalEnergy, conformer.energy);
        writeMol(&m, list.dirPaths[slot].c_str(), constFlat(conformer.xyz).data(), keywords, nullptr,
                 slot + 1);
        if (countsAreComplete)
            writeDegeneracy(list.dirPaths[slot], conformer.info);
    }
}

void updateListInputFile(MmMolecule& m, MolList& list, const char* keywords)
{
    assignDirectories(m, list);
    for (int slot = 0; slot < list.count(); ++slot)
        writeMolInputFile(&m, list.dirPaths[slot].c_str(), constFlat(list.slots[slot].xyz).data(), keywords,
                          slot + 1);
}

std::optional<PropDict> readDirectoryProperties(const std::string& directory)
{
    const File file(pathIn(directory, "PROPARC"), "r");
    PropDict properties;
    // The file is tested first, so the reader is not called for one that could not be opened.
    if (!file || !readPropertyArchive(file.get(), properties).understood || properties.empty())
        return std::nullopt;
    return properties;
}

} // namespace zq
