#include "Classes/chat/messages/ConversationListModel.h"

#include "Classes/common/FixedText.h"
#include "Classes/shell/LocalNotification.h"
#include "Classes/storage/DB.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/TimeText.h"

#include "platform/foundation/Regex.h"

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
    std::vector<RecentSMS> sms;
    std::vector<RecentTalk> talks;
    std::vector<NewFriend> requests;
    int32_t unread = 0;
    if (m_store) {
        sms = m_store->GetRecentSMSs();
        talks = m_store->GetRecentTalks();
        requests = m_store->GetNewFriends();
        unread = m_store->GetUnReadNewFriends();
    }
    talks.insert(talks.end(), groups.begin(), groups.end());
    mergeSmsList(sms, talks, requests, unread);
    m_loading = false;
}

void ConversationListModel::insertTalkInfoIntoMessageList(const RecentTalk& talk)
{
    ConversationEntry row;
    row.talk = talk;
    row.talk.friendInfo = nullptr;
    // Behind the last row at least as new: equal ticks keep their sources' order.
    size_t at = m_rows.size();
    while (at > 0 && m_rows[at - 1].tick() < talk.tick)
        --at;
    m_rows.insert(m_rows.begin() + ptrdiff_t(at), std::move(row));
}

void ConversationListModel::mergeSmsList(const std::vector<RecentSMS>& sms, const std::vector<RecentTalk>& talks,
    const std::vector<NewFriend>& requests, int32_t unreadRequests)
{
    m_rows.clear();
    for (const auto& s : sms) {
        ConversationEntry row;
        row.isSMS = true;
        row.sms = s;
        m_rows.push_back(std::move(row));
    }
    for (const auto& t : talks)
        insertTalkInfoIntoMessageList(t);
    if (requests.empty())
        return;
    // The row stands for the newest request (the store lists them newest first).
    const NewFriend& newest = requests.front();
    RecentTalk row {};
    setFixedText(row.fromUser, fixedText(newest.userName));
    row.uid = 1001;
    row.tick = newest.tick;
    row.unread = unreadRequests;
    std::string nick(fixedText(newest.nickName));
    if (newest.status == 2)
        setFixedText(row.content, nick + "加入了Murrex");
    else if (newest.status == 0 || newest.status == 1)
        setFixedText(row.content, nick + "请求添加你为好友");
    insertTalkInfoIntoMessageList(row);
}

std::string ConversationListModel::getMessageByText(const std::string& body)
{
    // Each kind is written at the start of a body; a text that merely
    // mentions one of the marks later on is shown as the text it is.
    if (body.starts_with("+ClusterTip+:"))
        return body.substr(13);
    static const std::pair<const char*, const char*> kinds[] = {
        { "Media:0:", "[图片]" }, { "Media:1:", "[语音]" }, { "Media:2:", "[贴图]" }, { "Media:3:", "[礼物]" },
        { "+MurrexSystemTip+:", "[系统消息]" }, { "+SceneStartTip+:", "[系统消息]" }, { "Tips:", "[系统消息]" },
    };
    for (const auto& [mark, preview] : kinds) {
        if (body.starts_with(mark))
            return preview;
    }
    static const platform::Regex tags = *platform::Regex::compile("<[^>]+>");
    return tags.replaceAll(body, "");
}

std::string ConversationListModel::previewText(const ConversationEntry& row)
{
    std::string text = getMessageByText(std::string(row.isSMS ? fixedText(row.sms.content) : fixedText(row.talk.content)));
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

std::string ConversationListModel::timeText(const ConversationEntry& row, int64_t now)
{
    return conversationTimeText(row.tick(), now);
}

}
