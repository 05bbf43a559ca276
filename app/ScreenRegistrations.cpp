// Every subsystem that has screens offers Classes/<folder>/<Name>Screens.h
// declaring `void register<Name>Screens(ScreenRegistry&)`; a subsystem
// joins here as soon as that header exists (app/CMakeLists.txt links every
// Classes library that exists), so adding screens needs no edit of app/.
#include "app/ScreenRegistrations.h"

#include "Classes/shell/ScreenRegistry.h"
#include "Classes/shell/root/TabController.h"


#if __has_include("Classes/account/AccountScreens.h")
#include "Classes/account/AccountScreens.h"
#define MURREX_HAS_ACCOUNT 1
#endif
#if __has_include("Classes/chat/messages/ChatMessagesScreens.h")
#include "Classes/chat/messages/ChatMessagesScreens.h"
#define MURREX_HAS_CHAT_MESSAGES 1
#endif
#if __has_include("Classes/chat/screens/ChatScreens.h")
#include "Classes/chat/screens/ChatScreens.h"
#define MURREX_HAS_CHAT_SCREENS 1
#endif
#if __has_include("Classes/chat/input/ChatInputScreens.h")
#include "Classes/chat/input/ChatInputScreens.h"
#define MURREX_HAS_CHAT_INPUT 1
#endif
#if __has_include("Classes/calls/control/CallControlScreens.h")
#include "Classes/calls/control/CallControlScreens.h"
#define MURREX_HAS_CALL_CONTROL 1
#endif
#if __has_include("Classes/calls/dial/DialScreens.h")
#include "Classes/calls/dial/DialScreens.h"
#define MURREX_HAS_DIAL 1
#endif
#if __has_include("Classes/contacts/ContactsScreens.h")
#include "Classes/contacts/ContactsScreens.h"
#define MURREX_HAS_CONTACTS 1
#endif
#if __has_include("Classes/friends/FriendsScreens.h")
#include "Classes/friends/FriendsScreens.h"
#define MURREX_HAS_FRIENDS 1
#endif
#if __has_include("Classes/profile/ProfileScreens.h")
#include "Classes/profile/ProfileScreens.h"
#define MURREX_HAS_PROFILE 1
#endif
#if __has_include("Classes/cluster/ClusterScreens.h")
#include "Classes/cluster/ClusterScreens.h"
#define MURREX_HAS_CLUSTER 1
#endif
#if __has_include("Classes/discover/DiscoverScreens.h")
#include "Classes/discover/DiscoverScreens.h"
#define MURREX_HAS_DISCOVER 1
#endif
#if __has_include("Classes/games/GamesScreens.h")
#include "Classes/games/GamesScreens.h"
#define MURREX_HAS_GAMES 1
#endif
#if __has_include("Classes/commerce/CommerceScreens.h")
#include "Classes/commerce/CommerceScreens.h"
#define MURREX_HAS_COMMERCE 1
#endif
#if __has_include("Classes/settings/SettingsScreens.h")
#include "Classes/settings/SettingsScreens.h"
#define MURREX_HAS_SETTINGS 1
#endif

namespace murrex::app {

void registerAllScreens(ScreenRegistry& registry)
{
    registerShellScreens(registry);
#ifdef MURREX_HAS_ACCOUNT
    registerAccountScreens(registry);
#endif
#ifdef MURREX_HAS_CHAT_MESSAGES
    registerChatMessagesScreens(registry);
#endif
#ifdef MURREX_HAS_CHAT_SCREENS
    registerChatScreens(registry);
#endif
#ifdef MURREX_HAS_CHAT_INPUT
    registerChatInputScreens(registry);
#endif
#ifdef MURREX_HAS_CALL_CONTROL
    registerCallControlScreens(registry);
#endif
#ifdef MURREX_HAS_DIAL
    registerDialScreens(registry);
#endif
#ifdef MURREX_HAS_CONTACTS
    registerContactsScreens(registry);
#endif
#ifdef MURREX_HAS_FRIENDS
    registerFriendsScreens(registry);
#endif
#ifdef MURREX_HAS_PROFILE
    registerProfileScreens(registry);
#endif
#ifdef MURREX_HAS_CLUSTER
    registerClusterScreens(registry);
#endif
#ifdef MURREX_HAS_DISCOVER
    registerDiscoverScreens(registry);
#endif
#ifdef MURREX_HAS_GAMES
    registerGamesScreens(registry);
#endif
#ifdef MURREX_HAS_COMMERCE
    registerCommerceScreens(registry);
#endif
#ifdef MURREX_HAS_SETTINGS
    registerSettingsScreens(registry);
#endif
}

}
