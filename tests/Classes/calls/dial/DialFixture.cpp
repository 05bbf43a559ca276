/*
 * Puts the global settings, call hooks and directory into a known state before each dial test and
 * clears the hooks and directory after it. Screens under test place calls through dialHooks(),
 * which here append to m_calls, and look people up through dialDirectory(), which reads m_users
 * and m_contacts. Both are process-wide and their lambdas capture the fixture, so TearDown must
 * empty them before it is destroyed. A test may add users or contacts at any time, since lookups
 * read the containers when called.
 */
#include "DialFixture.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"

namespace murrex::test {

void DialTest::SetUp()
{
    UiTest::SetUp();
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings = GlobalSettingsRecord {};
    }
    // Signing in as either account switches the dial code to its review behaviour; the default
    // account below is neither.
    setServiceConfigValue("review.account1", "14700000001");
    setServiceConfigValue("review.account2", "14700000002");
    signInAs("13800000001");

    auto& hooks = dialHooks();
    hooks = {};
    // Entries built without a third value keep flag false, so tests compare them with two values.
    hooks.StartP2PCallOut = [this](const FriendInfo& peer) { m_calls.push_back({ "free", fixedString(peer.username) }); };
    hooks.StartDirectCall = [this](const std::string& n) { m_calls.push_back({ "direct", n }); };
    hooks.StartCallBack = [this](const std::string& n, bool redial) { m_calls.push_back({ "callback", n, redial }); };
    hooks.StartAutoCall = [this](const std::string& n) { m_calls.push_back({ "auto", n }); };
    hooks.StartSystemDial = [this](const std::string& n) { m_calls.push_back({ "system", n }); };
    hooks.VOIPMakeCall = [this](const std::string& n, bool longPress) { m_calls.push_back({ "make", n, longPress }); };
    hooks.VOIPMakeCall2 = [this](const std::string& n, bool longPress) { m_calls.push_back({ "make2", n, longPress }); };

    auto& directory = dialDirectory();
    directory = {};
    directory.findFriendByPhoneNumber = [this](const std::string& number) -> FriendInfo* {
        // Matches the whole stored text, so a number with a country prefix finds nobody.
        for (auto& user : m_users)
            if (fixedString(user.username) == number)
                return &user;
        return nullptr;
    };
    directory.findFriendByID = [this](uint32_t uid) -> FriendInfo* {
        for (auto& user : m_users)
            if (user.uid == uid)
                return &user;
        return nullptr;
    };
    directory.contactByNumber = [this](const std::string& number) -> ContactInfo* {
        auto it = m_contacts.find(number);
        return it == m_contacts.end() ? nullptr : it->second.get();
    };
    directory.contactName = [this](const std::string& number) {
        auto it = m_contacts.find(number);
        return it == m_contacts.end() ? std::string() : fixedString(it->second->name);
    };
    directory.attribution = [](const std::string& number) { return number.starts_with("139") ? std::string("广东广州移动") : std::string(); };
}

void DialTest::TearDown()
{
    dialHooks() = {};
    dialDirectory() = {};
    UiTest::TearDown();
}

FriendInfo& DialTest::addUser(const std::string& number, uint32_t uid, bool stranger, bool hidesNumber, const std::string& showName)
{
    // A deque does not move its elements when it grows at the end, so this reference and pointers
    // given out by the lookups stay valid until m_users is cleared.
    FriendInfo& info = m_users.emplace_back();
    setFixedText(info.username, number);
    setFixedText(info.showName, showName.empty() ? number : showName);
    info.uid = uid;
    info.stranger = stranger;
    info.markInteger1 = hidesNumber;
    info.states = stranger ? 3 : 0;
    return info;
}

void DialTest::addContact(const std::string& number, const std::string& name)
{
    auto contact = std::make_unique<ContactInfo>();
    setFixedText(contact->name, name);
    contact->numbers = std::make_unique<TextList>(TextList { number });
    // A second contact with the same number replaces the first and frees it.
    m_contacts[number] = std::move(contact);
}

void DialTest::setPreference(int32_t mode)
{
    std::lock_guard lock(globalSettingsMutex());
    g_settings.callMode = mode;
}

void DialTest::signInAs(const std::string& account)
{
    std::lock_guard lock(globalSettingsMutex());
    setFixedText(g_settings.account, account);
}

}
