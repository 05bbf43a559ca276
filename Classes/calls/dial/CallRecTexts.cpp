/*
 * Turns the raw fields of call records into the history's texts and sizes. Durations become whole
 * minutes, rounded up, and the same rounding feeds the group's total and from there the savings
 * line. Dates and hours are read in the device's local time zone. Nothing is kept between calls.
 */
#include "Classes/calls/dial/CallRecTexts.h"

#include <cstdio>
#include <ctime>

namespace murrex::callrec {

std::string getCallType(const CallRec& record, bool assistant, bool hidden)
{
    if (assistant)
        return "免费电话";
    switch (record.callType) {
    case 1: return "Murrex直拨";
    case 2: return "Murrex回拨";
    case 3: return "Murrex视频";
    default: return hidden ? "语音电话" : "免费电话";
    }
}

std::string getCallDir(const CallRec& record)
{
    switch (record.dir) {
    case 0:
    case 2: return "呼入";
    case 1: return "呼出";
    default: return "未接";
    }
}

std::string ConvertSecondsAndDirToStr(int32_t seconds, int32_t dir)
{
    if (dir == 2 || seconds <= 0)
        return "未接通";
    if (seconds < 60)
        return std::to_string(seconds) + "秒    ";
    return std::to_string(ConvertSecondsToMinutes(seconds)) + "分钟";
}

int ConvertSecondsToMinutes(int32_t seconds)
{
    if (seconds <= 0)
        return 0;
    return seconds / 60 + (seconds % 60 ? 1 : 0);
}

// Each call is rounded before adding: outgoing calls of 61 and 10 seconds count 2 + 1 = 3 minutes,
// which savingsText shows as 0.60.
int totalCallMinutes(const std::vector<CallRec>& group)
{
    int minutes = 0;
    for (const CallRec& record : group)
        if (record.dir != 0)
            minutes += ConvertSecondsToMinutes(record.seconds);
    return minutes;
}

std::string savingsText(int minutes)
{
    char text[96];
    std::snprintf(text, sizeof text, "以下通话共为您节省了: %.2f元.", minutes * 0.2);
    return text;
}

namespace {

std::tm localTime(int64_t tick)
{
    std::time_t t = static_cast<std::time_t>(tick);
    std::tm local {};
    localtime_r(&t, &local);
    return local;
}

}

std::string ConvertDateToDay(int64_t tick)
{
    std::tm local = localTime(tick);
    char text[64];
    std::snprintf(text, sizeof text, "%d年%d月%d日", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string ConvertDateToHour(int64_t tick)
{
    std::tm local = localTime(tick);
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
    return text;
}

// Three calls expanded give 80 + 2 * 20 = 120, or 91 when compact. Four give 140, which is also
// the limit from five on, where the list scrolls instead.
double historyHeight(size_t calls, bool expanded, bool compact)
{
    double height = 80;
    if (expanded && calls > 1)
        height = calls >= 5 ? 140 : 80 + double(calls - 1) * 20;
    return compact ? height - 29 : height;
}

}
