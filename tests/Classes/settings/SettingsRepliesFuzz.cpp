// Fuzz target for what the settings screens read from the service: the
// help questions, the about facts, the feedback and ad-message verdicts and
// the gallery's one-line list reply.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/settings-fuzz.
#include "Classes/settings/SettingsReplies.h"
#include "Classes/settings/WaterflowData.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    parseHelpFaq(input);
    if (parseAboutList(input).size() != 12)
        __builtin_trap();
    feedbackAccepted(input);
    setReceiveAccepted(input);
    GalleryReply reply = parseGalleryReply(input);
    for (const auto& record : reply.images)
        WaterflowData::unarchive(record.archive());
    return 0;
}
