// The phone's push service of a test run, standing in for the platform's
// own: a folder on this machine. The service writes each push for a device
// as one property-list file "*.push" (the payload: "aps" with "alert",
// "badge", "sound") into the sub-folder named by the device's token in
// hex; the phone takes the files out (PushRegistration on the phone's
// side). Besides message pushes, the service sends announcements with a
// page link ("link") and the pushes of ringing calls ("sound" "ring.wav"). A device token belongs to the account whose HTTP login last gave
// it, until that account signs out.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace murrex::testing {

class PushOutbox {
public:
    explicit PushOutbox(std::filesystem::path folder);

    const std::filesystem::path& folder() const { return m_folder; }

    // The account's device from now on (a token another account held
    // leaves that account). Tokens are 64 lower-case hex digits; anything
    // else leaves the account without a device.
    void bind(const std::string& account, const std::string& token);
    // The account signed out: nothing more reaches its device.
    void unbind(const std::string& account);
    std::optional<std::string> tokenOf(const std::string& account) const;

    // A push announcing a chat message to an account whose phone is in the
    // background or whose application is not running: "NAME:TEXT" for a
    // text, a line naming the kind for a picture, a voice message, a
    // sticker or a gift, and no words of a traceless message. One push per
    // message: a message resent under the same id sends none. False when
    // nothing was sent.
    struct Message {
        std::string id;
        std::string senderName;
        std::string body;
        bool traceless { false };
    };
    bool sendMessagePush(const std::string& account, const Message& message, int unread);
    // An announcement that opens a page when tapped in the application:
    // "link" is the page's address, or "safari:" and the address for the
    // phone's browser.
    bool sendAnnouncement(const std::string& account, const std::string& link, const std::string& text);
    // A call that rings: the push's sound is the ring ("ring.wav").
    bool sendCallPush(const std::string& account, const std::string& text);
    bool send(const std::string& account, const platform::PlistValue& payload);

    // What a push says of a message; its "alert" carries the text
    // XML-escaped and then percent-escaped, cut to 120 bytes.
    static std::string messageText(const Message& message);
    // The "alert" of a push: the text XML-escaped, then percent-escaped,
    // cut to 120 bytes.
    static std::string alertText(const std::string& text);

private:
    std::filesystem::path m_folder;
    std::map<std::string, std::string> m_tokenOfAccount;
    uint64_t m_sent { 0 };
    // Messages already announced, (account, id); forgotten in bulk when the list grows long (a resend comes within seconds).
    std::set<std::pair<std::string, std::string>> m_announced;
};

}
