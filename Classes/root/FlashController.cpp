// The launch page.
#include "Classes/root/FlashController.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace murrex {

using platform::ui::make;
using platform::ui::Rect;

namespace {
FlashController* g_flash = nullptr;
}

FlashController* FlashController::shared()
{
    return g_flash;
}

FlashController::~FlashController()
{
    if (g_flash == this)
        g_flash = nullptr;
}

void FlashController::viewDidLoad()
{
    ViewController::viewDidLoad();
    g_flash = this;
    Rect screen = platform::ui::Screen::main().bounds();
    bool tall = screen.height() * platform::ui::Screen::main().scale() >= 1136;
    if (tall)
        view()->setFrame(Rect(0, 0, screen.width(), screen.height() - 20));
    // The picture is made when the page is shown and let go when it leaves:
    // nothing presents it in a normal run, and a screen-sized picture held
    // from the start would cost its pixels for the whole run.
    _uiImageView = make<platform::ui::ImageView>(view()->bounds());
    view()->addSubview(_uiImageView);
    _lab = make<platform::ui::Label>(Rect(0, view()->bounds().height() - 60, screen.width(), 24));
    _lab->setTextAlignment(platform::ui::TextAlignment::Center);
    _lab->setText("正在启动…");
    view()->addSubview(_lab);
}

void FlashController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (_uiImageView && _uiImageView->image().isNull()) {
        const bool tall = platform::ui::Screen::main().bounds().height() * platform::ui::Screen::main().scale() >= 1136;
        _uiImageView->setImage(platform::ui::Image::named(tall ? "Default-568h.png" : "Default.png"));
    }
}

void FlashController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    if (_uiImageView)
        _uiImageView->setImage({});
}

void FlashController::hideLabel()
{
    if (_lab)
        _lab->setHidden(true);
}

}
