/*
 * Turns a reply into FriendInfo records: a start-element callback filters each buddy and appends
 * the kept ones to m_records, which getAllServerArray exposes. A call adds to what is there, so
 * records of an earlier reply stay until ClearServerArray. The user name is put into plain form
 * first, because the own-account check compares plain text.
 */
#include "Classes/contacts/FriendInfoXmlParser.h"

#include "Classes/common/FixedText.h"
#include "Classes/webapi/PhoneNumber.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/XmlParser.h"

#include <charconv>

namespace murrex {

FriendInfoXmlParser::FriendInfoXmlParser(std::string ownAccount, std::function<std::string(std::string_view)> decipher)
    : m_ownAccount(std::move(ownAccount))
    , m_decipher(std::move(decipher))
{
}

void FriendInfoXmlParser::BSInitParser(std::string_view reply)
{
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const platform::XmlParser::Attributes& attributes) {
        if (name != "buddy")
            return;
        auto attribute = [&](const char* key) {
            auto it = attributes.find(key);
            return it == attributes.end() ? std::string() : it->second;
        };
        std::string username = attribute("username");
        // Without a decipher function an enciphered name becomes empty, and the next check drops
        // the buddy.
        if (!username.empty() && !isMobileNumber(username))
            username = m_decipher ? m_decipher(username) : std::string();
        if (username.empty())
            return;
        if (username == m_ownAccount) {
            platform::logInfo("contacts", "屏蔽掉自己的号码");
            return;
        }
        auto number = [](const std::string& text) {
            int64_t value = 0;
            // from_chars leaves value at 0 for empty or non-numeric text, so a missing status does
            // not skip the buddy, and a missing userid gives uid 0, which ThreadContactDetect
            // passes over.
            std::from_chars(text.data(), text.data() + text.size(), value);
            return value;
        };
        if (number(attribute("status")) == 1)
            return;
        auto info = std::make_unique<FriendInfo>();
        info->status = 0;
        setFixedText(info->username, username);
        setFixedText(info->showName, attribute("name"));
        info->uid = static_cast<uint32_t>(number(attribute("userid")));
        setFixedText(info->faceUrl, attribute("small"));
        setFixedText(info->signature, attribute("sign"));
        m_records.push_back(std::move(info));
    };
    parser.parse(reply);
}

}
