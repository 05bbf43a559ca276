// A header for the top of a scrolling profile page: a banner picture that
// stretches when the page is pulled down and follows at half speed when
// it scrolls up, and over it a strip with the head image, the name, the
// Zorbit and gold balances, the growth level and five privilege badges.
// The page forwards its scroll events and fills the strip; no screen
// places it yet.
#pragma once

#include "Classes/profile/GrowingValueView.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace murrex {

class QJPathCover : public platform::ui::View {
public:
    // The keys of setInfo.
    static constexpr const char* kUserName = "QJUserName";
    static constexpr const char* kMurrexNum = "QJMurrexNum";
    static constexpr const char* kSex = "QJMurexSex";
    static constexpr const char* kZorbit = "QJMurexzorbit";
    static constexpr const char* kGold = "QJMurexGold";
    static constexpr const char* kGrowUp = "QJMurexGrowUp";

    explicit QJPathCover(platform::ui::Rect frame);
    const char* className() const override { return "QJPathCover"; }

    void setBackgroundImage(const platform::ui::Image& image);
    void setAvatarImage(const platform::ui::Image& image);
    // Accepted and ignored.
    void setBackgroundImageUrlString(const std::string&) { }
    void setAvatarUrlString(const std::string&) { }
    void setInfo(const std::map<std::string, std::string>& info);
    void updatePrivilege();

    void scrollViewDidScroll(platform::ui::ScrollView& page);
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) { }
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool) { }
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) { }
    // The page's vertical offset (what scrollViewDidScroll reads).
    void scrollToOffset(double contentOffsetY);

    // The size the label's text needs within 320 x 30 points.
    static platform::ui::Size textLabelLength(const platform::ui::Label& label);

    std::function<void()> headClick;
    std::function<void()> touchBeginEvent;
    std::function<void()> handleRefreshEvent;

    double parallaxHeight { 70 };
    std::vector<std::string> arrayImageName;
    std::vector<std::string> arrayImageName_dark;
    std::vector<std::string> arrayCompetenceNum;

    platform::ui::View* bannerView() const { return m_bannerView.get(); }
    platform::ui::ImageView* bannerImageView() const { return m_bannerImageView.get(); }
    platform::ui::ImageView* bannerImageViewWithImageEffects() const { return m_blurred.get(); }
    platform::ui::View* showView() const { return m_showView.get(); }
    platform::ui::Button* avatarButton() const { return m_avatarButton.get(); }
    platform::ui::Label* userNameLabel() const { return m_userNameLabel.get(); }
    platform::ui::Label* birthdayLabel() const { return m_birthdayLabel.get(); }
    platform::ui::Label* zorbitLabel() const { return m_zorbitLabel.get(); }
    platform::ui::Label* golaLabel() const { return m_golaLabel.get(); }
    platform::ui::ImageView* imageView_sex() const { return m_imageViewSex.get(); }
    platform::ui::ImageView* imageView_gold() const { return m_imageViewGold.get(); }
    GrowingValueView* growingView() const { return m_growingView.get(); }

    void touchesEnded(const platform::ui::Touches& touches) override;

private:
    platform::ui::Ref<platform::ui::View> m_bannerView;
    platform::ui::Ref<platform::ui::ImageView> m_bannerImageView, m_blurred;
    platform::ui::Ref<platform::ui::View> m_showView;
    platform::ui::Ref<platform::ui::Button> m_avatarButton;
    platform::ui::Ref<platform::ui::Label> m_userNameLabel, m_birthdayLabel, m_zorbitLabel, m_golaLabel;
    platform::ui::Ref<platform::ui::ImageView> m_imageViewSex, m_imageViewGold;
    platform::ui::Ref<GrowingValueView> m_growingView;
};

// The standard light blur of a picture: blurred and lightened.
platform::ui::Image lightBlurredImage(const platform::ui::Image& image);

}
