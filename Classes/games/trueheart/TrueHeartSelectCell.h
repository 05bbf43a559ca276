// The choice rows of the TrueHeart set-up screen. TrueHeartSelectCell: two
// side-by-side choices, the partner's sex (row 0, the opposite sex on the
// left) or the city range (row 1: same city / whole country), kept under
// "select_sex" and "select_loc". TrueHeartSelectCell1: one row of the match
// modes with its mark, name and cost line; a yellow-diamond user always has
// row 1 marked.
#pragma once

#include "Classes/chat/messages/PDAttributedLabel.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class TrueHeartSelectCellDelegate {
public:
    virtual ~TrueHeartSelectCellDelegate() = default;
    virtual void TrueHeartSelectCellSameCitySelected(bool) { }
};

class TrueHeartSelectCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kReuseIdentifier = "_trueHeartSelect_";
    TrueHeartSelectCell();
    const char* className() const override { return "TrueHeartSelectCell"; }

    void initCellWithRow(int row);
    void changeButtonState(platform::ui::Button& button);
    void setButtonLHighlighted();
    void setButtonRHighlighted();
    static bool isTheSameCity();

    void setDelegate(TrueHeartSelectCellDelegate* delegate) { m_delegate = delegate; }
    platform::ui::Button* buttonL() const { return m_buttonL.get(); }
    platform::ui::Button* buttonR() const { return m_buttonR.get(); }
    platform::ui::Label* labelCity() const { return m_labelCity.get(); }
    bool buttonLeftSelected() const { return m_buttonLeftSelected; }
    // Neither button carries the mark (an unknown stored choice).
    bool noMark() const { return m_noMark; }
    int row() const { return m_row; }

    // Each time the cell is laid out the city label hides; the set-up
    // screen shows it again when it finds a same-city place.
    void layoutSubviews() override;

private:
    platform::ui::Ref<platform::ui::Button> m_buttonL, m_buttonR;
    platform::ui::Ref<platform::ui::Label> m_labelCity;
    TrueHeartSelectCellDelegate* m_delegate { nullptr };
    int m_row { 0 };
    bool m_buttonLeftSelected { false };
    bool m_noMark { false };
};

class TrueHeartSelectCell1 : public platform::ui::TableViewCell, public PDAttributedLabelDelegate {
public:
    static constexpr const char* kReuseIdentifier = "_trueHeartSelect1_";
    TrueHeartSelectCell1();
    const char* className() const override { return "TrueHeartSelectCell1"; }

    void initCellWithRow(int row);
    void setDefaultSelect(int row);
    void selectPointedRow();
    void unSelectPointedRow();
    void initLable2();
    void setlabel2Text(const std::vector<std::string>& costs);
    void initAttributedLabel();
    static bool isYellowPrivilegedUser();
    bool attributedLabelShouldFollowLink(PDAttributedLabel& label, const std::string& link) override;

    // The VIP page (the yellow-diamond line's link).
    std::function<void()> showEnableVipView;

    bool beSelected() const { return m_beSelected; }
    platform::ui::Label* label1() const { return m_label1.get(); }
    platform::ui::Label* label2() const { return m_label2.get(); }
    PDAttributedLabel* yellowLine() const { return m_attributed.get(); }
    platform::ui::ImageView* mark() const { return m_simageView.get(); }

private:
    platform::ui::Ref<platform::ui::ImageView> m_simageView;
    platform::ui::Ref<platform::ui::Label> m_label1, m_label2;
    platform::ui::Ref<PDAttributedLabel> m_attributed;
    bool m_beSelected { false };
};

}
