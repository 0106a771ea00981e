// Where the tests find the project's files.
#pragma once

#include <string>

namespace zq::test {

/// The build tree, which holds bin/, lib/ and params/ and is the tests' installation root.
std::string buildDirectory();

std::string sourceDirectory();

} // namespace zq::test
