// The process-wide request to keep a job's scratch files.

#include "ZQUtils/utils/files.hpp"
#include "ZQUtils/utils/guard.hpp"

#include <atomic>

namespace {

constinit std::atomic<bool> ZQ_savefile_flag{false};

} // namespace

void setsavefileflag_()
{
    ZQ_savefile_flag = true;
}

int isSavefileFlagSet()
{
    return ZQ_savefile_flag;
}

void cleandir()
{
    if (!ZQ_savefile_flag)
        zq::guarded([] { zq::cleanMoleculeDirectory(".", zq::Keep::DescriptionAndResults); });
}
