/*
 * Drives HttpQueue against a local test server and checks its limit on parallel transfers,
 * cancelling, timeouts and where callbacks run. A Gate that the server's handlers wait on holds
 * requests in flight while a test reads the counts, and opening it lets the answers through. In
 * the tests that deliver on the main loop, a callback runs only while the test spins or drains
 * that loop, so a bare yield loop leaves a finished reply posted. Handlers hold the gate by
 * reference, so it is declared before the server and outlives it.
 */
#include "HttpTestServer.h"

#include "platform/foundation/BackgroundWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/net/HttpQueue.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace murrex::platform;
using namespace std::chrono_literals;
using murrex::test::Gate;
using murrex::test::HttpTestServer;
using murrex::test::ServedRequest;
using murrex::test::ServedResponse;

namespace {

// Runs the main loop while waiting, so posted callbacks are delivered too; the 10 s limit turns a
// hang into a failed assertion.
bool spin(const std::function<bool()>& predicate) { return RunLoop::main().runUntil(predicate, 10s); }

HttpRequest getOf(const std::string& url)
{
    HttpRequest request;
    request.url = url;
    return request;
}

}

TEST(HttpQueue, RunsAtMostNAtOnceAndDeliversOnTheMainLoop)
{
    Gate gate;
    HttpTestServer server([&](const ServedRequest& r) {
        gate.wait();
        return ServedResponse { r.target == "/fail" ? 500 : 200, {}, r.target };
    });
    HttpQueue queue(3);
    std::map<std::string, int> statuses;
    bool allOnMain = true;
    for (int i = 0; i < 7; ++i) {
        // Gives /r0, /r1, /fail, /r3 and so on to /r6: seven distinct keys, so the map reaches
        // size 7 only once each request has reported.
        std::string target = i == 2 ? "/fail" : "/r" + std::to_string(i);
        queue.add(getOf(server.url(target)), [&, target](const HttpReply& reply) {
            allOnMain = allOnMain && isMainThread();
            statuses[target] = reply.status;
            EXPECT_EQ(reply.body, target);
        });
    }
    // With the gate shut no handler can finish, so the counts hold still: 3 running leaves 7 - 3 =
    // 4 waiting.
    ASSERT_TRUE(spin([&] { return server.activeCount() == 3; }));
    EXPECT_EQ(queue.runningCount(), 3u);
    EXPECT_EQ(queue.waitingCount(), 4u);
    EXPECT_TRUE(statuses.empty()) << "nothing is delivered before the loop runs it";
    gate.open();
    ASSERT_TRUE(spin([&] { return statuses.size() == 7; }));
    EXPECT_EQ(server.maxActive(), 3);
    EXPECT_EQ(statuses["/fail"], 500) << "a failure does not stop the others";
    EXPECT_EQ(statuses["/r6"], 200);
    EXPECT_TRUE(allOnMain);
}

TEST(HttpQueue, CancelAllSilencesRunningWaitingAndPostedRequests)
{
    Gate gate;
    HttpTestServer server([&](const ServedRequest& r) {
        if (r.target == "/slow")
            gate.wait();
        return ServedResponse {};
    });
    HttpQueue queue(2);
    int reports = 0;
    auto count = [&](const HttpReply&) { ++reports; };

    // One reply already posted to the loop but not yet run (the loop does
    // not run while we wait here).
    queue.add(getOf(server.url("/fast")), count);
    // Yields instead of spinning, which would run the posted callback and raise reports before
    // cancelAll.
    while (queue.waitingCount() + queue.runningCount() > 0)
        std::this_thread::yield();
    // With a limit of 2, two of these block at the gate and two stay waiting.
    for (int i = 0; i < 4; ++i)
        queue.add(getOf(server.url("/slow")), count);
    while (queue.runningCount() < 2)
        std::this_thread::yield();

    queue.cancelAll();
    EXPECT_EQ(queue.waitingCount(), 0u);
    // The gate is still shut, so the count can reach 0 only by the transfers being broken off, not
    // by an answer.
    ASSERT_TRUE(spin([&] { return queue.runningCount() == 0; })) << "running transfers end at once";
    gate.open();
    RunLoop::main().drain();
    EXPECT_EQ(reports, 0);

    // The queue keeps working afterwards.
    queue.add(getOf(server.url("/fast")), count);
    ASSERT_TRUE(spin([&] { return reports == 1; }));
}

TEST(HttpQueue, CancelOneAndWorkerDelivery)
{
    Gate gate;
    HttpTestServer server([&](const ServedRequest&) {
        gate.wait();
        return ServedResponse {};
    });
    RunLoop::main(); // the test's thread is the main one
    HttpQueue queue(1, nullptr);
    std::atomic<int> done { 0 };
    std::atomic<bool> onWorker { true };
    // Adds 100 where the other callback adds 1, so a final value of 1 shows that only the second
    // request reported.
    uint64_t first = queue.add(getOf(server.url("/a")), [&](const HttpReply&) { done += 100; });
    queue.add(getOf(server.url("/b")), [&](const HttpReply& reply) {
        // Set before done is raised, because the test reads it as soon as done is nonzero.
        onWorker = !isMainThread();
        EXPECT_TRUE(reply.ok());
        done += 1;
    });
    while (queue.runningCount() < 1)
        std::this_thread::yield();
    queue.cancel(first);
    gate.open();
    while (done.load() == 0)
        std::this_thread::yield();
    EXPECT_EQ(done.load(), 1);
    EXPECT_TRUE(onWorker);
}

TEST(HttpQueue, TimedOutRequestIsReportedAsFailure)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { .hang = true }; });
    HttpQueue queue(2);
    std::optional<HttpReply> got;
    HttpRequest request = getOf(server.url("/never"));
    request.timeout = 200ms;
    queue.add(request, [&](const HttpReply& reply) { got = reply; });
    ASSERT_TRUE(spin([&] { return got.has_value(); }));
    EXPECT_EQ(got->error, HttpError::TimedOut);
}

// A request is work under way from its adding until its answer has been
// handed over on the loop: waiting at the server, and posted to the loop
// but not yet run, it still counts.
TEST(HttpQueue, ARequestIsUnderWayUntilItsAnswerIsHandedOver)
{
    // The count is shared across the process, so leftovers of earlier tests must end before
    // exactly 1 can be expected.
    ASSERT_TRUE(spin([] { return BackgroundWork::underWay() == 0; }));
    Gate gate;
    HttpTestServer server([&](const ServedRequest&) {
        gate.wait();
        return ServedResponse {};
    });
    HttpQueue queue(1);
    bool answered = false;
    queue.add(getOf(server.url("/held")), [&](const HttpReply&) { answered = true; });
    ASSERT_TRUE(spin([&] { return server.activeCount() == 1; }));
    EXPECT_EQ(BackgroundWork::underWay(), 1u);
    gate.open();
    while (queue.runningCount() > 0)
        std::this_thread::yield();
    EXPECT_EQ(BackgroundWork::underWay(), 1u) << "the answer is posted and not yet handed over";
    ASSERT_TRUE(spin([&] { return answered; }));
    // The flag is set inside the callback, when the request may still be counted, so this spins
    // again.
    EXPECT_TRUE(spin([] { return BackgroundWork::underWay() == 0; }));
}
