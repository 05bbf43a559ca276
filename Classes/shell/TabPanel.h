// The tab bar at the bottom of the tab screen. It draws itself completely
// (background, per tab an icon, a label, an unread-count badge and the
// discover tab's red dot), finds the tab under a touch, keeps the selected
// index and posts the owner's notification when a touched tab is selected.
// A second tap on the dial tab toggles the dial pad's keypad (at most once
// per 0.5 s) and the dial icon follows the keypad.
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/ScopedTimer.h"
#include "platform/ui/DrawnText.h"
#include "platform/ui/View.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

// The dial pad's state as the bar reads it; empty while no dial pad exists
// (the keypad counts as hidden, the empty-number flag as clear).
struct DialPadHooks {
    std::function<bool()> keypadVisible;
    std::function<bool()> phoneNumberLengthFlag;
    std::function<void(bool)> setPhoneNumberLengthFlag;
};
DialPadHooks& dialPadHooks();

class TabPanel final : public platform::ui::View, public platform::ui::DrawsText {
public:
    struct Entry {
        platform::ui::Rect rect;
        std::string hover;
        std::string normal;
        std::string text;
        int32_t tipcount { 0 };
        bool showNew { false };
    };

    TabPanel();
    explicit TabPanel(platform::ui::Rect frame);
    ~TabPanel() override;
    const char* className() const override { return "TabPanel"; }

    // The bar of the run (the tab screen's), or null.
    static TabPanel* shared();

    int GetCurSel() const { return m_selItem; }
    void SetCurSel(int index);
    void reclickDailButton(int index, bool animated);
    void AddTab(const std::string& normal, const std::string& hover, const std::string& text);
    void ModifyFirstTab(const std::string& normal, const std::string& hover);
    void SetTipCount(int index, int32_t count);
    void SetNew(int index, bool on);
    void SetBackgroundImage(const std::string& name) { m_imageBackgnd = name; }
    void SetTabNotify(const std::string& name) { m_strTabNotify = name; }
    void ClearTabs() { m_arrayTab.clear(); }
    int TabHitTest(platform::ui::Point point) const;
    const std::vector<Entry>& tabs() const { return m_arrayTab; }
    // Another account signs in: no tab chosen, the first tab's icons as
    // added and no re-tap of it recalled, as at a start.
    void startAgain();

    // The text a count badge shows ("" for none, "9  " above nine).
    static std::string badgeText(int32_t count);
    // Whether the signed-in account has seen the discover tab (its red dot
    // is gone for good, for that account: the next one on the phone sees
    // it as after a fresh start). Kept in the keychain under the account's
    // name (discoverSeenKey), else in its own defaults.
    static bool discoverSeen();
    static std::string discoverSeenKey();

    void draw(platform::ui::GraphicsContext& g) override;
    // Each tab's name, and its count of unread on its badge.
    std::vector<platform::ui::TextRun> drawnText() const override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;

private:
    platform::ui::TextRun labelRun(const Entry& e, bool selected) const;
    platform::ui::TextRun badgeRun(const Entry& e) const;
    void layoutCells();

    int m_selItem { -1 };
    std::string m_strTabNotify;
    std::string m_imageBackgnd;
    std::vector<Entry> m_arrayTab;
    // The first tab's icons as added (a re-tap of the dial tab changes them).
    std::string m_firstNormal;
    std::string m_firstHover;
    platform::SteadyTime m_previewDate;
    platform::ScopedTimer m_flagTimer;
};

}
