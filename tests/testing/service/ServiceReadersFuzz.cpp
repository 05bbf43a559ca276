// Fuzz target of the stand-in service's readers of client bytes: the HTTP
// request header block with its query and form values, and the IM header
// message; and of its own ports file, which a start reads back. The first
// byte picks the reader.
#include "testing/service/HeaderMessage.h"
#include "testing/service/HttpServer.h"
#include "testing/service/Service.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace murrex::testing;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 3 == 2) {
        (void)Service::portsFromJson(input);
        return 0;
    }
    if (data[0] % 3 == 1) {
        if (auto message = HeaderMessage::parse(input)) {
            (void)message->type();
            (void)message->value("Sender");
            (void)message->has("Receiver");
        }
        return 0;
    }
    HttpRequest request;
    bool keepAlive = false;
    if (parseHttpRequestHeader(input, request, keepAlive) == 200) {
        (void)parseQuery(request.query);
        (void)percentDecode(request.path, false);
    }
    (void)parseQuery(std::string(input));
    return 0;
}
