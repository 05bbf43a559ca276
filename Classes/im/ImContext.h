// What the areas of the IM client (session, server lists, pinger, chat,
// calls) share: the transport, the services installed at start-up, the
// message sequence, the account it speaks for, posting and worker threads,
// and the sibling areas. IMProtocol is its one implementation; an area
// holds it as this, so no area reaches back into the client that owns it.
#pragma once

#include "Classes/im/Communication.h"
#include "Classes/im/ImServices.h"

#include <any>
#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class ImChat;
class ImServerLists;
class ImSession;

// How often the transport sends a queued message (writeQueued) that waits
// for its answer: chat, session and call-signalling messages alike.
inline constexpr int32_t kQueuedWriteTries = 5;

class ImContext {
public:
    virtual const ImServices& services() const = 0;
    virtual im::Communication& comm() = 0;
    // The account this client speaks for: the one of the current login,
    // else the stored one.
    virtual std::string ownAccount() const = 0;
    virtual const std::string& sessionKey() const = 0;
    virtual bool isIPv6Only() const = 0;
    // A message that takes the next Sequence is written with sequence() and
    // then advances it, only once handed to the transport.
    virtual int32_t sequence() const = 0;
    virtual void advanceSequence() = 0;
    virtual void writeQueued(const std::string& text, int32_t sequence, int32_t tries) = 0;
    // A message whose answer never came, as the transport reports it.
    virtual void ProcessTimeOut(const std::string& text) = 0;
    virtual void post(const char* name, std::any object) = 0;
    void post(const char* name) { post(name, std::any {}); }
    // Runs work on a worker thread that the client joins when it goes.
    virtual void spawn(std::function<void()> work) = 0;
    // Runs work on the main thread unless the client is gone by then.
    virtual void runOnMainWhileAlive(std::function<void()> work) = 0;

    virtual ImSession& session() = 0;
    virtual ImServerLists& lists() = 0;
    virtual ImChat& chat() = 0;

protected:
    ~ImContext() = default;
};

}
