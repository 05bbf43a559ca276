// The call screen's rules that need no views: the call modes and what each
// entry sets, the automatic route's choice, the call record a mode writes,
// the mode text, the call clock's text and the signal display's smoothing.
#pragma once

#include "Classes/common/CallRec.h"

#include <cstdint>
#include <map>
#include <string>

namespace murrex::calls {

// The call screen's mode (also handed to the button grids, the keypad and
// the video screen).
enum CallMode : int32_t {
    CallModeAuto = 0,         // probe the network, then choose
    CallModeCallback = 1,     // callback through the web API
    CallModeDirect = 2,       // direct call through the VoIP relay
    CallModeP2PIn = 3,        // incoming free call (voice or video)
    CallModeP2POut = 4,       // outgoing free call (voice or video)
    CallModeTrueHeart = 5,    // TrueHeart over a free call
    CallModeTrueHeartVoip = 6,
    CallModeTrueHeartCallback = 7,
};

// The entries of the call screen.
enum class CallEntry { Auto, Direct, Callback, P2POut, VideoOut, P2PIn };

CallMode modeOfEntry(CallEntry entry);

// The service assistant's number: its header and mode text are fixed.
inline constexpr const char* kAssistantNumber = "80000";

// The automatic route: a good probe calls a friend for free and anyone else
// directly; a poor probe uses the callback.
CallMode chooseAutoRoute(bool probeGood, bool friendFound);
// Whether the automatic route probes the call server first: only on a
// device of the model "iPhone" whose service configuration's "ischinaip" is
// not 1; otherwise the network counts as good without any traffic.
bool autoCallProbes(const std::string& deviceModel, int32_t isChinaIp);

// The record a call of this mode starts with; nullopt-like `written` false
// for the modes that write none (automatic, callback, TrueHeart).
struct CallRecStart {
    bool written { false };
    CallRec record {};
};
CallRecStart startCallRecord(CallMode mode, bool video, const std::string& number, int64_t tick);

// What the mode text needs to know of the peer.
struct PeerFlags {
    bool stranger { false };
    bool hidesNumber { false };
};
struct ModeText {
    std::string text;
    bool currencyIcon { false };
};
ModeText callModeText(CallMode mode, const std::string& number, bool video, PeerFlags peer);

// The report sheet's choices: the report type a button title stands for
// ("1" harassment, "2" obscenity, "3" wrong sex; "" for any other button).
std::string reportTypeOfTitle(const std::string& title);

// The source a friend request from the call screen names: "truth" in a
// TrueHeart call, none in any other.
std::string friendRequestSource(CallMode mode);

// "%02d:%02d:%02d"; hours keep counting past 99.
std::string callClockText(int64_t seconds);

// The callback countdown's title: "confirmation(N秒)".
std::string callbackCountdownText(const std::string& confirmation, int seconds);

// The signal display: engine reports ("1||level", "2||rate", "3||0") and the
// level shown once a second, which falls by at most two a second and rises
// at once; the running average of the last six levels shown.
class CallSignalMeter {
public:
    // Reports count only while the call is established.
    void report(const std::string& text, bool established);
    // The level to show now (1 to 5); feeds the average.
    int modify();
    int pingLevel() const { return m_lastPingSignal; }
    int shownLevel() const { return m_lastShowSignal; }
    double averagedRate() const { return m_lastModifyRate; }
    // The average of the displayed levels; 5 before the first display.
    double average() const { return m_average; }

private:
    int m_lastPingSignal { 5 };
    int m_lastShowSignal { 5 };
    double m_lastModifyRate { 0 };
    int m_modifySignalCount { 0 };
    std::map<int, double> m_signalG729List;
    int m_signalFiveSeconds { 0 };
    std::map<int, int> m_signalFiveSecondsList;
    double m_average { 5.0 };
};

// The average of the last call's displayed levels (the root reads it after
// the call), the time and network kind of the last dismissal.
double averageSignal();
void setAverageSignal(double value);

}
