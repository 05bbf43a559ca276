// Fuzz target for the friends replies read from the network: the roster
// page (as a friend list and as a stranger list) and the member-badge
// reply, into one roster that lives across inputs.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/friends-fuzz.
#include "Classes/friends/AddValueServicesXmlParser.h"
#include "Classes/friends/FriendInfoListXmlParser.h"
#include "Classes/friends/FriendList.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "platform/foundation/Log.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace murrex;

namespace {

FriendList& roster()
{
    static FriendList* instance = [] {
        platform::setLogThreshold(platform::LogLevel::Error);
        setGlobalSettingsDefaults(g_settings);
        setFixedText(g_settings.account, "13800000001");
        setCredentialsSource([] { return AccountCredentials { "13800000001", "123456" }; });
        auto* list = new FriendList;
        list->setRosterCompleteSource([] { return true; });
        return list;
    }();
    return *instance;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    FriendList& list = roster();
    for (int type : { FriendInfoListXmlParser::kFriendList, FriendInfoListXmlParser::kStrangerList }) {
        FriendInfoListXmlParser parser(list, nullptr);
        parser.BSInitParser(bytes, type);
        for (FriendInfo* info : parser.getAllServerArray())
            (void)info->username[0];
    }
    AddValueServicesXmlParser badges;
    badges.BSInitParser(bytes);
    applyMemberBadges(badges.getAllServerArray(), list, nullptr);
    if (list.Count() > 5000)
        list.Clear();
    return 0;
}
