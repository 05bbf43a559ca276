// One address-book person: display name, initials and pinyin for search,
// numbers with their labels and regions, photo, record id and the friend
// that one of the numbers belongs to. 312 bytes, fields in this order.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

struct FriendInfo;

using TextList = std::vector<std::string>;

struct ContactInfo {
    int32_t reserved { 0 };
    char name[64] {};     // last name then first name; "未命名" when both are empty
    char initials[64] {}; // capital initial of each letter or character of the name
    char pinyin[64] {};   // pinyin of each character in capitals, joined by "|"
    std::unique_ptr<TextList> numbers;      // normalised numbers in address-book order
    std::unique_ptr<TextList> labels;       // label of each number, or none
    std::unique_ptr<TextList> attributions; // region of each number, or none
    std::unique_ptr<std::string> photo;     // encoded picture (PNG or JPEG), or none
    int64_t recordId { 0 };                 // the address book's id of the person
    FriendInfo* friendInfo { nullptr };     // the roster's friend of one of the numbers; not owned
    char matchedNumber[64] {};              // the number that friend was found by
};

static_assert(sizeof(ContactInfo) == 312);
static_assert(offsetof(ContactInfo, numbers) == 200);
static_assert(offsetof(ContactInfo, recordId) == 232);
static_assert(offsetof(ContactInfo, matchedNumber) == 248);

}
