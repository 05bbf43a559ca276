/*
 * Works out the structure of the friend page's table as plain data, with no views involved. The
 * page sorts the contact's phones and computes the gift rows first, then passes those results in
 * as flags to get the section list.
 */
#include "Classes/friends/FriendInfoSections.h"

#include <algorithm>

namespace murrex {

std::vector<FriendInfoSection> friendInfoSectionList(const FriendInfoFlags& flags)
{
    std::vector<FriendInfoSection> list;
    if (flags.isHavePicList)
        list.push_back({ "havePicList", 1 });
    if (!flags.isHiddenNumber) {
        if (flags.bHavePhone)
            list.push_back({ "havePhoneTell", flags.numCount });
        else
            list.push_back({ "notHavePhoneTell", 1 });
    }
    list.push_back({ "FriendInfo", 6 });
    if (flags.isHaveGift)
        list.push_back({ "FriendGift", 1 });
    list.push_back({ "", 0 });
    return list;
}

GiftRows calculateGiftRow(int giftKinds, bool showWholeList)
{
    GiftRows rows;
    if (giftKinds > 4) {
        rows.isHaveGift = true;
        rows.isShowMoreGiftButton = true;
        // Rounds up to rows of 4: 9 kinds give 12 / 4 = 3.
        rows.giftRow = showWholeList ? (giftKinds + 3) / 4 : 1;
    } else if (giftKinds >= 1) {
        rows.isHaveGift = true;
        rows.giftRow = 1;
    }
    return rows;
}

int reSortContactPhones(std::vector<ContactPhone>& phones, const std::string& userName,
    const std::function<bool(const std::string& number)>& isUser)
{
    int users = 0;
    for (const ContactPhone& phone : phones) {
        if (isUser && isUser(phone.number))
            ++users;
    }
    // The reverse search finds the last match, and base() - 1 is its forward position. Rotating
    // moves it to the front and keeps the rest in order: A, B, own, C becomes own, A, B, C. An
    // absent or already first number changes nothing.
    auto own = std::find_if(phones.rbegin(), phones.rend(), [&](const ContactPhone& phone) { return phone.number == userName; });
    if (own != phones.rend() && own.base() - 1 != phones.begin())
        std::rotate(phones.begin(), own.base() - 1, own.base());
    return users;
}

}
