// Fuzz target for what groups read from outside: the replies of the group
// interface (details, members, create, invite, leave) and the packed member
// list of the group database.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/cluster-fuzz.
#include "Classes/cluster/ClusterInfo.h"
#include "Classes/cluster/ClusterWebApi.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        platform::setLogThreshold(platform::LogLevel::Error);
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        return true;
    }();
    (void)ready;
    std::string input(reinterpret_cast<const char*>(data), size);
    setClusterPost([&](const std::string&, const std::string&) { return std::optional<std::string>(input); });
    ClusterInfo info;
    info.clusterId = 12;
    fetchClusterInfo(info, platform::UserHandle::current());
    auto members = fetchClusterMembers(12, platform::UserHandle::current());
    if (members)
        unpackClusterMembers(packClusterMembers(*members));
    ClusterReplyTexts texts;
    info.members = { makeClusterMember("13800000002", "x", "", 0) };
    createClusterOnServer(info, texts, platform::UserHandle::current());
    inviteToClusterOnServer(12, { "13800000002" }, texts, platform::UserHandle::current());
    std::string message;
    quitClusterOnServer(12, "13800000002", message, platform::UserHandle::current());
    unpackClusterMembers(input);
    setClusterPost({});
    return 0;
}
