// A list of choices that rises from the bottom of the screen. Its buttons
// stay reachable by index while it is open (to retitle or disable them);
// a tap on the dimmed area counts as the cancel button.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

class ActionSheetDelegate {
public:
    virtual ~ActionSheetDelegate() = default;
    virtual void actionSheetClickedButtonAtIndex(ActionSheet&, int index) { (void)index; }
    virtual void willPresentActionSheet(ActionSheet&) { }
    virtual void actionSheetWillDismiss(ActionSheet&, int index) { (void)index; }
    virtual void actionSheetDidDismiss(ActionSheet&, int index) { (void)index; }
};

class ActionSheet : public View {
public:
    static constexpr int kNoButton = -1;

    ActionSheet(std::string title, ActionSheetDelegate* delegate = nullptr, std::string cancelButtonTitle = {}, std::string destructiveButtonTitle = {},
        std::vector<std::string> otherButtonTitles = {});
    const char* className() const override { return "ActionSheet"; }

    ActionSheetDelegate* delegate() const { return m_delegate; }
    void setDelegate(ActionSheetDelegate* d) { m_delegate = d; }
    std::function<void(int index)> onClick;
    int addButton(std::string title);
    int numberOfButtons() const { return int(m_titles.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index) { m_cancelIndex = index; rebuild(); }
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    Button* buttonAtIndex(int index) const;
    // Custom content above the buttons. Under a title of blank lines only,
    // the content stands in the room those lines make, at the height its
    // frame gives; under any other title it follows the title.
    void setContentView(Ref<View> view);
    View* contentView() const { return m_content.get(); }

    void showInView(View* view);
    void show() { showInView(nullptr); }
    bool isVisible() const { return m_visible; }
    void tapButton(int index);
    void dismissWithClickedButtonIndex(int index, bool animated);

    void layoutSubviews() override;
    std::string textForSearch() const override { return m_title; }

private:
    bool hasBlankTitle() const;
    void rebuild();
    void finish(int index);

    std::string m_title;
    ActionSheetDelegate* m_delegate { nullptr };
    std::vector<std::string> m_titles;
    int m_cancelIndex { kNoButton };
    int m_destructiveIndex { kNoButton };
    Ref<View> m_group;
    Ref<View> m_titleRoom;
    Ref<Label> m_titleLabel;
    Ref<View> m_titleBack;
    std::vector<Ref<Button>> m_buttons;
    Ref<View> m_content;
    Ref<Window> m_window;
    bool m_visible { false };
};

}
