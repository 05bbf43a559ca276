// The arguments of a Show operation, in the order its name gives them
// ("ShowFriendInfo:::" takes three). Values keep their own types: a record
// travels by value (a copy, never a pointer into a record that the next
// event overwrites), texts and numbers as themselves.
//
//     router.show("ShowFriendInfo:::", { std::string(account), true, "chat" });
//     router.show("ShowTalkView::", { friendInfo, false });
//
// The readers are forgiving so that a driver script, which only has words,
// can call the same Show: integer() and flag() also read numeric text, and
// text() also prints numbers. A missing or unreadable value reads as the
// empty text, 0 or false; get<T>() is null then.
#pragma once

#include <any>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace murrex {

class ScreenArgs {
public:
    ScreenArgs() = default;
    ScreenArgs(std::initializer_list<std::any> values) : m_values(values) { }

    // Every word as a text value (what a driver script passes).
    static ScreenArgs fromWords(const std::vector<std::string>& words);

    size_t size() const { return m_values.size(); }
    bool empty() const { return m_values.empty(); }
    void append(std::any value) { m_values.push_back(std::move(value)); }
    // The raw value; an empty std::any past the end.
    const std::any& at(size_t index) const;

    // The value when it holds exactly a T, else null.
    template<typename T>
    const T* get(size_t index) const
    {
        return index < m_values.size() ? std::any_cast<T>(&m_values[index]) : nullptr;
    }

    // std::string, const char*, std::string_view; integers and bools print
    // in decimal.
    std::string text(size_t index) const;
    // Any integer type, bool, a floating value (truncated) or decimal text.
    int64_t integer(size_t index) const;
    // bool, a non-zero integer, or the text "1", "true", "YES".
    bool flag(size_t index) const;

private:
    std::vector<std::any> m_values;
};

}
