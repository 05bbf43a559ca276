// What the files of the IM hub share (ImHub.cpp: messages read and sessions;
// ImHubMessages.cpp: chat, receipts, the offline store, call signalling;
// ImHubPushes.cpp: what the control interface sends): the bounded records
// kept for tests and the log line of a dropped message.
#pragma once

#include "testing/service/HeaderMessage.h"

#include <string_view>
#include <vector>

namespace murrex::testing {

class ImLink;

void keepBounded(std::vector<HeaderMessage>& records, HeaderMessage record);
void logDropped(const ImLink& link, std::string_view why);

}
