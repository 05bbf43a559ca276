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
        // Tips anywhere inside a kept scene count; tips outside one do not.
        { R"(<root><tip>外</tip><scene id="6"><extra><tip>深</tip></extra><tip>六</tip></scene></root>)", { { "6", "深||六" } } },
        // Whitespace between elements changes nothing; references keep the whole text.
        { "<root>\n  <scene id=\"8\">\n    <tip>甲&amp;乙</tip>\n    <tip>&#20025;丹</tip>\n  </scene>\n</root>", { { "8", "甲&乙||丹丹" } } },
        // A broken reply keeps the scenes completed before the fault.
        { R"(<root><scene id="9"/><scene id="7"><tip>七</tip><tip>八)", { { "9", "" } } },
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
    struct Case {
        const char* what;
        const char* reply;
        std::map<std::string, std::string> info;
    } cases[] = {
        { "background and tips", "<root><retVal>0</retVal><background>http://h/bg.jpg</background><tips><tip>一</tip><tip>二</tip></tips></root>",
            { { "background", "http://h/bg.jpg" }, { "tips", "一||二" } } },
        { "background only", "<root><background>http://h/b</background></root>", { { "background", "http://h/b" } } },
        { "neither", "<root><retVal>0</retVal></root>", {} },
        { "tips without their wrapper are not the scene's", "<root><tip>一</tip></root>", {} },
        { "a later background replaces; references keep the whole text", "<root><background>a</background>\n<background>b&amp;c</background></root>",
            { { "background", "b&c" } } },
        { "a second tips element adds behind the first", "<root><tips><tip>甲</tip></tips><tips><tip>乙</tip></tips></root>",
            { { "tips", "甲||乙" } } },
        { "broken: what was read", "<root><background>x</background><tips><tip>t", { { "background", "x" } } },
        { "not a reply", "<html>err", {} },
    };
    for (const auto& c : cases) {
        SceneInfoXmlParser reader;
        reader.BSInitParser(c.reply);
        EXPECT_EQ(reader.getSceneInfo(), c.info) << c.what;
    }
    SceneInfo typed = parseSceneInfo(cases[0].reply);
    EXPECT_EQ(typed.background, "http://h/bg.jpg");
    EXPECT_EQ(typed.tips, (std::vector<std::string> { "一", "二" }));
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
