// The introduction pages shown over the entry screen on the first run: five
// pages (a caption at the top, a picture at the bottom, on blue), paged by
// horizontal swipes of 10 points or more, with page dots. A swipe forward on
// the last page or a tap in the 80 x 80 top-right corner ends it; the entry
// screen, told through onFinished, removes the pages.
#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/PageControl.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace murrex {

class PreviewItemView final : public platform::ui::View {
public:
    explicit PreviewItemView(platform::ui::Rect frame);
    const char* className() const override { return "PreviewItemView"; }
    // Image names as the artwork table knows them; a missing one leaves
    // its image empty.
    void setUpImagePath(const std::string& caption, const std::string& picture);
    platform::ui::ImageView* upImageView() const { return m_upImageView.get(); }
    platform::ui::ImageView* downImageView() const { return m_downImageView.get(); }

private:
    platform::ui::Ref<platform::ui::ImageView> m_upImageView;
    platform::ui::Ref<platform::ui::ImageView> m_downImageView;
};

class PreviewController final : public platform::ui::ViewController {
public:
    static constexpr int kPages = 5;
    static constexpr double kSwipeThreshold = 10;

    // onFinished: the introduction ends (exit tap or swipe past the end);
    // without it neither has any effect.
    explicit PreviewController(std::function<void(PreviewController&)> onFinished = {});
    ~PreviewController() override;

    void viewDidLoad() override;

    void onExitClick();
    void doExit();
    void slideFromRight();
    void slideFromLeft();
    // Touches on the pages, in the container's coordinates.
    void selfViewTouchBegin(platform::ui::Point point);
    void selfViewTouchMoved(platform::ui::Point point);
    void selfViewTouchEnd();

    int page() const { return m_page; }
    platform::ui::View* clipView() const { return m_clipView.get(); }
    platform::ui::Button* exitButton() const { return m_btnExit.get(); }
    platform::ui::PageControl* pageControl() const { return m_pageControl.get(); }
    const std::vector<platform::ui::Ref<PreviewItemView>>& pages() const { return m_imageArray; }

    // The image names of page i (0-4).
    static std::string captionName(int i);
    static std::string pictureName(int i);
    // Draws the ten images into the artwork table.
    static void registerArtwork();

private:
    std::function<void(PreviewController&)> m_onFinished;
    platform::ui::Ref<platform::ui::View> m_clipView;
    platform::ui::Ref<platform::ui::Button> m_btnExit;
    platform::ui::Ref<platform::ui::PageControl> m_pageControl;
    std::vector<platform::ui::Ref<PreviewItemView>> m_imageArray;
    platform::ui::Point m_firstPoint;
    platform::ui::Point m_secondPoint;
    int m_page { 0 };
};

}
