// The texts of the call-record page's history: call type and direction,
// durations, counted minutes and savings, dates and times, and the height
// of the history row. Pure functions, so the page and its tests agree.
#pragma once

#include "Classes/common/CallRec.h"

#include <cstdint>
#include <string>
#include <vector>

namespace murrex::callrec {

// assistant: the page's number is the service assistant's; hidden: the
// number is hidden from the user.
std::string getCallType(const CallRec& record, bool assistant, bool hidden);
std::string getCallDir(const CallRec& record);
std::string ConvertSecondsAndDirToStr(int32_t seconds, int32_t dir);
int ConvertSecondsToMinutes(int32_t seconds);
// Minutes of the group's calls that were not incoming (those saved money).
int totalCallMinutes(const std::vector<CallRec>& group);
// "以下通话共为您节省了: %.2f元." for the minutes (0.2 a minute).
std::string savingsText(int minutes);
std::string ConvertDateToDay(int64_t tick);
std::string ConvertDateToHour(int64_t tick);
// The history row's height for a group of calls.
double historyHeight(size_t calls, bool expanded, bool compact);

}
