// What keeps a masked link (IM, VoIP relay) open and spared near the
// descriptor limit: only the traffic of a session running on it (an IM
// link signed in, a relay link in a call). A link that has begun no session
// soon after it opened is closed whatever it sends. Service thread only.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace murrex::testing {

class Dispatcher;
class MaskedStream;

// A message handler for `stream`: each whole message is handled on the
// dispatcher while the link is open; it counts as heard only when
// inSession() holds as it arrives or once it is handled (the message that
// begins the session counts), and the link is kept from shedding while its
// session runs.
std::function<void(std::string)> sessionTraffic(const std::shared_ptr<MaskedStream>& stream, Dispatcher& dispatcher,
    std::function<bool()> inSession, std::function<void(const std::string&)> handle);

// Closes the link once its session has sent nothing for `idle`, or when it
// has begun none `begin` after it opened (sooner with a shorter `idle`).
// Nothing is closed while the dispatcher is paused (what the link sent is
// held, not unheard) or while mayClose() says no.
void watchSession(MaskedStream& stream, const Dispatcher& dispatcher, std::chrono::milliseconds idle,
    std::chrono::milliseconds begin, std::function<bool()> mayClose);

}
