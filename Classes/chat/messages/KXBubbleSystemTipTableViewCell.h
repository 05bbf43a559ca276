// The two other rows of a chat table: the system-tip row (gifts, warnings,
// scene and group tips on a neutral background at a fixed inset, a menu
// that only deletes, and the resend of a failed gift), and the date header
// that opens every day section.
#pragma once

#include "Classes/chat/messages/KXBubbleData.h"

#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/IndexPath.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

#include <string>

namespace murrex {

// Only pointers to the screen appear in this header, so the forward declaration is enough and the
// screen's own header is not pulled in.
class KXBubbleChatScreen;

class KXBubbleSystemTipTableViewCell : public platform::ui::TableViewCell, public platform::ui::GestureRecognizerDelegate {
public:
    explicit KXBubbleSystemTipTableViewCell(std::string reuseIdentifier = "KXBubbleSystemTipTableViewCell");
    const char* className() const override { return "KXBubbleSystemTipTableViewCell"; }

    KXBubbleData::Ref _data;
    // Both start at 0, which is also the address of the table's first row, so a zero does not tell
    // an unplaced row from the first one.
    uint64_t section { 0 }, row { 0 };

    // Stores the data and asks for a layout; the views do not change before that pass runs, so
    // reading them right after this call shows the old content.
    void set_data(KXBubbleData::Ref data) { _data = std::move(data); setNeedsLayout(); }
    void setDataInternal(KXBubbleData::Ref data);
    void setSectionAndRow(const platform::ui::IndexPath& path);
    // Static, so a table can ask for the height from the data alone, before a row exists.
    static double heightForBubble(const KXBubbleData& data);

    void transferGiftObj(const Gift& gift);
    void longPressed(platform::ui::GestureRecognizer& recognizer);
    void showMenu();
    void bubbleImageClick();
    void setBubbleImageNormal();
    platform::ui::ViewController* viewController() const;

    // The row keeps ownership through its Ref members. Both accessors give null while the view has
    // not been built, so callers must check.
    platform::ui::Button* _bubbleImage() const { return m_bubble.get(); }
    platform::ui::View* _customView() const { return m_customView.get(); }

    void layoutSubviews() override;
    bool canBecomeFirstResponder() const override { return true; }
    bool canPerformAction(const std::string& action) const override;
    void performAction(const std::string& action) override;
    void touchesBegan(const platform::ui::Touches& touches) override;
    void touchesMoved(const platform::ui::Touches& touches) override;
    void touchesEnded(const platform::ui::Touches& touches) override;

    bool gestureRecognizerShouldBegin(platform::ui::GestureRecognizer&) override { return true; }
    bool gestureRecognizerShouldReceiveTouch(platform::ui::GestureRecognizer&, platform::ui::Touch&) override { return true; }
    // Lets the row's long press run beside other recognizers, such as the table's scrolling,
    // instead of one shutting out the other.
    bool shouldRecognizeSimultaneously(platform::ui::GestureRecognizer&, platform::ui::GestureRecognizer&) override { return true; }

private:
    void setupInternalData();
    KXBubbleChatScreen* screenOfMessage() const;

    platform::ui::Ref<platform::ui::Button> m_bubble;
    platform::ui::Ref<platform::ui::View> m_customView;
    platform::ui::Ref<platform::ui::LongPressGestureRecognizer> m_longPress;
};

class KXBubbleHeaderTableViewCell : public platform::ui::TableViewCell {
public:
    explicit KXBubbleHeaderTableViewCell(std::string reuseIdentifier = "KXBubbleHeaderTableViewCell");
    const char* className() const override { return "KXBubbleHeaderTableViewCell"; }

    static double height() { return 28; }
    // The section is ignored: every header is 28 high. Both overloads hold the number separately,
    // so a change to one has to be made in the other.
    static double height(uint64_t section) { (void)section; return 28; }
    // "yyyy年MM月dd日 星期X" in local time.
    static std::string getSectionTitleByDate(int64_t date);
    void setDate(int64_t date, uint64_t section);

    platform::ui::Label* label() const { return m_label.get(); }
    platform::ui::ImageView* labelBg() const { return m_labelBg.get(); }

    void touchesBegan(const platform::ui::Touches& touches) override;

private:
    platform::ui::Ref<platform::ui::Label> m_label;
    platform::ui::Ref<platform::ui::ImageView> m_labelBg;
};

}
