/*
 * Posts the background-touch notification first, then hands the touch on to the base view as
 * usual.
 */
#include "Classes/account/LoginBackView.h"

#include "Classes/account/AccountHooks.h"
#include "platform/foundation/NotificationCenter.h"

namespace murrex {

void LoginBackView::touchesBegan(const platform::ui::Touches& touches)
{
    platform::NotificationCenter::defaultCenter().post(kBackgroundTouchNotification);
    View::touchesBegan(touches);
}

}
