#include "ZQUtils/utils/text.hpp"
#include "ZQUtils/utils/units.hpp"

#include <zqmin/records/run_flags.hpp>
#include <zqmin/runtime/conversions.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

/// The two may be the same place; with either of them null nothing is copied.
template <std::size_t size>
void copyReversed(const void* from, void* to)
{
    if (!from || !to)
        return;
    std::array<char, size> bytes;
    std::memcpy(bytes.data(), from, size);
    std::ranges::reverse_copy(bytes, static_cast<char*>(to));
}

} // namespace

void getUnitCnv(unsigned runFlags2, double* energy, double* gradient, double* length, char* label)
{
    constexpr std::size_t labelSize = 9;
    zq::RunFlags2 flags;
    flags.word = runFlags2;
    const zq::UnitFactors factors = zq::unitFactors(flags.energyUnit());
    if (energy)
        *energy = factors.energy;
    if (gradient)
        *gradient = factors.gradient;
    if (length)
        *length = factors.length;
    if (label)
        zq::copyText(label, labelSize, factors.label);
}

void swapCharToInt(const char* bytes, int* value)
{
    copyReversed<sizeof *value>(bytes, value);
}

void swapCharToFloat(const char* bytes, float* value)
{
    copyReversed<sizeof *value>(bytes, value);
}

void swapCharToDouble(const char* bytes, double* value)
{
    copyReversed<sizeof *value>(bytes, value);
}

void swapIntToChar(int value, char* bytes)
{
    copyReversed<sizeof value>(&value, bytes);
}

void swapFloatToChar(char* bytes, float value)
{
    copyReversed<sizeof value>(&value, bytes);
}

void swapDoubleToChar(char* bytes, double value)
{
    copyReversed<sizeof value>(&value, bytes);
}

void swapShort(short* value)
{
    copyReversed<sizeof *value>(value, value);
}

void swapUShort(unsigned short* value)
{
    copyReversed<sizeof *value>(value, value);
}

void swapInt(int* value)
{
    copyReversed<sizeof *value>(value, value);
}

void swapUInt(unsigned* value)
{
    copyReversed<sizeof *value>(value, value);
}

void swapFloat(float* value)
{
    copyReversed<sizeof *value>(value, value);
}

void swapDouble(double* value)
{
    copyReversed<sizeof *value>(value, value);
}

void swapEightChars(char* bytes)
{
    copyReversed<8>(bytes, bytes);
}
