// The operations the widgets hand on to other parts of the application:
// the root controller's screen switches, the chat screen's keypad, the
// application delegate's status-bar view and the chat markup builder.
//
// Whoever owns those parts fills the hooks at start-up; an empty hook makes
// the widget skip that step, so widgets work (and are tested) on their own.
#pragma once

#include "Classes/widgets/AdBanner.h"

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Geometry.h"

#include <functional>
#include <memory>
#include <string>

namespace murrex {

struct WidgetHooks {
    // Root controller operations.
    std::function<void(int listType)> showFriendRecommendView;
    std::function<void()> showStatementView;
    std::function<void()> showPayView;
    std::function<void()> showSystemHelpView;
    std::function<void()> showNameCardView;
    // The open chat screen's keypad; empty while no chat screen exists.
    std::function<void()> hideTalkKeypad;
    // The application delegate's own status-bar view, if any.
    std::function<platform::ui::View*()> statusBarView;
    // Builds a label's attributed text with inline emoji images from message
    // markup and places the images (the chat messages' markup builder).
    std::function<void(const std::string& text, const platform::ui::Color& textColor, const std::string& keyword,
        const platform::ui::Color& keywordColor, platform::ui::Label& label, const platform::ui::Font& font)>
        buildEmojiText;
    // The ad banner of a slot for a list screen, as an `AdBanner` the
    // screen places, reloads and takes down itself. Unset: no banner.
    std::function<std::shared_ptr<AdBanner>(AdBannerSpec spec)> makeAdBanner;
    // The big head viewer (the profiles' own) over a page of that frame,
    // grown out of the tapped head: by a picture the page has (a contact's
    // photo), or by a user, whose large head it fetches (null when the
    // roster does not hold the user). Unset: no viewer.
    std::function<platform::ui::Ref<platform::ui::View>(platform::ui::Rect frame, platform::ui::Rect headFrame,
        const platform::ui::Image& picture)>
        makeBigHeadByImage;
    std::function<platform::ui::Ref<platform::ui::View>(platform::ui::Rect frame, platform::ui::Rect headFrame,
        const std::string& userName)>
        makeBigHeadByUser;
};

// The banner of a slot at `origin` that, once its first page has loaded,
// stands above `table` in `view` (`AdBanner::AboveTable`); `shownInRun` is
// the carrying screen class's flag, so only its first banner of the run
// slides in. Null while no banner maker is installed.
std::shared_ptr<AdBanner> makeBannerAboveTable(const std::string& slot, int callType, platform::ui::Point origin,
    platform::ui::View& view, platform::ui::View& table, bool& shownInRun);

// The process's hooks (main thread only).
WidgetHooks& widgetHooks();

}
