// The Adventure question game's records and decisions, apart from any
// screen: the stored address set and the question page's address, the
// readers of what the page, the service and the peer send (page commands,
// the replies to an invitation or acceptance, the IM "Andenture" commands),
// the four buttons' states, the network check before inviting and the
// wheel's turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

// ---- the stored addresses ("adventure_acceptAndInvite_url")

namespace AdventureDefaultsKeys {
inline constexpr const char* Urls = "adventure_acceptAndInvite_url";
inline constexpr const char* PageUrl = "adventure_Url";
inline constexpr const char* WheelUrl = "adventure_Image_Url";
inline constexpr const char* HandUrl = "adventure_Image_hand_Url";
// The address of the last completed download of each picture.
inline constexpr const char* LastWheelDownload = "adventureWheelImageUrl";
inline constexpr const char* LastHandDownload = "adventureHandImageUrl";
}

struct AdventureUrls {
    std::string page, wheel, hand;
};

// Stores the three addresses as one set, replacing the old one; false (and
// nothing stored) when any of them is empty.
bool storeAdventureUrls(const AdventureUrls& urls);
// The stored set (empty texts for what is missing).
AdventureUrls storedAdventureUrls();

// The picture cache: Documents/TrueHeartAdventure/AdventureWheel.png and
// AdventureWheelHander.png; each call makes the folder when it is missing.
std::string adventureImageDocumentPath();
std::string adventureHanderImageDocumentPath();

// The question page's address for role 1 (asks, action "question") or 2
// (answers, action "answer"); empty for any other role or when no page
// address was ever stored. Every value is escaped into the query.
std::string adventureWebViewRequestUrl(int role, const std::string& pageUrl, const std::string& account, const std::string& signature,
    const std::string& callNumber, const std::string& matchId);

// ---- the page's commands ("objc:<verb>:<argument>", several joined by "||")

struct AdventurePageCommand {
    enum class Verb { StartQuestion, SetTitle };
    Verb verb { Verb::SetTitle };
    int angle { 0 };   // StartQuestion: degrees
    std::string title; // SetTitle: cut at its first ":"
};

struct AdventureNavigation {
    // The address was a command text (of the "objc:" scheme): never loaded.
    bool isCommand { false };

// The question page's own addresses: the only ones its view fetches.
bool isAdventureWebAddress(std::string_view address);
    // The commands to run, in order (unknown verbs and bad ones left out).
    std::vector<AdventurePageCommand> commands;
    // "murrex://ui_recharge": the recharge list opens.
    bool opensRecharge { false };
    // A web address the page may go to; any other is never loaded.
    bool loads { false };
};

// Reads one navigation of the question page; the address is percent-decoded
// first.
AdventureNavigation readAdventureNavigation(std::string_view address);
// Reads one command text ("objc:setTitle:..."); none when it is no command.
std::optional<AdventurePageCommand> readAdventurePageCommand(std::string_view text);

// ---- the IM command ("Andenture:<x>:<invite|accept|question>:<id | number>")

struct AdventureCmdText {
    enum class Kind { Invite, Accept, Question, Other };
    Kind kind { Kind::Other };
    // Invite and accept: the match id (none when the field is missing).
    std::optional<std::string> matchId;
    // Question: the question number (0 when missing or not a number).
    int question { 0 };
};

// None unless field 0 is exactly "Andenture".
std::optional<AdventureCmdText> readAdventureCmdText(std::string_view text);

// ---- the replies to an invitation and an acceptance ("sincerev3/adventure.php")

inline constexpr int AdventureRetUnread = -1;

struct AdventureReply {
    // AdventureRetUnread when the reply has no whole-number retVal: it
    // does not say it succeeded, so it neither starts nor waits.
    int retVal { AdventureRetUnread };
    std::string msg;
    AdventureUrls urls; // <adven_webpage>, <sincere_adven_img>, <sincere_adven_hand>
};
AdventureReply readAdventureReply(std::string_view body);
// The service answered the request (waiting or starting): only such a
// reply's page and picture addresses replace the stored ones.
inline bool adventureReplySucceeded(const AdventureReply& reply);

inline constexpr int AdventureRetWait = 0;
inline constexpr int AdventureRetStart = 100;
inline constexpr int AdventureRetRefused = 106;

inline bool adventureReplySucceeded(const AdventureReply& reply)
{
    return reply.retVal == AdventureRetWait || reply.retVal == AdventureRetStart;
}

// ---- the four buttons

// Exactly one button shows, or none.
enum class AdventureButtonState { Hidden, Idle, Waiting, Invited, Playing };

enum class AdventureEvent {
    Connected,       // a peer-to-peer call connected (or a relayed TrueHeart call)
    Cleared,         // the call was cleared or ended
    InviteTapped,    // passed the network check
    InviteWaits,     // reply 0 to the invitation
    InviteStarts,    // reply 100 to the invitation: this side answers
    InviteRefused,   // reply 106, another code, or the request failed
    AcceptStarts,    // reply 0 or 100 to the acceptance
    AcceptOther,     // another code, or the request failed
    InviteReceived,  // "invite" from the peer
    AcceptReceived,  // "accept" from the peer
    CountdownEnded,  // the waiting or accepting window ran out
};

AdventureButtonState nextAdventureButtonState(AdventureButtonState state, AdventureEvent event);
const char* adventureButtonStateName(AdventureButtonState state);

// ---- the rest

// The tip that refuses an invitation over a slow network, or none:
// "2g"/"3g" on this side, then on the peer's.
std::optional<std::string> adventureNetworkRefusal(std::string_view ownNetwork, std::string_view peerNetwork);

// The wheel's turn: six full turns plus the angle, in radians as the
// animation takes it.
float wheelTurnRadians(int angle);

// Which page the opening builds: "selfRequest" 1, "otherAnswer" 2, else 3.
int adventurePageType(std::string_view pendingRole);

}
