// Lookup in the generated initial-letter table.
#include "Classes/webapi/HanziInitial.h"

namespace murrex {

extern const char kHanziInitialTable[20903];

char hanziInitialLetter(char16_t unit)
{
    constexpr char16_t kFirst = 0x4E00;
    constexpr unsigned kCount = 20902;
    // U+4E00 gives index 0 and U+9FA5 gives 20901, the last accepted; a lower unit wraps to a huge
    // index.
    unsigned i = static_cast<unsigned>(unit) - kFirst;
    if (unit < kFirst || i >= kCount)
        return '#';
    return kHanziInitialTable[i];
}

}
