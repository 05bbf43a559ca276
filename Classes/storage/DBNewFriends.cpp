// Friend requests from other accounts, with their read state; all of them
// show as one line ("1001") among the conversations.
#include "Classes/storage/DBImpl.h"

namespace murrex {

// Keeps friend requests in NEWFRIEND2, where TYPE holds the request's status and READ whether it
// was seen. AddNewFriend stores both, SetNewFriendStatus changes the status alone, and
// ReadNewFriend marks all requests at once, after which the unread count and list are empty until
// another unread one is stored.
void DB::AddNewFriend(const NewFriend& request, bool read)
{
    m_impl->run("INSERT OR REPLACE INTO NEWFRIEND2 (USERNAME,NICKNAME,UID,TYPE,TICK,READ) VALUES(?,?,?,?,?,?);",
        fixedText(request.userName), fixedText(request.nickName), request.uid, request.status, request.tick, int32_t(read));
}

void DB::SetNewFriendStatus(std::string_view userName, int32_t status)
{
    m_impl->run("UPDATE NEWFRIEND2 SET TYPE=? WHERE USERNAME=?;", status, userName);
}

void DB::ReadNewFriend()
{
    m_impl->run("UPDATE NEWFRIEND2 SET READ=1;");
}

int32_t DB::GetUnReadNewFriends()
{
    return m_impl->integer("SELECT count(*) FROM NEWFRIEND2 WHERE READ=0;");
}

std::vector<UnreadPeopleEntry> DB::GetUnReadNewFriendsList()
{
    // All entries carry the same line id, so three unread requests give three entries for one
    // conversation line. Only TICK, column 1, is read from the row.
    return m_impl->rows<UnreadPeopleEntry>("SELECT UID,TICK FROM NEWFRIEND2 WHERE READ=0;",
        [](const SqlStatement& row, UnreadPeopleEntry& entry) { entry = { kNewFriendsLineId, row.int32(1), "SingleTalk" }; });
}

std::vector<NewFriend> DB::GetNewFriends()
{
    // ROWID settles the order of requests with the same TICK.
    return m_impl->rows<NewFriend>("SELECT USERNAME, NICKNAME, UID, TYPE, TICK FROM NEWFRIEND2 ORDER BY TICK ASC, ROWID ASC;",
        [](const SqlStatement& row, NewFriend& request) {
            copyColumn(row, 0, request.userName);
            copyColumn(row, 1, request.nickName);
            request.uid = row.int32(2);
            request.status = row.int32(3);
            request.tick = row.int64(4);
        });
}

void DB::DeleteNewFriend(std::string_view userName)
{
    m_impl->run("DELETE FROM NEWFRIEND2 WHERE USERNAME=?;", userName);
}

void DB::ClearNewFriends()
{
    m_impl->run("DELETE FROM NEWFRIEND2;");
}

}
