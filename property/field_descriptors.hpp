// Descriptors of the electrostatic field that each atom feels from the atoms more than three bonds away.
#pragma once

#include <zqmin/records/force_field.hpp>

#include <span>

namespace zq {

/// Stores them by atom, then summed by element, then summed by atom type. The record must have charges.
void storeFieldDescriptors(const _MMFFprops& ff, std::span<const Vec3> xyz);

} // namespace zq
