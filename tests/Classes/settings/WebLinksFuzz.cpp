// Fuzz target for what the web pages and sharing read from outside: link
// texts tapped in service pages and banners (the link actions' decision,
// the public page's "ui_gotoweb" link), the share texts of a link
// ("title=..&body=..&url=..") and the share configuration the service sends.
//
// Built against libFuzzer when its runtime is installed; CTest runs it for
// a bounded number of inputs from the seed corpus in tests/data/web-links-fuzz.
#include "Classes/settings/ShareObject.h"
#include "Classes/shell/URLRedirect.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

using namespace murrex;

namespace {

platform::PlistValue toPlist(const nlohmann::json& json, int depth)
{
    if (depth > 8)
        return {};
    if (json.is_object()) {
        platform::PlistValue::Dictionary d;
        for (auto& [key, value] : json.items())
            d[key] = toPlist(value, depth + 1);
        return platform::PlistValue(std::move(d));
    }
    if (json.is_string())
        return platform::PlistValue(json.get<std::string>());
    if (json.is_number_integer())
        return platform::PlistValue(json.get<int64_t>());
    if (json.is_number())
        return platform::PlistValue(json.get<double>());
    return {};
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    InAppLinkDecision page = decideInAppLink(input);
    if (page.kind == InAppLinkDecision::Kind::OpenOutside || page.kind == InAppLinkDecision::Kind::ServicePage) {
        if (!isWebAddress(page.argument))
            __builtin_trap(); // only web addresses ever leave a page
    }
    for (int callType : { 1, 3, 6 })
        decideBannerLink(input, callType);
    ShareObject row;
    ShareObject::toShareObjFromNSString(input, row);
    auto json = nlohmann::json::parse(input, nullptr, false);
    if (json.is_object()) {
        auto plist = toPlist(json, 0);
        if (auto* d = plist.dictionary()) {
            ShareAdapter adapter;
            auto rows = adapter.dicToArray(*d);
            ShareAdapter::arrayRemoveSNS(rows);
        }
    }
    return 0;
}
