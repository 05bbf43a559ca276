/*
 * Checks which observers a posted notification reaches, in what order, on which thread and with
 * what payload. The first three tests each use a centre of their own and read the result right
 * after post, since delivery there ends before post returns. The last uses the process-wide
 * centre, where a worker's post waits for the main run loop, so the test drains that loop itself.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace murrex::platform;

TEST(NotificationCenter, DeliversInRegistrationOrderWithObject)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    int owner = 0;
    center.addObserver(&owner, "LoginSuccess", [&](const Notification& n) { seen.push_back("a:" + n.text()); });
    center.addObserver(&owner, "LoginFailed", [&](const Notification&) { seen.push_back("wrong"); });
    center.addObserver(&owner, "LoginSuccess", [&](const Notification& n) { seen.push_back("b:" + n.text()); });
    center.post("LoginSuccess", std::string("ok"));
    EXPECT_EQ(seen, (std::vector<std::string> { "a:ok", "b:ok" }));
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalled)
{
    NotificationCenter center;
    int a = 0, b = 0;
    // Each observer adds a weight of its own, so the sum tells who ran: 11 would mean b was still
    // called, 101 that the new observer was.
    int calls = 0;
    center.addObserver(&a, "n", [&](const Notification&) {
        ++calls;
        center.removeObserver(&b);
        center.addObserver(&a, "n", [&](const Notification&) { calls += 100; });
    });
    center.addObserver(&b, "n", [&](const Notification&) { calls += 10; });
    center.post("n");
    EXPECT_EQ(calls, 1); // b removed before its turn, the new one waits
    // Drops both observers a now has for "n", the first and the one added during delivery; left in
    // place, they would add to calls at the second post.
    center.removeObserver(&a, "n");
    center.post("n");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, RecordPayloadByPointer)
{
    struct Rec { int id; };
    NotificationCenter center;
    Rec rec { 7 };
    int got = 0;
    int owner;
    center.addObserver(&owner, "rec", [&](const Notification& n) {
        // The payload is the pointer itself, so objectAs gives a pointer to that pointer, and null
        // when asked for another type.
        if (auto p = n.objectAs<Rec*>())
            got = (*p)->id;
        EXPECT_EQ(n.objectAs<std::string>(), nullptr);
    });
    center.post("rec", &rec);
    EXPECT_EQ(got, 7);
}

// Observers of the process-wide centre are screens: a worker's post reaches
// them on the main thread, after the work queued there before it; a post on
// the main thread is delivered at once.
TEST(NotificationCenter, AWorkersPostIsDeliveredOnTheMainThread)
{
    auto& center = NotificationCenter::defaultCenter();
    ObserverScope scope(center);
    std::vector<std::string> order;
    std::thread::id deliveredOn;
    scope.observe("test.workerPost", [&](const Notification& n) {
        deliveredOn = std::this_thread::get_id();
        order.push_back(n.text());
    });
    // Runs whatever is already queued, so that the later drain shows this test's work alone.
    RunLoop::main().drain();
    runOnMain([&] { order.push_back("queued first"); });
    std::thread worker([&] { center.post("test.workerPost", std::string("from the worker")); });
    // The main thread is blocked here, so a post that waited for its delivery would never let the
    // worker end.
    worker.join();
    EXPECT_TRUE(order.empty()) << "delivered on the worker";
    RunLoop::main().drain();
    EXPECT_EQ(order, (std::vector<std::string> { "queued first", "from the worker" }));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());

    center.post("test.workerPost", std::string("from main"));
    EXPECT_EQ(order.back(), "from main");
}
