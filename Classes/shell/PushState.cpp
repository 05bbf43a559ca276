// The push and network flags of the process.
#include "Classes/shell/PushState.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace murrex {

namespace {

// A function-local static is built on first use, so the mutex is ready even for a call made during
// static initialisation.
std::mutex& tokenMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Hold tokenMutex() for as long as the returned reference is used.
std::string& token()
{
    static std::string value;
    return value;
}

std::atomic<bool> g_ringSilenced { false };
std::atomic<bool> g_networkLoginPending { false };

}

// Drops just these three characters and checks nothing else: "<0a1b 2c3d>" becomes "0a1b2c3d".
std::string deviceTokenText(std::string_view description)
{
    std::string out;
    for (char c : description)
        if (c != '<' && c != '>' && c != ' ')
            out += c;
    return out;
}

void setPushDeviceToken(std::string value)
{
    std::lock_guard lock(tokenMutex());
    token() = std::move(value);
}

std::string pushDeviceToken()
{
    std::lock_guard lock(tokenMutex());
    // The copy is made before the lock is released, so a later set can't change the caller's text.
    return token();
}

bool ringSilenced() { return g_ringSilenced; }
void setRingSilenced(bool on) { g_ringSilenced = on; }
namespace {
std::mutex& openedCallMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::string& openedCall()
{
    static std::string peer;
    return peer;
}
}

std::string openedCallNotificationPeer()
{
    std::lock_guard lock(openedCallMutex());
    return openedCall();
}

void setOpenedCallNotificationPeer(std::string peer)
{
    std::lock_guard lock(openedCallMutex());
    openedCall() = std::move(peer);
}

std::string takeOpenedCallNotificationPeer()
{
    std::lock_guard lock(openedCallMutex());
    // Reading and clearing under one lock means that two callers can't both take the same call;
    // the second gets "".
    return std::exchange(openedCall(), std::string());
}

bool networkLoginPending() { return g_networkLoginPending; }
void setNetworkLoginPending(bool on) { g_networkLoginPending = on; }

}
