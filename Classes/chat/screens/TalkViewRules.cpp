#include "Classes/chat/screens/TalkViewRules.h"

#include "platform/foundation/Calendar.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

TalkPager::Range TalkPager::open(int count)
{
    _msgCount = std::max(count, 0);
    _clickMoreCount = 0;
    _clickSumCount = 0;
    int d = _msgCount;
    if (_msgCount > kPageSize) {
        _clickSumCount = _msgCount / kPageSize;
        d = kPageSize;
    }
    return { _msgCount - d, _msgCount };
}

std::optional<TalkPager::Range> TalkPager::more()
{
    if (_clickSumCount < 1)
        return std::nullopt;
    ++_clickMoreCount;
    int b = _msgCount - _clickMoreCount * kPageSize;
    int d = kPageSize;
    if (b <= kPageSize) {
        d = std::max(b, 0);
        _clickSumCount = 0; // the last page
    }
    return Range { b - d, b };
}

bool TalkPager::inserted(int index)
{
    int firstShown = std::max(_msgCount - (_clickMoreCount + 1) * kPageSize, 0);
    if (index >= firstShown)
        return true;
    ++_msgCount;
    return false;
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
        if (i == 0 || !isSameDay(dates[i - 1], dates[i]))
            sections.emplace_back();
        sections.back().push_back(i);
    }
    return sections;
}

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
