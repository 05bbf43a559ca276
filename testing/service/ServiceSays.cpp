/*
 * Turns short text requests into actions on the service, and carries them from a folder to the
 * event loop and back. ServiceSays checks an option and its value, calls the part that does the
 * work and words the outcome. ControlFolder runs a thread that lines up request files, posts each
 * parsed one to the loop, sleeps until the handler's answer lies in the shared block, and writes
 * it beside the request. The line and its set of names belong to that thread alone; the stop flag
 * and the answer are guarded by the shared mutex.
 */
#include "testing/service/ServiceSays.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/ImHub.h"
#include "testing/service/PushOutbox.h"
#include "testing/service/RootEndpoints.h"
#include "testing/service/StateChecks.h"
#include "testing/service/WebApiCatalogue.h"

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace murrex::testing {

namespace {

SaysAnswer saysOk(std::string text) { return { SaysAnswer::Kind::Ok, std::move(text) }; }
SaysAnswer saysPending(std::string text) { return { SaysAnswer::Kind::Pending, std::move(text) }; }
SaysAnswer saysError(std::string text) { return { SaysAnswer::Kind::Error, std::move(text) }; }

// "A:B:REST" -> A, B, REST (REST may hold colons); false without two colons.
bool splitThreeFields(const std::string& value, std::string& a, std::string& b, std::string& rest)
{
    size_t first = value.find(':');
    size_t second = first == std::string::npos ? std::string::npos : value.find(':', first + 1);
    if (second == std::string::npos)
        return false;
    a = value.substr(0, first);
    // For "1001:1002:at 10:30" the colons stand at 4 and 9, so this takes 9 - 4 - 1 = 4
    // characters, "1002", and the rest begins at 10 with its own colon kept.
    b = value.substr(first + 1, second - first - 1);
    rest = value.substr(second + 1);
    return true;
}

// Parts the value at its first colon only. Without a colon the outputs stay as they were; either
// part may come out empty, so callers test for that themselves.
bool splitTwoFields(const std::string& value, std::string& a, std::string& rest)
{
    size_t colon = value.find(':');
    if (colon == std::string::npos)
        return false;
    a = value.substr(0, colon);
    rest = value.substr(colon + 1);
    return true;
}

// Looks at the form alone, 1 to 20 digits; whether such an account exists is not asked.
bool isAccountNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPushToken(const std::string& text)
{
    // Exactly 64 digits, the text of 32 bytes, and in lower case: capitals are turned down.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A page of the service's own site: a relative path with an optional
// query, nothing that could name another host.
bool isOwnPagePath(const std::string& path)
{
    // The path is put straight behind a base address that ends in a slash, hence no leading slash
    // here. A colon is not among the allowed marks, so "http:x" fails, while "help/a.html?id=3"
    // passes.
    return !path.empty() && path.front() != '/' && path.find("//") == std::string::npos
        && std::all_of(path.begin(), path.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string_view("/._-?=&").find(c) != std::string_view::npos;
           });
}

// The words of a log that could be a password: runs between blanks and
// the marks that part keys from values.
std::set<std::string> passwordCandidates(const std::string& log)
{
    // A set, so a word repeated through the log is tried once.
    std::set<std::string> words;
    std::string word;
    auto flush = [&] {
        // Runs outside 4 to 32 characters are dropped: "user=bob pwd=abcd12" leaves "user" and
        // "abcd12".
        if (word.size() >= 4 && word.size() <= 32)
            words.insert(word);
        word.clear();
    };
    for (char c : log) {
        // The cast matters where char is signed: bytes of UTF-8 text above 127 would be negative
        // there and count as blanks.
        if (static_cast<unsigned char>(c) <= ' ' || std::string_view("=&:;,\"'<>()[]{}").find(c) != std::string_view::npos)
            flush();
        else
            word += c;
    }
    // The last word has no mark after it to end it.
    flush();
    return words;
}

}

// Takes up the bulletin count of the previous run. With no file named, or none there yet, it stays
// 0 and the first bulletin gets 1.
ServiceSays::ServiceSays(Parts parts)
    : m_parts(std::move(parts))
{
    if (m_parts.countersFile.empty())
        return;
    std::error_code ec;
    if (!std::filesystem::exists(m_parts.countersFile, ec))
        return;
    // A file that does not read as the counters is left as it is and
    // counting starts over, said in the log.
    auto bytes = std::filesystem::file_size(m_parts.countersFile, ec) <= 4096 && !ec ? platform::readFile(m_parts.countersFile) : std::nullopt;
    // Parsing without exceptions gives a discarded value for broken text, and a file that is too
    // large or unreadable gives null. Neither is an object, so both end in the warning below.
    auto counters = bytes ? nlohmann::json::parse(*bytes, nullptr, false) : nlohmann::json();
    // The bound leaves room for the next increment: 2147483646 is accepted and becomes 2147483647,
    // the largest int.
    if (counters.is_object() && counters.contains("bulletin") && counters["bulletin"].is_number_integer()
        && counters["bulletin"].get<int64_t>() >= 0 && counters["bulletin"].get<int64_t>() < INT32_MAX)
        m_lastBulletin = counters["bulletin"].get<int>();
    else
        platform::logWarning("service", "the counters in " + m_parts.countersFile.string() + " do not read; bulletins count from 1");
}

int ServiceSays::takeBulletinNumber()
{
    int number = ++m_lastBulletin;
    // A failed write is only logged. The count in memory goes on, but the next start reads
    // whatever the file last held.
    if (!m_parts.countersFile.empty()) {
        nlohmann::json counters = { { "bulletin", number } };
        if (!platform::writeFileAtomically(m_parts.countersFile, counters.dump() + "\n", 0600))
            platform::logWarning("service", "cannot keep the counters in " + m_parts.countersFile.string());
    }
    return number;
}

// Tries the options one after another. Each branch checks its value before it calls anything that
// changes state, so a malformed request leaves nothing half done. Pending is answered when an
// account is not online or its log has not come yet.
SaysAnswer ServiceSays::carryOut(const SaysRequest& request)
{
    const std::string& option = request.option;
    std::string a, b, rest;
    if (option == "--talk" || option == "--traceless" || option == "--tip" || option == "--notice") {
        if (!splitThreeFields(request.value, a, b, rest) || rest.empty())
            return saysError(option + " needs FROM:TO:TEXT");
        // The value names the sender first, but the hub takes the receiver first: "1001:1002:hi"
        // with --talk calls pushTalkMessage("1002", "1001", "hi", 0).
        bool sent = option == "--tip"    ? m_parts.hub.pushTip(b, a, rest)
            : option == "--notice"      ? m_parts.hub.pushCommand(b, a, rest, "Talk")
                                         : m_parts.hub.pushTalkMessage(b, a, rest, option == "--traceless" ? 15 : 0);
        if (!sent)
            return saysError(option == "--tip" ? "a tip comes from the service's own account to an account" : "no such accounts: " + a + ", " + b);
        return saysOk("sent to " + b);
    }
    if (option == "--expect")
        return m_parts.web ? expectState(request.value, *m_parts.web, m_parts.store) : saysError("no state to check");
    if (option == "--device") {
        if (!splitTwoFields(request.value, a, rest) || !m_parts.store.find(a) || !isPushToken(rest))
            return saysError("--device needs an account and its phone's token (64 hex digits)");
        // The push options below insist on a known token; this gives one without a sign-in.
        m_parts.pushes.bind(a, rest);
        return saysOk("the phone of " + a + " is known");
    }
    if (option == "--push-page" || option == "--push-browser" || option == "--push-call") {
        bool call = option == "--push-call";
        // A call has no page, so its value has two fields; b then stays empty and the path check
        // is passed over.
        if (call ? !splitTwoFields(request.value, a, rest) : !splitThreeFields(request.value, a, b, rest))
            return saysError(option + (call ? " needs NUMBER:TEXT" : " needs NUMBER:PATH:TEXT"));
        if (!call && !isOwnPagePath(b))
            return saysError("the page must be a path of the service's own site, not " + b);
        if (rest.empty())
            return saysError("a push needs its text");
        // Asked before sending, so that a missing token gets its own message and is not reported
        // as a push that could not be written.
        if (!m_parts.pushes.tokenOf(a))
            return saysError("no phone of " + a + " is known (its sign-in gives the token, or --device)");
        // Only --push-browser puts the "safari:" mark before the address; a call push takes no
        // link at all.
        std::string link = option == "--push-browser" ? "safari:" + m_parts.baseAddress + b : m_parts.baseAddress + b;
        bool sent = call ? m_parts.pushes.sendCallPush(a, rest) : m_parts.pushes.sendAnnouncement(a, link, rest);
        return sent ? saysOk("a push for " + a) : saysError("the push for " + a + " could not be written");
    }
    if (option == "--call-ended") {
        // The service's word that the telephone call it rang for a TrueHeart
        // game (the partner's relayed call or the callback) has ended.
        if (!splitTwoFields(request.value, a, rest) || !isAccountNumber(a) || !isAccountNumber(rest))
            return saysError("--call-ended needs NUMBER:PARTNER");
        // "1001:1002" sends "TrueHeartCallInfo:1:1002" to 1001. A count of zero means the command
        // reached nobody, so the asker may try again.
        return m_parts.hub.pushServiceCommand(a, "TrueHeartCallInfo:1:" + rest) > 0 ? saysOk("call with " + rest + " ended for " + a)
                                                                                   : saysPending(a + " is not online");
    }
    if (option == "--partner-app") {
        if (!m_parts.store.find(request.value))
            return saysError("--partner-app needs an account");
        m_parts.catalogue.namePartnerApp(request.value);
        return saysOk("the game centre names its partner application to " + request.value);
    }
    if (option == "--bulletin") {
        if (!splitTwoFields(request.value, a, rest) || !isAccountNumber(a) || rest.empty())
            return saysError("--bulletin needs NUMBER:TEXT");
        // Asked before a number is taken: a script that repeats its request until the phone is
        // online would otherwise use up a number, and write the counters file, at each try.
        if (!m_parts.hub.isOnline(a))
            return saysPending(a + " is not online");
        int reached = m_parts.hub.pushBulletin(a, takeBulletinNumber(), rest, "0");
        return reached > 0 ? saysOk("bulletin to " + a) : saysPending(a + " is not online");
    }
    if (option == "--print-log") {
        char* end = nullptr;
        long level = splitTwoFields(request.value, a, rest) ? std::strtol(rest.c_str(), &end, 10) : -1;
        // The order of the tests matters: if the split failed, a is still empty and the first test
        // ends the condition before the null end is read. An empty level is refused by itself,
        // since strtol would make 0 of it; "3x" leaves end at the x and is refused too.
        if (!isAccountNumber(a) || rest.empty() || *end || level < 0 || level > 9)
            return saysError("--print-log needs NUMBER:LEVEL (0-9)");
        return m_parts.hub.pushPrintLog(a, 1, int(level)) > 0 ? saysOk("log level " + rest + " for " + a) : saysPending(a + " is not online");
    }
    if (option == "--get-log") {
        if (!isAccountNumber(request.value))
            return saysError("--get-log needs a number");
        return m_parts.hub.pushGetLog(request.value) > 0 ? saysOk("log asked of " + request.value) : saysPending(request.value + " is not online");
    }
    if (option == "--log-holds") {
        if (!splitTwoFields(request.value, a, rest) || !isAccountNumber(a) || rest.empty())
            return saysError("--log-holds needs NUMBER:TEXT");
        return checkUploadedLog(a, rest);
    }
    if (option == "--pause") {
        m_parts.dispatcher.pause();
        return saysOk("paused: " + request.value);
    }
    if (option == "--resume") {
        m_parts.dispatcher.resume();
        return saysOk("answering again");
    }
    return saysError("murrex-service does not say " + option);
}

// The uploaded log holds the text and none of the account's secrets: its
// password, its account key, its IM session key.
SaysAnswer ServiceSays::checkUploadedLog(const std::string& account, const std::string& text)
{
    auto log = m_parts.root.uploadedLog(account);
    if (!log)
        return saysPending("no log of " + account + " uploaded yet");
    // An empty key must be passed over, because searching for an empty string succeeds in every
    // log. The secrets are looked for before the wanted text, so a log that holds both is an
    // error.
    if (auto key = m_parts.store.accountKey(account); key && !key->empty() && log->find(*key) != std::string::npos)
        return saysError("the log of " + account + " holds its account key");
    if (std::string session = m_parts.hub.sessionKeyOf(account); !session.empty() && log->find(session) != std::string::npos)
        return saysError("the log of " + account + " holds its session key");
    // The password is not searched for in the log; instead each candidate word is tried as the
    // account's password.
    for (const auto& word : passwordCandidates(*log))
        if (m_parts.store.checkPassword(account, word))
            return saysError("the log of " + account + " holds its password");
    // Once a log is there, lacking the text is an error and not pending.
    if (log->find(text) == std::string::npos)
        return saysError("the log of " + account + " (" + std::to_string(log->size()) + " bytes) lacks \"" + text + "\"");
    return saysOk("the log of " + account + " (" + std::to_string(log->size()) + " bytes) holds \"" + text + "\" and no secret");
}

// What the folder's thread and the requests it hands the loop share: a
// request posted to a loop that is stopping is never answered, and the
// handler is not called once the folder is going.
struct ControlFolder::Shared {
    Shared(asio::io_context& io, Handler handler) : io(io), handler(std::move(handler)) { }
    // Only a reference: the loop must outlive the folder, whose thread posts to it.
    asio::io_context& io;
    const Handler handler;
    // Guards stopping and answer; wake is notified after either is set.
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping { false };
    // Emptied before a request is posted, filled on the loop, taken by the folder's thread.
    std::optional<SaysAnswer> answer;
};

ControlFolder::ControlFolder(asio::io_context& io, std::filesystem::path folder, Handler handler)
    : m_folder(std::move(folder))
    , m_shared(std::make_shared<Shared>(io, std::move(handler)))
{
    // Both descriptors are set before the thread starts and closed after it has ended, so the
    // thread reads them without a lock.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Watched before the first listing: a request written between the two
    // is heard of as well, and put in line once.
    m_events = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    // A file is reported when its writer closes it or it is renamed into the folder, not when it
    // is created, so an event does not announce a file still being written for the first time.
    if (m_events >= 0 && ::inotify_add_watch(m_events, m_folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        ::close(m_events);
        // The -1 is what the thread goes by: it reads no events and lists the folder after each
        // sleep.
        m_events = -1;
    }
    if (m_events < 0)
        platform::logWarning("service", "cannot watch the control folder (" + std::string(std::strerror(errno))
                + "): it is looked through every 100 ms");
    m_thread = std::make_unique<std::thread>([this] { run(); });
}

ControlFolder::~ControlFolder()
{
    {
        // Under the mutex, so the thread cannot find the flag unset and then fall asleep after the
        // notification has already gone by.
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    // The thread may be asleep in either of two places, waiting for an answer or in poll, so both
    // are woken.
    m_shared->wake.notify_all();
    if (m_wake >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(m_wake, &one, sizeof one);
    }
    // This does not block the loop's own thread for good: a thread waiting for an answer gives it
    // up once stopping is set, without needing the loop to turn.
    m_thread->join();
    // Only after the join, or the thread could poll a closed descriptor, or one whose number has
    // been given out again.
    for (int fd : { m_events, m_wake })
        if (fd >= 0)
            ::close(fd);
}

// Each round picks up new arrivals, then answers one request from the front; the thread sleeps
// only when the line is empty. Arrivals during a long line are thus queued between answers.
void ControlFolder::run()
{
    // What is there before the thread begins is put in line first.
    bool list = true;
    for (;;) {
        {
            std::lock_guard lock(m_shared->mutex);
            if (m_shared->stopping)
                return;
        }
        lookForRequests(list);
        list = false;
        if (!m_line.empty()) {
            std::filesystem::path file = std::move(m_line.front());
            m_line.pop_front();
            // The name leaves the set before the answer, so a later file of the same name can be
            // put in line again.
            m_inLine.erase(file.filename().string());
            if (!answer(file))
                return;
            continue;
        }
        // Nothing waits: the thread sleeps until a file comes or its end
        // (without a watch, the folder is looked through again in 100 ms).
        std::vector<pollfd> fds;
        // The sleep is endless only with both descriptors. Without the eventfd a stop is noticed,
        // and without the watch a new file is found, only when the 100 ms run out.
        for (int fd : { m_wake, m_events })
            if (fd >= 0)
                fds.push_back({ fd, POLLIN, 0 });
        ::poll(fds.data(), fds.size(), m_events >= 0 && m_wake >= 0 ? -1 : 100);
        list = m_events < 0;
    }
}

void ControlFolder::lookForRequests(bool list)
{
    // Something must stand before the five characters of ".says", and hidden names are left alone:
    // "a.says" passes, ".says" and ".a.says" do not.
    auto isRequest = [](std::string_view name) { return name.size() > 5 && name.ends_with(".says") && name[0] != '.'; };
    auto putInLine = [&](const std::string& name) {
        // The set and the line change together; a name already waiting keeps its place.
        if (m_inLine.insert(name).second)
            m_line.push_back(m_folder / name);
    };
    if (m_events >= 0) {
        // Events are read in place through a cast pointer, so the buffer needs their alignment.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            // The descriptor does not block: reading goes on until nothing is left and read
            // returns an error.
            ssize_t got = ::read(m_events, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Records differ in length: a header, then len bytes of padded name. With a header
                // of 16 bytes and len 16 the next record starts 32 bytes on.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // More came than the kernel kept events for: the folder
                // tells the rest.
                if (event->mask & IN_Q_OVERFLOW)
                    list = true;
                else if (event->len > 0 && !(event->mask & IN_ISDIR) && isRequest(event->name))
                    putInLine(event->name);
            }
        }
    }
    // Tested only after the events, since an overflow among them asks for the listing too. Names
    // heard of are in line by then, and the listing adds the others behind them.
    if (!list)
        return;
    struct Found {
        // The inode's change time: unlike the modification time, a sender cannot simply set it to
        // an older value.
        timespec changed;
        std::string name;
    };
    std::vector<Found> found;
    std::error_code ec;
    // Errors go to ec instead of being thrown; a listing that breaks off still yields what it
    // found so far.
    for (auto it = std::filesystem::directory_iterator(m_folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        struct stat info {};
        // lstat does not follow links, so the listing passes over symbolic links as well as
        // folders. A file that vanished since it was listed fails here and is skipped.
        if (!isRequest(name) || m_inLine.contains(name) || ::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        found.push_back({ info.st_ctim, std::move(name) });
    }
    // Seconds, then nanoseconds, then the name, so files with equal times still get a fixed order.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.changed.tv_sec, a.changed.tv_nsec, a.name) < std::tie(b.changed.tv_sec, b.changed.tv_nsec, b.name);
    });
    for (const auto& f : found)
        putInLine(f.name);
}

// Reads the request, removes it, has it carried out on the loop and writes the reply. True also
// covers a request that was gone or malformed; false ends the thread.
bool ControlFolder::answer(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // Gone: taken already (listed and heard of), or withdrawn by its asker.
    if (ec)
        return true;
    std::optional<std::string> bytes;
    // A larger file is never read; bytes stays empty and the error below is its answer.
    if (size <= kMaxSaysRequestBytes)
        bytes = platform::readFile(file);
    // Removed before it is carried out: if it still lay there, a later listing could put it in
    // line again and it would be done twice.
    std::filesystem::remove(file, ec);
    auto request = bytes ? parseSaysRequest(*bytes) : std::nullopt;
    SaysAnswer answer = saysError("not a request: two lines, an option murrex-service says and its value");
    if (request) {
        // The handler runs on the loop, one request a turn.
        std::unique_lock lock(m_shared->mutex);
        // Without this the wait below would find the previous request's answer and return at once.
        m_shared->answer.reset();
        // The task holds its own copies of the request and the shared block, so it may still run
        // after the folder is gone: it then finds stopping set and leaves.
        asio::post(m_shared->io, [shared = m_shared, request = *request] {
            {
                std::lock_guard lock(shared->mutex);
                if (shared->stopping)
                    return;
            }
            // Called without the mutex, so a slow handler does not hold up a thread that wants to
            // set the stop flag.
            SaysAnswer answer = shared->handler(request);
            std::lock_guard lock(shared->mutex);
            shared->answer = std::move(answer);
            shared->wake.notify_all();
        });
        // The wait lets go of the mutex, which the task needs to store its answer. The condition
        // also covers false wake-ups.
        m_shared->wake.wait(lock, [&] { return m_shared->stopping || m_shared->answer; });
        // A stop wins even when the answer has come as well: no reply is written for that request.
        if (m_shared->stopping)
            return false;
        answer = std::move(*m_shared->answer);
    }
    platform::logInfo("service", "says " + (request ? request->option : std::string("?")) + ": " + answer.line());
    std::filesystem::path reply = file;
    // The reply lies beside the request under the same stem: "a.says" is answered in "a.said".
    reply.replace_extension(".said");
    if (!platform::writeFileAtomically(reply, answer.line() + "\n", 0600))
        platform::logWarning("service", "cannot answer " + file.filename().string());
    std::lock_guard lock(m_shared->mutex);
    // A stop that came while the reply was being written ends the thread here, before another look
    // at the folder.
    return !m_shared->stopping;
}

}
