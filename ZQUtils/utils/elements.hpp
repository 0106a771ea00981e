// The periodic table: symbols, names and default van der Waals radii. Atomic number 0 is the dummy atom.
#pragma once

#include <zqmin/runtime/elements.h>

#include <span>
#include <string_view>

namespace zq {

inline constexpr int heaviestElement = 112;
/// The heaviest element with data of its own: an atom may have any atomic number from 0 to this.
inline constexpr int lastKnownElement = 118;

constexpr bool isKnownElement(int atomicNumber)
{
    return atomicNumber >= 0 && atomicNumber <= lastKnownElement;
}

/// "Du", "H" ... "Cn"; empty for any other number.
const char* elementSymbol(int atomicNumber);
/// "Dummy", "Hydrogen" ... "Lawrencium"; empty for any other number.
const char* elementName(int atomicNumber);
/// The atomic number of a symbol in either case; 0 if it is unknown.
int atomicNumberOf(std::string_view symbol);

/// In Angstrom, indexed by atomic number, 0 to 103.
std::span<const double> defaultVdwRadii();
/// The same up to element 118; 0 for any other number.
double vdwRadiusOf(int atomicNumber);

} // namespace zq
