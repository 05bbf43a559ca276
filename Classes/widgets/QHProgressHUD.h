// The application's one progress overlay: a waiting spinner with a message
// while a request runs, turned into a short success or failure notice when
// the answer comes, then hidden after a fixed time.
#pragma once

#include "platform/ui/ProgressHUD.h"

#include <string>

namespace murrex {

class QHProgressHUD : public platform::ui::ProgressHUD {
    struct Token { };

public:
    explicit QHProgressHUD(Token) { }
    const char* className() const override { return "QHProgressHUD"; }

    // The shared overlay, made on first use (thread-safe).
    static QHProgressHUD& shareInstance();
    // Hands out the overlay once; every later allocation yields nothing.
    static platform::ui::Ref<QHProgressHUD> allocate();

    // Waiting overlay centred vertically in view (the centre variant 20
    // points higher up).
    void showWating(platform::ui::View& view, const std::string& message);
    void showCenterWating(platform::ui::View& view, const std::string& message);
    // Notices in place of the waiting overlay: hidden 0.5 s / 1.8 s later.
    // They never show the overlay themselves.
    void showSucceedWithMessage(const std::string& message);
    void showFailWithMessage(const std::string& message);
    // Notices placed in a view, hidden 2.0 s later.
    void showAlertFailWithView(platform::ui::View& view, const std::string& message);
    void showAlterSuccessWithView(platform::ui::View& view, const std::string& message);

    // Whether the overlay stands in VIEW (or a view inside it): a screen
    // whose answer comes late touches the overlay only while it is still
    // its own, never the box another screen put up since.
    bool standsIn(const platform::ui::View& view) const;

    void hideProgressWithInterVal(double seconds);
    void hideProgress() { hide(true); }
    void MainThreadHideAlertFail();
    void hideAlertFail() { hide(true); }

    static constexpr double kWidth = 200;
    static constexpr double kHeight = 100;

private:
    void placeIn(platform::ui::View& view, double lift);
    void showWaiting(platform::ui::View& view, const std::string& message, double lift);
    void showPlacedNotice(platform::ui::View& view, const std::string& message, bool success);
    void setNotice(const std::string& message, bool success);
    // Wide enough for MESSAGE on one line, up to the screen's width, and
    // never narrower than kWidth; centred where it stands.
    void fitMessage(const std::string& message);
};

}
