// The send-picture confirmation screen.
#include "Classes/chat/input/SendPictureConfirm.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Font.h"
#include "platform/ui/Screen.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// The chosen seconds are saved under this key, so renaming it would lose the user's remembered
// choice.
constexpr const char* kShowTimeKey = "WuhenImageShowTimeLong";

// The background picture sets the button's size, so a caller gives just the left edge. An empty
// title skips the text styling, which suits the clock button with its picture.
Ref<Button> barButton(const std::string& background, const std::string& title, double x)
{
    Image image = Image::named(background);
    auto button = make<Button>(Rect(x, 0, image.size().width, image.size().height));
    button->setBackgroundImage(image);
    if (!title.empty()) {
        button->setTitle(title);
        button->setTitleColor(Color::whiteColor());
        button->titleLabel()->setFont(Font::boldSystemFont(13));
    }
    return button;
}

}

SendPictureConfirm::SendPictureConfirm(Image picture)
    : _messageData(std::move(picture))
{
}

SendPictureConfirm::~SendPictureConfirm()
{
    // The sheet holds a plain pointer to this screen as its delegate and may outlive it while
    // shown, so the pointer is cleared before the screen is gone.
    if (m_sheet)
        m_sheet->setDelegate(nullptr);
}

// The position in this list is also the wheel's row, so row 0 is 5 seconds and row 10 is 15.
// Entries must stay plain whole numbers: didSelectRow parses them, and clockShowTimeClick looks up
// the current time by its text.
const std::vector<std::string>& SendPictureConfirm::clockTimeList()
{
    static const std::vector<std::string> list = { "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15" };
    return list;
}

// Testing for the key first tells "never chosen" apart from a stored number, and lets loadView
// supply its own default.
std::optional<int32_t> SendPictureConfirm::getWuhenImageShowTimeLong()
{
    auto& defaults = platform::UserDefaults::standard();
    if (!defaults.contains(kShowTimeKey))
        return std::nullopt;
    return static_cast<int32_t>(defaults.integer(kShowTimeKey));
}

void SendPictureConfirm::storeWuhenImageShowTimeLong(int32_t seconds)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.set(kShowTimeKey, platform::PlistValue(int64_t(seconds)));
    defaults.synchronize();
}

// The order matters: the scroll view takes its frame from _uiView, and the page takes its bounds
// from the scroll view. Both bars are built whatever the mode is, and the switch at the end
// decides which one shows.
void SendPictureConfirm::loadView()
{
    Rect screen = Screen::main().bounds();
    auto root = make<View>(screen);
    root->setBackgroundColor(Color::black());
    setView(root);

    _uiView = make<View>(screen);
    _uiView->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    root->addSubview(_uiView);

    m_paging = make<ScrollView>(frameForPagingScrollView());
    m_paging->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleHeight);
    m_paging->setPagingEnabled(true);
    m_paging->setShowsHorizontalScrollIndicator(false);
    m_paging->setShowsVerticalScrollIndicator(false);
    m_paging->setBackgroundColor(Color::black());
    m_paging->setContentSize(contentSizeForPagingScrollView());
    _uiView->addSubview(m_paging);

    m_navBar = make<NavigationBar>();
    m_navBar->setFrame(Rect(0, 0, 320, 64));
    TWAppUtils::customizeNavigationBar(*m_navBar);
    m_navItem.setTitle("");
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [this] { onGoBack(); });
    m_navBar->setItems({ &m_navItem });
    root->addSubview(m_navBar);
    // With an empty picture there is no page and no send button in the navigation bar, so later
    // code has to test m_page before using it.
    if (!_messageData.isNull()) {
        m_page = make<GZZoomingScrollView>(m_paging->bounds(), this);
        m_page->displayImage(_messageData);
        m_paging->addSubview(m_page);
        m_page->setMaxMinZoomScalesForCurrentBounds();
        addNavationRightButton();
    }

    // The bar sits on the bottom edge: on a screen 568 points high it starts at 524.
    _wuhenSelectView = make<View>(Rect(0, screen.height() - 44, 320, 44));
    auto cancel = barButton("wuhenPicCancel.png", "取消", 0);
    cancel->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { onGoBack(); });
    auto clock = barButton("wuhenPicCenter.png", "", 90);
    clock->setImage(Image::named("wuhenPicClock.png"));
    clock->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { clockShowTimeClick(); });
    auto sure = barButton("wuhenPicSure.png", "确定", 230);
    sure->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { saveImageToLocalPhoto(); });
    for (auto& b : { cancel, clock, sure })
        _wuhenSelectView->addSubview(b);
    root->addSubview(_wuhenSelectView);
    // Until the user has picked a time, the receiver gets 10 seconds.
    _pictureShowTime = getWuhenImageShowTimeLong().value_or(10);
    applySwitch();
}

void SendPictureConfirm::addNavationRightButton()
{
    m_navItem.setRightBarButtonItem(nullptr);
    NavigationActionGenerate::setRightButtonForNavagationItem(m_navItem, "使用", [this] { saveImageToLocalPhoto(); });
}

// May be called before the view is loaded. The flag is then just kept, and loadView applies it
// once the two bars exist.
void SendPictureConfirm::set_isWuhen(bool on)
{
    _isWuhen = on;
    if (isViewLoaded())
        applySwitch();
}

// Exactly one bar is visible at a time. Both pointers are used untested, so this must not run
// before loadView has built them.
void SendPictureConfirm::applySwitch()
{
    m_navBar->setHidden(_isWuhen);
    _wuhenSelectView->setHidden(!_isWuhen);
}

void SendPictureConfirm::viewDidLayoutSubviews()
{
    performLayout();
}

void SendPictureConfirm::reloadData()
{
    performLayout();
}

// The frame is set before the content size, because the content size is read back from the scroll
// view's new bounds. Zoom limits are left alone while the page reports that it is reducing, so a
// layout pass does not disturb that movement.
void SendPictureConfirm::performLayout()
{
    if (!m_paging)
        return;
    m_paging->setFrame(frameForPagingScrollView());
    m_paging->setContentSize(contentSizeForPagingScrollView());
    if (m_page && !m_page->isReducing())
        m_page->setMaxMinZoomScalesForCurrentBounds();
}

// The scroll view is 10 points wider than the screen on each side: 320 by 568 gives x -10 and
// width 340. Before _uiView exists, the screen's bounds stand in.
Rect SendPictureConfirm::frameForPagingScrollView() const
{
    Rect b = _uiView ? _uiView->bounds() : Screen::main().bounds();
    return { b.x() - 10, b.y(), b.width() + 20, b.height() };
}

// Content as large as the visible area makes a single page, with nothing to scroll to.
Size SendPictureConfirm::contentSizeForPagingScrollView() const
{
    return m_paging ? m_paging->bounds().size : frameForPagingScrollView().size;
}

void SendPictureConfirm::onGoBack()
{
    if (cancelCallback)
        cancelCallback({}, true);
}

// With the switch off the time becomes 0 before the callback runs, because the opener reads
// _pictureShowTime inside it. Without a callback nothing happens and the time is left as it was.
void SendPictureConfirm::saveImageToLocalPhoto()
{
    if (!sendCallback)
        return;
    if (!_isWuhen)
        _pictureShowTime = 0;
    sendCallback({}, true);
}

void SendPictureConfirm::clockShowTimeClick()
{
    m_sheet = make<ActionSheet>("\n\n\n\n\n\n\n\n\n\n", this, "取消", "", std::vector<std::string> { "确定" });
    m_wheel = make<PickerView>(Rect(0, 0, 320, 200));
    m_wheel->setClipsToBounds(true);
    m_wheel->setDataSource(this);
    m_wheel->setDelegate(this);
    const auto& list = clockTimeList();
    auto it = std::find(list.begin(), list.end(), std::to_string(_pictureShowTime));
    // The wheel opens on the current time: 10 is found at row 5. A time that is not in the list,
    // such as 0, opens it at row 2, which is 7 seconds.
    m_wheel->selectRow(it == list.end() ? 2 : int(it - list.begin()), 0, false);
    m_sheet->setContentView(m_wheel);
    m_sheet->showInView(view());
}

int SendPictureConfirm::numberOfRows(PickerView&, int)
{
    return int(clockTimeList().size());
}

std::string SendPictureConfirm::titleForRow(PickerView&, int row, int)
{
    return clockTimeList().at(size_t(row)) + "秒";
}

// Row 3, for example, gives 8 seconds. The choice is saved as soon as the wheel settles on it, so
// it is remembered even if the sheet is then cancelled.
void SendPictureConfirm::didSelectRow(PickerView&, int row, int)
{
    if (row < 0 || row >= int(clockTimeList().size()))
        return;
    _pictureShowTime = std::stoi(clockTimeList()[size_t(row)]);
    storeWuhenImageShowTimeLong(_pictureShowTime);
}

void SendPictureConfirm::actionSheetClickedButtonAtIndex(ActionSheet& sheet, int index)
{
    // The button is recognised by its title and not by its index, so this text must match the one
    // given to the sheet in clockShowTimeClick. Any other button sends nothing.
    if (sheet.buttonTitleAtIndex(index) == "确定")
        saveImageToLocalPhoto();
}

// Looks at the fade and not at the hidden flag. A navigation bar that applySwitch has hidden still
// counts as shown here while its alpha is 1.
bool SendPictureConfirm::areControlsHidden() const
{
    return m_navBar && m_navBar->alpha() == 0;
}

// Fades the navigation bar over 0.35 seconds and leaves the traceless bar alone. A call without
// animation changes nothing; hideControls and toggleControls both ask for animation.
void SendPictureConfirm::setControlsHidden(bool hidden, bool animated, bool)
{
    if (!animated || !m_navBar)
        return;
    Animator::animate(0.35, [this, hidden] { m_navBar->setAlpha(hidden ? 0 : 1); });
}

}
