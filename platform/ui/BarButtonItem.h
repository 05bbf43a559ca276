// An item on a navigation bar, toolbar or tab-like bar: a title, an image,
// a custom view, or a fixed or flexible space.
#pragma once

#include "platform/ui/ChangeListeners.h"
#include "platform/ui/Color.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Image.h"

#include <functional>
#include <string>

namespace murrex::platform::ui {

// Describes one entry of a bar as plain data plus an action, leaving the drawing to the bars. A
// bar reads the getters, listens on changeListeners() to learn when to read them again, and calls
// trigger() for a tap. One item may stand in several bars, so it holds no pointer back to a bar
// and reaches them through the listener list alone.
enum class BarButtonStyle { Plain, Bordered, Done };

enum class BarButtonSystemItem { Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize, Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo, Redo };

class BarButtonItem {
public:
    using Action = std::function<void(BarButtonItem&)>;

    BarButtonItem(std::string title, BarButtonStyle style = BarButtonStyle::Plain, Action action = {});
    BarButtonItem(Image image, BarButtonStyle style = BarButtonStyle::Plain, Action action = {});
    // Leaves the action empty, so trigger() does nothing until setAction() gives one.
    explicit BarButtonItem(Ref<View> customView);
    BarButtonItem(BarButtonSystemItem item, Action action = {});
    static Ref<BarButtonItem> fixedSpace(double width);
    static Ref<BarButtonItem> flexibleSpace();

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const Image& image() const { return m_image; }
    void setImage(Image image);
    BarButtonStyle style() const { return m_style; }
    void setStyle(BarButtonStyle style);
    // The item keeps ownership; the pointer is null when there is no custom view.
    View* customView() const { return m_customView.get(); }
    void setCustomView(Ref<View> view);
    bool isSpace() const { return m_space; }
    bool isFlexibleSpace() const { return m_space && m_flexible; }
    double width() const { return m_width; }
    void setWidth(double width);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    // Null until setTintColor() is called, which lets a bar fall back to a colour of its own. The
    // pointer leads into the item and must not outlive it.
    const Color* tintColor() const { return m_hasTint ? &m_tint : nullptr; }
    void setTintColor(const Color& c);
    int tag() const { return m_tag; }
    // Does not notify, unlike the setters that end in changed().
    void setTag(int tag) { m_tag = tag; }

    // Does not notify either; trigger() looks the action up at each tap, so a new one takes effect
    // at once.
    void setAction(Action action) { m_action = std::move(action); }
    // Runs the action as a tap would.
    void trigger();

    // Every bar that shows the item listens here.
    ChangeListeners& changeListeners() { return m_changeListeners; }

private:
    void changed() { m_changeListeners.notify(); }

    // Holds its listeners weakly, so a bar must keep its own listener alive for as long as it
    // wants to hear of changes.
    ChangeListeners m_changeListeners;

    std::string m_title;
    Image m_image;
    BarButtonStyle m_style { BarButtonStyle::Plain };
    Ref<View> m_customView;
    bool m_space { false };
    bool m_flexible { false };
    double m_width { 0 };
    bool m_enabled { true };
    Color m_tint;
    bool m_hasTint { false };
    int m_tag { 0 };
    Action m_action;
};

}
