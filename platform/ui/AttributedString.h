// Text with attributes over ranges: fonts, colours, stroke, links and run
// delegates that reserve a fixed box for an inline image.
//
// Ranges count UTF-16 code units, as the screens' text code does, and are
// mapped to UTF-8 bytes inside.
#pragma once

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Image.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace murrex::platform::ui {

// A range location that names no place in the text, as a text input without
// a caret reports its selection.
inline constexpr size_t kTextNotFound = 0x7fffffff;

struct TextRange {
    size_t location { 0 };
    size_t length { 0 };
    bool operator==(const TextRange&) const = default;
    size_t end() const { return location + length; }
};

struct RunDelegate {
    double width { 0 };
    double ascent { 0 };
    double descent { 0 };
    Image image;     // drawn in the reserved box when set
    std::string tag; // what the box stands for (a sticker id, a name)
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<Color> strokeColor;
    // Like the phone: positive strokes only, negative fills and strokes.
    std::optional<double> strokeWidth;
    std::optional<std::string> link;
    std::optional<bool> underline;
    std::optional<double> kern;
    std::optional<RunDelegate> runDelegate;
};

class AttributedString {
public:
    // The object-replacement character a run delegate sits on.
    static constexpr const char* kAttachmentCharacter = "\xEF\xBF\xBC";

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    const std::string& string() const { return m_text; }
    size_t length() const { return m_length; } // in UTF-16 units

    void append(const std::string& text, TextAttributes attributes = {});
    void append(const AttributedString& other);
    // Appends an attachment character carrying the run delegate.
    void appendRunDelegate(RunDelegate run);
    void addAttributes(TextRange range, const TextAttributes& attributes);

    struct Run {
        TextRange range;
        TextAttributes attributes;
    };
    const std::vector<Run>& runs() const { return m_runs; }
    // The merged attributes at a UTF-16 index.
    TextAttributes attributesAt(size_t index) const;

    double lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(double spacing) { m_lineSpacing = spacing; }

private:
    void appendText(std::string_view text);

    std::string m_text;
    size_t m_length { 0 }; // of m_text, in UTF-16 units: kept, for runs and callers ask often
    std::vector<Run> m_runs; // in order of addition; later ones win
    double m_lineSpacing { 0 };
};

}
