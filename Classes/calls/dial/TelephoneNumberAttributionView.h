// The number bar laid over the tab bar while a number is typed: a call
// button titled with the number's region, and a delete button that takes
// taps and 0.5 s long presses. It reports to its delegate only.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/View.h"

#include <string>

namespace murrex {

class TelephoneNumberAttributionView;

// Every operation is optional: the bar calls only those a delegate overrides.
class TelephoneNumberAttributionViewDelegate {
public:
    virtual ~TelephoneNumberAttributionViewDelegate() = default;
    virtual void doDail(TelephoneNumberAttributionView&) { }
    virtual void doDele(TelephoneNumberAttributionView&) { }
    virtual void deleLongTap(TelephoneNumberAttributionView&) { }
};

class TelephoneNumberAttributionView final : public platform::ui::View {
public:
    explicit TelephoneNumberAttributionView(platform::ui::Rect frame);
    ~TelephoneNumberAttributionView() override;
    const char* className() const override { return "TelephoneNumberAttributionView"; }

    // The bar made last (one per run), or null.
    static TelephoneNumberAttributionView* shared();

    void setDailbuttonTitle(const std::string& title);
    void DailButtonClick();
    void DeleButtonClick();
    void deleButtonLongTapAction();

    platform::ui::Button* dailButton() const { return m_dailButton.get(); }
    platform::ui::Button* deleButton() const { return m_deleButton.get(); }
    platform::ui::ImageView* uiImageView() const { return m_imageView.get(); }
    TelephoneNumberAttributionViewDelegate* delegate { nullptr };

private:
    platform::ui::Ref<platform::ui::Button> m_dailButton;
    platform::ui::Ref<platform::ui::Button> m_deleButton;
    platform::ui::Ref<platform::ui::ImageView> m_imageView;
};

}
