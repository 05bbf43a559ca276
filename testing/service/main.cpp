// murrex-service: the local stand-in back end as its own process.
#include "Classes/common/ReviewAccounts.h"
#include "Classes/common/ServiceConfig.h"
#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "testing/service/Service.h"
#include "testing/service/WebApi.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace murrex;
using namespace murrex::testing;

namespace {

// Printed to standard output for --help and to standard error after a bad option. Nothing ties
// this text to the parser in main(), so an option added, renamed or given another range there has
// to be changed here by hand.
const char* kUsage = R"(usage: murrex-service [options]

  --data DIR         keep accounts and offline messages in DIR/accounts.sqlite3
                     (default: in memory)
  --seed-demo        create the demo accounts (password 123456):
                     13800000001 小明, 13800000002 小红, 13800000003 小刚
  --port-file FILE   write the chosen ports as JSON to FILE once listening
  --config FILE      shared constants (masks, salts, signing constants);
                     default: DIR/../service-config.json when present
  --http-port N      web API and distributor (default 0: any free port)
  --im-tcp-port N    IM server over TCP (default 0)
  --im-udp-port N    IM server over UDP (default 0)
  --voip-port N      VoIP relay signalling; pings are echoed on N + 1
                     (default 0: a free pair below 32768)
  --media-ping-port N  media servers' quality pings; echoed on N + 1
                     (the real service's is 7001; default 0: N + 1 free)
  --https-port N     payment and store endpoints over TLS, with a test
                     certificate authority made at start (default 0); its
                     certificate file is "ca_file" in the port file
  --code CODE        send this verification code every time (scripted runs)
  --reply-delay MS   hold each web reply a random 0 to MS milliseconds (at
                     most 10000), so that replies sent together arrive in
                     any order
  --reply-seed N     the seed of those delays (default: drawn at start);
                     the service names it in its log, for a replay
  --redirect PATH=URL  answer every GET of PATH (e.g. "index.php", the
                     get-more-Zorbit page) with "302 Found" to URL, a page
                     moved elsewhere (repeatable)
  --sms-inbox DIR    the folder through which phones' texts reach the service
                     (default: DATA/sms-inbox with --data)
  --push-outbox DIR  the folder standing in for the phones' push service
                     (default: DATA/push-outbox with --data)
  --gold-host NUMBER  the account holds the gold game's host right
  --update-url URL   the distributor offers a newer client, downloaded here
  --update-message TEXT  the offer's message (lines parted by "||"); with
                     either, the configuration's update flag is 1
  --male NUMBER      the account is a man (sex 1)
  --yellow NUMBER    the account holds the yellow diamond (TrueHeart's
                     monthly queue jump) and wears its badge
  --vip NUMBER       the account is a VIP member and wears its badge
  --no-display-right NUMBER  the account may not switch on the number
                     display: its switch to "show" is answered 300
  --display-verified NUMBER  the account passed the number display's code
                     check: its switch to "show" is taken
  --review NUMBER    the account is a store-review account: the shared
                     configuration (the --config file) names it
                     "review.account1", written there at the start
  --showme 0|1       the distributor's configuration's show-me flag (default
                     1; 0: the More tab and the About page leave their paid
                     rows out)
  --offline-wait S   the seconds a free call waits for a peer who is offline
                     (0 to 60, default 60; 0: the caller gives up at once)
  --strangers A:B    the two accounts are no friends of each other
  --head NUMBER      the account has a head picture (set on another phone)
  --album NUMBER     the account's own album holds two pictures (added on
                     another phone)
  --zorbit NUMBER:N  the account's Zorbit balance in the call games is N
  --request FROM:TO  a friend request from FROM waiting for TO (the two stop
                     being friends; TO gets the notice when it signs in)
  --talk FROM:TO:TEXT  a chat message from the account FROM to TO, sent once
                     the service listens, or once TO registers (kept offline
                     until TO signs in);
                     repeatable, sent in order
  --traceless FROM:TO:TEXT  the same as a traceless message of 15 seconds
  --notice FROM:TO:TEXT  a command text (no chat text) from the account FROM
                     to TO, as FROM's own client could send it, kept offline
                     until TO signs in; sent before the requests of --request
  --tip FROM:TO:TEXT a system tip ("Tips:") from the service's own account
                     FROM (its assistant 8001 or its system sender 10000)
  --device NUMBER:TOKEN  the account's phone is known by its push token (64
                     hex digits), as from a sign-in of an earlier run
  --push-page NUMBER:PATH:TEXT  a push to the account's phone announcing
                     TEXT, whose link opens PATH of the service's own site
                     in the application (e.g. web/home.php)
  --push-browser NUMBER:PATH:TEXT  the same, opened in the phone's browser
  --push-call NUMBER:TEXT  the push of a call ringing the account's phone
  --call-ended NUMBER:PARTNER  the service's word to the account, while it
                     is online, that the telephone call it rang for a
                     TrueHeart game with PARTNER has ended
  --partner-app NUMBER  the game centre names its partner application to the
                     account (the More tab's "疯狂赚Zorbit" row); to others
                     it names none
  --bulletin NUMBER:TEXT  a bulletin to the account while it is online
                     (numbered on from the last start with --data)
  --print-log NUMBER:LEVEL  switches the account's app log (0 off, 1 on)
                     while it is online
  --get-log NUMBER   asks the account's phone for its app log while it is
                     online (these four need the account online: at the
                     start none is; through the control folder an account
                     not online yet is answered "pending")
  --log-holds NUMBER:TEXT  answers whether the account's uploaded log holds
                     TEXT and none of its secrets
  --pause WHY, --resume WHY  stops answering (what arrives is held) and
                     answers again, handling what was held in order
  --control DIR      the folder through which a test run asks for the
                     options above while the service runs (default:
                     DATA/control with --data): a file NAME.says of two
                     lines, the option and its value, answered in
                     NAME.said ("ok ...", "pending ..." or "error ...")
  --help

It listens on 127.0.0.1 and ::1 only and runs until SIGINT or SIGTERM.
Each verification code it sends is written to standard output as one line
"code for NUMBER: CODE", as an SMS gateway's log would show it.
)";

// Writes `port` only when the whole text is a number from 0 to 65535, so "80a" and "65536" leave
// the earlier value in place. 0 passes, because it asks for a free port.
bool parsePort(const char* text, uint16_t& port)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (!end || *end != '\0' || value < 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// strtol leaves `end` at the start when it finds no number, which is how an empty text is told
// from "0". "250" gives 250 ms, while "5s" fails because reading stops at the "s". A number too
// large for long is clamped to the largest one and so fails the upper limit too.
bool parseDelay(const char* text, std::chrono::milliseconds& delay)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 0 || value > 10000)
        return false;
    delay = std::chrono::milliseconds(value);
    return true;
}

// strtoull accepts a minus sign and wraps the number round to a large positive one, so a text that
// starts with a minus is refused outright. The largest seed is 4294967295. The optional keeps a
// given seed of 0 apart from no seed at all.
bool parseSeed(const char* text, std::optional<uint32_t>& seed)
{
    char* end = nullptr;
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0' || *text == '-' || value > 0xffffffffULL)
        return false;
    seed = static_cast<uint32_t>(value);
    return true;
}

// Codes are the digits a phone would show: 4 to 8 of them.
bool isCode(const std::string& text)
{
    // The code stays text throughout, so leading zeros count and survive: "0042" is a code of four
    // digits, "042" is too short.
    if (text.size() < 4 || text.size() > 8)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// A phone number: 5 to 20 digits.
bool isNumber(const std::string& text)
{
    // A "+" or a space makes the number fail. In main() only --review uses this check; the other
    // account options take their text as it is given.
    return text.size() >= 5 && text.size() <= 20 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A whole number of seconds from 0 to `most`, in digits only.
bool isSeconds(const char* text, int most)
{
    // The limit of three digits keeps atoi far from overflow, and the digit check rules out signs
    // and spaces. With a `most` of 60, "60" and "007" pass while "61" and "1000" do not.
    size_t n = std::strlen(text);
    return n >= 1 && n <= 3 && std::all_of(text, text + n, [](char c) { return c >= '0' && c <= '9'; }) && std::atoi(text) <= most;
}

// Names ACCOUNT the first store-review account in the shared configuration
// FILE, keeping its other constants, and loads the file again; a file that
// is no JSON object is left as it is and fails.
bool nameReviewAccount(const std::filesystem::path& file, const std::string& account)
{
    // Starts from an empty object, so a file that does not exist yet is created holding just the
    // review account.
    auto json = nlohmann::json::object();
    if (auto text = platform::readFile(file)) {
        // The last argument turns parse exceptions off: broken text comes back as a discarded
        // value, which the next line tests.
        json = nlohmann::json::parse(*text, nullptr, false);
        if (json.is_discarded() || !json.is_object())
            return false;
    } else if (platform::fileExists(file)) {
        // The file is there but could not be read. Going on would replace its other constants with
        // an almost empty object, so this fails before anything is written.
        return false;
    }
    json[kReviewAccountKeys[0]] = account;
    std::error_code error;
    // A bare file name has no parent folder to create. The error code is not looked at, because a
    // folder that could not be made shows itself when the write fails.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), error);
    // The load comes second and only after a successful write, so this process works with the same
    // review account that other readers of the file will find.
    return platform::writeFileAtomically(file, json.dump(1, '\t') + "\n") && loadServiceConfig(file);
}

}

// Runs in a fixed order: read the options, settle the seed and the shared configuration, block the
// stop signals, start the service, play the prepared events into it, publish the ports, then sleep
// until a signal. It returns 2 for a wrong command line and 1 when something fails while starting.
// The configuration is loaded before the service starts, so the service starts with the constants
// of that file.
int main(int argc, char** argv)
{
    ServiceOptions options;
    std::filesystem::path portFile;
    std::filesystem::path configFile;
    std::string reviewAccount;
    // The events are collected here because the service does not exist until all options are read.
    // Each list keeps its command-line order, but the lists are played one after another: talks,
    // strangers, notices, the other said options, then requests. A --talk given after a --request
    // is therefore still sent first. The number beside a talk is its traceless time in seconds, 0
    // for a plain message.
    std::vector<std::pair<std::string, int>> talks;
    std::vector<std::string> requests;
    std::vector<std::string> strangers;
    std::vector<std::string> notices;
    std::vector<std::pair<std::string, std::string>> says;
    std::optional<uint32_t> replySeed;
    // Each option is one branch whose condition also fetches and checks the value. Branches with
    // an empty body have done their work in the condition, where the parser writes straight into
    // the options. A failed check falls through the remaining branches to the "bad option" answer
    // at the end.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Moves `i` on to the value, so a branch must call it only after the option's name has
        // matched; a call for the wrong option would swallow an argument. For an option that ends
        // the command line it returns nullptr, and the option is then reported as bad.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = nullptr;
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--seed-demo") {
            options.seedDemo = true;
        } else if (a == "--data" && (v = value())) {
            options.dataDir = v;
        } else if (a == "--port-file" && (v = value())) {
            portFile = v;
        } else if (a == "--config" && (v = value())) {
            configFile = v;
        } else if (a == "--http-port" && (v = value()) && parsePort(v, options.ports.http)) {
        } else if (a == "--im-tcp-port" && (v = value()) && parsePort(v, options.ports.imTcp)) {
        } else if (a == "--im-udp-port" && (v = value()) && parsePort(v, options.ports.imUdp)) {
        } else if (a == "--voip-port" && (v = value()) && parsePort(v, options.ports.voipTcp)) {
        } else if (a == "--media-ping-port" && (v = value()) && parsePort(v, options.ports.mediaPing)) {
        } else if (a == "--https-port" && (v = value()) && parsePort(v, options.ports.https)) {
        } else if (a == "--talk" && (v = value()) && std::count(v, v + std::strlen(v), ':') >= 2) {
            // The condition asked for at least two colons, so the splitting after the start can
            // rely on finding both.
            talks.emplace_back(v, 0);
        } else if (a == "--traceless" && (v = value()) && std::count(v, v + std::strlen(v), ':') >= 2) {
            talks.emplace_back(v, 15);
        } else if (a == "--notice" && (v = value()) && std::count(v, v + std::strlen(v), ':') >= 2) {
            notices.emplace_back(v);
        } else if (isSaysOption(a) && a != "--talk" && a != "--traceless" && a != "--notice" && (v = value())) {
            // The condition leaves out --talk, --traceless and --notice by name. Without that, one
            // of them with too few colons would reach this branch, having already used up its
            // value, and take the next argument as well.
            says.emplace_back(a, v);
        } else if (a == "--control" && (v = value())) {
            options.controlFolder = v;
        } else if (a == "--sms-inbox" && (v = value())) {
            options.smsInbox = v;
        } else if (a == "--push-outbox" && (v = value())) {
            options.pushOutbox = v;
        } else if (a == "--gold-host" && (v = value())) {
            options.goldHosts.push_back(v);
        } else if ((a == "--update-url" || a == "--update-message") && (v = value()) && !std::strpbrk(v, "<&")) {
            (a == "--update-url" ? options.updateUrl : options.updateMessage) = v;
        } else if (a == "--request" && (v = value()) && std::strchr(v, ':')) {
            requests.emplace_back(v);
        } else if (a == "--strangers" && (v = value()) && std::strchr(v, ':')) {
            strangers.emplace_back(v);
        } else if (a == "--head" && (v = value())) {
            options.headAccounts.push_back(v);
        } else if (a == "--album" && (v = value())) {
            options.albumAccounts.push_back(v);
        } else if (a == "--male" && (v = value())) {
            options.maleAccounts.push_back(v);
        } else if (a == "--yellow" && (v = value())) {
            options.yellowAccounts.push_back(v);
        } else if (a == "--vip" && (v = value())) {
            options.vipAccounts.push_back(v);
        } else if (a == "--no-display-right" && (v = value())) {
            options.displayDenied.push_back(v);
        } else if (a == "--display-verified" && (v = value())) {
            options.displayVerified.push_back(v);
        } else if (a == "--review" && (v = value()) && isNumber(v)) {
            // Only remembered here, because the configuration file it is written to may be named
            // by a later option. A second --review replaces the first.
            reviewAccount = v;
        } else if (a == "--showme" && (v = value()) && (std::strcmp(v, "0") == 0 || std::strcmp(v, "1") == 0)) {
            options.showMe = *v == '1';
        } else if (a == "--offline-wait" && (v = value()) && isSeconds(v, 60)) {
            options.offlineWaitSeconds = std::atoi(v);
        } else if (a == "--zorbit" && (v = value()) && std::strchr(v, ':')) {
            const char* colon = std::strchr(v, ':');
            char* end = nullptr;
            long zorbit = std::strtol(colon + 1, &end, 10);
            // Refuses an empty account, a missing number, text after the number and a balance
            // outside 0 to 1000000. The upper limit also makes the narrowing to int below
            // lossless.
            if (colon == v || end == colon + 1 || *end || zorbit < 0 || zorbit > 1000000) {
                std::cerr << "murrex-service: bad balance " << v << "\n" << kUsage;
                return 2;
            }
            options.gameBalances.emplace_back(std::string(v, colon), int(zorbit));
        } else if (a == "--reply-delay" && (v = value()) && parseDelay(v, options.replyDelay)) {
        } else if (a == "--reply-seed" && (v = value()) && parseSeed(v, replySeed)) {
        } else if (a == "--redirect" && (v = value()) && std::strchr(v, '=') && !std::strpbrk(v, "\r\n")) {
            const char* equals = std::strchr(v, '=');
            options.redirects.emplace_back(std::string(v, equals), std::string(equals + 1));
        } else if (a == "--code" && (v = value()) && isCode(v)) {
            options.fixedCode = v;
        } else {
            std::cerr << "murrex-service: bad option " << a << "\n" << kUsage;
            return 2;
        }
    }
    // Settled before the start so that the log line below can name the seed in use, whether given
    // or drawn, and a run can be repeated with it.
    options.replySeed = replySeed ? *replySeed : std::random_device()();
    // Waits until all options are read, so --data and --config may come in either order and an
    // explicit --config wins. With --data /tmp/run/data the file is looked for in /tmp/run.
    if (configFile.empty() && !options.dataDir.empty())
        configFile = options.dataDir.parent_path() / kServiceConfigFileName;
    // A file that does not load is only reported and the start goes on. With --review the same
    // file must also be readable as a JSON object, and there a failure ends the program.
    if (!configFile.empty() && !loadServiceConfig(configFile))
        std::cerr << "murrex-service: ignoring " << configFile << "\n";
    // Done before the service starts, and it needs a file to write to: without --config or --data
    // there is none, which counts as a wrong command line.
    if (!reviewAccount.empty()) {
        if (configFile.empty()) {
            std::cerr << "murrex-service: --review needs the shared configuration (--config or --data)\n";
            return 2;
        }
        if (!nameReviewAccount(configFile, reviewAccount)) {
            std::cerr << "murrex-service: cannot write " << configFile << "\n";
            return 1;
        }
    }

    // Wait for the stop signals on this thread; the service thread never
    // sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before service.start(), because a new thread inherits the signal mask of the
    // thread that creates it. Blocking also keeps the signals pending for sigwait() below; with
    // their default action they would end the process without service.stop().
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Writing to a connection the other side has closed then fails with an error instead of ending
    // the whole process.
    std::signal(SIGPIPE, SIG_IGN);

    options.onCodeSent = [](const std::string& number, const std::string& code) {
        // std::endl flushes, so a script reading this output through a pipe gets the code at once
        // and not when a buffer fills.
        std::cout << "code for " << number << ": " << code << std::endl;
    };
    if (options.replyDelay.count() > 0)
        std::cerr << "murrex-service: web replies held up to " << options.replyDelay.count() << " ms, seed " << options.replySeed
                  << " (--reply-seed " << options.replySeed << " replays them)\n";
    Service service;
    std::string error;
    if (!service.start(options, &error)) {
        std::cerr << "murrex-service: " << error << "\n";
        return 1;
    }
    // Before the ports file exists, so a client started on it finds them.
    for (const auto& [talk, seconds] : talks) {
        // Splits at the first two colons only, so the text may hold more: "A:B:at 10:30" is from A
        // to B with the text "at 10:30". The call below takes the receiver first, the reverse of
        // the option's order. A refused message is reported and the start goes on.
        size_t first = talk.find(':'), second = talk.find(':', first + 1);
        std::string from = talk.substr(0, first), to = talk.substr(first + 1, second - first - 1);
        if (!service.pushTalkWhenRegistered(to, from, talk.substr(second + 1), seconds))
            std::cerr << "murrex-service: " << talk << ": no such account\n";
    }
    for (const std::string& pair : strangers) {
        // The parser has checked that there is a colon; what follows the first one is taken whole
        // as the second account.
        size_t colon = pair.find(':');
        if (!service.endFriendship(pair.substr(0, colon), pair.substr(colon + 1)))
            std::cerr << "murrex-service: " << pair << ": no such accounts\n";
    }
    for (const std::string& notice : notices) {
        // The same split as for talks, again with the receiver first in the call. This loop has to
        // stay ahead of the one over the requests, an order the help text promises.
        size_t first = notice.find(':'), second = notice.find(':', first + 1);
        std::string from = notice.substr(0, first), to = notice.substr(first + 1, second - first - 1);
        if (!service.pushPeerNotice(to, from, notice.substr(second + 1)))
            std::cerr << "murrex-service: " << notice << ": no such account\n";
    }
    for (const auto& [option, said] : says) {
        // Hands the option's name and value on unchanged, so the service reads the value itself.
        // An answer that is not ok is written to standard error with its line, and the remaining
        // options are still tried.
        SaysAnswer answer = service.says(option, said);
        if (!answer.ok())
            std::cerr << "murrex-service: " << option << " " << said << ": " << answer.line() << "\n";
    }
    for (const std::string& request : requests) {
        size_t colon = request.find(':');
        if (!service.requestFriend(request.substr(0, colon), request.substr(colon + 1)))
            std::cerr << "murrex-service: " << request << ": no such account\n";
    }
    if (!portFile.empty() && !service.writePortFile(portFile)) {
        std::cerr << "murrex-service: cannot write " << portFile << "\n";
        return 1;
    }
    // Printed after the port file is written, so a reader who sees this line can already open that
    // file. The flush matters here too, as nothing more may be printed for a long time.
    std::cout << service.portsJson() << std::endl;
    int received = 0;
    // Sleeps until SIGINT or SIGTERM arrives and takes it off the pending set without running a
    // handler, so the shutdown below is ordinary code on this thread. Either signal leads to the
    // same exit with 0.
    sigwait(&signals, &received);
    service.stop();
    return 0;
}
