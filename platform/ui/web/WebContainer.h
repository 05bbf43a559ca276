// What litehtml asks of its host, answered on our own text and drawing
// path: fonts are Pango descriptions of the pinned family (colour emoji by
// Pango's fallback), words are measured and drawn in the shared Pango
// context, boxes, borders, backgrounds and pictures are drawn with cairo.
// Pictures and style sheets come from the page (WebResources), which
// fetches them and lays the page out again when they arrive.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <litehtml/litehtml.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoLayout PangoLayout;
typedef struct _PangoFontDescription PangoFontDescription;

namespace murrex::platform::ui::web {

class WebResources {
public:
    virtual ~WebResources() = default;
    // An address as the page means it: src resolved against base (or the
    // page's own address). Empty when it names nothing a page may fetch.
    virtual std::string resolve(std::string_view src, std::string_view base) const = 0;
    // The picture at a resolved address once it has arrived; the first
    // question asks for it.
    virtual const Image* image(const std::string& url) = 0;
    virtual const std::string* styleSheet(const std::string& url) = 0;
    virtual void setBaseURL(std::string_view url) = 0;
    virtual void setCaption(std::string_view title) = 0;
    // Width the page is laid out at and the height of its viewport, in CSS px.
    virtual Size viewport() const = 0;
};

class WebContainer final : public litehtml::document_container {
public:
    explicit WebContainer(WebResources& resources);
    ~WebContainer();
    WebContainer(const WebContainer&) = delete;
    WebContainer& operator=(const WebContainer&) = delete;

    static constexpr int kDefaultFontSize = 16;

    litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic, unsigned int decoration,
        litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr font) override;
    int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
    void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font, litehtml::web_color color,
        const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override { return kDefaultFontSize; }
    const litehtml::tchar_t* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
    void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos, bool root) override;
    void set_caption(const litehtml::tchar_t* caption) override;
    void set_base_url(const litehtml::tchar_t* base_url) override;
    void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
    void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
    void set_cursor(const litehtml::tchar_t* cursor) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
        const std::function<void(const litehtml::tchar_t*)>& on_space) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x, bool valid_y) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name, const litehtml::string_map& attributes,
        const std::shared_ptr<litehtml::document>& doc) override;
    void get_media_features(litehtml::media_features& media) const override;
    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

    // Words measured so far (a measure of the cache, for the benchmark).
    size_t cachedWords() const;

private:
    struct FontEntry;
    struct Word;
    Word& word(FontEntry& font, const char* text);

    WebResources& m_resources;
    std::vector<std::unique_ptr<FontEntry>> m_fonts;
    // Fonts are made again for every layout of the page; their metrics and
    // words are kept across layouts by description.
    std::unordered_map<std::string, FontEntry*> m_fontsByKey;
    void applyClips(cairo_t* cr) const;
    std::vector<std::pair<litehtml::position, litehtml::border_radiuses>> m_clips;
};

}
