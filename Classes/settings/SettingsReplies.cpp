/*
 * Builds the addresses and the form body of the settings screens' requests, and reads the replies.
 * Each builder takes the current credentials when it is called, so its result belongs to the
 * account signed in at that moment and should not be kept across a change of account. The password
 * goes out only within a digest, made by one of two helpers. Replies are read by searching for
 * tags in the text, without building a tree, so the parsers depend on offsets and on the order of
 * the elements.
 */
#include "Classes/settings/SettingsReplies.h"

#include "Classes/settings/SettingsConstants.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace murrex {

using namespace settings;

std::vector<HelpContentObject> parseHelpFaq(std::string_view reply)
{
    std::vector<HelpContentObject> questions;
    const std::string faq = xmlTagValue(reply, "<faq>", "</faq>", 0);
    int32_t offset = 0;
    // Each search starts where the last one ended, which keeps the questions in the reply's order.
    // An empty list still gets one search, at offset 0.
    while (size_t(offset) <= faq.size()) {
        int32_t end = -1;
        std::string question = xmlTagValue(faq, "<question>", "</question>", offset, &end);
        // The end stays at -1 unless the search sets it; anything below 1 counts as no further
        // question and stops the loop.
        if (end < 1)
            break;
        questions.push_back({ xmlTagValue(question, "<title>", "</title>"), xmlTagValue(question, "<content>", "</content>") });
        offset = end;
    }
    return questions;
}

std::vector<std::string> parseAboutList(std::string_view reply)
{
    std::vector<std::string> list;
    const std::string about = xmlTagValue(reply, "<about>", "</about>", 0);
    // Each element is searched one character after the end of the one
    // before (the first at 1); a missing one sends the next back to 0.
    int32_t end = 0;
    auto next = [&](const char* open, const char* close) {
        int32_t start = end + 1;
        std::string value;
        int32_t found = -1;
        // A start beyond the text is not searched: with 40 characters and an end of 40, the start
        // is 41, and the end goes back to -1.
        if (size_t(start) <= about.size())
            value = xmlTagValue(about, open, close, start, &found);
        end = found;
        return value;
    };
    for (const char* element : { "version", "murrexmishu", "serviceqq" }) {
        std::string open = std::string("<") + element + ">", close = std::string("</") + element + ">";
        std::string text = next(open.c_str(), close.c_str());
        list.push_back(xmlTagValue(text, "<name>", "</name>"));
        list.push_back(xmlTagValue(text, "<value>", "</value>"));
    }
    list.push_back("copyright");
    list.push_back(next("<copyright>", "</copyright>"));
    // Both elements have the same tag and are told apart only by order: the second search starts
    // after the first one's end.
    for (int i = 0; i < 2; ++i) {
        std::string text = next("<weibo>", "</weibo>");
        list.push_back(xmlTagValue(text, "<name>", "</name>"));
        list.push_back(xmlTagValue(text, "<url>", "</url>"));
    }
    return list;
}

namespace {

// One digest over account, salt and password, in that order; the service has to join them the same
// way.
std::string saltedDigest(const SettingsConstant& salt)
{
    AccountCredentials c = currentCredentials();
    return md5HexString(c.account + settingsValue(salt) + c.password);
}

// The salt is joined to the hex text of the first digest, not to its raw bytes, and the whole is
// hashed again.
std::string doubleDigest(const SettingsConstant& salt)
{
    AccountCredentials c = currentCredentials();
    return md5HexString(md5HexString(c.account + c.password) + settingsValue(salt));
}

}

std::string helpRequestUrl()
{
    RequestUrl url(settingsHost(kWebHost), "mini/help.php");
    // The version value carries one more ")" than the tag has.
    url.param("username", currentCredentials().account).param("pwd", saltedDigest(kHelpSalt)).param("ver", platformVersionTag() + ")");
    return url.str();
}

std::string aboutRequestUrl()
{
    RequestUrl url(settingsHost(kWebHost), "mini/about.php");
    url.param("username", currentCredentials().account).param("pwd", saltedDigest(kAboutSalt)).literal("gk=1").param("ver", platformVersionTag());
    return url.str();
}

std::string feedbackUrl()
{
    RequestUrl url(settingsHost(kWebHost), "user/feedback.php");
    url.param("username", currentCredentials().account);
    return url.str();
}

std::string feedbackBody(const FeedbackForm& form)
{
    // Each field brings its own "&", so the body starts with one. Escaping keeps an "&" or "="
    // typed by the user from splitting a field.
    auto field = [](const char* key, const std::string& value) { return std::string("&") + key + "=" + escapeUrlComponent(value); };
    return field("ver", form.version) + field("gk", form.gk) + field("pwd", doubleDigest(kFeedbackConstant))
        + field("describe", form.describe + "||IDFA:--") + field("qq", form.qq) + field("mode", form.mode);
}

// Compared as text, with no trimming here, unlike setReceiveAccepted.
bool feedbackAccepted(std::string_view reply) { return xmlTagValue(reply, "<retVal>", "</retVal>") == "200"; }

std::string setReceiveUrl(bool receive)
{
    AccountCredentials c = currentCredentials();
    RequestUrl url(hostBaseAddress(HostKind::SecondApplication), "user/setreceive.php");
    url.param("username", teaEncryptHexString(c.account, settingsValue(kSetReceiveKey)))
        .param("pwd", doubleDigest(kSetReceiveSalt))
        .param("status", receive ? 1 : 0);
    return url.str();
}

bool setReceiveAccepted(std::string_view reply)
{
    // Only the service's own "taken" counts: a reply without a retVal (an
    // error or proxy page) or with anything but 0 is a refusal.
    if (reply.find("<retVal>") == std::string_view::npos)
        return false;
    std::string value = xmlTagValue(reply, "<retVal>", "</retVal>");
    const char* first = value.data();
    const char* last = first + value.size();
    // The cast is needed because isspace is undefined for negative char values.
    while (first != last && std::isspace(static_cast<unsigned char>(*first)))
        ++first;
    while (last != first && std::isspace(static_cast<unsigned char>(last[-1])))
        --last;
    int code = -1;
    auto [end, error] = std::from_chars(first, last, code);
    // The whole trimmed text must be a number: " 0 " passes, while "0x" stops early and an empty
    // value is an error.
    return error == std::errc() && end == last && code == 0;
}

// Types 0 and 2 send the username enciphered with the double digest; type 1 sends it plain with
// the single one. Other types give an empty address, which the caller has to expect.
std::string accountRecordsUrl(unsigned showType)
{
    AccountCredentials c = currentCredentials();
    const std::string ver = appVersionString();
    if (showType == 0 || showType == 2) {
        RequestUrl url(settingsHost(kRecordsHost), showType == 0 ? "call.php" : "feedback.php");
        url.param("username", teaEncryptHexString(c.account, settingsValue(kRecordsKey))).literal("perform=iphone")
            .param("pwd", doubleDigest(kRecordsSalt)).param("ver", ver);
        return url.str();
    }
    if (showType == 1) {
        RequestUrl url(settingsHost(kMobileHost), "signin.php");
        url.param("username", c.account).param("pwd", saltedDigest(kWebPageConstant)).param("ver", ver).literal("perform=iphone");
        return url.str();
    }
    return {};
}

// Uses the same type numbers as accountRecordsUrl, so the two must change together.
std::string accountRecordsTitle(unsigned showType)
{
    switch (showType) {
    case 0: return "账户记录";
    case 1: return "每日签到";
    case 2: return "历史反馈";
    default: return {};
    }
}

}
