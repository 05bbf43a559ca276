// A chat message as an object: the TalkMsg record's texts as strings and
// its numbers as plain fields, for code that keeps messages in lists.
#pragma once

#include "Classes/common/TalkMsg.h"

#include <cstdint>
#include <optional>
#include <string>

namespace murrex {

struct TalkMsgObject {
    uint64_t msgid { 0 };
    std::optional<std::string> fromName;
    std::optional<std::string> toName;
    std::optional<std::string> fromID;
    int64_t tick { 0 };
    int64_t type { 0 };
    int64_t status { 0 };
    uint32_t clusterID { 0 };
    // Empty when the body is not valid UTF-8.
    std::optional<std::string> msg;
    int32_t sceneID { 0 };

    // Fields stay empty; setTalkMsg fills them.
    static TalkMsgObject initWithTalkMsg(const TalkMsg*) { return {}; }
    void setTalkMsg(const TalkMsg& record);
};

// The text of a fixed field when it is valid UTF-8.
std::optional<std::string> utf8FieldText(std::string_view field);

}
