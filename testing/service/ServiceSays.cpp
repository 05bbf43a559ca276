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

#include <algorithm>
#include <chrono>
#include <set>
#include <vector>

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
    b = value.substr(first + 1, second - first - 1);
    rest = value.substr(second + 1);
    return true;
}

bool splitTwoFields(const std::string& value, std::string& a, std::string& rest)
{
    size_t colon = value.find(':');
    if (colon == std::string::npos)
        return false;
    a = value.substr(0, colon);
    rest = value.substr(colon + 1);
    return true;
}

bool isAccountNumber(const std::string& text)
{
    return !text.empty() && text.size() <= 20 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isPushToken(const std::string& text)
{
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A page of the service's own site: a relative path with an optional
// query, nothing that could name another host.
bool isOwnPagePath(const std::string& path)
{
    return !path.empty() && path.front() != '/' && path.find("//") == std::string::npos
        && std::all_of(path.begin(), path.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string_view("/._-?=&").find(c) != std::string_view::npos;
           });
}

// The words of a log that could be a password: runs between blanks and
// the marks that part keys from values.
std::set<std::string> passwordCandidates(const std::string& log)
{
    std::set<std::string> words;
    std::string word;
    auto flush = [&] {
        if (word.size() >= 4 && word.size() <= 32)
            words.insert(word);
        word.clear();
    };
    for (char c : log) {
        if (static_cast<unsigned char>(c) <= ' ' || std::string_view("=&:;,\"'<>()[]{}").find(c) != std::string_view::npos)
            flush();
        else
            word += c;
    }
    flush();
    return words;
}

}

std::string SaysAnswer::line() const
{
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    const char* word = kind == Kind::Ok ? "ok" : kind == Kind::Pending ? "pending" : "error";
    return std::string(word) + " " + flat;
}

ServiceSays::ServiceSays(Parts parts)
    : m_parts(std::move(parts))
{
}

SaysAnswer ServiceSays::carryOut(const SaysRequest& request)
{
    const std::string& option = request.option;
    std::string a, b, rest;
    if (option == "--talk" || option == "--traceless" || option == "--tip" || option == "--notice") {
        if (!splitThreeFields(request.value, a, b, rest) || rest.empty())
            return saysError(option + " needs FROM:TO:TEXT");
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
        m_parts.pushes.bind(a, rest);
        return saysOk("the phone of " + a + " is known");
    }
    if (option == "--push-page" || option == "--push-browser" || option == "--push-call") {
        bool call = option == "--push-call";
        if (call ? !splitTwoFields(request.value, a, rest) : !splitThreeFields(request.value, a, b, rest))
            return saysError(option + (call ? " needs NUMBER:TEXT" : " needs NUMBER:PATH:TEXT"));
        if (!call && !isOwnPagePath(b))
            return saysError("the page must be a path of the service's own site, not " + b);
        if (rest.empty())
            return saysError("a push needs its text");
        if (!m_parts.pushes.tokenOf(a))
            return saysError("no phone of " + a + " is known (its sign-in gives the token, or --device)");
        std::string link = option == "--push-browser" ? "safari:" + m_parts.baseAddress + b : m_parts.baseAddress + b;
        bool sent = call ? m_parts.pushes.sendCallPush(a, rest) : m_parts.pushes.sendAnnouncement(a, link, rest);
        return sent ? saysOk("a push for " + a) : saysError("the push for " + a + " could not be written");
    }
    if (option == "--call-ended") {
        // The service's word that the telephone call it rang for a TrueHeart
        // game (the partner's relayed call or the callback) has ended.
        if (!splitTwoFields(request.value, a, rest) || !isAccountNumber(a) || !isAccountNumber(rest))
            return saysError("--call-ended needs NUMBER:PARTNER");
        return m_parts.hub.pushServiceCommand(a, "TrueHeartCallInfo:1:" + rest) > 0 ? saysOk("call with " + rest + " ended for " + a)
                                                                                   : saysError(a + " is not online");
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
        int reached = m_parts.hub.pushBulletin(a, m_nextBulletin++, rest, "0");
        return reached > 0 ? saysOk("bulletin to " + a) : saysError(a + " is not online");
    }
    if (option == "--print-log") {
        char* end = nullptr;
        long level = splitTwoFields(request.value, a, rest) ? std::strtol(rest.c_str(), &end, 10) : -1;
        if (!isAccountNumber(a) || rest.empty() || *end || level < 0 || level > 9)
            return saysError("--print-log needs NUMBER:LEVEL (0-9)");
        return m_parts.hub.pushPrintLog(a, 1, int(level)) > 0 ? saysOk("log level " + rest + " for " + a) : saysError(a + " is not online");
    }
    if (option == "--get-log") {
        if (!isAccountNumber(request.value))
            return saysError("--get-log needs a number");
        return m_parts.hub.pushGetLog(request.value) > 0 ? saysOk("log asked of " + request.value) : saysError(request.value + " is not online");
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
    if (auto key = m_parts.store.accountKey(account); key && !key->empty() && log->find(*key) != std::string::npos)
        return saysError("the log of " + account + " holds its account key");
    if (std::string session = m_parts.hub.sessionKeyOf(account); !session.empty() && log->find(session) != std::string::npos)
        return saysError("the log of " + account + " holds its session key");
    for (const auto& word : passwordCandidates(*log))
        if (m_parts.store.checkPassword(account, word))
            return saysError("the log of " + account + " holds its password");
    if (log->find(text) == std::string::npos)
        return saysError("the log of " + account + " (" + std::to_string(log->size()) + " bytes) lacks \"" + text + "\"");
    return saysOk("the log of " + account + " (" + std::to_string(log->size()) + " bytes) holds \"" + text + "\" and no secret");
}

struct ControlFolder::Timer {
    explicit Timer(asio::io_context& io) : timer(io) { }
    asio::steady_timer timer;
};

ControlFolder::ControlFolder(asio::io_context& io, std::filesystem::path folder, Handler handler)
    : m_folder(std::move(folder))
    , m_handler(std::move(handler))
    , m_timer(std::make_unique<Timer>(io))
{
    schedule();
}

ControlFolder::~ControlFolder() { m_timer->timer.cancel(); }

void ControlFolder::schedule()
{
    m_timer->timer.expires_after(std::chrono::milliseconds(100));
    m_timer->timer.async_wait([this](const std::error_code& cancelled) {
        if (cancelled)
            return;
        takeRequests();
        schedule();
    });
}

void ControlFolder::takeRequests()
{
    std::error_code ec;
    std::vector<std::filesystem::path> files;
    for (auto it = std::filesystem::directory_iterator(m_folder, ec); !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        if (it->path().extension() == ".says" && it->is_regular_file(ec))
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        std::optional<std::string> bytes;
        if (std::filesystem::file_size(file, ec) <= kMaxSaysRequestBytes && !ec)
            bytes = platform::readFile(file);
        std::filesystem::remove(file, ec);
        auto request = bytes ? parseSaysRequest(*bytes) : std::nullopt;
        SaysAnswer answer = request ? m_handler(*request) : saysError("not a request: two lines, an option murrex-service says and its value");
        platform::logInfo("service", "says " + (request ? request->option : std::string("?")) + ": " + answer.line());
        std::filesystem::path reply = file;
        reply.replace_extension(".said");
        if (!platform::writeFileAtomically(reply, answer.line() + "\n", 0600))
            platform::logWarning("service", "cannot answer " + file.filename().string());
    }
}

}
