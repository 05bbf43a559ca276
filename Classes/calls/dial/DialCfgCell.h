// Rows of the dialing screens: the settings row (a text and an icon) and
// the first-section row of the call-record page, whose white background
// always lies under its content.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"

namespace murrex {

class DialCfgCell final : public platform::ui::TableViewCell {
public:
    explicit DialCfgCell(std::string reuseIdentifier = "DialCfgCell");
    const char* className() const override { return "DialCfgCell"; }
    platform::ui::Label* labelText() const { return m_labelText.get(); }
    platform::ui::ImageView* imageIcon() const { return m_imageIcon.get(); }

private:
    platform::ui::Ref<platform::ui::Label> m_labelText;
    platform::ui::Ref<platform::ui::ImageView> m_imageIcon;
};

class CallRecordSectionOneCell final : public platform::ui::TableViewCell {
public:
    CallRecordSectionOneCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier);
    const char* className() const override { return "CallRecordSectionOneCell"; }
    void layoutSubviews() override;
    platform::ui::View* bgView() const { return _bgView.get(); }

private:
    platform::ui::Ref<platform::ui::View> _bgView;
};

}
