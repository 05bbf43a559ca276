// The relative time texts of the lists (friends, conversations, call
// records) and the balance texts, all in local time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// Whole calendar days from a's local date to b's local date (negative when
// b's date is earlier).
int calendarDaysBetween(int64_t a, int64_t b);

// Relative to now (Unix seconds); the overloads without now read the clock.
std::string friendActivityTimeText(int64_t time, int64_t now);
std::string conversationTimeText(int64_t time, int64_t now);
std::string callRecordTimeText(int64_t time, int64_t now);
std::string friendActivityTimeText(int64_t time);
std::string conversationTimeText(int64_t time);
std::string callRecordTimeText(int64_t time);

// type 1 call minutes, 2 amount, 3 message count; nullopt for other types.
std::optional<std::string> balanceText(std::string_view value, int type);

}
