// The nested run lasts until the delegate saw a tap; the alert and the
// delegate live exactly as long as the call.
#include "Classes/widgets/ModalAlert.h"

#include "Classes/widgets/SystemVersion.h"

#include "platform/ui/Animator.h"
#include "platform/ui/TextField.h"

namespace murrex {

using namespace platform::ui;

namespace {

// Shows an alert and holds the caller by running the run loop inside the call until the delegate
// has recorded an answer. Each query keeps its delegate on the stack, shows the alert, waits, then
// detaches the delegate before it goes out of scope and reads the answer from it. The shorter
// forms differ in their titles and in which index counts as yes. Since the waits nest on the call
// stack, an alert opened during another one's wait must be answered before the outer call can
// return.
constexpr auto kForever = std::chrono::hours(24 * 365);

}

void ModalAlertDelegate::alertViewClickedButtonAtIndex(AlertView& alert, int index)
{
    if (auto* field = dynamic_cast<TextField*>(alert.viewWithTag(ModalAlert::kTextFieldTag)))
        m_text = field->text();
    // An alert with an input field of its own takes precedence: its text replaces what the tagged
    // field gave above.
    if (isIOS7OrLater() && alert.alertViewStyle() != AlertViewStyle::Default) {
        if (TextField* own = alert.textFieldAtIndex(0))
            m_text = own->text();
    }
    // A negative index would become a huge size_t, so it is stored as 0, which a text query treats
    // as its first button.
    m_index = index < 0 ? 0 : size_t(index);
    // Set after the text and index, as this flag is the condition the nested run waits for.
    m_answered = true;
}

bool ModalAlertDelegate::isLandscape() { return false; } // the application runs in portrait only

void ModalAlertDelegate::moveAlert(AlertView& alert)
{
    const Point target = isLandscape() ? Point { 240, 90 } : Point { 160, 180 };
    Animator::animate(0.25, 0, AnimationCurve::EaseInOut, [&alert, target] { alert.setCenter(target); });
    if (!isIOS7OrLater()) {
        if (View* field = alert.viewWithTag(ModalAlert::kTextFieldTag))
            field->becomeFirstResponder();
    }
}

namespace ModalAlert {

namespace {

void runUntilAnswered(ModalAlertDelegate& delegate)
{
    delegate.currentLoop().runUntil([&delegate] { return delegate.answered(); }, kForever);
}

}

size_t ask(const std::string& question, const std::optional<std::string>& cancel, const std::vector<std::string>& buttons)
{
    platform::RunLoop& loop = platform::RunLoop::main();
    ModalAlertDelegate delegate(loop);
    // A missing cancel title is passed on as an empty string. The callers below count on it taking
    // no index: "Yes" is 0 in ask and "确定" is 1 in confirm.
    auto alert = make<AlertView>(question, std::string(), &delegate, cancel.value_or(std::string()));
    for (const auto& title : buttons)
        alert->addButton(title);
    alert->show();
    runUntilAnswered(delegate);
    // The delegate is a local, so the alert must let go of it before this function returns, in
    // case something else still holds the alert.
    alert->setDelegate(nullptr);
    return delegate.index();
}

void say(const std::string& message) { ask(message, std::nullopt, { "Okay" }); }

bool ask(const std::string& question) { return ask(question, std::nullopt, { "Yes", "No" }) == 0; }

bool confirm(const std::string& question) { return ask(question, std::nullopt, { "取消", "确定" }) == 1; }

std::optional<std::string> textQueryWith(const std::string& title, const std::string& prompt, const std::string& button1, const std::string& button2)
{
    platform::RunLoop& loop = platform::RunLoop::main();
    ModalAlertDelegate delegate(loop);
    const bool modern = isIOS7OrLater();
    auto alert = make<AlertView>(title, modern ? std::string() : std::string("\n"), &delegate, button1, std::vector<std::string> { button2 });
    if (modern)
        alert->setAlertViewStyle(AlertViewStyle::PlainTextInput);

    auto field = make<TextField>(Rect(0, 0, 260, 30));
    field->setBorderStyle(TextBorderStyle::RoundedRect);
    field->setTag(kTextFieldTag);
    field->setPlaceholder(prompt);
    field->setClearButtonMode(TextFieldViewMode::WhileEditing);
    field->setKeyboardType(KeyboardType::NumberPad);
    field->setContentVerticalAlignment(ContentVerticalAlignment::Center);

    alert->show();
    // Placed after show because the centre comes from the alert's bounds: an alert of 280 by 140
    // puts the field at 140, 60.
    field->setCenter({ alert->bounds().width() / 2, alert->bounds().height() / 2 - 10 });
    alert->addSubview(field);

    std::weak_ptr<Responder> weakAlert = alert;
    // The alert is held weakly and may be gone when the timer fires. The delegate is captured by
    // reference, which holds only while this call is still waiting.
    platform::Timer move = loop.runAfter(std::chrono::milliseconds(700), [weakAlert, &delegate] {
        if (auto a = weakAlert.lock(); a && !delegate.answered())
            delegate.moveAlert(static_cast<AlertView&>(*a));
    });
    runUntilAnswered(delegate);
    // A tap within 700 ms leaves the timer pending; it must be stopped before the delegate it
    // refers to is destroyed.
    move.invalidate();
    alert->setDelegate(nullptr);
    if (delegate.index() == 0)
        return std::nullopt;
    // The second button with no recorded text gives an empty string, so none always means the
    // first button.
    return delegate.text().value_or(std::string());
}

std::optional<std::string> askWithTextPrompt(const std::string& title, const std::string& prompt)
{
    return textQueryWith(title, prompt, "取消", "确定");
}

}

}
