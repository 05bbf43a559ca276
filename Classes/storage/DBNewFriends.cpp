// Friend requests from other accounts, with their read state; all of them
// show as one line ("1001") among the conversations.
#include "Classes/storage/DBImpl.h"

namespace murrex {

void DB::AddNewFriend(const NewFriend& request, bool read)
{
    auto lock = m_impl->lock();
    SqlStatement insert(*m_impl, "INSERT OR REPLACE INTO NEWFRIEND2 (USERNAME,NICKNAME,UID,TYPE,TICK,READ) VALUES(?,?,?,?,?,?);");
    insert.bindAll(fixedText(request.userName), fixedText(request.nickName), request.uid, request.status, request.tick, int32_t(read));
    insert.run();
}

void DB::SetNewFriendStatus(std::string_view userName, int32_t status)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE NEWFRIEND2 SET TYPE=? WHERE USERNAME=?;");
    update.bindAll(status, userName);
    update.run();
}

void DB::ReadNewFriend()
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl, "UPDATE NEWFRIEND2 SET READ=1;");
    update.run();
}

int32_t DB::GetUnReadNewFriends()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT count(*) FROM NEWFRIEND2 WHERE READ=0;");
    return query.step() ? query.int32(0) : 0;
}

std::vector<UnreadPeopleEntry> DB::GetUnReadNewFriendsList()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT UID,TICK FROM NEWFRIEND2 WHERE READ=0;");
    std::vector<UnreadPeopleEntry> entries;
    while (query.step())
        entries.push_back({ kNewFriendsLineId, query.int32(1), "SingleTalk" });
    return entries;
}

std::vector<NewFriend> DB::GetNewFriends()
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT USERNAME, NICKNAME, UID, TYPE, TICK FROM NEWFRIEND2 ORDER BY TICK ASC, ROWID ASC;");
    std::vector<NewFriend> requests;
    while (query.step()) {
        NewFriend& request = requests.emplace_back();
        copyColumn(query, 0, request.userName);
        copyColumn(query, 1, request.nickName);
        request.uid = query.int32(2);
        request.status = query.int32(3);
        request.tick = query.int64(4);
    }
    return requests;
}

void DB::DeleteNewFriend(std::string_view userName)
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM NEWFRIEND2 WHERE USERNAME=?;");
    del.bind(1, userName);
    del.run();
}

void DB::ClearNewFriends()
{
    auto lock = m_impl->lock();
    SqlStatement del(*m_impl, "DELETE FROM NEWFRIEND2;");
    del.run();
}

}
