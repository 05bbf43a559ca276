// The views above the first row and below the last row of a paged list:
// the pull-down progress (arrow frames, status text, loading frames, a
// "refreshed" notice) and the pull-up progress (arrow, spinner, text).
#pragma once

#include "platform/foundation/Clock.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <limits>

namespace murrex {

// Two header views for a paged list, one for each end, share a single pattern. The list drives a
// view through `changeStateOfControl`, giving a plain int state and a pull offset, and reads back
// `state`, `fixedHeight` and `isLoading`. The unscoped int enums convert to that parameter without
// a cast. Values 0 to 3 mean the same step in both, but 4 exists only for the pull-down view.
enum PullDownViewState : int { PullDownIdle = 0, PullDownPull = 1, PullDownRelease = 2, PullDownLoading = 3, PullDownRefreshed = 4 };
enum PullUpViewState : int { PullUpIdle = 0, PullUpPull = 1, PullUpRelease = 2, PullUpLoading = 3 };

// The largest finite double, so it compares above any ordinary scroll distance and cannot be
// mistaken for one.
constexpr double kNoPullOffset = std::numeric_limits<double>::max();

// The wording of the status keys of the list resources; a missing key
// shows itself.
std::string refreshLocalizedString(const std::string& key, const std::string& table);

class VRQPullToRefreshView : public platform::ui::View {
public:
    explicit VRQPullToRefreshView(platform::ui::Rect frame);
    const char* className() const override { return "VRQPullToRefreshView"; }

    void changeStateOfControl(int state, double offset);
    void setLastUpdateDate(platform::WallTime date);
    platform::WallTime lastUpdateDate() const { return m_lastUpdateDate; }
    int state() const { return m_state; }
    double fixedHeight() const { return m_fixedHeight; }
    // Answers from the running frame animation, not from `m_state`, so the two agree only while a
    // state change also starts or stops the animation.
    bool isLoading() const { return m_loadingImageView->isAnimating(); }

    // These getters lend raw pointers; the `Ref` members keep ownership, so a caller must not keep
    // one beyond the life of this view.
    platform::ui::ImageView* iconImageView() const { return m_iconImageView.get(); }
    platform::ui::ImageView* loadingImageView() const { return m_loadingImageView.get(); }
    platform::ui::Label* topLabel() const { return m_topLabel.get(); }
    platform::ui::Label* bottomLabel() const { return m_bottomLabel.get(); }

private:
    int m_state { PullDownIdle };
    platform::ui::Ref<platform::ui::View> m_containerView;
    platform::WallTime m_lastUpdateDate;
    platform::ui::Ref<platform::ui::ImageView> m_iconImageView;
    platform::ui::Ref<platform::ui::ImageView> m_loadingImageView;
    // Stays 0 until the implementation sets it, so a caller reading `fixedHeight` earlier would
    // reserve no room.
    double m_fixedHeight { 0 };
    platform::ui::Ref<platform::ui::Label> m_topLabel;
    platform::ui::Ref<platform::ui::Label> m_bottomLabel;
};

class VRQBottomPullToRefreshView : public platform::ui::View {
public:
    explicit VRQBottomPullToRefreshView(platform::ui::Rect frame);
    const char* className() const override { return "VRQBottomPullToRefreshView"; }

    void changeStateOfControl(int state, double offset);
    int state() const { return m_state; }
    double fixedHeight() const { return m_fixedHeight; }
    // Asks the spinner itself, as the pull-down view asks its loading frames; `m_state` is not
    // consulted.
    bool isLoading() const { return m_loadingActivityIndicator->isAnimating(); }
    bool rotateIconWhileBecomingVisible() const { return m_rotateIconWhileBecomingVisible; }
    void setRotateIconWhileBecomingVisible(bool on) { m_rotateIconWhileBecomingVisible = on; }

    platform::ui::ImageView* iconImageView() const { return m_iconImageView.get(); }
    platform::ui::ActivityIndicatorView* loadingActivityIndicator() const { return m_loadingActivityIndicator.get(); }
    platform::ui::Label* messageLabel() const { return m_messageLabel.get(); }

private:
    // Off unless the owner turns it on through the setter.
    bool m_rotateIconWhileBecomingVisible { false };
    int m_state { PullUpIdle };
    platform::ui::Ref<platform::ui::View> m_containerView;
    platform::ui::Ref<platform::ui::ImageView> m_iconImageView;
    platform::ui::Ref<platform::ui::ActivityIndicatorView> m_loadingActivityIndicator;
    platform::ui::Ref<platform::ui::Label> m_messageLabel;
    double m_fixedHeight { 0 };
};

}
