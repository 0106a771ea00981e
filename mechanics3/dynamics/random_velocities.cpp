/*
 * Draws random directions, normal deviates and thermal speeds from `rand`. normalPair yields two
 * deviates at a time: the _QEL functions drop the second, while GaussRandom1 keeps one per thread
 * for its next call. The two families therefore consume the sequence at different rates, and
 * swapping them changes a seeded run.
 */
#include "mechanics3/dynamics/random_velocities.hpp"

#include <zqmin/dynamics.h>

#include <cmath>
#include <cstdlib>
#include <optional>
#include <utility>

namespace zq {
namespace {

thread_local std::optional<double> keptDeviate;

/// Two independent normal deviates, by the polar method.
std::pair<double, double> normalPair()
{
    for (;;) {
        // Counts on `rand` reaching 2^31 - 1, which maps to just under 1, while 0 maps to -1.
        const double u1 = std::rand() * 0x1p-30 - 1, u2 = std::rand() * 0x1p-30 - 1;
        if (const double s = u1 * u1 + u2 * u2; s > 0 && s < 1) {
            const double factor = std::sqrt(-2 * std::log(s) / s);
            return {u1 * factor, u2 * factor};
        }
    }
}

/// Along one axis, m/s.
double thermalSpeed(double mass, double temperature)
{
    constexpr double gasConstant = 8.3145, kilogramsPerGram = 0.001;
    // A mass of 18 g/mol at 300 K gives about 372 m/s.
    return std::sqrt(gasConstant * temperature / (kilogramsPerGram * mass));
}

} // namespace

void seedVelocities(unsigned seed)
{
    std::srand(seed);
    keptDeviate.reset();
}

} // namespace zq

void RandVec3(double* unitVector)
{
    const auto uniform = [] { return 2.0 * std::rand() / RAND_MAX - 1; };
    while (unitVector) {
        const double u1 = uniform(), u2 = uniform();
        // A point in the unit disc maps evenly onto the sphere: 4s(1 - s) + (1 - 2s)^2 = 1. A null
        // pointer never enters the loop.
        if (const double s = u1 * u1 + u2 * u2; s <= 1) {
            unitVector[0] = 2 * u1 * std::sqrt(1 - s);
            unitVector[1] = 2 * u2 * std::sqrt(1 - s);
            unitVector[2] = 1 - 2 * s;
            return;
        }
    }
}

double GaussRandom_QEL()
{
    return zq::normalPair().first;
}

double GaussRandom1_QEL(double sigma)
{
    return sigma * GaussRandom_QEL();
}

double BoltzmannRandom_QEL(double mass, double temperature)
{
    return GaussRandom1_QEL(zq::thermalSpeed(mass, temperature));
}

double GaussRandom1(double sigma)
{
    if (zq::keptDeviate)
        return sigma * *std::exchange(zq::keptDeviate, std::nullopt);
    const auto [kept, given] = zq::normalPair();
    // Kept unscaled, so the next call may use another sigma.
    zq::keptDeviate = kept;
    return sigma * given;
}

double BoltzmannRandom(double mass, double temperature)
{
    return GaussRandom1(0.01 * zq::thermalSpeed(mass, temperature));
}
