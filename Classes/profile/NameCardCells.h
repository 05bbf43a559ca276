// The rows of the own name card and of the sign-up profile screen. The
// screen that shows a row fills its fields; the rows add only the head
// row's taps (picture: "nfjekFFEE"; nickname and bind labels: the
// bind-phone screen while no phone is bound) and its hairlines.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <functional>

namespace murrex {

// The head row (134 points): picture, nickname and user number, the
// nickname being edited, the bind state, three separator lines.
class NameCardCell1 : public platform::ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "NameCardIdentifier1";
    static constexpr const char* kPictureTapped = "nfjekFFEE";
    static constexpr double kHeight = 134;

    NameCardCell1();
    const char* className() const override { return "NameCardCell1"; }

    platform::ui::TextField* _textField() const { return m_textField.get(); }
    platform::ui::ImageView* _myPicture() const { return m_myPicture.get(); }
    platform::ui::Label* _labelBind() const { return m_labelBind.get(); }
    platform::ui::Label* _labelID() const { return m_labelID.get(); }
    platform::ui::Label* _labelnum() const { return m_labelnum.get(); }
    platform::ui::Label* _labelEditHead() const { return m_labelEditHead.get(); }
    platform::ui::View* _line() const { return m_line.get(); }
    platform::ui::View* _line2() const { return m_line2.get(); }
    platform::ui::View* _line3() const { return m_line3.get(); }

    // Whether a phone is bound (the settings record's flag), and what opens
    // the bind-phone screen.
    std::function<bool()> isPhoneBound;
    std::function<void()> onShowBindView;

    // A touch beginning at a point of the row (in the row's coordinates).
    void touchBeganAt(platform::ui::Point point);

    void layoutSubviews() override;
    void touchesBegan(const platform::ui::Touches& touches) override;

private:
    platform::ui::Ref<platform::ui::TextField> m_textField;
    platform::ui::Ref<platform::ui::ImageView> m_myPicture;
    platform::ui::Ref<platform::ui::Label> m_labelBind, m_labelID, m_labelnum, m_labelEditHead;
    platform::ui::Ref<platform::ui::View> m_line, m_line2, m_line3;
};

// A caption and a value: sex, birthday and location.
class NameCardCell2 : public platform::ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "NameCardIdentifier2";
    NameCardCell2();
    const char* className() const override { return "NameCardCell2"; }
    platform::ui::Label* _labelDetail() const { return m_labelDetail.get(); }
    platform::ui::Label* _labelTip() const { return m_labelTip.get(); }
    platform::ui::View* bgWhiteView() const { return m_bgWhiteView.get(); }
    void layoutSubviews() override;

private:
    platform::ui::Ref<platform::ui::Label> m_labelDetail, m_labelTip;
    platform::ui::Ref<platform::ui::View> m_bgWhiteView;
};

// A caption and a text field: the nickname row of the sign-up profile.
class NameCardCell4 : public platform::ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "NameCardCell4";
    NameCardCell4();
    const char* className() const override { return "NameCardCell4"; }
    platform::ui::TextField* _textField() const { return m_textField.get(); }
    platform::ui::Label* _labelTip() const { return m_labelTip.get(); }
    platform::ui::View* bgWhiteView() const { return m_bgWhiteView.get(); }
    void layoutSubviews() override;

private:
    platform::ui::Ref<platform::ui::TextField> m_textField;
    platform::ui::Ref<platform::ui::Label> m_labelTip;
    platform::ui::Ref<platform::ui::View> m_bgWhiteView;
};

// A plain row into which the name card puts its signature.
class NameCardCell5 : public platform::ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "NameCardIdentifier5";
    NameCardCell5();
    const char* className() const override { return "NameCardCell5"; }
    platform::ui::View* bgWhiteView() const { return m_bgWhiteView.get(); }
    void layoutSubviews() override;

private:
    platform::ui::Ref<platform::ui::View> m_bgWhiteView;
};

// The album strip row: "个人相册" and up to three thumbnails, or a line
// saying that the album is empty.
class NameCardCell6 : public platform::ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "NameCardIdentifier6";
    // The album's first pictures the row shows.
    static constexpr int kPictures = 3;
    NameCardCell6();
    const char* className() const override { return "NameCardCell6"; }
    platform::ui::Label* _lableKey() const { return m_lableKey.get(); }
    platform::ui::Label* _lableValue() const { return m_lableValue.get(); }
    platform::ui::ImageView* _imageView(int n) const { return m_images[size_t(n - 1)].get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_lableKey, m_lableValue;
    platform::ui::Ref<platform::ui::ImageView> m_images[kPictures];
};

}
