// The dial list's row that opens a strip of call-mode buttons under its
// content, and the mode decision that says whether a tap calls at once or
// opens the strip. The list gives an open row 90 points, others 46; the
// row clips, so the strip (50 to 90 points down) shows only when open.
#pragma once

#include "Classes/calls/dial/DialHooks.h"

#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"

#include <string>

namespace murrex {

class OpenCellCallButton final : public platform::ui::Button {
public:
    OpenCellCallButton() : Button(platform::ui::ButtonType::Custom) { }
    const char* className() const override { return "OpenCellCallButton"; }
    // The title sits centred under the image (what the edge insets set by
    // the row ask for).
    void layoutSubviews() override;
    int openCellcallType { DialCallNone };
};

class CallTypeBtnDelegate {
public:
    virtual ~CallTypeBtnDelegate() = default;
    virtual void btnClick(OpenCellCallButton& button, const std::string& strNum) = 0;
};

class OpenCell : public platform::ui::TableViewCell {
public:
    explicit OpenCell(std::string reuseIdentifier);
    const char* className() const override { return "OpenCell"; }

    // True: the strip now carries titles and values and the row is to
    // open. False: call at once with the type left in callType (-1: none).
    bool initSelectCellBtnTitle(const std::string& number, int& callType);
    void btnClick(OpenCellCallButton& button);
    static platform::ui::Image createImageWithColor(const platform::ui::Color& color);

    bool isOpen { false };
    CallTypeBtnDelegate* delegate { nullptr };
    OpenCellCallButton* btn1() const { return m_buttons[0].get(); }
    OpenCellCallButton* btn2() const { return m_buttons[1].get(); }
    OpenCellCallButton* btn3() const { return m_buttons[2].get(); }
    OpenCellCallButton* btn4() const { return m_buttons[3].get(); }
    const std::string& strNum() const { return m_strNum; }

protected:
    // Builds the strip (the rows are made in code, so this runs from the
    // constructor where a layout file would have woken the row).
    void awakeFromNib();

private:
    void setButton(int index, const char* title, int type, std::optional<platform::ui::Rect> frame = {});

    platform::ui::Ref<OpenCellCallButton> m_buttons[4];
    std::string m_strNum;
};

}
