// The whole application (root, store, IM client, every subsystem) signed in
// as the first demo account against a stand-in service on 127.0.0.1, and
// what the end-to-end tests do around it: wait on the run loop, sign in a
// second IM client as another account, make web requests as another account.
#pragma once

#include "Classes/im/IMProtocol.h"
#include "app/HeadlessSession.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "testing/service/Service.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace murrex {
class DB;
}

namespace murrex::test {

inline constexpr const char* kDemoA = "13800000001";
inline constexpr const char* kDemoB = "13800000002";
inline constexpr const char* kDemoC = "13800000003";
inline constexpr const char* kDemoPassword = "123456";

class AppSessionTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Before the application starts: accounts of the test's own.
    virtual void prepareService() {}
    // What SetUp waits for once the application runs; default the sign-in.
    virtual bool ready() const { return logins >= 1; }

    bool waitFor(const std::function<bool()>& predicate, platform::Duration timeout = std::chrono::seconds(15));
    // A second IM client signed in as the account (the service's login
    // counts in `logins`).
    void signInOther(const std::string& account, const std::string& password = kDemoPassword);
    // Web requests as another account, then back to the signed-in one.
    void actAs(const std::string& account, const std::string& password, const std::function<void()>& work);
    DB& store() const;

    TempDir dir;
    murrex::testing::Service service;
    platform::ObserverScope scope;
    std::unique_ptr<app::HeadlessSession> session;
    std::unique_ptr<IMProtocol> other;
    int logins { 0 };
};

}
