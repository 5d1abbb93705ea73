#pragma once

// Readers for members of parsed JSON objects, shared by every record and file reader so that one
// rule decides how a number becomes an integer: integers saturate to the 64-bit range, reals are
// cut toward zero and saturate the same way. Absence and null read as "no value"; a member of
// another kind is a KindError that the caller turns into its own message.

#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

namespace qv::json {

class KindError : public std::runtime_error {
public:
    KindError(std::string key, const char *expected);
    const std::string &key() const { return m_key; }

private:
    std::string m_key;
};

// A real cut toward zero, saturated to the 64-bit range; none for NaN.
std::optional<qint64> saturatedInteger(double value);

// The member when it is there and not null.
template <typename J> const J *present(const J &obj, const char *key) {
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Containers deeper than this are refused by `parse`: the library's copy, compare and dump recurse
// once per level, so a hostile answer nested a few ten thousand levels would overflow the stack.
inline constexpr int maxDepth = 64;

// Whether no container in [begin, end) opens deeper than `limit` levels. In any text that parses,
// brackets outside strings are exactly the containers and strings end at the first unescaped
// quote, so this byte scan sees the depth the parser would build.
template <typename It> bool nestsWithin(It begin, It end, int limit) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (It it = begin; it != end; ++it) {
        const char c = char(*it);
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// The document in [begin, end), or none when it is not JSON (invalid UTF-8 included) or nests
// containers deeper than `maxDepth`; a deep text is refused before any tree is built. Every answer
// from the network and every file of ours goes through here.
template <typename J, typename It> std::optional<J> parse(It begin, It end) {
    if (!nestsWithin(begin, end, maxDepth))
        return std::nullopt;
    J json = J::parse(begin, end, nullptr, false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

// A string as it is, a number or truth value in its JSON form; nothing for containers, so text
// fields never carry a structure along.
template <typename J> QString textOf(const J &value) {
    if (value.is_string())
        return QString::fromStdString(value.template get<std::string>());
    if (value.is_structured())
        return {};
    return QString::fromStdString(value.dump(-1, ' ', false, J::error_handler_t::replace));
}

// Any number as an integer under the saturating rule; none for every other kind.
template <typename J> std::optional<qint64> integerOf(const J &value) {
    if (value.is_number_unsigned()) {
        const auto u = value.template get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max())
                   ? std::numeric_limits<qint64>::max()
                   : qint64(u);
    }
    if (value.is_number_integer())
        return value.template get<qint64>();
    if (value.is_number_float())
        return saturatedInteger(value.template get<double>());
    return std::nullopt;
}

// An integer-kind value that fits 64 bits as it is: none for reals and for what would saturate.
template <typename J> std::optional<qint64> exactIntegerOf(const J &value) {
    if (value.is_number_unsigned()) {
        const auto u = value.template get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.template get<qint64>();
    return std::nullopt;
}

// Member lookups: none when absent or null; KindError when the member has another kind.
template <typename J> std::optional<QString> string(const J &obj, const char *key) {
    const J *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw KindError(key, "a string");
    return textOf(*v);
}

// Any scalar, non-strings in their JSON form; a container reads as no value.
template <typename J> std::optional<QString> text(const J &obj, const char *key) {
    const J *v = present(obj, key);
    return v && !v->is_structured() ? std::optional<QString>(textOf(*v)) : std::nullopt;
}

template <typename J> std::optional<qint64> integer(const J &obj, const char *key) {
    const J *v = present(obj, key);
    if (!v)
        return std::nullopt;
    const auto n = integerOf(*v);
    if (!n)
        throw KindError(key, "a number");
    return n;
}

template <typename J> std::optional<double> number(const J &obj, const char *key) {
    const J *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_number())
        throw KindError(key, "a number");
    return v->template get<double>();
}

template <typename J> std::optional<bool> boolean(const J &obj, const char *key) {
    const J *v = present(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_boolean())
        throw KindError(key, "true or false");
    return v->template get<bool>();
}

// Exactly the JSON literal true; any other value, or none, is false.
template <typename J> bool isTrue(const J &obj, const char *key) {
    const J *v = present(obj, key);
    return v && v->is_boolean() && v->template get<bool>();
}

template <typename J> const J *object(const J &obj, const char *key) {
    const J *v = present(obj, key);
    if (v && !v->is_object())
        throw KindError(key, "an object");
    return v;
}

template <typename J> const J *array(const J &obj, const char *key) {
    const J *v = present(obj, key);
    if (v && !v->is_array())
        throw KindError(key, "a list");
    return v;
}

} // namespace qv::json
