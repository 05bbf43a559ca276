/*
 * Gives out one random identifier per keychain: a stored text is returned if it has the shape of a
 * UUID, otherwise a new one is made and stored over it. One mutex covers both lookup and write, so
 * two threads on a first call cannot both miss the entry and store different texts.
 */
#include "platform/device/DeviceIdentifier.h"

#include "platform/device/Keychain.h"

#include <cstdio>
#include <mutex>
#include <random>

namespace murrex::platform {

namespace {
constexpr const char* kKey = "com.murrex.deviceIdentifier";
std::mutex g_mutex;

bool looksLikeUuid(const std::string& s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (s[i] == '-'))
            return false;
        if (!dash && !std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}
}

std::string makeUuid()
{
    std::random_device random;
    unsigned char b[16];
    for (auto& byte : b)
        byte = static_cast<unsigned char>(random());
    // The high four bits become the version, 4, and the next line sets the top two bits of byte 8
    // to binary 10, the variant: a random 0xFF turns into 0x4F here and 0xBF there.
    b[6] = (b[6] & 0x0f) | 0x40;
    b[8] = (b[8] & 0x3f) | 0x80;
    // 32 hex digits, 4 dashes and the closing zero.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1], b[2], b[3], b[4],
        b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string deviceIdentifier(Keychain& keychain)
{
    std::lock_guard lock(g_mutex);
    if (auto stored = keychain.get(kKey); stored && looksLikeUuid(*stored))
        return *stored;
    std::string id = makeUuid();
    // Even when the keychain cannot be written the caller gets an
    // identifier; it then lasts for this run only.
    keychain.set(kKey, id);
    return id;
}

std::string deviceIdentifier()
{
    static std::string cached = deviceIdentifier(Keychain::shared());
    return cached;
}

}
