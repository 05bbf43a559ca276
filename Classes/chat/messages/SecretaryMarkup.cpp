// The readers walk the tags in the order they stand in the original text.
// A found flag, set by the first link, stops the removal of unknown tags
// from then on: the service writes its own markup after its links.
#include "Classes/chat/messages/SecretaryMarkup.h"

#include "Classes/chat/messages/BubbleHooks.h"
#include "Classes/chat/messages/TalkViewWarnMessage.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/TeaCipher.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Regex.h"
#include "platform/ui/Unicode.h"

#include <algorithm>

namespace murrex {

using platform::Regex;
using platform::ui::utf16IndexOfUtf8;

namespace {

constexpr size_t npos = std::string::npos;

void removeAll(std::string& text, std::string_view what)
{
    // An empty search string is found at every position and erases nothing, so the loop below
    // would never end.
    if (what.empty())
        return;
    for (size_t at = text.find(what); at != npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Gives a byte offset, or npos when there is no match. The casts keep the bytes of UTF-8 text
// within the range std::tolower accepts.
size_t findIgnoringCase(const std::string& text, const std::string& what)
{
    auto it = std::search(text.begin(), text.end(), what.begin(), what.end(),
        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); });
    return it == text.end() ? npos : size_t(it - text.begin());
}

// The mode decides which value tags are read and where they go: Bubble takes ui_userinfo,
// ui_gotoweb and ui_webview, while Tips takes only ui_webview and stores its address in loadUrl.
enum class Reader { Bubble, Tips };

// Reads value tag `name`. Returns false when the reading must stop and give
// no list (the ">>" / "<<" rule of ui_webview in bubbles).
bool readValueTag(std::string& text, const std::string& name, Reader reader, bool& found, SecretaryValues& values,
    std::vector<BubbleLinkEntry>& entries)
{
    // Each value has one slot, so a later tag of the same kind overwrites an earlier one; in
    // bubbles ui_gotoweb and ui_webview share skipLink.
    auto store = [&](std::string value) {
        if (name == "ui_userinfo")
            values.murrexPhoneNumber = std::move(value);
        else if (reader == Reader::Tips)
            values.loadUrl = std::move(value);
        else
            values.skipLink = std::move(value);
    };
    const std::string open = "<" + name;
    const std::string close = "</" + name;
    // Without a closing tag nothing is read or stored. This also covers a call for a tag whose
    // pair an earlier call has already taken out.
    const size_t lastClose = text.rfind(close);
    if (lastClose == npos)
        return true;

    std::string shown;
    const size_t o = text.find(open);
    const size_t gt = text.find('>');
    if (o != npos && gt != npos && lastClose > gt + 1) {
        found = true;
        shown = text.substr(gt + 1, lastClose - gt - 1);
    }
    // An opening tag with nothing after its name clears the stored value and adds no entry.
    if (o == npos || gt == npos || gt < o + open.size() + 1) {
        store({});
        return true;
    }
    // One character after the name is skipped. In "<ui_gotoweb=AB12>Go</ui_gotoweb>" the opening
    // part is 11 long and the first '>' is at 16, so the value is the 4 characters from 12,
    // "AB12", and the shown text is "Go".
    std::string value = text.substr(o + open.size() + 1, gt - (o + open.size() + 1));
    // Fewer than two hex digits cannot make a byte, so such a value is stored as empty without
    // decrypting.
    store(value.size() < 2 ? std::string {} : teaDecryptHexString(value, secretaryMarkupKey()));
    text.erase(o, gt - o + 1);

    if (name == "ui_userinfo") {
        // Positions are searched afresh because erasing the opening tag has shifted the text.
        size_t c = text.rfind(close), g = text.rfind('>');
        if (c != npos && g != npos && g > c)
            text.erase(c, g - c + 1);
    } else {
        size_t c = text.find(close), g = text.find('>');
        if (c != npos && g != npos) {
            // Stopping here leaves the text without its opening tag and the value already stored;
            // only the list of entries is withheld.
            if (name == "ui_webview" && reader == Reader::Bubble
                && (text.find(">>") != npos || text.find("<<") != npos))
                return false;
            if (g > c)
                text.erase(c, g - c + 1);
        }
    }
    // The position is taken after the tag's own markup is gone and counts UTF-16 units; it falls
    // back to 0 when the shown text is not found.
    size_t at = text.find(shown);
    entries.push_back({ name, shown, at == npos ? 0 : utf16IndexOfUtf8(text, at) });
    return true;
}

std::optional<std::vector<BubbleLinkEntry>> read(std::string& text, Reader reader, SecretaryValues& values)
{
    static const Regex tagPattern = *Regex::compile(kSecretaryTagPattern);
    const auto& table = TalkViewWarnMessage::sharedInstance();
    std::vector<BubbleLinkEntry> entries;
    // The tags are copied out before the loop because the loop edits the text, which would make
    // match positions stale.
    std::vector<std::string> tags;
    for (const auto& m : tagPattern.allMatches(text))
        tags.emplace_back(m.group(text));

    bool found = false;
    for (const std::string& tag : tags) {
        if (table.xiaoMiShuLabelArrayContainsLabel(tag)) {
            std::string name = getXiaoMiShuLabel(tag);
            // A closing tag can be listed in the table too: "</ui_dial>" gives the name "/ui_dial"
            // and the closing form "<//ui_dial>", so it yields no entry unless that form is listed
            // as well.
            std::string closing = "</" + name + ">";
            if (table.xiaoMiShuLabelArrayContainsLabel(closing)) {
                std::string inner = xmlTagValue(text, tag, closing, 0);
                if (!inner.empty()) {
                    found = true;
                    // Taken before the removal: the content moves to where its opening tag stood.
                    // In "Hi <recommend>friends</recommend>" the tag is at 3, and so is "friends"
                    // afterwards.
                    size_t at = findIgnoringCase(text, tag);
                    size_t location = at == npos ? 0 : utf16IndexOfUtf8(text, at);
                    removeAll(text, tag);
                    removeAll(text, closing);
                    entries.push_back({ name, inner, location });
                }
            }
        } else if (reader == Reader::Bubble && tag.find("ui_userinfo") != npos) {
            if (!readValueTag(text, "ui_userinfo", reader, found, values, entries))
                return std::nullopt;
        } else if (reader == Reader::Bubble && tag.find("ui_gotoweb") != npos) {
            if (!readValueTag(text, "ui_gotoweb", reader, found, values, entries))
                return std::nullopt;
        } else if (tag.find("ui_webview") != npos) {
            if (!readValueTag(text, "ui_webview", reader, found, values, entries))
                return std::nullopt;
        }
        // Known tags are not exempt: one with empty content that comes before the first link is
        // removed here as well.
        if (!found)
            removeAll(text, tag);
    }
    return entries;
}

}

std::optional<std::vector<BubbleLinkEntry>> readBubbleMarkup(std::string& text, SecretaryValues& values)
{
    // An empty optional means the reading was stopped, which differs from an empty list, where no
    // links were found. The text and the values may have changed in either case.
    return read(text, Reader::Bubble, values);
}

std::vector<BubbleLinkEntry> readTipsMarkup(std::string& text, SecretaryValues& values)
{
    // Only the Bubble mode can stop early, so here the optional always holds a list.
    return read(text, Reader::Tips, values).value_or(std::vector<BubbleLinkEntry> {});
}

std::string getXiaoMiShuLabel(const std::string& tag)
{
    std::string name = tag;
    // Just the angle brackets go: "<ui_dial>" becomes "ui_dial", while the slash of a closing tag
    // stays.
    name.erase(std::remove_if(name.begin(), name.end(), [](char c) { return c == '<' || c == '>'; }), name.end());
    return name;
}

std::string secretaryMarkupKey()
{
    return serviceConfigString("secretaryMarkupKey", "MurrexSecretaryKey20");
}

// Returns true when the name is known, even if no hook is set or the stored value is unusable, and
// false for an unknown name. ui_userinfo and ui_gotoweb count as known only with fromBubble set.
bool performBubbleLinkAction(const std::string& name, const SecretaryValues& values, bool fromBubble)
{
    BubbleHooks& hooks = bubbleHooks();
    auto show = [&](const std::string& screen, std::vector<std::string> args = {}) {
        if (hooks.showScreen)
            hooks.showScreen(screen, args);
    };
    auto tab = [&](int index) {
        if (hooks.showMainTab)
            hooks.showMainTab(index);
    };
    // Null when the hook is missing or gives no talk screen, so each use below checks it.
    KXBubbleChatScreen* talk = hooks.talkView ? hooks.talkView() : nullptr;

    if (name == "recommend") show("ShowFriendRecommendView:", { "0" });
    else if (name == "getpoints") show("ShowPayView");
    else if (name == "systemhelp") {
        if (talk)
            talk->HideKeypad();
        show("ShowSystemHelpView");
    } else if (name == "ui_dial") tab(0);
    else if (name == "ui_msg") tab(1);
    else if (name == "ui_contact") tab(2);
    else if (name == "ui_dating") tab(3);
    else if (name == "ui_setting") tab(4);
    else if (name == "ui_audiocall" || name == "ui_videocall") {
        // Set before the call action starts, and also when there is no talk screen to start it.
        if (hooks.setForceVideoOrAudioCalling)
            hooks.setForceVideoOrAudioCalling(true);
        if (talk)
            name == "ui_audiocall" ? talk->phoneAction() : talk->videoAction();
    } else if (name == "ui_feedback") show("ShowFeedBackView");
    else if (name == "ui_selectmoney") show("ShowQueryPointsView");
    else if (name == "ui_exchange") show("ShowExchangeCenterView");
    else if (name == "ui_create_msg") show("ShowMurrexCreateMessageView");
    else if (name == "ui_truth") show("ShowTrueHeart:");
    else if (name == "ui_invite" || name == "shareweixin") show("ShowSignAndShareView:", { "2" });
    else if (name == "ui_openprivilege") show("ShowEnableVipView");
    else if (name == "ui_recharge") show("showNewRechargeWay");
    else if (name == "ui_userinfo" && fromBubble) {
        const std::string& number = values.murrexPhoneNumber;
        // An unusable number still counts as handled: the tap does nothing and the caller sees
        // true.
        if (!isMobileNumber(number))
            return true;
        if (hooks.isFriendPhoneNumber && hooks.isFriendPhoneNumber(number)) {
            show("ShowFriendInfo:::", { number, "1", "ContactsHomeView" });
        } else if (hooks.createStranger) {
            // For a number that is not a friend's, the info screen opens with the account
            // createStranger returns; an empty account opens nothing.
            std::string account = hooks.createStranger(number);
            if (!account.empty())
                show("ShowFriendInfo:::", { account, "1", "ScenePersonalsFriendListViewController2" });
        }
    } else if (name == "ui_gotoweb" && fromBubble) {
        if (!values.skipLink.empty())
            show("ShowClerkWebview:withTitle:", { values.skipLink, "小秘书" });
    } else if (name == "ui_webview") {
        // The two branches make a temporary string, which the const reference keeps alive to the
        // end of this block.
        const std::string& url = fromBubble ? values.skipLink : values.loadUrl.value_or("");
        if (!url.empty())
            show("showCustomWebViewWithUrl:", { url });
    } else if (name == "ui_hotsoftware" || name == "ui_signdayly" || name == "ui_gamelist") {
        // Named, but without an action.
    } else {
        return false;
    }
    return true;
}

}
