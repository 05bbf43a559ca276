/*
 * Checks the countdown of a traceless message and the container that keeps the running ones. A
 * manual clock is stepped a second at a time while a recording delegate notes when each callback
 * comes, so exact sequences can be compared without waiting. The container is a process-wide
 * instance, and its test clears it before and after use.
 */
#include "Classes/chat/messages/TraceLessObject.h"

#include "tests/Classes/im/ImTestSupport.h"

#include <gtest/gtest.h>

using namespace murrex;

namespace {

struct Recorder : TraceLessObjectDelegate {
    std::vector<std::pair<double, int>> updates; // (seconds since start, seconds left)
    std::vector<double> ends;
    double now { 0 };
    void TraceLessObjectUpdateShowTime(TraceLessObject&, int32_t left) override { updates.emplace_back(now, left); }
    void TraceLessObjectEndShowTime(TraceLessObject&) override { ends.push_back(now); }
};

// Steps the manual clock a second at a time, noting the time for the recorder.
void runFor(im::test::ManualClockScope& time, Recorder& r, int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        // The recorder's time moves first, because the callbacks run inside advance and must note
        // the second just reached.
        r.now += 1;
        time.advance(1);
    }
}

}

TEST(TraceLessObject, CountsDownOnceASecondAndEndsAfterZero)
{
    for (int total : { 15, 0 }) {
        im::test::ManualClockScope time;
        Recorder r;
        auto object = std::make_shared<TraceLessObject>();
        object->setMsgID(9);
        object->setDelegate(&r);
        // Setting the length starts the countdown, so the delegate is set before it.
        object->setTimeLength(total);
        // Three seconds more than the total leave room for the end and show that nothing follows
        // it.
        runFor(time, r, total + 3);
        ASSERT_EQ(r.updates.size(), size_t(total)) << total;
        // A total of 15 gives (1, 14) up to (15, 0) and the end at 16. A total of 0 gives no
        // update and ends at 1.
        for (int i = 0; i < total; ++i)
            EXPECT_EQ(r.updates[size_t(i)], (std::pair<double, int> { i + 1.0, total - 1 - i }));
        EXPECT_EQ(r.ends, (std::vector<double> { total + 1.0 }));
        // The countdown lets go of its delegate once it has ended.
        EXPECT_EQ(object->delegate(), nullptr);
    }
}

TEST(TraceLessObject, WithoutADelegateItStopsSilently)
{
    im::test::ManualClockScope time;
    Recorder r;
    auto object = std::make_shared<TraceLessObject>();
    object->setDelegate(&r);
    object->setTimeLength(5);
    runFor(time, r, 2);
    // The countdown still has 3 seconds to run here, but neither a further update nor an end may
    // reach the old delegate.
    object->setDelegate(nullptr);
    runFor(time, r, 10);
    EXPECT_EQ(r.updates.size(), 2u);
    EXPECT_TRUE(r.ends.empty());
    // A countdown that goes away takes its tick with it.
    auto gone = std::make_shared<TraceLessObject>();
    gone->setDelegate(&r);
    gone->setTimeLength(3);
    gone.reset();
    runFor(time, r, 5);
    EXPECT_EQ(r.updates.size(), 2u);
}

TEST(TraceLessObjectContainer, CountdownsAndTheSupportTable)
{
    auto& container = TraceLessObjectContainer::shareInstance();
    container.clear();
    auto first = std::make_shared<TraceLessObject>();
    first->setSender("13800000002");
    first->setMsgID(7);
    auto second = std::make_shared<TraceLessObject>();
    second->setSender("13800000002");
    second->setMsgID(7);
    auto other = std::make_shared<TraceLessObject>();
    other->setSender("13800000003");
    other->setMsgID(7);
    container.addTraceLessObject(other);
    container.addTraceLessObject(first);
    container.addTraceLessObject(second);
    // Found by sender and id: another sender's message 7 is another one.
    EXPECT_EQ(container.getTracelessObjectByMsgID("13800000002", 7), first);
    EXPECT_EQ(container.getTracelessObjectByMsgID("13800000003", 7), other);
    EXPECT_FALSE(container.getTracelessObjectByMsgID("13800000002", 8));
    EXPECT_FALSE(container.getTracelessObjectByMsgID("13800000004", 7));
    // Removal goes by object and not by sender and id. The repeated call finds nothing and must
    // leave the second countdown, which has the same sender and id, in place.
    container.removeTraceLessObject(first.get());
    container.removeTraceLessObject(first.get());
    EXPECT_EQ(container.getTracelessObjectByMsgID("13800000002", 7), second);
    EXPECT_TRUE(container.traceLessObjectIsAdded("13800000002", 7));

    // Three answers are possible: -1 while nothing is known about the friend, 1 for support and 0
    // for none.
    EXPECT_EQ(container.currenFriendIsSupportWuhen("13800000002"), -1);
    container.setFriendSupportWuhen("13800000002", true);
    EXPECT_EQ(container.currenFriendIsSupportWuhen("13800000002"), 1);
    container.setFriendSupportWuhen("13800000002", false);
    EXPECT_EQ(container.currenFriendIsSupportWuhen("13800000002"), 0);
    container.clear();
}
