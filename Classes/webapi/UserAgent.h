// The application's User-Agent and version texts.
#pragma once

#include "Classes/webapi/DeviceFacts.h"

#include <string>
#include <string_view>

namespace murrex {

// "00:00:00:00:00": the device address of requests that ask for one.
std::string deviceMacAddress();
// "iPhone(<short version>)": the ver value of requests.
std::string platformVersionTag();
// "V<short version>".
std::string appVersionString();
// "Mozilla/5.0 (model; OS/version; zh-cn; Branchs name; UNPB;) Version/V…
// Device/640*1136 Ca/8"; Device reads "640*920" on any screen other than
// 640 x 1136 pixels.
std::string userAgentString();
std::string userAgentString(const DeviceFacts& facts);

// Compares version texts ("V6.3.3", "6.10") number by number, so "V10.0"
// is above "V6.3.3"; a missing part counts as 0. Negative, 0 or positive.
int compareVersionTexts(std::string_view a, std::string_view b);

}
