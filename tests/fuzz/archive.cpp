// An archive, read as that of a water molecule.

#include "tests/fuzz/harness.hpp"

#include <zqmin/archive.h>

void zq::fuzz::feed(const std::string& text)
{
    const int elements[] = {8, 1, 1};
    double xyz[9] = {}, energy = 0, hessian[9 * 9] = {};
    getArchCoords(scratch().write("archive", text).c_str(), 3, xyz, elements, 1, &energy, hessian);
}
