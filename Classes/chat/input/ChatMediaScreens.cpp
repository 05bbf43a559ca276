// The picture and voice screens' registration and artwork: the viewer
// ("ShowPictureViewController" / "HidePictureViewController"), the
// confirmation, and the media chat of driver scripts.
#include "Classes/chat/input/ChatInputScreens.h"
#include "Classes/chat/input/MediaChatPreview.h"
#include "Classes/chat/input/SendPictureConfirm.h"
#include "Classes/chat/input/ShowPictureViewController.h"
#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PhotoAlbum.h"

#include <fstream>

namespace murrex {

using namespace platform::ui;

namespace {

// The traceless bar's pieces: dark keys with a hairline between them.
Image barKey(Size size, Color fill)
{
    return Image::drawn(size, [=](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, size.width, size.height), fill);
        // The line is centred half a unit inside the right edge so that its full width stays in
        // the image: for a 90 by 44 key it runs at x = 89.5 from y = 8 to y = 36.
        g.drawLine({ size.width - 0.5, 8 }, { size.width - 0.5, size.height - 8 }, Color::white(1, 0.25), 1);
    });
}

// A picture for scripted runs: a sky over hills, the size of a phone photo.
Image demoPhoto()
{
    return Image::drawn({ 960, 640 }, [](GraphicsContext& g) {
        g.fillRect(Rect(0, 0, 960, 640), Color::rgb(120, 180, 235));
        g.fillEllipse(Rect(700, 80, 140, 140), Color::rgb(255, 214, 90));
        // Both hills are ellipses reaching past the picture's edges, so just their tops show: this
        // one spans y 380 to 900 in a picture 640 high. The next one starts at x = 360 and is
        // painted over this one's right part.
        g.fillEllipse(Rect(-200, 380, 800, 520), Color::rgb(90, 160, 90));
        g.fillEllipse(Rect(360, 420, 900, 520), Color::rgb(70, 140, 80));
    }, 1.0);
}

}

void registerChatMediaArtwork(ArtworkTable& art)
{
    // The three keys share one height and together make a bar 320 wide (90 + 140 + 90); changing
    // one width changes the bar's total.
    art.shape("wuhenPicCancel.png", [] { return barKey({ 90, 44 }, Color::rgb(40, 40, 46)); });
    art.shape("wuhenPicCenter.png", [] { return barKey({ 140, 44 }, Color::rgb(40, 40, 46)); });
    art.shape("wuhenPicSure.png", [] { return barKey({ 90, 44 }, Color::rgb(18, 123, 180)); });
    art.icon("wuhenPicClock.png", "clock", { 26, 26 }, Color::whiteColor());
    art.icon("pictureDefault.png", "image-x-generic", { 96, 96 });
}

void registerChatMediaScreens(ScreenRegistry& registry)
{
    // Artwork goes in before the screens are added, so its names can be looked up by the time a
    // screen is created.
    registerChatMediaArtwork(ArtworkTable::shared());

    ScreenRules viewer;
    viewer.hide = "HidePictureViewController";
    // The message's data are fixed in the constructor, so a kept instance would go on showing the
    // earlier picture.
    viewer.creation = ScreenCreation::EachTime;
    registry.add("ShowPictureViewController", {
        // (message id, body, own message, sender, receiver)
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            auto screen = make<ShowPictureViewController>(uint64_t(args.integer(0)), args.text(1), args.flag(2), args.text(3), args.text(4));
            // The callback captures the pointer, not the context reference, which need not exist
            // any more when the viewer closes. The router itself must outlive the screen.
            ScreenRouter* router = context.router;
            screen->onClose = [router] {
                if (router)
                    router->hide("HidePictureViewController");
            };
            return screen;
        },
        .rules = viewer,
    });

    ScreenRules confirm;
    confirm.hide = "HideSendPictureConfirm";
    confirm.creation = ScreenCreation::EachTime;
    registry.add("SendPictureConfirm", {
        // (picture file or "demo", traceless flag)
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            Image picture = args.text(0) == "demo" ? demoPhoto() : Image::fromFile(args.text(0));
            auto screen = make<SendPictureConfirm>(picture);
            screen->set_isWuhen(args.flag(1));
            ScreenRouter* router = context.router;
            // The flag is ignored: any cancel hides the screen, whereas ChatPicturePicker's
            // callback acts on true alone.
            screen->setCancelCallback([router](std::any, bool) {
                if (router)
                    router->hide("HideSendPictureConfirm");
            });
            return screen;
        },
        .rules = confirm,
    });

    ScreenRules chat;
    chat.hide = "HideMediaChatPreview";
    chat.creation = ScreenCreation::EachTime;
    registry.add("MediaChatPreview", {
        // (peer account[, "demo": put a photo into an empty album first])
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            // The empty-album test keeps repeated runs from writing the demo photo again or next
            // to existing pictures.
            if (args.text(1) == "demo" && PhotoAlbum::pictures().empty()) {
                // An output stream does not create missing directories, so this has to come before
                // the file is opened.
                std::filesystem::create_directories(PhotoAlbum::directory());
                if (auto jpeg = demoPhoto().jpegData(0.85)) {
                    std::ofstream out(PhotoAlbum::directory() / "IMG_0001.jpg", std::ios::binary);
                    out << *jpeg;
                }
            }
            return make<MediaChatPreview>(context, args.text(0));
        },
        .rules = chat,
    });
}

}
