// The chat screen's rules that need no views: which stored records become
// the first and each earlier page, the day sections, where the table
// scrolls after a page, the checks on a typed text, how the server's
// reports move a bubble's status, the typing-notice throttle, the title of
// a group chat and the more sheet's items. TalkView applies them; tests
// read them directly.
#pragma once

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// Paging over the records of one chat (oldest first): the newest 15 at
// opening, then 15 earlier ones per pull-down. Records appended after the
// opening (received ones) lie behind the count and are never paged.
class TalkPager {
public:
    static constexpr int kPageSize = 15;

    // Records [first, end) of the list, to be shown newest first.
    struct Range {
        int first { 0 };
        int end { 0 };
        int size() const { return end - first; }
    };

    // Starts over for a list of count records; returns the first page.
    Range open(int count);
    // The next earlier page, none while no earlier page remains.
    std::optional<Range> more();
    bool hasMore() const { return _clickSumCount >= 1; }
    // A record put in at `index` of the list after the opening (one that
    // arrived late but was sent before others): true when it falls among
    // the pages shown so far; one below them moves their bounds up by one,
    // so the next page takes it in.
    bool inserted(int index);

    int _msgCount { 0 };
    int _clickMoreCount { 0 };
    int _clickSumCount { 0 };
};

// Indices of the runs of consecutive dates (seconds) that fall on one local
// calendar day; the first date always opens a run.
std::vector<std::vector<size_t>> daySections(const std::vector<int64_t>& dates);
bool isSameDay(int64_t a, int64_t b);

// Where the table scrolls after an earlier page: the last new bubble is
// bubble j of section i, which has `rows` rows (its header row included);
// nextSectionRows is the row count of section i + 1 (0 when it does not
// exist). Returns (section, row).
struct TableRow {
    int section { 0 };
    int row { 0 };
    bool operator==(const TableRow&) const = default;
};
TableRow keepPlaceTarget(int j, int i, int rows, int nextSectionRows);

// The send button's check of a text: empty texts are refused silently,
// longer than 200 UTF-16 units or only spaces with a message.
struct SendCheck {
    bool accepted { false };
    std::string message; // what the user is told when refused
};
inline constexpr size_t kMaxTalkTextUnits = 200;
SendCheck checkCanSendMessage(std::string_view text);

// How a report of the IM client changes a bubble's shown status (1
// sending, 2 accepted, 3 delivered, 4 read, 5 failed).
enum class AckEffect {
    Skip,    // leave it, keep looking for another bubble (status 3 or more)
    Stop,    // a repeated acknowledgement: nothing more happens
    Accept,  // becomes 2 with the server's time, the sent sound plays
};
// A bubble that failed by time-out still reached the server when its
// acknowledgement comes late: it becomes accepted, as the store does.
AckEffect ackEffect(int64_t status);
bool timeoutFails(int64_t status); // only while sending
bool readApplies(int64_t status);  // anything not read yet

// The own typing notices: "start" at the first character, again at most
// once per 10 s while the text keeps changing; "stop" when the text empties
// or editing ends.
class TypingAnnouncer {
public:
    static constexpr int64_t kThrottleSeconds = 10;
    enum class Notice { None, Start, Stop };

    void beginEditing() { m_startPending = true; }
    // The text changed; nowSeconds is the wall clock. At most one notice.
    std::vector<Notice> textChanged(bool hasText, int64_t nowSeconds);
    void reset() { m_startPending = false; }
    bool startPending() const { return m_startPending; }
    void setStartPending(bool on) { m_startPending = on; }

private:
    bool m_startPending { false };
};
// The one process-wide time of the last start notice (0 before the first).
int64_t& lastTypingAnnouncement();

// "MsgInput:1:Start" ... by kind (1 text, 3 voice recording; others "").
std::string peerInputText(int64_t kind, bool start);

// A group chat's title: "群聊(N人)" without a name, else the name cut to 6
// characters plus "..." when longer, and the member count.
std::string groupChatTitle(std::string_view name, int members);

// The more sheet's items for a one-to-one peer.
std::vector<std::string> sceneOptionItems(bool stranger, int32_t friendStatus);
// Blocked: every friend status but 0 (friend) and 3 (stranger).
bool isBlockedStatus(int32_t friendStatus);

// The offline notice a service account "writes" once per run.
inline constexpr const char* kServiceOfflineNotice =
    "小秘书当前不在线,请您先进入帮助中心查看常见问题解答,谢谢！<systemhelp>点击进入软件帮助</systemhelp>";
inline constexpr const char* kNetworkDownMessage = "网络暂时不可用，请检查网络.";

}
