/*
 * Runs one masked TCP link on an asio loop: read() unmasks what arrives, cuts it into messages for
 * onMessage and starts the next read, while send() queues masked messages that write() puts out
 * one at a time. start() installs the handlers, registers the link and begins reading, so it comes
 * before any message can be delivered. The pending read holds a shared pointer and the timers weak
 * ones, so a started link lives at least until its read ends. shut() only closes the socket; the
 * read then fails into finish(), which cleans up and calls onClosed, unless detach() has already
 * marked the link finished.
 */
#include "testing/service/MaskedStream.h"

#include "platform/foundation/Log.h"
#include "testing/service/LinkRegistry.h"
#include "testing/service/MessageFramer.h"

#include <asio.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <deque>
#include <utility>

namespace murrex::testing {

using asio::ip::tcp;

namespace {
// A peer that reads nothing: past this much unsent output waiting behind the
// write under way, or a write that has not gone out in this long, the link
// is closed.
constexpr size_t kMaxQueuedOutput = 4 * 1024 * 1024;
constexpr std::chrono::seconds kWriteDeadline { 30 };
}

struct MaskedStream::Impl {
    Impl(asio::io_context& io, uint8_t mask)
        : io(io)
        , socket(io)
        , idleTimer(io)
        , writeTimer(io)
        , mask(mask)
    {
    }

    asio::io_context& io;
    tcp::socket socket;
    asio::steady_timer idleTimer;
    asio::steady_timer writeTimer;
    uint64_t link { 0 }; // in the io_context's LinkRegistry while open
    // Bytes of all messages in writes, the one being sent included; send() takes that one off to
    // get what waits behind it.
    size_t queued { 0 };
    std::chrono::milliseconds idleTimeout { 0 };
    std::function<bool()> mayCloseIdle;
    std::chrono::steady_clock::time_point lastHeard { std::chrono::steady_clock::now() };
    // Set when the owner says which messages count (heard); until the
    // first, the link lives this long.
    bool ownerCounts { false };
    bool everHeard { false };
    std::chrono::milliseconds firstWord { 0 };
    uint8_t mask;
    std::string name;
    Handlers handlers;
    MessageFramer framer;
    std::array<char, 4096> buffer {};
    // Masked messages in sending order. The front one is the buffer of the write under way and
    // must stay until that write completes; a deque keeps it in place while more are pushed at the
    // back.
    std::deque<std::string> writes;
    // closing refuses new sends while queued ones may still go out; finished means finish() or
    // detach() has run, so later timer and read results must not report the close again.
    bool closing { false };
    bool finished { false };
};

std::shared_ptr<MaskedStream> MaskedStream::adopt(asio::io_context& io, int socket, bool ipv6, uint8_t mask)
{
    auto impl = std::make_unique<Impl>(io, mask);
    asio::error_code ec;
    impl->socket.assign(ipv6 ? tcp::v6() : tcp::v4(), socket, ec);
    // A descriptor that could not be assigned does not belong to the asio socket, so it is closed
    // by hand. The stream returned is then not open, and its first read fails into finish().
    if (ec)
        ::close(socket);
    auto remote = impl->socket.remote_endpoint(ec);
    impl->name = ec ? std::string("tcp ?") : "tcp " + remote.address().to_string() + ":" + std::to_string(remote.port());
    return std::shared_ptr<MaskedStream>(new MaskedStream(std::move(impl)));
}

MaskedStream::MaskedStream(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
}

MaskedStream::~MaskedStream() = default;

void MaskedStream::start(Handlers handlers)
{
    m_impl->handlers = std::move(handlers);
    std::weak_ptr<MaskedStream> weak = weak_from_this();
    // The registry gets a weak pointer, so being registered does not keep the stream alive. link
    // is zeroed first so that finish() does not call back into the registry to remove it.
    m_impl->link = LinkRegistry::of(m_impl->io).add([weak] {
        if (auto self = weak.lock()) {
            self->m_impl->link = 0;
            self->finish();
        }
    });
    read();
}

void MaskedStream::setIdleTimeout(std::chrono::milliseconds timeout, std::function<bool()> mayClose)
{
    m_impl->idleTimeout = timeout;
    m_impl->mayCloseIdle = std::move(mayClose);
    m_impl->lastHeard = std::chrono::steady_clock::now();
    watchIdle();
}

void MaskedStream::countActivityByOwner(std::chrono::milliseconds firstWord)
{
    m_impl->ownerCounts = true;
    m_impl->firstWord = firstWord;
    m_impl->lastHeard = std::chrono::steady_clock::now();
    watchIdle();
}

void MaskedStream::heard()
{
    m_impl->lastHeard = std::chrono::steady_clock::now();
    m_impl->everHeard = true;
    if (m_impl->link)
        LinkRegistry::of(m_impl->io).touch(m_impl->link);
}

void MaskedStream::keep(bool kept)
{
    if (m_impl->link)
        LinkRegistry::of(m_impl->io).keep(m_impl->link, kept);
}

std::chrono::milliseconds MaskedStream::idleLimit() const
{
    // Worked out anew on each use: with a firstWord of 10 s, an idleTimeout of 60 s and heard() at
    // 4 s, the timer still wakes at 10 s, finds 6 s of silence against a limit of now 60 s, and is
    // set again for 64 s.
    return m_impl->ownerCounts && !m_impl->everHeard ? m_impl->firstWord : m_impl->idleTimeout;
}

// One timer per connection, set for the moment the peer's silence would
// reach the time-out; a whole message that came meanwhile (or, with the
// owner counting, one it heard) moves that moment on. Bytes of a message
// that never ends do not: a peer that trickles a byte now and then is as
// silent as one that sends nothing.
void MaskedStream::watchIdle()
{
    if (idleLimit() <= std::chrono::milliseconds::zero() || m_impl->finished)
        return;
    // Setting the expiry cancels a wait already pending, whose handler then returns on its error
    // code, so calling this again replaces the watch instead of adding one.
    m_impl->idleTimer.expires_at(m_impl->lastHeard + idleLimit());
    std::weak_ptr<MaskedStream> weak = weak_from_this();
    m_impl->idleTimer.async_wait([weak](asio::error_code ec) {
        auto self = weak.lock();
        if (ec || !self || self->m_impl->finished)
            return;
        auto now = std::chrono::steady_clock::now();
        // heard() only stores the time and leaves the timer alone, so waking early is normal. With
        // a 30 s limit and a message at 20 s, the wake-up at 30 s sees 10 s of silence and waits
        // on until 50 s.
        if (now - self->m_impl->lastHeard < self->idleLimit()) {
            self->watchIdle();
            return;
        }
        if (self->m_impl->mayCloseIdle && !self->m_impl->mayCloseIdle()) {
            // Without a new start time the next expiry would already be past, and the timer would
            // fire again at once for as long as mayCloseIdle says no.
            self->m_impl->lastHeard = now;
            self->watchIdle();
            return;
        }
        bool unheard = self->m_impl->ownerCounts && !self->m_impl->everHeard;
        platform::logInfo("service", self->m_impl->name + (unheard ? ": nothing it sent counted in time, closing" : ": silent for too long, closing"));
        self->finish();
    });
}

void MaskedStream::send(const std::string& text)
{
    if (!isOpen())
        return;
    // The cap is for what piles up behind the write under way: a message
    // with nothing waiting before it goes whatever its size.
    size_t waiting = m_impl->writes.empty() ? 0 : m_impl->queued - std::min(m_impl->queued, m_impl->writes.front().size());
    // With 5 MiB being written and 3 MiB behind it, a 1 MiB message just fits the 4 MiB cap, and a
    // 2 MiB one closes the link.
    if (waiting > 0 && waiting + text.size() > kMaxQueuedOutput) {
        // Closed from the loop, not from inside the sender, which may be
        // walking its own list of links.
        platform::logInfo("service", m_impl->name + ": reads nothing of what it is sent, closing");
        // Makes isOpen() false at once, so further sends are dropped before the posted finish()
        // runs.
        m_impl->closing = true;
        asio::post(m_impl->io, [self = shared_from_this()] { self->finish(); });
        return;
    }
    std::string bytes = text;
    maskBytes(bytes, m_impl->mask);
    m_impl->queued += bytes.size();
    m_impl->writes.push_back(std::move(bytes));
    // A size of one means no write was under way. Otherwise the completion handler in write()
    // picks this message up; a second async_write at the same time could mix the bytes of both.
    if (m_impl->writes.size() == 1)
        write();
}

void MaskedStream::closeAfterWrites()
{
    m_impl->closing = true;
    if (m_impl->writes.empty())
        shut();
}

void MaskedStream::shut()
{
    asio::error_code ec;
    m_impl->socket.shutdown(tcp::socket::shutdown_both, ec);
    m_impl->socket.close(ec);
}

void MaskedStream::detach()
{
    // Set before the socket closes: the aborted read still calls finish(), which must then return
    // without doing anything.
    m_impl->finished = true;
    m_impl->idleTimer.cancel();
    m_impl->writeTimer.cancel();
    if (m_impl->link)
        LinkRegistry::of(m_impl->io).remove(std::exchange(m_impl->link, 0));
    m_impl->handlers = {};
    shut();
}

bool MaskedStream::isOpen() const { return m_impl->socket.is_open() && !m_impl->closing; }

const std::string& MaskedStream::peerName() const { return m_impl->name; }

void MaskedStream::read()
{
    auto self = shared_from_this();
    m_impl->socket.async_read_some(asio::buffer(m_impl->buffer), [this, self](asio::error_code ec, size_t size) {
        if (ec) {
            finish();
            return;
        }
        std::string bytes(m_impl->buffer.data(), size);
        maskBytes(bytes, m_impl->mask);
        m_impl->framer.append(bytes);
        // One read may bring several messages or only part of one; the framer keeps the unfinished
        // tail for the next read. The handler is looked up anew for each message because the one
        // before may have led to detach(), which empties it.
        while (auto message = m_impl->framer.next()) {
            if (!isProtocolText(*message)) {
                platform::logInfo("service", m_impl->name + ": binary data, closing");
                finish();
                return;
            }
            if (!m_impl->ownerCounts)
                heard();
            if (m_impl->handlers.onMessage)
                m_impl->handlers.onMessage(std::move(*message));
        }
        // Checked after the complete messages are taken out, so only an unfinished tail counts
        // against the limit, not a burst of short messages.
        if (m_impl->framer.overflowed()) {
            platform::logInfo("service", m_impl->name + ": no message end, closing");
            finish();
            return;
        }
        read();
    });
}

void MaskedStream::write()
{
    auto self = shared_from_this();
    // The deadline covers the whole front message, not each piece of it, as async_write completes
    // only when all its bytes are handed over or an error occurs.
    m_impl->writeTimer.expires_after(kWriteDeadline);
    std::weak_ptr<MaskedStream> weak = self;
    m_impl->writeTimer.async_wait([weak](asio::error_code ec) {
        auto stream = weak.lock();
        if (ec || !stream || stream->m_impl->finished)
            return;
        platform::logInfo("service", stream->m_impl->name + ": a write did not go out in time, closing");
        stream->finish();
    });
    asio::async_write(m_impl->socket, asio::buffer(m_impl->writes.front()), [this, self](asio::error_code ec, size_t) {
        m_impl->writeTimer.cancel();
        if (ec) {
            // Nothing queued can go out any more. Closing the socket makes the pending read fail,
            // and that read reports the close through finish().
            m_impl->writes.clear();
            m_impl->queued = 0;
            shut();
            return;
        }
        m_impl->queued -= std::min(m_impl->queued, m_impl->writes.front().size());
        m_impl->writes.pop_front();
        if (!m_impl->writes.empty())
            write();
        else if (m_impl->closing)
            shut();
    });
}

void MaskedStream::finish()
{
    if (m_impl->finished)
        return;
    m_impl->finished = true;
    m_impl->idleTimer.cancel();
    m_impl->writeTimer.cancel();
    if (m_impl->link)
        LinkRegistry::of(m_impl->io).remove(std::exchange(m_impl->link, 0));
    shut();
    // Moved to a local so that the stored handlers, and whatever they hold on to, are released
    // before the owner is told.
    auto onClosed = std::move(m_impl->handlers.onClosed);
    m_impl->handlers = {};
    if (onClosed)
        onClosed();
}

}
