#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "app/HeadlessSession.h"
#include "app/Options.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace murrex;
using namespace std::chrono_literals;

TEST(AppOptions, ParsesTheCommandLine)
{
    auto r = app::parseOptions({ "--data", "/tmp/x", "--headless", "--service", "p.json", "--account", "138" });
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->dataRoot, "/tmp/x");
    EXPECT_TRUE(r.options->headless);
    EXPECT_EQ(r.options->serviceFile, "p.json");
    EXPECT_EQ(r.options->account, "138");
    for (auto bad : { std::vector<std::string> { "--data" }, { "--bogus" }, { "--account", "" } })
        EXPECT_FALSE(app::parseOptions(bad).options);
}

TEST(AppOptions, BadPortsFileIsRefused)
{
    test::TempDir dir;
    std::string error;
    EXPECT_FALSE(app::applyServicePortsFile(dir / "missing", error));
    std::ofstream(dir / "bad") << "{\"host\": 1";
    EXPECT_FALSE(app::applyServicePortsFile(dir / "bad", error));
    EXPECT_NE(error.find("not a service ports file"), std::string::npos);
}

TEST(HeadlessSession, SignsInAgainstTheLocalService)
{
    test::TempDir dir;
    platform::RunLoop::main();
    ASSERT_TRUE(platform::setDataRoot(dir / "client"));
    resetServiceConfig();
    murrex::testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    murrex::testing::Service service;
    std::string error;
    ASSERT_TRUE(service.start(options, &error)) << error;
    ASSERT_TRUE(service.writePortFile(dir / "ports.json"));

    bool signedIn = false;
    platform::ObserverScope scope;
    scope.observe("LoginSuccess", [&](const platform::Notification&) { signedIn = true; });
    setenv("MURREX_PASSWORD", "123456", 1);
    {
        app::HeadlessSession session({ dir / "ports.json", "13800000001" });
        ASSERT_TRUE(session.start());
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return signedIn; }, 15s));
    }
    unsetenv("MURREX_PASSWORD");
    // The sign-in is remembered for the next start.
    GlobalSettingsRecord stored;
    loadGlobalSettingsFrom(stored, dir / "client" / "username");
    EXPECT_EQ(fixedText(stored.account), "13800000001");
    EXPECT_EQ(stored.loggedIn, 1);
    service.stop();
    resetServiceConfig();
}
