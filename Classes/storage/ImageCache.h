// Head images of friends and a few list pictures by key, so that list cells
// draw them without reading files while they scroll. Keys are account names
// (each with that account's head image) and the names of the built-in
// pictures loaded by Init().
#pragma once

#include "Classes/common/FriendInfo.h"
#include "platform/ui/Image.h"

#include <functional>
#include <string_view>
#include <vector>

namespace murrex {

class ImageCache {
public:
    // The friend roster and the assistant's record, as the roster gives them
    // (set by the roster when it exists).
    using RosterSource = std::function<std::vector<FriendInfo*>()>;
    using AssistantSource = std::function<FriendInfo*()>;

    // Creates the table and loads the built-in pictures; a second call
    // changes nothing.
    static void Init();
    // Stores the image under the key; a null image removes the key. Nothing
    // before Init().
    static void Update(std::string_view key, const platform::ui::Image& image);
    // Null before Init() or for an unknown key.
    static platform::ui::Image Load(std::string_view key);
    // Reads every friend's head-image file (and the assistant's) into the table.
    static void UpdateFriendList();

    static void setRosterSource(RosterSource roster, AssistantSource assistant);
    // Drops the table (tests).
    static void Reset();
};

}
