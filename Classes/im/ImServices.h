// What the IM client needs from the rest of the application: the shell's
// local notifications and log switch, the message store's repeat filter and
// server cache, the friend roster, the gift factory, the sound, the address
// book and the web client.
//
// Each is a function member that the application wires at start-up; one
// left empty is a safe no-op (tests fill only what they look at).
#pragma once

#include "Classes/common/FriendInfo.h"

#include <any>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

// One cached IM server row (ports joined by "||").
struct ImHostRow {
    std::string host;
    std::string udpPorts;
    std::string tcpPorts;
    int32_t type { 1 };
};

// Where an own message went: a peer, or a group (its id as text).
struct SentMessage {
    std::string receiver;
    bool group { false };
};

struct ImServices {
    // Shell.
    std::function<void(const std::string& message)> processCommand;
    std::function<void()> cancelLocalNotifications;
    std::function<void(int32_t kind)> setLoginKind;
    std::function<uint64_t()> nextMsgId;
    std::function<void(const std::string& logType, const std::string& logLevel)> writeLogInfo;
    std::function<bool()> isAppInBackground;
    std::function<bool()> isWifiActive;
    std::function<void(const std::vector<std::string>& numbers)> writeServiceLineContact;
    std::function<std::optional<int32_t>(const std::string& key)> userDefaultInt;
    std::function<void(const std::string& key, const std::string& value)> setUserDefault;
    // The service accepted the login of ACCOUNT: called first, before the
    // session stores anything (the account's own files come into use
    // here, never for a login that was refused).
    std::function<void(const std::string& account)> loginAccepted;

    // Message store.
    std::function<bool(const std::string& from, const std::string& msgId)> isMsgRepeatFromName;
    // A stored own message (an earlier run's), for receipt checks.
    std::function<std::optional<SentMessage>(uint64_t msgId)> sentMessage;
    std::function<void()> deleteAllImHosts;
    std::function<std::vector<ImHostRow>()> allImHosts; // type-0 rows first
    std::function<void(const ImHostRow& row)> addImHost;
    // Failed writes of the stores so far: a received message whose handing
    // on saw the count rise is not acknowledged (the service keeps it and
    // hands it on again). Left empty, every message is acknowledged.
    std::function<uint64_t()> storeWriteFailures;

    // Friends: status of a roster entry (nullopt when not in the roster), a
    // change of it (returns the object "nfUserStatus" carries, empty when
    // the friend is unknown), its user id.
    std::function<std::optional<int32_t>(const std::string& account)> friendStatus;
    std::function<std::any(const std::string& account, int32_t status)> setFriendStatus;
    std::function<std::optional<uint32_t>(const std::string& account)> friendUid;
    // The stored friends-table row of an account (the service assistant's
    // at start-up), nullopt when there is none.
    std::function<std::optional<FriendInfo>(const std::string& account)> findFriendInfo;

    // Groups: whether the account is a member of the group. Left empty,
    // any other account may confirm a group message.
    std::function<bool(const std::string& groupId, const std::string& account)> clusterHasMember;

    // Chat and calls.
    std::function<std::any(const std::string& giftText)> generateGift;
    std::function<void()> playReceiveSound;
    std::function<std::string()> audioCodecCapability;
    std::function<std::string()> videoCodecCapability;
    std::function<int32_t()> deviceVideoLevel;

    // Web: synchronous, on worker threads; the body on status 200.
    std::function<std::optional<std::string>(const std::string& url, const std::string& body, int timeoutSeconds)> httpPostForm;
    std::function<std::optional<std::string>(const std::string& url)> httpGet;
};

}
