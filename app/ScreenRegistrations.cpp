// Every subsystem that has screens offers Classes/<folder>/<Name>Screens.h
// declaring `void register<Name>Screens(ScreenRegistry&)`, called here. A
// subsystem still to come joins with one include and one call here, its
// library in app/CMakeLists.txt, and its entries gone from WaitingList.cpp.
#include "app/ScreenRegistrations.h"

#include "Classes/account/AccountScreens.h"
#include "Classes/calls/control/CallControlScreens.h"
#include "Classes/calls/dial/DialScreens.h"
#include "Classes/chat/input/ChatInputScreens.h"
#include "Classes/chat/messages/ChatMessagesScreens.h"
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/cluster/ClusterScreens.h"
#include "Classes/commerce/CommerceScreens.h"
#include "Classes/contacts/ContactsScreens.h"
#include "Classes/discover/DiscoverScreens.h"
#include "Classes/friends/FriendsScreens.h"
#include "Classes/games/GamesScreens.h"
#include "Classes/profile/ProfileScreens.h"
#include "Classes/settings/SettingsScreens.h"
#include "Classes/settings/WebPagesScreens.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/root/TabController.h"

namespace murrex::app {

void registerAllScreens(ScreenRegistry& registry)
{
    registerShellScreens(registry);
    registerAccountScreens(registry);
    registerChatMessagesScreens(registry);
    registerChatScreens(registry);
    registerChatInputScreens(registry);
    registerCallControlScreens(registry);
    registerDialScreens(registry);
    registerContactsScreens(registry);
    registerFriendsScreens(registry);
    registerProfileScreens(registry);
    registerClusterScreens(registry);
    registerDiscoverScreens(registry);
    registerGamesScreens(registry);
    registerCommerceScreens(registry);
    registerSettingsScreens(registry);
    registerWebPagesScreens(registry);
}

}
