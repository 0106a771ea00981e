/*
 * Draws uniform numbers below 1, from the C library's shared state or from the seed a molecule
 * carries.
 */
#include "mechanics3/conformer/random_numbers.hpp"

#include <zqmin/records/molecule.hpp>

#include <cstdlib>

using namespace zq;

double Drand()
{
    return std::rand() / (RAND_MAX + 1.0);
}

double DrandFF(MmMolecule* m)
{
    if (!m)
        return 0;
    m->randomSeed = m->randomSeed * 214013u + 2531011u;
    // Takes bits 16 to 30 of the new seed: a seed of 1 becomes 2745024, which gives 41 / 32768,
    // about 0.00125.
    return (m->randomSeed >> 16 & 0x7fff) / 32768.0;
}

namespace zq {

} // namespace zq
