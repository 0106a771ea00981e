// Atomic masses, from the parameter file "MASS".

#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/file_names.hpp"
#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/numbers.hpp"
#include "ZQUtils/utils/output.hpp"
#include "ZQUtils/utils/text.hpp"

#include <zqmin/job_files.h>

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {
namespace {

constexpr int lastElement = 103;
constexpr double dummyMass = 0.01;
constexpr Status badMassFile{6};

// The isotope codes that are not mass numbers.
constexpr int standardWeight = 0, referenceIsotope = -1;

enum class LineKind { Element = 0, Isotopes = 1, Other };

/// The masses of one element, by isotope code.
using ElementMasses = std::map<int, double>;
using MassTable = std::array<ElementMasses, lastElement + 1>;

constexpr bool isTabulated(int element)
{
    return element >= 1 && element <= lastElement;
}

bool hasTooManyIsotopes(std::span<const int> elements, std::span<const int> isotopes)
{
    constexpr std::size_t mostIsotopes = 4;
    std::map<int, std::set<int>> asked;
    for (std::size_t atom = 0; atom < isotopes.size(); ++atom) {
        const int element = elements[atom];
        if (isotopes[atom] < 1 || !isTabulated(element))
            continue;
        asked[element].insert(isotopes[atom]);
        if (asked[element].size() > mostIsotopes) {
            ZQ_printf("Too many isotopes values for atom %s (%d)\n", elementSymbol(element), element);
            return true;
        }
    }
    return false;
}

void readIsotopes(std::string_view rest, ElementMasses& masses)
{
    constexpr int pairsPerLine = 8;
    for (int pair = 0; pair < pairsPerLine; ++pair) {
        const auto massNumber = takeInt(rest);
        const auto mass = takeReal(rest);
        if (!massNumber || !mass)
            return;
        if (*massNumber >= 0)
            masses[*massNumber > 0 ? *massNumber : referenceIsotope] = *mass;
    }
}

Status readMassTable(std::string_view text, MassTable& table)
{
    ElementMasses* current = nullptr;
    while (!text.empty()) {
        std::string_view rest = takeLine(text);
        const LineKind kind{takeInt(rest).value_or(static_cast<int>(LineKind::Other))};
        if (kind == LineKind::Isotopes && current)
            readIsotopes(rest, *current);
        if (kind != LineKind::Element)
            continue;
        const int element = takeInt(rest).value_or(0);
        if (element < 0 || element > lastElement) {
            ZQ_printf("Bad atomic number %d in mass file\n", element);
            return badMassFile;
        }
        current = &table[element];
        takeWord(rest);
        if (const auto mass = takeReal(rest))
            (*current)[standardWeight] = *mass;
    }
    return Status::Ok;
}

Status lookUpMasses(const MassTable& table, std::span<const int> elements, std::span<const int> isotopes,
                    std::span<double> masses)
{
    std::vector<double> found(masses.begin(), masses.end());
    for (std::size_t atom = 0; atom < elements.size(); ++atom) {
        const int element = elements[atom], isotope = isotopes.empty() ? standardWeight : isotopes[atom];
        if (!isTabulated(element)) {
            found[atom] = dummyMass;
        } else if (const auto entry = table[element].find(isotope); entry != table[element].end()) {
            found[atom] = entry->second;
        } else if (isotope >= referenceIsotope) {
            ZQ_printf("No mass for atom %s (isotope %d) in mass file\n", elementSymbol(element), isotope);
            return badMassFile;
        }
    }
    std::ranges::copy(found, masses.begin());
    return Status::Ok;
}

Status fillMasses(std::span<const int> elements, std::span<const int> isotopes, std::span<double> masses)
{
    const std::optional<std::string> text = readWholeFile(pathOf("MASS"));
    if (!text) {
        ZQ_printf("Unable to find mass file\n");
        return badMassFile;
    }
    if (hasTooManyIsotopes(elements, isotopes))
        return Status::Failed;
    MassTable table;
    const Status status = readMassTable(*text, table);
    return failed(status) ? status : lookUpMasses(table, elements, isotopes, masses);
}

} // namespace
} // namespace zq

int getMasses(int natoms, const int* atomicNumbers, const int* isotopes, double* masses)
{
    if (natoms > 0 && (!atomicNumbers || !masses))
        return zq::code(zq::Status::Failed);
    const std::size_t count = std::max(natoms, 0);
    return zq::guarded([&] {
        return zq::fillMasses({atomicNumbers, count}, {isotopes, isotopes ? count : 0}, {masses, count});
    });
}
