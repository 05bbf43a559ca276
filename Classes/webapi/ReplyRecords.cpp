// Reply records.
#include "Classes/webapi/ReplyRecords.h"

#include "Classes/webapi/XmlReply.h"

namespace murrex {

void fillReturnVal(return_val& record, std::string_view body, bool withName)
{
    record.ret = xmlTagInt(body, "retVal", -1);
    record.cmd = xmlTagInt(body, "cmd", 0);
    // Without withName, special keeps what the record held before, so a reused record is not
    // cleared of an earlier name.
    if (withName)
        record.special = body.empty() ? std::string() : xmlTag(body, "name");
    record.msg = body.empty() ? std::string(kNetworkFailedText) : xmlTag(body, "msg");
}

}
