// The log of an account's unanswered changes: versions of one subject, the
// answers that erase an entry and those that do not, the log read again by
// a new run, a damaged file, the replay at sign-in in the log's order, a
// request still on its way when its account signs out and in again, and an
// answer taken while another account is in use.
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/ChangeLog.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkLeftCheck.h"

#include <gtest/gtest.h>

#include <future>

using namespace murrex;

namespace {

class ChangeLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(platform::setDataRoot(m_dir.path()));
        ASSERT_TRUE(platform::switchUserFolder("13800000001"));
        forgetChangeLogs();
    }
    void TearDown() override
    {
        setChangeLogClosing(false);
        forgetChangeLogs();
        platform::clearUserFolderUsers();
        (void)platform::switchUserFolder("");
    }
    // A new run: what the run held in memory goes, the file stays.
    static void restart()
    {
        ASSERT_TRUE(platform::flushFileWriter());
        forgetChangeLogs();
    }
    static std::vector<std::string> subjects(const platform::UserHandle& account)
    {
        std::vector<std::string> names;
        for (const LoggedChange& entry : loggedChanges(account))
            names.push_back(entry.subject + "@" + std::to_string(entry.generation));
        return names;
    }
    test::TempDir m_dir;
};

TEST_F(ChangeLogTest, ANewerChangeOfOneThingRewritesItsEntryAndOnlyItsOwnAnswerErasesIt)
{
    const platform::UserHandle account = platform::UserHandle::current();
    auto hide = logChange(account, "scene-visibility", "scene-visibility", { { "hidden", "1" } });
    auto block = logChange(account, "block", "block:13800000002", { { "peer", "13800000002" } });
    ASSERT_TRUE(hide && block);
    EXPECT_EQ(hide->generation, 1u);
    EXPECT_NE(hide->id, block->id);
    auto show = logChange(account, "scene-visibility", "scene-visibility", { { "hidden", "0" } });
    ASSERT_TRUE(show);
    EXPECT_EQ(show->id, hide->id);
    EXPECT_EQ(show->generation, 2u);
    // The newer version goes after every change asked before it.
    EXPECT_EQ(subjects(account), (std::vector<std::string> { "block:13800000002@1", "scene-visibility@2" }));
    EXPECT_EQ(waitingChange(account, "scene-visibility")->arguments.at("hidden"), "0");

    // The answer to the older version leaves the newer one waiting.
    EXPECT_FALSE(changeAnswered(account, "scene-visibility", 1));
    EXPECT_TRUE(waitingChange(account, "scene-visibility"));
    // While the app closes no answer erases anything.
    setChangeLogClosing(true);
    EXPECT_FALSE(changeAnswered(account, "scene-visibility", 2));
    setChangeLogClosing(false);
    EXPECT_TRUE(changeAnswered(account, "scene-visibility", 2));
    EXPECT_FALSE(waitingChange(account, "scene-visibility"));
    EXPECT_FALSE(changeAnswered(account, "scene-visibility", 2));

    // The next run reads what is left, and numbers new entries after it.
    restart();
    ASSERT_EQ(loggedChanges(account).size(), 1u);
    EXPECT_EQ(loggedChanges(account)[0], *block);
    auto next = logChange(account, "scene-visibility", "scene-visibility", { { "hidden", "1" } });
    ASSERT_TRUE(next);
    EXPECT_GT(next->id, show->id);

    // The last answer leaves no file behind.
    EXPECT_TRUE(changeAnswered(account, "block:13800000002", 1));
    EXPECT_TRUE(changeAnswered(account, "scene-visibility", 1));
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_FALSE(std::filesystem::exists(account.folder() / kChangeLogFileName));
}

// Each account keeps its own log, written through its handle whether or
// not it is the one signed in; the data root's own handle keeps none.
TEST_F(ChangeLogTest, EachAccountKeepsItsOwnLog)
{
    const platform::UserHandle first = platform::UserHandle::current();
    ASSERT_TRUE(logChange(first, "ad-messages", "ad-messages", { { "receive", "0" } }));
    ASSERT_TRUE(platform::switchUserFolder("13800000002"));
    const platform::UserHandle second = platform::UserHandle::current();
    EXPECT_TRUE(loggedChanges(second).empty());
    // The first account's answer comes now: its own log changes.
    EXPECT_TRUE(changeAnswered(first, "ad-messages", 1));
    ASSERT_TRUE(logChange(first, "ad-messages", "ad-messages", { { "receive", "1" } }));
    restart();
    EXPECT_EQ(loggedChanges(first).size(), 1u);
    EXPECT_TRUE(loggedChanges(second).empty());
    EXPECT_TRUE(std::filesystem::exists(first.folder() / kChangeLogFileName));
    EXPECT_FALSE(std::filesystem::exists(second.folder() / kChangeLogFileName));

    ASSERT_TRUE(platform::switchUserFolder(""));
    EXPECT_FALSE(logChange(platform::UserHandle::current(), "ad-messages", "ad-messages", {}));
}

// A file that is not a log, or entries that are not changes, lose nothing
// else: what can be read is kept, the rest left out, and the file is left
// as it is until the log changes.
TEST_F(ChangeLogTest, ADamagedLogIsReadAsFarAsItGoes)
{
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> read;
    };
    const std::string good = platform::propertyListXml(platform::PlistValue(platform::PlistValue::Dictionary {
        { "nextId", platform::PlistValue(int64_t { 3 }) },
        { "changes",
            platform::PlistValue(platform::PlistValue::Array {
                platform::PlistValue(platform::PlistValue::Dictionary { { "id", platform::PlistValue(int64_t { 1 }) },
                    { "kind", platform::PlistValue("a") }, { "subject", platform::PlistValue("a") },
                    { "generation", platform::PlistValue(int64_t { 4 }) } }),
                platform::PlistValue(platform::PlistValue::Dictionary { { "id", platform::PlistValue("two") },
                    { "kind", platform::PlistValue("b") }, { "subject", platform::PlistValue("b") },
                    { "generation", platform::PlistValue(int64_t { 1 }) } }),
                platform::PlistValue(platform::PlistValue::Dictionary { { "id", platform::PlistValue(int64_t { 2 }) },
                    { "kind", platform::PlistValue("a") }, { "subject", platform::PlistValue("a") },
                    { "generation", platform::PlistValue(int64_t { 1 }) } }),
            }) },
    }));
    for (const Case& c : {
             Case { "no property list", "not a log", {} },
             Case { "another property list", platform::propertyListXml(platform::PlistValue("text")), {} },
             Case { "a wrong entry and a second one of a subject", good, { "a@4" } },
         }) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> read;
        for (const LoggedChange& entry : parseChangeLog(c.bytes))
            read.push_back(entry.subject + "@" + std::to_string(entry.generation));
        EXPECT_EQ(read, c.read);
        const platform::UserHandle account = platform::UserHandle::current();
        ASSERT_TRUE(platform::writeFileAtomically(account.folder() / kChangeLogFileName, c.bytes, 0600));
        forgetChangeLogs();
        EXPECT_EQ(subjects(account), c.read);
        EXPECT_EQ(platform::readFile(account.folder() / kChangeLogFileName), c.bytes);
    }
}

// The sign-in sends every waiting entry again, in the log's order, each
// by its kind's sender; one of a kind nobody sends is left alone, and at
// one already on its way the replay stops until that request ends, so that
// nothing after it overtakes it (its no answer then sends it first).
TEST_F(ChangeLogTest, TheSignInSendsTheWaitingChangesAgainInOrder)
{
    const platform::UserHandle account = platform::UserHandle::current();
    std::vector<std::string> sent;
    registerLoggedChangeKind("test-kind", [&](const platform::UserHandle& to, const LoggedChange& entry) {
        EXPECT_EQ(to.folder(), account.folder());
        sent.push_back(entry.subject + "=" + entry.arguments.at("value"));
    });
    ASSERT_TRUE(logChange(account, "test-kind", "first", { { "value", "1" } }));
    ASSERT_TRUE(logChange(account, "nobody-sends", "lost", {}));
    ASSERT_TRUE(logChange(account, "test-kind", "second", { { "value", "2" } }));
    auto third = logChange(account, "test-kind", "third", { { "value", "3" } });
    ASSERT_TRUE(third);
    ASSERT_TRUE(logChange(account, "test-kind", "first", { { "value", "4" } }));
    loggedChangeSent(account, "third", third->generation);
    restart();
    EXPECT_EQ(replayLoggedChanges(account), 1u);
    EXPECT_EQ(sent, (std::vector<std::string> { "second=2" })) << "a change overtook one on its way";
    EXPECT_TRUE(loggedChangeEnded(account, "third", third->generation));
    EXPECT_EQ(loggedChanges(account).size(), 4u) << "a replay erased an entry before its answer";
    // The third's request ended with no answer while the second's is on
    // its way: the replay waits for the second; once that one ends too
    // with no answer, both go again in the log's order, then the rest.
    loggedChangeSent(account, "second", loggedChanges(account)[1].generation);
    EXPECT_EQ(resendSkippedChange(account, "third", third->generation), 0u);
    EXPECT_TRUE(loggedChangeEnded(account, "second", loggedChanges(account)[1].generation));
    EXPECT_EQ(resendSkippedChange(account, "second", loggedChanges(account)[1].generation), 3u);
    EXPECT_EQ(sent, (std::vector<std::string> { "second=2", "second=2", "third=3", "first=4" }));
}

// A change whose request is still on its way while its account signs out
// and in again: the sign-in leaves it alone (no second request beside the
// first), and what its request ends with is the sign-in's to keep. An
// answer is kept through the handle of the account's new sign-in (its
// roster and settings are in use again, not kept for later), and no answer
// makes up the send the sign-in left out, once.
TEST_F(ChangeLogTest, ARequestOnItsWayAcrossTheAccountsNextSignInIsKeptOrSentAgainByIt)
{
    struct Case {
        const char* what;
        ChangeOutcome outcome;
        bool signInBetween;
        size_t sentAgain;
        size_t left;
    };
    for (const Case& c : {
             Case { "taken after the next sign-in", ChangeOutcome::Taken, true, 0, 0 },
             Case { "refused after the next sign-in", ChangeOutcome::Refused, true, 0, 0 },
             Case { "unanswered after the next sign-in", ChangeOutcome::Unknown, true, 1, 1 },
             // No sign-in came between: no answer waits for the next one.
             Case { "unanswered in the same sign-in", ChangeOutcome::Unknown, false, 0, 1 },
         }) {
        SCOPED_TRACE(c.what);
        forgetChangeLogs();
        std::vector<uint64_t> sentAgain;
        registerLoggedChangeKind("test-kind", [&](const platform::UserHandle& to, const LoggedChange& entry) {
            EXPECT_TRUE(to.inUse());
            sentAgain.push_back(entry.generation);
        });
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::vector<bool> keptInUse;
        runLoggedChange(
            "test-kind", "thing", { { "value", "1" } },
            [released] {
                released.wait();
                return 0;
            },
            [&](int) { return c.outcome; },
            [&](int, ChangeOutcome, const platform::UserHandle& account) { keptInUse.push_back(account.inUse()); });
        if (c.signInBetween) {
            ASSERT_TRUE(platform::switchUserFolder("13800000002"));
            ASSERT_TRUE(platform::switchUserFolder("13800000001"));
            EXPECT_EQ(replayLoggedChanges(platform::UserHandle::current()), 0u) << "a second request beside the first";
        }
        release.set_value();
        ASSERT_TRUE(test::awaitBackgroundWork());
        EXPECT_EQ(keptInUse, (std::vector<bool> { true })) << "the answer was kept as for a signed-out account";
        EXPECT_EQ(sentAgain, std::vector<uint64_t>(c.sentAgain, 1));
        EXPECT_EQ(loggedChanges(platform::UserHandle::current()).size(), c.left);
        // The made-up send is the last: a replay of the next sign-in sends
        // the entry, and nothing else does.
        for (const LoggedChange& entry : loggedChanges(platform::UserHandle::current()))
            (void)changeAnswered(platform::UserHandle::current(), entry.subject, entry.generation);
    }
    registerLoggedChangeKind("test-kind", {});
}

// The service takes a change while another account is in use. A keeping
// step that cannot keep it in the asking account's files then leaves the
// entry marked answered (also across a new run), and the account's next
// sign-in keeps it through the kind's keeper, asking the service nothing;
// a step that kept it at once leaves nothing; the answer to an older
// version leaves a newer one waiting; a kind with no keeper is sent again.
TEST_F(ChangeLogTest, AChangeTakenWhileAnotherAccountIsInUseIsKeptAtTheNextSignInWithNoRequest)
{
    struct Case {
        const char* what;
        const char* kind;
        bool keptLater;
        bool newerMeanwhile;
        std::vector<std::string> keptAtSignIn;
        std::vector<std::string> sentAtSignIn;
    };
    for (const Case& c : {
             Case { "kept for the sign-in", "test-kind", true, false, { "thing=1 reply=ok" }, {} },
             Case { "kept in the account's files at once", "test-kind", false, false, {}, {} },
             Case { "a newer version waits", "test-kind", true, true, {}, { "thing=2" } },
             Case { "a kind with no keeper", "unkept-kind", true, false, {}, { "thing=1" } },
         }) {
        SCOPED_TRACE(c.what);
        forgetChangeLogs();
        std::vector<std::string> kept;
        std::vector<std::string> sent;
        registerTakenChangeKeeper("test-kind", [&](const platform::UserHandle& to, const LoggedChange& entry) {
            EXPECT_TRUE(to.inUse());
            kept.push_back(entry.subject + "=" + entry.arguments.at("value") + " reply=" + entry.arguments.at("reply"));
        });
        for (const char* kind : { "test-kind", "unkept-kind" }) {
            registerLoggedChangeKind(kind, [&](const platform::UserHandle&, const LoggedChange& entry) {
                sent.push_back(entry.subject + "=" + entry.arguments.at("value"));
            });
        }
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        const platform::UserHandle asking = platform::UserHandle::current();
        std::vector<bool> keptForLater;
        runLoggedChange(
            c.kind, "thing", { { "value", "1" } },
            [released] {
                released.wait();
                return 0;
            },
            [](int) { return ChangeOutcome::Taken; },
            [&](int, ChangeOutcome, const platform::UserHandle& account) {
                EXPECT_FALSE(account.inUse());
                if (c.keptLater)
                    keptForLater.push_back(keepTakenChangeForSignIn(account, "thing", { { "reply", "ok" } }));
            });
        if (c.newerMeanwhile) {
            ASSERT_TRUE(logChange(asking, c.kind, "thing", { { "value", "2" } }));
        }
        ASSERT_TRUE(platform::switchUserFolder("13800000002"));
        release.set_value();
        ASSERT_TRUE(test::awaitBackgroundWork());
        EXPECT_TRUE(loggedChanges(platform::UserHandle::current()).empty()) << "the answer reached the account in use";
        EXPECT_EQ(keptForLater, std::vector<bool>(c.keptLater ? 1 : 0, !c.newerMeanwhile));
        restart();
        ASSERT_TRUE(platform::switchUserFolder("13800000001"));
        const platform::UserHandle back = platform::UserHandle::current();
        EXPECT_EQ(replayLoggedChanges(back), c.sentAtSignIn.size());
        EXPECT_EQ(kept, c.keptAtSignIn);
        EXPECT_EQ(sent, c.sentAtSignIn);
        EXPECT_EQ(loggedChanges(back).size(), c.sentAtSignIn.size()) << "an answered entry was left in the log";
        for (const LoggedChange& entry : loggedChanges(back))
            (void)changeAnswered(back, entry.subject, entry.generation);
    }
    registerTakenChangeKeeper("test-kind", {});
    for (const char* kind : { "test-kind", "unkept-kind" })
        registerLoggedChangeKind(kind, {});
}

}
