// Registration of the scene screens, and the artwork of discovery.
#include "Classes/discover/DiscoverScreens.h"

#include "Classes/shell/Artwork.h"

#include "platform/ui/GraphicsContext.h"

namespace murrex {

using namespace platform::ui;

void registerDiscoverArtwork(ArtworkTable& art)
{
    art.icon("zk_nav_set_icon.png", "emblem-system-symbolic", { 22, 22 }, Color::whiteColor());
    art.shape("ms_found_speed_bj@2x.png", [] { return Image::filled({ 320, 67 }, Color::rgb(247, 251, 254)); });
    art.shape("zk_find_paired_icon.png", [] {
        return Image::drawn({ 75, 48 }, [](GraphicsContext& g) {
            g.fillRoundedRect(Rect(0, 0, 75, 48), 6, Color::rgb(0, 171, 236));
            g.fillRoundedRect(Rect(14, 12, 22, 22), 11, Color::whiteColor());
            g.fillRoundedRect(Rect(39, 12, 22, 22), 11, Color::rgb(250, 66, 108));
        });
    });
    int frame = 0;
    for (const char* name : { "ms_found_speed_gif1.png", "ms_found_speed_gif2.png", "ms_found_speed_gif3.png" }) {
        int lit = frame++;
        art.shape(name, [lit] {
            return Image::drawn({ 21, 12 }, [lit](GraphicsContext& g) {
                for (int i = 0; i < 3; ++i)
                    g.fillRoundedRect(Rect(i * 7, 3, 6, 6), 3, i <= lit ? Color::rgb(0, 159, 222) : Color::rgb(200, 225, 240));
            });
        });
    }
}

void registerSceneScreens(ScreenRegistry&)
{
}

}
