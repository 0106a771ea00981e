/*
 * Flattens a conformer list into arrays of the property dictionary, one row for each occupied
 * slot. addConfs2PropDict first works out which hydrogens the short coordinates omit, and that one
 * vector then steers the pruning codes, the short coordinates and the polar areas. Results of the
 * conformers' own jobs are read from their directories and laid into tables whose missing values
 * stay 0. Rows follow slot order with vacant slots skipped, in the conformer arrays and the job
 * tables alike, so that the same row means the same conformer.
 */
#include "mechanics3/conformer/result_keys.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/properties.hpp"
#include "ZQUtils/utils/text.hpp"
#include "mechanics3/conformer/directories.hpp"
#include "mechanics3/typing/element_classes.hpp"
#include "property/volume/cpk_volume.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <optional>
#include <utility>
#include <vector>

namespace zq {
namespace {

/// For each hydrogen that the short coordinates leave out, the atom that bears it; noAtom for the others.
std::vector<int> bearersOfPrunedHydrogens(const MmMolecule& m, int level)
{
    std::vector<int> bearers(m.natoms(), noAtom);
    for (int atom = 0; atom < m.natoms(); ++atom) {
        // A hydrogen with no bond or with several has no single bearer, so it stays in the short
        // coordinates.
        if (m.atomicNumbers[atom] != element::H || m.bondLists[atom].size() != 1)
            continue;
        const int bearer = m.bonds[m.bondLists[atom].front()].otherAtom(atom);
        // At level 2 a hydrogen bonded to hydrogen is still kept, so a bearer is never pruned
        // itself. Levels other than 1 and 2 prune nothing.
        if ((level == 1 && m.atomicNumbers[bearer] == element::C) ||
            (level == 2 && m.atomicNumbers[bearer] != element::H))
            bearers[atom] = bearer;
    }
    return bearers;
}

/// A heavy atom counts its pruned hydrogens, and each of those has the negated number of that atom.
void storePruning(PropDict& dict, std::span<const int> bearers)
{
    // Methane with carbon first gives the codes 4, -1, -1, -1, -1 and the kept numbers 1. Atom
    // numbers start at 1 here, which keeps a reference to the first atom apart from the 0 of an
    // atom without pruned hydrogens.
    std::vector<double> codes(bearers.size()), keptNumbers;
    for (int atom = 0; atom < std::ssize(bearers); ++atom) {
        if (bearers[atom] == noAtom) {
            keptNumbers.push_back(atom + 1);
        } else {
            codes[atom] = -(bearers[atom] + 1);
            // The bearer's own turn does not write its code, so the count comes out right whether
            // it stands before or after its hydrogens.
            ++codes[bearers[atom]];
        }
    }
    storePerAtom(dict, "CONF_ATOMS_PRUNED:STATIC", codes);
    storeArray(dict, "CONF_ATOM_INDICES:STATIC", keptNumbers);
}

void storeConformers(PropDict& dict, const MolList& list, const MmMolecule& m, std::span<const int> bearers)
{
    const bool holdsSolvation = m.runFlags3.has(RunFlag3::Aqueous);
    std::vector<Vec3> keptAtoms, allAtoms;
    std::vector<double> energies, solvationEnergies;
    for (const Conformer& conformer : list.slots) {
        if (!conformer.occupied())
            continue;
        for (int atom = 0; atom < m.natoms(); ++atom)
            if (bearers[atom] == noAtom)
                keptAtoms.push_back(conformer.xyz[atom]);
        allAtoms.insert(allAtoms.end(), conformer.xyz.begin(), conformer.xyz.end());
        // In an aqueous run the energy includes the solvation term, which is taken out here and
        // listed on its own: 12.5 with a term of -3 is stored as 15.5.
        energies.push_back(conformer.energy - (holdsSolvation ? conformer.info.auxValue : 0));
        solvationEnergies.push_back(conformer.info.auxValue);
    }
    // The last argument is the row length, three numbers for each kept atom. It has to agree with
    // the atoms gathered above, or the rows would no longer match the conformers.
    storeArray(dict, "CONF_COORDS:STATIC", flat(keptAtoms),
               3 * static_cast<int>(std::ranges::count(bearers, noAtom)));
    storeArray(dict, "CONF_ENERGY_LIST:STATIC", energies);
    storeArray(dict, "CONF_SOLVENERGY_LIST:STATIC", solvationEnergies);
    storeScalar(dict, "CONFORMERS_SAVED:STATIC", list.occupiedCount());
    storeArray(dict, "CONF_NOTPRUNED_LIST:STATIC", flat(allAtoms), 3 * m.natoms());
}

// ---- Results of the conformers' own jobs

/// One for each kept conformer.
using JobResults = std::vector<std::optional<PropDict>>;

JobResults readJobResults(const MolList& list)
{
    JobResults results;
    for (int slot = 0; slot < list.count(); ++slot) {
        if (!list.slots[slot].occupied())
            continue;
        // The entry is added before it is known whether there is anything to read, so a conformer
        // without a directory still takes up its row.
        std::optional<PropDict>& result = results.emplace_back();
        if (slot < std::ssize(list.dirPaths))
            result = readDirectoryProperties(list.dirPaths[slot]);
        // An archive with at most one entry is treated as no result.
        if (result && result->entries.size() <= 1)
            result.reset();
    }
    return results;
}

/// A row for each conformer, filled from its job's results; what a job did not give stays 0.
class ResultTable {
public:
    ResultTable(const JobResults& results, int width)
        : results_(results), width_(width), values_(results.size() * width)
    {
    }

    /// Answers whether the first conformer has the property.
    bool gather(const char* name, int count, int firstColumn = 0)
    {
        bool firstHasIt = false;
        for (std::size_t row = 0; row < results_.size(); ++row) {
            const auto values =
                results_[row] ? propertyValues(*results_[row], name) : std::span<const double>();
            // A property that is missing or has another length leaves the row at 0, which also
            // keeps the copy below within the row. The caller has to see that firstColumn + count
            // does not exceed the width.
            if (std::ssize(values) != count)
                continue;
            // With a width of 4, three values from column 1 in row 2 land at indices 9 to 11.
            std::ranges::copy(values, &values_[row * width_ + firstColumn]);
            firstHasIt |= row == 0;
        }
        return firstHasIt;
    }

    void store(PropDict& dict, const char* key) const { storeArray(dict, key, values_, width_); }

private:
    // Held by reference, so the results must outlive the table.
    const JobResults& results_;
    int width_;
    std::vector<double> values_;
};

void storeBondOrders(PropDict& dict, const JobResults& results)
{
    for (int row = 0; row < std::ssize(results); ++row) {
        if (const PropEntry* orders = results[row] ? findProperty(*results[row], "LOW_BONDORDER") : nullptr) {
            // The results are read-only here, so the entry is copied before it is renamed and
            // marked static. The number in the name counts kept conformers from 1, not slots.
            PropEntry copy = *orders;
            copy.name = strprintf("CONF_%d_LOW_BONDORDER", row + 1);
            copy.flags.set(PropFlag::Static);
            storeEntry(dict, std::move(copy));
        }
    }
}

void storeCharges(PropDict& dict, const JobResults& results, int atomCount)
{
    constexpr std::pair<const char*, const char*> chargeSets[] = {
        {"ESPCHARGES", "CONF_ESPCHARGES:STATIC"},
        {"MULCHARGES", "CONF_MULCHARGES:STATIC"},
        {"NATCHARGES", "CONF_NATCHARGES:STATIC"},
    };
    for (const auto& [name, key] : chargeSets)
        if (ResultTable charges(results, atomCount); charges.gather(name, atomCount))
            charges.store(dict, key);
}

void storeJobResults(PropDict& dict, const JobResults& results, int atomCount, ResultKinds kinds)
{
    if (kinds.has(ResultKind::Nmr)) {
        storeBondOrders(dict, results);
        // Unlike the charges, the shifts are stored whatever gather answers, so a table of zeros
        // can result.
        ResultTable shifts(results, atomCount);
        shifts.gather("NMR_SHIFTS", atomCount);
        shifts.store(dict, "CONF_NMR_SHIFTS:STATIC");
    }
    if (kinds.has(ResultKind::DipolesAndCharges)) {
        // Column 0 holds the magnitude and columns 1 to 3 the vector. The two are gathered
        // separately, so a job that gave one of them still fills its part.
        ResultTable dipoles(results, 4);
        dipoles.gather("DIPOLE_MAG", 1);
        dipoles.gather("DIPOLE_VEC", 3, 1);
        dipoles.store(dict, "CONF_DIPOLE:STATIC");
    }
    if (kinds.has(ResultKind::T1Energy)) {
        ResultTable energies(results, 1);
        energies.gather("T1_ENERGY", 1);
        energies.store(dict, "CONF_T1ENER:STATIC");
    }
    if (kinds.has(ResultKind::DipolesAndCharges))
        storeCharges(dict, results, atomCount);
}

// ---- Size and shape

void storeAverages(PropDict& dict, const char* key, std::span<const double> values)
{
    const auto [mean, deviation, robustMean, outliers] = getAvgResults(values);
    // Readers get the four numbers by position: mean, deviation, robust mean, number of outliers.
    storeArray(dict, key, std::array{mean, deviation, robustMean, static_cast<double>(outliers)});
}

/// A pruned hydrogen counts with the atom that bears it.
double polarArea(const CpkMeasures& measures, std::span<const int> atomicNumbers,
                 std::span<const int> bearers)
{
    double area = 0;
    for (int atom = 0; atom < std::ssize(bearers); ++atom) {
        // The level therefore changes the result: the area of a hydroxyl hydrogen counts at level
        // 2, where it is pruned and stands for its oxygen, but not at level 1, where it is judged
        // as hydrogen.
        const int atomicNumber = atomicNumbers[bearers[atom] == noAtom ? atom : bearers[atom]];
        if (atomicNumber == element::N || atomicNumber == element::O)
            area += measures.atomAreas[atom];
    }
    return area;
}

void storeShapes(PropDict& dict, const MolList& list, const MmMolecule& m, std::span<const int> bearers)
{
    std::vector<double> volumes, areas, polarAreas, ovalities;
    int unresolved = 0;
    for (const Conformer& conformer : list.slots) {
        if (!conformer.occupied())
            continue;
        const auto measures = measureCpk(conformer.xyz, m.atomicNumbers);
        // A conformer that cannot be measured is missing from all four lists, so the averages run
        // over the measured ones.
        if (!measures)
            continue;
        // Adds 1 for a conformer with unresolved spheres, however many it has.
        unresolved += measures->unresolvedSpheres > 0;
        volumes.push_back(measures->volume);
        areas.push_back(measures->area);
        polarAreas.push_back(polarArea(*measures, m.atomicNumbers, bearers));
        ovalities.push_back(measures->ovality());
    }
    storeAverages(dict, "CONF_AVG_VOLUME", volumes);
    storeAverages(dict, "CONF_AVG_AREA", areas);
    storeAverages(dict, "CONF_AVG_PAREA", polarAreas);
    storeAverages(dict, "CONF_AVG_OVALITY", ovalities);
    // The conformers whose volume leaves out a sphere that could not be resolved.
    if (unresolved > 0)
        storeScalar(dict, "CONF_CPK_UNRESOLVED", unresolved);
}

} // namespace

int addConfs2PropDict(const MolList& list, const MmMolecule& m, int level, PropDict& dict, ResultKinds kinds)
{
    // Nothing is stored for an empty list or molecule, so keys already in the dictionary stay as
    // they were.
    if (list.occupiedCount() == 0 || m.natoms() == 0)
        return list.count();
    const std::vector<int> bearers = bearersOfPrunedHydrogens(m, level);
    storePruning(dict, bearers);
    storeConformers(dict, list, m, bearers);
    // The directories are read only if some kind of result is asked for.
    if (kinds.any())
        storeJobResults(dict, readJobResults(list), m.natoms(), kinds);
    if (!m.runFlags.has(RunFlag::Interactive))
        storeShapes(dict, list, m, bearers);
    return list.count();
}

Averages getAvgResults(std::span<const double> values)
{
    // Guards the divisions below; an empty input yields four zeros.
    if (values.empty())
        return {};
    const auto count = static_cast<double>(values.size());
    Averages result{.mean = std::accumulate(values.begin(), values.end(), 0.0) / count};

    double squares = 0;
    for (const double value : values)
        squares += square(value - result.mean);
    result.deviation = std::sqrt(squares / count);

    double inlierSum = 0;
    for (const double value : values) {
        // Twenty zeros and one 21 have a mean of 1 and a deviation of 4.47. The 21 lies 20 from
        // the mean, beyond the limit of 13.4, and becomes an outlier, which leaves a robust mean
        // of 0.
        if (std::abs(value - result.mean) > 3 * result.deviation)
            ++result.outliers;
        else
            inlierSum += value;
    }
    // The divisor cannot reach 0, since at most a ninth of the values can lie more than three
    // deviations out.
    result.robustMean = inlierSum / (count - result.outliers);
    return result;
}

} // namespace zq
