/*
 * Answers the client's HTTP requests by path: sign-up, login codes and server lists are handled
 * here, and the other paths are offered in turn to the endpoint objects WebApi owns, the catalogue
 * last. The sign-up steps span several requests and share three members. m_codes holds codes sent
 * to a number, m_randCodes holds one-key codes waiting for their text, and m_provenNumbers holds
 * numbers that passed either check until registerAccount uses them up. The constructor also ties
 * the endpoint objects together with callbacks, so that a badge, an ad setting or a head image
 * kept by one shows in the answers of another.
 */
#include "testing/service/WebApi.h"

#include "platform/foundation/Log.h"
#include "testing/service/AccountEndpoints.h"
#include "testing/service/CallbackEndpoints.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/WebApiCatalogue.h"
#include "testing/service/AddressBookBackups.h"
#include "testing/service/ContactUploads.h"
#include "testing/service/Directory.h"
#include "testing/service/DiscoveryEndpoints.h"
#include "testing/service/TrueHeartEndpoints.h"
#include "testing/service/PayEndpoints.h"
#include "testing/service/HeadImageEndpoints.h"
#include "testing/service/ProfileEndpoints.h"
#include "testing/service/WalletPages.h"
#include "testing/service/WebPageEndpoints.h"
#include "testing/service/SettingsEndpoints.h"
#include "testing/service/SmsInbox.h"
#include "testing/service/RootEndpoints.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/WireConstants.h"

#include <algorithm>
#include <ctime>

#include <openssl/rand.h>

namespace murrex::testing {

using web::kBadSignature;
using web::param;
using web::sameDigest;

namespace {

// The service's sign-up number, to which the one-key sign-up sends its SMS
// (the configuration names it); the other is where the phones send when no
// configuration has come yet.
constexpr const char* kSignUpNumber = "10690000888";
constexpr const char* kSecondSignUpNumber = "10690000999";
// Goes out as "show_number" in the distributor's answer.
constexpr const char* kServiceLine = "4008001234";

// A colon in the host means an IPv6 address, which needs brackets before a port can follow: "::1"
// with port 8080 becomes "[::1]:8080". Names and IPv4 addresses pass unchanged.
std::string bracketedHost(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

HttpResponse reply(std::vector<std::pair<std::string, std::string>> tags) { return { 200, "text/xml; charset=utf-8", taggedReply(tags) }; }

// A refusal still has HTTP status 200; the client learns of it from retVal. The handlers below use
// "0" for success, so a refusal needs another code.
HttpResponse refusal(int code, const std::string& message)
{
    return reply({ { "retVal", std::to_string(code) }, { "msg", message } });
}

// Length is counted in bytes and the letters are ASCII ones. "abc_12" passes with six characters,
// while "abc-12" fails on the hyphen and "abc12" on its length.
bool isValidPassword(const std::string& password)
{
    if (password.size() < 6 || password.size() > 12)
        return false;
    for (char c : password) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok)
            return false;
    }
    return true;
}

}

// The order of the members in the header decides the order of construction, not this list. The
// catalogue has to come before the uploads, discovery, payments and profiles, which are handed its
// friendships or SMS gateway. The callbacks capture this and look up their target when called, so
// they may name members that are built later. The clock must be callable already, since the
// catalogue asks it for the time while it is built.
WebApi::WebApi(AccountStore& store, Clock clock)
    : m_store(store)
    , m_clock(std::move(clock))
    , m_catalogue(std::make_unique<WebApiCatalogue>(store, m_clock, [this](const std::string& number) { return lastCodeFor(number); }))
    , m_account(std::make_unique<AccountEndpoints>(store, [this](const std::string& number, const std::string& code) { return takeCode(number, code); }))
    , m_callbacks(std::make_unique<CallbackEndpoints>(store))
    , m_backups(std::make_unique<AddressBookBackups>(store))
    , m_directory(std::make_unique<Directory>(store))
    , m_heads(std::make_unique<HeadImageEndpoints>(store))
    , m_rootEndpoints(std::make_unique<RootEndpoints>(store))
    , m_contactUploads(std::make_unique<ContactUploads>(store, m_catalogue->friendships()))
    , m_discovery(std::make_unique<DiscoveryEndpoints>(store, m_clock, &m_catalogue->friendships()))
    , m_trueHeart(std::make_unique<TrueHeartEndpoints>(store, m_clock))
    , m_pay(std::make_unique<PayEndpoints>(store, m_catalogue->smsGateway(), m_clock))
    , m_profiles(std::make_unique<ProfileEndpoints>(store, m_catalogue->friendships(), [this] {
        // The profile endpoints get the current year in the local time zone. tm_year counts from
        // 1900, so 125 becomes 2025.
        std::time_t now = static_cast<std::time_t>(m_clock());
        std::tm local {};
        localtime_r(&now, &local);
        return local.tm_year + 1900;
    }))
    , m_webPages(std::make_unique<WebPageEndpoints>(store))
    , m_walletPages(std::make_unique<WalletPages>(store, *m_catalogue, m_clock))
{
    // What an account holds: what it bought, and the badges it wears (the
    // ones its profile shows), so that the balance's service list and the
    // profile never disagree.
    m_catalogue->setPrivilegeSource([this](const std::string& account) {
        // Bought names come first, then the worn badges that are not listed yet. An account that
        // bought "vip" and wears red and vip gets "vip", "red", with no second "vip".
        std::vector<std::string> names = m_pay->privileges(account);
        const MemberBadges worn = m_catalogue->friendships().badges(account);
        for (auto [name, on] : { std::pair { "blue", worn.blue == "1" }, std::pair { "red", worn.red == "1" },
                 std::pair { "yellow", worn.yellow != 0 }, std::pair { "vip", worn.vip != 0 } })
            if (on && std::find(names.begin(), names.end(), name) == names.end())
                names.emplace_back(name);
        return names;
    });
    m_catalogue->friendships().setPublicDetailsSource([this](const std::string& account) { return m_profiles->publicDetails(account); });
    // The receive source set next reads m_settings when it is called, so this object must exist
    // before the first balance request.
    m_settings = std::make_unique<SettingsEndpoints>(store, m_catalogue->smsGateway());
    // The balance's answer says the account's own ad setting.
    m_catalogue->setReceiveSource([this](const std::string& account) {
        // An account that has not chosen counts as receiving ads: no flag gives true, a stored 0
        // gives false, and another number gives true.
        const std::optional<int> flag = m_settings->receiveFlag(account);
        return !flag || *flag != 0;
    });
    // A new head image goes out with the profile and in the friend lists.
    m_heads->setUploadListener([this](const std::string& account, const std::string& small, const std::string& large,
                                   const std::string& jpeg) {
        // The profile takes the two addresses, while the friendships take the JPEG bytes
        // themselves. Leaving out one call would make the profile and the friend lists show
        // different pictures.
        m_profiles->setHeadAddresses(account, small, large);
        m_catalogue->friendships().setHeadImage(account, jpeg);
    });
}

// Defined here and not in the header, because the header merely declares the endpoint classes and
// unique_ptr needs their full definitions to delete them.
WebApi::~WebApi() = default;

std::vector<WebComplaint> WebApi::complaints() const
{
    return m_catalogue->complaints();
}

// This reference, like those of the accessors below, leads to an object that lives inside WebApi
// or its catalogue, so a caller must not keep it longer than the WebApi.
Friendships& WebApi::friendships()
{
    return m_catalogue->friendships();
}

Albums& WebApi::albums()
{
    return m_catalogue->albums();
}

SmsGateway& WebApi::smsGateway()
{
    return m_catalogue->smsGateway();
}

Clusters& WebApi::clusters()
{
    return m_catalogue->clusters();
}

WebApiCatalogue& WebApi::catalogue()
{
    return *m_catalogue;
}

void WebApi::addReceivedGift(const std::string& sender, const std::string& recipient, int64_t giftId)
{
    m_catalogue->addReceivedGift(sender, recipient, giftId);
}

AddressBookBackups& WebApi::backups()
{
    return *m_backups;
}

SettingsEndpoints& WebApi::settings()
{
    return *m_settings;
}

PayEndpoints& WebApi::pay()
{
    return *m_pay;
}

DiscoveryEndpoints& WebApi::discovery()
{
    return *m_discovery;
}

RootEndpoints& WebApi::rootEndpoints()
{
    return *m_rootEndpoints;
}

// This list is for showing what is served and takes no part in routing. A path added to handle or
// to an endpoint class must be added to the matching list too, or the listing and the tests miss
// it.
std::vector<std::string> WebApi::paths()
{
    // These eight are the paths handle dispatches to methods of this class; the rest come from the
    // endpoint classes.
    std::vector<std::string> served { "user/login.php", "usernew/reg_send_code.php", "usernew/verify.php",
        "user/register.php", "user/login_send_rcode.php", "user/sms_verify.php", "distributer/abc.php",
        "distributer/imlist.php" };
    for (auto& path : WebApiCatalogue::paths())
        served.push_back(path);
    for (auto& path : AccountEndpoints::paths())
        served.push_back(path);
    served.push_back(CallbackEndpoints::kPath);
    for (auto& path : AddressBookBackups::paths())
        served.push_back(path);
    for (auto& path : RootEndpoints::paths())
        served.push_back(path);
    for (auto& path : Directory::paths())
        served.push_back(path);
    for (auto& path : HeadImageEndpoints::paths())
        served.push_back(path);
    for (auto& path : ContactUploads::paths())
        served.push_back(path);
    for (auto& path : DiscoveryEndpoints::paths())
        served.push_back(path);
    for (auto& path : PayEndpoints::paths())
        served.push_back(path);
    for (auto& path : ProfileEndpoints::paths())
        served.push_back(path);
    for (auto& path : WalletPages::paths())
        served.push_back(path);
    for (auto& path : WebPageEndpoints::paths())
        served.push_back(path);
    for (auto& path : SettingsEndpoints::paths())
        served.push_back(path);
    for (auto& path : TrueHeartEndpoints::paths())
        served.push_back(path);
    return served;
}

TrueHeartEndpoints& WebApi::trueHeart()
{
    return *m_trueHeart;
}

// Tries the fixed paths first and then asks the endpoint objects one after another. An object
// returns no value for a path it does not serve, and the first answer ends the search, so for a
// path served by two objects the earlier one wins.
HttpResponse WebApi::handle(const HttpRequest& request)
{
    // This has to come before the parameters are parsed, because the distributor reads its Base64
    // value from the raw text. Such requests are not entered in m_seen either.
    if (request.path == "distributer/abc.php")
        return distributor(request);
    // Values from the address win over the body: emplace leaves a key alone that is already there.
    // With "type=sms" in the query and "type=audio" in the body, the handlers see "sms".
    Params p = parseQuery(request.query);
    // Form posts carry the same parameters in the body.
    if (request.method == "POST")
        for (auto& [key, value] : parseQuery(request.body))
            p.emplace(key, value);
    const std::string& path = request.path;
    // Dropping the oldest entry before adding the new one keeps the log at kRequestsKept entries
    // at most.
    if (m_seen.size() == kRequestsKept)
        m_seen.pop_front();
    auto sender = p.find("username");
    m_seen.push_back({ path, sender == p.end() ? std::string() : sender->second });
    if (path == "user/login.php")
        return login(p);
    if (path == "usernew/reg_send_code.php")
        return sendRegistrationCode(p);
    if (path == "usernew/verify.php")
        return verifyRegistrationCode(p);
    if (path == "user/register.php")
        return registerAccount(p);
    if (path == "user/login_send_rcode.php")
        return sendLoginCode(p);
    if (path == "user/sms_verify.php")
        return verifySms(p);
    if (path == "distributer/imlist.php")
        return imServerList(p);
    // The base address ends in a slash, so an endpoint can append a relative path to it. It is
    // built from m_ports per request and so follows a later setAdvertisedPorts.
    if (auto answer = m_profiles->handle(path, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    if (auto answer = m_account->handle(path, p))
        return *answer;
    if (auto answer = m_callbacks->handle(path, p))
        return *answer;
    if (auto answer = m_backups->handle(path, p))
        return *answer;
    if (auto answer = m_directory->handle(request, p))
        return *answer;
    if (auto answer = m_rootEndpoints->handle(request, p))
        return *answer;
    if (auto answer = m_contactUploads->handle(request, p))
        return *answer;
    if (auto answer = m_heads->handle(request, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    if (auto answer = m_discovery->handle(request, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    if (auto answer = m_walletPages->handle(request, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    if (auto answer = m_webPages->handle(request, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    if (auto answer = m_settings->handle(request, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    if (auto answer = m_trueHeart->handle(request, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    if (auto answer = m_pay->handle(request, p, "http://" + bracketedHost(m_ports.host) + ":" + std::to_string(m_ports.http) + "/"))
        return *answer;
    // The catalogue takes the ports instead of a finished address and builds the address itself.
    if (auto answer = m_catalogue->handle(request, p, m_ports))
        return *answer;
    platform::logInfo("service", "web: no endpoint " + path);
    return { 404, "text/xml; charset=utf-8", taggedReply({ { "retVal", "404" }, { "msg", "接口不存在" } }) };
}

// A new code replaces the one sent before, so just the latest code of a number works. It is stored
// before the listener runs, so a listener that calls lastCodeFor already gets the new code.
std::string WebApi::issueCode(const std::string& number)
{
    std::string code = newCode();
    m_codes[number] = code;
    if (m_codeListener)
        m_codeListener(number, code);
    return code;
}

// AccountEndpoints reaches this through the callback given in the constructor. A wrong code leaves
// the stored one in place, so the user can try again; a match erases it.
bool WebApi::takeCode(const std::string& number, const std::string& code)
{
    auto it = m_codes.find(number);
    if (it == m_codes.end() || code.empty() || !sameDigest(it->second, code))
        return false;
    m_codes.erase(it);
    return true;
}

// Used for codes the service sends and for one-key codes the user sends in.
std::string WebApi::newCode()
{
    if (!m_fixedCode.empty())
        return m_fixedCode;
    uint32_t value = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
    // The remainder lies between 0 and 899999, so the sum has six digits and no leading zero. A
    // value of 1234567 leaves 334567 and gives "434567".
    std::string code = std::to_string(100000 + value % 900000);
    return code;
}

// An unknown account and a wrong password get the same refusal. The push token is passed on after
// the login was accepted, so a failed login cannot change it.
HttpResponse WebApi::login(const Params& p)
{
    std::string account = param(p, "username");
    if (account.empty() || !m_store.find(account) || !m_store.checkHttpLogin(account, param(p, "pwd")))
        return refusal(1, "用户名或密码错误");
    // The count of logins from before this one; zero marks the first and sets "isnew" to "1".
    int before = m_store.noteHttpLogin(account);
    if (m_pushToken)
        m_pushToken(account, param(p, "token"));
    return reply({ { "retVal", "0" }, { "cmd", "0" }, { "msg", "登录成功" }, { "ip", m_ports.host },
        { "upmarke", "0" }, { "approve", "1" }, { "isnew", before == 0 ? "1" : "0" } });
}

// Starts one of two sign-ups. For "akey" the answer hands out a code that the user texts to the
// service, and verifySms finds it later. For "sms" and "audio" the service sends the code, and
// verifyRegistrationCode checks it; these two differ just in the message shown.
HttpResponse WebApi::sendRegistrationCode(const Params& p)
{
    std::string number = param(p, "username");
    std::string type = param(p, "type");
    // The order of the fields is part of the signature, and they are joined without separators.
    // The client must hash the same text, so a change here breaks its requests.
    std::string fields = number + param(p, "udid") + param(p, "imei") + param(p, "mac") + param(p, "imsi") + type;
    std::string expected = md5Hex(md5Hex(fields)
        + registrationCodeConstant());
    if (!sameDigest(expected, param(p, "pwd")))
        return refusal(100, kBadSignature);
    if (type == "akey") {
        std::string code = newCode();
        // The empty text means that no SMS has come yet; receiveSms puts the sender's number
        // there. The number checks below do not apply to this branch, since the sender of the SMS
        // decides the number.
        m_randCodes[code] = "";
        return reply({ { "retVal", "0" }, { "msg", "请发送短信完成注册" }, { "randcode", code } });
    }
    if (type != "sms" && type != "audio")
        return refusal(100, "不支持的验证方式");
    if (auto refused = refusedUserNumber(number))
        return refusal(100, *refused);
    if (m_store.find(number))
        return refusal(101, "该号码已注册");
    issueCode(number);
    platform::logInfo("service", "web: verification code sent to " + number + " by " + type);
    return reply({ { "retVal", "0" }, { "msg", type == "sms" ? "验证码已发送" : "请注意接听语音电话" } });
}

// The second step of the "sms" and "audio" sign-up: a matching code moves the number from m_codes
// to m_provenNumbers, where registerAccount looks for it. A wrong code changes nothing.
HttpResponse WebApi::verifyRegistrationCode(const Params& p)
{
    std::string number = param(p, "username");
    std::string code = param(p, "code");
    std::string expected = md5Hex(md5Hex(number + param(p, "udid") + code)
        + registrationVerifyConstant());
    if (!sameDigest(expected, param(p, "pwd")))
        return refusal(100, kBadSignature);
    auto it = m_codes.find(number);
    if (it == m_codes.end() || code.empty() || it->second != code)
        return refusal(1, "验证码错误");
    m_codes.erase(it);
    m_provenNumbers.insert(number);
    return reply({ { "retVal", "0" }, { "msg", "验证成功" } });
}

// The last step of both sign-ups. The refusals for a registered, unproven or unacceptable number
// come before the password rule, so the user hears of the password when the number is in order.
HttpResponse WebApi::registerAccount(const Params& p)
{
    std::string number = param(p, "username");
    std::string password = param(p, "passwd");
    std::string allowed = param(p, "allowed_contacts");
    std::string stamp = param(p, "stamp");
    std::string expected
        = md5Hex(number + password + allowed + stamp + registerConstant());
    if (!sameDigest(expected, param(p, "pwd")))
        return refusal(100, kBadSignature);
    if (m_store.find(number))
        return refusal(101, "该号码已注册");
    // The request carries no code, so the number must have passed a code
    // check of this service before.
    if (!m_provenNumbers.contains(number))
        return refusal(100, "请先验证手机号码");
    if (auto refused = refusedUserNumber(number))
        return refusal(100, *refused);
    if (!isValidPassword(password))
        return refusal(100, "密码为6到12位字母、数字或下划线");
    if (!m_store.create(number, password, number))
        return refusal(100, "注册失败");
    // The proof is used up after the account exists. A refused password leaves it in place, and
    // the user can send another without a new code.
    m_provenNumbers.erase(number);
    platform::logInfo("service", "web: registered " + number);
    if (m_registered)
        m_registered(number);
    return reply({ { "retVal", "0" }, { "msg", "注册成功" } });
}

// Sends a code to a number that already has an account, the opposite condition of
// sendRegistrationCode. The code goes into the same m_codes, so it replaces a sign-up code still
// waiting there.
HttpResponse WebApi::sendLoginCode(const Params& p)
{
    std::string number = param(p, "username");
    std::string type = param(p, "type");
    std::string stamp = param(p, "stamp");
    std::string expected = md5Hex(number + param(p, "udid") + type + stamp
        + voiceCodeConstant());
    if (!sameDigest(expected, param(p, "pwd")))
        return refusal(100, kBadSignature);
    if (!m_store.find(number))
        return refusal(100, "该号码未注册");
    issueCode(number);
    return reply({ { "retVal", "0" }, { "msg", type == "audio" ? "请注意接听语音电话" : "验证码已发送" } });
}

const char* WebApi::signUpNumber() { return kSignUpNumber; }

// The client asks here whether its one-key text has arrived. The answer is 1 for an unknown code,
// 2 while the text is still missing, 101 when the sender already has an account, and 0 when the
// number is proven and can register.
HttpResponse WebApi::verifySms(const Params& p)
{
    // Texts that reached the sign-up number since the last look.
    for (const auto& sms : takeInboxSms(m_smsInbox))
        for (const char* number : { kSignUpNumber, kSecondSignUpNumber })
            if (std::find(sms.to.begin(), sms.to.end(), number) != sms.to.end()) {
                // The break after this call keeps a text addressed to both sign-up numbers from
                // being handled twice.
                receiveSms(sms.from, sms.body);
                break;
            }
    std::string code = param(p, "randcode");
    std::string stamp = param(p, "stamp");
    std::string expected
        = md5Hex(code + stamp + smsVerifyConstant());
    if (!sameDigest(expected, param(p, "pwd")))
        return refusal(100, kBadSignature);
    auto it = m_randCodes.find(code);
    if (it == m_randCodes.end())
        return refusal(1, "验证码无效");
    if (it->second.empty())
        return refusal(2, "尚未收到短信");
    // A copy is needed: erasing the entry below destroys the stored text, and the reply still
    // names the number.
    std::string number = it->second;
    if (m_store.find(number))
        return reply({ { "retVal", "101" }, { "msg", "您输入的号已经注册,请直接登陆" }, { "username", number } });
    m_provenNumbers.insert(number);
    m_randCodes.erase(it);
    return reply({ { "retVal", "0" }, { "msg", "验证通过" }, { "username", number } });
}

std::optional<std::string> WebApi::lastCodeFor(const std::string& number) const
{
    auto it = m_codes.find(number);
    if (it == m_codes.end())
        return std::nullopt;
    return it->second;
}

// Links a texted code to its sender. The result is false when the code was not handed out or the
// sender's number is refused; refusedUserNumber returns a reason then, so a value there means no.
bool WebApi::receiveSms(const std::string& fromNumber, const std::string& body)
{
    // What remains after cutting the prefix and the do-not-edit note is the code:
    // "murrex:434567(请勿修改)" becomes "434567". Both parts are optional, so a bare "434567" works as
    // well.
    std::string code = body;
    if (code.rfind("murrex:", 0) == 0)
        code.erase(0, 7);
    if (auto mark = code.find("(请勿修改)"); mark != std::string::npos)
        code.erase(mark);
    auto it = m_randCodes.find(code);
    if (it == m_randCodes.end() || refusedUserNumber(fromNumber))
        return false;
    it->second = fromNumber;
    return true;
}

// The client's starting point: it sends a signed "sid" and learns the web address, the VOIP server
// and the configuration. The ISSUE address in the answer leads on to imServerList.
HttpResponse WebApi::distributor(const HttpRequest& request)
{
    // The form value is Base64 sent as it is: "+" stays a plus.
    std::string sid;
    // The body is searched first and the query is used when the body has no "sid=". In
    // "sid=YWJj&v=1" the value starts at 4 and the "&" is at 8, which leaves the four characters
    // "YWJj".
    for (const std::string* source : { &request.body, &request.query }) {
        auto pos = source->find("sid=");
        if (pos == std::string::npos)
            continue;
        auto end = source->find('&', pos);
        sid = percentDecode(source->substr(pos + 4, end == std::string::npos ? std::string::npos : end - pos - 4), false);
        break;
    }
    auto plain = base64Decode(sid);
    std::vector<std::string> fields;
    if (plain) {
        // Splits at "#" and keeps empty fields, since the signature check goes by position. "a#b#"
        // gives "a", "b" and an empty third field; the "<=" lets the loop reach that last one.
        size_t start = 0;
        while (start <= plain->size()) {
            size_t end = plain->find('#', start);
            if (end == std::string::npos)
                end = plain->size();
            fields.push_back(plain->substr(start, end - start));
            start = end + 1;
        }
    }
    // The size test must stay in front, because the signature check reads fields 0, 1 and 5. Text
    // that was not valid Base64 leaves the list empty and is refused here as well.
    if (fields.size() < 7 || !sameDigest(distributorSignature(fields[0], fields[1]), fields[5]))
        return refusal(1, kBadSignature);
    std::string host = m_ports.host;
    std::string http = std::to_string(m_ports.http);
    std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<voip>\n";
    body += std::string("<show_number>") + kServiceLine + "</show_number>\n";
    body += "<server type=\"ISSUE\"><ip>" + host + "</ip><port>" + http + "</port><url>http://" + host + ":" + http
        + "/distributer/imlist.php?username=</url></server>\n";
    body += "<server type=\"VOIP\"><ip>" + base64Encode(scrambleIp(host)) + "</ip><port>"
        + std::to_string(m_ports.voipTcp) + "</port></server>\n";
    // Either an address or a message is enough to announce an update.
    bool update = !m_updateUrl.empty() || !m_updateMessage.empty();
    body += std::string("<server type=\"config\"><update>") + (update ? "1" : "0") + "</update><downurl>" + m_updateUrl
        + "</downurl><desc>" + m_updateMessage + "</desc><showme>" + (m_showMe ? "1" : "0") + "</showme>"
        + "<showsns>1</showsns><recharge>1</recharge><authentication>1,2,3</authentication>";
    body += std::string("<msm>") + kSignUpNumber + "</msm>";
    for (const char* tag : { "ad_limei", "ad_duomeng", "ad_dianru", "ad_youmi", "ad_aipu", "banner_google",
             "banner_duomeng", "banner_custome" })
        body += std::string("<") + tag + ">0</" + tag + ">";
    body += "<ischinaip>0</ischinaip><show_exchange>0</show_exchange></server>\n</voip>\n";
    return { 200, "text/xml; charset=utf-8", body };
}

// Every account gets the same list: this service has one IM server.
HttpResponse WebApi::imServerList(const Params&)
{
    // The ":0" is added after the scrambling and before the Base64 step. The real ports stand in
    // the udp and tcp elements.
    std::string ip = base64Encode(scrambleIp(m_ports.host) + ":0");
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><server ip=\"" + ip + "\"><udp port=\""
        + std::to_string(m_ports.imUdp) + "\"/><tcp port=\"" + std::to_string(m_ports.imTcp) + "\"/></server></root>\n";
    return { 200, "text/xml; charset=utf-8", body };
}

}
