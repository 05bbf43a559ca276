// User-Agent and version texts.
#include "Classes/webapi/UserAgent.h"

#include <cctype>

namespace murrex {

std::string deviceMacAddress()
{
    return "00:00:00:00:00";
}

std::string platformVersionTag()
{
    return "iPhone(" + currentDeviceFacts().shortVersion + ")";
}

std::string appVersionString()
{
    return "V" + currentDeviceFacts().shortVersion;
}

// Works only from the facts passed in, so the text can be built for a device other than the
// current one. Both screen sides must match exactly; 1136 x 640 still reads "640*920".
std::string userAgentString(const DeviceFacts& facts)
{
    const char* screen = facts.screenPixelWidth == 640 && facts.screenPixelHeight == 1136 ? "640*1136" : "640*920";
    return "Mozilla/5.0 (" + facts.model + "; OS/" + facts.systemVersion + "; zh-cn; Branchs " + facts.readableModel
        + "; UNPB;) Version/V" + facts.shortVersion + " Device/" + screen + " Ca/8";
}

std::string userAgentString()
{
    return userAgentString(currentDeviceFacts());
}

int compareVersionTexts(std::string_view a, std::string_view b)
{
    // Takes the next number off the front of text, skipping non-digits such as "V" and "."; an
    // exhausted text gives 0.
    auto next = [](std::string_view& text) -> long long {
        while (!text.empty() && !std::isdigit(static_cast<unsigned char>(text.front())))
            text.remove_prefix(1);
        long long value = 0;
        while (!text.empty() && std::isdigit(static_cast<unsigned char>(text.front()))) {
            value = value * 10 + (text.front() - '0');
            // Capping after each digit keeps the next multiplication far from overflow. Numbers
            // above the cap compare as equal.
            if (value > 1'000'000'000)
                value = 1'000'000'000;
            text.remove_prefix(1);
        }
        return value;
    };
    // Runs until both texts are used up, so "6.3" against "6.3.0" compares 0 with 0 in the third
    // round and ends equal. Each call of next shortens a text that is not empty, so the loop ends.
    while (!a.empty() || !b.empty()) {
        long long x = next(a);
        long long y = next(b);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

}
