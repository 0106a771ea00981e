/*
 * Turns the results of a finished force-field run into named entries in the molecule's property
 * dictionary. doProps builds a PropertyStep, whose run calls one store method per group of keys
 * and skips those whose input or flag is absent. The per-atom orderings are worked out once at
 * construction and shared by the methods, so the atoms must not change during the step. Besides
 * the dictionary, the thermochemistry branch updates the molecule's masses and symmetry group.
 */
#include "property/property_step.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/keywords/logp_hooks.hpp"
#include "mechanics3/minimizer/geometry_change.hpp"
#include "mechanics3/typing/lone_pairs.hpp"
#include "property/auxil/dipole.hpp"
#include "property/auxil/group_code.hpp"
#include "property/auxil/symmetry_operations.hpp"
#include "property/auxil/vibrations.hpp"
#include "property/field_descriptors.hpp"
#include "property/per_atom_keys.hpp"
#include "property/property_debug.hpp"
#include "property/volume/cpk_volume.hpp"

#include <zqmin/force_fields.h>
#include <zqmin/job_files.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zq {
namespace {

// Gathers the norms in one pass. Two atoms with gradients (3,0,0) and (0,0,-4) give a sum of 25, a
// largest square of 16, the second atom as steepest and a largest component of -4.
struct GradientSummary {
    double sumOfSquares = 0;
    double largestSquare = 0; ///< of one atom's gradient
    int steepestAtom = 0;
    double largestComponent = 0; ///< with its sign

    void add(int atom, Vec3 gradient)
    {
        const double squared = normSquared(gradient);
        sumOfSquares += squared;
        // Strictly greater, so the first of equal atoms is kept, and atom 0 stays when all
        // gradients vanish.
        if (squared > largestSquare) {
            largestSquare = squared;
            steepestAtom = atom;
        }
        for (double component : {gradient.x, gradient.y, gradient.z})
            if (square(component) > square(largestComponent))
                largestComponent = component;
    }
};

// Null means that the model has no key of its own; its energy then goes only under the general
// keys.
const char* solvationKey(Solvent model)
{
    switch (model) {
    case Solvent::SasaFg:
        return "SOLV_FG";
    case Solvent::Sm50r:
        return "SOLV_SM50R";
    case Solvent::Sm50rCheap:
        return "SOLV_SM50Rc";
    default:
        return nullptr;
    }
}

// One atom is enough to move the whole molecule up a class: type 99 is still BASE, while 100 is
// not.
const char* mmffClassOf(int highestType)
{
    constexpr int firstExtensionType = 100;
    if (highestType < firstExtensionType)
        return "BASE";
    return highestType <= lastMerckTypeInFile() ? "EXTENDED" : "XTYPES";
}

/// The order in which the keys are stored is the order of the property archive.
class PropertyStep {
public:
    PropertyStep(_MMFFprops& record, std::span<const Vec3> coordinates) : ff(record), xyz(coordinates) {}

    void run(std::span<const int> startFingerprint, const char* testLabel);

private:
    void storeEnergies();
    void storeSolvation();
    void storeGradient();
    void storeVdwRadii();
    void storeTypes();
    void storeTypeDescriptions();
    void storeCharges();
    void storeDipole();
    void storeLonePairs();
    void storeBondOrders();
    void storeFingerprint(std::span<const int> fingerprint);
    // Three coordinates per atom squared: three atoms need 81 entries. A matrix of another size,
    // such as one left from a different atom count, counts as none.
    bool hasHessian() const { return !m.hessian.empty() && m.hessian.size() == square(3 * m.xyz.size()); }
    Status findMasses();
    Status storeThermochemistry();
    void storeVolume();
    void storeGeometryChange();
    void storeLogP();

    // Members are initialized in this order, and the later ones read the earlier: `m` needs `ff`,
    // and both orderings need `m`.
    _MMFFprops& ff;
    std::span<const Vec3> xyz;
    MmMolecule& m = *ff.mol;
    PropDict& dict = m.propDict;
    // Indices of the atoms that get a row in per-atom properties; dummies are absent.
    const std::vector<int> realAtoms = realAtomsOf(m);
    const std::vector<int> hostPlace = hostPlaces(atomsInHostOrder(m));
    // Guards whatever reads MMFF parameters or assumes MMFF numbering. Another force field may
    // also fill atomTypes, so the types alone do not suffice.
    const bool hasMmffTypes = isMmff(m.jobOpts.ffCode) && !ff.atomTypes.empty();
};

void PropertyStep::run(std::span<const int> startFingerprint, const char* testLabel)
{
    storeEnergies();
    storeSolvation();
    storeGradient();
    if (hasMmffTypes)
        storeVdwRadii();
    storeTypes();
    storeTypeDescriptions();
    storeCharges();
    if (hasMmffTypes) {
        storeLonePairs();
        storeBondOrders();
    }
    if (!startFingerprint.empty())
        storeFingerprint(startFingerprint);
    if (ff.runFlags2.boundary() == Boundary::Periodic)
        storeScalar(dict, "PBC_CUBE_SIZE:STATIC", m.boxEdges.x);
    // The volume hangs on the same condition as the thermochemistry, so without a usable Hessian
    // size neither is stored.
    if (m.runFlags2.has(RunFlag2::Thermo) && hasHessian()) {
        // Missing masses end the whole step: volume, geometry change, logP, debug files and
        // self-test are all skipped, while the keys stored so far remain. An implausible Hessian
        // is no failure and lets the rest go on.
        if (failed(storeThermochemistry()))
            return;
        storeVolume();
    }
    if (hasStartGeometry(ff))
        storeGeometryChange();
    if (ff.runFlags2.has(RunFlag2::LogP))
        storeLogP();
    if (ff.runFlags2.has(RunFlag2::DumpExtra))
        writeDebugJobFiles(ff, xyz);
    if (m.printLevel >= 2)
        reportSelfTest(m, testLabel);
}

void PropertyStep::storeEnergies()
{
    // The slots are numbered from 0, so the count is one more than the last slot stored.
    constexpr std::size_t rows = static_cast<std::size_t>(EnergySlot::WallAndField) + 1;
    storeArray(dict, "MM_ENERGY", {ff.eval.energy.data(), rows});
}

void PropertyStep::storeSolvation()
{
    const Solvent during = m.runFlags2.solvent(), after = m.jobOpts.postSolvent;
    const Solvent model = during != Solvent::None ? during : after;
    if (model == Solvent::None || m.runFlags3.has(RunFlag3::Aqueous))
        return;

    // A model applied after the run leaves its energy in the outcome; one active during the run
    // has it as a term of the evaluation.
    const double energy =
        after != Solvent::None ? ff.outcome.finalSolvEnergy : ff.eval.energy[EnergySlot::Solvation];
    if (const char* key = solvationKey(model))
        storeScalar(dict, key, energy);
    storeScalar(dict, "MM_SOLVATION", energy);
    storeScalar(dict, "SOLV_CORRECTION", energy);
}

void PropertyStep::storeGradient()
{
    const std::vector<Vec3>& finalGrad = ff.outcome.finalGrad; // empty if the run only typed the atoms
    std::vector<Vec3> gradient;
    GradientSummary summary;
    // Atoms beyond the end of finalGrad get a zero vector, so GRADIENT still has a row for each
    // real atom. The summary covers the same atoms, and dummies do not add to the norms.
    for (int atom : realAtoms)
        summary.add(atom, gradient.emplace_back(atom < std::ssize(finalGrad) ? finalGrad[atom] : Vec3{}));

    if (!m.runFlags.has(RunFlag::OnlyPropIn)) {
        // The mean is per atom, and dividing it by 3 below makes it per component. For gradients
        // (3,0,0) and (0,0,-4) the norm is 5, the mean square 12.5, and the two root mean squares
        // about 3.54 and 2.04.
        const double meanSquare = realAtoms.empty() ? 0 : summary.sumOfSquares / double(realAtoms.size());
        storePerAtom(dict, "GRADIENT", constFlat(gradient), 3);
        storeArray(dict, "GRAD_INFO",
                   std::array{std::sqrt(summary.sumOfSquares), std::sqrt(summary.largestSquare),
                              std::sqrt(meanSquare), summary.largestComponent, std::sqrt(meanSquare / 3),
                              hostPlace[summary.steepestAtom] + 1.0, double(ff.eval.nEnergyCalls),
                              double(ff.eval.nGradientCalls), double(ff.eval.nHessianCalls), 0.0});
    }
    // Stored even when OnlyPropIn holds back the other gradient keys.
    storeScalar(dict, "GNORM", std::sqrt(summary.sumOfSquares));
}

/// Half of the minimum-energy separation of two like atoms (Halgren, J. Am. Chem. Soc. 114, 7827).
void PropertyStep::storeVdwRadii()
{
    storeForAtoms(dict, "MM_VDWRAD", realAtoms, [&](int atom) {
        const TypeProps& type = ff.propsOf(atom);
        // The nested roots give the fourth root: vdwA 3 and alpha 16 make 0.5 * 3 * 2 = 3.
        return 0.5 * type.vdwA * std::sqrt(std::sqrt(type.alpha));
    });
}

void PropertyStep::storeTypes()
{
    if (ff.atomTypes.empty())
        return;
    storeForAtoms(dict, "MM_ATOM_TYPES", realAtoms, [&](int atom) { return ff.atomTypes[atom]; });
    // The types themselves are stored for any force field, but the class has a meaning only for
    // MMFF numbering.
    if (!hasMmffTypes)
        return;
    int highestType = 0;
    for (int atom : realAtoms)
        highestType = std::max(highestType, ff.atomTypes[atom]);
    storeText(dict, "MMFF94_CLASS", mmffClassOf(highestType));
}

void PropertyStep::storeTypeDescriptions()
{
    // An empty first label is taken to mean that no atom was given one.
    if (ff.typeLabels.empty() || ff.typeLabels.front().empty())
        return;
    std::vector<std::string> descriptions;
    for (int atom : realAtoms)
        descriptions.emplace_back(ff.typeLabels[atom].view());
    storePerAtomTexts(dict, "MM_ATOM_TDESC", descriptions);
}

void PropertyStep::storeCharges()
{
    // Formal charges do not depend on partial ones, so they are stored before the return that a
    // record without partial charges takes.
    if (!ff.formalCharges.empty())
        storeForAtoms(dict, "MM_FORMAL_CHARGE", realAtoms, [&](int atom) { return ff.formalCharges[atom]; });
    if (ff.partialCharges.empty())
        return;
    storeForAtoms(dict, "MM_CHARGE", realAtoms, [&](int atom) { return ff.partialCharges[atom]; });
    storeDipole();
    if (ff.nAtoms >= 2)
        storeFieldDescriptors(ff, xyz);
}

void PropertyStep::storeDipole()
{
    // Summed over the coordinates handed to the step, not those in the molecule. A dipole of
    // (3,0,4) is stored in MM_DIPOLE as 3, 0, 4, 5, the last being its length.
    const auto [netCharge, dipole] = chargeMoments(xyz, ff.partialCharges);
    const std::array values{dipole.x, dipole.y, dipole.z, norm(dipole)};
    storeScalar(dict, "MM_TOTAL_CHARGE", netCharge);
    storeArray(dict, "MM_DIPOLE", values);
    storeArray(dict, "DIPOLE_VEC", std::span(values).first(3));
    storeScalar(dict, "DIPOLE_MAG", norm(dipole));

    if (ff.runFlags.messageLevel() >= 1) {
        ZQ_printf("          Net Charge : %8.3f\n", netCharge);
        ZQ_printf("       Dipole Moment : %8.3f Debye\n", norm(dipole));
        ZQ_printf("          components : %9.4f %9.4f %9.4f\n", dipole.x, dipole.y, dipole.z);
    }
}

void PropertyStep::storeLonePairs()
{
    storeForAtoms(dict, "MM_LP_COUNT", realAtoms, [&](int atom) {
        // Starts at 0, the count that stands if the call writes nothing.
        double count = 0;
        getAtomLPcount(&m, atom, &count);
        return count;
    });
}

void PropertyStep::storeBondOrders()
{
    if (m.bonds.empty())
        return;
    std::vector<PairValue> orders;
    // The table lists a bond from both of its atoms, and `partner > atom` keeps one of the two.
    // That order need not hold among host places, so the pair is sorted again: places 3 and 2 are
    // stored as 2, 3.
    for (int atom = 0; atom < ff.nAtoms; ++atom)
        for (auto [partner, type] : m.bondTable.neighbours(atom))
            if (isCovalent(type) && partner > atom && m.hasAtom(partner)) {
                const auto [first, second] = std::minmax(hostPlace[atom], hostPlace[partner]);
                // An aromatic bond counts as 1.5 whatever its code; for the other covalent types
                // the code itself serves as the order.
                orders.push_back({first, second, type == BondType::Aromatic ? 1.5 : code(type)});
            }
    storePairs(dict, "MM_BONDORDER", ff.nAtoms, orders);
}

void PropertyStep::storeFingerprint(std::span<const int> fingerprint)
{
    std::vector<double> codes;
    for (int atomCode : fingerprint)
        codes.push_back(static_cast<unsigned>(atomCode));
    storeArray(dict, "MM_CHIRAL_FINGERPRINT", inHostOrder(m, codes));
}

/// Looked up each time, since the host may have changed an element since the last run.
Status PropertyStep::findMasses()
{
    // Filled aside and moved in only on success, so a failed lookup leaves the molecule's previous
    // masses in place.
    std::vector<double> masses(m.xyz.size());
    if (getMasses(m.natoms(), m.atomicNumbers.data(), nullptr, masses.data()) != 0) {
        ZQ_printf("Problem finding masses in property calculatin\n");
        return Status::Failed;
    }
    m.atomMasses = std::move(masses);
    return Status::Ok;
}

/// Fails only for want of masses.
Status PropertyStep::storeThermochemistry()
{
    std::optional<VibrationalAnalysis> analysis;
    // Reading the first entry relies on run having checked that the Hessian is not empty. NaN
    // there marks the matrix as unusable, and the masses are then not even looked up.
    if (!std::isnan(m.hessian.front())) {
        if (failed(findMasses()))
            return Status::Failed;
        // A group already known is kept; one found here stays with the molecule for later use.
        if (m.geometryGroup.code == GroupCode::Unknown)
            m.geometryGroup = groupOfGeometry(m.atomicNumbers, m.xyz, std::abs(m.jobOpts.tolSym));
        analysis = analyseVibrations({m.xyz, m.atomMasses, m.hessian}, m.geometryGroup);
    }
    // Reached both for the NaN mark and when the analysis yields nothing. No thermochemistry key
    // is stored then, but the step continues.
    if (!analysis) {
        ZQ_printf("\n Error: Hessian is not plausible, skipping frequency calculation\n");
        return Status::Ok;
    }

    const auto result = analysis->result();
    storeArray(dict, "MM_THERMS", result);
    storeScalar(dict, "MM_ZPE", result[MM_THERMO_ZPE]);
    storeScalar(dict, "MM_H_TRAN", result[MM_THERMO_H_TRANSLATION]);
    storeScalar(dict, "MM_H_ROT", result[MM_THERMO_H_ROTATION]);
    storeScalar(dict, "MM_H_VIB", result[MM_THERMO_H_VIBRATION]);
    storeScalar(dict, "MM_VIBCLAMP", analysis->thermo.limitedModes);
    std::string group = displayForm(m.geometryGroup);
    // Cuts trailing blanks: "C2v " becomes "C2v". For a text of blanks alone the search gives
    // npos, which wraps to 0 when 1 is added, so everything is erased.
    group.erase(group.find_last_not_of(' ') + 1);
    storeText(dict, "MM_THERMO_GROUP", group);
    storeScalar(dict, "MM_IMAGINARY_MODES", imaginaryModeCount(analysis->frequencies));
    return Status::Ok;
}

void PropertyStep::storeVolume()
{
    const auto cpk = measureCpk(m.xyz, m.atomicNumbers);
    // Without a measurement none of the volume keys is stored, rather than zeros.
    if (!cpk)
        return;
    storePerAtom(dict, "MM_ATOMIC_CPK_VOLUME", inHostOrder(m, cpk->atomVolumes));
    storePerAtom(dict, "MM_ATOMIC_CPK_AREA", inHostOrder(m, cpk->atomAreas));
    storeScalar(dict, "MM_CPKVOLUME", cpk->volume);
    storeScalar(dict, "MM_CPKAREA", cpk->area);
    storeScalar(dict, "MM_OVALITY", cpk->ovality());
    // The totals leave out what the unresolved spheres add: a host that trusts the volume must see that.
    if (cpk->unresolvedSpheres > 0)
        storeScalar(dict, "MM_CPK_UNRESOLVED", cpk->unresolvedSpheres);
}

void PropertyStep::storeGeometryChange()
{
    GeometryChange change;
    compare2originalPars(xyz, change, ff);
    storeScalar(dict, "MAX_BOND_CHANGE", change.maxBond);
    storeScalar(dict, "MAX_ANGLE_CHANGE", change.maxAngle);
    storeScalar(dict, "MAX_TORSION_CHANGE", change.maxTorsion);
    storeScalar(dict, "RMS_TORSION_CHANGE", change.rmsTorsion);
}

void PropertyStep::storeLogP()
{
    std::array<double, 4> result{};
    runExtClogP(&m, nullptr, nullptr, m.printLevel, result.data());
    // The first two numbers belong to the basic estimate and the last two to the extended one. A
    // first number of 1e99 or more marks an estimate as absent, and so does NaN.
    const auto basic = std::span(result).first(2), extended = std::span(result).last(2);
    const auto isPresent = [](std::span<const double> estimate) { return estimate.front() < 1e99; };

    if (isPresent(basic))
        storeArray(dict, "LOGP_MMFF94", basic);
    if (isPresent(extended))
        storeArray(dict, "LOGP_MMFF94_EXT", extended);
    // The prediction prefers the extended estimate but needs the basic one as well; with only the
    // extended present, LOGP_MMFF94_EXT is stored and no prediction.
    if (isPresent(basic))
        storeScalar(dict, "LOGP_MMFF94_PRED", (isPresent(extended) ? extended : basic).front());
}

} // namespace

void doProps(_MMFFprops& ff, std::span<const Vec3> xyz, std::span<const int> startFingerprint,
             const char* testLabel)
{
    // Without the Properties flag nothing is touched. With it, the record must have a molecule,
    // which the constructor dereferences at once.
    if (ff.runFlags.has(RunFlag::Properties))
        PropertyStep(ff, xyz).run(startFingerprint, testLabel);
}

} // namespace zq
