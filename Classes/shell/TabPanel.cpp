// The drawn tab bar.
#include "Classes/shell/TabPanel.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/device/Keychain.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlistValue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "platform/ui/Touch.h"

#include <chrono>
#include <cmath>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// The panel constructed last, handed out by shared(). The destructor clears it only if it still
// points to the panel being destroyed, so an old panel going away does not hide a newer one.
TabPanel* g_panel = nullptr;
constexpr const char* kHideFoundKey = "com.murrex.hideFoundKey";
// The tabs' names read on the bar's near white (4.5:1).
const Color kSelected = Color::rgb(0, 120, 176);
const Color kNormal = Color::rgb(113, 113, 113);

}

DialPadHooks& dialPadHooks()
{
    // Built at the first call and shared by all callers. A hook may be unset, so test each one
    // before calling it.
    static DialPadHooks hooks;
    return hooks;
}

TabPanel::TabPanel()
    : TabPanel(Rect())
{
}

// The last keypad toggle is dated one second back, so the first tap passes the 500 ms limit in
// reclickDailButton.
TabPanel::TabPanel(Rect frame)
    : View(frame)
    , m_previewDate(platform::steadyNow() - 1s)
{
    setBackgroundColor(Color::clear());
    g_panel = this;
}

TabPanel::~TabPanel()
{
    m_flagTimer.invalidate();
    if (g_panel == this)
        g_panel = nullptr;
}

TabPanel* TabPanel::shared()
{
    return g_panel;
}

void TabPanel::AddTab(const std::string& normal, const std::string& hover, const std::string& text)
{
    // The first tab's pictures are remembered because ModifyFirstTab overwrites them as the keypad
    // opens and closes; startAgain puts them back.
    if (m_arrayTab.empty()) {
        m_firstNormal = normal;
        m_firstHover = hover;
    }
    m_arrayTab.push_back({ {}, hover, normal, text, 0, false });
}

void TabPanel::startAgain()
{
    // No tab has index -1, so the next SetCurSel counts as a change even for tab 0.
    m_selItem = -1;
    m_previewDate = {};
    ModifyFirstTab(m_firstNormal, m_firstHover);
    setNeedsDisplay();
}

void TabPanel::ModifyFirstTab(const std::string& normal, const std::string& hover)
{
    if (m_arrayTab.empty())
        return;
    m_arrayTab[0].normal = normal;
    m_arrayTab[0].hover = hover;
}

void TabPanel::SetTipCount(int index, int32_t count)
{
    // An index outside the tabs is ignored. Nothing here asks for a redraw, so the new count shows
    // at the next draw.
    if (index >= 0 && size_t(index) < m_arrayTab.size())
        m_arrayTab[size_t(index)].tipcount = count;
}

void TabPanel::SetNew(int index, bool on)
{
    if (index >= 0 && size_t(index) < m_arrayTab.size())
        m_arrayTab[size_t(index)].showNew = on;
}

std::string TabPanel::discoverSeenKey()
{
    std::string account;
    {
        // The account is copied under the settings lock, which is released before the key is
        // built. Account "123" gives "com.murrex.hideFoundKey.123"; with no account the bare key
        // is used.
        std::lock_guard lock(globalSettingsMutex());
        account = fixedString(g_settings.account);
    }
    return account.empty() ? std::string(kHideFoundKey) : std::string(kHideFoundKey) + "." + account;
}

bool TabPanel::discoverSeen()
{
    auto value = platform::Keychain::shared().get(discoverSeenKey());
    // With no keychain value, the defaults are asked under the bare key, the same key SetCurSel
    // writes when the keychain refuses the value.
    if (!value || value->empty())
        return platform::UserDefaults::account().boolean(kHideFoundKey);
    return *value == "1" || *value == "true" || *value == "YES";
}

void TabPanel::SetCurSel(int i)
{
    auto& dial = dialPadHooks();
    // Tapping tab 0 while it is selected toggles the keypad with animation. Coming from another
    // tab toggles it without animation, and only if the keypad is hidden. The two conditions
    // exclude each other, so one call toggles at most once.
    if (i == m_selItem && i == 0)
        reclickDailButton(0, true);
    bool keypad = dial.keypadVisible && dial.keypadVisible();
    if (i != m_selItem && i == 0 && !keypad)
        reclickDailButton(0, false);
    if (i != m_selItem) {
        m_selItem = i;
        // Selecting tab 3 asks for its menu to be reloaded and records the visit, which
        // discoverSeen reads at the next draw to drop the red dot.
        if (i == 3) {
            platform::NotificationCenter::defaultCenter().post("ForceReloadFindMenuDataNotification");
            if (!platform::Keychain::shared().set(discoverSeenKey(), "1"))
                platform::UserHandle::current().setDefault(kHideFoundKey, platform::PlistValue(std::string("1")));
        }
    }
    setNeedsDisplay();
}

void TabPanel::reclickDailButton(int index, bool animated)
{
    if (index != 0) {
        platform::logInfo("tabs", "TabPanel click error.");
        return;
    }
    auto now = platform::steadyNow();
    // Dropped taps do not renew the date. After a toggle at 0 ms, a tap at 400 ms is ignored but
    // one at 600 ms counts.
    if (now - m_previewDate <= 500ms)
        return;
    m_previewDate = now;
    auto& dial = dialPadHooks();
    // Read before the notification is posted, so both the chosen pictures and "visbleflag" reflect
    // the keypad's state before observers react.
    bool visible = dial.keypadVisible && dial.keypadVisible();
    if (visible)
        ModifyFirstTab("D_1_ups.png", "D_1_up.png");
    else
        ModifyFirstTab("D_1_downs.png", "D_1_down.png");
    platform::PlistValue::Dictionary info;
    info["visbleflag"] = platform::PlistValue(visible);
    info["aniflag"] = platform::PlistValue(animated);
    platform::NotificationCenter::defaultCenter().post("nfhidekeypadview", info);
    setNeedsDisplay();
}

int TabPanel::TabHitTest(Point point) const
{
    // Depends on the rectangles set by layoutCells; a point outside all of them gives -1.
    for (size_t i = 0; i < m_arrayTab.size(); ++i)
        if (m_arrayTab[i].rect.contains(point))
            return int(i);
    return -1;
}

std::string TabPanel::badgeText(int32_t count)
{
    if (count <= 0)
        return {};
    if (count > 9)
        return "9  ";
    return std::to_string(count);
}

void TabPanel::layoutCells()
{
    size_t n = m_arrayTab.size();
    if (!n)
        return;
    // The width is shared out from the screen, not from this view: on a 320-point screen five tabs
    // get 64 points each, and the third starts at 128.
    float w = float(Screen::main().bounds().size.width) / float(n);
    float h = float(bounds().size.height);
    for (size_t i = 0; i < n; ++i)
        m_arrayTab[i].rect = Rect(double(float(i) * w), 0, w, h);
}

void TabPanel::draw(GraphicsContext& g)
{
    Rect r = bounds();
    if (!m_imageBackgnd.empty())
        g.drawImage(Image::named(m_imageBackgnd), r);
    // Laid out at every draw, so added tabs and a changed screen width reach both the drawing and
    // later hit tests.
    layoutCells();
    // Looked up once per draw, since each call goes to the keychain.
    bool seen = discoverSeen();
    for (size_t i = 0; i < m_arrayTab.size(); ++i) {
        Entry& e = m_arrayTab[i];
        double X = e.rect.origin.x + (e.rect.size.width - 26) / 2;
        Rect A(X, 2, 26, 22), I(X, 7, 26, 22);
        bool selected = int(i) == m_selItem;
        g.drawImage(Image::named(selected ? e.hover : e.normal), I);

        TextRun label = labelRun(e, selected);
        g.drawText(label.text, label.rect, label.style);

        // The dot follows the tab's text while SetCurSel clears it by index 3, so renaming or
        // reordering the tabs means changing both.
        if (e.text == "发现" && !seen)
            g.drawImage(Image::named("zk_red_dot_bg.png"), Rect(A.origin.x + A.size.width - 5, A.origin.y + 3, 9, 9));
        if (e.tipcount > 0) {
            bool wide = e.tipcount > 9;
            // badgeRun works out this same rectangle for the number; change both together or the
            // text leaves its badge.
            Rect B(A.origin.x + A.size.width - 10, A.origin.y, wide ? 30 : 22, 22);
            g.drawImage(Image::named(wide ? "tab_unread1_bg.png" : "tab_unread_bg.png"), B);
            TextRun badge = badgeRun(e);
            g.drawText(badge.text, badge.rect, badge.style);
        }
    }
}

TextRun TabPanel::labelRun(const Entry& e, bool selected) const
{
    double w = e.rect.size.width, h = e.rect.size.height;
    TextStyle label;
    label.font = Font(11);
    label.color = selected ? kSelected : kNormal;
    Size t = text::measure(e.text, label.font);
    // Centres the label in the space below the icon, then rounds down. With a height of 49 and a
    // text height of 13, (49 - 13 - 22 - 1) / 2 + 25 is 31.5, so y is 31.
    double y = std::trunc((h - t.height - 22 - 1) / 2 + 22 + 3);
    double x = e.rect.origin.x + (w - t.width) / 2;
    // These shifts come before the truncation below, so half a point shows only when it crosses a
    // whole one: 20.25 ends at 19, but 20.75 stays at 20.
    if (e.text == "联系人")
        x += 1;
    else if (e.text == "发现")
        x -= 0.5;
    return { e.text, label, Rect(std::trunc(x), y, t.width + 2, t.height) };
}

TextRun TabPanel::badgeRun(const Entry& e) const
{
    double X = e.rect.origin.x + (e.rect.size.width - 26) / 2;
    Rect A(X, 2, 26, 22);
    bool wide = e.tipcount > 9;
    Rect B(A.origin.x + A.size.width - 10, A.origin.y, wide ? 30 : 22, 22);
    std::string count = badgeText(e.tipcount);
    double size = 15;
    Size m = text::measure(count, Font(size));
    // Shrinks the font a point at a time until the text fits with 2 points to spare, 20 in the
    // narrow badge and 28 in the wide one. It stops at size 5 even if the text is still too wide.
    while (m.width > B.size.width - 2 && size > 5) {
        size -= 1;
        m = text::measure(count, Font(size));
    }
    TextStyle badge;
    badge.font = Font(size);
    badge.color = Color::whiteColor();
    double tw = std::trunc(m.width), th = std::trunc(m.height);
    return { count, badge, Rect(B.origin.x + (B.size.width - tw) / 2, B.origin.y + (B.size.height - th) / 2 - 0.5, B.size.width, B.size.height) };
}

// Uses the same labelRun and badgeRun as draw, so the texts match what is painted. It does not lay
// out the cells itself, so positions are those of the last layout.
std::vector<TextRun> TabPanel::drawnText() const
{
    std::vector<TextRun> runs;
    for (size_t i = 0; i < m_arrayTab.size(); ++i) {
        runs.push_back(labelRun(m_arrayTab[i], int(i) == m_selItem));
        if (m_arrayTab[i].tipcount > 0)
            runs.push_back(badgeRun(m_arrayTab[i]));
    }
    return runs;
}

void TabPanel::touchesBegan(const Touches& touches)
{
    if (touches.empty())
        return;
    // The rectangles have no width until the first layout, and a touch arriving before the first
    // draw would miss every tab.
    if (m_arrayTab.front().rect.size.width <= 0)
        layoutCells();
    int index = TabHitTest(touches.front()->locationIn(this));
    if (index < 0)
        return;
    auto& dial = dialPadHooks();
    // While the phone number length flag is set, a touch on tab 4 does not select it but only
    // starts a one-second timer that clears the flag. A touch on another tab clears the flag at
    // once and goes on to select that tab.
    if (index != 4) {
        if (dial.setPhoneNumberLengthFlag)
            dial.setPhoneNumberLengthFlag(false);
    } else if (dial.phoneNumberLengthFlag && dial.phoneNumberLengthFlag()) {
        // Captures nothing and fetches the hooks again when it fires, so it does not rely on this
        // panel or on a hook that was set earlier.
        m_flagTimer = platform::RunLoop::main().runAfter(1s, [] {
            if (auto& hooks = dialPadHooks(); hooks.setPhoneNumberLengthFlag)
                hooks.setPhoneNumberLengthFlag(false);
        });
        return;
    }
    // Selected before the notification goes out, so observers already find the new selection. The
    // notification is also posted when the tab was selected before.
    SetCurSel(index);
    if (!m_strTabNotify.empty())
        platform::NotificationCenter::defaultCenter().post(m_strTabNotify, static_cast<const TabPanel*>(this));
}

void TabPanel::touchesEnded(const Touches&)
{
    // Posted whenever a touch ends here, even one that missed the tabs or was held back on tab 4.
    platform::NotificationCenter::defaultCenter().post("bringTabToFront");
}

}
