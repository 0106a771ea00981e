// The entry of every test program: the build tree is the installation, whatever the caller's shell says.

#include "tests/support/paths.hpp"

#include <gmock/gmock.h>

#include <cstdlib>

std::string zq::test::buildDirectory()
{
    return ZQ_BUILD_DIR;
}

std::string zq::test::sourceDirectory()
{
    return ZQ_SOURCE_DIR;
}

int main(int argc, char** argv)
{
    setenv("KORV_ROOT", ZQ_BUILD_DIR, 1);
    unsetenv("KORV_EXEC");
    unsetenv("KORV_SUBMIT");
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
