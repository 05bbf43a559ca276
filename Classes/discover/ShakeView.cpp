// The shake page view.
#include "Classes/discover/ShakeView.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

namespace murrex {

using namespace platform::ui;

// Shows the shake page's message and wobbles the phone picture on request. initUI must run after
// the pieces are assigned and before the first showShake, which does nothing until the animation
// exists. The back button is passed on to hideShakeViewControl, so the view never closes itself.
ShakeView::ShakeView(Rect frame)
    : View(frame)
{
}

void ShakeView::initUI()
{
    KeyPathAnimation wobble;
    wobble.keyPath = "transform.rotation.z";
    wobble.from = -0.2;
    wobble.to = 0.2;
    wobble.duration = 0.1;
    wobble.autoreverses = true;
    wobble.repeatCount = 4;
    shakeAnimation = wobble;
    if (navItem)
        NavigationActionGenerate::setBackButtonForNavagationItem(*navItem, [this] { onGoBack(); });
    if (navBar)
        TWAppUtils::customizeNavigationBar(*navBar);
}

void ShakeView::onGoBack()
{
    if (hideShakeViewControl)
        hideShakeViewControl();
}

void ShakeView::showShakeText(const std::string& text)
{
    std::string shown = text;
    // The search resumes one past the line break just written, so "a####b" gives two breaks.
    for (size_t at = shown.find("##"); at != std::string::npos; at = shown.find("##", at + 1))
        shown.replace(at, 2, "\n");
    if (shakeViewTextView)
        shakeViewTextView->setText(shown);
}

void ShakeView::showShake(bool show)
{
    // Passing false starts nothing, and it does not stop a wobble already running.
    if (!show || !imageViewIphone || !shakeAnimation)
        return;
    Animator::addAnimation(*imageViewIphone, *shakeAnimation, kWobbleKey);
    imageViewIphone->setAlpha(1);
}

}
