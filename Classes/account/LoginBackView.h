// A background for the sign-in screens: a touch on it asks every screen
// that listens to close its keyboard ("nfJFjkej").
#pragma once

#include "platform/ui/View.h"

namespace murrex {

class LoginBackView : public platform::ui::View {
public:
    using View::View;
    const char* className() const override { return "LoginBackView"; }
    void touchesBegan(const platform::ui::Touches& touches) override;
};

}
