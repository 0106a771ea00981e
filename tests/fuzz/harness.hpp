// What the fuzzers share: a silent library, a temporary working directory and a small molecule.
#pragma once

#include "ZQUtils/utils/files.hpp"
#include "tests/support/scratch_files.hpp"

#include <zqmin/molecule.h>

#include <memory>
#include <string>

namespace zq::fuzz {

/// Each fuzzer defines this, which is given one input at a time.
void feed(const std::string& text);

/// The working directory and the installation, whose params/ starts out empty.
const test::TemporaryDirectory& scratch();

/// A stream that reads `text`.
File streamOf(const std::string& text);

using Molecule = std::unique_ptr<MmMolecule, decltype(&freeMmMolecule)>;

/// The molecule of a job input file; null if that is refused.
Molecule load(const std::string& input);

Molecule water();

} // namespace zq::fuzz
