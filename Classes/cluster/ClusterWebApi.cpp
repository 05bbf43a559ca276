// The group interface.
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/webapi/ReplyRecords.h"

#include "Classes/common/FixedText.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/AccountKey.h"
#include "Classes/webapi/ChangeLog.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/UserHandle.h"

#include <cstdlib>
#include <functional>
#include <mutex>

namespace murrex {

namespace {

// Speaks to the group service: each operation builds a Call for one account, appends its form
// fields, sends it and reads the XML reply. Call signs the body and enciphers and deciphers user
// names with that account's credentials, so fields of one request never mix accounts. Requests go
// out through a replaceable post function, shared by all threads and guarded by this mutex, or
// through the plain HTTP post when none is set. The functions whose names begin with ask keep a
// missing answer apart from a refusal; quitClusterOnServer and setClusterStatusOnServer fold both
// into false.
std::mutex& postMutex()
{
    static std::mutex m;
    return m;
}

// Returns a reference to shared state, so hold postMutex while reading or assigning it.
ClusterPost& postSlot()
{
    static ClusterPost post;
    return post;
}

// One request of an account's work: signed as that account, and not sent
// at all once another one has signed in.
struct Call {
    // Empty when the account has no credentials to sign with. Must stay declared before
    // credentials, which is initialised from it.
    std::optional<AccountCredentials> signer;
    // Blank when there is no signer, which lets the constructor and the add calls run normally;
    // send() is what refuses.
    AccountCredentials credentials;
    std::string url;
    std::string body;

    explicit Call(const platform::UserHandle& account)
        : signer(credentialsOf(account))
        , credentials(signer.value_or(AccountCredentials {}))
    {
        RequestUrl address(HostKind::Application, "cluster/index.php");
        address.param("username", credentials.account);
        url = address.str();
        // The body opens with this field, so every part added later has to begin with "&".
        body = "pwd=" + signDoubleDigest(SignFamily::Cluster, credentials);
    }
    // Appends the part as it stands; escaping a value is up to the caller.
    Call& add(const std::string& part)
    {
        body += part;
        return *this;
    }
    std::string sealed(std::string_view userName) const { return encryptWithAccountKey(userName, credentials); }
    std::string opened(std::string_view hex) const { return hex.empty() ? std::string() : decryptWithAccountKey(hex, credentials); }
    // An empty result means no answer, whether the request was held back or the post failed, and
    // callers treat both the same.
    std::optional<std::string> send() const
    {
        if (!signer) {
            platform::logInfo("cluster", "a group request of an account no longer signed in is not sent");
            return std::nullopt;
        }
        ClusterPost post;
        {
            // The function is copied under the lock and called outside it, so a slow request does
            // not block other threads and the function may itself call setClusterPost.
            std::lock_guard lock(postMutex());
            post = postSlot();
        }
        if (post)
            return post(url, body);
        return httpPostFormSync20(url, body);
    }
};

// Tag values come with the markup characters escaped.
std::string tag(std::string_view reply, std::string_view name) { return xmlUnescape(xmlTag(reply, name)); }
// Compares the text exactly, so any value other than a bare "0" counts as a refusal.
bool succeeded(std::string_view reply) { return tag(reply, "retVal") == "0"; }

// A list of enciphered user names joined by ",", opened one by one.
std::string openedList(const Call& call, const std::string& sealedList)
{
    std::string out;
    size_t start = 0;
    // Empty pieces are skipped: "A,,B" gives A, then nothing, then B, and comes out as the two
    // opened names with one comma between them.
    while (start <= sealedList.size()) {
        size_t at = sealedList.find(',', start);
        std::string_view piece = std::string_view(sealedList).substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (!piece.empty()) {
            if (!out.empty())
                out += ',';
            out += call.opened(piece);
        }
        if (at == std::string::npos)
            break;
        start = at + 1;
    }
    return out;
}

}

// Keeps the front of the text and cuts at a character boundary, so a shortened text does not end
// in half a character.
std::string cutUtf8(std::string_view text, size_t limit) { return std::string(text.substr(0, utf8PrefixLength(text, limit))); }

// An empty function brings back the plain HTTP post. A request that has already copied the former
// function still finishes with it.
void setClusterPost(ClusterPost post)
{
    std::lock_guard lock(postMutex());
    postSlot() = std::move(post);
}

// False means no usable answer. True means only that the service answered: clusterId is then the
// new group's id, or still 0 if it refused, with the reason in texts.
bool createClusterOnServer(ClusterInfo& info, ClusterReplyTexts& texts, const platform::UserHandle& account)
{
    info.clusterId = 0;
    Call call(account);
    call.add("&cmd=add");
    for (const auto& m : info.members)
        call.add("&buddy[]=" + call.sealed(fixedText(m.username)));
    auto reply = call.send();
    if (!reply || reply->find("<retVal>") == std::string::npos)
        return false;
    // Read before the success check, because a refusal carries its message in the same fields.
    texts.members = cutUtf8(openedList(call, tag(*reply, "members")), kClusterMembersMax);
    texts.broadcast = cutUtf8(tag(*reply, "broadcast"), kClusterBroadcastMax);
    texts.message = cutUtf8(tag(*reply, "msg"), kClusterMessageMax);
    if (!succeeded(*reply))
        return true;
    info.update_time = std::atoll(tag(*reply, "last_modified").c_str());
    info.clusterId = uint32_t(std::strtoul(tag(*reply, "clusterId").c_str(), nullptr, 10));
    setFixedText(info.name, tag(*reply, "name"));
    // The creator is taken from the signing account, not from the reply.
    setFixedText(info.creator, call.credentials.account);
    setFixedText(info.logo_url, tag(*reply, "logo"));
    return true;
}

// On failure the record is left as it was. On success clusterId, members and hidden still keep the
// caller's values, which the message buffer relies on for new groups.
bool fetchClusterInfo(ClusterInfo& info, const platform::UserHandle& account)
{
    Call call(account);
    call.add("&cmd=get").add("&clusterId=" + std::to_string(info.clusterId));
    auto reply = call.send();
    if (!reply || !succeeded(*reply))
        return false;
    info.update_time = std::atoll(tag(*reply, "last_modified").c_str());
    setFixedText(info.creator, call.opened(tag(*reply, "creator")));
    setFixedText(info.logo_url, tag(*reply, "logo"));
    setFixedText(info.name, tag(*reply, "name"));
    // "1" means muted, matching the status askClusterStatus sends; any other value leaves messages
    // on.
    info.recvMsg = tag(*reply, "member_status") != "1";
    return true;
}

// An empty optional means the request failed, whereas an empty vector is a real answer that listed
// nobody.
std::optional<std::vector<ClusterMember>> fetchClusterMembers(uint32_t clusterId, const platform::UserHandle& account)
{
    Call call(account);
    call.add("&cmd=getmembers&offset=0&limit=1000").add("&clusterId=" + std::to_string(clusterId));
    auto reply = call.send();
    if (!reply || !succeeded(*reply))
        return std::nullopt;
    std::vector<ClusterMember> members;
    int32_t at = 0;
    while (true) {
        // Every attribute is read from the same element: the first "buddy" at or after `at`.
        int32_t end = -1;
        // end stays -1 when no further element is found, which ends the loop; otherwise it marks
        // where the next search starts.
        std::string sealed = xmlAttributeValue(*reply, "buddy", "username", at, &end);
        if (end < 0)
            break;
        std::string userName = call.opened(sealed);
        // A member whose removal still waits in the change log is left out, so a fetch does not
        // bring back someone the user has already removed.
        if (!userName.empty() && !waitingChange(account, clusterQuitSubject(clusterId, userName))) {
            ClusterMember m = makeClusterMember(userName, xmlUnescape(xmlAttributeValue(*reply, "buddy", "name", at)),
                xmlUnescape(xmlAttributeValueKeepingEquals(*reply, "buddy", "small", at)),
                uint32_t(std::strtoul(xmlAttributeValue(*reply, "buddy", "userid", at).c_str(), nullptr, 10)));
            // The account's own entry goes first and the rest keep the reply's order: ann, me, bob
            // becomes me, ann, bob.
            if (userName == call.credentials.account)
                members.insert(members.begin(), m);
            else
                members.push_back(m);
        }
        // Moved on only after every attribute has been read, since each read above searches from
        // the same position.
        at = end;
    }
    return members;
}

bool inviteToClusterOnServer(uint32_t clusterId, const std::vector<std::string>& userNames, ClusterReplyTexts& texts, const platform::UserHandle& account)
{
    // Only the message is cleared; without an answer, members and broadcast keep what the caller
    // passed in.
    texts.message.clear();
    Call call(account);
    call.add("&cmd=invite").add("&clusterId=" + std::to_string(clusterId));
    for (const auto& name : userNames)
        call.add("&buddy[]=" + call.sealed(name));
    auto reply = call.send();
    if (!reply || reply->find("<retVal>") == std::string::npos) {
        // The service may or may not have the members now.
        texts.message = kNoAnswerText;
        return false;
    }
    texts.message = cutUtf8(tag(*reply, "msg"), kClusterMessageMax);
    texts.broadcast = cutUtf8(tag(*reply, "broadcast"), kClusterBroadcastMax);
    texts.members = cutUtf8(openedList(call, tag(*reply, "members")), kClusterMembersMax);
    return succeeded(*reply);
}

bool quitClusterOnServer(uint32_t clusterId, const std::string& userName, std::string& message, const platform::UserHandle& account)
{
    ClusterQuitAnswer answer = askClusterQuit(clusterId, userName, account);
    message = std::move(answer.message);
    // An empty retVal does not equal 0, so no answer gives false, with an empty message.
    return answer.retVal == 0;
}

// retVal stays empty when no answer came, so a caller can tell a refusal from a request whose
// outcome is unknown.
ClusterQuitAnswer askClusterQuit(uint32_t clusterId, const std::string& userName, const platform::UserHandle& account)
{
    ClusterQuitAnswer answer;
    Call call(account);
    call.add("&username=" + call.credentials.account).add("&cmd=out").add("&clusterId=" + std::to_string(clusterId));
    call.add("&buddy=" + call.sealed(userName));
    auto reply = call.send();
    if (!reply || reply->find("<retVal>") == std::string::npos)
        return answer;
    answer.retVal = int(std::strtol(tag(*reply, "retVal").c_str(), nullptr, 10));
    if (*answer.retVal != 0)
        answer.message = cutUtf8(tag(*reply, "msg"), kClusterMessageMax);
    return answer;
}

// The change log key of a removal: group 12 and user ann give "group-out:12:ann".
// fetchClusterMembers looks up the same key, so recording and lookup must both build it here.
std::string clusterQuitSubject(uint32_t clusterId, const std::string& userName)
{
    return "group-out:" + std::to_string(clusterId) + ":" + userName;
}

// When this returns false, an empty message can mean that no answer came; a refusal brings the
// service's text.
bool renameClusterOnServer(uint32_t clusterId, const std::string& name, std::string& message, const platform::UserHandle& account)
{
    message.clear();
    Call call(account);
    call.add("&username=" + call.credentials.account).add("&cmd=edit").add("&clusterId=" + std::to_string(clusterId));
    // Escaped because an "&" in the name would otherwise start a new form field.
    call.add("&data[name]=" + escapeUrlComponent(name));
    auto reply = call.send();
    if (!reply)
        return false;
    if (succeeded(*reply))
        return true;
    message = cutUtf8(tag(*reply, "msg"), kClusterMessageMax);
    return false;
}

// Empty for no answer, false for a refusal, true once the service has accepted the setting.
std::optional<bool> askClusterStatus(uint32_t clusterId, bool mute, const platform::UserHandle& account)
{
    Call call(account);
    call.add("&username=" + call.credentials.account).add("&cmd=setstatus").add("&clusterId=" + std::to_string(clusterId));
    call.add(std::string("&status=") + (mute ? "1" : "0"));
    auto reply = call.send();
    if (!reply || reply->find("<retVal>") == std::string::npos)
        return std::nullopt;
    return succeeded(*reply);
}

bool setClusterStatusOnServer(uint32_t clusterId, bool mute, const platform::UserHandle& account)
{
    return askClusterStatus(clusterId, mute, account).value_or(false);
}

// The key holds the group but not the chosen value, so muting and unmuting one group share a
// single subject.
std::string clusterStatusSubject(uint32_t clusterId)
{
    return "group-notice:" + std::to_string(clusterId);
}

}
