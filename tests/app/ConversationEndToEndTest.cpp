// The messages tab of the whole application against the stand-in service:
// messages from the other demo accounts arrive as conversation rows, newest
// first, counted in the rows and in the tab badge.
#include "Classes/chat/messages/MurrexMessageViewController.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/im/ImDefaultServices.h"
#include "Classes/im/TcpImLink.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/root/MurrexAppDelegate.h"
#include "Classes/shell/root/TabController.h"
#include "Classes/shell/root/TabPanel.h"
#include "Classes/storage/DB.h"
#include "app/HeadlessSession.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Screen.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace murrex;
using namespace std::chrono_literals;

namespace {

constexpr const char* kA = "13800000001";
constexpr const char* kB = "13800000002";
constexpr const char* kC = "13800000003";

class ConversationEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::RunLoop::main();
        platform::ui::Screen::main().reset();
        ASSERT_TRUE(platform::setDataRoot(dir.path() / "client"));
        resetServiceConfig();
        setGlobalSettingsDefaults(g_settings);
        murrex::testing::ServiceOptions options;
        options.hosts = { "127.0.0.1" };
        options.seedDemo = true;
        std::string error;
        ASSERT_TRUE(service.start(options, &error)) << error;
        ASSERT_TRUE(service.writePortFile(dir.path() / "ports.json"));
        scope.observe("LoginSuccess", [this](const platform::Notification&) { ++logins; });
        setenv("MURREX_PASSWORD", "123456", 1);
        session = std::make_unique<app::HeadlessSession>(app::HeadlessOptions { dir.path() / "ports.json", kA });
        ASSERT_TRUE(session->start());
        unsetenv("MURREX_PASSWORD");
        ASSERT_TRUE(waitFor([&] { return logins >= 1 && TabController::shared(); }));
    }
    void TearDown() override
    {
        for (auto* alert : platform::ui::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0, false);
        other.reset();
        session.reset();
        platform::ui::Animator::finishAll();
        platform::RunLoop::main().drain();
        platform::ui::Screen::main().reset();
        service.stop();
        resetServiceConfig();
    }
    bool waitFor(const std::function<bool()>& predicate, platform::Duration timeout = 15s)
    {
        return platform::RunLoop::main().runUntil(predicate, timeout);
    }
    void signInOther(const char* account)
    {
        other = std::make_unique<IMProtocol>(makeDefaultImServices(), im::TcpImLink::factory());
        other->InitServerList();
        ASSERT_TRUE(waitFor([&] { return other->IsServerInit(); }));
        int before = logins;
        other->ChooseResetImServer();
        ASSERT_TRUE(other->start(0));
        other->Login(account, "123456", "102", false);
        ASSERT_TRUE(waitFor([&] { return logins > before; }));
    }
    std::vector<std::pair<std::string, int32_t>> rows() const
    {
        std::vector<std::pair<std::string, int32_t>> out;
        if (auto* list = MurrexMessageViewController::shared())
            for (const auto& row : std::as_const(list->model())._messageList())
                out.emplace_back(std::string(fixedText(row.talk.fromUser)), row.talk.unread);
        return out;
    }
    int32_t badge() const { return TabPanel::shared() ? TabPanel::shared()->tabs()[1].tipcount : -1; }

    murrex::test::TempDir dir;
    murrex::testing::Service service;
    platform::ObserverScope scope;
    std::unique_ptr<app::HeadlessSession> session;
    std::unique_ptr<IMProtocol> other;
    int logins { 0 };
};

}

TEST_F(ConversationEndToEnd, MessagesOfOtherAccountsBecomeRowsAndTheTabBadge)
{
    TabController::shared()->showMainView(1);
    ASSERT_NE(MurrexMessageViewController::shared(), nullptr);
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(badge(), 0);

    signInOther(kB);
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "下午好", 8001, 1, 0, 0, 0);
    other->SendTalkMsg(kA, TalkMsgTypeTalk, "在吗", 8002, 1, 0, 0, 0);
    ASSERT_TRUE(waitFor([&] { return rows() == std::vector<std::pair<std::string, int32_t>> { { kB, 2 } }; })) << rows().size();
    EXPECT_EQ(badge(), 2);

    // A third account's message: a row of its own.
    ASSERT_TRUE(service.pushTalkMessage(kA, kC, "开会了"));
    ASSERT_TRUE(waitFor([&] { return rows().size() == 2 && badge() == 3; })) << rows().size() << " " << badge();
    auto shown = rows();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::pair<std::string, int32_t>> { { kB, 2 }, { kC, 1 } }));

    // Deleting a conversation takes its count off the badge.
    int rowOfB = rows()[0].first == kB ? 0 : 1;
    ASSERT_TRUE(MurrexMessageViewController::shared()->deleteMessageCell(rowOfB));
    ASSERT_TRUE(waitFor([&] { return badge() == 1; }));
    EXPECT_EQ(MurrexAppDelegate::shared()->store()->GetTalkMsg(kB, TalkMsgTypeTalk).size(), 0u);
}
