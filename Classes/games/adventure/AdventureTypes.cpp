/*
 * Holds the game's rules that need no view: it turns service replies, peer commands and page
 * addresses into small structs, keeps the three web addresses in the user defaults, builds the
 * question page's address and decides the next button state. Input that cannot be read comes back
 * as nullopt, an empty text or an unset field rather than as an exception. The state function
 * remembers nothing, so its caller keeps the state and passes it in with the next event.
 */
#include "Classes/games/adventure/AdventureTypes.h"

#include "Classes/webapi/ServiceHosts.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlEscape.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <numbers>

namespace murrex {

using platform::PlistValue;
using platform::UserDefaults;

namespace {

// The leading decimal integer of a text, as the page and the service write
// numbers ("90", "-90", " 12abc"); 0 when there is none or it overflows.
int leadingInt(std::string_view text)
{
    // Blanks and one plus sign are stripped first because from_chars accepts neither; it does read
    // a minus sign itself.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    (void)end;
    return ec == std::errc() ? value : 0;
}

// Makes sure the folder exists before handing out a path in it, so a caller can write there
// directly. The error_code overload keeps a failed creation from throwing; the path is returned
// all the same.
std::string cacheFile(const char* name)
{
    std::filesystem::path dir = platform::documentsDir() / "TrueHeartAdventure";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    return (dir / name).string();
}

}

bool storeAdventureUrls(const AdventureUrls& urls)
{
    // An incomplete set is refused before anything is written, so the addresses stored earlier
    // stay as they were.
    if (urls.page.empty() || urls.wheel.empty() || urls.hand.empty())
        return false;
    PlistValue::Dictionary set { { AdventureDefaultsKeys::PageUrl, PlistValue(urls.page) },
        { AdventureDefaultsKeys::WheelUrl, PlistValue(urls.wheel) }, { AdventureDefaultsKeys::HandUrl, PlistValue(urls.hand) } };
    auto& defaults = UserDefaults::standard();
    // The three addresses go under one key as one dictionary, so a reader cannot get a mix of an
    // old and a new set.
    defaults.set(AdventureDefaultsKeys::Urls, PlistValue(std::move(set)));
    defaults.synchronize();
    return true;
}

AdventureUrls storedAdventureUrls()
{
    AdventureUrls urls;
    auto set = UserDefaults::standard().dictionary(AdventureDefaultsKeys::Urls);
    if (!set)
        return urls;
    // A missing key and a value without a text form both read as empty, which
    // adventureWebViewRequestUrl answers with an empty address.
    auto text = [&](const char* key) {
        auto it = set->find(key);
        return it == set->end() ? std::string() : it->second.toString().value_or(std::string());
    };
    urls.page = text(AdventureDefaultsKeys::PageUrl);
    urls.wheel = text(AdventureDefaultsKeys::WheelUrl);
    urls.hand = text(AdventureDefaultsKeys::HandUrl);
    return urls;
}

std::string adventureImageDocumentPath() { return cacheFile("AdventureWheel.png"); }

std::string adventureHanderImageDocumentPath() { return cacheFile("AdventureWheelHander.png"); }

std::string adventureWebViewRequestUrl(int role, const std::string& pageUrl, const std::string& account, const std::string& signature,
    const std::string& callNumber, const std::string& matchId)
{
    // Role 1 asks and role 2 answers; any other role, such as the 3 adventurePageType can give,
    // has no page address.
    if ((role != 1 && role != 2) || pageUrl.empty())
        return "";
    return platform::appendQuery(pageUrl,
        { { "username", account }, { "pwd", signature }, { "action", role == 1 ? "question" : "answer" }, { "platform", "ios" },
            { "buddy", callNumber }, { "matched_id", matchId } });
}

namespace {
// The colon belongs to the prefix, so an address that merely begins with the letters "objc" is not
// taken for a command.
constexpr std::string_view kAdventureCommandScheme = "objc:";
}

std::optional<AdventurePageCommand> readAdventurePageCommand(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    std::vector<std::string> parts = splitAll(text, ":");
    if (parts.size() < 3 || parts[0] != "objc" || parts[1].empty() || parts[2].empty())
        return std::nullopt;
    AdventurePageCommand command;
    if (parts[1] == "startQuestion") {
        command.verb = AdventurePageCommand::Verb::StartQuestion;
        // An argument that is no number does not reject the command: "objc:startQuestion:90" gives
        // the angle 90, "objc:startQuestion:abc" gives 0.
        command.angle = leadingInt(parts[2]);
        return command;
    }
    if (parts[1] == "setTitle") {
        command.verb = AdventurePageCommand::Verb::SetTitle;
        command.title = parts[2]; // a title holding ":" keeps what stands before it
        return command;
    }
    return std::nullopt;
}

bool isAdventureWebAddress(std::string_view address) { return address.starts_with("http://") || address.starts_with("https://"); }

AdventureNavigation readAdventureNavigation(std::string_view address)
{
    AdventureNavigation navigation;
    // Decoding comes before the scheme test, so a command whose colons or bars arrive
    // percent-escaped is still recognised.
    std::string decoded = platform::unescapeQueryValue(address, false);
    // A command is an address of the "objc" scheme ("objc:<verb>:<argument>",
    // several joined by "||"); the word elsewhere in an address (a path, a
    // query) is an ordinary address.
    if (decoded.starts_with(kAdventureCommandScheme)) {
        // Set before the pieces are read: an address of this scheme counts as a command even if no
        // piece is readable, and it returns before loads is worked out.
        navigation.isCommand = true;
        const bool joined = decoded.find("||") != std::string::npos;
        // Each piece needs its own "objc:" prefix. "objc:setTitle:Hi||objc:startQuestion:90" gives
        // a title command and then an angle command, in that order; unreadable pieces are dropped
        // and the rest kept.
        for (const auto& piece : joined ? splitAll(decoded, "||") : std::vector<std::string> { decoded })
            if (auto command = readAdventurePageCommand(piece))
                navigation.commands.push_back(std::move(*command));
        return navigation;
    }
    navigation.opensRecharge = decoded == "murrex://ui_recharge";
    // Only a web address of the service's own hosts is loaded: the view
    // cannot fetch any other, a refused fetch would blank the page as if it
    // had failed, and a page never sends the game to another host.
    navigation.loads = isAdventureWebAddress(address) && isServiceMediaAddress(address);
    return navigation;
}

std::optional<AdventureCmdText> readAdventureCmdText(std::string_view text)
{
    std::vector<std::string> fields = splitAll(text, ":");
    // The word is matched exactly as spelled here; changing it would stop the peer's commands from
    // being recognised.
    if (fields.empty() || fields[0] != "Andenture")
        return std::nullopt;
    AdventureCmdText command;
    // Field 1 is not looked at. A missing or unknown verb still returns a command, with its kind
    // left at the default, unlike text of another family, which gives nullopt.
    const std::string verb = fields.size() > 2 ? fields[2] : std::string();
    if (verb == "invite")
        command.kind = AdventureCmdText::Kind::Invite;
    else if (verb == "accept")
        command.kind = AdventureCmdText::Kind::Accept;
    else if (verb == "question")
        command.kind = AdventureCmdText::Kind::Question;
    // Field 3 is read both ways and the reading that does not fit the kind is cleared below.
    // "Andenture:x:invite:57" ends with match ID "57" and question 0, "Andenture:x:question:57"
    // with question 57 and no match ID.
    if (fields.size() > 3) {
        command.matchId = fields[3];
        command.question = leadingInt(fields[3]);
    }
    if (command.kind == AdventureCmdText::Kind::Question)
        command.matchId.reset();
    else
        command.question = 0;
    return command;
}

AdventureReply readAdventureReply(std::string_view body)
{
    AdventureReply reply;
    const std::string retVal = xmlTag(body, "retVal");
    int value = 0;
    auto [end, ec] = std::from_chars(retVal.data(), retVal.data() + retVal.size(), value);
    // The whole text must be a number: "100" is taken, while "100x", an empty tag or an
    // overflowing value leaves retVal unset by this function.
    if (!retVal.empty() && ec == std::errc() && end == retVal.data() + retVal.size())
        reply.retVal = value;
    reply.msg = xmlTag(body, "msg");
    reply.urls.page = xmlTag(body, "adven_webpage");
    reply.urls.wheel = xmlTag(body, "sincere_adven_img");
    reply.urls.hand = xmlTag(body, "sincere_adven_hand");
    return reply;
}

// The usual path of the inviting side is Idle, Waiting on the tap, then Playing when the service
// starts the game. Replies and timers can arrive late, so their events change the state only where
// they still fit and otherwise return it unchanged.
AdventureButtonState nextAdventureButtonState(AdventureButtonState state, AdventureEvent event)
{
    using S = AdventureButtonState;
    using E = AdventureEvent;
    switch (event) {
    case E::Connected:
        return S::Idle;
    case E::Cleared:
        return S::Hidden;
    // The peer's commands act from any state, hidden included.
    case E::InviteReceived:
        return S::Invited;
    case E::AcceptReceived:
        return S::Playing;
    case E::InviteTapped:
        // A second tap while waiting changes nothing.
        return state == S::Idle ? S::Waiting : state;
    case E::InviteWaits:
        return state;
    case E::InviteStarts:
        // Both sides invited at once: the service starts the game with a 100
        // that may find this side already offered the peer's invitation.
        return state == S::Hidden ? state : S::Playing;
    case E::InviteRefused:
        // If the peer's invitation arrived meanwhile, the state is Invited, and a refusal of the
        // own invitation leaves the accept button in place.
        return state == S::Waiting ? S::Idle : state;
    case E::AcceptStarts:
        return state == S::Invited ? S::Playing : state;
    case E::AcceptOther:
        return state;
    case E::CountdownEnded:
        // A countdown that ends once the game is on does not take the player out of it.
        return state == S::Waiting || state == S::Invited ? S::Idle : state;
    }
    return state;
}

const char* adventureButtonStateName(AdventureButtonState state)
{
    switch (state) {
    case AdventureButtonState::Hidden:
        return "hidden";
    case AdventureButtonState::Idle:
        return "idle";
    case AdventureButtonState::Waiting:
        return "waiting";
    case AdventureButtonState::Invited:
        return "invited";
    case AdventureButtonState::Playing:
        return "playing";
    }
    return "";
}

std::optional<std::string> adventureNetworkRefusal(std::string_view ownNetwork, std::string_view peerNetwork)
{
    // The own network is tested first, so when both sides are on 2g the user is told about the own
    // side. Any other text, an empty one included, passes.
    if (ownNetwork == "2g" || ownNetwork == "3g")
        return std::string("仅支持WIFI网络大冒险");
    if (peerNetwork == "2g" || peerNetwork == "3g")
        return std::string("对方网络环境暂不支持大冒险");
    return std::nullopt;
}

float wheelTurnRadians(int angle)
{
    // 2160 is six full turns, so the wheel spins visibly yet rests at the given angle: 90 becomes
    // 2250 degrees, about 39.27 radians. An angle of -90 still gives a positive turn, 2070
    // degrees.
    return float((double(angle) + 2160.0) * std::numbers::pi / 180.0);
}

// The results 1 and 2 are the roles adventureWebViewRequestUrl accepts for asking and answering.
int adventurePageType(std::string_view pendingRole)
{
    if (pendingRole == "selfRequest")
        return 1;
    if (pendingRole == "otherAnswer")
        return 2;
    return 3;
}

}
