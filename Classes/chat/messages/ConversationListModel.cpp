#include "Classes/chat/messages/ConversationListModel.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceSender.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/root/LocalNotification.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/TimeText.h"

#include "platform/foundation/Regex.h"

#include <algorithm>

namespace murrex {

void ConversationListModel::updateMessage()
{
    if (m_showSearch || m_loading)
        return;
    m_loading = true;
    m_rows.clear();
    std::vector<RecentTalk> groups;
    if (m_groups.GetRecentTalks) {
        for (auto& g : m_groups.GetRecentTalks()) {
            // A conversation of a group no longer known goes from the store.
            if (m_groups.FindCluster && !m_groups.FindCluster(g.uid)) {
                if (m_groups.DeleteRecentTalk)
                    m_groups.DeleteRecentTalk(g.uid);
                continue;
            }
            g.type = 4;
            groups.push_back(g);
        }
    }
    std::vector<NewFriend> requests;
    int32_t unread = 0;
    m_smsLines.clear();
    m_talkLines.clear();
    if (m_store) {
        m_store->GetRecentSMSs(m_smsLines);
        m_store->GetRecentTalks(m_talkLines);
        requests = m_store->GetNewFriends();
        unread = m_store->GetUnReadNewFriends();
    }
    m_talkLines.insert(m_talkLines.end(), groups.begin(), groups.end());
    mergeSmsList(m_smsLines, m_talkLines, requests, unread);
    m_loading = false;
}

void ConversationListModel::mergeSmsList(const std::vector<RecentSMS>& sms, const std::vector<RecentTalk>& talks,
    const std::vector<NewFriend>& requests, int32_t unreadRequests)
{
    // Each talk record goes behind the last row at least as new as itself,
    // and the store hands every source newest first: that is a stable sort
    // by time, newest first, of SMS rows, talk rows and the request row in
    // this order. Only where each row comes from is sorted; each row is then
    // written once, straight into the list (a row is a few kilobytes of
    // fixed fields, and a thousand of them copied through a list of their
    // own wrote megabytes of memory, often new to the program, at every
    // rebuild).
    enum class From : uint8_t { Sms, Talk, Request };
    struct Place {
        int64_t tick;
        From from;
        size_t index;
    };
    const NewFriend* newest = requests.empty() ? nullptr
                                               : &*std::max_element(requests.begin(), requests.end(),
                                                     [](const NewFriend& a, const NewFriend& b) { return a.tick < b.tick; });
    std::vector<Place> order;
    order.reserve(sms.size() + talks.size() + (newest ? 1 : 0));
    for (size_t i = 0; i < sms.size(); ++i)
        order.push_back({ sms[i].tick, From::Sms, i });
    for (size_t i = 0; i < talks.size(); ++i)
        order.push_back({ talks[i].tick, From::Talk, i });
    if (newest)
        order.push_back({ newest->tick, From::Request, 0 });
    std::stable_sort(order.begin(), order.end(), [](const Place& a, const Place& b) { return a.tick > b.tick; });
    m_rows.clear();
    m_rows.reserve(order.size());
    for (const Place& place : order) {
        ConversationEntry& row = m_rows.emplace_back();
        switch (place.from) {
        case From::Sms:
            row.isSMS = true;
            row.sms = sms[place.index];
            break;
        case From::Talk:
            row.talk = talks[place.index];
            row.talk.friendInfo = nullptr;
            break;
        case From::Request: {
            // The row stands for the newest request, whatever order the store gave.
            RecentTalk& line = row.talk;
            setFixedText(line.fromUser, fixedText(newest->userName));
            line.uid = 1001;
            line.tick = newest->tick;
            line.unread = unreadRequests;
            std::string nick(fixedText(newest->nickName));
            if (newest->status == 2)
                setFixedText(line.content, nick + "加入了Murrex");
            else if (newest->status == 0 || newest->status == 1)
                setFixedText(line.content, nick + "请求添加你为好友");
            break;
        }
        }
    }
}

std::string ConversationListModel::getMessageByText(const std::string& body, const RecentTalk* talk)
{
    // Each kind is written at the start of a body; a text that merely
    // mentions one of the marks later on is shown as the text it is.
    if (body.starts_with("+ClusterTip+:"))
        return body.substr(13);
    static const std::pair<const char*, const char*> kinds[] = {
        { "Media:0:", "[图片]" }, { "Media:1:", "[语音]" }, { "Media:2:", "[贴图]" }, { "Media:3:", "[礼物]" },
        { "+SceneStartTip+:", "[系统消息]" },
    };
    for (const auto& [mark, preview] : kinds) {
        if (body.starts_with(mark))
            return preview;
    }
    // Tips are the service's words; a peer's text of the same form (a
    // message through the service always carries its sender's id) is its
    // text.
    const bool fromService = talk && talk->type != 4
        && (isServiceSystemSender(fixedText(talk->fromUser)) || isServiceShortNumber(fixedText(talk->fromUser)));
    if (body.starts_with("Tips:") && fromService)
        return "[系统消息]";
    if (body.starts_with(std::string(kSystemTipBodyPrefix) + ":") && talk && (fromService || (talk->type != 4 && talk->uid == 0)))
        return "[系统消息]";
    static const platform::Regex tags = *platform::Regex::compile("<[^>]+>");
    return tags.replaceAll(body, "");
}

std::string ConversationListModel::previewText(const ConversationEntry& row)
{
    std::string text = row.isSMS ? getMessageByText(std::string(fixedText(row.sms.content)))
                                 : getMessageByText(std::string(fixedText(row.talk.content)), &row.talk);
    if (!row.isSMS && row.talk.totalTime > 0)
        text = "[无痕消息]";
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out.push_back(' ');
        else if (c != '\r')
            out.push_back(c);
    }
    if (!row.isSMS && !row.isGroupRow() && isServiceShortNumber(fixedText(row.talk.fromUser)))
        LocalNotification::getMishuNewMessage(out);
    return out;
}

namespace {

std::string lowered(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trimmed(const std::string& s)
{
    const char* blanks = " \t\r\n";
    size_t from = s.find_first_not_of(blanks);
    if (from == std::string::npos)
        return {};
    return s.substr(from, s.find_last_not_of(blanks) - from + 1);
}

}

void ConversationListModel::startSearchWithSearchString(const std::string& text)
{
    m_results.clear();
    if (text.empty())
        return;
    const std::string wanted = lowered(text);
    for (const auto& row : m_rows) {
        std::string name, shown;
        if (row.isSMS) {
            name = m_rowName ? m_rowName(row) : std::string(fixedText(row.sms.name));
            shown = std::string(fixedText(row.sms.content));
        } else {
            name = m_rowName ? m_rowName(row) : std::string {};
            if (name.empty())
                name = "未命名";
            shown = row.talk.totalTime > 0 ? "[无痕消息]" : getMessageByText(std::string(fixedText(row.talk.content)), &row.talk);
        }
        if (lowered(name).find(wanted) != std::string::npos || lowered(shown).find(wanted) != std::string::npos)
            m_results.push_back(row);
    }
}

void ConversationListModel::searchBarBeganEditing()
{
    m_showSearch = true;
    m_search.cancelVisible = true;
    m_search.navigationBarShown = false;
    m_search.maskVisible = true;
}

void ConversationListModel::searchTextChanged(const std::string& text)
{
    m_search.text = text;
    if (text.empty()) {
        m_search.maskVisible = true; // the last results stay below the mask
        return;
    }
    m_search.maskVisible = false;
    m_showSearch = true;
    startSearchWithSearchString(trimmed(text));
}

void ConversationListModel::searchButtonClicked()
{
    startSearchWithSearchString(m_search.text);
}

void ConversationListModel::endSearch()
{
    m_search.cancelVisible = false;
    m_search.navigationBarShown = true;
    m_search.maskVisible = false;
    m_showSearch = false;
}

void ConversationListModel::searchCancelClicked()
{
    m_search.text.clear();
    endSearch();
    updateMessage();
}

void ConversationListModel::maskViewClick()
{
    m_search.maskVisible = false;
    if (m_showSearch && m_search.text.empty())
        endSearch();
}

std::string ConversationListModel::timeText(const ConversationEntry& row, int64_t now)
{
    return conversationTimeText(row.tick(), now);
}

}
