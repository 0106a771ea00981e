#include "property/volume/cpk_volume.hpp"

#include "ZQUtils/utils/constants.hpp"
#include "ZQUtils/utils/elements.hpp"
#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zq {

double CpkMeasures::ovality() const
{
    return area / (4 * pi * square(std::cbrt(3 * volume / (4 * pi))));
}

int tabulatedElement(int atomicNumber)
{
    return std::clamp(atomicNumber, 0, static_cast<int>(defaultVdwRadii().size()) - 1);
}

std::optional<SphereShare> resolveShare(SphereCutter& cutter, std::span<Sphere> spheres, int index)
{
    constexpr int attempts = 7;
    constexpr double growth = 0.001;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        if (const auto share = cutter.shareOf(spheres, index))
            return share;
        spheres[index].radius += growth;
    }
    return std::nullopt;
}

CpkMeasures measureCpk(std::vector<Sphere> spheres)
{
    CpkMeasures cpk;
    SphereCutter cutter;
    bool allResolved = true;
    for (int index = 0; index < std::ssize(spheres); ++index) {
        const auto resolved = resolveShare(cutter, spheres, index);
        const SphereShare share = resolved.value_or(SphereShare{});
        allResolved = allResolved && resolved;
        cpk.volume += cpk.atomVolumes.emplace_back(share.volume);
        cpk.area += cpk.atomAreas.emplace_back(share.area);
    }
    if (!allResolved)
        ZQ_printf("\nWARNING: Possible inaccuracies in volume calculation\n\n");
    return cpk;
}

CpkMeasures measureCpk(std::span<const Vec3> xyz, std::span<const int> atomicNumbers)
{
    std::vector<Sphere> spheres;
    spheres.reserve(xyz.size());
    for (std::size_t atom = 0; atom < xyz.size(); ++atom)
        spheres.push_back({xyz[atom], defaultVdwRadii()[tabulatedElement(atomicNumbers[atom])]});
    return measureCpk(std::move(spheres));
}

} // namespace zq
