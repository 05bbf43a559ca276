// Diagnostics of the IM client. Message texts pass through redactSecrets
// first: a password digest or a session key never reaches a log.
#pragma once

#include <string>
#include <string_view>

namespace murrex::im {

// The message with the values of "Password" and "SessionKey" lines replaced.
std::string redactSecrets(std::string_view message);
void imLog(std::string_view text);
void imLogMessage(std::string_view prefix, std::string_view message);

}
