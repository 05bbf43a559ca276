// Whose name a request asks the service in: the credentials follow the
// account whose folder is in use, and none are given while a sign-in has
// named another account whose login the service has not yet accepted.
#include "Classes/webapi/AccountCredentials.h"

#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <thread>

using namespace murrex;

namespace {

class Credentials : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        setCredentialsSource({});
        setGlobalSettingsDefaults(g_settings);
    }
    void TearDown() override
    {
        (void)platform::switchUserFolder("");
        setGlobalSettingsDefaults(g_settings);
    }
    // What the login screen writes when the user signs in as ACCOUNT.
    static void named(const char* account, const char* password)
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.account, account);
        setFixedText(g_settings.password, password);
    }

    test::TempDir m_dir;
};

}

TEST_F(Credentials, FollowTheAccountWhoseFolderIsInUse)
{
    named("13800000001", "first");
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    const platform::UserHandle first = platform::UserHandle::current();
    struct Step {
        const char* when;
        std::function<void()> act;
        // The account currentCredentials and the first account's work
        // (credentialsOf) ask in; "" for none.
        const char* current;
        const char* firstsWork;
        const char* password;
    } steps[] = {
        { "the first account signed in", [] { }, "13800000001", "13800000001", "first" },
        // The login screen has named the next account; the service has not
        // yet accepted it, and the first account's folder is still in use.
        { "a sign-in named the next account", [] { named("13800000002", "second"); }, "", "", "" },
        { "the next account's login was accepted", [] { ASSERT_TRUE(platform::switchUserFolder("13800000002")); }, "13800000002", "",
            "second" },
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.when);
        step.act();
        const AccountCredentials current = currentCredentials();
        EXPECT_EQ(current.account, step.current);
        EXPECT_EQ(current.password, step.password);
        const std::optional<AccountCredentials> work = credentialsOf(first);
        EXPECT_EQ(work ? work->account : std::string(), step.firstsWork);
    }
    const std::optional<AccountCredentials> next = credentialsOf(platform::UserHandle::current());
    ASSERT_TRUE(next);
    EXPECT_EQ(next->account, "13800000002");
    EXPECT_EQ(next->password, "second");
}

// A first sign-in on the device has no earlier account's folder: its
// credentials are given from the moment they are named.
TEST_F(Credentials, AFirstSignInHasNoEarlierAccount)
{
    const platform::UserHandle none = platform::UserHandle::current();
    named("13800000001", "first");
    EXPECT_EQ(currentCredentials().account, "13800000001");
    EXPECT_EQ(credentialsOf(none).value_or(AccountCredentials {}).account, "13800000001");
}

// Work carries the credentials read when it started: on its own thread
// they hold whoever signed in since, and nowhere else.
TEST_F(Credentials, WorkAsksWithWhatItCarries)
{
    named("13800000001", "first");
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    const platform::UserHandle first = platform::UserHandle::current();
    const AccountCredentials carried = currentCredentials();
    named("13800000002", "second");
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    AccountCredentials onWorker;
    std::thread worker([&] {
        CarriedCredentials scope(carried);
        onWorker = currentCredentials();
    });
    worker.join();
    EXPECT_EQ(onWorker.account, "13800000001");
    EXPECT_EQ(onWorker.password, "first");
    EXPECT_EQ(currentCredentials().account, "13800000002") << "the scope reached another thread";
    {
        CarriedCredentials scope(carried);
        EXPECT_FALSE(credentialsOf(first)) << "work of an account signed out asks nothing";
    }
}

// Work started while a sign-in named another account carries no
// credentials: it asks nothing, also through the account-bound requests,
// though its account's folder is still in use.
TEST_F(Credentials, WorkStartedWhileASignInNamedAnotherAccountAsksNothing)
{
    named("13800000001", "first");
    ASSERT_TRUE(platform::switchUserFolder("13800000001"));
    const platform::UserHandle first = platform::UserHandle::current();
    named("13800000002", "second");
    const AccountCredentials carried = currentCredentials();
    ASSERT_EQ(carried.account, "");
    CarriedCredentials scope(carried);
    EXPECT_EQ(currentCredentials().account, "");
    EXPECT_FALSE(credentialsOf(first)) << "asked in nobody's name";
}
