/*
 * Builds a page of name and value lines from a list downloaded from the service. InitUI draws the
 * list already held, then parserXML fetches and parses a new one on the web queue and hands it
 * back to the main thread. There downloadFinished stores it and loadElementFromXML replaces the
 * labels, so members are touched on the main thread only by that path. Late callbacks test a weak
 * copy of m_alive before they use the screen. Calls, messages and leaving the page go through the
 * router.
 */
#include "Classes/settings/AboutViewController.h"

#include "Classes/common/ReviewAccounts.h"
#include "Classes/settings/CommenModifyView.h"
#include "Classes/settings/SettingsHooks.h"
#include "Classes/settings/SettingsReplies.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/settings/SettingsScreenFrame.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/device/Application.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kDefaultCopyright = "Copyright © Murrex. All Rights Reserved.";

Ref<Label> factLabel(Rect frame)
{
    auto label = make<Label>(frame);
    label->setFont(Font::systemFont(14));
    label->setShadowColor(Color::whiteColor());
    label->setShadowOffset({ 0.5, 0.5 });
    label->setBackgroundColor(Color::clear());
    return label;
}

}

AboutViewController::AboutViewController(ScreenContext context)
    : m_context(context)
{
    setTitle("关于我们");
}

void AboutViewController::loadView()
{
    nav2 = settings::placeBarAndContent(*this, _navItem, nullptr);
}

void AboutViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    std::weak_ptr<bool> alive = m_alive;
    settings::styleBarScreen(*view(), *nav2, _navItem, "关于我们", m_alive, [this] { onGoBack(); });
    _showMe = settingsShowMe();
    if (isReviewAccount(storedCredentials().first))
        _showMe = 0;
    showImageView();
    // The update button is placed only while the offline show-me setting is
    // on, and stays hidden.
    int32_t offLineShowMe;
    {
        // The shared settings are copied under their mutex, which is released before any view is
        // built. This value is separate from _showMe, so the review account rule above does not
        // change it.
        std::lock_guard lock(globalSettingsMutex());
        offLineShowMe = g_settings.showMe;
    }
    if (offLineShowMe != 0) {
        auto check = make<Button>(Rect(102, 183, 115, 30));
        check->setTitle("检测更新");
        check->setTitleColor(Color::black());
        check->titleLabel()->setFont(Font::systemFont(12));
        check->setBackgroundColor(Color::clear());
        Image background = Image::named("checkUpdata.png").stretchable(6, 8);
        check->setBackgroundImage(background, ControlState::Normal);
        check->setBackgroundImage(background, ControlState::Highlighted);
        check->addTarget(this, ControlEvent::TouchUpInside, [this, alive](Control&) {
            if (alive.lock())
                ThreadUpdateVersion();
        });
        check->setHidden(true);
        view()->addSubview(check);
    }
}

// The logo is centred by width: on a 320 point screen it starts at 60. On a first load the list is
// still empty and the labels wait for the download; a list already held is drawn at once.
void AboutViewController::showImageView()
{
    m_storeURL.clear();
    auto logo = make<ImageView>(Rect((Screen::main().bounds().width() - 200) / 2, 74, 200, 70));
    logo->setImage(Image::named("about_logo.png"));
    logo->setContentMode(ContentMode::AspectFit);
    view()->addSubview(logo);
    if (!m_list.empty())
        loadElementFromXML();
}

void AboutViewController::InitUI()
{
    if (!m_list.empty())
        loadElementFromXML();
    // FirstLogin turns true with the first parsed list, so the wait message appears only until
    // then and later refreshes run silently behind the old lines.
    if (!FirstLogin)
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载...");
    parserXML();
}

void AboutViewController::parserXML()
{
    const std::string url = aboutRequestUrl();
    std::weak_ptr<bool> alive = m_alive;
    platform::DispatchQueue& queue = m_context.webQueue();
    // httpGetSync blocks, so it runs on the queue with an address made beforehand. The queued work
    // uses no member and only passes the pointer on; the alive test happens on the main thread,
    // just before the call. No body and an unreadable one both arrive as nullopt.
    queue.async([this, alive, url] {
        std::optional<std::string> body = httpGetSync(url);
        std::optional<std::vector<std::string>> list;
        if (body)
            list = parseAboutList(*body);
        platform::runOnMain([this, alive, list] {
            if (alive.lock())
                downloadFinished(list);
        });
    });
}

void AboutViewController::downloadFinished(std::optional<std::vector<std::string>> list)
{
    // A failed refresh keeps the old list and its labels. The user is told only while no list has
    // ever arrived.
    if (!list) {
        if (!FirstLogin)
            QHProgressHUD::shareInstance().showFailWithMessage("网络不可用");
        return;
    }
    FirstLogin = true;
    m_list = std::move(*list);
    loadElementFromXML();
}

void AboutViewController::loadElementFromXML()
{
    QHProgressHUD::shareInstance().hideProgress();
    // Walks a copy, since removing a child changes the view's own list. Only direct children that
    // are labels go; the logo and the bar stay.
    for (auto& child : std::vector<Ref<View>>(view()->subviews()))
        if (dynamic_cast<Label*>(child.get()))
            child->removeFromSuperview();
    m_storeURL.clear();
    m_phoneLabel.reset();
    // The highest entry read below is 11, for label 9, so twelve are needed. A shorter list leaves
    // the page without fact lines, as the old ones are already gone.
    if (m_list.size() < 12)
        return;
    TextStyle style;
    style.font = Font::systemFont(14);
    // The height of the first entry sets the height of every row.
    const double d = text::measure(m_list[0], style, Size { 320, 1000 }).height;
    const int labels = _showMe == 1 ? 10 : 6;
    std::weak_ptr<bool> alive = m_alive;
    for (int k = 0; k < labels; ++k) {
        // Integer division puts two labels on one row. With d = 17, labels 0 and 1 lie at 154, 2
        // and 3 at 180, 4 and 5 at 206.
        const double y = (k / 2) * (d + 9) + 154;
        const bool name = k % 2 == 0;
        // Even labels are names, set right against x = 125 where the values begin. The phone
        // number's box is 80 wide instead of 195, which also narrows the area that takes the tap.
        Rect frame = name ? Rect(0, y, 125, d) : Rect(125, y, k == 3 ? 80 : 195, d);
        auto label = factLabel(frame);
        label->setTextAlignment(name ? TextAlignment::Right : TextAlignment::Left);
        label->setTextColor(Color::rgb(96, 96, 96));
        // Labels 6..9 show the links (entries 8..11).
        const size_t entry = k < 6 ? size_t(k) : size_t(k + 2);
        label->setText(m_list[entry]);
        if (k == 3) {
            label->setTextColor(Color::rgb(2, 112, 173));
            label->setUserInteractionEnabled(true);
            auto tap = make<TapGestureRecognizer>([this, alive](GestureRecognizer&) {
                if (alive.lock())
                    phoneDail();
            });
            tap->setCancelsTouchesInView(false);
            label->addGestureRecognizer(tap);
            m_phoneLabel = label;
        }
        if (k == 7 || k == 9) {
            // The tag is the link's index in m_storeURL. That list was cleared above and label 7
            // is added before label 9, so tag 0 opens entry 9 and tag 1 entry 11; changing the
            // order would swap the links.
            const int tag = k == 7 ? 0 : 1;
            label->setTextColor(Color::rgb(2, 112, 173));
            label->setUserInteractionEnabled(true);
            label->setTag(tag);
            label->addGestureRecognizer(make<TapGestureRecognizer>([this, alive, tag](GestureRecognizer&) {
                if (alive.lock())
                    openURL(tag);
            }));
            m_storeURL.push_back(m_list[entry]);
        }
        view()->addSubview(label);
    }
    const std::string copyright = _showMe == 1 ? m_list[7] : std::string(kDefaultCopyright);
    Size size = text::measure(copyright, style, Size { 320, 1000 });
    // Twice the measured height leaves room for two lines, and the width stops at 320.
    auto line = factLabel(Rect(0, 0, std::min(size.width, 320.0), size.height * 2));
    line->setFont(Font::systemFont(11));
    line->setTextColor(Color::rgb(96, 96, 96));
    line->setNumberOfLines(2);
    line->setTextAlignment(TextAlignment::Center);
    line->setText(copyright);
    const double width = line->frame().width();
    const bool tall = Screen::main().bounds().height() >= 568;
    // From 568 points up the line's bottom edge sits at 546: a box 34 high starts at 512. Shorter
    // screens use a fixed top of 419.
    const double y = tall ? 546 - line->frame().height() : 419;
    line->setFrame(Rect((Screen::main().bounds().width() - width) / 2, y, width, line->frame().height()));
    view()->addSubview(line);
}

// Dials the text the label shows. The label is missing until a full list has been drawn, and then
// nothing happens.
void AboutViewController::phoneDail()
{
    if (m_phoneLabel && m_context.router)
        m_context.router->show("VOIPMakeCall::", { m_phoneLabel->text(), true });
}

void AboutViewController::openURL(int tag)
{
    // The sign is tested first, because a negative tag cast to size_t would become a huge index.
    if (tag < 0 || size_t(tag) >= m_storeURL.size())
        return;
    const std::string& address = m_storeURL[size_t(tag)];
    // Only a web address opens outside the application.
    if (address.starts_with("http://") || address.starts_with("https://"))
        platform::Application::shared().openExternalURL(address);
}

void AboutViewController::ThreadUpdateVersion()
{
    // Without a network the user gets a message and the check ends here. The network test is
    // skipped when there is no router.
    if (m_context.router && !m_context.router->getNetStatus()) {
        m_context.router->showMessage("网络暂时不可用，请检查网络.");
        return;
    }
    showUpdateCheckResult(m_context.router);
}

void AboutViewController::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideAboutView");
}

}
