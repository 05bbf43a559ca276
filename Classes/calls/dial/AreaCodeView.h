// The dial settings: the show-own-number switch (state kept by the service),
// the own area code, the dial prompt, and the call-mode preference that
// decides how calls to telephone numbers are carried. One instance for the
// run; every opening sets the pending call and queries the switch's state.
#pragma once

#include "Classes/calls/dial/DialCfgCell.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace murrex {

// The three tip lines of the dialing settings ("温馨提示：" and the two
// hints on callback calls), the first at `top` of the host.
void addDialTipLines(platform::ui::View& host, double top);

// The calls by which an AreaCodeCell tells its owner how a change of the show-number switch is
// going. AreaCodeView implements them all, and the cell reaches it through the plain pointer
// _delegate.
class AreaCodeCellDelegate {
public:
    virtual ~AreaCodeCellDelegate() = default;
    virtual void setShowPhoneNumberStart() = 0;
    // The show argument may hold no value, so an implementer has to test it before reading it,
    // whatever succeeded says.
    virtual void setShowPhoneNumberReturn(bool succeeded, std::optional<bool> show, const std::string& message) = 0;
    virtual void haveNonRight() = 0;
    // No answer came: the switch to SHOW waits in the account's log.
    virtual void setShowPhoneNumberWaiting(bool show) = 0;
};

class AreaCodeCell final : public platform::ui::TableViewCell {
public:
    explicit AreaCodeCell(std::string reuseIdentifier, platform::DispatchQueue* web);
    const char* className() const override { return "AreaCodeCell"; }

    void showRealPhoneNumber(platform::ui::Switch* sender);
    void setShowPhoneNumberSucceed(bool show);
    void setShowPhoneNumberFail(const std::string& message);
    void setShowPhoneNumberFailNonRight();
    void setShowPhoneNumberWaiting(bool show);

    // These getters lend the pointer held in the cell's Ref. The cell stays the owner, so a caller
    // should not keep the pointer beyond the cell's life.
    platform::ui::TextField* textField() const { return _textField.get(); }
    platform::ui::Label* label() const { return _label.get(); }
    platform::ui::Switch* switchView() const { return _switch.get(); }
    // A plain pointer that keeps nothing alive and starts out null. Whoever sets it has to clear
    // it, or drop the cell, before the delegate is destroyed.
    AreaCodeCellDelegate* _delegate { nullptr };

private:
    // Borrowed, not owned: the queue has to outlive the cell.
    platform::DispatchQueue* m_web;
    // Work that can outlast the cell can hold a weak_ptr to this flag. The weak_ptr expires with
    // the cell, which tells a late callback not to touch it.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<platform::ui::TextField> _textField;
    platform::ui::Ref<platform::ui::Label> _label;
    platform::ui::Ref<platform::ui::Switch> _switch;
};

class AreaCodeView final : public platform::ui::ViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           public AreaCodeCellDelegate {
public:
    // Four entries, the same number as m_modeCells has places. A mode added or removed means
    // changing both sizes.
    static const char* const kModes[4];

    explicit AreaCodeView(ScreenContext context);
    ~AreaCodeView() override;

    void loadView() override;
    void viewDidLoad() override;

    // Taken by value and moved in, so a caller that passes a named string keeps its own copy. It
    // does not touch shouldMakeCall.
    void setCallNum(std::string number) { callNum = std::move(number); }
    void setShouldMakeCall(bool on) { shouldMakeCall = on; }
    void initShowRealNumber();
    void getShowRealPhoneNumberStatusSucceed(const std::string& status);
    // Deliberately empty in effect: a failed query changes neither the switch nor
    // m_shouldShowRealPhoneNumber through this call.
    void getShowRealPhoneNumberStatusFail() { }
    void onGoBack();
    void onModifyButton();
    static bool IsAresCode(std::string_view text);
    void areaCodeShowOrNot();
    void keyBoardDismiss();

    // AreaCodeCellDelegate
    void setShowPhoneNumberStart() override;
    void setShowPhoneNumberReturn(bool succeeded, std::optional<bool> show, const std::string& message) override;
    void haveNonRight() override;
    void setShowPhoneNumberWaiting(bool show) override;

    bool shouldShowRealPhoneNumber() const { return m_shouldShowRealPhoneNumber; }
    AreaCodeCell* cellAreaCode() const { return _cellAreaCode.get(); }
    AreaCodeCell* cellShowNumber() const { return _cellShowNumber.get(); }
    platform::ui::Switch* promptSwitch() const { return _switch.get(); }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    // A fixed count. The methods below that take a section therefore have to answer for 0, 1 and
    // 2.
    int numberOfSections(platform::ui::TableView&) override { return 3; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    // One height for every row of every section, so a cell laid out taller than 40 does not get
    // more room here.
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 40; }
    double heightForHeader(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    ScreenContext m_context;
    // Plays the same part for the page as the cell's flag of that name does for the cell: weak
    // copies expire when the page is destroyed.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<AreaCodeCell> _cellShowNumber;
    platform::ui::Ref<AreaCodeCell> _cellAreaCode;
    platform::ui::Ref<AreaCodeCell> _cellTip;
    platform::ui::Ref<platform::ui::Switch> _switch;
    // Held by the page itself, one place per entry of kModes, so a cell put here lives on without
    // the table's help.
    std::array<platform::ui::Ref<DialCfgCell>, 4> m_modeCells;
    std::string callNum;
    // Independent of callNum: setting one leaves the other as it was, so an opening has to set
    // both or it inherits half of the previous one.
    bool shouldMakeCall { false };
    // Reads as false until something sets it, so shouldShowRealPhoneNumber() cannot tell "off"
    // from "not yet known".
    bool m_shouldShowRealPhoneNumber { false };
};

}
