// Group changes as command texts inside group chat messages
// ("CMD[[ClusterName:<account>:<uid>:<name>]]" and the like), which the
// other members' clients read on receipt, and the local tip line a screen
// stores for itself ("+ClusterTip+:<text>").
//
// A name or invitee text is cut so the whole command fits its buffer (254
// bytes; 511 for an invitation). The sender stores nothing for a command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace murrex {

class ClusterDB;

struct ClusterCmdText {
    static std::string Create();
    static std::string Dismiss();
    static std::string UpdateName(const std::string& account, uint32_t userId, const std::string& name);
    static std::string Invite(const std::string& account, uint32_t userId, const std::string& invitees);
    static std::string Delete(const std::string& userName, uint32_t userId);
};

class ClusterCmdMessage {
public:
    // How a command goes out: to the group (its id as text) with this body.
    // Default: the IM client's SendTalkMsg, kind 4, with the root's next id.
    using Sender = std::function<void(const std::string& to, const std::string& body)>;
    static void setSender(Sender sender);

    static void Create(uint32_t clusterId);
    static void Dismiss(uint32_t clusterId);
    static void UpdateName(uint32_t clusterId, const std::string& name);
    static void Invite(uint32_t clusterId, const std::string& invitees);
    static void Delete(uint32_t clusterId, const std::string& userName, uint32_t userId);

    // Stores a tip line of the own account with message id 0: the
    // conversation row shows the plain text (counted unread when asked),
    // the message table "+ClusterTip+:" and the text.
    static void AddClusterTip(uint32_t clusterId, const std::string& tip, bool countUnread, ClusterDB& db);
    static void AddClusterTip(uint32_t clusterId, const std::string& tip, bool countUnread);
};

}
