// The chat's attributed-text label: links on ranges (custom, and detected
// telephone numbers and web addresses), a delegate asked before a link is
// followed, and inline pictures: the label keeps the picture entries of its
// text and, on each layout, records where every placeholder box landed so
// that image views can be laid over them.
#pragma once

#include "Classes/chat/messages/MarkupParser.h"

#include "platform/ui/Label.h"

#include <optional>
#include <string>
#include <vector>

namespace murrex {

class PDAttributedLabel;

class PDAttributedLabelDelegate {
public:
    virtual ~PDAttributedLabelDelegate() = default;
    // Whether the label shall hand the link to the system.
    virtual bool attributedLabelShouldFollowLink(PDAttributedLabel& label, const std::string& link) = 0;
};

// Where an inline picture was laid out: R with the origin at the label's
// bottom left (y up), V with the origin at its top left (y down).
struct InlineImagePlacement {
    std::string fileName;
    platform::ui::Rect R;
    platform::ui::Rect V;
};

class PDAttributedLabel : public platform::ui::Label {
public:
    PDAttributedLabel();
    explicit PDAttributedLabel(platform::ui::Rect frame);
    const char* className() const override { return "PDAttributedLabel"; }

    // Stores the entries first, then the text.
    void setAttString(platform::ui::AttributedString text, std::vector<InlineImageEntry> images);
    const std::vector<InlineImageEntry>& _images() const { return m_images; }
    const std::vector<InlineImagePlacement>& _imageInfoArr() const { return m_imageInfoArr; }

    void addCustomLink(const std::string& url, platform::ui::TextRange range);
    // Marks telephone numbers, and web addresses when asked, as links.
    void detectLinks(bool webLinks);
    void setUnderlineLinks(bool on) { m_underlineLinks = on; }
    void setLinkColor(const platform::ui::Color& c) { m_linkColor = c; }
    // Applies the link look to the links not yet styled (all of them again
    // when the look changed), without laying the text out.
    void styleLinks();
    // Styles the links and lays the text out now: the placement pass runs
    // and the records are there to read.
    void redrawNow();

    // The address of this label's own ui_webview link (tips labels).
    const std::optional<std::string>& loadUrl() const { return m_loadUrl; }
    void setLoadUrl(std::optional<std::string> url) { m_loadUrl = std::move(url); }

    PDAttributedLabelDelegate* delegate() const { return m_delegate; }
    void setDelegate(PDAttributedLabelDelegate* d) { m_delegate = d; }

    // What a tap on a link does: the delegate decides; a followed link goes
    // to the system (web addresses only: nothing else leaves the app).
    void followLink(const std::string& link);

    platform::ui::Size sizeThatFits(platform::ui::Size size) const override;
    // The size its text takes within `width` (widest line, height), from
    // one layout that then also places its pictures and draws it.
    platform::ui::Size fittedSize(double width) const;
    void draw(platform::ui::GraphicsContext& context) override;

private:
    void placeImages();
    platform::ui::TextStyle layoutStyle() const;

    std::vector<InlineImageEntry> m_images;
    // One set of records per layout: a new layout replaces the old set, so a
    // label laid out again never gains duplicate pictures.
    std::vector<InlineImagePlacement> m_imageInfoArr;
    std::vector<std::pair<std::string, platform::ui::TextRange>> m_links;
    // How many of m_links carry the look, and the look they carry: a link
    // styled twice would add runs that change nothing drawn, yet make the
    // text a new one to lay out.
    size_t m_styledLinks { 0 };
    std::optional<std::pair<platform::ui::Color, bool>> m_styledLook;
    bool m_underlineLinks { true };
    platform::ui::Color m_linkColor { platform::ui::Color::rgb(0, 84, 166) };
    PDAttributedLabelDelegate* m_delegate { nullptr };
    std::optional<std::string> m_loadUrl;
    platform::ui::Size m_placedFor { -1, -1 };
};

}
