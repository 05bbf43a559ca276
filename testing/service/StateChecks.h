// What the service holds now, checked when a test run asks: a driver
// script that changed something through the application asks the service
// whether it agrees ("service-says --expect KIND:ARGS..."), so that a
// change the phone shows is also the one the service keeps.
//
//   friends:A:B:yes|no          A and B are friends
//   shields:A:B:yes|no          A shields its friend B
//   blocks:A:B:yes|no           A put B on its blacklist
//   remark:A:B:TEXT             A's remark for B ("" for none)
//   member:GROUP:ACCOUNT:yes|no ACCOUNT is a member of group GROUP
//   album:A:D1|D2|...           A's album, its pictures' descriptions in order
//   head:A:yes|no               A uploaded a head picture
//   nickname:A:TEXT             A's nickname
//   hidden:A:yes|no             A is hidden in the scenes
//   ads:A:receive|refuse|unset  A's ad-message setting
//   background:A:ID:yes|no      A bought the chat background ID
#pragma once

#include "testing/service/SaysRequest.h"

#include <string>

namespace murrex::testing {

class AccountStore;
class WebApi;

// "ok" when the service holds what VALUE says, else "error" with what it
// holds.
SaysAnswer expectState(const std::string& value, WebApi& web, AccountStore& store);

}
