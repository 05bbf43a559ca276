// The service's control calls, each run on the service's thread: accounts,
// pushes and notices over IM, friendships, and what tests read back of the
// web API, the IM server, the relays and the callback calls.
#include "testing/service/Service.h"

#include "testing/service/Albums.h"
#include "testing/service/CallbackEndpoints.h"
#include "testing/service/ContactUploads.h"
#include "testing/service/Friendships.h"
#include "testing/service/HeadImageEndpoints.h"
#include "testing/service/ImHub.h"
#include "testing/service/PayEndpoints.h"
#include "testing/service/RootEndpoints.h"
#include "testing/service/ServiceState.h"
#include "testing/service/SmsGateway.h"
#include "testing/service/WebApiCatalogue.h"
#include "testing/service/WebPageEndpoints.h"

namespace murrex::testing {

// Carries out the control calls a test makes on a running service by handing each one to the
// service's thread, where the store, hub, web API, relay and dispatcher are touched. Most methods
// share one shape: a guard that answers with an empty or zero value when the service cannot serve
// the call, then a lambda passed to m_impl->call, whose result is returned. The account calls
// guard on the store, the others on running(). Lambdas capture arguments by reference, so they
// depend on call not returning before the work has run. That waiting is also why the service's own
// thread must not make these calls.
std::optional<Account> Service::addAccount(const std::string& phone, const std::string& password, const std::string& nickname)
{
    if (!m_impl->store)
        return std::nullopt;
    return m_impl->call([&] { return m_impl->store->create(phone, password, nickname); });
}

std::optional<Account> Service::account(const std::string& phone)
{
    if (!m_impl->store)
        return std::nullopt;
    return m_impl->call([&] { return m_impl->store->find(phone); });
}

void Service::seedDemoAccounts()
{
    if (!m_impl->store)
        return;
    // The whole seeding is one piece of work on the service's thread, so no other work there sees
    // only some of the demo accounts.
    m_impl->call([&] {
        for (auto& demo : kDemoAccounts) {
            // An account already in the store is left as it is, signature included, so seeding
            // again over a kept store does not undo changes made to a demo account.
            if (m_impl->store->find(demo.phone))
                continue;
            m_impl->store->create(demo.phone, demo.password, demo.nickname);
            // The third's signature carries an emoji code.
            if (&demo == &kDemoAccounts[2])
                m_impl->store->setSignature(demo.phone, "今天也要开心[/微笑]");
        }
    });
}

int Service::pushBulletin(const std::string& account, int id, const std::string& content, const std::string& advType)
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->hub->pushBulletin(account, id, content, advType); });
}

int Service::pushServerMessage(const std::string& account, const std::string& buddy, int status)
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->hub->pushServerMessage(account, buddy, status); });
}

int Service::pushLogCommand(const std::string& account, LogCommand command, int logType, int logLevel)
{
    if (!running())
        return 0;
    return m_impl->call([&] {
        // logType and logLevel count only for Print; Get asks for the log with the account alone.
        // An empty account is passed on unchanged, and the hub's count of clients reached comes
        // back.
        return command == LogCommand::Print ? m_impl->hub->pushPrintLog(account, logType, logLevel)
                                            : m_impl->hub->pushGetLog(account);
    });
}

bool Service::pushNewFriendNotice(const std::string& account, int kind, const std::string& from)
{
    if (!running())
        return false;
    return m_impl->call([&] { return m_impl->hub->pushNewFriendNotice(account, kind, from); });
}

bool Service::pushPeerNotice(const std::string& account, const std::string& from, const std::string& command)
{
    if (!running())
        return false;
    // The command goes out with the fixed kind "Talk", whatever the command text says, so that it
    // travels as a chat message from the peer and not as a notice of the server.
    return m_impl->call([&] { return m_impl->hub->pushCommand(account, from, command, "Talk"); });
}

bool Service::pushTalkMessage(const std::string& account, const std::string& from, const std::string& text, int tracelessSeconds)
{
    if (!running())
        return false;
    return m_impl->call([&] { return m_impl->hub->pushTalkMessage(account, from, text, tracelessSeconds); });
}

// Either delivers now or parks the text for later, decided in one step on the service's thread. A
// sign-up handled there therefore falls wholly before or after the check and cannot slip between
// the lookup and the parking.
bool Service::pushTalkWhenRegistered(const std::string& account, const std::string& from, const std::string& text,
    int tracelessSeconds)
{
    if (!running())
        return false;
    return m_impl->call([&] {
        // The sender must be an account in the store or one of the service's own, which need no
        // store entry. This comes first, so a text from an unknown sender is never parked.
        if (!m_impl->store->find(from) && !ImHub::isServiceOwnAccount(from))
            return false;
        // For an existing account the result is that of pushTalkMessage. Otherwise the text is
        // filed under the account's name and the answer is true, which then means kept, not
        // delivered.
        if (m_impl->store->find(account))
            return m_impl->hub->pushTalkMessage(account, from, text, tracelessSeconds);
        m_impl->talksOnRegistration.emplace(account, Impl::PendingTalk { from, text, tracelessSeconds });
        return true;
    });
}

SaysAnswer Service::says(const std::string& option, const std::string& value)
{
    // The stopped case is an Error answer with a text, so unlike with the calls returning false or
    // 0, the caller can tell it from a request that was merely turned down.
    if (!running())
        return SaysAnswer { SaysAnswer::Kind::Error, "the service is not running" };
    return m_impl->call([&] { return m_impl->says->carryOut(SaysRequest { option, value }); });
}

bool Service::requestFriend(const std::string& from, const std::string& to)
{
    if (!running())
        return false;
    return m_impl->call([&] {
        // An account cannot ask itself, and both must exist before the friendships are touched.
        // True means the request was filed, not that the two were strangers before.
        if (from == to || !m_impl->store->find(from) || !m_impl->store->find(to))
            return false;
        m_impl->web->friendships().requestWaiting(from, to);
        return true;
    });
}

bool Service::endFriendship(const std::string& a, const std::string& b)
{
    if (!running())
        return false;
    return m_impl->call([&] {
        // True says only that a and b are two different existing accounts; it is returned even
        // when they were not friends to begin with.
        if (a == b || !m_impl->store->find(a) || !m_impl->store->find(b))
            return false;
        m_impl->web->friendships().endFriendship(a, b);
        return true;
    });
}

// Neither account is looked up here, unlike in requestFriend and endFriendship, and a stopped
// service is passed over silently. Use areFriends to confirm the result.
void Service::makeFriends(const std::string& a, const std::string& b)
{
    if (running())
        m_impl->call([&] { m_impl->web->friendships().makeFriends(a, b); });
}

bool Service::areFriends(const std::string& account, const std::string& peer)
{
    return running() && m_impl->call([&] { return m_impl->web->friendships().areFriends(account, peer); });
}

bool Service::hasFriendRequest(const std::string& from, const std::string& to)
{
    return running() && m_impl->call([&] { return m_impl->web->friendships().hasRequest(from, to); });
}

std::optional<std::string> Service::friendRequestSource(const std::string& from, const std::string& to)
{
    if (!running())
        return std::nullopt;
    return m_impl->call([&] { return m_impl->web->friendships().requestSource(from, to); });
}

// Work runs on the service's thread, so it must not call other Service methods, and it holds up
// the service while it runs. It hands results back through variables it captures; the reference it
// receives is meant for use inside the callback only.
void Service::withTrueHeart(const std::function<void(TrueHeartEndpoints&)>& work)
{
    if (!running())
        return;
    m_impl->call([&] { work(m_impl->web->trueHeart()); });
}

std::vector<WebComplaint> Service::complaints()
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->web->complaints(); });
}

bool Service::shields(const std::string& account, const std::string& peer)
{
    return running() && m_impl->call([&] { return m_impl->web->friendships().shields(account, peer); });
}

bool Service::blocks(const std::string& account, const std::string& peer)
{
    return running() && m_impl->call([&] { return m_impl->web->friendships().blocks(account, peer); });
}

bool Service::dropClient(const std::string& account)
{
    if (!running())
        return false;
    return m_impl->call([&] { return m_impl->hub->dropClient(account); });
}

bool Service::isOnline(const std::string& account)
{
    if (!running())
        return false;
    return m_impl->call([&] { return m_impl->hub->isOnline(account); });
}

// False can mean awake, offline or a stopped service. Asking isOnline as well tells these apart,
// but the two are separate calls, and the client's state may change between them.
bool Service::isAsleep(const std::string& account)
{
    return running() && m_impl->call([&] { return m_impl->hub->isAsleep(account); });
}

// Counts what the store still holds, including messages handed on without a receipt, so it
// overlaps awaitingReceipt and the two must not be added. With two messages unsent and one handed
// on but unconfirmed, this gives 3 and awaitingReceipt gives 1.
size_t Service::offlineWaiting(const std::string& account)
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->store->offlineFor(account).size(); });
}

size_t Service::awaitingReceipt(const std::string& account)
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->hub->awaitingReceipt(account); });
}

std::vector<HeaderMessage> Service::clientAnswers()
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->hub->answers(); });
}

std::vector<HeaderMessage> Service::smsOutbox()
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->hub->smsOutbox(); });
}

// The log arrives by a web upload from the client, not as the result of pushLogCommand, so a test
// that has just sent Get may have to ask again until a value appears.
std::optional<std::string> Service::uploadedLog(const std::string& account)
{
    if (!running())
        return std::nullopt;
    return m_impl->call([&] { return m_impl->web->rootEndpoints().uploadedLog(account); });
}

// Pausing holds the dispatcher's work, yet resume, heldWork and heldRequests also go through
// m_impl->call. Calls made that way must therefore keep running while paused, or nothing could
// ever resume the service.
void Service::pause()
{
    if (running())
        m_impl->call([&] { m_impl->dispatcher.pause(); });
}

size_t Service::heldWork()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->dispatcher.held(); });
}

std::vector<std::string> Service::heldRequests()
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->dispatcher.heldNames(); });
}

std::vector<std::pair<std::string, std::string>> Service::requestsSeen()
{
    if (!running())
        return {};
    // The list is copied on the service's thread, so requests arriving meanwhile cannot change it
    // during the loop. Pairs are returned because Service.h names no WebApi type.
    return m_impl->call([&] {
        std::vector<std::pair<std::string, std::string>> seen;
        for (const WebApi::SeenRequest& request : m_impl->web->requestsSeen())
            seen.emplace_back(request.path, request.account);
        return seen;
    });
}

void Service::resume()
{
    if (running())
        m_impl->call([&] { m_impl->dispatcher.resume(); });
}

std::optional<std::string> Service::lastVerificationCode(const std::string& number)
{
    if (!running())
        return std::nullopt;
    return m_impl->call([&] { return m_impl->web->lastCodeFor(number); });
}

size_t Service::imUdpPeers()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->im->udpPeerCount(); });
}

size_t Service::queuedReplyBytes()
{
    if (!running())
        return 0;
    // Asked by the io object and not by one server, so the figure is not tied to a single
    // listener; heldBodyBytes does the same for request bodies.
    return m_impl->call([&] { return HttpServer::queuedReplyBytes(*m_impl->io); });
}

size_t Service::heldBodyBytes()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return HttpServer::heldBodyBytes(*m_impl->io); });
}

int64_t Service::smsBalance(const std::string& account)
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->web->smsGateway().balance(account); });
}

std::map<std::string, std::string> Service::uploadedContacts(const std::string& account)
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->web->contactUploads().uploadsOf(account); });
}

std::optional<std::pair<double, double>> Service::reportedLocation(const std::string& account)
{
    if (!running())
        return std::nullopt;
    return m_impl->call([&] { return m_impl->web->catalogue().reportedLocation(account); });
}

void Service::verifyNumberDisplay(const std::string& account)
{
    if (running())
        m_impl->call([&] { m_impl->web->catalogue().verifyNumberDisplay(account); });
}

// A balance set while the service is stopped is dropped, not remembered for the next start. The
// same holds for the other setters here, so start first and set afterwards.
void Service::setSmsBalance(const std::string& account, int64_t zorbit)
{
    if (running())
        m_impl->call([&] { m_impl->web->smsGateway().setBalance(account, zorbit); });
}

std::vector<std::pair<std::string, std::string>> Service::storeCredits()
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->web->pay().credits(); });
}

void Service::setReceiptUploadsDown(bool down)
{
    if (running())
        m_impl->call([&] { m_impl->web->pay().setReceiptUploadsDown(down); });
}

void Service::setReceiptSilence(PayEndpoints::ReceiptSilence silence)
{
    if (running())
        m_impl->call([&] { m_impl->web->pay().setReceiptSilence(silence); });
}

int Service::receiptUploads()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->web->pay().receiptUploads(); });
}

void Service::approveDeferredPurchases()
{
    if (running())
        m_impl->call([&] { m_impl->web->pay().approveDeferred(); });
}

bool Service::receiveSms(const std::string& fromNumber, const std::string& body)
{
    if (!running())
        return false;
    return m_impl->call([&] { return m_impl->web->receiveSms(fromNumber, body); });
}

std::optional<std::string> Service::headImageOf(const std::string& account)
{
    if (!running())
        return std::nullopt;
    return m_impl->call([&] { return m_impl->web->headImages().headImageOf(account); });
}

void Service::setHeadPicture(const std::string& account, std::string pngBytes)
{
    // The move empties this method's own parameter, captured by reference, so the picture is not
    // copied into the lambda. The lambda must run no more than once, since a second run would find
    // the bytes gone.
    if (running())
        m_impl->call([&] { m_impl->web->friendships().setHeadImage(account, std::move(pngBytes)); });
}

int Service::headPictureRequests(const std::string& account)
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->web->friendships().headImageRequests(account); });
}

std::optional<ProfileDetails> Service::profileDetails(const std::string& account)
{
    if (!running())
        return std::nullopt;
    return m_impl->call([&] { return m_impl->web->profiles().details(account); });
}

void Service::addAlbumPicture(const std::string& account, std::string bytes, const std::string& description)
{
    if (!running())
        return;
    m_impl->call([&] { m_impl->web->albums().addPicture(account, std::move(bytes), description); });
}

int Service::signedWebPageRequests()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->web->webPages().signedPageRequests(); });
}

// Has no effect before start, so a test that depends on the setting makes it after the service
// runs and before the call is placed.
void Service::setRelayAutoAnswer(bool on)
{
    if (running())
        m_impl->call([&] { m_impl->relay->setAutoAnswer(on); });
}

int Service::answerRelayCalls()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->relay->answerCalls(); });
}

int Service::clearRelayCalls(const std::string& reason)
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->relay->clearCalls(reason); });
}

size_t Service::relayCalls()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->relay->activeCalls(); });
}

uint64_t Service::relayPingEchoes()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->relay->pingEchoes(); });
}

std::string Service::relayDtmf()
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->relay->dtmfDigits(); });
}

// Applies to the next callback start, so it must be set before the client asks for one. A non-zero
// code replaces the started callback, while code 0 with a message still starts it and adds a
// session to callbackSessions.
void Service::setCallbackReply(int code, const std::string& message)
{
    if (running())
        m_impl->call([&] { m_impl->web->callbacks().setNextStartReply(code, message); return 0; });
}

std::vector<CallbackSession> Service::callbackSessions()
{
    if (!running())
        return {};
    return m_impl->call([&] { return m_impl->web->callbacks().sessions(); });
}

// Counts the media relays between two clients, held by callMedia; calls over the VoIP relay are
// counted apart, by relayCalls. Zero also stands for a stopped service.
size_t Service::callMediaRelays()
{
    if (!running())
        return 0;
    return m_impl->call([&] { return m_impl->callMedia->openCount(); });
}

}
