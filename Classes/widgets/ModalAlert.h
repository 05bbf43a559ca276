// Alerts that return the user's answer to the calling code. Each call shows
// an alert and runs the main run loop inside itself until a button is
// tapped: touches, timers and notifications go on being served meanwhile,
// so code that runs during the wait must not expect the caller to be done.
#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"

#include <optional>
#include <string>
#include <vector>

namespace murrex {

// The alert's delegate while a blocking alert waits: it keeps the tapped
// index and the typed text, and ends the nested run.
class ModalAlertDelegate : public platform::ui::AlertViewDelegate {
public:
    explicit ModalAlertDelegate(platform::RunLoop& loop) : m_currentLoop(loop) { }

    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;
    // Moves the text query up out of the keyboard's way.
    void moveAlert(platform::ui::AlertView& alert);
    static bool isLandscape();

    size_t index() const { return m_index; }
    const std::optional<std::string>& text() const { return m_text; }
    bool answered() const { return m_answered; }
    platform::RunLoop& currentLoop() const { return m_currentLoop; }

private:
    platform::RunLoop& m_currentLoop;
    std::optional<std::string> m_text;
    size_t m_index { 0 };
    bool m_answered { false };
};

namespace ModalAlert {

// Cancel first when given, then the others; the tapped index.
size_t ask(const std::string& question, const std::optional<std::string>& cancel, const std::vector<std::string>& buttons);
void say(const std::string& message);                  // "Okay"
bool ask(const std::string& question);                 // "Yes" / "No": true for "Yes"
bool confirm(const std::string& question);             // "取消" / "确定": true for "确定"
// The typed text when the second button is tapped, else none.
std::optional<std::string> textQueryWith(const std::string& title, const std::string& prompt, const std::string& button1, const std::string& button2);
std::optional<std::string> askWithTextPrompt(const std::string& title, const std::string& prompt);

// Tag of the text field added to a text query.
constexpr int kTextFieldTag = 9999;

}

}
