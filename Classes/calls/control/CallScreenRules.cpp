/*
 * Decides what a call screen shows and records, as plain functions of their arguments, plus a
 * small meter that smooths the signal level. An entry gives a mode, and the mode selects the call
 * record and the mode text. CallSignalMeter takes engine reports through report() and turns them
 * into a level each time modify() runs. modify() also copies its average into a file-wide value,
 * which outlives the meter and starts at 5.
 */
#include "Classes/calls/control/CallScreenRules.h"

#include <cstdio>
#include <cstdlib>

namespace murrex::calls {

namespace {
double g_averageSignal = 5.0;
}

double averageSignal() { return g_averageSignal; }
void setAverageSignal(double value) { g_averageSignal = value; }

CallMode modeOfEntry(CallEntry entry)
{
    switch (entry) {
    case CallEntry::Auto:
        return CallModeAuto;
    case CallEntry::Direct:
        return CallModeDirect;
    case CallEntry::Callback:
        return CallModeCallback;
    case CallEntry::P2POut:
    case CallEntry::VideoOut:
        return CallModeP2POut;
    case CallEntry::P2PIn:
        return CallModeP2PIn;
    }
    return CallModeAuto;
}

CallMode chooseAutoRoute(bool probeGood, bool friendFound)
{
    if (!probeGood)
        return CallModeCallback;
    return friendFound ? CallModeP2POut : CallModeDirect;
}

bool autoCallProbes(const std::string& deviceModel, int32_t isChinaIp)
{
    return deviceModel == "iPhone" && isChinaIp != 1;
}

CallRecStart startCallRecord(CallMode mode, bool video, const std::string& number, int64_t tick)
{
    CallRecStart start;
    switch (mode) {
    case CallModeDirect:
        start.record.callType = CallRecTypeDirect;
        start.record.dir = CallRecDirOutgoing;
        break;
    case CallModeP2PIn:
        start.record.callType = video ? CallRecTypeVideo : CallRecTypeFree;
        // An incoming call is entered as missed, so a record left unchanged reads as a missed
        // call.
        start.record.dir = CallRecDirMissed;
        break;
    case CallModeP2POut:
        start.record.callType = video ? CallRecTypeVideo : CallRecTypeFree;
        start.record.dir = CallRecDirOutgoing;
        break;
    // The remaining modes return with written still false, and the caller must not store the empty
    // record.
    default:
        return start;
    }
    start.written = true;
    start.record.tick = tick;
    setFixedText(start.record.calledInfo, number.substr(0, 31));
    return start;
}

// The order of the tests sets the priority: the assistant's number beats the mode, video beats the
// peer's flags, and a hidden number beats a stranger. The stranger text of a free call applies to
// outgoing calls only.
ModeText callModeText(CallMode mode, const std::string& number, bool video, PeerFlags peer)
{
    if (number == kAssistantNumber)
        return { "免费电话", false };
    switch (mode) {
    case CallModeAuto:
        return { "", false };
    case CallModeCallback:
        return { "Murrex回拨(需Zorbit     )", true };
    case CallModeDirect:
        return { "Murrex直拨(需Zorbit     )", true };
    case CallModeP2PIn:
    case CallModeP2POut:
        if (video)
            return { "视频电话", false };
        if (peer.hidesNumber)
            return { "有缘电话(需Zorbit)", false };
        if (mode == CallModeP2POut && peer.stranger)
            return { "语音电话(需Zorbit)", false };
        return { "免费电话", false };
    case CallModeTrueHeart:
        return { "Murrex真心话", false };
    case CallModeTrueHeartVoip:
    case CallModeTrueHeartCallback:
        return { peer.stranger ? "语音电话" : "免费电话", false };
    }
    return { "", false };
}

std::string reportTypeOfTitle(const std::string& title)
{
    if (title == "骚扰信息")
        return "1";
    if (title == "色情信息")
        return "2";
    if (title == "性别不符")
        return "3";
    return {};
}

std::string friendRequestSource(CallMode mode)
{
    return mode == CallModeTrueHeart ? "truth" : "";
}

// For example, 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 5 seconds: "01:02:05".
std::string callClockText(int64_t seconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
        static_cast<long long>((seconds % 3600) / 60), static_cast<long long>(seconds % 60));
    return text;
}

std::string callbackCountdownText(const std::string& confirmation, int seconds)
{
    return confirmation + "(" + std::to_string(seconds) + "秒)";
}

void CallSignalMeter::report(const std::string& text, bool established)
{
    if (!established)
        return;
    // "2||0.12" splits into kind "2" and value "0.12"; a text without the separator is dropped.
    auto split = text.find("||");
    if (split == std::string::npos)
        return;
    const std::string kind = text.substr(0, split);
    const std::string value = text.substr(split + 2);
    if (kind == "1") {
        m_lastPingSignal = std::atoi(value.c_str());
        return;
    }
    if (kind != "2" && kind != "3")
        return;
    // The index runs through 0 to 3 and wraps, so a new rate replaces the oldest once all four
    // slots are filled. A report of kind "3" takes a slot too, then sets the rate to 0.
    m_modifySignalCount = m_modifySignalCount >= 3 ? 0 : m_modifySignalCount + 1;
    m_signalG729List[m_modifySignalCount] = std::atof(value.c_str());
    if (kind == "3") {
        m_lastModifyRate = 0;
        return;
    }
    const int entries = int(m_signalG729List.size());
    if (entries >= 3) {
        double sum = 0;
        for (int key = 0; key < entries; ++key) {
            auto it = m_signalG729List.find(key);
            sum += it == m_signalG729List.end() ? 0 : it->second;
        }
        m_lastModifyRate = sum / entries;
    }
}

// The averaged rate lowers the ping level by up to 3, then the fall from the last shown level is
// limited. With ping level 5, rate 0.15 and 5 shown before, the target is 3, but 4 is shown now
// and 3 on the next call.
int CallSignalMeter::modify()
{
    int level = m_lastPingSignal;
    const double r = m_lastModifyRate;
    if (r >= 0.2)
        level -= 3;
    else if (r >= 0.15)
        level -= 2;
    else if (r >= 0.1)
        level -= 1;
    if (level < 1)
        level = 1;
    // Negative when the level rises, and then neither limit applies. A drop of 1 or 2 moves one
    // step, a larger one two steps: from 5 towards 1 it shows 3.
    const int below = m_lastShowSignal - level;
    if (below >= 3)
        level = m_lastShowSignal - 2;
    else if (below >= 1)
        level = m_lastShowSignal - 1;
    m_lastShowSignal = level;

    // Six slots, 0 to 5, used in turn; from the sixth call on, the mean covers the last six levels
    // shown.
    m_signalFiveSeconds = m_signalFiveSeconds >= 5 ? 0 : m_signalFiveSeconds + 1;
    m_signalFiveSecondsList[m_signalFiveSeconds] = level;
    const int entries = int(m_signalFiveSecondsList.size());
    double sum = 0;
    for (int key = 0; key < entries; ++key) {
        auto it = m_signalFiveSecondsList.find(key);
        sum += it == m_signalFiveSecondsList.end() ? 0 : it->second;
    }
    m_average = sum / entries;
    setAverageSignal(m_average);
    return level;
}

}
