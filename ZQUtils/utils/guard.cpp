#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

namespace zq {

Status reportException(const std::exception& error)
{
    if (dynamic_cast<const std::bad_alloc*>(&error) || dynamic_cast<const std::length_error*>(&error))
        return Status::OutOfMemory;
    ZQ_printf("ERROR: %s\n", error.what());
    return Status::Failed;
}

int refuseCall(const char* routine, const char* why)
{
    ZQ_printf("ERROR: %s: %s\n", routine, why);
    return code(Status::Failed);
}

bool allFinite(std::span<const double> values, std::string_view what)
{
    if (std::ranges::all_of(values, [](double value) { return std::isfinite(value); }))
        return true;
    ZQ_printf("ERROR: %.*s must be finite numbers\n", static_cast<int>(what.size()), what.data());
    return false;
}

} // namespace zq
