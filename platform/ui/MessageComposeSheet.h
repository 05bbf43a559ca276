// The system's text composer as it shows on screen: a sheet over the whole
// application with the recipients and the text, "取消" on the left and
// "发送" on the right. One sheet at a time; the choice goes to the callback
// once, and the sheet stays until close().
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace murrex::platform::ui {

class MessageComposeSheet {
public:
    // send: true for "发送", false for "取消". A sheet already shown is
    // replaced.
    static void show(const std::vector<std::string>& recipients, const std::string& body, std::function<void(bool send)> onChoice);
    static void close();
    static bool isShown();
};

}
