// Pictures of the profile screens that no earlier subsystem draws, and the
// emoji pictures that signatures show (the colour-emoji glyph of each
// emoji image file).
#include "Classes/chat/input/EmojiCodes.h"
#include "Classes/shell/Artwork.h"

namespace murrex {

using namespace platform::ui;

void registerProfileArtwork(ArtworkTable& art)
{
    art.icon("modify_text_clear.png", "edit-clear-symbolic", { 22, 22 }, Color::white(0.6));
    if (!art.knowsImage("emojiIcon.png"))
        art.icon("emojiIcon.png", "face-smile-symbolic", { 25, 25 }, Color::white(0.45));
    if (!art.knowsImage("title_gift.png"))
        art.icon("title_gift.png", "emblem-favorite-symbolic", { 16, 16 }, Color::rgb(236, 84, 96));
    for (auto set : { emoji::Set::Still, emoji::Set::Animated }) {
        for (int i = 0; i < emoji::count(set); ++i) {
            std::string file = emoji::imageFile(set, i);
            if (!file.empty() && !art.knowsImage(file))
                art.shape(file, [file] { return emoji::imageForFile(file, 22); });
        }
    }
}

}
