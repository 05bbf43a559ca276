// The section list of the friend page's table, rebuilt from the page's
// flags before every reload: album strip, numbers, the six detail rows,
// received gifts, then one empty closing section.
#pragma once

#include <string>
#include <vector>

namespace murrex {

struct FriendInfoSection {
    std::string cellType; // "havePicList", "havePhoneTell", "notHavePhoneTell", "FriendInfo", "FriendGift", "" (closing)
    int rowCount { 0 };
};

struct FriendInfoFlags {
    bool isHavePicList { false };
    bool isHiddenNumber { false };
    bool bHavePhone { false };
    int numCount { 0 };
    bool isHaveGift { false };
    int giftRow { 0 };
};

std::vector<FriendInfoSection> friendInfoSectionList(const FriendInfoFlags& flags);

// Gift rows of 4 for n kinds: more than 4 shows the more button and, while
// the list is shown whole, every row.
struct GiftRows {
    bool isHaveGift { false };
    bool isShowMoreGiftButton { false };
    int giftRow { 0 };
};
GiftRows calculateGiftRow(int giftKinds, bool showWholeList);

}
