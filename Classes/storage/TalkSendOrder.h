// Received chat messages in the order their sender sent them. A message
// the sender's IM client had to send again after a lost connection, or one
// the service held while this client was away, reaches us after messages
// its sender wrote later. A client numbers its messages upwards, so among
// one sender's messages the id gives the sending order; the service's time
// only bounds how far back a message may go, so that a sender whose
// numbering started over does not push its new messages into old history.
#pragma once

#include "Classes/common/TalkMsg.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace murrex {

// How much earlier (by the service's time) than an arriving message a
// message of the same sender may lie and still be taken for a later one.
inline constexpr int64_t kSendOrderWindowSeconds = 600;

// The earliest service time a message sent after `arriving` may carry.
int64_t earliestLaterTick(const TalkMsg& arriving);

// Whether `stored` was sent after `arriving` by the same sender, in the
// same kind of conversation. A service tip stored in the sender's name
// carries a local id and orders nothing.
bool sentAfter(const TalkMsg& stored, const TalkMsg& arriving);

// Where `arriving` belongs in a conversation kept in stored order: the
// index of the first message its sender sent after it, else the end.
size_t sendOrderPosition(std::span<const TalkMsg> conversation, const TalkMsg& arriving);

}
