// Artwork and sounds: the one table that turns the image and sound names
// the screens use ("tab_unread_bg.png", "ring.wav") into something to draw
// or play. No picture or sound file ships with the application; each image
// name resolves to
//   - an icon of the installed papirus icon theme, drawn from its SVG file
//     at the size the screen needs, optionally tinted;
//   - a shape or colour drawn in code (backgrounds, badges, bubbles);
//   - last, a labelled placeholder of a given size;
// and each sound name to a file of the freedesktop sound theme.
//
// install() makes the table the fallback of Image::named, so a screen just
// asks for Image::named("zk_return_icon.png"). Names are looked up without
// their extension and "@2x"/"@3x" mark ("a@2x.png" and "a.png" are one
// name). The shell fills the names of its own screens; every subsystem adds
// the names of its screens from its registerScreens function:
//
//     auto& art = ArtworkTable::shared();
//     art.icon("talk_send_btn.png", "mail-send", { 30, 30 });
//     art.shape("bubble_bg.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::hex(0x9fe15b), 8); });
//     art.sound("msg_tip.wav", "message-new-instant");
//
// Main thread at start-up for adding; image() and soundFile() are safe from
// any thread once start-up is over.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

class ArtworkTable {
public:
    using Image = platform::ui::Image;
    using Size = platform::ui::Size;
    using Color = platform::ui::Color;

    static ArtworkTable& shared();

    // ---- image names
    // An icon of the theme by its icon name ("go-previous",
    // "call-start-symbolic") or with its folder in the theme
    // ("symbolic/actions/go-up-symbolic"), drawn at size points; a tint
    // recolours it. Kept as drawn, as keptShape pictures are.
    void icon(std::string_view name, std::string themeIcon, Size size = { 24, 24 }, std::optional<Color> tint = {});
    // A picture drawn in code. The function runs once, on first use.
    void shape(std::string_view name, std::function<Image()> draw);
    // The same for a picture whose drawing is dear (text: its fonts set up
    // at each size) and depends on nothing but the program, the installed
    // fonts and the icon theme: kept as drawn in the kept-drawings folder
    // and read back by later runs of the same program with the same fonts
    // and theme, so that a start draws no text for it.
    void keptShape(std::string_view name, std::function<Image()> draw);
    // A labelled placeholder of that size, for pictures that show content
    // (a photo, an advertisement) rather than an icon.
    void placeholder(std::string_view name, std::string label, Size size);

    // The picture for a name: null when the table does not know the name or
    // its icon is missing from the theme.
    Image image(std::string_view name) const;
    bool knowsImage(std::string_view name) const;
    // The SVG file of a theme icon, searched in the theme's sizes; empty
    // when the theme lacks it.
    std::filesystem::path themeIconFile(std::string_view themeIcon) const;

    // ---- sound names
    // A sound of the theme by its name ("phone-incoming-call").
    void sound(std::string_view name, std::string themeSound);
    // The file to play for a sound name; empty when unknown or missing.
    std::filesystem::path soundFile(std::string_view name) const;

    // ---- set-up
    // Makes the table Image::named's fallback.
    void install();
    // Where the icon and sound themes live (tests point them elsewhere).
    void setThemeFolders(std::filesystem::path iconTheme, std::filesystem::path soundTheme);
    // Where icons and keptShape pictures are kept (a cache folder), each set
    // of them in a folder of its own named by the program, the fonts, the
    // screen's scale and the theme (its index and the times of its icon
    // folders, named once a run); a set of another program, fonts, scale or
    // theme is removed when this one is first written. Empty (the default):
    // drawn in every run.
    void setKeptDrawingsFolder(std::filesystem::path folder);

    // A rectangle of one colour with rounded corners, stretchable around its
    // middle, for backgrounds and badges.
    static Image roundedFill(Size size, Color color, double radius = 0);

    // "a@2x.png" → "a".
    static std::string key(std::string_view name);

private:
    struct Entry {
        enum class Kind { Icon, Shape, Placeholder } kind { Kind::Icon };
        std::string themeIcon;
        Size size;
        std::optional<Color> tint;
        std::function<Image()> draw;
        bool kept { false };
        std::string label;
    };
    ArtworkTable();
    void add(std::string_view name, Entry e);
    Image keptDrawing(const std::string& key, const std::function<Image()>& draw) const;
    // The folder of this run's kept set; empty when nothing is kept.
    std::filesystem::path keptSet() const;

    mutable std::mutex m_mutex;
    std::map<std::string, Entry, std::less<>> m_images;
    std::map<std::string, std::string, std::less<>> m_sounds;
    std::filesystem::path m_iconTheme;
    std::filesystem::path m_soundTheme;
    std::filesystem::path m_keptFolder;
    // The kept set's folder, named once for a folder, theme and scale.
    struct KeptSet {
        std::filesystem::path folder, theme;
        double scale { 0 };
        std::filesystem::path path;
    };
    mutable KeptSet m_keptSet;
};

// Fills the table with the names the shell's own screens use.
void registerShellArtwork(ArtworkTable& table);

}
