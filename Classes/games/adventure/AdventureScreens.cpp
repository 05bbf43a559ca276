/*
 * Draws the game's button pictures in code and connects the game to the call screen and to the
 * script driver. Start-up goes through registerAdventureScreens, which puts drawing functions into
 * the shared artwork table under picture names, sets the hook that makes a stage for a given call
 * screen, and adds the script command. The command keeps no stage of its own but asks
 * AdventureCallStage for the current one when it runs.
 */
#include "Classes/games/adventure/AdventureScreens.h"

#include "Classes/calls/control/CallGameHooks.h"
#include "Classes/games/adventure/AdventureCallStage.h"
#include "Classes/shell/Artwork.h"

#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/TextStyle.h"

namespace murrex {

using namespace platform::ui;

namespace {

// A rounded pill with its text: the four Adventure buttons.
Image pill(const char* text, Color fill, Color textColour)
{
    // The lambda keeps the bare text pointer, so the text must outlive the drawing; the callers
    // pass string literals. The radius 21 is half the height 42, which makes the ends full half
    // circles, and the text box sits at (44 - 22) / 2 = 11 to be centred.
    return Image::drawn({ 148, 44 }, [text, fill, textColour](GraphicsContext& g) {
        g.fillRoundedRect(Rect(1, 1, 146, 42), 21, fill);
        TextStyle style;
        style.font = Font::boldSystemFont(16);
        style.color = textColour;
        style.alignment = TextAlignment::Center;
        g.drawText(text, Rect(0, 11, 148, 22), style);
    });
}

// An _HL picture repeats the size and words of its plain one with a darker fill, so swapping the
// two changes nothing but the colour.
void registerAdventureArtwork(ArtworkTable& art)
{
    const Color white = Color::whiteColor();
    // The design's orange, green and pink pills keep their colours; their
    // words are dark on them (white does not read on the lighter ones).
    const Color dark = Color::black();
    art.shape("trueHeart_adventureInvite.png", [dark] { return pill("真心话大冒险", Color::rgb(244, 120, 60), dark); });
    art.shape("trueHeart_adventureInvite_HL.png", [dark] { return pill("真心话大冒险", Color::rgb(200, 90, 40), dark); });
    // The fill is a quarter opaque, so what lies behind the button shows through.
    art.shape("trueHeart_adventureWaiting.png", [] { return pill("等待对方接受…", Color::rgb(255, 255, 255, 0.25), Color::rgb(230, 230, 230)); });
    art.shape("trueHeart_adventureBack.png", [dark] { return pill("进入大冒险", Color::rgb(76, 175, 80), dark); });
    art.shape("trueHeart_adventureBack_HL.png", [dark] { return pill("进入大冒险", Color::rgb(56, 140, 60), dark); });
    art.shape("trueHeart_adventureAccept_boy.png", [white] { return pill("接受他的邀请", Color::rgb(74, 144, 226), white); });
    art.shape("trueHeart_adventureAccept_boy_HL.png", [white] { return pill("接受他的邀请", Color::rgb(50, 110, 190), white); });
    art.shape("trueHeart_adventureAccept_girl.png", [dark] { return pill("接受她的邀请", Color::rgb(240, 120, 160), dark); });
    art.shape("trueHeart_adventureAccept_girl_HL.png", [dark] { return pill("接受她的邀请", Color::rgb(200, 90, 130), dark); });
    art.shape("truthrefresh_btn.png", [dark] {
        return Image::drawn({ 150, 60 }, [dark](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 150, 60), 8, Color::rgb(244, 120, 60));
            TextStyle style;
            style.font = Font::boldSystemFont(18);
            style.color = dark;
            style.alignment = TextAlignment::Center;
            g.drawText("点击刷新", Rect(0, 18, 150, 24), style);
        });
    });
}

}

void registerAdventureScreens()
{
    registerAdventureArtwork(ArtworkTable::shared());
    // The stage derives from enable_shared_from_this, so it has to be owned by a shared_ptr for
    // shared_from_this to work on it.
    calls::callCompanionHooks().makeAdventure = [](calls::AutoCallViewController& screen) -> std::shared_ptr<calls::CallScreenGame> {
        return std::make_shared<AdventureCallStage>(screen);
    };
    // `adventure state` for driver scripts: the buttons' state and the page.
    addScriptCommand("adventure", [](const std::vector<std::string>& words) -> std::string {
        auto* stage = AdventureCallStage::current();
        if (words.size() == 2 && words[0] == "expect") {
            if (!stage)
                return "no call screen";
            // A match answers with an empty text, a mismatch with both names: "expect waiting" on
            // idle buttons gives "the Adventure buttons are idle, not waiting".
            const std::string state = adventureButtonStateName(stage->state());
            return state == words[1] ? std::string() : "the Adventure buttons are " + state + ", not " + words[1];
        }
        return "adventure needs: expect hidden|idle|waiting|invited|playing";
    });
}

}
