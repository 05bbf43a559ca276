// Chat messages over IM: sending, receipts and read notices, the reader of
// received messages with its command texts, and the offline fetch. One area
// of the IM client (IMProtocol forwards to it); main thread only, so it
// needs no lock.
#pragma once

#include "Classes/common/TalkMsg.h"
#include "Classes/im/ImServices.h"
#include "Classes/im/OfflineFetch.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace murrex {

class ImContext;

class ImChat {
public:
    explicit ImChat(ImContext& im) : m_im(im) { }
    ImChat(const ImChat&) = delete;
    ImChat& operator=(const ImChat&) = delete;

    void SendTalkMsg(const std::string& to, int64_t type, const std::string& body, uint64_t msgId, int64_t form, int32_t sceneId,
        int32_t traceless, int32_t tracelessSeconds);
    void StartGetFriendList();
    void GetOfflineMsgProcess(const std::string& list);
    void simulationTipsMsg(const std::string& from, const std::string& body, int64_t type);

    void onClientMsg(const std::string& message);
    // The tries of an offline fetch ran out.
    void offlineFetchTimedOut(const std::string& message);

private:
    void handleReceipt(const std::string& message);
    void writeReceipt(const std::string& message);
    // The receipt, unless a store write failed since failuresBefore.
    void writeReceiptIfKept(const std::string& message, uint64_t failuresBefore);
    uint64_t storeWriteFailures() const;
    void fillRecord(TalkMsg& record, const std::string& message, int64_t kind, const std::string& messageText, const std::string& sceneText);
    void dispatchTalkMsg(const TalkMsg& record);
    void handleOfflineReady(std::vector<OfflineFetch::Ready> ready);
    void GetOfflineMsg(const std::string& id);
    void checkOfflineMsgs(const TalkMsg* record);
    void rememberSent(uint64_t msgId, const std::string& to, bool group);
    // Whether this peer may confirm an own message: the peer it went to,
    // or a member of the group it went to.
    bool wasSentTo(uint64_t msgId, const std::string& peer) const;

    ImContext& m_im;
    OfflineFetch m_offline;
    bool offlineMsgBeepPlayed { false };
    std::map<uint64_t, SentMessage> m_sentTo; // own message id -> where it went, for receipt checks
};

}
