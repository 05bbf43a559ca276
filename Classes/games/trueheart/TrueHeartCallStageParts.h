// What the TrueHeart call stage's sources share beyond its own header: the
// texts that name its paid offers, and the user's own sex.
#pragma once

namespace murrex {

inline constexpr const char* kAddFriendKey = "真心活添加好友";
inline constexpr const char* kStartVideoKey = "真心话发起视频聊天";
inline constexpr const char* kNoMoneyFriendKey = "真心话加好友Zorbit不足";
inline constexpr const char* kNoMoneyVideoKey = "真心话视频Zorbit不足";

// The user is a man (the stage's environment says; a man when it cannot).
bool trueHeartOwnMale();

}
