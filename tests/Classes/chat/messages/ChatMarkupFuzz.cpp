// Fuzz target for what the chat reads from message texts and picture
// files: the light markup (both forms), the service-account and tips tag
// readers, and the animated-GIF walker with its composition. The first
// byte picks the reader.
#include "Classes/chat/messages/AnimatedGif.h"
#include "Classes/chat/messages/MarkupParser.h"
#include "Classes/chat/messages/SecretaryMarkup.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
    case 0: {
        MarkupParser parser;
        auto text = parser.attrStringFromMarkup(input, true);
        for (const auto& image : parser.images) {
            if (image.location >= text.length())
                __builtin_trap();
        }
        parser.attrStringFromMarkup(input);
        for (bool chat : { true, false }) {
            if (MarkupParser::pieces(input, chat) != MarkupParser::piecesByPattern(input, chat))
                __builtin_trap();
        }
        break;
    }
    case 1: {
        SecretaryValues values;
        std::string text = input;
        readBubbleMarkup(text, values);
        // Reading only ever removes tags.
        if (text.size() > input.size())
            __builtin_trap();
        break;
    }
    case 2: {
        SecretaryValues values;
        std::string text = input;
        readTipsMarkup(text, values);
        break;
    }
    default: {
        auto frames = AnimatedGif::decodeGIF(input);
        AnimatedGif::compose(frames);
        break;
    }
    }
    return 0;
}
