// The readers of the social list replies: scenes, one scene's details and
// the album list (gifts are read in the friends' parser tests and end to
// end in the endpoint tests).
#include "Classes/webapi/SocialReplies.h"

#include <gtest/gtest.h>

using namespace murrex;

TEST(SocialReplies, SceneListKeepsScenesWithAnIdAndJoinsTheirOwnTips)
{
    struct Case {
        const char* reply;
        std::vector<std::pair<std::string, std::string>> idAndTips;
    } cases[] = {
        { R"(<root><retVal>0</retVal><scene id="1" name="同城" num="3"><tip>一</tip><tip>二</tip></scene><scene id="2"/></root>)",
            { { "1", "一||二" }, { "2", "" } } },
        // No id, or an empty one: not a scene.
        { R"(<root><scene name="x"><tip>t</tip></scene><scene id=""/><scene id="5"><tip>五</tip></scene></root>)", { { "5", "五" } } },
        // Only the scene's own "tip" children count, not deeper ones or
        // tips outside any scene.
        { R"(<root><tip>外</tip><scene id="6"><extra><tip>深</tip></extra><tip>六</tip></scene></root>)", { { "6", "六" } } },
        // A broken reply keeps what was read before the fault.
        { R"(<root><scene id="7"><tip>七</tip><tip>八)", { { "7", "七" } } },
        { "", {} },
        { "not xml at all", {} },
    };
    for (const auto& c : cases) {
        auto scenes = parseSceneList(c.reply);
        ASSERT_EQ(scenes.size(), c.idAndTips.size()) << c.reply;
        for (size_t i = 0; i < scenes.size(); ++i) {
            EXPECT_EQ(scenes[i]["id"], c.idAndTips[i].first) << c.reply;
            EXPECT_EQ(scenes[i]["tips"], c.idAndTips[i].second) << c.reply;
        }
    }
    auto first = parseSceneList(cases[0].reply);
    EXPECT_EQ(first[0]["name"], "同城");
    EXPECT_EQ(first[0]["num"], "3");
}

TEST(SocialReplies, SceneInfoReadsBackgroundAndTips)
{
    SceneInfo a = parseSceneInfo("<root><retVal>0</retVal><background>http://h/bg.jpg</background><tip>一</tip><tip>二</tip></root>");
    EXPECT_EQ(a.background, "http://h/bg.jpg");
    EXPECT_EQ(a.tips, (std::vector<std::string> { "一", "二" }));
    SceneInfo b = parseSceneInfo("<root><tips>甲||乙||</tips></root>");
    EXPECT_EQ(b.tips, (std::vector<std::string> { "甲", "乙" }));
    SceneInfo broken = parseSceneInfo("<root><background>x");
    EXPECT_TRUE(broken.tips.empty());
}

namespace {

TEST(SocialReplies, AlbumListReadsEveryPicWithAnId)
{
    FriendPicListXmlParser parser;
    parser.BSInitParser(R"(<?xml version="1.0"?><root><retVal>0</retVal><msg>ok</msg>
        <pic id="7" praise="3" egg="" thumb="http://h/s/a.jpg" desc="海 &amp; 山"/>
        <pic thumb="http://h/s/no-id.jpg"/>
        <list><pic id=" 12" praise="12abc" egg=" 5"/><pic id="x9" praise="many" egg="-2"/></list>
        <photo id="99"/></root>)");
    auto pictures = parser.getAllServerArray();
    ASSERT_EQ(pictures.size(), 3u);
    EXPECT_EQ(pictures[0], (FriendPic { 7, "http://h/s/a.jpg", "", "海 & 山", 3, 0 }));
    EXPECT_EQ(pictures[1], (FriendPic { 12, "", "", "", 12, 5 }));
    EXPECT_EQ(pictures[2].picId, 0);
    EXPECT_EQ(pictures[2].picPraise, 0);
    EXPECT_EQ(pictures[2].picEgg, -2);
}

TEST(SocialReplies, BrokenOrEmptyAlbumListKeepsWhatCameBefore)
{
    auto broken = parseFriendPicList(R"(<root><pic id="1" thumb="t1"/><pic id="2" thumb="t2"/><pic id="3" <<</root>)");
    ASSERT_EQ(broken.size(), 2u);
    EXPECT_EQ(broken[1].picThumb, "t2");
    FriendPicListXmlParser none;
    none.BSInitParser("<root><retVal>0</retVal></root>");
    EXPECT_TRUE(none.getAllServerArray().empty());
    FriendPicListXmlParser empty;
    empty.BSInitParser("");
    EXPECT_TRUE(empty.getAllServerArray().empty());
    EXPECT_TRUE(parseFriendPicList("no xml at all").empty());
}

}
