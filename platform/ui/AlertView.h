// A modal alert: title, message, buttons, optional text inputs or custom
// content, in its own window above everything (status bar included).
//
// A button tap calls clickedButtonAtIndex, then willDismiss / didDismiss.
// dismissWithClickedButtonIndex() closes it without the click callback.
// runModal() spins the main run loop until the alert goes away and returns
// the button index: a blocking question for code that needs the answer now.
#pragma once

#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

enum class AlertViewStyle { Default, SecureTextInput, PlainTextInput, LoginAndPasswordInput };

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView&, int index) { (void)index; }
    virtual void willPresentAlertView(AlertView&) { }
    virtual void didPresentAlertView(AlertView&) { }
    virtual void alertViewWillDismiss(AlertView&, int index) { (void)index; }
    virtual void alertViewDidDismiss(AlertView&, int index) { (void)index; }
    virtual bool alertViewShouldEnableFirstOtherButton(AlertView&) { return true; }
};

class AlertView : public View {
public:
    static constexpr int kNoButton = -1;

    AlertView(std::string title, std::string message, AlertViewDelegate* delegate = nullptr, std::string cancelButtonTitle = {},
        std::vector<std::string> otherButtonTitles = {});
    ~AlertView() override;
    const char* className() const override { return "AlertView"; }

    const std::string& title() const { return m_title; }
    void setTitle(std::string title);
    const std::string& message() const { return m_message; }
    void setMessage(std::string message);
    AlertViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate* d) { m_delegate = d; }
    // A block-style alternative to the delegate's click callback.
    std::function<void(int index)> onClick;
    std::function<void(int index)> onDismiss;

    int addButton(std::string title);
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    std::string buttonTitleAtIndex(int index) const;
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCancelButtonIndex(int index) { m_cancelIndex = index; rebuild(); }
    int firstOtherButtonIndex() const;

    AlertViewStyle alertViewStyle() const { return m_style; }
    void setAlertViewStyle(AlertViewStyle style);
    TextField* textFieldAtIndex(int index) const;
    // Custom content between the message and the buttons.
    void setContentView(Ref<View> view);
    View* contentView() const { return m_content.get(); }

    void show();
    bool isVisible() const { return m_visible; }
    void dismissWithClickedButtonIndex(int index, bool animated);
    // As a tap on the button would.
    void tapButton(int index);
    int runModal();
    Button* buttonAtIndex(int index) const;
    // Every alert on screen now, oldest first.
    static std::vector<AlertView*> visibleAlerts();

    void layoutSubviews() override;
    std::string textForSearch() const override { return m_title; }

private:
    void rebuild();
    void finish(int index, bool clicked);

    std::string m_title;
    std::string m_message;
    AlertViewDelegate* m_delegate { nullptr };
    std::vector<std::string> m_buttonTitles;
    int m_cancelIndex { kNoButton };
    AlertViewStyle m_style { AlertViewStyle::Default };
    Ref<Label> m_titleLabel;
    Ref<Label> m_messageLabel;
    std::vector<Ref<TextField>> m_fields;
    std::vector<Ref<Button>> m_buttons;
    Ref<ActivityIndicatorView> m_spinner;
    Ref<View> m_content;
    Ref<Window> m_window;
    bool m_visible { false };
    bool m_dismissing { false };
    int m_result { kNoButton };
};

}
