// The vocabulary of pharmacophore centres, and adding one to a holder.
#pragma once

#include <zqmin/records/centres.hpp>

#include <string>
#include <string_view>

namespace zq {

/// The code of a feature name, an element symbol, names joined by "|", or a number.
CfdCode featureCode(std::string_view name);
std::string featureName(CfdCode code);

/// A group of -11 joins the last group, and any other negative one starts a new group.
void addCentre(CfdHolder& holder, CfdCentre centre);

} // namespace zq
