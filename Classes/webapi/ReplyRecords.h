// Decoded service replies: "<retVal>" (-1 when missing or empty), "<cmd>",
// "<msg>" and, for a few requests, "<name>"; the callback call's reply adds
// its session and server ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace murrex {

inline constexpr const char* kNotProcessedText = "Not processed";
inline constexpr const char* kNetworkFailedText = "网络连接失败";
// What a screen says of a request that is not sent again when no answer
// came (a report, a new group): the service may or may not have it.
inline constexpr const char* kNoAnswerText = "未收到服务器应答，结果未知，请稍后查看";

struct return_val {
    int32_t cmd { 0 };
    int32_t ret { -1 };
    std::string msg { kNotProcessedText };
    std::string special;
};

struct callback_ret {
    int32_t cmd { 0 };
    int32_t ret { -1 };
    std::string msg;
    std::string sessionId;
    std::string serverId;
};

// Fills the record from a reply body: ret and cmd from their tags, msg the
// "<msg>" text or "网络连接失败" for an empty body; special the "<name>" text
// when withName is set.
void fillReturnVal(return_val& record, std::string_view body, bool withName = false);

}
