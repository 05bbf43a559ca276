// Fuzz target for message bodies as they arrive from peers: the classifier,
// every field reader, the gift details (Base64 and JSON), the bubble each
// record turns into, and the emoji code reading of the text.
//
// Built against libFuzzer when its runtime is installed; CI runs it for a
// bounded number of inputs from the seed corpus in tests/data/chat-body-fuzz.
#include "Classes/chat/input/ChatBodyFormats.h"
#include "Classes/chat/input/EmojiCodes.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        platform::setLogThreshold(platform::LogLevel::Error);
        platform::setDataRoot(std::filesystem::temp_directory_path() / ("murrex-body-fuzz-" + std::to_string(::getpid())));
        return true;
    }();
    (void)ready;
    std::string body(reinterpret_cast<const char*>(data), size);
    int32_t kind = ChatBodyFormats::mediaTypeByMessage(body);
    if (kind < 1 || kind > 11)
        __builtin_trap();
    ChatBodyFormats::getFilePathByMessage(body);
    ChatBodyFormats::getImageHttpUrlFromTalkMsg(body);
    ChatBodyFormats::getAudioFileLenght(body);
    ChatBodyFormats::getGiftByTalkMsgMessage(body);
    ChatBodyFormats::giftIdByMessage(body);
    ChatBodyFormats::getWarnTypeByTalkMsgMessage(body);
    ChatBodyFormats::sceneIDByStartTipMessage(body);
    ChatBodyFormats::sceneStartTipText(body);

    // As a received record: the body field holds at most 1024 bytes, with
    // or without a terminator.
    TalkMsg msg {};
    std::memcpy(msg.body, body.data(), std::min(body.size(), sizeof msg.body));
    std::strcpy(msg.from, "13800000002");
    msg.totalTime = size % 3 == 0 ? 10 : 0;
    auto recipe = bubbleRecipeForTalkMsg(msg, "13800000001");
    // A peer's body never names a local file.
    if (recipe && recipe->kind == ChatBubbleRecipe::Kind::Picture && !recipe->thumbnail.file.empty())
        __builtin_trap();

    for (const auto& code : emoji::codeShapedTexts(body))
        emoji::isEmojiCode(code);
    int64_t caret = size ? data[0] : 0;
    emoji::deleteBeforeCaret({ body, caret, 0 });
    return 0;
}
