// The "+" panel: a grid of icons (gift, picture, camera, voice call, video
// call) that an input bar shows in place of the keyboard. The panel only
// lays the icons out by their 1-based index (index i in cell i - 1) and
// passes each tap to its input bar; the chat screens choose which icons
// show and in which order.
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

#include <string>
#include <vector>

namespace murrex {

// The input bar that receives the panel's taps. The SMS bar has no calls.
class MultiMediaPanelOwner {
public:
    virtual ~MultiMediaPanelOwner() = default;
    virtual void pickPictureClick() = 0;
    virtual void takePictureClick() = 0;
    virtual void presentButtonClick() = 0;
    virtual void phoneButtonClick() { }
    virtual void videoButtonClick() { }
};

// One icon: a picture button with a title below it.
class MultiMediaContentIconView : public platform::ui::View {
public:
    explicit MultiMediaContentIconView(platform::ui::Rect frame);
    const char* className() const override { return "MultiMediaContentIconView"; }
    platform::ui::Button* iconButton() const { return m_button.get(); }
    platform::ui::Label* iconTile() const { return m_title.get(); }
    void setImage_forState(const platform::ui::Image& image, unsigned state) { m_button->setBackgroundImage(image, state); }
    void setTitle(const std::string& title) { m_title->setText(title); }
    int32_t index() const { return m_index; }
    void setIndex(int32_t index) { m_index = index; }

private:
    platform::ui::Ref<platform::ui::Button> m_button;
    platform::ui::Ref<platform::ui::Label> m_title;
    int32_t m_index { 0 };
};

class MultiMediaContentView : public platform::ui::View {
public:
    // The flag is accepted and has no effect.
    MultiMediaContentView(platform::ui::Rect frame, MultiMediaPanelOwner* containView, bool flag = false);
    const char* className() const override { return "MultiMediaContentView"; }

    // Each icon's frame becomes the grid cell index - 1 (hidden ones too).
    void resetSubViewsframe();

    MultiMediaContentIconView* presentImageView() const { return m_present.get(); }
    MultiMediaContentIconView* pickPictureImageView() const { return m_pickPicture.get(); }
    MultiMediaContentIconView* takePictureImageView() const { return m_takePicture.get(); }
    MultiMediaContentIconView* phoneImageView() const { return m_phone.get(); }
    MultiMediaContentIconView* videoImageView() const { return m_video.get(); }
    MultiMediaPanelOwner* containView() const { return m_owner; }
    void setContainView(MultiMediaPanelOwner* owner) { m_owner = owner; }
    // The grid cells in the platform's text form, "{{x, y}, {w, h}}".
    const std::vector<std::string>& iPhoneRectArray() const { return m_cells; }

    // The badge's view tag on the video icon and its feature key.
    static constexpr int kBadgeTag = 101;
    static constexpr const char* kVideoFeatureKey = "talkViewVideo";

    void presentIconViewClick();
    void pickPictureIconViewClick();
    void takePictureIconViewClick();
    void phoneIconViewClick();
    void videoIconViewClick();

private:
    void initArray();
    void initMultiMediaView();
    platform::ui::Ref<MultiMediaContentIconView> addIcon(int32_t index, const char* image, const char* imageHL, const char* title, void (MultiMediaContentView::*tap)());

    MultiMediaPanelOwner* m_owner { nullptr };
    std::vector<std::string> m_cells;
    platform::ui::Ref<platform::ui::View> m_background;
    platform::ui::Ref<MultiMediaContentIconView> m_present, m_pickPicture, m_takePicture, m_phone, m_video;
};

}
