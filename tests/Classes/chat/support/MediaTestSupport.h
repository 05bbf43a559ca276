// What the chat media end-to-end tests share: a generated photo and a demo
// murrex-service on 127.0.0.1 that the web calls and the IM distributor of
// the run point at.
#pragma once

#include "Classes/common/ServiceConfig.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/webapi/HttpSync.h"
#include "platform/ui/Image.h"
#include "testing/service/Service.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace murrex::test {

// A w x h gradient: compresses like a photo, never like a flat picture.
inline platform::ui::Image photo(int w, int h)
{
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | uint32_t((x * 255 / w) << 16) | uint32_t((y * 255 / h) << 8) | 0x40u;
    return platform::ui::Image::fromPixels(w, h, px, 1.0);
}

// Starts the service with the demo accounts and points the distributor and
// every web host at it; false with the reason in error.
inline bool startDemoMediaService(testing::Service& service, std::string* error)
{
    resetServiceConfig();
    setServiceConfigValue("host.relayName", "");
    testing::ServiceOptions options;
    options.hosts = { "127.0.0.1" };
    options.seedDemo = true;
    if (!service.start(options, error))
        return false;
    std::string base = "http://127.0.0.1:" + std::to_string(service.ports().http);
    setServiceConfigValue(im::kDistributorBaseKey, base + "/");
    for (const char* key : { "host.application", "host.secondApplication", "host.addressed", "host.directory" })
        setServiceConfigValue(key, base);
    setHttpReplyPause(std::chrono::milliseconds(0));
    return true;
}

}
