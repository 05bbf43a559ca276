/*
 * Builds the table of callbacks through which the IM client reaches the message store and the web
 * client. The callbacks capture nothing: those that use the database ask for DB::shared() on each
 * call, so the table can be built before a store exists. With no store, lookups answer empty or
 * false and writes do nothing.
 */
#include "Classes/im/ImDefaultServices.h"

#include "Classes/storage/DB.h"
#include "Classes/storage/StoreFiles.h"
#include "Classes/webapi/HttpSync.h"

namespace murrex {

ImServices makeDefaultImServices()
{
    ImServices services;
    // Without a store this answers false, so the message counts as new.
    services.isMsgRepeatFromName = [](const std::string& from, const std::string& msgId) {
        DB* db = DB::shared();
        return db && db->IsMsgRepeatFromName(from, msgId);
    };
    services.sentMessage = [](uint64_t msgId) -> std::optional<SentMessage> {
        DB* db = DB::shared();
        if (!db)
            return std::nullopt;
        auto message = db->GetSentTalkMsg(msgId);
        // A message already marked received gives the same answer as an unknown one: nothing.
        if (!message || message->status == ChatMessageStatusReceived)
            return std::nullopt;
        return SentMessage { fixedString(message->to), message->type == TalkMsgTypeCluster };
    };
    services.deleteAllImHosts = [] {
        if (DB* db = DB::shared())
            db->deleteAllImHosts();
    };
    services.allImHosts = [] {
        std::vector<ImHostRow> rows;
        DB* db = DB::shared();
        if (!db || !db->isImHostHaveData())
            return rows;
        for (const auto& server : db->getAllImHostsByCreate()) {
            ImHostRow row { fixedString(server.host), {}, {}, server.type };
            // Ports are joined with "||" between them, so 80 and 443 become "80||443"; an empty
            // list stays an empty string.
            for (const auto& port : server.udpPorts)
                row.udpPorts += (row.udpPorts.empty() ? "" : "||") + port;
            for (const auto& port : server.tcpPorts)
                row.tcpPorts += (row.tcpPorts.empty() ? "" : "||") + port;
            rows.push_back(std::move(row));
        }
        return rows;
    };
    services.addImHost = [](const ImHostRow& row) {
        if (DB* db = DB::shared())
            db->addImHost(row.host, row.udpPorts, row.tcpPorts, row.type);
    };
    // A running count: a caller compares two readings to learn whether a write failed in between.
    services.storeWriteFailures = [] { return storeWriteFailures(); };
    services.findFriendInfo = [](const std::string& account) -> std::optional<FriendInfo> {
        DB* db = DB::shared();
        if (!db)
            return std::nullopt;
        FriendInfo info {};
        // The account goes in first because the record is both the search key and the result.
        setFixedText(info.username, account);
        if (!db->FindFriendInfo(info))
            return std::nullopt;
        return info;
    };
    services.httpPostForm = [](const std::string& url, const std::string& body, int timeoutSeconds) {
        return httpPostFormSync(url, body, timeoutSeconds);
    };
    services.httpGet = [](const std::string& url) { return httpGetSync(url); };
    return services;
}

}
