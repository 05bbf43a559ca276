/*
 * Answers the requests for chat media, SMS, gifts, scenes, number display, balances, sharing and
 * banner ads, after Friendships, Clusters and Albums have declined the path. The handlers that
 * change something check the signature first, then the values, and store last, so a refused
 * request leaves the state as it was. SMS and gifts spend one Zorbit balance held by m_sms, which
 * the wallet and the count query report. Number display runs in steps: displayVerify proves the
 * number, displaySet switches the display, and countQuery lists it as a service. State is kept in
 * members, and callbacks supply what other endpoint objects know.
 */
#include "testing/service/WebApiCatalogue.h"

#include "testing/service/GiftShop.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/SigningConstants.h"
#include "platform/foundation/Log.h"
#include "testing/service/AccountStore.h"
#include "testing/service/Digest.h"
#include "testing/service/FormParts.h"
#include "testing/service/Friendships.h"
#include "testing/service/ServiceReplies.h"
#include "testing/service/TeaText.h"
#include "testing/service/TinyPng.h"
#include "testing/service/WebPageEndpoints.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <ctime>

namespace murrex::testing {

namespace {

using Params = WebApiCatalogue::Params;
using namespace web;

// The stored name's extension: letters and digits, at most four; else "dat".
std::string safeExtension(const std::string& fileName)
{
    // "photo.JPG" gives "jpg"; "photo", "photo." and "photo.jpeg2" give "dat". The extension ends
    // up in the stored id, from which contentTypeOf later picks the type for the download.
    auto dot = fileName.rfind('.');
    std::string ext = dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
    bool ok = !ext.empty() && ext.size() <= 4
        && std::all_of(ext.begin(), ext.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (!ok)
        return "dat";
    std::transform(ext.begin(), ext.end(), ext.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Looks at the text after the last dot. The "dat" of safeExtension is not in the table and so is
// served as plain bytes.
std::string contentTypeOf(const std::string& id)
{
    static const std::map<std::string, std::string> kinds { { "png", "image/png" }, { "jpg", "image/jpeg" },
        { "jpeg", "image/jpeg" }, { "gif", "image/gif" }, { "amr", "audio/amr" }, { "mp4", "video/mp4" },
        { "caf", "audio/x-caf" }, { "wav", "audio/wav" } };
    auto it = kinds.find(id.substr(id.rfind('.') + 1));
    return it == kinds.end() ? "application/octet-stream" : it->second;
}

// "http://host:port/" of the web API as the distributor advertises it.
std::string baseAddress(const AdvertisedPorts& ports)
{
    // An IPv6 host needs brackets so that its colons are not taken for the port's.
    std::string host = ports.host.find(':') != std::string::npos ? "[" + ports.host + "]" : ports.host;
    return "http://" + host + ":" + std::to_string(ports.http) + "/";
}

}

// Clusters and albums are handed *m_friendships, so the friendships must be constructed before
// them. The scenes are fixed here: an id, a title, two background colours and the tips shown on
// entering.
WebApiCatalogue::WebApiCatalogue(AccountStore& store, std::function<int64_t()> clock, CodeSource codeFor)
    : m_store(store)
    , m_clock(std::move(clock))
    , m_codeFor(std::move(codeFor))
    , m_friendships(std::make_unique<Friendships>(store))
    , m_clusters(std::make_unique<Clusters>(store, *m_friendships))
    , m_albums(std::make_unique<Albums>(store, *m_friendships))
    , m_scenes({ { 1, "同城交友", 0xfde3c8, 0xf6a04d, { "欢迎来到同城交友", "请文明聊天" } },
          { 2, "音乐达人", 0xd4effc, 0x5ec2f2, { "分享你喜欢的歌" } } })
{
    // Taken once, so the banner list keeps one date for the life of this object, and bannerAds can
    // recognise it when a client sends it back.
    m_adsModified = httpDate(m_clock());
    // Albums already holds a reference to the friendships, so the way back is a callback set once
    // both exist. It tells whether an account has photos.
    m_friendships->setAlbumSource([this](const std::string& account) { return !m_albums->albumOf(account).empty(); });
}

// Names what handle serves but does not route; a new branch or table entry there needs its path
// here too.
std::vector<std::string> WebApiCatalogue::paths()
{
    std::vector<std::string> served { "media/upload.php", "media/file.php", "sms/index.php", "sns/send_gift_v3.php",
        "sns/complain.php", "settings/func_check.php", "user/setting.php", "sns/mygifts.php",
        "sns/scene.php", "sns/scene_background.php", "sns/set_status.php", "user/touchuan_verify_status.php",
        "user/verify_touchuan.php", "user/set_touchuan.php", "user/get_status_api.php", "user/getcount_api.php",
        "mobileapi/mini/up_openid.php", "sns/location.php",
        "sms/share_wxurl.php", "mini/get_game_uptime.php", "mini/partner_app.php", "mini/ad_list.php", "mini/ad_page.php",
        "sns/gift_list.php", "sns/gift_image.php", "user/mycredits.php", "mini/share_icon.php" };
    for (auto& path : Friendships::paths())
        served.push_back(path);
    for (auto& path : Clusters::paths())
        served.push_back(path);
    for (auto& path : Albums::paths())
        served.push_back(path);
    return served;
}

// Friendships, clusters and albums come first, then the paths that need the ports, the request or
// a fixed answer, and last the table of handlers that need just the parameters. No value means
// that the path is unknown here, which WebApi turns into its 404 answer.
std::optional<HttpResponse> WebApiCatalogue::handle(const HttpRequest& request, const Params& p, const AdvertisedPorts& ports)
{
    if (auto answer = m_friendships->handle(request, p, baseAddress(ports)))
        return answer;
    if (auto answer = m_clusters->handle(request, p, baseAddress(ports)))
        return answer;
    if (auto answer = m_albums->handle(request, p, baseAddress(ports)))
        return answer;
    const std::string& path = request.path;
    if (path == "media/upload.php")
        return upload(request, ports);
    if (path == "media/file.php")
        return download(p);
    if (path == "sms/share_wxurl.php")
        return shareTexts(p, ports);
    if (path == "mini/ad_list.php")
        return bannerAds(request, p, ports);
    // The parameter "k" of the share links is ignored: they all get the same picture.
    if (path == "mini/share_icon.php")
        return HttpResponse { 200, "image/png", badgePng(120, 0x2a8cff) };
    // The position goes through number and back to text, so the page receives digits and not the
    // raw parameter.
    if (path == "mini/ad_page.php")
        return HttpResponse { 200, "text/html; charset=utf-8", bannerPageBody(std::to_string(number(param(p, "position"))), baseAddress(ports)) };
    if (path == "sns/gift_list.php")
        return giftList(p, ports);
    if (path == "sns/gift_image.php")
        return giftImage(p);
    if (path == "sns/send_gift_v3.php")
        return sendGift(p, ports);
    if (path == "sns/mygifts.php")
        return giftsReceived(p, ports);
    if (path == "user/mycredits.php")
        return wallet(p);
    if (path == "sns/scene.php")
        return scene(p, ports);
    if (path == "sns/scene_background.php")
        return sceneBackground(p);
    if (path == "mini/get_game_uptime.php")
        return gameCentre(p, ports);
    if (path == "mini/partner_app.php")
        return HttpResponse { 200, "text/html; charset=utf-8",
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Murrex企业版</title></head>"
            "<body><h3>Murrex企业版</h3><p>每天签到赚Zorbit。</p></body></html>" };
    using Handler = HttpResponse (WebApiCatalogue::*)(const Params&);
    // Built on the first call and shared by later ones. A handler that needs the ports or the
    // request does not fit this signature and gets a branch above instead.
    static const std::map<std::string, Handler> handlers {
        { "sms/index.php", &WebApiCatalogue::sendSms },
        { "sns/complain.php", &WebApiCatalogue::complaint },
        { "settings/func_check.php", &WebApiCatalogue::functionCheck },
        { "user/setting.php", &WebApiCatalogue::userSetting },
        { "sns/set_status.php", &WebApiCatalogue::sceneVisibility },
        { "user/touchuan_verify_status.php", &WebApiCatalogue::displayStatus },
        { "user/verify_touchuan.php", &WebApiCatalogue::displayVerify },
        { "user/set_touchuan.php", &WebApiCatalogue::displaySet },
        { "user/get_status_api.php", &WebApiCatalogue::userStatus },
        { "user/getcount_api.php", &WebApiCatalogue::countQuery },
        { "mobileapi/mini/up_openid.php", &WebApiCatalogue::deviceRegistration },
        { "sns/location.php", &WebApiCatalogue::location },
    };
    auto it = handlers.find(path);
    if (it == handlers.end())
        return std::nullopt;
    return (this->*(it->second))(p);
}

std::optional<std::string> WebApiCatalogue::signedAccount(const Params& p, std::string_view constant)
{
    return web::signedAccount(m_store, p, constant);
}

// No value means that the field named no usable user; the callers answer that with kNoUser.
std::optional<std::string> WebApiCatalogue::peerOf(const Params& p, const std::string& key, const std::string& account)
{
    return openPeer(m_store, param(p, key), account);
}

// The result is the refusal, so no value means success, the reverse of signedAccount. The two
// output texts are filled on success alone, and a caller must return the refusal before it uses
// them.
std::optional<HttpResponse> WebApiCatalogue::signedWithPeer(const Params& p, std::string_view constant, const std::string& key,
    std::string& account, std::string& peer)
{
    auto signer = signedAccount(p, constant);
    if (!signer)
        return refused(100, kBadSignature);
    auto named = peerOf(p, key, *signer);
    if (!named)
        return refused(1, kNoUser);
    account = *signer;
    peer = *named;
    return std::nullopt;
}

// The signed text is the account, the fields in the order given, the stamp and the family's
// constant. For displayVerify that is account + code + stamp + constant. The caller must list the
// fields in the client's order, or valid requests are refused.
std::optional<std::string> WebApiCatalogue::stampSigned(const Params& p, SignFamily family, const std::vector<std::string>& fields)
{
    std::string account = param(p, "username");
    std::string signedText = account;
    for (const auto& field : fields)
        signedText += field;
    signedText += param(p, "stamp") + signingConstant(family);
    if (account.empty() || !m_store.find(account) || !sameDigest(md5Hex(signedText), param(p, "pwd")))
        return std::nullopt;
    return account;
}

// An account without a key gives an empty text, which callers have to expect in place of a sealed
// one.
std::string WebApiCatalogue::sealFor(const std::string& account, const std::string& text)
{
    auto key = m_store.accountKey(account);
    return key ? teaSealHex(text, *key) : std::string();
}

// --- chat media

HttpResponse WebApiCatalogue::upload(const HttpRequest& request, const AdvertisedPorts& ports)
{
    // Header names are looked up in lower case here and in bannerAds, so the server has to store
    // them that way.
    auto type = request.headers.find("content-type");
    auto parts = parseMultipart(request.body, type == request.headers.end() ? std::string() : type->second);
    HttpResponse response;
    if (!parts) {
        response = refused(100, "请求格式错误");
    } else {
        // The signature and the media kind come from the form's own parts and not from the query.
        // When a plain field is repeated, the first one counts; of several files named
        // "attachment", the last one does.
        Params fields;
        // Points into parts, which therefore has to stay alive until the file is stored.
        const FormPart* file = nullptr;
        for (const auto& part : *parts) {
            if (part.isFile && part.name == "attachment")
                file = &part;
            else if (!part.isFile)
                fields.emplace(part.name, part.value);
        }
        std::string account = param(fields, "username");
        std::string media = param(fields, "media");
        // Account and salt are all that is hashed, so the signature of an account is the same for
        // each upload.
        std::string expected = md5Hex(account + signingSecret(SigningSecret::UploadSalt));
        if (account.empty() || !m_store.find(account) || !sameDigest(expected, param(fields, "pwd")))
            response = refused(100, kBadSignature);
        else if (media != "image" && media != "audio" && media != "video" && media != "gift")
            response = refused(100, "不支持的媒体类型");
        else if (!file || file->value.empty())
            response = refused(100, "没有上传文件");
        else if (m_mediaBytes + file->value.size() > kMediaCapacity)
            response = refused(100, "存储空间已满");
        else {
            // The clock has a resolution of a second, so the number of stored files is hashed too.
            // The same picture sent twice within one second thus gets two ids.
            std::string id = md5Hex(account + std::to_string(m_clock()) + std::to_string(m_media.size()) + file->value) + "."
                + safeExtension(file->fileName);
            // The running total is what the capacity test above compares. A file that fills the
            // space exactly is still taken; one byte more is refused.
            m_mediaBytes += file->value.size();
            m_media[id] = file->value;
            std::string url = baseAddress(ports) + "media/file.php?id=" + id;
            platform::logInfo("service", "web: stored " + media + " of " + account + " as " + id);
            response = tagged({ { "retVal", "0" }, { "msg", "上传成功" }, { "url", url } });
        }
    }
    // The raw post reads its reply until the connection closes.
    response.closeAfter = true;
    return response;
}

// Thumbnail requests ("&h=150&w=150&ratio=0") get the stored file as it is.
HttpResponse WebApiCatalogue::download(const Params& p)
{
    // The id is the whole key, extension included, as upload wrote it into the address. An unknown
    // one gets a real 404, since the caller expects a file and not tagged text.
    auto it = m_media.find(param(p, "id"));
    if (it == m_media.end())
        return { 404, "text/plain; charset=utf-8", "no such file" };
    return { 200, contentTypeOf(it->first), it->second };
}

// --- form posts

HttpResponse WebApiCatalogue::sendSms(const Params& p)
{
    auto account = signedAccount(p, signingConstant(SignFamily::SmsSend));
    if (!account)
        return refused(100, kBadSignature);
    // The receiver list arrives sealed with the account's own key, so it can be opened only after
    // the signature has told whose key to use.
    auto key = m_store.accountKey(*account);
    auto receivers = teaOpenHex(param(p, "receive"), *key);
    if (!receivers)
        return refused(1, "接收号码错误");
    std::vector<std::string> recipients;
    size_t start = 0;
    // Splits at commas, and one bad number refuses the whole message. If the first comma is at 11,
    // the first number is characters 0 to 10 and the next starts at 12. The minimum turns "no
    // comma" into the end of the text, which also ends the loop.
    while (start <= receivers->size()) {
        size_t comma = std::min(receivers->find(',', start), receivers->size());
        std::string to = receivers->substr(start, comma - start);
        if (!isPhoneNumber(to))
            return refused(1, "接收号码错误");
        recipients.push_back(to);
        start = comma + 1;
    }
    if (param(p, "cmd") != "send")
        return refused(1, "不支持的操作");
    if (param(p, "msg").empty())
        return refused(1, "短信内容不能为空");
    if (!m_sms.send(*account, recipients, param(p, "type"), param(p, "msg")))
        return refused(2, SmsGateway::kLowBalance);
    platform::logInfo("service", "web: SMS (" + param(p, "type") + ") from " + *account + " to "
        + std::to_string(recipients.size()) + " number(s)");
    return done("发送成功");
}

// A gift is charged once from the sender's Zorbit (the balance the free SMS
// use too); the receiver gets it as a chat message and, for a call screen,
// as a command.
HttpResponse WebApiCatalogue::sendGift(const Params& p, const AdvertisedPorts& ports)
{
    std::string account, peer;
    if (auto refusal = signedWithPeer(p, signingConstant(SignFamily::GiftSend), "buddy", account, peer))
        return *refusal;
    int64_t giftId = number(param(p, "giftid"));
    const ShopGift* gift = GiftShop::find(giftId);
    if (param(p, "media") != "gift" || !gift)
        return refused(1, "礼物不存在");
    // Checked before the balance, so a blocked sender is not charged and hears of the block even
    // with too little Zorbit.
    if (m_friendships->blocks(peer, account))
        return refused(1, "对方已将你加入黑名单");
    // A balance equal to the price is enough and leaves 0; with 12 Zorbit, a gift of 5 leaves 7.
    int64_t balance = m_sms.balance(account);
    if (balance < gift->price)
        return refused(208, wire::kGiftLowBalanceText);
    // Charged and recorded before delivery. Without a deliverer the gift still costs its price and
    // appears in giftsReceived. A negative scene number is recorded as 0.
    m_sms.setBalance(account, balance - gift->price);
    m_gifts.push_back({ account, peer, giftId, std::max<int64_t>(0, number(param(p, "sceneid"))), m_clock() });
    platform::logInfo("service", "web: gift " + std::to_string(giftId) + " from " + account + " to " + peer);
    if (m_giftDeliverer) {
        const std::string base = baseAddress(ports);
        // The two texts carry the same gift, one for each of the two uses named above.
        m_giftDeliverer(account, peer, GiftShop::messageText(3, *gift, base), GiftShop::messageText(4, *gift, base));
    }
    return done("赠送成功");
}

HttpResponse WebApiCatalogue::giftList(const Params& p, const AdvertisedPorts& ports)
{
    if (!signedAccount(p, signingConstant(SignFamily::Gifts)))
        return refused(100, kBadSignature);
    // The catalogue is its gift elements alone; only a refusal carries a code.
    return { 200, "text/xml; charset=utf-8", document(GiftShop::catalogueElements(baseAddress(ports))) };
}

HttpResponse WebApiCatalogue::giftImage(const Params& p)
{
    // Asked for by picture address, without a signature; giftsReceived puts such addresses into
    // its list.
    auto png = GiftShop::picture(number(param(p, "id")));
    if (!png)
        return { 404, "text/plain", "no such gift" };
    return { 200, "image/png", *png };
}

// Reports the balance in whole Zorbit along with the points. countQuery reads the same two values
// but gives the balance as money.
HttpResponse WebApiCatalogue::wallet(const Params& p)
{
    auto account = signedAccount(p, signingConstant(SignFamily::Count));
    if (!account)
        return refused(100, kBadSignature);
    return { 200, "text/xml; charset=utf-8",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<result><retVal>0</retVal><zorbit>" + std::to_string(m_sms.balance(*account))
            + "</zorbit><jifen>" + std::to_string(points(*account)) + "</jifen><expiration>" + balanceValidity()
            + "</expiration></result>\n" };
}

// --- users and friends

HttpResponse WebApiCatalogue::complaint(const Params& p)
{
    // Two reports of the same person are kept as two entries, in the order they came.
    std::string account, peer;
    if (auto refusal = signedWithPeer(p, signingConstant(SignFamily::Complaint), "buddy", account, peer))
        return *refusal;
    std::string type = param(p, "type");
    if (type != "1" && type != "2" && type != "3")
        return refused(1, "举报类型错误");
    platform::logInfo("service", "web: " + account + " reported " + peer + " (" + type + ")");
    m_complaints.push_back({ account, peer, type });
    return done("举报成功");
}

// A question without effect: it tells whether "traceless" may be used towards the named user, and
// a block by that user is the one thing that forbids it once the request is valid.
HttpResponse WebApiCatalogue::functionCheck(const Params& p)
{
    auto account = signedAccount(p, signingConstant(SignFamily::FunctionCheck));
    if (!account)
        return refused(100, kBadSignature);
    if (param(p, "func") != "traceless")
        return refused(1, "不支持的功能");
    auto peer = peerOf(p, "buddy", *account);
    if (!peer)
        return refused(1, kNoUser);
    if (m_friendships->blocks(*peer, *account))
        return refused(1, "对方已将你加入黑名单");
    return done("可以使用");
}

HttpResponse WebApiCatalogue::userSetting(const Params& p)
{
    auto account = signedAccount(p, signingConstant(SignFamily::UserSetting));
    if (!account)
        return refused(100, kBadSignature);
    std::string value = param(p, "data");
    if (param(p, "op") != "set" || (value != "0" && value != "1"))
        return refused(1, "设置项错误");
    // The latest choice replaces the one before and is kept as the text "0" or "1".
    m_settings[*account] = value;
    return done("设置成功");
}

// The gifts a user received, one element per gift kind with its count.
HttpResponse WebApiCatalogue::giftsReceived(const Params& p, const AdvertisedPorts& ports)
{
    // The signer may ask about another user: the gifts counted are those of "buddy", not of the
    // signer.
    std::string account, peer;
    if (auto refusal = signedWithPeer(p, signingConstant(SignFamily::Gifts), "buddy", account, peer))
        return *refusal;
    // The map sorts by gift id, so the pages keep a steady order while no new kind arrives.
    std::map<int64_t, int> counts;
    for (const auto& gift : m_gifts)
        if (gift.recipient == peer)
            ++counts[gift.giftId];
    int64_t offset = std::max<int64_t>(0, number(param(p, "offset")));
    // No limit means 1000, and a larger one is cut to 1000; a limit of 0 gives an empty list.
    int64_t limit = param(p, "limit").empty() ? 1000 : std::clamp<int64_t>(number(param(p, "limit")), 0, 1000);
    std::string inner = "<retVal>0</retVal>";
    // After the increment, index is the position counted from 1. With offset 2 and limit 3, the
    // first two kinds are skipped, the third to fifth are written, and at the sixth index is 6,
    // more than 5, which ends the loop.
    int64_t index = 0;
    for (auto [id, count] : counts) {
        if (index++ < offset)
            continue;
        if (index > offset + limit)
            break;
        // A gift id the shop does not know still appears with its count, but with price "0" and no
        // name or picture.
        const ShopGift* gift = GiftShop::find(id);
        inner += element("gift", { { "id", std::to_string(id) }, { "num", std::to_string(count) },
            { "money", gift ? std::to_string(gift->price) : "0" },
            { "image", gift ? GiftShop::pictureAddress(baseAddress(ports), id) : "" }, { "name", gift ? gift->name : "" } });
    }
    return { 200, "text/xml; charset=utf-8", document(inner) };
}

// --- scenes

const WebApiCatalogue::Scene* WebApiCatalogue::findScene(int64_t id) const
{
    // The pointer leads into m_scenes, so it is good as long as that list is not changed. An
    // unknown id gives null, which both callers turn into a refusal.
    for (const auto& scene : m_scenes)
        if (scene.id == id)
            return &scene;
    return nullptr;
}

// Unsigned: the list names nothing private.
HttpResponse WebApiCatalogue::scene(const Params& p, const AdvertisedPorts& ports)
{
    // The signature gives the account whose place is recorded: "show" enters a scene and "out"
    // leaves it.
    auto account = signedAccount(p, signingConstant(SignFamily::Scene));
    if (!account)
        return refused(100, kBadSignature);
    std::string op = param(p, "op");
    if (op == "out") {
        // Leaving without having entered also succeeds, since erasing a missing entry does
        // nothing.
        m_sceneOf.erase(*account);
        return done("已退出场景");
    }
    if (op != "show")
        return refused(1, "不支持的操作");
    const Scene* found = findScene(number(param(p, "sceneid")));
    if (!found)
        return refused(1, "场景不存在");
    // An account is in one scene at a time; showing another replaces the entry without an "out" in
    // between.
    m_sceneOf[*account] = found->id;
    const std::string background = baseAddress(ports) + "sns/scene_background.php?sceneid=" + std::to_string(found->id);
    std::string inner = "<retVal>0</retVal><msg></msg><background>" + attribute(background) + "</background>";
    inner += "<tips>";
    for (const char* tip : found->tips)
        inner += "<tip>" + attribute(tip) + "</tip>";
    inner += "</tips>";
    return { 200, "text/xml; charset=utf-8", document(inner) };
}

// 640 x 1136: the screen's points at its scale, so the chat draws it sharp.
HttpResponse WebApiCatalogue::sceneBackground(const Params& p)
{
    const Scene* found = findScene(number(param(p, "sceneid")));
    if (!found)
        return { 404, "text/plain; charset=utf-8", "no such scene" };
    // Drawn anew per request from the scene's two colours, with no file behind it.
    return { 200, "image/png", blendPng(640, 1136, found->backgroundFrom, found->backgroundTo) };
}

// The set holds the accounts that hide, so one that has chosen nothing counts as visible.
// Repeating a status changes nothing and still succeeds.
HttpResponse WebApiCatalogue::sceneVisibility(const Params& p)
{
    auto account = signedAccount(p, signingConstant(SignFamily::Scene));
    if (!account)
        return refused(100, kBadSignature);
    std::string status = param(p, "status");
    if (status == "0")
        m_hiddenInScenes.insert(*account);
    else if (status == "1")
        m_hiddenInScenes.erase(*account);
    else
        return refused(1, "状态错误");
    return done("设置成功");
}

// --- number display, user status, balance, TrueHeart, device registration

HttpResponse WebApiCatalogue::displayStatus(const Params& p)
{
    // Here retVal is the answer itself and not a sign of success: a valid request gets "1" or "0",
    // and 100 is left for a bad signature.
    auto account = stampSigned(p, SignFamily::DisplayStatus, {});
    if (!account)
        return refused(100, kBadSignature);
    // retVal 1: this account's number is verified; 0: not yet.
    return m_displayVerified.contains(*account) ? tagged({ { "retVal", "1" }, { "msg", "号码已验证" } })
                                                : tagged({ { "retVal", "0" }, { "msg", "号码未验证" } });
}

// The code is the one the voice-code request (op=apptouchuan) sent.
HttpResponse WebApiCatalogue::displayVerify(const Params& p)
{
    // The code is part of the signed text, so it has to be read before the signature can be
    // checked.
    std::string code = param(p, "code");
    auto account = stampSigned(p, SignFamily::DisplayVerify, { code });
    if (!account)
        return refused(100, kBadSignature);
    if (param(p, "op") != "app")
        return refused(1, "不支持的操作");
    // WebApi binds this callback to lastCodeFor, so the code compared is the latest one sent to
    // this number. No value means that none is waiting.
    auto sent = m_codeFor(*account);
    if (!sent || code.empty() || !sameDigest(*sent, code))
        return refused(1, "验证码错误");
    m_displayVerified.insert(*account);
    return done("验证成功");
}

// Showing the number needs a verified number and no denial, while hiding needs neither, so an
// account can turn the display off in either case. The denial is tested first: a denied account
// gets 300 even when its number is not verified.
HttpResponse WebApiCatalogue::displaySet(const Params& p)
{
    std::string status = param(p, "status");
    auto account = stampSigned(p, SignFamily::DisplaySet, { status });
    if (!account)
        return refused(100, kBadSignature);
    if (param(p, "op") != "app" || (status != "show" && status != "hide"))
        return refused(1, "不支持的操作");
    if (status == "show" && m_displayDenied.contains(*account))
        return refused(300, "没有此项特权");
    if (status == "show" && !m_displayVerified.contains(*account))
        return refused(1, "请先验证号码");
    if (status == "show")
        m_displayShown.insert(*account);
    else
        m_displayShown.erase(*account);
    return done("设置成功");
}

// Tells whether the display is switched on; whether the number is verified is the matter of
// displayStatus.
HttpResponse WebApiCatalogue::userStatus(const Params& p)
{
    auto account = stampSigned(p, SignFamily::UserStatus, {});
    if (!account)
        return refused(100, kBadSignature);
    return tagged({ { "retVal", "0" }, { "touchuan_status", m_displayShown.contains(*account) ? "1" : "0" } });
}

// The stand-in keeps no money: every balance is zero; the number display
// is the one privilege it knows.
HttpResponse WebApiCatalogue::countQuery(const Params& p)
{
    auto account = signedAccount(p, signingConstant(SignFamily::Count));
    if (!account)
        return refused(100, kBadSignature);
    // The money balance: ten Zorbit make one unit.
    char money[32];
    // 125 Zorbit become "12.50", which goes out in "msg". The largest 64-bit balance divided by
    // ten needs 18 digits before the point, so 32 characters are enough.
    std::snprintf(money, sizeof money, "%.2f", double(m_sms.balance(*account)) / 10.0);
    std::string inner = "<retVal>0</retVal><msg>" + std::string(money) + "</msg><user_status>1</user_status><user_expire>" + balanceValidity()
        + "</user_expire><steering>0</steering><jifen>" + std::to_string(points(*account)) + "</jifen><servicelist>";
    // The display service carries no end date, unlike the names from the privilege source below,
    // which WebApi fills with purchases and worn badges.
    if (m_displayShown.contains(*account))
        inner += element("service", { { "name", "touchuan" }, { "expire_date", "" }, { "expired", "0" } });
    if (m_privilegeSource)
        for (const auto& name : m_privilegeSource(*account))
            inner += element("service", { { "name", name }, { "expire_date", "2099-12-31" }, { "expired", "0" } });
    // Without a source the account counts as receiving, the same default WebApi uses for an
    // account without a setting.
    const bool receives = !m_receiveSource || m_receiveSource(*account);
    inner += "</servicelist><gold>0</gold><growup>0</growup><receive>" + std::string(receives ? "1" : "0") + "</receive>";
    return { 200, "text/xml; charset=utf-8", document(inner) };
}

// An account without an entry has 0 points, and asking does not create one.
int64_t WebApiCatalogue::points(const std::string& account) const
{
    auto it = m_points.find(account);
    return it == m_points.end() ? 0 : it->second;
}

std::string WebApiCatalogue::balanceValidity() const
{
    // A balance stays valid for a year from today.
    std::time_t later = std::time_t(m_clock() + 365 * 24 * 3600);
    std::tm day {};
    gmtime_r(&later, &day);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &day);
    return text;
}

// The device id is part of the signed text and may have 1 to 128 bytes. The answer returns the
// account's nickname; the id itself is not stored here.
HttpResponse WebApiCatalogue::deviceRegistration(const Params& p)
{
    std::string account = param(p, "username");
    std::string device = param(p, "openid");
    auto info = m_store.find(account);
    if (!info || !sameDigest(md5Hex(account + device + signingConstant(SignFamily::OpenId)), param(p, "pwd")))
        return refused(100, kBadSignature);
    if (device.empty() || device.size() > 128)
        return refused(1, "设备标识错误");
    return tagged({ { "retVal", "0" }, { "cmd", "0" }, { "msg", "注册成功" }, { "name", info->nickname } });
}

// --- location and share texts

HttpResponse WebApiCatalogue::location(const Params& p)
{
    auto account = signedAccount(p, signingConstant(SignFamily::TrueHeart));
    if (!account)
        return refused(100, kBadSignature);
    // strtod sets this to the first character it did not read. A number followed by other text,
    // such as "12.5abc", leaves it on the "a" and is refused.
    char* end = nullptr;
    std::string latText = param(p, "latitude");
    std::string lngText = param(p, "longitude");
    double latitude = std::strtod(latText.c_str(), &end);
    // The test for empty text is needed because strtod reads "" as 0 and also stops at the end.
    // The result must be kept before the second call moves the pointer.
    bool ok = !latText.empty() && *end == '\0';
    double longitude = std::strtod(lngText.c_str(), &end);
    ok = ok && !lngText.empty() && *end == '\0';
    if (!ok || latitude < -90 || latitude > 90 || longitude < -180 || longitude > 180)
        return refused(1, "位置错误");
    // The limits themselves, such as latitude 90, are accepted. A new position replaces the
    // account's last one.
    m_locations[*account] = { latitude, longitude };
    return done("位置已更新");
}

// Unsigned: the texts are the same for everyone but the invitation link.
HttpResponse WebApiCatalogue::shareTexts(const Params& p, const AdvertisedPorts& ports)
{
    // The account must exist, but it does not change the texts: the link is the service's own
    // address.
    std::string account = param(p, "username");
    if (!m_store.find(account))
        return refused(1, kNoUser);
    std::string link = baseAddress(ports);
    // The share screen's configuration: a form post "type=focus-c", answered
    // in JSON (the root's share texts are the tagged answer of a GET).
    if (param(p, "type") == "focus-c") {
        // Builds one "key":{...} entry of the JSON answer. Nothing is escaped, so a new title or
        // key must not contain quotes or backslashes.
        auto row = [&](const std::string& key, const std::string& title, int sort) {
            return "\"" + key + "\":{\"title\":\"" + title + "\",\"msg\":\"推荐你用Murrex打免费电话\",\"link\":\"" + link
                + "web/home.php\",\"img\":\"" + link + "mini/share_icon.php?k=" + key + "\",\"sort\":" + std::to_string(sort) + "}";
        };
        // The weixin entry is written out by hand because it carries an "appid", which row does
        // not know. Its sort value of 2 is the one the rows leave free between 1 and 3.
        std::string json = "{\"headmsg\":\"邀请好友激活，每位送您20个Zorbit！\",\"weixin\":{\"appid\":\"wx5c1d8b2a7e9f3604\",\"title\":\"Murrex\","
                           "\"msg\":\"推荐你用Murrex打免费电话\",\"link\":\"" + link + "web/home.php\",\"img\":\"\",\"sort\":2},"
            + row("wxfavorite", "Murrex", 1) + "," + row("qq", "Murrex", 3) + "," + row("qzone", "Murrex", 4) + ","
            + row("sinaweibo", "Murrex", 5) + "," + row("tencwebo", "Murrex", 6) + "," + row("sms", "Murrex", 10) + "}";
        return { 200, "application/json; charset=utf-8", json };
    }
    // The client joins "sms_msg" and "short_link" with a blank: the message
    // itself ends before the link.
    return tagged({ { "retVal", "0" }, { "sms_msg", "我在用Murrex打免费电话，快来试试吧：" },
        { "short_link", link }, { "weixin_sns", "Murrex：免费电话，清晰好用" }, { "share_msg", "推荐你用Murrex，" + link },
        { "get_link", link } });
}

// --- game centre (signed md5(account + constant), no password)

bool WebApiCatalogue::accountSigned(const Params& p, SignFamily family)
{
    // Gives just yes or no, so gameCentre reads "username" again for its lookup.
    std::string account = param(p, "username");
    return !account.empty() && m_store.find(account) && sameDigest(md5Hex(account + signingConstant(family)), param(p, "pwd"));
}

void WebApiCatalogue::namePartnerApp(const std::string& account)
{
    // The lock lets a thread other than the one serving requests name an account during a run.
    std::lock_guard lock(m_partnerMutex);
    m_partnerAccounts.insert(account);
}

// The game centre names a partner application to the accounts a test run
// asked it for (--partner-app), which the More tab offers in place of its
// free-Zorbit row: opened by its scheme when the phone has it, else
// offered for download from the service's own page. To the others it
// names none, never news.
HttpResponse WebApiCatalogue::gameCentre(const Params& p, const AdvertisedPorts& ports)
{
    if (!accountSigned(p, SignFamily::GameTime))
        return refused(100, kBadSignature);
    // Found out in a block of its own, so the lock is released before the answer is built.
    bool named = false;
    {
        std::lock_guard lock(m_partnerMutex);
        named = m_partnerAccounts.contains(param(p, "username"));
    }
    // Both answers have the same nine tags. An account that was not named gets them empty or "0"
    // instead of missing.
    if (!named)
        return tagged({ { "retVal", "0" }, { "earntitle", "" }, { "newsoftware", "0" }, { "scheme", "" }, { "itunesurl", "" },
            { "appurl", "" }, { "opendefault", "0" }, { "apporappstore", "0" }, { "downloadtips", "" } });
    // The address given for download is the page that handle serves for "mini/partner_app.php".
    return tagged({ { "retVal", "0" }, { "earntitle", "疯狂赚Zorbit" }, { "newsoftware", "0" },
        { "scheme", "murrexqiye://" }, { "itunesurl", "880000001" }, { "appurl", baseAddress(ports) + "mini/partner_app.php" },
        { "opendefault", "1" }, { "apporappstore", "1" }, { "downloadtips", "安装“Murrex企业版”，每天签到赚Zorbit。现在下载吗？" } });
}

// --- banner ads: one page per slot, unchanged for the run, so a client
// that names the list's date gets 304.
HttpResponse WebApiCatalogue::bannerAds(const HttpRequest& request, const Params& p, const AdvertisedPorts& ports)
{
    if (!signedAccount(p, signingConstant(SignFamily::AdList)))
        return refused(100, kBadSignature);
    // The brackets are part of the parameter's name as the client sends it.
    int64_t position = number(param(p, "position[]"));
    // The slots are "10xx" ("1003" the recharge lists ... "1012" the friend
    // list); small numbers stand for test slots.
    if (position <= 0 || (position > 100 && (position < 1000 || position > 1099)))
        return refused(1, "广告位不存在");
    // The date is compared as text, so a client has to return exactly the "Last-Modified" it was
    // given. A match gets 304 with an empty body and the same date; another value gets the full
    // list again.
    auto since = request.headers.find("if-modified-since");
    if (since != request.headers.end() && since->second == m_adsModified)
        return { 304, "text/xml; charset=utf-8", "", false, { { "Last-Modified", m_adsModified } } };
    // The reader ends the address at the next blank inside the element.
    std::string href = baseAddress(ports) + "mini/ad_page.php?position=" + std::to_string(position);
    return { 200, "text/xml; charset=utf-8", document("<retVal>0</retVal><webad href=\"" + href + "\" />"), false,
        { { "Last-Modified", m_adsModified } } };
}

}
