// Call placement and number look-ups of the dial screens.
#include "Classes/calls/dial/DialHooks.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ReviewAccounts.h"
#include "Classes/shell/GlobalSettings.h"

#include <charconv>
#include <cstdio>

namespace murrex {

// Holds the two process-wide tables of callbacks and routes a call through them by type.
// startDialCall picks the hook for the type and prints a line when that hook is empty; only a free
// call first resolves its number with dialFindUser, which consults the directory. Both tables are
// function-local statics, so they exist from first use whatever the registration order.
DialHooks& dialHooks()
{
    static DialHooks hooks;
    return hooks;
}

DialDirectory& dialDirectory()
{
    static DialDirectory directory;
    return directory;
}

namespace {

// Without call screens a placed call is only announced.
void announce(const char* what, const std::string& number)
{
    std::fprintf(stdout, "dial: %s %s\n", what, number.c_str());
    std::fflush(stdout);
}

}

FriendInfo* dialFindUser(const std::string& number)
{
    auto& directory = dialDirectory();
    if (number.empty())
        return nullptr;
    if (directory.findFriendByPhoneNumber)
        if (FriendInfo* info = directory.findFriendByPhoneNumber(number))
            return info;
    // The number counts as an id only when the whole text parses into a nonzero 32-bit value:
    // "1234" looks up 1234, while "12a" stops early, "0" is rejected and "4294967296" overflows,
    // each giving null.
    uint32_t uid = 0;
    auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), uid);
    if (error != std::errc() || end != number.data() + number.size() || uid == 0)
        return nullptr;
    return directory.findFriendByID ? directory.findFriendByID(uid) : nullptr;
}

bool signedInIsReviewAccount()
{
    // The account is copied under the lock, which is released before the comparison.
    std::string account;
    {
        std::lock_guard lock(globalSettingsMutex());
        account = fixedString(g_settings.account);
    }
    return isReviewAccount(account);
}

bool startDialCall(DialCallType type, const std::string& number)
{
    auto& hooks = dialHooks();
    switch (type) {
    case DialCallFree: {
        FriendInfo* user = dialFindUser(number);
        if (!user)
            return false;
        if (hooks.StartP2PCallOut)
            hooks.StartP2PCallOut(*user);
        else
            announce("free call to", fixedString(user->username));
        return true;
    }
    case DialCallDirect:
        // True means the type was handled, even when the call was only announced.
        hooks.StartDirectCall ? hooks.StartDirectCall(number) : announce("direct call to", number);
        return true;
    case DialCallBack:
        hooks.StartCallBack ? hooks.StartCallBack(number, false) : announce("callback call to", number);
        return true;
    case DialCallAuto:
        hooks.StartAutoCall ? hooks.StartAutoCall(number) : announce("automatic call to", number);
        return true;
    case DialCallSystem:
        hooks.StartSystemDial ? hooks.StartSystemDial(number) : announce("phone dialer call to", number);
        return true;
    default:
        return false;
    }
}

}
