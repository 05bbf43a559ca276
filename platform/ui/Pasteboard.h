// The copy-and-paste store shared by the whole application.
#pragma once

#include "platform/ui/Image.h"

#include <string>

namespace murrex::platform::ui {

// Holds a string or an image but not both, since setting one clears the other. Each set also
// raises the change count, even for equal content, so comparing two counts shows whether something
// was put here in between.
class Pasteboard {
public:
    static Pasteboard& general();
    const std::string& string() const { return m_string; }
    void setString(std::string s) { m_string = std::move(s); m_image = {}; ++m_changeCount; }
    bool hasString() const { return !m_string.empty(); }
    const Image& image() const { return m_image; }
    void setImage(Image image) { m_image = std::move(image); m_string.clear(); ++m_changeCount; }
    bool hasImage() const { return !m_image.isNull(); }
    int changeCount() const { return m_changeCount; }

private:
    std::string m_string;
    Image m_image;
    int m_changeCount { 0 };
};

}
