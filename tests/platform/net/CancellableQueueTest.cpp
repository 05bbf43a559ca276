/*
 * Checks what happens when a queue is destroyed while one of its HTTP requests hangs and two more
 * wait behind it. The worker's tasks post their answers to the main loop, where a weak reference
 * decides whether the owner still hears them. The test drives that loop itself, since the answers
 * run nowhere else.
 */
#include "HttpTestServer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ThreadReaper.h"
#include "platform/net/CancellableQueue.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace murrex::platform;
using namespace std::chrono_literals;
using murrex::test::HttpTestServer;
using murrex::test::ServedRequest;
using murrex::test::ServedResponse;

TEST(CancellableQueue, ItsEndCancelsTheRequestInFlightAndThoseWaitingAndTheirAnswersFindTheOwnerGone)
{
    HttpTestServer server([](const ServedRequest&) {
        ServedResponse response;
        response.hang = true; // a service that has stopped answering
        return response;
    });
    // The queue's owner, as a screen: answers reach it through a weak reference.
    struct Owner {
        int answers { 0 };
    };
    auto owner = std::make_shared<Owner>();
    std::weak_ptr<Owner> weak = owner;
    std::atomic<int> cancelled { 0 };
    int delivered = 0;
    auto queue = std::make_unique<CancellableQueue>("com.murrex.test.screen");
    for (int i = 0; i < 3; ++i)
        queue->async([&, weak, url = server.url("/profile")] {
            HttpRequest request;
            request.url = url;
            request.timeout = 60s;
            HttpReply reply = HttpClient().perform(request);
            cancelled += reply.error == HttpError::Cancelled;
            runOnMain([&delivered, weak] {
                ++delivered;
                if (auto alive = weak.lock())
                    ++alive->answers;
            });
        });
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server.activeCount() == 1; }, 10s));
    // The count includes the running task: one in flight and two waiting.
    EXPECT_EQ(queue->pendingCount(), 3u);
    // The screen goes.
    queue.reset();
    owner.reset();
    // The tasks refer to locals of this test, so it must also wait until no handed-off thread is
    // left; returning earlier would leave them with dangling references.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delivered == 3 && handedOffThreads() == 0; }, 20s));
    EXPECT_EQ(cancelled.load(), 3) << "the request in flight ends at once, those after it do not start";
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(weak.expired());
}
