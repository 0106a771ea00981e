#include "tests/support/child_process.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/runtime/files.h>

#include <gtest/gtest.h>

namespace zq::test {
namespace {

TEST(SaveFiles, TheRequestStopsTheCleaning)
{
    const TemporaryDirectory job;
    job.write("output", "");
    job.write("leftover", "");
    expectInChild([] { setsavefileflag_(), cleandir(); }, job.path());
    EXPECT_TRUE(job.has("leftover"));
    expectInChild(cleandir, job.path());
    EXPECT_FALSE(job.has("leftover"));
    EXPECT_TRUE(job.has("output"));
}

} // namespace
} // namespace zq::test
