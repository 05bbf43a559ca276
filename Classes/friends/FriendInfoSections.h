// The section list of the friend page's table, rebuilt from the page's
// flags before every reload: album strip, numbers, the six detail rows,
// received gifts, then one empty closing section.
#pragma once

#include <functional>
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

// One number of an address-book contact as the numbers rows show it: the
// number, its kind ("手机", "住宅" ...) and its region.
struct ContactPhone {
    std::string number;
    std::string label;
    std::string attribution;
};

// The address-book person holding a number: the name as the address book
// shows it and every number with its kind and region.
struct ContactCard {
    std::string name;
    std::vector<ContactPhone> phones;
};

// Puts the shown user's own number first among the contact's numbers (the
// last of them when the contact lists it twice), moving its kind and
// region with it; answers how many of the numbers belong to users of the
// service.
int reSortContactPhones(std::vector<ContactPhone>& phones, const std::string& userName,
    const std::function<bool(const std::string& number)>& isUser);

}
