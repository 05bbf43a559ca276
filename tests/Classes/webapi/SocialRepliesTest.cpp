// The readers of the social list replies: scenes and one scene's details
// (gifts and album pictures are read in the friends' parser tests and end
// to end in the endpoint tests).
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
