// The per-device identifier the service knows this phone by.
//
// A random UUID (upper-case hex, 36 characters) made on first use and kept
// in the keychain, so it stays the same for every call, every run and
// across reinstalls of the application.
#pragma once

#include <string>

namespace murrex::platform {

class Keychain;

// The identifier kept in the given keychain (created there when missing).
std::string deviceIdentifier(Keychain& keychain);
// The identifier of the shared keychain.
std::string deviceIdentifier();

// A fresh random UUID (version 4) in upper-case text.
std::string makeUuid();

}
