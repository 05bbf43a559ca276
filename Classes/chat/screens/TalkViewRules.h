// The chat screen's rules that need no views: which stored records become
// the first and each earlier page, the day sections, where the table
// scrolls after a page, the checks on a typed text, how the server's
// reports move a bubble's status, the typing-notice throttle, the title of
// a group chat and the more sheet's items. TalkView applies them; tests
// read them directly.
#pragma once

#include "Classes/common/TalkMsg.h"

#include "platform/foundation/Clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// Paging over the records of one chat, read from its store as the user
// pulls: the newest 15 at opening, then 15 earlier ones per pull-down. The
// screen holds only the pages it has shown, so a chat of any length opens
// in the time of one page. Records that arrive after the opening are the
// screen's to append; the pager only ever reads backwards from the oldest
// shown record.
class TalkPager {
public:
    static constexpr int kPageSize = 15;

    // A record with its row in the store: rows give the stored order.
    struct Stored {
        int64_t row { 0 };
        TalkMsg msg {};
    };
    // The conversation as its store keeps it.
    class Source {
    public:
        virtual ~Source() = default;
        // Up to `limit` records stored before row `before` (0: from the
        // newest), newest first.
        virtual std::vector<Stored> before(int64_t row, int limit) = 0;
        // The row `record` holds now, looked for from `atLeast` up; 0 when
        // it is not stored.
        virtual int64_t rowOf(const TalkMsg& record, int64_t atLeast) = 0;
    };
    // Whether the screen shows a record: one it does not is left out of the
    // pages (and of their count of 15) and handed back as dropped.
    using Shows = std::function<bool(const TalkMsg&)>;
    struct Page {
        std::vector<TalkMsg> records; // oldest first
        std::vector<TalkMsg> dropped;
    };

    // Starts over: the newest page.
    Page open(Source& source, const Shows& shows);
    // The next earlier page; empty while no earlier record remains.
    Page more(Source& source, const Shows& shows);
    bool hasMore() const { return m_more; }
    // A record the store took after the opening, in its sender's order
    // rather than as the newest: true when it lands among the shown pages
    // (right before the oldest of them included); one stored further down
    // is left for the page that reaches it.
    bool inserted(Source& source, const TalkMsg& record);

private:
    Page read(Source& source, const Shows& shows, int64_t before);
    // The row of the oldest shown record now (late records may have moved
    // it up), else the row it had when read.
    int64_t oldestRow(Source& source);

    bool m_more { false };
    int64_t m_oldestRow { 0 };
    TalkMsg m_oldest {};
};

// A snapshot of records (oldest first) as a pager's source: row i + 1 is
// record i.
class TalkRecordsSource final : public TalkPager::Source {
public:
    explicit TalkRecordsSource(std::vector<TalkMsg> records)
        : m_records(std::move(records))
    {
    }
    std::vector<TalkPager::Stored> before(int64_t row, int limit) override;
    int64_t rowOf(const TalkMsg& record, int64_t atLeast) override;

private:
    std::vector<TalkMsg> m_records;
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
