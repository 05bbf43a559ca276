// A user of the service as the application knows it: a friend, a stranger
// met in a chat or a list, or a service account. One row of the friends
// table; the friend roster owns the records it hands out. 1912 bytes, fields
// in this order; texts are zero-terminated UTF-8 in their arrays.
#pragma once

#include "Classes/common/FixedText.h"

#include <cstddef>
#include <cstdint>

namespace murrex {

struct FriendInfo {
    int32_t status;         // online state: 1 online, 0 offline
    uint32_t uid;           // the service's numeric user id
    int64_t reserved64;     // kept 0
    void* reservedObject;   // kept null
    char username[20];      // the account name (mobile number); the roster key; a group id begins with "c"
    char showName[64];      // address-book name, else nickname, else the id as text
    char nickName[64];      // the nickname chosen on the service
    char signature[320];
    char faceUrl[320];      // small head image
    char sex[8];            // "1" male, "0" female, "-1" none given
    char birthday[64];      // the age as the service sends it
    char address[320];      // region text
    char email[64];
    char qq[16];
    char remarkName[64];    // the name the own user gave this friend
    char photo[8];          // "1" when the user has album photos
    char largeUrl[320];     // large head image
    char memberRed[8];      // "1" shows the red member badge
    char memberBlue[8];     // "1" shows the blue member badge
    char markText1[64];     // constellation text
    char listNote[128];     // distance or last login shown under the user in people lists; never stored
    int32_t offlineTipShown;
    int32_t selectedMark;   // ticked in a multi-select list
    int32_t states;         // 0 friend, 2 friend shielded, 3 stranger, 4 stranger on the blacklist
    int32_t memberYellow;   // yellow member level
    int32_t vip;            // VIP level
    bool markInteger1;      // the user hides the own mobile number
    bool stranger;          // not a friend
    bool isSelf;            // the record of the own account
    bool destroy;           // traceless messages are on for chats with this user
};

static_assert(sizeof(FriendInfo) == 1912);
static_assert(offsetof(FriendInfo, username) == 24);
static_assert(offsetof(FriendInfo, showName) == 44);
static_assert(offsetof(FriendInfo, signature) == 172);
static_assert(offsetof(FriendInfo, faceUrl) == 492);
static_assert(offsetof(FriendInfo, sex) == 812);
static_assert(offsetof(FriendInfo, largeUrl) == 1356);
static_assert(offsetof(FriendInfo, listNote) == 1756);
static_assert(offsetof(FriendInfo, states) == 1892);
static_assert(offsetof(FriendInfo, vip) == 1900);
static_assert(offsetof(FriendInfo, markInteger1) == 1904);
static_assert(offsetof(FriendInfo, destroy) == 1907);

// Blocked in either relation state (a shielded friend or a blacklisted stranger).
inline bool isBlockedFriendStatus(int32_t states) { return states == 2 || states == 4; }

}
