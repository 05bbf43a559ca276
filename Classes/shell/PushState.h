// Process-wide flags of push delivery and the network restart: the device
// token text the HTTP login sends, the few seconds after a call push during
// which the in-app ring stays silent, and the one IM restart at a time
// after a network change. Thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace murrex {

// "<0a1b2c3d 4e5f...>" as the platform describes the token: the hex groups
// without the angle brackets and blanks.
std::string deviceTokenText(std::string_view description);
void setPushDeviceToken(std::string token);
std::string pushDeviceToken();

bool ringSilenced();
void setRingSilenced(bool on);

// The caller whose incoming-call notification the user tapped to bring the
// application to the front ("" when it came to the front any other way).
// Only that call may be answered on waking; taking it clears it.
std::string openedCallNotificationPeer();
void setOpenedCallNotificationPeer(std::string peer);
std::string takeOpenedCallNotificationPeer();

bool networkLoginPending();
void setNetworkLoginPending(bool on);

}
