// The molecular formula in Hill order.
#pragma once

#include <span>
#include <string>

namespace zq {

/// Carbon, hydrogen, then the other elements alphabetically: "C2 H5 Cl". Dummies are left out.
std::string molecularFormula(std::span<const int> elements);

} // namespace zq
