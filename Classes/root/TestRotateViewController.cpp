// The rotation test screen.
#include "Classes/root/TestRotateViewController.h"

#include "Classes/shell/ScreenContext.h"

#include "platform/foundation/Log.h"
#include "platform/ui/Font.h"
#include "platform/ui/View.h"

#include <cstdio>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kName = "TestRotateViewController";

// %g keeps up to six significant digits and drops trailing zeros, so 320.0 is written "320" and
// 0.5 stays "0.5".
std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}

TestRotateViewController::TestRotateViewController(std::function<void(const std::string&)> log)
    : m_log(std::move(log))
{
}

// Origin first, then size: a full 320 by 480 view reads "{{0, 0}, {320, 480}}".
std::string TestRotateViewController::rectText(const Rect& rect)
{
    return "{{" + number(rect.x()) + ", " + number(rect.y()) + "}, {" + number(rect.width()) + ", " + number(rect.height()) + "}}";
}

// The callback given to the constructor takes the line; without one it goes to the application log
// under "shell".
void TestRotateViewController::log(const std::string& line) const
{
    if (m_log)
        m_log(line);
    else
        platform::logInfo("shell", line);
}

void TestRotateViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::black());
    m_back = make<Button>(Rect(10, 24, 60, 32));
    m_back->setTitle("返回");
    m_back->setTitleColor(Color::whiteColor());
    m_back->titleLabel()->setFont(Font::systemFont(16));
    m_back->addAction(ControlEvent::TouchUpInside, [this](Control&) { goBack(); });
    view()->addSubview(m_back);
    // Called directly, so the handler runs once as the view loads, without a turn of the device.
    // It comes last, when the view already holds its button.
    willAnimateRotationToInterfaceOrientation(kLandscapeRight, 0.25);
}

void TestRotateViewController::willAnimateRotationToInterfaceOrientation(int, double)
{
    log(kName);
    view()->setBackgroundColor(Color::rgb(183, 92, 0)); // white reads on it (4.5:1)
    Rect frame = view()->frame();
    log("current rect = " + rectText(frame));
    // The origin stays and the sizes trade places: 320 by 480 becomes 480 by 320. The swap works
    // on the current frame, so a second call turns it back. Both arguments are ignored, whatever
    // orientation is passed.
    view()->setFrame(Rect(frame.x(), frame.y(), frame.height(), frame.width()));
    log("after current rect = " + rectText(view()->frame()));
}

void TestRotateViewController::goBack()
{
    log(kName);
    if (onBack)
        onBack();
}

void registerTestRotateScreen(ScreenRegistry& registry)
{
    registry.add(kName, {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto screen = make<TestRotateViewController>();
            // The router pointer is copied into the action because the action runs long after this
            // call and its context reference. The name passed to hide must stay the same as the
            // one in the rules below.
            screen->onBack = [router = context.router] {
                if (router)
                    router->hide("HideTestRotateViewController");
            };
            return screen;
        },
        .rules = ScreenRules { .hide = "HideTestRotateViewController", .creation = ScreenCreation::EachTime, .releaseOnPop = true },
    });
}

}
