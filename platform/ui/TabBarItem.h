// What a controller shows on the tab bar: title, images, badge.
#pragma once

#include "platform/ui/Image.h"

#include <functional>
#include <string>

namespace murrex::platform::ui {

// Holds what one tab displays and tells a single listener when it changes. Setters for displayed
// values store first and then call onChange, so the listener reads the new state; TabBar uses this
// to rebuild its buttons.
class TabBarItem {
public:
    TabBarItem() = default;
    TabBarItem(std::string title, Image image, Image selectedImage = {})
        : m_title(std::move(title)), m_image(std::move(image)), m_selectedImage(std::move(selectedImage)) { }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title) { m_title = std::move(title); changed(); }
    const Image& image() const { return m_image; }
    void setImage(Image image) { m_image = std::move(image); changed(); }
    const Image& selectedImage() const { return m_selectedImage; }
    void setSelectedImage(Image image) { m_selectedImage = std::move(image); changed(); }
    // Empty: no badge.
    const std::string& badgeValue() const { return m_badge; }
    void setBadgeValue(std::string badge) { m_badge = std::move(badge); changed(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; changed(); }
    int tag() const { return m_tag; }
    // Does not notify, since the tag is not displayed.
    void setTag(int tag) { m_tag = tag; }

    // There is one slot, so TabBar::setItems() replaces any handler set earlier. It may be empty.
    std::function<void()> onChange;

private:
    void changed() { if (onChange) onChange(); }

    std::string m_title;
    Image m_image;
    Image m_selectedImage;
    std::string m_badge;
    bool m_enabled { true };
    int m_tag { 0 };
};

}
