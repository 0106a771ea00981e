// A Vec3 padded to fill one vector register, for the loops over 3 x 3 blocks that a minimization lives in.
#pragma once

#include <zqmin/records/vec3.hpp>

namespace zq {

struct alignas(32) Triple {
    using Lanes = double __attribute__((vector_size(32)));
    Lanes lanes{}; ///< the fourth means nothing

    void set(Vec3 v) { lanes = Lanes{v.x, v.y, v.z, 0}; }
    Vec3 vec3() const { return {lanes[0], lanes[1], lanes[2]}; }
    void add(Vec3 v) { lanes += Lanes{v.x, v.y, v.z, 0}; }
};

} // namespace zq
