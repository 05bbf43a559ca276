// Quick-reply texts for the chat input, with the seventeen defaults, and the
// per-account cache of received gifts.
#include "Classes/storage/DBImpl.h"

namespace murrex {

namespace {

// Keeps two tables: the quick replies, numbered by CONTENTID, and the gifts of each user name. The
// default replies are written by initMessageInQuickReplyMessage under ids 1 to 17, in the same
// table as the texts AddQuickReplayMessage stores. Gifts are written singly or as a list, and the
// two ways store a missing name or image differently, which GetGiftListByUserName passes on to its
// caller.
struct DefaultReply {
    int32_t id;
    const char* text;
};

// Commas and question marks are the full-width forms.
constexpr DefaultReply kDefaultReplies[] = {
    { 17, "hi\uFF0C美女" },
    { 16, "hi\uFF0C帅哥" },
    { 15, "你还在吗" },
    { 14, "你在干嘛呢" },
    { 13, "886\uFF0C下次聊" },
    { 12, "现在有点忙\uFF0C等下聊" },
    { 11, "Murrex语音一下好吗" },
    { 10, "你有什么爱好呢" },
    { 9, "你的签名很有趣嘛" },
    { 8, "请问你怎么称呼\uFF1F" },
    { 7, "在你的个人相册传几张照片给大家欣赏下啊" },
    { 6, "美女\uFF0C你的头像美极了" },
    { 5, "收到消息请回复一下好吗\uFF1F" },
    { 4, "亲\uFF0C传个头像给俺瞧瞧吧" },
    { 3, "你是哪里人啊\uFF1F" },
    { 2, "你做什么工作的\uFF1F" },
    { 1, "Murrex视频一下好吗\uFF1F" },
};

}

// One transaction covers all the defaults. A reply that fails to store is passed over and the
// others are still committed; ids above 17 are not touched.
void DB::initMessageInQuickReplyMessage()
{
    auto lock = m_impl->lock();
    SqlTransaction transaction(*m_impl);
    for (const DefaultReply& reply : kDefaultReplies) {
        SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO QUICKREPLYMESSAGE_TABLE (CONTENTID,CONTENTMESSAGE) VALUES(?,?);");
        insert.bindAll(reply.id, std::string_view(reply.text));
        insert.run();
    }
    transaction.commit();
}

std::vector<QuickReplyMessageEntity> DB::getAllQuickReplyMessage()
{
    return m_impl->rows<QuickReplyMessageEntity>("SELECT CONTENTID, CONTENTMESSAGE FROM QUICKREPLYMESSAGE_TABLE ORDER BY CONTENTID DESC;",
        [](const SqlStatement& row, QuickReplyMessageEntity& entity) {
            copyColumn(row, 0, entity.contentId);
            copyColumn(row, 1, entity.contentMessage);
        });
}

void DB::AddQuickReplayMessage(const QuickReplyMessageEntity& entity)
{
    m_impl->run("INSERT OR REPLACE INTO QUICKREPLYMESSAGE_TABLE (CONTENTID, CONTENTMESSAGE) VALUES(?,?);",
        fixedText(entity.contentId), fixedText(entity.contentMessage));
}

// On an empty table MAX still yields one row, holding NULL, so the result comes from reading that
// column and not from integer()'s answer for no row.
int32_t DB::getMaxQuickReplayMessageById()
{
    return m_impl->integer("SELECT MAX(CONTENTID) FROM QUICKREPLYMESSAGE_TABLE;");
}

int32_t DB::GetQuickEplyMessageRowId()
{
    return m_impl->integer("SELECT MAX(ROWID) FROM QUICKREPLYMESSAGE_TABLE;");
}

// True means the statement completed, even when no reply had this id.
bool DB::deleteQuickReplayMessageById(std::string_view contentId)
{
    return m_impl->run("DELETE FROM QUICKREPLYMESSAGE_TABLE WHERE CONTENTID=?;", contentId);
}

std::vector<Gift> DB::GetGiftListByUserName(std::string_view userName)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT GIFTID,GIFTCOUNT,GIFTNAME,GIFTURL,GIFTPRICE FROM FRIENDMAPPINGGIFT WHERE USERNAME=? ORDER BY ROWID;");
    query.bind(1, userName);
    std::vector<Gift> gifts;
    while (query.step()) {
        Gift& gift = gifts.emplace_back();
        gift._giftID = query.int32(0);
        gift._giftCount = query.int32(1);
        // NULL leaves the optional as a new Gift has it, so a name that insertFriendGift stored as
        // missing is not turned into an empty text.
        if (!query.isNull(2))
            gift._giftName = std::string(query.text(2));
        if (!query.isNull(3))
            gift._giftImageName = std::string(query.text(3));
        gift._giftPrice = query.int32(4);
    }
    return gifts;
}

void DB::insertFriendGift(const Gift& gift, std::string_view userName)
{
    auto lock = m_impl->lock();
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO FRIENDMAPPINGGIFT (USERNAME,GIFTID,GIFTCOUNT,GIFTNAME,GIFTURL,GIFTPRICE) VALUES(?,?,?,?,?,?);");
    insert.bind(1, userName).bind(2, gift._giftID).bind(3, static_cast<int32_t>(gift._giftCount));
    if (gift._giftName)
        insert.bind(4, std::string_view(*gift._giftName));
    else
        insert.bindNull(4);
    if (gift._giftImageName)
        insert.bind(5, std::string_view(*gift._giftImageName));
    else
        insert.bindNull(5);
    insert.bind(6, static_cast<int32_t>(gift._giftPrice));
    insert.run();
}

// An empty user name stores nothing. A failed gift does not stop the rest.
void DB::insertFriendGiftArray(std::span<const Gift> gifts, std::string_view userName)
{
    if (userName.empty())
        return;
    auto lock = m_impl->lock();
    SqlTransaction transaction(*m_impl);
    for (const Gift& gift : gifts) {
        SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO FRIENDMAPPINGGIFT (USERNAME,GIFTID,GIFTCOUNT,GIFTNAME,GIFTURL,GIFTPRICE) VALUES(?,?,?,?,?,?);");
        // value_or() and to_string() make temporaries that end with this statement, before run().
        // bindAll copies the texts; bindAllInPlace would leave the statement reading freed memory.
        // A missing name or image is stored here as empty text, not NULL.
        insert.bindAll(userName, gift._giftID, gift._giftCount, std::string_view(gift._giftName.value_or("")),
            std::string_view(gift._giftImageName.value_or("")), std::string_view(std::to_string(gift._giftPrice)));
        insert.run();
    }
    transaction.commit();
}

// Returns 0 both for no row and for a stored count of 0. If several rows match, the one with the
// highest ROWID decides.
int32_t DB::getGiftCountByUidAndGifId(std::string_view userName, int32_t giftId)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT GIFTCOUNT FROM FRIENDMAPPINGGIFT WHERE USERNAME=? AND GIFTID=? ORDER BY ROWID;");
    query.bindAll(userName, giftId);
    int32_t count = 0;
    while (query.step())
        count = query.int32(0);
    return count;
}

void DB::deleteGiftByFriendName(std::string_view userName)
{
    m_impl->run("DELETE FROM FRIENDMAPPINGGIFT WHERE USERNAME=?;", userName);
}

// Removes this gift from every user's list, not just one user's.
void DB::deleteGiftByFriendGiftId(int32_t giftId)
{
    m_impl->run("DELETE FROM FRIENDMAPPINGGIFT WHERE GIFTID=?;", giftId);
}

}
