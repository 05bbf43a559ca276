/*
 * Decides what the chat screen shows and sends, without touching its views: paging through stored
 * messages, grouping them by day, checking text, judging status changes, and building notices and
 * labels. TalkPager reads backwards through a Source; open must come first, more continues from
 * the oldest shown record, and inserted tells whether a new record falls within the shown pages.
 * Most of the rest are plain functions of their arguments. The exception is the time of the last
 * typing announcement, which all TypingAnnouncer objects share.
 */
#include "Classes/chat/screens/TalkViewRules.h"

#include "Classes/common/FixedText.h"

#include "platform/foundation/Calendar.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

TalkPager::Page TalkPager::open(Source& source, const Shows& shows)
{
    m_more = false;
    m_oldestRow = 0;
    m_oldest = {};
    return read(source, shows, 0);
}

TalkPager::Page TalkPager::more(Source& source, const Shows& shows)
{
    if (!m_more)
        return {};
    return read(source, shows, oldestRow(source));
}

// Reads newest first until a page of shown records is full and one more
// shown record proves that an earlier page exists, or the store runs out.
TalkPager::Page TalkPager::read(Source& source, const Shows& shows, int64_t before)
{
    Page page;
    std::vector<TalkMsg> newestFirst;
    int64_t cursor = before;
    bool more = false;
    while (!more) {
        // Asks for the missing records plus one as proof of an earlier page. Were kPageSize 20
        // with 5 collected, this would be 16.
        const int want = kPageSize - int(newestFirst.size()) + 1;
        std::vector<Stored> rows = source.before(cursor, want);
        for (Stored& stored : rows) {
            // Advances for dropped records too, so the next batch starts beyond them.
            cursor = stored.row;
            if (shows && !shows(stored.msg)) {
                page.dropped.push_back(stored.msg);
                continue;
            }
            if (int(newestFirst.size()) == kPageSize) {
                // The extra record isn't kept, and m_oldestRow still names the page's last one, so
                // the next page reads it again.
                more = true;
                break;
            }
            m_oldestRow = stored.row;
            m_oldest = stored.msg;
            newestFirst.push_back(std::move(stored.msg));
        }
        // Fewer rows than asked for means the store has run out.
        if (int(rows.size()) < want)
            break;
    }
    m_more = more;
    page.records.assign(std::make_move_iterator(newestFirst.rbegin()), std::make_move_iterator(newestFirst.rend()));
    return page;
}

int64_t TalkPager::oldestRow(Source& source)
{
    if (m_oldestRow <= 0)
        return m_oldestRow;
    // Insertions can move the record to a higher row, so it is searched for from its last known
    // row on. If it isn't found, the old row stays in use.
    if (int64_t now = source.rowOf(m_oldest, m_oldestRow); now > 0)
        m_oldestRow = now;
    return m_oldestRow;
}

// Example: the oldest shown record is at row 41. A record inserted right before it takes 41 and
// pushes it to 42, so the new one joins the page. One at row 30 returns false, as it belongs to a
// page not yet read.
bool TalkPager::inserted(Source& source, const TalkMsg& record)
{
    if (!m_more)
        return true;
    const int64_t oldest = oldestRow(source);
    const int64_t row = source.rowOf(record, 0);
    if (row == 0 || row > oldest)
        return true;
    // Right before the oldest shown record (which it moved up a row): it
    // joins the shown pages as their oldest record.
    if (row == oldest - 1) {
        m_oldestRow = row;
        m_oldest = record;
        return true;
    }
    return false;
}

std::vector<TalkPager::Stored> TalkRecordsSource::before(int64_t row, int limit)
{
    std::vector<TalkPager::Stored> out;
    // Rows count from 1, and 0 means from the end. With 10 records, before(0, 3) gives 10, 9, 8,
    // and before(8, 3) gives 7, 6, 5.
    int64_t next = row > 0 ? std::min<int64_t>(row - 1, int64_t(m_records.size())) : int64_t(m_records.size());
    for (; next >= 1 && int(out.size()) < limit; --next)
        out.push_back({ next, m_records[size_t(next - 1)] });
    return out;
}

int64_t TalkRecordsSource::rowOf(const TalkMsg& record, int64_t atLeast)
{
    for (size_t i = size_t(std::max<int64_t>(atLeast, 1) - 1); i < m_records.size(); ++i) {
        const TalkMsg& m = m_records[i];
        // The id alone isn't unique, so type, sender and receiver must match too.
        if (m.msgId == record.msgId && m.type == record.type && fixedText(m.from) == fixedText(record.from) && fixedText(m.to) == fixedText(record.to))
            return int64_t(i + 1);
    }
    return 0;
}

bool isSameDay(int64_t a, int64_t b)
{
    auto pa = platform::dateComponents(platform::WallTime(std::chrono::seconds(a)));
    auto pb = platform::dateComponents(platform::WallTime(std::chrono::seconds(b)));
    return pa.year == pb.year && pa.month == pb.month && pa.day == pb.day;
}

std::vector<std::vector<size_t>> daySections(const std::vector<int64_t>& dates)
{
    std::vector<std::vector<size_t>> sections;
    for (size_t i = 0; i < dates.size(); ++i) {
        // Each date is compared with its predecessor only, so the dates must be in order for a day
        // to form a single section.
        if (i == 0 || !isSameDay(dates[i - 1], dates[i]))
            sections.emplace_back();
        sections.back().push_back(i);
    }
    return sections;
}

// With rows = 5, j = 1 gives row 3; j = 3 gives the next section's first row, or row 4 if that
// section is empty; j = 4 stays at 4.
TableRow keepPlaceTarget(int j, int i, int rows, int nextSectionRows)
{
    if (j + 2 < rows)
        return { i, j + 2 };
    if (j + 2 == rows)
        return nextSectionRows > 0 ? TableRow { i + 1, 0 } : TableRow { i, j + 1 };
    return { i, std::max(rows - 1, 0) };
}

SendCheck checkCanSendMessage(std::string_view text)
{
    if (text.empty())
        return {};
    // Counted in UTF-16 units, so a character outside the basic plane, such as most emoji, counts
    // twice.
    if (platform::ui::utf16Length(text) > kMaxTalkTextUnits)
        return { false, "抱歉，发送文字长度不能超过200." };
    if (text.find_first_not_of(' ') == std::string_view::npos)
        return { false, "抱歉，发送文字内容不能为空" };
    return { true, {} };
}

AckEffect ackEffect(int64_t status)
{
    if (status == 2)
        return AckEffect::Stop;
    // Status 5 is let through to Accept, while 3, 4 and anything above 5 are skipped.
    if (status >= 3 && status != 5)
        return AckEffect::Skip;
    return AckEffect::Accept;
}

bool timeoutFails(int64_t status)
{
    return status == 1;
}

bool readApplies(int64_t status)
{
    return status != 4;
}

std::vector<TypingAnnouncer::Notice> TypingAnnouncer::textChanged(bool hasText, int64_t nowSeconds)
{
    std::vector<Notice> out;
    int64_t& last = lastTypingAnnouncement();
    if (hasText) {
        if (m_startPending) {
            out.push_back(Notice::Start);
            m_startPending = false;
            // Later Starts wait until more than kThrottleSeconds have passed since this time. Stop
            // goes out once, when the text becomes empty, and makes the next Start immediate.
            last = nowSeconds;
        } else if (last == 0) {
            last = nowSeconds;
        } else if (nowSeconds - last > kThrottleSeconds) {
            out.push_back(Notice::Start);
            last = nowSeconds;
        }
    } else if (!m_startPending) {
        out.push_back(Notice::Stop);
        m_startPending = true;
    }
    return out;
}

int64_t& lastTypingAnnouncement()
{
    static int64_t last = 0;
    return last;
}

std::string peerInputText(int64_t kind, bool start)
{
    if (kind == 1)
        return start ? "MsgInput:1:Start" : "MsgInput:1:Stop";
    if (kind == 3)
        return start ? "MsgInput:2:Start" : "MsgInput:2:Stop";
    return {};
}

std::string groupChatTitle(std::string_view name, int members)
{
    std::string count = std::to_string(members) + "人)";
    if (name.empty())
        return "群聊(" + count;
    std::string shown(name);
    // Six characters (code points), then "...".
    size_t chars = 0, cut = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        // Counts only bytes that begin a UTF-8 character, so the cut never splits one. "abcdefgh"
        // with 12 members becomes "abcdef...(12人)"; a name of exactly six characters stays whole.
        if ((static_cast<unsigned char>(name[i]) & 0xc0) != 0x80) {
            if (chars == 6) {
                cut = i;
                break;
            }
            ++chars;
        }
    }
    if (cut > 0)
        shown = std::string(name.substr(0, cut)) + "...";
    return shown + "(" + count;
}

bool isBlockedStatus(int32_t friendStatus)
{
    return friendStatus != 0 && friendStatus != 3;
}

std::vector<std::string> sceneOptionItems(bool stranger, int32_t friendStatus)
{
    std::string block = isBlockedStatus(friendStatus) ? "解除拉黑" : "拉黑对方";
    if (stranger)
        return { "和TA玩大冒险", "添加好友", "查看资料", "设置当前聊天背景", block, "举报对方" };
    return { "查看资料", "多人聊天", "设置当前聊天背景", block, "举报对方" };
}

}
