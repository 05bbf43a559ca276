// Fonts resolve through Pango's description strings.
#include "platform/ui/Font.h"
#include "platform/ui/KeptDrawings.h"
#include "platform/ui/internal/TextEngine.h"

#include "platform/foundation/File.h"
#include "platform/foundation/Fnv1a.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <harfbuzz/hb.h>
#include <pango/pango.h>
#include <pango/pangofc-fontmap.h>
#include <map>
#include <mutex>
#include <tuple>

namespace murrex::platform::ui {

Font Font::named(std::string_view name, double size)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    Weight weight = Weight::Regular;
    if (lower.find("bold") != std::string::npos || lower.find("heavy") != std::string::npos)
        weight = Weight::Bold;
    else if (lower.find("medium") != std::string::npos)
        weight = Weight::Medium;
    else if (lower.find("light") != std::string::npos || lower.find("thin") != std::string::npos)
        weight = Weight::Light;
    bool italic = lower.find("italic") != std::string::npos || lower.find("oblique") != std::string::npos;
    return Font(size, weight, italic);
}

std::string Font::description() const
{
    std::string d = m_family;
    switch (m_weight) {
    case Weight::Light: d += " Light"; break;
    case Weight::Medium: d += " Medium"; break;
    case Weight::Bold: d += " Bold"; break;
    case Weight::Regular: break;
    }
    if (m_italic)
        d += " Italic";
    d += " " + std::to_string(int(std::lround(m_size))) + "px";
    return d;
}

namespace {

PangoFontMetrics* metricsOf(const Font& font)
{
    LayoutHandle h = makeLayout("", TextStyle { font }, 0);
    PangoContext* ctx = pango_layout_get_context(h.layout);
    PangoFontDescription* desc = newFontDescription(font);
    PangoFontMetrics* m = pango_context_get_metrics(ctx, desc, nullptr);
    pango_font_description_free(desc);
    return m;
}

}

double Font::ascender() const
{
    PangoFontMetrics* m = metricsOf(*this);
    double v = pango_font_metrics_get_ascent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

double Font::descender() const
{
    PangoFontMetrics* m = metricsOf(*this);
    double v = pango_font_metrics_get_descent(m) / double(PANGO_SCALE);
    pango_font_metrics_unref(m);
    return v;
}

double Font::lineHeight() const
{
    // The height of one laid-out line, the figure that wrapping uses. Every
    // label asks on each layout and draw; a font's line is laid out once per
    // thread (the fonts do not change while the app runs).
    thread_local std::map<std::tuple<std::string, double, Weight, bool>, double> known;
    auto key = std::make_tuple(m_family, m_size, m_weight, m_italic);
    if (auto it = known.find(key); it != known.end())
        return it->second;
    LayoutHandle h = makeLayout("Ag", TextStyle { *this }, 0);
    double height = layoutSize(h).height;
    known.emplace(std::move(key), height);
    return height;
}

const std::string& installedFontsIdentity()
{
    static std::once_flag once;
    static std::string identity;
    std::call_once(once, [] {
        // The fonts the configuration found, each by its file (path, size,
        // modification time) and face, and the configuration's files the
        // same way: about a hundred stat calls. Pango reads the
        // configuration on a thread of its own as its first font map is
        // made; this waits for that reading rather than making a second one
        // beside it.
        PangoFontMap* map = pango_context_get_font_map(sharedPangoContext());
        FcConfig* config = PANGO_IS_FC_FONT_MAP(map) ? pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map)) : nullptr;
        if (!config)
            config = FcConfigGetCurrent();
        if (!config)
            return;
        Fnv1a hash;
        auto mix = [&hash](std::string_view bytes) { hash.addPart(bytes); };
        auto mixFile = [&mix](const char* path) {
            mix(path);
            if (const std::string stamp = platform::fileStamp(path); !stamp.empty())
                mix(stamp);
        };
        size_t fonts = 0;
        for (FcSetName set : { FcSetSystem, FcSetApplication }) {
            FcFontSet* all = FcConfigGetFonts(config, set);
            for (int i = 0; all && i < all->nfont; ++i) {
                FcChar8* file = nullptr;
                int index = 0;
                if (FcPatternGetString(all->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file)
                    continue;
                (void)FcPatternGetInteger(all->fonts[i], FC_INDEX, 0, &index);
                mixFile(reinterpret_cast<const char*>(file));
                mix(std::to_string(index));
                ++fonts;
            }
        }
        if (FcStrList* files = FcConfigGetConfigFiles(config)) {
            while (FcChar8* file = FcStrListNext(files))
                mixFile(reinterpret_cast<const char*>(file));
            FcStrListDone(files);
        }
        // The libraries that shape, lay out and draw the text: an update of
        // any may move a glyph.
        for (const char* version : { pango_version_string(), cairo_version_string(), hb_version_string() })
            mix(version);
        int ftMajor = 0, ftMinor = 0, ftPatch = 0;
        if (FT_Library library = nullptr; FT_Init_FreeType(&library) == 0) {
            FT_Library_Version(library, &ftMajor, &ftMinor, &ftPatch);
            FT_Done_FreeType(library);
        }
        mix(std::to_string(ftMajor) + "." + std::to_string(ftMinor) + "." + std::to_string(ftPatch));
        if (fonts == 0)
            return;
        char name[24];
        std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash.value()));
        identity = name;
    });
    return identity;
}

}
