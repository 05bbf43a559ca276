/*
 * Checks how the conversation list gets its rows and their texts, without a screen. Message bodies
 * become one-line previews, and SMS, talks, groups and friend requests are merged into one list
 * with the newest on top. That list is filled either by handing the sources to the merge directly
 * or by a rebuild that reads a store file and the group callbacks. Searching works on the merged
 * rows and holds rebuilds back while it is on, so the tests fill the model first and search
 * afterwards.
 */
#include "Classes/chat/messages/ConversationListModel.h"
#include "Classes/common/FixedText.h"
#include "Classes/common/TalkMsg.h"
#include "Classes/storage/DB.h"
#include "Classes/storage/DBSettings.h"

#include "tests/support/TempDir.h"

#include "platform/foundation/Calendar.h"
#include "platform/foundation/Paths.h"

#include <gtest/gtest.h>

using namespace murrex;

namespace {

// Builds a row from zeroed memory, so content, unread and totalTime start empty. The group rows in
// these tests are made with an empty peer, type 4 and the group's id in uid.
RecentTalk talk(const char* peer, int64_t tick, int64_t type = 0, uint32_t uid = 0)
{
    RecentTalk t {};
    setFixedText(t.fromUser, peer);
    t.tick = tick;
    t.type = type;
    t.uid = uid;
    return t;
}

RecentSMS sms(const char* number, int64_t tick)
{
    RecentSMS s {};
    setFixedText(s.fromUser, number);
    s.tick = tick;
    return s;
}

// The status decides the wording of the request row: below, 2 reads as having joined, 0 as asking
// to be added, and 5 gives no text.
NewFriend request(const char* name, const char* nick, int32_t status, int64_t tick)
{
    NewFriend f {};
    setFixedText(f.userName, name);
    setFixedText(f.nickName, nick);
    f.status = status;
    f.tick = tick;
    return f;
}

}

TEST(ConversationList, PreviewTable)
{
    // These bodies are previewed without a row, so nothing is known about the conversation. That
    // is why "Tips:" stays plain text here, while the second table turns the same body into a
    // system message for peer 10000.
    const std::pair<const char*, const char*> cases[] = {
        { "+ClusterTip+:张三加入了群", "张三加入了群" },
        { "Media:1:3000:/v.amr", "[语音]" },
        { "Media:0:10:/p.jpg", "[图片]" },
        { "Media:2:x", "[贴图]" },
        { "Media:3:3:1", "[礼物]" },
        { "Tips:5bCP5b+D", "Tips:5bCP5b+D" },
        { "+SceneStartTip+:hello", "[系统消息]" },
        { "see <b>this</b> now", "see this now" },
        { "<a><b>", "" },
        { "Media:4:odd", "Media:4:odd" },
        // A text that only mentions a mark is shown as itself.
        { "my Tips: eat well", "my Tips: eat well" },
        { "I wrote Media:0: here", "I wrote Media:0: here" },
    };
    for (const auto& [body, preview] : cases)
        EXPECT_EQ(ConversationListModel::getMessageByText(body), preview) << body;

    // Tips are system messages only in a conversation with the service's
    // accounts, or (the app's own warning) kept here without a sender id;
    // a peer's text of that form reads as its text.
    const struct {
        const char* peer;
        // Goes into the row's uid. With the same peer and the body "+MurrexSystemTip+:0", id 42
        // leaves the text as it is and id 0 makes it a system message.
        uint32_t senderId;
        const char* body;
        const char* preview;
    } tips[] = {
        { "10000", 7, "Tips:5bCP5b+D", "[系统消息]" },
        { "8000", 7, "Tips:5bCP5b+D", "[系统消息]" },
        { "13800000002", 42, "Tips:5bCP5b+D", "Tips:5bCP5b+D" },
        { "13800000002", 0, "Tips:5bCP5b+D", "Tips:5bCP5b+D" },
        { "13800000002", 42, "+MurrexSystemTip+:0", "+MurrexSystemTip+:0" },
        { "13800000002", 0, "+MurrexSystemTip+:0", "[系统消息]" },
        { "10000", 7, "+MurrexSystemTip+:1", "[系统消息]" },
    };
    for (const auto& c : tips) {
        RecentTalk recent = talk(c.peer, 0);
        recent.uid = c.senderId;
        EXPECT_EQ(ConversationListModel::getMessageByText(c.body, &recent), c.preview) << c.peer << " " << c.body;
        ConversationEntry entry;
        entry.talk = recent;
        setFixedText(entry.talk.content, c.body);
        // For 8000 only the call with the explicit body is checked; the other peers must give the
        // same preview through a whole entry as well.
        if (std::string_view(c.peer) != "8000") {
            EXPECT_EQ(ConversationListModel::previewText(entry), c.preview) << c.peer << " " << c.body;
        }
    }

    ConversationEntry row;
    row.talk = talk("13800000002", 0);
    // The inner line feed turns into a blank, while the carriage return at the end leaves nothing
    // behind.
    setFixedText(row.talk.content, "line one\nline two\r");
    EXPECT_EQ(ConversationListModel::previewText(row), "line one line two");
    // A nonzero totalTime wins over the content: the same row no longer shows its text.
    row.talk.totalTime = 15;
    EXPECT_EQ(ConversationListModel::previewText(row), "[无痕消息]");
}

// Four entries share tick 500, which pins the order among equals: SMS, one-to-one talk, group,
// then the request row. Seven entries go in and six rows come out, because both requests fold into
// one row.
TEST(ConversationList, MergeOrderWithEqualTicksAndTheNewFriendRow)
{
    ConversationListModel model;
    // The last argument is 0 here, and the unread count of the request row is checked against it
    // below.
    model.mergeSmsList({ sms("10086", 500), sms("10010", 100) },
        { talk("13800000002", 500), talk("13800000003", 300), talk("", 500, 4, 55) },
        { request("13800000009", "小九", 2, 500), request("13800000008", "小八", 1, 200) }, 0);
    const auto& rows = model._messageList();
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_TRUE(rows[0].isSMS);
    EXPECT_EQ(fixedText(rows[1].talk.fromUser), "13800000002");
    EXPECT_TRUE(rows[2].isGroupRow());
    // The request row sorts by its newest request, at 500, and so stands above the talk at 300;
    // the other request, at 200, would have put it below.
    EXPECT_TRUE(rows[3].isNewFriendRow());
    EXPECT_EQ(fixedText(rows[4].talk.fromUser), "13800000003");
    EXPECT_TRUE(rows[5].isSMS);
    // The row stands for the newest request.
    EXPECT_EQ(fixedText(rows[3].talk.content), "小九加入了Murrex");
    EXPECT_EQ(rows[3].talk.unread, 0);

    // Each merge replaces the whole list, so the only row is now at index 0 although six were
    // there before.
    model.mergeSmsList({}, {}, { request("1", "小一", 0, 1) }, 1);
    EXPECT_EQ(fixedText(model._messageList()[0].talk.content), "小一请求添加你为好友");
    // A status without a wording keeps the row but leaves its text empty.
    model.mergeSmsList({}, {}, { request("1", "小一", 5, 1) }, 1);
    EXPECT_EQ(fixedText(model._messageList()[0].talk.content), "");
    model.mergeSmsList({}, {}, {}, 0);
    EXPECT_TRUE(model._messageList().empty());
}

// Fills a real store with one talk and two requests, lets callbacks supply three groups, and
// rebuilds. Expected are the talk, the request row at 900 and group 9 at 600.
TEST(ConversationList, RebuildFromTheStoreDropsUnknownGroups)
{
    murrex::test::TempDir dir;
    // Declared before the store, which keeps a pointer to it, and so destroyed after it.
    MemoryDBSettings settings;
    settings.setOwnAccount("13800000001");
    DB db(DBOptions { dir.path() / "murrex.sqlite3", "100", &settings });
    ASSERT_TRUE(db.isOpen()) << db.openError();
    TalkMsg m {};
    setFixedText(m.from, "13800000002");
    setFixedText(m.to, "13800000001");
    setFixedText(m.body, "Media:1:3000:/v.amr");
    m.msgId = 1;
    m.tick = 1000;
    m.type = 2;
    db.AddRecentTalk(m, 0, true);
    // Added with true, while the newer request below is added with false. The request row then
    // shows one unread, yet takes its text and tick from the newer one.
    db.AddNewFriend(request("13800000008", "小八", 1, 850), true);
    db.AddNewFriend(request("13800000009", "小九", 2, 900), false);

    std::vector<uint32_t> deleted;
    ConversationListModel model(&db);
    // The callbacks stand in for the group store. Ids 7 and 8 are not found by FindCluster, so
    // their rows are dropped and DeleteRecentTalk is called for each; only 9 stays.
    model.setGroupSource({
        .GetRecentTalks = [] { return std::vector<RecentTalk> { talk("", 800, 4, 7), talk("", 700, 4, 8), talk("", 600, 4, 9) }; },
        .FindCluster = [](uint32_t id) { return id == 9; },
        .DeleteRecentTalk = [&](uint32_t id) { deleted.push_back(id); },
    });
    model.updateMessage();
    const auto& rows = model._messageList();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(ConversationListModel::previewText(rows[0]), "[语音]");
    EXPECT_EQ(rows[0].talk.unread, 1);
    EXPECT_TRUE(rows[1].isNewFriendRow());
    EXPECT_EQ(rows[1].talk.unread, 1);
    EXPECT_EQ(fixedText(rows[1].talk.content), "小九加入了Murrex");
    EXPECT_EQ(rows[1].talk.tick, 900);
    EXPECT_TRUE(rows[2].isGroupRow());
    EXPECT_EQ(rows[2].talk.uid, 9u);
    EXPECT_EQ(deleted, (std::vector<uint32_t> { 7, 8 }));

    // No rebuild while the search results show.
    model.setShowSearch(true);
    // A direct merge still works during a search and empties the list. The store is not empty, so
    // a list that stays empty after updateMessage shows that the rebuild was held back.
    model.mergeSmsList({}, {}, {}, 0);
    model.updateMessage();
    EXPECT_TRUE(model._messageList().empty());
}

// Four rows are merged by hand, as the model has no store here, and one search is then taken
// through begin, typing, clearing, mask tap and cancel.
TEST(ConversationList, SearchMatchesShownNamesAndPreviewsAndWalksItsStates)
{
    ConversationListModel model;
    RecentTalk secret = talk("13800000004", 400);
    secret.totalTime = 15;
    RecentTalk voice = talk("13800000003", 300);
    setFixedText(voice.content, "Media:1:3000:/v");
    RecentTalk hello = talk("13800000002", 200);
    setFixedText(hello.content, "Hello there");
    model.mergeSmsList({}, { secret, voice, hello, talk("", 100, 4, 55) }, {}, 0);
    // The remark is the name a row shows, and the one a search must find.
    model.setRowName([](const ConversationEntry& row) -> std::string {
        // Only one peer gets a name. The empty answer for the other three rows is what the search
        // for the "unnamed" text relies on.
        std::string peer(fixedText(row.talk.fromUser));
        return peer == "13800000002" ? "老王" : "";
    });

    model.searchBarBeganEditing();
    EXPECT_TRUE(model._bShowSearch());
    EXPECT_TRUE(model.searchState().maskVisible);
    EXPECT_FALSE(model.searchState().navigationBarShown);

    // Typing drops the blank in front before matching, so the named row is found; the search
    // button right after uses the text as it stands and finds nothing.
    model.searchTextChanged(" 老王");
    ASSERT_EQ(model._searchResult().size(), 1u);
    EXPECT_FALSE(model.searchState().maskVisible);
    model.searchButtonClicked(); // as typed, with its blank
    EXPECT_TRUE(model._searchResult().empty());
    // Matching ignores case: the stored text is "Hello there".
    model.searchTextChanged("HELLO");
    EXPECT_EQ(model._searchResult().size(), 1u);
    // Found through the preview, since this row has no content of its own.
    model.searchTextChanged("[无痕消息]");
    EXPECT_EQ(model._searchResult().size(), 1u);
    model.searchTextChanged("未命名");
    // Three of the four rows have no name and are searched under the placeholder.
    EXPECT_EQ(model._searchResult().size(), 3u);
    // Blanks alone match nothing, instead of matching every row.
    model.searchTextChanged("   ");
    EXPECT_TRUE(model._searchResult().empty());

    // A rebuild waits while results show.
    model.updateMessage();
    // Without a store a rebuild would leave an empty list, so four rows mean that it did not run.
    EXPECT_EQ(model._messageList().size(), 4u);

    // Clearing the text brings the mask back but does not end the search; that takes the mask tap
    // below.
    model.searchTextChanged("");
    EXPECT_TRUE(model.searchState().maskVisible);
    model.maskViewClick(); // empty text: the search ends
    EXPECT_FALSE(model._bShowSearch());
    EXPECT_TRUE(model.searchState().navigationBarShown);
    EXPECT_FALSE(model.searchState().cancelVisible);

    model.searchBarBeganEditing();
    model.searchTextChanged("hello");
    model.searchCancelClicked(); // ends and rebuilds (no store here: empty)
    EXPECT_FALSE(model._bShowSearch());
    EXPECT_TRUE(model._messageList().empty());
}
