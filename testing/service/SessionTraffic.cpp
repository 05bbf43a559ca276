/*
 * Ties a masked link's activity clock to its session. One function wraps the message handler so
 * that traffic counts only around a running session; the other sets the idle rule that those
 * counts feed.
 */
#include "testing/service/SessionTraffic.h"

#include "testing/service/Dispatcher.h"
#include "testing/service/MaskedStream.h"

#include <algorithm>

namespace murrex::testing {

std::function<void(std::string)> sessionTraffic(const std::shared_ptr<MaskedStream>& stream, Dispatcher& dispatcher,
    std::function<bool()> inSession, std::function<void(const std::string&)> handle)
{
    return [stream, &dispatcher, inSession = std::move(inSession), handle = std::move(handle)](std::string text) {
        if (inSession())
            stream->heard();
        dispatcher.run([stream, inSession, handle, text = std::move(text)] {
            if (!stream->isOpen())
                return;
            handle(text);
            // Asked again after handling, because this very message may have begun the session or
            // ended it.
            bool running = inSession();
            if (running)
                stream->heard();
            stream->keep(running);
        });
    };
}

void watchSession(MaskedStream& stream, const Dispatcher& dispatcher, std::chrono::milliseconds idle,
    std::chrono::milliseconds begin, std::function<bool()> mayClose)
{
    stream.setIdleTimeout(idle, [&dispatcher, mayClose = std::move(mayClose)] { return !dispatcher.paused() && mayClose(); });
    // The shorter limit wins: idle 30 s with begin 60 s gives 30 s, while an idle of zero leaves
    // begin alone.
    stream.countActivityByOwner(idle > std::chrono::milliseconds::zero() ? std::min(begin, idle) : begin);
}

}
