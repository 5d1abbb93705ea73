#include "base/json_read.h"

#include <cmath>
#include <limits>

namespace qv::json {

KindError::KindError(std::string key, const char *expected)
    : std::runtime_error(key + ": expected " + expected), m_key(std::move(key)) {}

std::optional<qint64> saturatedInteger(double value) {
    if (std::isnan(value))
        return std::nullopt;
    // 2^63 is exactly representable; converting anything at or beyond it is undefined.
    if (value >= 9223372036854775808.0)
        return std::numeric_limits<qint64>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}

} // namespace qv::json
