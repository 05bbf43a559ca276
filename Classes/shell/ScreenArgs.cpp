// Reading Show arguments whatever form they came in.
#include "Classes/shell/ScreenArgs.h"

#include <charconv>
#include <string_view>

namespace murrex {

namespace {

// The pointer form of any_cast answers null on a type mismatch instead of throwing, which lets
// integerOf try one type after another.
template<typename T>
bool readInteger(const std::any& value, int64_t& out)
{
    if (auto* v = std::any_cast<T>(&value)) {
        out = int64_t(*v);
        return true;
    }
    return false;
}

// std::any matches the exact type only, with no conversion, so each accepted type must be named.
// Some names are the same type on a given platform (int64_t is long or long long); the repeats
// cover both cases.
bool integerOf(const std::any& value, int64_t& out)
{
    return readInteger<int>(value, out) || readInteger<int64_t>(value, out) || readInteger<uint32_t>(value, out)
        || readInteger<uint64_t>(value, out) || readInteger<long>(value, out) || readInteger<unsigned>(value, out)
        || readInteger<long long>(value, out) || readInteger<unsigned long>(value, out)
        || readInteger<int16_t>(value, out) || readInteger<uint16_t>(value, out) || readInteger<int8_t>(value, out)
        || readInteger<uint8_t>(value, out) || readInteger<bool>(value, out) || readInteger<double>(value, out)
        || readInteger<float>(value, out);
}

// `out` points into the value's own text, so it is valid only while that value lives unchanged. A
// null const char* reads as empty text.
bool textOf(const std::any& value, std::string_view& out)
{
    if (auto* s = std::any_cast<std::string>(&value))
        out = *s;
    else if (auto* c = std::any_cast<const char*>(&value))
        out = *c ? std::string_view(*c) : std::string_view();
    else if (auto* v = std::any_cast<std::string_view>(&value))
        out = *v;
    else
        return false;
    return true;
}

}

ScreenArgs ScreenArgs::fromWords(const std::vector<std::string>& words)
{
    ScreenArgs args;
    for (auto& w : words)
        args.append(w);
    return args;
}

const std::any& ScreenArgs::at(size_t index) const
{
    // Shared and static, so the returned reference stays valid when the index is past the end.
    static const std::any none;
    return index < m_values.size() ? m_values[index] : none;
}

std::string ScreenArgs::text(size_t index) const
{
    const std::any& value = at(index);
    std::string_view s;
    if (textOf(value, s))
        return std::string(s);
    if (auto* b = std::any_cast<bool>(&value))
        return *b ? "1" : "0";
    int64_t n = 0;
    // Floating values come through here too and lose their fraction: 2.9 prints as "2".
    if (integerOf(value, n))
        return std::to_string(n);
    return {};
}

int64_t ScreenArgs::integer(size_t index) const
{
    const std::any& value = at(index);
    int64_t n = 0;
    if (integerOf(value, n))
        return n;
    std::string_view s;
    if (textOf(value, s)) {
        if (s == "true" || s == "YES")
            return 1;
        // The whole text must be a number that fits: "12" gives 12 and "-3" gives -3, while "12a",
        // " 12", "+5" and an out-of-range number all end at 0.
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec == std::errc() && end == s.data() + s.size())
            return n;
    }
    return 0;
}

bool ScreenArgs::flag(size_t index) const
{
    // Follows integer(), so -1 is true, while 0.5 truncates to 0 and is false; "NO" and "false"
    // are false because they don't parse.
    return integer(index) != 0;
}

}
