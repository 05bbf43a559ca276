// The service's start and stop: its parts made and wired together on its
// thread, the ports listened on (those of the last start where they are
// free) and written to the ports file. The control calls are in
// ServiceControls.cpp, what a running service holds in ServiceState.h.
#include "testing/service/Service.h"
#include "testing/service/RootEndpoints.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"
#include "testing/service/Digest.h"
#include "testing/service/Dispatcher.h"
#include "testing/service/Albums.h"
#include "testing/service/Clusters.h"
#include "testing/service/ContactUploads.h"
#include "testing/service/Friendships.h"
#include "testing/service/HttpServer.h"
#include "testing/service/ImHub.h"
#include "testing/service/PushOutbox.h"
#include "testing/service/ServiceSays.h"
#include "testing/service/ServiceState.h"
#include "testing/service/WebApiCatalogue.h"
#include "testing/service/SmsGateway.h"
#include "testing/service/TinyPng.h"
#include "testing/service/ImServer.h"
#include "testing/service/MediaRelayPool.h"
#include "testing/service/MediaPingEcho.h"
#include "testing/service/OwnerOnlyFolder.h"
#include "testing/service/RelayServer.h"
#include "testing/service/CallbackEndpoints.h"
#include "testing/service/HeadImageEndpoints.h"
#include "testing/service/PayEndpoints.h"
#include "testing/service/TestAuthority.h"
#include "testing/service/WebApi.h"
#include "testing/service/WebPageEndpoints.h"

#include <asio.hpp>
#include <nlohmann/json.hpp>

#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <unistd.h>

namespace murrex::testing {

namespace {

// The clock handed to both the hub and the web API, in whole seconds, so that the two read the
// same time source.
int64_t unixNow() { return static_cast<int64_t>(std::time(nullptr)); }

// The ports of the last start on FOLDER, from its ports file.
ServicePorts lastPorts(const std::filesystem::path& folder)
{
    // A ports file that cannot be read counts as no last start: the ports stay zero, and listenOn
    // in start() then takes any free ones.
    auto text = platform::readFile(folder / Service::kPortsFileName);
    return text ? Service::portsFromJson(*text) : ServicePorts {};
}

// The demo accounts know each other; the second wears the VIP and blue
// badges so the lists show them.
void seedDemoFriendships(WebApi& web)
{
    Friendships& friendships = web.friendships();
    for (const auto& a : kDemoAccounts)
        for (const auto& b : kDemoAccounts)
            friendships.makeFriends(a.phone, b.phone);
    MemberBadges badges;
    badges.blue = "1";
    badges.vip = 1;
    friendships.setBadges(kDemoAccounts[1].phone, badges);
    // The second also has an album of six pictures and gifts of six kinds.
    const uint32_t colours[][2] = { { 0xf6a04d, 0xe8504f }, { 0x5ec2f2, 0x3a6fd8 }, { 0x8fd46a, 0x2f9e6e }, { 0xf7d36b, 0xf08a3c },
        { 0xc38ef0, 0x6a5ad8 }, { 0xf2a0c4, 0xd8507e } };
    int index = 0;
    // The counter is raised before use, so the captions run from 照片1 to 照片6.
    for (const auto& pair : colours)
        web.albums().addPicture(kDemoAccounts[1].phone, blendPng(360, 360, pair[0], pair[1]), "照片" + std::to_string(++index));
    // Gift kind N is given N times, 1 + 2 + 3 + 4 + 5 + 6 = 21 gifts in all. The first and third
    // accounts take turns as giver: kind 3 comes from the first, the third and the first again.
    for (int64_t gift = 1; gift <= 6; ++gift)
        for (int64_t n = 0; n < gift; ++n)
            web.addReceivedGift(kDemoAccounts[n % 2 == 0 ? 0 : 2].phone, kDemoAccounts[1].phone, gift);
    // The third has a birthday (an age and a star sign), a city and a
    // signature with an emoji code.
    ProfileDetails details;
    details.birthday = "1995-06-18";
    details.address = "北京";
    web.profiles().setDetails(kDemoAccounts[2].phone, details);
}

}

Service::Service()
    : m_impl(std::make_unique<Impl>())
{
}

// The teardown has to come before m_impl is destroyed: a std::thread that is still joinable when
// it is destroyed ends the process.
Service::~Service() { stop(); }

// Works in a fixed order: folders and store, then the parts, the callbacks between them, the
// ports, and last the thread that runs it all. On false the reason is in *error, unless error is
// null; on true the ports are already bound.
bool Service::start(const ServiceOptions& options, std::string* error)
{
    // Starting a running service first tears it down, so tearDown() also has to cope with a
    // service that never started.
    stop();
    Impl& d = *m_impl;
    // Kept for restart(), which starts again from this copy.
    d.options = options;
    // The data folder holds the certificate authority that clients trust
    // and the accounts' digests: only its owner may write or read there,
    // whatever the umask.
    // Each folder of the service's must be its own: a folder another user
    // made, or a link, would let that user speak as the service.
    auto refuseFolder = [&](const std::string& why) {
        // Returns false so that a caller can log, report, tear down and leave start() in one
        // return statement.
        platform::logError("service", why);
        if (error)
            *error = why;
        d.tearDown();
        return false;
    };
    // makeOwnerOnlyFolder() answers with the reason it failed, and an empty string means success.
    // This check comes before the store is opened, because the accounts file lies in this folder.
    if (!options.dataDir.empty())
        if (std::string why = makeOwnerOnlyFolder(options.dataDir); !why.empty())
            return refuseFolder(why);
    // A store still held for the same folder is used again, so the accounts of an in-memory store
    // carry over to the next start of this object. Another folder replaces it.
    if (!d.store || d.storeDir != options.dataDir) {
        d.store = options.dataDir.empty() ? AccountStore::openInMemory()
                                          : AccountStore::open(options.dataDir / kAccountsFileName);
        d.storeDir = options.dataDir;
        if (!d.store) {
            if (error)
                *error = "cannot open the accounts store";
            return false;
        }
    }
    // Only the accounts are seeded here. Their friendships, badges and gifts need d.web and follow
    // once it is made.
    if (options.seedDemo)
        seedDemoAccounts();

    // Made anew on each start and before the parts, which are constructed with a reference to it.
    // The 1 tells asio that a single thread will run it.
    d.io = std::make_unique<asio::io_context>(1);
    d.callMedia = std::make_unique<MediaRelayPool>(*d.io, "127.0.0.1", options.echoLoneMedia);
    // The hub is given the store and the media pool by reference, and the IM server in turn the
    // hub, so the order of these lines matters.
    d.hub = std::make_unique<ImHub>(*d.store, *d.callMedia, unixNow);
    d.hub->setAnnounceOnlineStatus(options.announceOnlineStatus);
    d.hub->setOfflineWaitSeconds(options.offlineWaitSeconds);
    d.im = std::make_unique<ImServer>(*d.io, *d.hub, d.dispatcher);
    d.relay = std::make_unique<RelayServer>(*d.io, *d.store, d.dispatcher);
    d.mediaPing = std::make_unique<MediaPingEcho>(*d.io);
    d.web = std::make_unique<WebApi>(*d.store, unixNow);
    d.web->setCodeListener(options.onCodeSent);
    d.web->setFixedCode(options.fixedCode);
    d.web->setUpdateOffer(options.updateUrl, options.updateMessage);
    d.web->setShowMe(options.showMe);
    // A folder named in the options wins, then one inside the data folder; with neither the path
    // stays empty and no inbox folder is made.
    d.smsInbox = !options.smsInbox.empty() ? options.smsInbox
        : options.dataDir.empty()          ? std::filesystem::path()
                                           : options.dataDir / "sms-inbox";
    if (!d.smsInbox.empty()) {
        std::error_code ec;
        if (std::string why = makeOwnerOnlyFolder(d.smsInbox); !why.empty())
            return refuseFolder(why);
        // Made absolute because portsJson() publishes it, and a reader of the ports file may run
        // in another working directory.
        d.smsInbox = std::filesystem::absolute(d.smsInbox, ec);
    }
    d.web->setSmsInbox(d.smsInbox);
    // An outbox still held from an earlier start is kept, and with it the tokens bound to
    // accounts.
    if (!d.pushes) {
        std::filesystem::path folder = !options.pushOutbox.empty() ? options.pushOutbox
            : options.dataDir.empty()                               ? std::filesystem::path()
                                                                    : options.dataDir / "push-outbox";
        if (!folder.empty()) {
            std::error_code ec;
            if (std::string why = makeOwnerOnlyFolder(folder); !why.empty())
                return refuseFolder(why);
            folder = std::filesystem::absolute(folder, ec);
        }
        d.pushes = std::make_unique<PushOutbox>(folder);
    }
    // The callbacks from here on hold plain pointers to parts owned by d. They are set again on
    // each start, because the hub and the web API that keep them are new each time.
    d.web->setPushTokenListener([pushes = d.pushes.get()](const std::string& account, const std::string& token) {
        pushes->bind(account, token);
    });
    d.hub->setSignOutListener([pushes = d.pushes.get()](const std::string& account) { pushes->unbind(account); });
    // Turns a message for an absent recipient into a push. Nothing is sent when the recipient has
    // no token bound, or when the "Message" header does not decode to a text.
    d.hub->setAbsentListener([pushes = d.pushes.get(), store = d.store.get()](const std::string& recipient, const std::string& sender,
                                 const HeaderMessage& message, int waiting) {
        if (!pushes->tokenOf(recipient))
            return;
        auto text = base64Decode(message.value("Message"));
        if (!text || text->empty())
            return;
        auto from = store->find(sender);
        PushOutbox::Message announced;
        announced.id = message.value("MsgID");
        // The sender's own number stands in when the account is unknown or has no nickname.
        announced.senderName = from && !from->nickname.empty() ? from->nickname : sender;
        announced.body = *text;
        announced.traceless = message.value("Mode") == "1";
        pushes->sendMessagePush(recipient, announced, waiting);
    });
    d.web->setRegistrationListener([&d](const std::string& number) {
        // Several talks may wait for one number. All are pushed in their stored order and then
        // erased together, so that registering again does not repeat them.
        auto [first, last] = d.talksOnRegistration.equal_range(number);
        for (auto it = first; it != last; ++it)
            d.hub->pushTalkMessage(number, it->second.from, it->second.text, it->second.seconds);
        d.talksOnRegistration.erase(first, last);
    });
    d.web->smsGateway().setAccountCheck([store = d.store.get()](const std::string& number) { return store->find(number).has_value(); });
    d.web->smsGateway().setDeliverer([hub = d.hub.get()](const std::string& from, const std::string& to, const std::string& text) {
        hub->deliverSms(from, to, text);
    });
    // One gift reaches the receiver as two pushes, the chat text first and the command after it.
    d.web->catalogue().setGiftDeliverer([hub = d.hub.get()](const std::string& from, const std::string& to, const std::string& chatText,
                                            const std::string& command) {
        hub->pushTalkMessage(to, from, chatText);
        hub->pushCommand(to, from, command);
    });
    d.web->friendships().setNotifier([hub = d.hub.get()](const std::string& account, int kind, const std::string& from) {
        hub->pushNewFriendNotice(account, kind, from);
    });
    // The match sender reports success only when the hub's count is above zero.
    d.web->trueHeart().setMatchSender([hub = d.hub.get()](const std::string& account, const std::string& command) {
        return hub->pushServiceCommand(account, command) > 0;
    });
    d.web->trueHeart().adventure().setCommandRelay([hub = d.hub.get()](const std::string& account, const std::string& from, const std::string& command) {
        return hub->pushPeerCommand(account, from, command) > 0;
    });
    // The wiring runs both ways: the web API pushes through the hub, and the hub asks the web API
    // who is in a group.
    d.hub->setGroupMembers([web = d.web.get()](const std::string& groupId) { return web->clusters().members(groupId); });
    // Seeding comes before the per-account options below, so that those are applied on top of the
    // demo data.
    if (options.seedDemo)
        seedDemoFriendships(*d.web);
    for (const auto& account : options.goldHosts)
        d.web->trueHeart().setGoldRight(account, "1");
    for (const auto& account : options.headAccounts)
        d.web->friendships().setHeadImage(account, blendPng(160, 160, 0x7fc8a9, 0x2f6f8f));
    for (const auto& account : options.albumAccounts) {
        d.web->albums().addPicture(account, blendPng(360, 360, 0x9ad1f5, 0x3f7fd0), "照片1");
        d.web->albums().addPicture(account, blendPng(360, 360, 0xf7c6a0, 0xd86a4f), "照片2");
    }
    for (const auto& [account, zorbit] : options.gameBalances)
        d.web->trueHeart().setBalance(account, zorbit);
    for (const auto& account : options.yellowAccounts) {
        d.web->trueHeart().setYellow(account);
        // The badges are read, changed and written back, so the others stay. The second demo
        // account, with blue and VIP from the seeding, has all three after this.
        MemberBadges worn = d.web->friendships().badges(account);
        worn.yellow = 1;
        d.web->friendships().setBadges(account, worn);
    }
    for (const auto& account : options.displayDenied)
        d.web->catalogue().denyNumberDisplay(account);
    for (const auto& account : options.displayVerified)
        d.web->catalogue().verifyNumberDisplay(account);
    for (const auto& account : options.vipAccounts) {
        MemberBadges worn = d.web->friendships().badges(account);
        worn.vip = 1;
        d.web->friendships().setBadges(account, worn);
    }
    // Accounts the store does not know are passed over. The nickname is handed back unchanged
    // because updateProfile() takes it together with the value 1.
    for (const auto& account : options.maleAccounts)
        if (auto info = d.store->find(account))
            d.store->updateProfile(account, info->nickname, 1);
    // The redirects are captured by copy, since the handler outlives the caller's options. Only a
    // GET whose path matches exactly is redirected, the first match wins, and everything else goes
    // to the web API.
    d.http = std::make_unique<HttpServer>(*d.io, d.dispatcher, [web = d.web.get(), redirects = options.redirects](const HttpRequest& request) {
        for (const auto& [path, target] : redirects)
            if (request.method == "GET" && request.path == path) {
                HttpResponse moved;
                moved.status = 302;
                moved.headers.emplace_back("Location", target);
                moved.headers.emplace_back("Cache-Control", "max-age=9999");
                return moved;
            }
        return web->handle(request);
    });
    // The authority is made once and kept by this object, so clients that trust its certificate
    // can still connect after a restart.
    if (!d.authority) {
        std::string why;
        d.authority = TestAuthority::make(&why);
        if (!d.authority) {
            if (error)
                *error = why;
            d.tearDown();
            return false;
        }
        // Without a named file or a data folder the certificate goes to the temporary folder, with
        // the process id in its name so that two services running at once do not overwrite each
        // other's.
        d.caFile = !options.caFile.empty() ? options.caFile
            : !options.dataDir.empty()     ? options.dataDir / "test-ca.pem"
                                           : platform::temporaryDir() / ("murrex-service-ca-" + std::to_string(::getpid()) + ".pem");
        if (!platform::writeFileAtomically(d.caFile, d.authority->caCertificatePem, 0600)) {
            if (error)
                *error = "cannot write " + d.caFile.string();
            d.tearDown();
            return false;
        }
    }
    TlsIdentity identity { d.authority->serverCertificatePem, d.authority->serverKeyPem };
    // Answers from the same web API as the plain server, so both see the same state, but without
    // the redirects.
    d.https = std::make_unique<HttpServer>(*d.io, d.dispatcher, [web = d.web.get()](const HttpRequest& request) {
        return web->handle(request);
    }, &identity);

    d.http->setIdleTimeout(options.idleTimeout);
    d.https->setIdleTimeout(options.idleTimeout);
    // The HTTPS server gets the next seed: with a seed of 7 the two servers use 7 and 8. A delay
    // of zero leaves both servers without one.
    if (options.replyDelay.count() > 0) {
        d.http->setReplyDelay(options.replyDelay, options.replySeed);
        d.https->setReplyDelay(options.replyDelay, options.replySeed + 1);
        platform::logInfo("service", "web replies held up to " + std::to_string(options.replyDelay.count()) + " ms, seed "
                + std::to_string(options.replySeed));
    }
    d.im->setIdleTimeout(options.idleTimeout, options.signInTimeout);
    d.relay->setIdleTimeout(options.idleTimeout, options.signInTimeout);
    std::string why;
    // A port asked for is taken or the start fails. Otherwise the service
    // keeps its address as a real one does: the ports of the last start on
    // this data folder are taken again, and only one that something else
    // holds now gives way to any free port (the distributor and the ports
    // file name the ports in use).
    const ServicePorts last = options.dataDir.empty() ? ServicePorts {} : lastPorts(options.dataDir);
    // Asked 0 with a last port of 40123 tries 40123 and then 0, any free port. Asked 8080 tries
    // only 8080. The first failure on a last port goes into its own string, so why holds only a
    // reason that ends the start.
    auto listenOn = [&](uint16_t asked, uint16_t lastPort, const auto& listen) {
        if (asked != 0 || lastPort == 0)
            return listen(asked, &why);
        std::string taken;
        if (listen(lastPort, &taken))
            return true;
        platform::logWarning("service", "the last start's port " + std::to_string(lastPort) + " is taken (" + taken + "): another one");
        return listen(0, &why);
    };
    const auto& hosts = options.hosts;
    // The && chain stops at the first server that cannot listen, which leaves that server's reason
    // in why.
    bool ok = listenOn(options.ports.http, last.http, [&](uint16_t port, std::string* error) {
        return d.http->listen(hosts, port, error);
    }) && listenOn(options.ports.imTcp, last.imTcp, [&](uint16_t port, std::string* error) {
        return d.im->listenTcp(hosts, port, error);
    }) && listenOn(options.ports.imUdp, last.imUdp, [&](uint16_t port, std::string* error) {
        return d.im->listenUdp(hosts, port, error);
    }) && listenOn(options.ports.voipTcp, last.voipTcp, [&](uint16_t port, std::string* error) {
        return d.relay->listen(hosts, port, error);
    }) && listenOn(options.ports.mediaPing, last.mediaPing, [&](uint16_t port, std::string* error) {
        // This one listens on the first host only, so options.hosts needs at least one entry.
        return d.mediaPing->listen(hosts.front(), port, error);
    }) && listenOn(options.ports.https, last.https, [&](uint16_t port, std::string* error) {
        return d.https->listen(hosts, port, error);
    });
    if (!ok) {
        if (error)
            *error = why;
        d.tearDown();
        return false;
    }
    // Read back from the servers, because a port asked for as 0 is known only after binding. The
    // values are positional and have to follow the field order of ServicePorts.
    ServicePorts ports { d.http->port(), d.im->tcpPort(), d.im->udpPort(), d.relay->tcpPort(), d.relay->pingPort(), d.mediaPing->pingPort(),
        d.https->port() };
    d.web->setAdvertisedPorts({ "127.0.0.1", ports.http, ports.imTcp, ports.imUdp, ports.voipTcp });
    // Made after listening, because the base address it is given contains the real HTTP port.
    d.says = std::make_unique<ServiceSays>(ServiceSays::Parts { *d.store, *d.hub, *d.pushes, d.web->rootEndpoints(), d.web->catalogue(), d.dispatcher,
        "http://127.0.0.1:" + std::to_string(ports.http) + "/", options.dataDir.empty() ? std::filesystem::path() : options.dataDir / "counters.json", d.web.get() });
    d.controlFolder = !options.controlFolder.empty() ? options.controlFolder
        : options.dataDir.empty()                     ? std::filesystem::path()
                                                      : options.dataDir / "control";
    // With neither a control folder nor a data folder there is no control channel. A refused
    // folder here still ends the start, and the teardown closes the ports opened above.
    if (!d.controlFolder.empty()) {
        std::error_code ec;
        if (std::string why = makeOwnerOnlyFolder(d.controlFolder); !why.empty())
            return refuseFolder(why);
        d.controlFolder = std::filesystem::absolute(d.controlFolder, ec);
        d.control = std::make_unique<ControlFolder>(*d.io, d.controlFolder, [says = d.says.get()](const SaysRequest& request) {
            return says->carryOut(request);
        });
    }
    // The guard keeps run() from returning when no work is pending. The thread starts only now, so
    // no asio handler can run while the parts are still being wired.
    d.work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(d.io->get_executor());
    d.thread = std::thread([io = d.io.get()] { io->run(); });
    {
        // The lock covers only these two fields and is released before portsJson() below, which
        // takes the same mutex through ports().
        std::lock_guard lock(d.mutex);
        d.ports = ports;
        d.running = true;
    }
    platform::logInfo("service", "listening: " + portsJson());
    // Failing to keep the ports is only a warning: the service is up, but the next start cannot
    // take the same ports again from this file.
    if (!options.dataDir.empty() && !writePortFile(options.dataDir / kPortsFileName))
        platform::logWarning("service", "cannot keep the ports in " + (options.dataDir / kPortsFileName).string());
    return true;
}

void Service::stop() { m_impl->tearDown(); }

// Comes back on the same ports or fails: they are now ports asked for, so start() does not fall
// back to free ones. Options and ports are copied before stop(), and the demo data is not seeded a
// second time over what has changed since.
bool Service::restart(std::string* error)
{
    ServiceOptions options = m_impl->options;
    options.ports = ports();
    options.seedDemo = false;
    stop();
    return start(options, error);
}

bool Service::running() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->running;
}

ServicePorts Service::ports() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->ports;
}

std::string Service::portsJson() const
{
    // ports() and caFile() lock for themselves, so no lock is held here; the blocks below each
    // take it just long enough to copy one path.
    ServicePorts p = ports();
    nlohmann::json json = {
        { "distributor", p.http },
        { "http", p.http },
        { "im_tcp", p.imTcp },
        { "im_udp", p.imUdp },
        { "voip_tcp", p.voipTcp },
        { "voip_udp", p.voipUdp },
        { "media_ping", p.mediaPing },
        { "https", p.https },
        { "ca_file", caFile().string() },
        { "host", "127.0.0.1" },
    };
    std::filesystem::path inbox;
    {
        std::lock_guard lock(m_impl->mutex);
        inbox = m_impl->smsInbox;
    }
    // Folders that are not in use are left out, so a reader has to expect the keys "sms_inbox",
    // "push_outbox" and "control" to be absent.
    if (!inbox.empty())
        json["sms_inbox"] = inbox.string();
    std::filesystem::path pushes;
    {
        std::lock_guard lock(m_impl->mutex);
        if (m_impl->pushes)
            pushes = m_impl->pushes->folder();
    }
    if (!pushes.empty())
        json["push_outbox"] = pushes.string();
    std::filesystem::path control;
    {
        std::lock_guard lock(m_impl->mutex);
        control = m_impl->controlFolder;
    }
    if (!control.empty())
        json["control"] = control.string();
    return json.dump();
}

ServicePorts Service::portsFromJson(std::string_view text)
{
    ServicePorts ports;
    // The false turns exceptions off: broken text gives a discarded value, which is not an object,
    // and so ends in the default ports.
    auto json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_object())
        return ports;
    auto port = [&](const char* key) -> uint16_t {
        auto it = json.find(key);
        if (it == json.end() || !it->is_number_integer())
            return 0;
        auto value = it->get<int64_t>();
        // Out-of-range numbers count as no port: 65535 is kept, while 65536, 0 and -1 all give 0.
        // One bad entry does not spoil the others.
        return value > 0 && value < 65536 ? static_cast<uint16_t>(value) : 0;
    };
    ports.http = port("http");
    ports.imTcp = port("im_tcp");
    ports.imUdp = port("im_udp");
    // "voip_udp" is not read back, because start() asks the relay only for its TCP port and the
    // relay binds the ping port right above that.
    ports.voipTcp = port("voip_tcp");
    ports.mediaPing = port("media_ping");
    ports.https = port("https");
    return ports;
}

std::filesystem::path Service::caFile() const
{
    std::lock_guard lock(m_impl->mutex);
    return m_impl->caFile;
}

bool Service::writePortFile(const std::filesystem::path& file) const
{
    // The atomic write means that a reader polling for the file finds the old text or the whole
    // new one, not a part.
    return platform::writeFileAtomically(file, portsJson() + "\n");
}

}
