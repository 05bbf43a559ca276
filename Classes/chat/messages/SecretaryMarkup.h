// Texts of the service's own accounts carry light tags that turn phrases
// into links (the dial pad, recharging, a web page, a user's page). The
// readers remove the tags, decipher the hidden values and list the links
// with their positions in the rewritten text; the actions say what a tapped
// link of each name does.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace murrex {

struct BubbleLinkEntry {
    std::string linkType; // the tag name ("ui_dial")
    std::string cmdLink;  // the text shown for the link
    size_t linkLocation { 0 }; // UTF-16 position of that text in the rewritten text
    bool operator==(const BubbleLinkEntry&) const = default;
};

// The values a reading found (deciphered).
struct SecretaryValues {
    std::string murrexPhoneNumber; // ui_userinfo
    std::string skipLink;          // ui_gotoweb, ui_webview (bubbles)
    std::optional<std::string> loadUrl; // ui_webview (tips)
};

// The tag pattern: "<", an optional "/", letters, digits, "_" or "|", ">".
inline constexpr const char* kSecretaryTagPattern = R"(\</*[a-zA-Z0-9_|]+\>)";

// The bubble reader: reads the three value tags; nothing (no list) when a
// ui_webview text holds ">>" or "<<". The caller decides whether the text
// comes from a service account at all.
std::optional<std::vector<BubbleLinkEntry>> readBubbleMarkup(std::string& text, SecretaryValues& values);
// The tips reader: ui_webview only, its value to loadUrl.
std::vector<BubbleLinkEntry> readTipsMarkup(std::string& text, SecretaryValues& values);

// "<ui_dial>" → "ui_dial", "</ui_dial>" → "/ui_dial".
std::string getXiaoMiShuLabel(const std::string& tag);

// The key the hidden values are enciphered under (shared with the service).
std::string secretaryMarkupKey();

// Performs the action of a tag name. Returns false for names without one.
// ui_userinfo, ui_gotoweb and ui_webview use the values passed.
bool performBubbleLinkAction(const std::string& name, const SecretaryValues& values, bool fromBubble);

}
