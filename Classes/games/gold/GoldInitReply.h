// The gold room's reply (sincerev3/gold_init.php) as read: two tip texts,
// the wait of a gold match, the host right, and up to four queue users
// listed behind "</right>" as ` name="…"` and `imageurl="…">` attributes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct GoldInitReply {
    std::string tip1, tip2, timeOut, right;
    bool rightFound { false };
    struct User {
        std::string name, imgUrl; // "" for a part not found
    };
    // The users; none when both tips are empty or "<right>" is missing.
    // The scan ends after four users or after one with neither part
    // (which is still listed).
    std::vector<User> users;
};

GoldInitReply readGoldInitReply(std::string_view text);

}
