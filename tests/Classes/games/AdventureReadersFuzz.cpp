// Fuzz target for what the Adventure game reads from outside: the question
// page's navigations (its "objc:" commands), the peer's IM commands and the
// service's replies to an invitation or acceptance.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/adventure-fuzz.
#include "Classes/games/adventure/AdventureTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    AdventureNavigation navigation = readAdventureNavigation(input);
    for (const auto& command : navigation.commands)
        if (command.verb == AdventurePageCommand::Verb::StartQuestion)
            (void)wheelTurnRadians(command.angle);
    readAdventurePageCommand(input);
    if (auto command = readAdventureCmdText(input))
        (void)wheelTurnRadians(command->question);
    AdventureReply reply = readAdventureReply(input);
    (void)adventureNetworkRefusal(reply.msg, reply.urls.page);
    (void)adventureWebViewRequestUrl(1, reply.urls.page, reply.msg, "sig", reply.urls.wheel, reply.urls.hand);
    return 0;
}
