#include "ZQUtils/utils/guard.hpp"

#include "ZQUtils/utils/output.hpp"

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

} // namespace zq
