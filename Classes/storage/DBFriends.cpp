// The friends table (the persistent copy of the friend roster) and the
// friend extras (growth, stars, charm, spending rank, call prices).
#include "Classes/storage/DBImpl.h"

#include "Classes/webapi/PhoneNumber.h"
#include "platform/foundation/Log.h"

namespace murrex {

namespace {

// Stores the friend roster in ROSTERS, one row per USERNAME, and the extras in FriendInfoExtra by
// userId. Whole rows are written and read by position, so this column list, the values bound by
// the writers and the indexes in readRosterRow must change together. The writers differ in what
// they do to a row already there: one replaces it, one touches it only while it is a stranger's,
// one merges, and the updates never create a row. GetAllFriends fills records that the
// createFriend hook hands out, so that hook must be set first.
#define MURREX_ROSTER_COLUMNS \
    "USERNAME,SHOWNAME,UID,STATUS,STRANGER,SIGNATURE,FACEURL,LARGE,FRIENDSTATUS,MEMBERRED,MEMBERBlUE,SEX,BIRTHDAY," \
    "ADDRESS,MARKTEXT1,MARKINTEGER1,PHOTO,REMARKNAME,DESTROY,MEMBERYELLOW,VIP"

// NULL keeps what the field held before, while a stored empty text does overwrite it. A caller
// that passes a used record therefore sees its old values where the row has NULL.
template<size_t N>
void copyUnlessNull(const SqlStatement& row, int col, char (&field)[N])
{
    if (!row.isNull(col))
        copyColumn(row, col, field);
}

// Columns 2 to 21 of a roster row (in the order of MURREX_ROSTER_COLUMNS).
// A column that may be NULL in rows of older builds leaves the field alone.
void readRosterRow(const SqlStatement& row, FriendInfo& info)
{
    // Column 0, USERNAME, is left to the callers: FindFriendInfo copies it, GetAllFriends needs it
    // earlier to get the record.
    copyColumn(row, 1, info.showName);
    info.uid = static_cast<uint32_t>(row.int64(2));
    info.status = row.int32(3);
    info.stranger = row.int64(4) != 0;
    copyColumn(row, 5, info.signature);
    copyColumn(row, 6, info.faceUrl);
    copyUnlessNull(row, 7, info.largeUrl);
    // The same NULL rule written out, since copyUnlessNull takes only character arrays.
    if (!row.isNull(8))
        info.states = row.int32(8);
    copyUnlessNull(row, 9, info.memberRed);
    copyUnlessNull(row, 10, info.memberBlue);
    copyUnlessNull(row, 11, info.sex);
    copyUnlessNull(row, 12, info.birthday);
    copyUnlessNull(row, 13, info.address);
    copyUnlessNull(row, 14, info.markText1);
    // Only 1 counts as set here and for DESTROY, while any non-zero STRANGER does: a stored 2
    // reads as stranger, but not as destroy.
    info.markInteger1 = row.int64(15) == 1;
    copyUnlessNull(row, 16, info.photo);
    copyUnlessNull(row, 17, info.remarkName);
    info.destroy = row.int64(18) == 1;
    info.memberYellow = row.int32(19);
    info.vip = row.int32(20);
}

}

// REPLACE drops the old row and inserts a new one, so nothing of it survives: a remark name or VIP
// value missing from info is lost. AddListFriendsRecord is the one that merges.
void DB::AddFriendRecord(const FriendInfo& info)
{
    m_impl->run("INSERT OR REPLACE INTO ROSTERS (" MURREX_ROSTER_COLUMNS ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);",
        fixedText(info.username), fixedText(info.showName), info.uid, info.status, int32_t(info.stranger),
        fixedText(info.signature), fixedText(info.faceUrl), fixedText(info.largeUrl), info.states,
        fixedText(info.memberRed), fixedText(info.memberBlue), fixedText(info.sex), fixedText(info.birthday),
        fixedText(info.address), fixedText(info.markText1), int32_t(info.markInteger1), fixedText(info.photo),
        fixedText(info.remarkName), int32_t(info.destroy), info.memberYellow, info.vip);
}

// Inserts an unknown user or overwrites a row still marked as a stranger's. A friend's row stays
// as it is and the result is false, as it is when the statement fails.
bool DB::AddStrangerRecord(const FriendInfo& info)
{
    auto lock = m_impl->lock();
    // The closing WHERE tests the stored row, not the incoming one, which is "excluded". When it
    // does not hold, SQLite skips the update without an error.
    SqlStatement upsert(*m_impl,
        "INSERT INTO ROSTERS (" MURREX_ROSTER_COLUMNS ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
        "ON CONFLICT(USERNAME) DO UPDATE SET SHOWNAME=excluded.SHOWNAME,UID=excluded.UID,STATUS=excluded.STATUS,"
        "STRANGER=excluded.STRANGER,SIGNATURE=excluded.SIGNATURE,FACEURL=excluded.FACEURL,LARGE=excluded.LARGE,"
        "FRIENDSTATUS=excluded.FRIENDSTATUS,MEMBERRED=excluded.MEMBERRED,MEMBERBlUE=excluded.MEMBERBlUE,SEX=excluded.SEX,"
        "BIRTHDAY=excluded.BIRTHDAY,ADDRESS=excluded.ADDRESS,MARKTEXT1=excluded.MARKTEXT1,MARKINTEGER1=excluded.MARKINTEGER1,"
        "PHOTO=excluded.PHOTO,REMARKNAME=excluded.REMARKNAME,DESTROY=excluded.DESTROY,MEMBERYELLOW=excluded.MEMBERYELLOW,"
        "VIP=excluded.VIP WHERE ROSTERS.STRANGER<>0;");
    upsert.bindAll(fixedText(info.username), fixedText(info.showName), info.uid, info.status, int32_t(info.stranger),
        fixedText(info.signature), fixedText(info.faceUrl), fixedText(info.largeUrl), info.states,
        fixedText(info.memberRed), fixedText(info.memberBlue), fixedText(info.sex), fixedText(info.birthday),
        fixedText(info.address), fixedText(info.markText1), int32_t(info.markInteger1), fixedText(info.photo),
        fixedText(info.remarkName), int32_t(info.destroy), info.memberYellow, info.vip);
    // A skipped update still completes, so only the change count of 0 tells it apart. The count
    // belongs to the connection's latest write, hence the lock held since before the statement.
    // With no connection run() fails first and the count is not asked for.
    return upsert.run() && sqlite3_changes(m_impl->db) > 0;
}

// Writes the list in one transaction. A row that fails is passed over and the others are still
// committed; of two entries with one user name the later wins. Users absent from the list keep
// their rows.
void DB::AddListFriendsRecord(std::span<FriendInfo* const> friends)
{
    auto lock = m_impl->lock();
    SqlTransaction transaction(*m_impl);
    for (const FriendInfo* info : friends) {
        if (!info)
            continue;
        // A known user keeps what the list does not carry: remark name,
        // member marks, VIP, profile and the traceless flag. The list holds
        // friends, so the stranger flag goes to 0 as a new row would have it,
        // and the friend status is the list's (not a stranger's status a
        // stranger's record left there).
        SqlStatement upsert(*m_impl,
            "INSERT INTO ROSTERS (USERNAME,SHOWNAME,UID,STATUS,SIGNATURE,FACEURL,MARKINTEGER1,FRIENDSTATUS) VALUES(?,?,?,?,?,?,?,?) "
            "ON CONFLICT(USERNAME) DO UPDATE SET SHOWNAME=excluded.SHOWNAME,UID=excluded.UID,STATUS=excluded.STATUS,"
            "STRANGER=0,SIGNATURE=excluded.SIGNATURE,FACEURL=excluded.FACEURL,MARKINTEGER1=excluded.MARKINTEGER1,"
            "FRIENDSTATUS=excluded.FRIENDSTATUS;");
        upsert.bindAll(fixedText(info->username), fixedText(info->showName), info->uid, info->status,
            fixedText(info->signature), fixedText(info->faceUrl), int32_t(info->markInteger1), info->states);
        upsert.run();
    }
    transaction.commit();
}

// The user name in info is the key, and the rest is filled from the row. Without a row info stays
// untouched and the result is false.
bool DB::FindFriendInfo(FriendInfo& info)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT " MURREX_ROSTER_COLUMNS " FROM ROSTERS WHERE USERNAME=?;");
    // bind() copies the text, which matters because the loop writes to info.username while the
    // statement is still in use.
    query.bind(1, fixedText(info.username));
    bool found = false;
    while (query.step()) {
        copyColumn(query, 0, info.username);
        readRosterRow(query, info);
        found = true;
    }
    return found;
}

bool DB::FindFriendInfoIsExists(std::string_view userName)
{
    return m_impl->exists("SELECT USERNAME FROM ROSTERS WHERE USERNAME=?;", userName);
}

bool DB::findFriendIsTraceless(std::string_view userName)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT DESTROY FROM ROSTERS WHERE USERNAME=?;");
    query.bind(1, userName);
    return query.step() && query.int64(0) == 1;
}

// Changes an existing row only; for an unknown user name nothing is stored.
void DB::updateFriendTraceless(std::string_view userName, bool traceless)
{
    m_impl->run("UPDATE ROSTERS SET DESTROY=? WHERE USERNAME=?;", int32_t(traceless), userName);
}

// The returned pointers belong to the roster, so callers must not delete them. Rows of strangers
// are included, in descending order of show name.
std::vector<FriendInfo*> DB::GetAllFriends()
{
    auto lock = m_impl->lock();
    std::vector<FriendInfo*> friends;
    if (!m_impl->db)
        return friends;
    // Calling an empty std::function would throw, so a store used before the roster has set its
    // hook returns an empty list.
    if (!m_impl->createFriend) {
        platform::logWarning("storage", "the roster is not loaded: no roster to fill");
        return friends;
    }
    SqlStatement query(*m_impl, "SELECT " MURREX_ROSTER_COLUMNS " FROM ROSTERS ORDER BY SHOWNAME DESC;");
    while (query.step()) {
        std::string userName(query.text(0));
        if (isServiceShortNumber(userName))
            continue;
        // Every record is asked for as a non-stranger; readRosterRow then sets the real flag from
        // the row. The store's lock is held during the call, and being recursive it lets the hook
        // call the store on this thread.
        FriendInfo* info = m_impl->createFriend(userName.c_str(), false);
        if (!info)
            continue;
        readRosterRow(query, *info);
        friends.push_back(info);
    }
    return friends;
}

// Can differ from the size of GetAllFriends' list, which includes strangers but leaves out service
// numbers.
int32_t DB::GetFriendsCount()
{
    return m_impl->integer("SELECT COUNT(USERNAME) FROM ROSTERS WHERE STRANGER = 0;");
}

void DB::updateOrInsertFriendsForAddValueServices(const FriendAddValueServices& badges)
{
    // SQLite ignores the case of column names, so memberyellow and vip are the MEMBERYELLOW and
    // VIP of the shared list.
    m_impl->run("UPDATE ROSTERS SET MEMBERRED=?,MEMBERBlUE=?,PHOTO=?,memberyellow=?,vip=? WHERE USERNAME=?;",
        fixedText(badges.memberRed), fixedText(badges.memberBlue), fixedText(badges.photo),
        static_cast<int32_t>(badges.memberYellow), static_cast<int32_t>(badges.vip), fixedText(badges.userName));
}

// Leaves STATUS alone: info.states goes to FRIENDSTATUS, and info.status is not written here.
void DB::updateFriendInfoBasicinformation(const FriendInfo& info)
{
    m_impl->run("UPDATE ROSTERS SET SHOWNAME=?,UID=?,FRIENDSTATUS=?,FACEURL=?,SIGNATURE=?,STRANGER=? WHERE USERNAME=?;",
        fixedText(info.showName), info.uid, info.states, fixedText(info.faceUrl), fixedText(info.signature),
        int32_t(info.stranger), fixedText(info.username));
}

void DB::updateFriendInfoInformation(const FriendInfo& info)
{
    auto lock = m_impl->lock();
    SqlStatement update(*m_impl,
        "UPDATE ROSTERS SET SHOWNAME=?,UID=?,STATUS=?,STRANGER=?,SIGNATURE=?,FACEURL=?,LARGE=?,FRIENDSTATUS=?,MEMBERRED=?,"
        "MEMBERBlUE=?,SEX=?,BIRTHDAY=?,ADDRESS=?,MARKTEXT1=?,MARKINTEGER1=?,PHOTO=?,REMARKNAME=?,DESTROY=?,memberyellow=?,"
        "vip=? WHERE USERNAME=?;");
    // The user name comes last, for the WHERE, instead of first as in the inserts; the twenty
    // values before it follow the SET list.
    update.bindAll(fixedText(info.showName), info.uid, info.status, int32_t(info.stranger), fixedText(info.signature),
        fixedText(info.faceUrl), fixedText(info.largeUrl), info.states, fixedText(info.memberRed),
        fixedText(info.memberBlue), fixedText(info.sex), fixedText(info.birthday), fixedText(info.address),
        fixedText(info.markText1), int32_t(info.markInteger1), fixedText(info.photo), fixedText(info.remarkName),
        int32_t(info.destroy), info.memberYellow, info.vip, fixedText(info.username));
    update.run();
}

// Removes the roster row only; this statement does not touch the user's FriendInfoExtra row.
void DB::deleteFriends(std::string_view userName)
{
    m_impl->run("DELETE FROM ROSTERS WHERE USERNAME=?;", userName);
}

bool DB::friendInfoExtraExistsById(std::string_view userId)
{
    return m_impl->exists("SELECT userId FROM FriendInfoExtra WHERE userId=?;", userId);
}

// The existence check and the write share one lock and one transaction, so no other thread can
// insert the same id in between. An empty id is ignored.
void DB::insertOrUpdateInfoExtra(const FriendInfoExtra& extra)
{
    if (extra.userId.empty())
        return;
    // Returns a view into the caller's string, or "0" for an empty one; the prices bypass it and
    // may be stored empty.
    auto orZero = [](const std::string& value) -> std::string_view { return value.empty() ? "0" : std::string_view(value); };
    auto lock = m_impl->lock();
    SqlTransaction transaction(*m_impl);
    bool ok;
    // This call takes the store's lock a second time, which works because the mutex is recursive.
    if (friendInfoExtraExistsById(extra.userId)) {
        SqlStatement update(*m_impl, "UPDATE FriendInfoExtra SET grownNumber=?,Stars=?,Charm=?,Tyrant=?,radioChargePrice=?,videoChargePrice=? WHERE userId=?;");
        update.bindAll(orZero(extra.grownNumber), orZero(extra.starts), orZero(extra.charm), orZero(extra.tyrant),
            std::string_view(extra.radioChargePrice), std::string_view(extra.videoChargePrice), std::string_view(extra.userId));
        ok = update.run();
    } else {
        SqlStatement insert(*m_impl, "INSERT INTO FriendInfoExtra(userId,grownNumber,Stars,Charm,Tyrant,radioChargePrice,videoChargePrice) values (?,?,?,?,?,?,?);");
        insert.bindAll(std::string_view(extra.userId), orZero(extra.grownNumber), orZero(extra.starts), orZero(extra.charm),
            orZero(extra.tyrant), std::string_view(extra.radioChargePrice), std::string_view(extra.videoChargePrice));
        ok = insert.run();
    }
    // Without the commit the transaction's destructor rolls back the failed write.
    if (ok)
        transaction.commit();
}

std::optional<FriendInfoExtra> DB::getFriendInfoExtraById(std::string_view userId)
{
    auto lock = m_impl->lock();
    SqlStatement query(*m_impl, "SELECT userId,grownNumber,Stars,Charm,Tyrant,radioChargePrice,videoChargePrice FROM FriendInfoExtra WHERE userId=?;");
    query.bind(1, userId);
    if (!query.step())
        return std::nullopt;
    // Copies the text into a string, so the result does not depend on the statement's row.
    auto orDefault = [&](int col, std::string_view fallback) { return std::string(query.isNull(col) ? fallback : query.text(col)); };
    FriendInfoExtra extra;
    extra.userId = userId;
    extra.grownNumber = orDefault(1, "0");
    // The fallback "1" is for NULL only. An empty star value saved by insertOrUpdateInfoExtra was
    // stored as "0" and comes back as "0".
    extra.starts = orDefault(2, "1");
    extra.charm = orDefault(3, "0");
    extra.tyrant = orDefault(4, "0");
    extra.radioChargePrice = orDefault(5, "");
    extra.videoChargePrice = orDefault(6, "");
    return extra;
}

}
