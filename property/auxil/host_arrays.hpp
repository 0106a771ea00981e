// How the exported numerical routines of this folder see a host's arrays.
#pragma once

#include "ZQUtils/utils/text.hpp"
#include "property/auxil/group_code.hpp"

#include <zqmin/records/vec3.hpp>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zq {

/// A count passed by reference; a negative one is none.
/// A count that the host passes by address; a missing one counts nothing.
inline std::size_t countOf(const int* count)
{
    return count ? static_cast<std::size_t>(std::max(*count, 0)) : 0;
}

/// A group code, which need not be terminated.
inline std::string_view groupCodeOf(const char* code)
{
    return textOf(code, groupCodeLength);
}

/// Nine doubles, column by column.
inline Mat3 matrixFromColumns(const double* columns)
{
    const std::span<const Vec3> column = asPoints(columns, 3);
    return transposed({{column[0], column[1], column[2]}});
}

inline void writeColumns(const Mat3& matrix, double* columns)
{
    std::ranges::copy(transposed(matrix).rows, asPoints(columns, 3).begin());
}

/// The texts of a character array, `stride` apart, each cut to `width` characters; empty ones without an
/// array.
inline std::vector<std::string> fixedWidthTexts(const char* texts, std::size_t count, int stride, int width)
{
    std::vector<std::string> list(count);
    if (texts && stride > 0)
        for (std::size_t i = 0; i < count; ++i)
            list[i] = textOf(texts + i * stride, std::min(stride, width));
    return list;
}

} // namespace zq
