/*
 * Checks how screens are made by name from loosely typed arguments. ScreenArgs holds values of
 * mixed types and converts them when they are read; a registered maker's create function reads
 * them to fill the new screen. PeerScreen keeps what it was given and counts its set-ups, so the
 * tests can tell which maker functions ran.
 */
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenRegistry.h"

#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

using namespace murrex;

namespace {

// A type with no text, number or flag form: read that way it gives "", 0 and false, and only
// get<Peer> reaches its content.
struct Peer {
    std::string account;
};

class PeerScreen : public platform::ui::ViewController {
public:
    std::string peer;
    int setUps { 0 };
};

}

TEST(ScreenArgs, ReadsValuesWhateverFormTheyCameIn)
{
    ScreenArgs args { std::string("13800000002"), true, "chat", 42, uint32_t(7), int64_t(-3), std::string("12"), "YES", 2.9, Peer { "x" } };
    struct Case { size_t index; std::string text; int64_t integer; bool flag; };
    // Numbers are true when not zero, "YES" counts as 1, other words as 0, and 2.9 loses its
    // fraction. The account number needs the 64-bit integer. Index 10 is past the end and answers
    // like an empty value.
    for (const Case& c : { Case { 0, "13800000002", 13800000002, true }, Case { 1, "1", 1, true }, Case { 2, "chat", 0, false },
             Case { 3, "42", 42, true }, Case { 4, "7", 7, true }, Case { 5, "-3", -3, true }, Case { 6, "12", 12, true },
             Case { 7, "YES", 1, true }, Case { 8, "2", 2, true }, Case { 9, "", 0, false }, Case { 10, "", 0, false } }) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(args.text(c.index), c.text);
        EXPECT_EQ(args.integer(c.index), c.integer);
        EXPECT_EQ(args.flag(c.index), c.flag);
    }
    ASSERT_NE(args.get<Peer>(9), nullptr);
    EXPECT_EQ(args.get<Peer>(9)->account, "x");
    // get does not convert: a string asked for as a Peer gives null, and so does an index past the
    // end.
    EXPECT_EQ(args.get<Peer>(0), nullptr);
    EXPECT_EQ(args.get<Peer>(99), nullptr);
    EXPECT_FALSE(args.at(99).has_value());

    // The empty word still takes a place, so the size is 3 and later indexes would not shift.
    auto words = ScreenArgs::fromWords({ "0", "false", "" });
    EXPECT_EQ(words.size(), 3u);
    EXPECT_FALSE(words.flag(0));
    EXPECT_FALSE(words.flag(1));
    EXPECT_EQ(words.integer(2), 0);
}

TEST(ScreenRegistry, MakesRegisteredScreensAndNothingElse)
{
    ScreenRegistry registry;
    ScreenContext context;
    int made = 0;
    registry.add("ShowPeer:", {
        .create = [&](ScreenContext&, const ScreenArgs& args) -> Ref<ViewController> {
            ++made;
            auto screen = platform::ui::make<PeerScreen>();
            screen->peer = args.text(0);
            return screen;
        },
        .beforePush = [](ViewController& screen, const ScreenArgs&) { ++static_cast<PeerScreen&>(screen).setUps; },
    });
    EXPECT_TRUE(registry.contains("ShowPeer:"));
    EXPECT_FALSE(registry.contains("ShowOther"));
    EXPECT_EQ(registry.names(), std::vector<std::string> { "ShowPeer:" });

    auto screen = registry.make("ShowPeer:", context, { "13800000003" });
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(static_cast<PeerScreen&>(*screen).peer, "13800000003");
    // make leaves beforePush to its caller. The count of 1 after this call shows that make had not
    // run it already.
    registry.find("ShowPeer:")->beforePush(*screen, {});
    EXPECT_EQ(static_cast<PeerScreen&>(*screen).setUps, 1);
    EXPECT_EQ(registry.make("ShowOther", context), nullptr);

    // A maker without a create function makes nothing; a later
    // registration replaces an earlier one.
    registry.add("ShowEmpty", {});
    EXPECT_EQ(registry.make("ShowEmpty", context), nullptr);
    registry.add("ShowPeer:", { .create = [](ScreenContext&, const ScreenArgs&) -> Ref<ViewController> { return nullptr; } });
    EXPECT_EQ(registry.make("ShowPeer:", context), nullptr);
    // Only the first make reached the counting create: the unknown name, the empty maker and the
    // replacement left the count alone.
    EXPECT_EQ(made, 1);
}
