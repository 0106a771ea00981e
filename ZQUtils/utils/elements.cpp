#include "ZQUtils/utils/elements.hpp"

#include "ZQUtils/utils/text.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

namespace zq {
namespace {

struct Element {
    const char* symbol;
    const char* name = "";
    double vdwRadius = 0; ///< Angstrom
};

// clang-format off
constexpr Element elements[heaviestElement + 1] = {
    {"Du", "Dummy", 0.5},             {"H", "Hydrogen", 1.2},           {"He", "Helium", 1.17},
    {"Li", "Lithium", 1.1025},        {"Be", "Beryllium", 1.2348},      {"B", "Boron", 2.0},
    {"C", "Carbon", 1.92},            {"N", "Nitrogen", 1.55},          {"O", "Oxygen", 1.52},
    {"F", "Fluorine", 1.5138},        {"Ne", "Neon", 1.4598},           {"Na", "Sodium", 1.3428},
    {"Mg", "Magnesium", 1.359},       {"Al", "Aluminum", 2.025},        {"Si", "Silicon", 2.1},
    {"P", "Phosphorus", 1.8657},      {"S", "Sulfur", 1.8153},          {"Cl", "Chlorine", 1.782},
    {"Ar", "Argon", 1.7406},          {"K", "Potassium", 1.7154},       {"Ca", "Calcium", 1.5291},
    {"Sc", "Scandium", 1.4832},       {"Ti", "Titanium", 1.4283},       {"V", "Vanadium", 1.4148},
    {"Cr", "Chromium", 1.3608},       {"Mn", "Manganese", 1.332},       {"Fe", "Iron", 1.3104},
    {"Co", "Cobalt", 1.2924},         {"Ni", "Nickel", 1.2753},         {"Cu", "Copper", 1.5723},
    {"Zn", "Zinc", 1.2438},           {"Ga", "Gallium", 1.9719},        {"Ge", "Germanium", 1.926},
    {"As", "Arsenic", 1.9035},        {"Se", "Selenium", 1.8918},       {"Br", "Bromine", 1.8855},
    {"Kr", "Krypton", 1.863},         {"Rb", "Rubidium", 1.8513},       {"Sr", "Strontium", 1.5291},
    {"Y", "Yttrium", 1.6389},         {"Zr", "Zirconium", 1.5057},      {"Nb", "Niobium", 1.4058},
    {"Mo", "Molybdenum", 1.4238},     {"Tc", "Technetium", 1.3734},     {"Ru", "Ruthenium", 1.3491},
    {"Rh", "Rhodium", 1.3338},        {"Pd", "Palladium", 1.3041},      {"Ag", "Silver", 1.4166},
    {"Cd", "Cadmium", 1.2816},        {"In", "Indium", 2.0079},         {"Sn", "Tin", 1.9764},
    {"Sb", "Antimony", 1.989},        {"Te", "Tellurium", 2.0115},      {"I", "Iodine", 2.025},
    {"Xe", "Xenon", 1.9818},          {"Cs", "Cesium", 2.0331},         {"Ba", "Barium", 1.6668},
    {"La", "Lanthanum", 1.5849},      {"Ce", "Cerium", 1.6002},         {"Pr", "Praseodymium", 1.6227},
    {"Nd", "Neodymium", 1.6092},      {"Pm", "Promethium", 1.5957},     {"Sm", "Samarium", 1.584},
    {"Eu", "Europium", 1.5723},       {"Gd", "Gadolinium", 1.5156},     {"Tb", "Terbium", 1.5525},
    {"Dy", "Dysprosium", 1.5426},     {"Ho", "Holmium", 1.5336},        {"Er", "Erbium", 1.5264},
    {"Tm", "Thulium", 1.5183},        {"Yb", "Ytterbium", 1.5102},      {"Lu", "Lutetium", 1.638},
    {"Hf", "Hafnium", 1.4139},        {"Ta", "Tantalum", 1.4265},       {"W", "Tungsten", 1.3815},
    {"Re", "Rhenium", 1.3293},        {"Os", "Osmium", 1.404},          {"Ir", "Iridium", 1.278},
    {"Pt", "Platinum", 1.2393},       {"Au", "Gold", 1.4814},           {"Hg", "Mercury", 1.2168},
    {"Tl", "Thallium", 1.9566},       {"Pb", "Lead", 1.9332},           {"Bi", "Bismuth", 1.9665},
    {"Po", "Polonium", 2.1195},       {"At", "Astatine", 2.1375},       {"Rn", "Radon", 2.1438},
    {"Fr", "Francium", 2.205},        {"Ra", "Radium", 1.6551},         {"Ac", "Actinium", 1.5651},
    {"Th", "Thorium", 1.5282},        {"Pa", "Protactinium", 1.5408},   {"U", "Uranium", 1.5273},
    {"Np", "Neptunium", 1.5408},      {"Pu", "Plutonium", 1.5408},      {"Am", "Americium", 1.5219},
    {"Cm", "Curium", 1.4967},         {"Bk", "Berkelium", 1.5021},      {"Cf", "Californium", 1.4904},
    {"Es", "Einsteinium", 1.485},     {"Fm", "Fermium", 1.4787},        {"Md", "Mendelevium", 1.4733},
    {"No", "Nobelium", 1.4616},       {"Lr", "Lawrencium", 1.4562},     {"Rf"},
    {"Db"},                           {"Sg"},                           {"Bh"},
    {"Hs"},                           {"Mt"},                           {"Ds"},
    {"Rg"},                           {"Cn"},
};
// clang-format on

constexpr auto vdwrad = [] {
    std::array<double, 104> radii{};
    for (std::size_t z = 0; z < radii.size(); ++z)
        radii[z] = elements[z].vdwRadius;
    return radii;
}();

constexpr bool isElement(int atomicNumber)
{
    return atomicNumber >= 0 && atomicNumber <= heaviestElement;
}

/// A is 1 and Z is 26, in either case; anything else is 0.
constexpr int alphabetPosition(char c)
{
    return isLetter(c) ? toUpper(c) - 'A' + 1 : 0;
}

constexpr int positions = 32;

/// Atomic numbers by the positions of a symbol's two letters; a one-letter symbol has 0 for the second.
constexpr auto numberByLetters = [] {
    std::array<std::array<unsigned char, positions>, positions> table{};
    for (int z = 1; z <= heaviestElement; ++z)
        table[alphabetPosition(elements[z].symbol[0])][alphabetPosition(elements[z].symbol[1])] = z;
    return table;
}();

/// Calls `visit` with the atomic number of each two-letter symbol that begins with `first`.
template <class Visit>
void forTwoLetterSymbols(char first, Visit visit)
{
    for (int z = 1; z <= heaviestElement; ++z)
        if (elements[z].symbol[0] == first && elements[z].symbol[1] != '\0')
            visit(z);
}

int twoLetterSymbolCount(char first)
{
    int count = 0;
    forTwoLetterSymbols(first, [&](int) { ++count; });
    return count;
}

void printOneLetterTable()
{
    std::printf("/*");
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        if (numberByLetters[alphabetPosition(letter)][0] != 0)
            std::printf(" %c", letter);
    std::printf(" */\ncode0[32]={0,");
    for (int position = 1; position < positions - 1; ++position)
        std::printf("%d,", numberByLetters[position][0]);
    std::printf("0};\n");
}

void printTwoLetterTable()
{
    int longest = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        longest = std::max(longest, twoLetterSymbolCount(letter));
    std::printf("typedef struct code2x2Type_ { \n");
    std::printf("           char char2[%d]; int atNum[%d]; \n", longest + 2, longest + 2);
    std::printf("    } code2x2Type;\n");

    std::printf("static code2x2Type code2x2[33] ={\n");
    for (int position = 0; position < positions; ++position) {
        const char letter = static_cast<char>('A' + position - 1);
        char secondLetters[positions] = "";
        int count = 0;
        forTwoLetterSymbols(letter, [&](int z) { secondLetters[count++] = toUpper(elements[z].symbol[1]); });
        if (count == 0) {
            std::printf(" {\"\",{0}},\n");
            continue;
        }
        std::printf(" /* %c */ { \"%s\", { ", letter, secondLetters);
        forTwoLetterSymbols(letter, [](int z) { std::printf("%3d,", z); });
        std::printf(" 0}},\n");
    }
    std::printf(" {\"\",{0}} };\n");
}

} // namespace

const char* elementSymbol(int atomicNumber)
{
    return isElement(atomicNumber) ? elements[atomicNumber].symbol : "";
}

const char* elementName(int atomicNumber)
{
    return isElement(atomicNumber) ? elements[atomicNumber].name : "";
}

int atomicNumberOf(std::string_view symbol)
{
    if (symbol.empty() || symbol.size() > 2 || !std::ranges::all_of(symbol, isLetter))
        return 0;
    return numberByLetters[alphabetPosition(symbol[0])][symbol.size() == 2 ? alphabetPosition(symbol[1]) : 0];
}

std::span<const double> defaultVdwRadii()
{
    return vdwrad;
}

double vdwRadiusOf(int atomicNumber)
{
    constexpr std::array superheavy{1.3, 1.3, 1.3, 1.3, 1.3, 1.2, 1.1, 1.3,
                                    1.1, 1.8, 1.8, 1.8, 2.0, 2.0, 2.0};
    const auto z = static_cast<std::size_t>(atomicNumber);
    return z < vdwrad.size()                       ? vdwrad[z]
           : z - vdwrad.size() < superheavy.size() ? superheavy[z - vdwrad.size()]
                                                   : 0;
}

} // namespace zq

using namespace zq;

int atomName2Num(const char* symbol)
{
    return atomicNumberOf(textOf(symbol));
}

const char* getAtomLabel(int atomicNumber, char* buffer)
{
    if (!buffer)
        return isElement(atomicNumber) ? elementSymbol(atomicNumber) : nullptr;
    constexpr std::size_t labelBytes = 4;
    copyText(buffer, labelBytes, elementSymbol(atomicNumber));
    return buffer;
}

void readradii_(double* radii, const int* count)
{
    if (radii && count)
        std::copy_n(vdwrad.begin(), std::clamp<int>(*count, 0, vdwrad.size()), radii);
}

void make2x2table()
{
    std::printf("/*******************************\n");
    std::printf(" * These tables are generated by\n");
    for (const char* origin : {"elements.cpp", __DATE__})
        std::printf(" *       %s    \n", origin);
    std::printf(" *******************************/\n");
    std::printf("#define HEAVIEST_ATOM %d\n", heaviestElement);
    printOneLetterTable();
    printTwoLetterTable();
}
