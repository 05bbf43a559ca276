/*
 * Checks the falling-tile transition at two levels. The first two tests step the tile model
 * directly and look at the speed, offset and corners of its tiles; the last one plays the view
 * over a host, compares rendered pixels, and advances a manual clock until the view reports its
 * end. Randomness is passed in as a function, so runs can be repeated or steered to one column.
 */
#include "Classes/chat/messages/FallTransition.h"

#include "tests/Classes/im/ImTestSupport.h"

#include "platform/ui/Image.h"
#include "platform/ui/Renderer.h"

#include <gtest/gtest.h>

#include <random>

using namespace murrex;
using namespace murrex::platform::ui;

TEST(FallTransition, TilesFallRowByRowAndTheRunEndsWhenAllAreGone)
{
    // A fixed seed gives the same order of tiles on every run.
    std::mt19937 random(7);
    FallTransition t([&] { return uint32_t(random()); });
    t.setupTransition();
    int frames = 0;
    bool more = true;
    // The cap turns a transition that fails to end into a failed check below instead of a hang.
    while (more && frames < 10000) {
        // Count resting tiles per row before the step: no tile may start
        // in a row above one that still has a resting tile.
        int firstRowWithRest = FallTransition::kRows;
        // A speed of 0 marks a resting tile. The outer condition ends the search at the lowest
        // such row; with none left the value stays kRows and the row check below has nothing to
        // test.
        for (int j = 0; j < FallTransition::kRows && firstRowWithRest == FallTransition::kRows; ++j)
            for (int i = 0; i < FallTransition::kColumns; ++i)
                if (t.dyOut(i, j) == 0)
                    firstRowWithRest = j;
        int startedBefore = 0;
        for (int i = 0; i < FallTransition::kColumns; ++i)
            for (int j = 0; j < FallTransition::kRows; ++j)
                startedBefore += t.dyOut(i, j) > 0;
        more = t.advance();
        ++frames;
        int startedAfter = 0;
        for (int i = 0; i < FallTransition::kColumns; ++i)
            for (int j = 0; j < FallTransition::kRows; ++j) {
                startedAfter += t.dyOut(i, j) > 0;
                if (j > firstRowWithRest) {
                    EXPECT_EQ(t.dyOut(i, j), 0) << "row " << j << " started above a resting row";
                }
            }
        // One step may set at most one more tile moving.
        EXPECT_LE(startedAfter - startedBefore, 1);
    }
    EXPECT_FALSE(more);
    // 3 is the full height of the grid, from -1.5 to 1.5, so a tile at 3 or more has left it.
    for (int i = 0; i < FallTransition::kColumns; ++i)
        for (int j = 0; j < FallTransition::kRows; ++j)
            EXPECT_GE(t.yOut(i, j), 3);
}

TEST(FallTransition, ATileNeedsThirtyMovesToFallTheFullHeight)
{
    // The geometric fall: 0.02 growing by 1.1 a frame passes 3 on the 30th move.
    float y = 0, dy = 0.02f;
    int moves = 0;
    // After n moves y is 0.2 * (1.1^n - 1): about 2.97 after 29 moves and 3.29 after 30.
    while (y < 3) {
        y += dy;
        dy *= 1.1f;
        ++moves;
    }
    EXPECT_EQ(moves, 30);
    FallTransition t([] { return 99u; }); // always start, always column 3
    t.setupTransition();
    EXPECT_EQ(t.vertices(0, 0)[0], (Point { -1, -1.5 }));
    EXPECT_EQ(t.vertices(3, 5)[3], (Point { 1, 1.5 }));
    t.advance();
    EXPECT_FLOAT_EQ(t.dyOut(3, 0), 0.02f);
}

TEST(FallTransitionView, PlaysOverAViewAndRemovesItself)
{
    im::test::ManualClockScope time;
    auto host = make<View>(Rect { 0, 0, 320, 568 });
    host->setBackgroundColor(Color::whiteColor());
    auto red = make<View>(Rect { 0, 0, 40, 40 });
    red->setBackgroundColor(Color::red());
    auto blue = make<View>(Rect { 280, 528, 40, 40 });
    blue->setBackgroundColor(Color::blue());
    host->addSubview(red);
    host->addSubview(blue);
    bool ended = false;
    std::mt19937 random(3);
    auto t = FallTransitionView::playOver(*host, [&] { ended = true; }, InterfaceOrientation::Portrait, [&] { return uint32_t(random()); });
    EXPECT_EQ(t->superview(), host.get());
    // Before anything fell, the tiles show the view as it was.
    Image first = Renderer::renderView(*t, 1);
    EXPECT_EQ(first.pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(first.pixel(310, 558), 0xFF0000FFu);
    EXPECT_EQ(first.pixel(160, 300), 0xFFFFFFFFu);
    time.advance(0.5);
    Image mid = Renderer::renderView(*host);
    EXPECT_FALSE(mid.isNull());
    // At most 600 steps of 1/60 s, so 10 s of clock time, before the test gives up waiting.
    for (int i = 0; i < 600 && !ended; ++i)
        time.advance(1.0 / 60);
    EXPECT_TRUE(ended);
    EXPECT_EQ(t->superview(), nullptr);
    EXPECT_FALSE(t->isRunning());
}
