// Server commands and notices: kick-off, bulletins, online status, the
// last-login date, the log switch and request, and typing transfers.
#include "Classes/im/IMProtocol.h"

#include "Classes/im/ImLog.h"
#include "Classes/im/ImMessage.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/shell/GlobalSettings.h"

namespace murrex {

using namespace im;

// A message without a SessionKey line yields "" from imValue, which would equal the key held while
// no session exists. The empty test stops such a message from being taken as a kick-off.
void IMProtocol::onKickoff(const std::string& message)
{
    if (!m_session.sessionKey().empty() && imValue(message, "SessionKey") == m_session.sessionKey())
        post(ImNotificationNames::Kickoff);
}

// Acknowledges first and filters afterwards, so a repeated bulletin is answered again although it
// is not shown twice.
void IMProtocol::onBulletin(const std::string& message)
{
    std::string id = imValue(message, "ID");
    m_comm.WriteData(ImMessage("Bulletin").add("UserName", ownAccount()).add("SessionKey", m_session.sessionKey()).add("ID", id).text());
    int64_t number = leadingInteger(id);
    bool pushOn;
    {
        std::lock_guard lock(globalSettingsMutex());
        // Bulletin numbers must rise: with 57 stored, 57 and 56 are dropped here and 58 goes on.
        // An ID without leading digits counts as 0.
        if (number <= g_settings.lastBulletinId)
            return;
        g_settings.lastBulletinId = static_cast<int32_t>(std::min<int64_t>(number, INT32_MAX));
        pushOn = g_settings.pushOn != 0;
    }
    // Saved before the push filter below, so a bulletin held back by that filter also counts as
    // seen and does not turn up later when push is switched on.
    saveGlobalSettings();
    if (!pushOn && imValue(message, "AdvType") == "1")
        return;
    std::string content;
    base64Decode(imValue(message, "Content"), SIZE_MAX, content);
    // The decode above has no size limit; the text is shortened here instead. The cut goes through
    // utf8PrefixLength because one in the middle of a multi-byte character would make the whole
    // text fail the check below.
    if (content.size() > 1999)
        content.resize(utf8PrefixLength(content, 1999));
    // Text that is not UTF-8 is left out, but the event still goes out. Observers must therefore
    // cope with a Bulletin that carries no text.
    if (isValidUtf8(content))
        post(ImNotificationNames::Bulletin, content);
    else
        post(ImNotificationNames::Bulletin);
}

// Each message is acknowledged with its own SeqServer before its SubType is looked at, so kinds
// that are ignored here are answered too.
void IMProtocol::onServerMsg(const std::string& message)
{
    m_comm.WriteData(ImMessage("ServerMsg")
                         .add("From", ownAccount())
                         .add("SessionKey", m_session.sessionKey())
                         .add("SeqServer", imValue(message, "SeqServer"))
                         .add("MsgType", "OnlineStatusAck")
                         .text());
    if (imValue(message, "SubType") != "OnlineStatus" || !m_services.setFriendStatus)
        return;
    // Only coming online is announced here: "0" changes nothing, and the
    // roster the shell fetches after each login says who went away.
    if (imValue(message, "Status") == "0")
        return;
    // An empty std::any means there is no record to announce, so no event is posted for that name.
    std::any record = m_services.setFriendStatus(imValue(message, "BuddyName"), 1);
    if (record.has_value())
        post(ImNotificationNames::UserStatus, record);
}

void IMProtocol::onLoginDate(const std::string& message)
{
    LoginDateRecord record {};
    setFixedText(record.userName, imValue(message, "UserName"));
    setFixedText(record.date, imValue(message, "Date"));
    post(ImNotificationNames::LoginDate, record);
}

// The acknowledgement says only that the request arrived: it is sent before the account is
// compared and before the log switch is touched.
void IMProtocol::onPrintLog(const std::string& message)
{
    m_comm.WriteData(ImMessage("PrintLogAck").add("Sequence", imValue(message, "Sequence")).add("RetValue", "Success").text());
    if (imValue(message, "UserName") != ownAccount()) {
        imLog("### onPrintLog:server send to error receiver ###");
        return;
    }
    if (m_services.writeLogInfo)
        m_services.writeLogInfo(imValue(message, "LogType"), imValue(message, "LogLevel"));
}

void IMProtocol::onGetLog(const std::string& message)
{
    m_comm.WriteData(ImMessage("GetLogAck").add("Sequence", imValue(message, "Sequence")).add("RetValue", "Success").text());
    if (imValue(message, "UserName") != ownAccount()) {
        imLog("### onGetLog:server send to error receiver ###");
        return;
    }
    if (IsSleep()) {
        imLog("### theIM is sleep now,do nothing ###");
        return;
    }
    post(ImNotificationNames::ServerGetLog);
}

// Nothing is sent back for a transfer. A command that is too long, malformed or of another kind is
// dropped silently.
void IMProtocol::onClientTransfer(const std::string& message)
{
    if (imValue(message, "To") != ownAccount()) {
        imLog("### onClientTransfer:server send to error receiver ###");
        return;
    }
    if (IsSleep()) {
        imLog("### theIM is sleep now,do nothing ###");
        return;
    }
    std::string command;
    if (!base64Decode(imValue(message, "CMD"), 254, command))
        return;
    std::vector<std::string> parts;
    size_t pos = 0;
    // Splits at each colon and keeps empty pieces, so positions stay fixed: "MsgInput:1:on" gives
    // three parts, and "MsgInput::on" gives an empty second part, which reads as kind 0 and is
    // refused below.
    for (;;) {
        size_t colon = command.find(':', pos);
        parts.push_back(command.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos));
        if (colon == std::string::npos)
            break;
        pos = colon + 1;
    }
    if (!containsIgnoringCase(command, "MsgInput") || parts.size() < 3 || parts[0] != "MsgInput")
        return;
    int64_t kind = leadingInteger(parts[1]);
    if (kind != 1 && kind != 2)
        return;
    post(ImNotificationNames::PeerInput,
        ImDictionary { { "input", parts[2] }, { "media", kind == 1 ? "Text" : "Audio" }, { "peer", imValue(message, "From") } });
}

// The command travels as Base64, so it may hold characters that a header line cannot. The
// receiving side above takes at most 254 decoded bytes.
void IMProtocol::SendClientTransfer(const std::string& to, const std::string& command)
{
    std::string text = ImMessage("ClientTransfer")
                           .add("From", ownAccount())
                           .add("To", to)
                           .add("Sequence", m_sequence)
                           .add("SessionKey", m_session.sessionKey())
                           .add("Protocol", m_session.protocol())
                           .add("IsOfflineRec", "false")
                           .add("CMD", base64EncodeString(command))
                           .text();
    m_comm.WriteData(text);
    // Moved on only after the text has been built with the current number, so the next message
    // gets a new one.
    advanceSequence();
}

}
