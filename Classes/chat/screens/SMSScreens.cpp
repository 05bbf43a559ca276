// The SMS and composing screens under the root's Show names, and their
// image names.
#include "Classes/chat/screens/ChatScreens.h"
#include "Classes/chat/screens/ModifyAndAddQuickReplyMessageViewController.h"
#include "Classes/chat/screens/MurrexCreateMessageViewController.h"
#include "Classes/chat/screens/QuickReplyViewController.h"
#include "Classes/chat/screens/SMSDetailView.h"
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using platform::ui::make;
using platform::ui::Color;

namespace {

// Registers the SMS and composing screens by name, along with the pictures they ask for. The
// artwork goes into the shared table first; each registry entry then supplies a factory that
// builds its screen from the context and the call's arguments. Arguments are read by position, and
// the colons in a name match the number its screen reads, so a change in their order or count has
// to be made at the callers as well. The SMS screen alone has a second step, which runs after it
// has been pushed.
void registerSMSArtwork(ArtworkTable& t)
{
    t.icon("defaultHead.png", "avatar-default-symbolic", { 44, 44 }, Color::rgb(160, 170, 180));
    t.icon("messageNormal_scope.png", "edit-find-symbolic", { 16, 16 }, Color::rgb(150, 150, 150));
    t.icon("contactNameDel.png", "window-close-symbolic", { 10, 10 }, Color::rgb(90, 90, 90));
    t.icon("input_clear.png", "edit-clear-symbolic", { 20, 20 }, Color::rgb(150, 150, 150));
    t.shape("contactNameBg.png", [] { return ArtworkTable::roundedFill({ 40, 26 }, Color::rgb(208, 232, 250), 6); });
    t.shape("messageSearchBar.png", [] { return ArtworkTable::roundedFill({ 60, 38 }, Color::whiteColor(), 6); });
    // A radius of 0 gives a plain rectangle, unlike the rounded fills above.
    t.shape("CreateMessageBg.png", [] { return ArtworkTable::roundedFill({ 20, 20 }, Color::rgb(232, 236, 240), 0); });
    // The composer's two segments carry their words in the picture.
    struct Segment {
        const char* name;
        const char* text;
        // Swaps the two colours: white words on blue when set, blue words on white when not.
        bool light;
    };
    // The drawing closures outlive this loop, so each takes its own copy of the segment. The
    // copied pointers stay valid because they point to string literals.
    for (Segment seg : { Segment { "messageNormal_left.png", "Murrex消息", false }, Segment { "messageLight_left.png", "Murrex消息", true },
             Segment { "messageNormal_right.png", "免费短信(需Zorbit)", false }, Segment { "messageLight_right.png", "免费短信(需Zorbit)", true } })
        t.shape(seg.name, [seg] {
            return platform::ui::Image::drawn({ 155, 33 }, [seg](platform::ui::GraphicsContext& g) {
                // The box is inset by half a unit on each side: 0.5 + 154 ends at 154.5 of the 155
                // width, and 0.5 + 32 at 32.5 of the 33 height.
                g.fillRoundedRect(platform::ui::Rect(0.5, 0.5, 154, 32), 5, seg.light ? Color::rgb(25, 125, 180) : Color::whiteColor());
                platform::ui::TextStyle style;
                style.font = platform::ui::Font(14);
                style.color = seg.light ? Color::whiteColor() : Color::rgb(25, 125, 180);
                style.alignment = platform::ui::TextAlignment::Center;
                style.numberOfLines = 1;
                // The text box spans the full width, so centring is across the whole segment;
                // vertically it runs from 7 to 27.
                g.drawText(seg.text, platform::ui::Rect(0, 7, 155, 20), style);
            });
        });
}

}

void registerSMSScreens(ScreenRegistry& registry)
{
    registerSMSArtwork(ArtworkTable::shared());
    registry.add("ShowMurrexSMSView:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<SMSDetailView>(context); },
        .afterPush = [](ViewController& screen, const ScreenArgs& args) {
            // The cast relies on this entry's own create having made an SMSDetailView; the two
            // must change together.
            auto& sms = static_cast<SMSDetailView&>(screen);
            // The interface is set up before the peer is given to the screen, so keep this order.
            sms.InitUI();
            sms.SetPeerInfo(args.text(0));
        },
    });
    registry.add("ShowMurrexCreateMessageView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> { return make<MurrexCreateMessageViewController>(context); },
    });
    registry.add("ShowQuickReplyViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<QuickReplyViewController>(context.store, context.router);
        },
    });
    registry.add("ShowModifyAndAddQuickReplyMessageViewController::::", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            // The integer in first place selects the constructor that takes a number, followed by
            // three texts; the entry below passes three texts and no number.
            return make<ModifyAndAddQuickReplyMessageViewController>(context, static_cast<int32_t>(args.integer(0)), args.text(1), args.text(2), args.text(3));
        },
    });
    registry.add("ShowNewModifyAndAddQuickReplyMessageViewController:::", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            return make<ModifyAndAddQuickReplyMessageViewController>(context, args.text(0), args.text(1), args.text(2));
        },
    });
}

}
