/*
 * Draws the option rows of the set-up screen and restores their marks from the account's stored
 * choices. TrueHeartSelectCell serves two rows, the sex and the place, and tells them apart by the
 * row given to initCellWithRow, which has to run before a tap is handled. A tap moves the mark,
 * stores "0" or "1" and, for the same city, calls the delegate. TrueHeartSelectCell1 shows one
 * queue mode per cell; it reads the stored mode but does not write it.
 */
#include "Classes/games/trueheart/TrueHeartSelectCell.h"

#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/games/trueheart/TrueHeartTypes.h"
#include "Classes/shell/GlobalSettings.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Font.h"

namespace murrex {

using namespace platform::ui;
using platform::PlistValue;
using platform::UserDefaults;

namespace {

bool ownMaleNow()
{
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.isMale != 0;
}

Ref<Button> choiceButton(Rect frame, int tag)
{
    auto b = make<Button>(frame);
    b->setTag(tag);
    b->setTitleColor(Color::rgb(60, 60, 60));
    b->setTitleColor(Color::black(), ControlState::Highlighted);
    b->titleLabel()->setFont(Font::systemFont(17));
    // Equal and opposite side insets shift without resizing: the image goes 6 points left and the
    // title 6 points right, which opens 12 points between them.
    b->setImageEdgeInsets({ 0, -6, 0, 6 });
    b->setTitleEdgeInsets({ 0, 6, 0, -6 });
    return b;
}

void store(const char* key, const char* value)
{
    // The choices are the signed-in account's own.
    platform::UserHandle::current().setDefault(key, PlistValue(std::string(value)));
}

}

// ---- TrueHeartSelectCell

TrueHeartSelectCell::TrueHeartSelectCell()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    m_buttonL = choiceButton(Rect(20, 0, 130, 44), 1001);
    m_buttonR = choiceButton(Rect(170, 0, 130, 44), 1002);
    for (auto* b : { m_buttonL.get(), m_buttonR.get() }) {
        // Both buttons share one handler, which tells them apart by tag: 1001 is the left one and
        // 1002 the right one.
        b->addTarget(this, ControlEvent::TouchUpInside, [this](Control& sender) { changeButtonState(static_cast<Button&>(sender)); });
        contentView()->addSubview(b->ref());
    }
    m_labelCity = make<Label>(Rect(96, 12, 70, 20));
    m_labelCity->setFont(Font::systemFont(13));
    m_labelCity->setTextColor(Color::rgb(116, 116, 116));
    m_labelCity->setHidden(true);
    contentView()->addSubview(m_labelCity);
}

// Changes the mark and its flags but stores nothing, so drawing a row from the defaults never
// writes to them. The same holds for setButtonRHighlighted.
void TrueHeartSelectCell::setButtonLHighlighted()
{
    m_buttonLeftSelected = true;
    m_noMark = false;
    m_buttonL->setImage(Image::named("select_me.png"));
    m_buttonR->setImage(Image::named("select_me_no.png"));
}

void TrueHeartSelectCell::setButtonRHighlighted()
{
    m_buttonLeftSelected = false;
    m_noMark = false;
    m_buttonL->setImage(Image::named("select_me_no.png"));
    m_buttonR->setImage(Image::named("select_me.png"));
}

void TrueHeartSelectCell::initCellWithRow(int row)
{
    m_row = row;
    auto& defaults = UserDefaults::account();
    if (row == 0) {
        const bool male = ownMaleNow();
        // The left button offers the opposite sex, so the titles change sides with the user's own
        // sex.
        m_buttonL->setTitle(male ? "女生" : "男生");
        m_buttonR->setTitle(male ? "男生" : "女生");
        const std::string sex = defaults.string(TrueHeartDefaultsKeys::SelectSex);
        if (sex.empty()) {
            setButtonLHighlighted();
        } else if (sex == "0" || sex == "1") {
            // The stored value names a sex, "0" female and "1" male, not a side, so it is matched
            // against the title. For a female user with "0" stored, the left title is "男生", the
            // match fails and the right button is marked.
            const char* wanted = sex == "0" ? "女生" : "男生";
            if (m_buttonL->title() == wanted)
                setButtonLHighlighted();
            else
                setButtonRHighlighted();
        } else {
            // A stored value other than "0" or "1" marks neither side. m_buttonLeftSelected keeps
            // its old value here, so m_noMark has to be looked at first.
            m_noMark = true;
            m_buttonL->setImage(Image::named("select_me_no.png"));
            m_buttonR->setImage(Image::named("select_me_no.png"));
        }
        return;
    }
    m_buttonL->setTitle("同城");
    m_buttonR->setTitle("全国");
    m_buttonL->setImage(Image::named("select_me_no.png"));
    const std::string loc = defaults.string(TrueHeartDefaultsKeys::SelectLoc);
    // Nothing stored means the whole country, the right button, whereas the sex row falls back to
    // the left.
    if (loc.empty() || loc == "1")
        setButtonRHighlighted();
    else if (loc == "0")
        setButtonLHighlighted();
}

void TrueHeartSelectCell::changeButtonState(Button& button)
{
    const bool male = ownMaleNow();
    if (m_row == 0) {
        if (button.tag() == 1001) {
            setButtonLHighlighted();
            // Turns the side into a sex: the left button stores "0" for a male user and "1" for a
            // female one, the reverse of the right button. This has to agree with the titles set
            // in initCellWithRow.
            store(TrueHeartDefaultsKeys::SelectSex, male ? "0" : "1");
        } else if (button.tag() == 1002) {
            setButtonRHighlighted();
            store(TrueHeartDefaultsKeys::SelectSex, male ? "1" : "0");
        }
        return;
    }
    if (button.tag() == 1001) {
        setButtonLHighlighted();
        // Stored before the delegate is called, so isTheSameCity() already answers true inside the
        // callback.
        store(TrueHeartDefaultsKeys::SelectLoc, "0");
        if (m_delegate)
            m_delegate->TrueHeartSelectCellSameCitySelected(true);
    } else if (button.tag() == 1002) {
        setButtonRHighlighted();
        store(TrueHeartDefaultsKeys::SelectLoc, "1");
        m_labelCity->setHidden(true);
    }
}

// An unset choice gives false, in line with the whole-country default of the row.
bool TrueHeartSelectCell::isTheSameCity() { return UserDefaults::account().string(TrueHeartDefaultsKeys::SelectLoc) == "0"; }

void TrueHeartSelectCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    // Each layout pass hides the city again, so showing it lasts only until the next pass.
    m_labelCity->setHidden(true);
}

// ---- TrueHeartSelectCell1

TrueHeartSelectCell1::TrueHeartSelectCell1()
    : TableViewCell(TableViewCellStyle::Default, kReuseIdentifier)
{
    m_simageView = make<ImageView>(Rect(16, 12, 20, 20));
    contentView()->addSubview(m_simageView);
    m_label1 = make<Label>(Rect(46, 12, 80, 21));
    m_label1->setFont(Font::systemFont(16));
    m_label1->setTextColor(Color::rgb(50, 50, 50));
    contentView()->addSubview(m_label1);
    m_label2 = make<Label>(Rect(124, 12, 190, 21));
    m_label2->setFont(Font::systemFont(13));
    m_label2->setTextColor(Color::rgb(116, 116, 116));
    contentView()->addSubview(m_label2);
}

void TrueHeartSelectCell1::initCellWithRow(int row)
{
    static const char* kNames[] = { "插队模式1", "插队模式2", "普通模式" };
    // Keeps the index inside kNames; for another row the cell stays as it was.
    if (row < 0 || row > 2)
        return;
    m_label1->setText(kNames[row]);
    // A reused cell may still carry the link of row 1, which would lie over the cost text of
    // another row.
    if (m_attributed) {
        m_attributed->removeFromSuperview();
        m_attributed = nullptr;
    }
    // The link of row 1 starts at the same x as this label, so only one of them may show.
    m_label2->setHidden(row == 1);
    if (row == 0)
        initLable2();
    else if (row == 1)
        initAttributedLabel();
    else
        m_label2->setText("");
    // For a privileged user the monthly mode is marked whatever is stored, and the stored choice
    // stays untouched.
    if (isYellowPrivilegedUser()) {
        if (row == 1)
            selectPointedRow();
        else
            unSelectPointedRow();
        return;
    }
    setDefaultSelect(row);
}

void TrueHeartSelectCell1::setDefaultSelect(int row)
{
    const std::string stored = UserDefaults::account().string(TrueHeartDefaultsKeys::SelectMode);
    // Text that is not a number reads as 0, the same as nothing stored, and marks the first row.
    // With "2" stored, only row 2 is marked; a number above 2 marks none.
    const int chosen = stored.empty() ? 0 : std::atoi(stored.c_str());
    if (row == chosen)
        selectPointedRow();
    else
        unSelectPointedRow();
}

void TrueHeartSelectCell1::selectPointedRow()
{
    m_beSelected = true;
    m_simageView->setImage(Image::named("select_me.png"));
}

void TrueHeartSelectCell1::unSelectPointedRow()
{
    m_beSelected = false;
    m_simageView->setImage(Image::named("select_me_no.png"));
}

// Takes the cost list as it stands when the row is set up; a list that arrives later can be shown
// through setlabel2Text without setting up the row again.
void TrueHeartSelectCell1::initLable2() { setlabel2Text(trueHeartCostList()); }

void TrueHeartSelectCell1::setlabel2Text(const std::vector<std::string>& costs) { m_label2->setText(trueHeartCostLine(costs)); }

void TrueHeartSelectCell1::initAttributedLabel()
{
    // Removes an earlier label here as well, so a direct call does not stack two links.
    if (m_attributed)
        m_attributed->removeFromSuperview();
    m_attributed = make<PDAttributedLabel>(Rect(124, 13, 204, 21));
    m_attributed->setTextAlignment(TextAlignment::Left);
    // The link's orange a shade deeper, so that it reads on the white row.
    KXBubbleData_Add::sharedInstance().creatAttributedLabel("（黄钻用户包月插队）", Color::rgb(116, 116, 116), "黄钻用户", Color::rgb(183, 92, 0),
        *m_attributed, Font::systemFont(14), true, "");
    m_attributed->setUnderlineLinks(true);
    // Sends taps on the link to attributedLabelShouldFollowLink below.
    m_attributed->setDelegate(this);
    contentView()->addSubview(m_attributed);
}

bool TrueHeartSelectCell1::isYellowPrivilegedUser() { return isYellowPrivilege(trueHeartCostList()); }

bool TrueHeartSelectCell1::attributedLabelShouldFollowLink(PDAttributedLabel&, const std::string&)
{
    // The link's address is ignored: a tap opens the VIP page through the callback, or nothing if
    // none is set, and the answer is true either way.
    if (showEnableVipView)
        showEnableVipView();
    return true;
}

}
