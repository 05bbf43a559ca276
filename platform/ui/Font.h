// A font: family, size in points, weight and slant.
//
// Every family resolves to the pinned CJK family unless a caller names an
// installed one on purpose, so measuring and drawing see the same glyphs on
// every machine. Font names of the phone ("Helvetica-Bold", "STHeitiSC-Medium")
// keep their weight and fall back to the pinned family.
#pragma once

#include <string>
#include <string_view>

namespace murrex::platform::ui {

class Font {
public:
    enum class Weight { Light, Regular, Medium, Bold };

    static constexpr const char* kPinnedFamily = "Noto Sans CJK SC";

    Font() = default;
    Font(double size, Weight weight = Weight::Regular, bool italic = false)
        : m_size(size)
        , m_weight(weight)
        , m_italic(italic)
    {
    }

    static Font systemFont(double size) { return Font(size); }
    static Font boldSystemFont(double size) { return Font(size, Weight::Bold); }
    static Font italicSystemFont(double size) { return Font(size, Weight::Regular, true); }
    // A font named the phone's way; the weight is read from the name.
    static Font named(std::string_view name, double size);

    double size() const { return m_size; }
    Weight weight() const { return m_weight; }
    bool isItalic() const { return m_italic; }
    const std::string& family() const { return m_family; }
    Font withSize(double size) const
    {
        Font f = *this;
        f.m_size = size;
        return f;
    }

    // Metrics in points, from the font engine.
    double lineHeight() const;
    double ascender() const;
    double descender() const; // positive, below the baseline

    // A Pango font description string ("Noto Sans CJK SC Bold 17px").
    std::string description() const;

    bool operator==(const Font&) const = default;

private:
    double m_size { 17 };
    Weight m_weight { Weight::Regular };
    bool m_italic { false };
    std::string m_family { kPinnedFamily };
};

}
