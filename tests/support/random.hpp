// Random numbers for fixtures. The standard distributions differ between libraries; these do not.
#pragma once

#include <zqmin/records/vec3.hpp>

#include <cstdint>

namespace zq::test {

/// The SplitMix64 generator (Steele, Lea and Flood, OOPSLA 2014).
class Random {
public:
    explicit Random(std::uint64_t seed) : state(seed) {}

    double uniform(double low, double high) { return low + (high - low) * 0x1p-53 * double(next() >> 11); }
    int below(int limit) { return static_cast<int>(next() % limit); }

    /// Each coordinate lies within `reach` of zero.
    Vec3 point(double reach)
    {
        return {uniform(-reach, reach), uniform(-reach, reach), uniform(-reach, reach)};
    }

    Vec3 direction()
    {
        Vec3 v = point(1);
        while (norm(v) > 1 || norm(v) < 0.1)
            v = point(1);
        return normalized(v);
    }

    Mat3 rotation()
    {
        const Vec3 x = direction();
        const Vec3 y = normalized(cross(x, direction()));
        return {{x, y, cross(x, y)}};
    }

private:
    std::uint64_t next()
    {
        std::uint64_t z = state += 0x9e3779b97f4a7c15;
        z = (z ^ z >> 30) * 0xbf58476d1ce4e5b9;
        z = (z ^ z >> 27) * 0x94d049bb133111eb;
        return z ^ z >> 31;
    }

    std::uint64_t state;
};

} // namespace zq::test
