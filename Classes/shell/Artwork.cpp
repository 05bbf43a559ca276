// The artwork and sound table, and the names of the shell's own screens.
#include "Classes/shell/Artwork.h"

#include "platform/foundation/File.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

namespace murrex {

using platform::ui::GraphicsContext;
using platform::ui::Rect;

namespace {

// Sizes of the theme searched for a coloured icon, the crispest first.
constexpr const char* kIconSizes[] = { "64x64", "48x48", "32x32", "24x24", "22x22", "16x16", "symbolic" };
constexpr const char* kIconContexts[] = { "actions", "apps", "categories", "devices", "emblems", "emotes", "mimetypes", "places", "status" };

}

ArtworkTable::ArtworkTable()
    : m_iconTheme("/usr/share/icons/Papirus")
    , m_soundTheme("/usr/share/sounds/freedesktop/stereo")
{
}

ArtworkTable& ArtworkTable::shared()
{
    static ArtworkTable* table = [] {
        auto* t = new ArtworkTable;
        registerShellArtwork(*t);
        return t;
    }();
    return *table;
}

std::string ArtworkTable::key(std::string_view name)
{
    std::string k(name);
    if (auto slash = k.find_last_of('/'); slash != std::string::npos)
        k.erase(0, slash + 1);
    if (auto dot = k.find_last_of('.'); dot != std::string::npos && dot > 0)
        k.erase(dot);
    for (const char* mark : { "@2x", "@3x" })
        if (k.size() > 3 && k.ends_with(mark))
            k.erase(k.size() - 3);
    return k;
}

void ArtworkTable::icon(std::string_view name, std::string themeIcon, Size size, std::optional<Color> tint)
{
    Entry e;
    e.kind = Entry::Kind::Icon;
    e.themeIcon = std::move(themeIcon);
    e.size = size;
    e.tint = tint;
    std::lock_guard lock(m_mutex);
    m_images[key(name)] = std::move(e);
}

void ArtworkTable::shape(std::string_view name, std::function<Image()> draw)
{
    Entry e;
    e.kind = Entry::Kind::Shape;
    e.draw = std::move(draw);
    std::lock_guard lock(m_mutex);
    m_images[key(name)] = std::move(e);
}

void ArtworkTable::placeholder(std::string_view name, std::string label, Size size)
{
    Entry e;
    e.kind = Entry::Kind::Placeholder;
    e.label = std::move(label);
    e.size = size;
    std::lock_guard lock(m_mutex);
    m_images[key(name)] = std::move(e);
}

bool ArtworkTable::knowsImage(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    return m_images.contains(key(name));
}

std::filesystem::path ArtworkTable::themeIconFile(std::string_view themeIcon) const
{
    std::filesystem::path theme;
    {
        std::lock_guard lock(m_mutex);
        theme = m_iconTheme;
    }
    std::string file = std::string(themeIcon) + ".svg";
    // A name with its folder ("symbolic/actions/go-up-symbolic") picks that
    // one drawing where the theme has several of different sizes.
    if (file.find('/') != std::string::npos) {
        auto path = theme / file;
        return platform::fileExists(path) ? path : std::filesystem::path {};
    }
    for (const char* size : kIconSizes)
        for (const char* context : kIconContexts) {
            auto path = theme / size / context / file;
            if (platform::fileExists(path))
                return path;
        }
    return {};
}

ArtworkTable::Image ArtworkTable::image(std::string_view name) const
{
    Entry e;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_images.find(key(name));
        if (it == m_images.end())
            return {};
        e = it->second;
    }
    switch (e.kind) {
    case Entry::Kind::Icon: {
        auto file = themeIconFile(e.themeIcon);
        if (file.empty())
            return {};
        Image picture = Image::fromSVGFile(file, e.size);
        return e.tint && picture ? picture.tinted(*e.tint) : picture;
    }
    case Entry::Kind::Shape:
        return e.draw ? e.draw() : Image();
    case Entry::Kind::Placeholder: {
        std::string label = e.label;
        return Image::drawn(e.size, [&](GraphicsContext& g) {
            Rect all(0, 0, e.size.width, e.size.height);
            g.fillRect(all, Color::hex(0xe4e6ea));
            g.strokeRoundedRect(all.inset(0.5, 0.5), 0, Color::hex(0xc3c7cf), 1);
            platform::ui::TextStyle style;
            style.font = platform::ui::Font(std::min(12.0, std::max(7.0, e.size.height / 4)));
            style.color = Color::hex(0x8a8f99);
            style.alignment = platform::ui::TextAlignment::Center;
            double h = style.font.lineHeight();
            g.drawText(label, Rect(2, (e.size.height - h) / 2, e.size.width - 4, h + 2), style);
        }).asPlaceholder();
    }
    }
    return {};
}

void ArtworkTable::sound(std::string_view name, std::string themeSound)
{
    std::lock_guard lock(m_mutex);
    m_sounds[std::string(name)] = std::move(themeSound);
}

std::filesystem::path ArtworkTable::soundFile(std::string_view name) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sounds.find(name);
    if (it == m_sounds.end())
        return {};
    for (const char* ext : { ".oga", ".ogg", ".wav" }) {
        auto path = m_soundTheme / (it->second + ext);
        if (platform::fileExists(path))
            return path;
    }
    return {};
}

void ArtworkTable::install()
{
    Image::setNamedFallback([this](std::string_view name) { return image(name); });
}

void ArtworkTable::setThemeFolders(std::filesystem::path iconTheme, std::filesystem::path soundTheme)
{
    {
        std::lock_guard lock(m_mutex);
        m_iconTheme = std::move(iconTheme);
        m_soundTheme = std::move(soundTheme);
    }
    // Pictures made from the old theme are forgotten.
    Image::setNamedFallback([this](std::string_view name) { return image(name); });
}

ArtworkTable::Image ArtworkTable::roundedFill(Size size, Color color, double radius)
{
    Image picture = Image::drawn(size, [&](GraphicsContext& g) {
        g.fillRoundedRect(Rect(0, 0, size.width, size.height), radius, color);
    });
    return picture.stretchable(size.width / 2, size.height / 2);
}

}
