// A record of the validation suite made into a job, as the suite's own tests make it.
#pragma once

#include "tests/support/job.hpp"
#include "tests/support/sd_file.hpp"

namespace zq::test {

/// An ion has no bonds to tell its oxidation state, so the less common ones need their type as a hint.
inline Job jobFor(const SdRecord& record, const std::string& keywords)
{
    Job job(record.molecule, keywords);
    for (int atom = 0; atom < record.molecule.atomCount(); ++atom) {
        const int z = record.molecule.atomicNumbers[atom], charge = record.formalCharges[atom];
        if (const char* hint = z == 26 && charge == 3 ? "88" : z == 29 && charge == 1 ? "97" : nullptr)
            require(setMmAtom(job.get(), atom + 1, z, nullptr, hint, &record.molecule.xyz[atom].x, 0),
                    "setMmAtom");
    }
    return job;
}

} // namespace zq::test
