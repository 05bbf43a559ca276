// Fuzz target of the stand-in service's readers behind sign-up and
// profile completion: the texts phones hand in through the SMS inbox and
// the multipart bodies of uploads (the head image's "pic" part among them).
// The first byte picks the reader.
#include "testing/service/FormParts.h"
#include "testing/service/SmsInbox.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex::testing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        if (auto sms = parseInboxSms(input)) {
            (void)sms->from.size();
            for (const auto& to : sms->to)
                (void)to.size();
        }
        return 0;
    }
    // The content type's boundary comes first, up to a line break.
    size_t cut = input.find('\n');
    std::string type = "multipart/form-data; boundary=" + input.substr(0, cut);
    std::string body = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    if (auto parts = parseMultipart(body, type))
        for (const auto& part : *parts)
            (void)(part.name.size() + part.fileName.size() + part.value.size());
    return 0;
}
