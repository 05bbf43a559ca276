// The artwork and sound table, and the names of the shell's own screens.
#include "Classes/shell/Artwork.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Fnv1a.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/KeptDrawings.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextStyle.h"

#include <cstdio>
#include <cstring>
#include <elf.h>
#include <link.h>

namespace murrex {

using platform::ui::GraphicsContext;
using platform::ui::Rect;

namespace {

// The running program's build id (the linker's GNU build-id note), else its
// file's size and modification time: another build draws its kept pictures
// again. Empty when neither can be had.
const std::string& programIdentity()
{
    static const std::string identity = [] {
        std::string id;
        dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* out) -> int {
                // The first object listed is the program itself.
                for (int i = 0; i < info->dlpi_phnum; ++i) {
                    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                    if (segment.p_type != PT_NOTE)
                        continue;
                    // Padded to four bytes: the 8-aligned property note
                    // has a name and a description that come out the same.
                    auto padded = [](size_t n) { return (n + 3) & ~size_t(3); };
                    const char* at = reinterpret_cast<const char*>(info->dlpi_addr + segment.p_vaddr);
                    const char* end = at + segment.p_memsz;
                    while (size_t(end - at) >= sizeof(ElfW(Nhdr))) {
                        ElfW(Nhdr) note;
                        std::memcpy(&note, at, sizeof note);
                        const char* name = at + sizeof note;
                        const char* desc = name + padded(note.n_namesz);
                        if (desc > end || size_t(end - desc) < padded(note.n_descsz))
                            break;
                        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                            static_cast<std::string*>(out)->assign(desc, note.n_descsz);
                            return 1;
                        }
                        at = desc + padded(note.n_descsz);
                    }
                }
                return 1;
            },
            &id);
        if (id.empty())
            id = platform::fileStamp("/proc/self/exe");
        return id;
    }();
    return identity;
}

bool isSetName(const std::string& name)
{
    return name.size() == 16 && name.find_first_not_of("0123456789abcdef") == std::string::npos;
}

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

void ArtworkTable::add(std::string_view name, Entry e)
{
    std::lock_guard lock(m_mutex);
    m_images[key(name)] = std::move(e);
}

void ArtworkTable::icon(std::string_view name, std::string themeIcon, Size size, std::optional<Color> tint)
{
    add(name, Entry { .kind = Entry::Kind::Icon, .themeIcon = std::move(themeIcon), .size = size, .tint = tint });
}

void ArtworkTable::shape(std::string_view name, std::function<Image()> draw)
{
    add(name, Entry { .kind = Entry::Kind::Shape, .draw = std::move(draw) });
}

void ArtworkTable::keptShape(std::string_view name, std::function<Image()> draw)
{
    add(name, Entry { .kind = Entry::Kind::Shape, .draw = std::move(draw), .kept = true });
}

void ArtworkTable::placeholder(std::string_view name, std::string label, Size size)
{
    add(name, Entry { .kind = Entry::Kind::Placeholder, .size = size, .label = std::move(label) });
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
    case Entry::Kind::Icon:
        // Kept as drawn too: a start then neither looks the icon up in the
        // theme's folders nor decodes it.
        return keptDrawing(key(name), [this, &e]() -> Image {
            auto file = themeIconFile(e.themeIcon);
            if (file.empty())
                return {};
            Image picture = Image::fromSVGFile(file, e.size);
            return e.tint && picture ? picture.tinted(*e.tint) : picture;
        });
    case Entry::Kind::Shape:
        // Read back, a kept picture learns its text from its drawing when
        // asked.
        if (e.kept)
            return platform::ui::withTextFromDrawing(keptDrawing(key(name), e.draw), e.draw);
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

std::filesystem::path ArtworkTable::keptSet() const
{
    std::filesystem::path folder, theme;
    const double scale = platform::ui::Screen::main().scale();
    {
        std::lock_guard lock(m_mutex);
        if (m_keptFolder.empty())
            return {};
        if (m_keptSet.folder == m_keptFolder && m_keptSet.theme == m_iconTheme && m_keptSet.scale == scale)
            return m_keptSet.path;
        folder = m_keptFolder;
        theme = m_iconTheme;
    }
    const std::string& program = programIdentity();
    const std::string& fonts = platform::ui::installedFontsIdentity();
    if (program.empty() || fonts.empty())
        return {};
    // The set: this program, these fonts, this screen's scale and this
    // theme, by its index and the times of its folders (an icon added or
    // removed, or replaced by a new file as packages install them, changes
    // its folder's time; one rewritten in place is drawn anew with the next
    // build or fonts).
    platform::Fnv1a hash;
    auto mix = [&hash](std::string_view bytes) { hash.addPart(bytes); };
    auto mixFile = [&mix](const std::filesystem::path& path) {
        const std::string stamp = platform::fileStamp(path);
        mix(stamp.empty() ? "-" : stamp);
    };
    mix(program);
    mix(fonts);
    mix(std::to_string(scale));
    mix(theme.string());
    mixFile(theme / "index.theme");
    for (const char* size : kIconSizes)
        for (const char* context : kIconContexts)
            mixFile(theme / size / context);
    char setName[24];
    std::snprintf(setName, sizeof setName, "%016llx", static_cast<unsigned long long>(hash.value()));
    std::lock_guard lock(m_mutex);
    m_keptSet = { folder, theme, scale, folder / setName };
    return m_keptSet.path;
}

ArtworkTable::Image ArtworkTable::keptDrawing(const std::string& key, const std::function<Image()>& draw) const
{
    auto drawn = [&draw] { return draw ? draw() : Image(); };
    const std::filesystem::path set = keptSet();
    if (set.empty())
        return drawn();
    const std::filesystem::path folder = set.parent_path();
    const std::string setName = set.filename().string();
    const std::filesystem::path file = set / (key + ".kept");
    if (Image picture = platform::ui::keptDrawingFromFile(file))
        return picture;
    Image picture = drawn();
    if (auto bytes = platform::ui::keptDrawingData(picture)) {
        std::error_code error;
        if (!std::filesystem::is_directory(set, error)) {
            // The first of this set: the others are of another build, other
            // fonts or another theme, and are not read again.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
                const std::string name = entry.path().filename().string();
                if (isSetName(name) && name != setName) {
                    std::error_code removing;
                    std::filesystem::remove_all(entry.path(), removing);
                }
            }
            std::filesystem::create_directories(set, error);
        }
        (void)platform::writeCacheFileAtomically(file, *bytes);
    }
    return picture;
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
        // The theme's folders are looked at again, even for the same path.
        m_keptSet = {};
    }
    // Pictures made from the old theme are forgotten.
    Image::setNamedFallback([this](std::string_view name) { return image(name); });
}

void ArtworkTable::setKeptDrawingsFolder(std::filesystem::path folder)
{
    std::lock_guard lock(m_mutex);
    m_keptFolder = std::move(folder);
    m_keptSet = {};
}

ArtworkTable::Image ArtworkTable::roundedFill(Size size, Color color, double radius)
{
    Image picture = Image::drawn(size, [&](GraphicsContext& g) {
        g.fillRoundedRect(Rect(0, 0, size.width, size.height), radius, color);
    });
    return picture.stretchable(size.width / 2, size.height / 2);
}

}
