/*
 * Turns the energies of a conformer list into Boltzmann shares, and from these derives the mean
 * excess energy, an entropy term and the largest share. statThermoMolList does the arithmetic
 * relative to list.minEnergy, so that value must be up to date before the call. The results go
 * into the list first, because the print functions read them from there. Energies are held in
 * kcal/mol and the entropy in cal/(mol K); conversion to the user's unit happens on printing.
 */
#include "mechanics3/conformer/populations.hpp"

#include "ZQUtils/utils/format.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/units.hpp"
#include "mechanics3/conformer/move_lists.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numeric>
#include <span>
#include <string>

namespace zq {
namespace {

constexpr double gasConstant = 1.9871923040152966; ///< cal/(mol K)
// This is a number of its own, not computed from gasConstant and populationTemperature, so a
// change of temperature has to be made in both places.
constexpr double kT = 0.5924848725999999;          ///< kcal/mol

/// A conformer counts once for each of its symmetric copies.
double boltzmannWeight(const Conformer& conformer, double lowestEnergy)
{
    // The lowest conformer weighs 1 per copy. One that lies 1 kcal/mol higher weighs exp(-1 /
    // 0.5925) = 0.185, or 0.37 with a degenCount of 1.
    return conformer.occupied()
               ? (conformer.info.degenCount + 1) * std::exp(-(conformer.energy - lowestEnergy) / kT)
               : 0;
}

// Free slots sort as the largest double and so come last, and equal energies keep their slot
// order. Energies of 2, free and 0 give the order 2, 0, 1.
std::vector<int> slotsByEnergy(const MolList& list)
{
    std::vector<int> order(list.slots.size());
    std::iota(order.begin(), order.end(), 0);
    std::ranges::stable_sort(order, {}, [&](int slot) {
        return list.slots[slot].occupied() ? list.slots[slot].energy : std::numeric_limits<double>::max();
    });
    return order;
}

void printRow(int number, const Conformer& conformer, double share, double unitFactor)
{
    const double energy = conformer.energy == storedZeroEnergy ? 0 : conformer.energy * unitFactor;
    ZQ_printf("%4d %7.3f %%  %s", number, 100 * share, engineering(energy, 6).c_str());
    if (conformer.info.degenCount > 0)
        ZQ_printf(" [%2d]", conformer.info.degenCount + 1);
    else
        ZQ_printf("  %2s ", " ");

    const std::string& label = conformer.info.torLabel;
    if (!label.empty())
        ZQ_printf("  ");
    // The label is read in pairs of characters; an odd one at the end is not printed.
    for (std::size_t at = 0; at + 1 < label.size(); at += 2)
        ZQ_printf("%c%c ", label[at], label[at + 1]);
    ZQ_printf("\n");
}

void printPopulations(const MolList& list, std::span<const double> shares, UnitFactors unit,
                      bool numberBySlot)
{
    const auto isDegenerate = [](const Conformer& c) { return c.occupied() && c.info.degenCount > 0; };
    ZQ_printf("\n Analyzing population at %.2f K\n", populationTemperature);
    ZQ_printf("%4s %9s  %s", "Conf", "Boltz%", unit.label);
    if (std::ranges::any_of(list.slots, isDegenerate))
        ZQ_printf("  [degen]");
    ZQ_printf("\n");
    // With slots 0 and 2 occupied, the rows are numbered 1 and 3 by slot, or 1 and 2 otherwise.
    for (int slot = 0, row = 0; slot < list.count(); ++slot)
        if (list.slots[slot].occupied())
            printRow(numberBySlot ? slot + 1 : ++row, list.slots[slot], shares[slot], unit.energy);
}

void printCorrections(const MolList& list, EnergyUnit unit, double partitionFunction, int rotors)
{
    ZQ_printf("\n Partition function correction to the energy\n");
    if (unit == EnergyUnit::KJ)
        ZQ_printf("      %f kJ/mol \n", list.partitionCorr * kJPerKcal);
    else if (unit == EnergyUnit::Atomic)
        ZQ_printf("      %f au/mol \n", list.partitionCorr / kcalPerHartree);
    else
        ZQ_printf("      %f kcal/mol \n", list.partitionCorr);
    ZQ_printf(" %5.3f%% in most favorable conformer.\n\n", 100 * list.bestPopulation);

    ZQ_printf(" Entropy correction due to conformational flexability\n");
    if (unit == EnergyUnit::KJ)
        ZQ_printf("      %f  J/mol-deg ", list.confEntropy * kJPerKcal);
    else if (unit == EnergyUnit::Atomic)
        ZQ_printf("      %f au/mol-deg ", list.confEntropy / kcalPerHartree / 1000);
    else
        ZQ_printf("      %f  cal/mol-deg ", list.confEntropy);
    ZQ_printf("   [ <N> = %.2f ", partitionFunction);
    if (rotors > 0)
        ZQ_printf(" x (%d rotors)^3", rotors);
    ZQ_printf(" ]\n");
}

} // namespace

double statThermoMolList(MmMolecule& m, MolList& list, std::vector<int>* order)
{
    std::vector<double> shares;
    for (const Conformer& conformer : list.slots)
        shares.push_back(boltzmannWeight(conformer, list.minEnergy));
    // It is 0 when no slot is occupied. The tests on it below then avoid a division by zero and a
    // logarithm of zero, and leave bestPopulation and confEntropy at 0.
    const double partitionFunction = std::accumulate(shares.begin(), shares.end(), 0.0);

    // Summed above the lowest energy, so that large quantum energies cost no digits.
    double meanExcess = 0;
    list.bestPopulation = 0;
    for (int slot = 0; slot < list.count() && partitionFunction > 0; ++slot) {
        shares[slot] /= partitionFunction;
        meanExcess += shares[slot] * (list.slots[slot].energy - list.minEnergy);
        list.bestPopulation = std::max(list.bestPopulation, shares[slot]);
    }
    // An excess that is tiny beside the energies themselves is taken as noise: at a minEnergy of
    // -100000, less than 0.1 becomes 0. The value returned at the end is not cut off in this way.
    list.partitionCorr = meanExcess >= 1e-6 * std::abs(list.minEnergy) ? meanExcess : 0;

    // Each methyl group has three equal positions that the search does not visit.
    const int rotors = std::max(countMethylRotors(m), 0);
    // Each rotor adds R ln 3, about 2.18 cal/(mol K).
    list.confEntropy =
        partitionFunction > 0 ? gasConstant * (rotors * std::log(3.0) + std::log(partitionFunction)) : 0;

    const EnergyUnit unit = m.runFlags2.energyUnit();
    if (m.printLevel >= 2)
        printPopulations(list, shares, unitFactors(unit), order != nullptr);
    if (m.messageLevel() >= 1)
        printCorrections(list, unit, partitionFunction, rotors);
    if (order)
        *order = slotsByEnergy(list);
    return -meanExcess;
}

} // namespace zq
