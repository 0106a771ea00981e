// The multipole translations for hosts, over expansions of 72 numbers.
#include "ZQUtils/utils/guard.hpp"
#include "ZQUtils/utils/output.hpp"
#include "mechanics3/nonbonded/grid/multipole.hpp"

#include <zqmin/term_kernels.h>

#include <cstring>

namespace {

constexpr int refused = zq::code(zq::Status::Failed);

/// Runs `translate(expansion, result, shift)` on copies, so that `out` may be `in`.
template <class Translate>
int translated(const char* routine, const double* in, double* out, const double* shift, Translate translate)
{
    if (!in || !out || !shift) {
        ZQ_printf("ERROR: %s: an expansion or the shift is missing\n", routine);
        return refused;
    }
    if (!zq::allFinite({shift, 3}, routine) || !zq::allFinite({in, 72}, routine))
        return refused;
    return zq::guarded([&] {
        zq::Expansion expansion, result;
        std::memcpy(static_cast<void*>(&expansion), in, sizeof expansion);
        translate(expansion, result, zq::Vec3{shift[0], shift[1], shift[2]});
        std::memcpy(out, static_cast<const void*>(&result), sizeof result);
    });
}

} // namespace

int M2M(const double* in, double* out, const double* shift)
{
    return translated("M2M", in, out, shift, zq::M2M);
}

int M2L(const double* in, double* out, const double* shift)
{
    return translated("M2L", in, out, shift, zq::M2L);
}
