// Fuzz target for everything the IM client reads from the network: the
// byte stream (cut into messages and dispatched as a logged-in client),
// datagrams, the distributor's reply, the per-account XML and the
// new-friend notice in a message's text.
//
// Built against libFuzzer when its runtime is installed; CI runs it for a
// bounded number of inputs from the seed corpus in tests/data/im-fuzz.
#include "Classes/im/Communication.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/MessageFramer.h"
#include "Classes/im/NewFriendNotice.h"
#include "Classes/im/ServerListParser.h"
#include "Classes/shell/GlobalSettings.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Paths.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

using namespace murrex;

namespace {

IMProtocol& client()
{
    static IMProtocol* instance = [] {
        platform::setLogThreshold(platform::LogLevel::Error);
        auto dir = std::filesystem::temp_directory_path() / ("murrex-im-fuzz-" + std::to_string(::getpid()));
        platform::setDataRoot(dir);
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        ImServices services;
        services.friendStatus = [](const std::string&) -> std::optional<int32_t> { return 1; };
        services.generateGift = [](const std::string& text) -> std::any { return text; };
        return new IMProtocol(services, {});
    }();
    return *instance;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    IMProtocol& im = client();

    // The stream in two reads split at the first byte's value.
    im::MessageFramer framer(4096);
    size_t split = size ? data[0] % (size + 1) : 0;
    framer.append(std::string_view(bytes).substr(0, split));
    framer.append(std::string_view(bytes).substr(split));
    while (auto message = framer.next())
        im.ProcessData(*message);
    im.ProcessTimeOut(bytes);

    im::Communication::acceptDatagram(bytes);
    im::parseDistributorReply(bytes);
    im::parseImServerXml(bytes);
    im::splitMsm(bytes);
    im::reSortIp(bytes);
    if (auto notice = parseNewFriendNotice(bytes)) {
        if (!notice->reloadRoster && (notice->userName.empty() || notice->userName.size() >= 20))
            __builtin_trap();
    }
    return 0;
}
