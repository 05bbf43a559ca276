/*
 * Copies a TalkMsg record into an object, passing each text through a UTF-8 check, so that one
 * damaged text becomes an empty optional while the other fields still arrive.
 */
#include "Classes/chat/messages/TalkMsgObject.h"

#include "Classes/common/FixedText.h"

#include <unicode/utf8.h>

namespace murrex {

std::optional<std::string> utf8FieldText(std::string_view field)
{
    const auto* s = reinterpret_cast<const uint8_t*>(field.data());
    int32_t length = int32_t(field.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT moves i past the sequence itself and sets c negative for an ill-formed one.
        U8_NEXT(s, i, length, c);
        if (c < 0)
            return std::nullopt;
    }
    return std::string(field);
}

void TalkMsgObject::setTalkMsg(const TalkMsg& record)
{
    fromID = utf8FieldText(fixedText(record.fromId));
    fromName = utf8FieldText(fixedText(record.from));
    toName = utf8FieldText(fixedText(record.to));
    msg = utf8FieldText(fixedText(record.body));
    clusterID = record.clusterId;
    msgid = record.msgId;
    tick = record.tick;
    status = record.status;
    type = record.type;
    sceneID = record.sceneId;
}

}
