// Values the relay link shares with the VoIP relay: the stream's mask byte
// and the framing of the password digest. Each has a default here and can
// be overridden through the service configuration; the stand-in service
// includes this header, so both ends read the same keys.
#pragma once

#include "Classes/common/ServiceConfig.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace murrex::calls {

inline constexpr std::string_view kVoipMaskKey = "voip.mask";
inline constexpr int kVoipMaskDefault = 0x29;
inline constexpr std::string_view kVoipPasswordPrefixKey = "voip.password_prefix";
inline constexpr std::string_view kVoipPasswordPrefixDefault = "v";
inline constexpr std::string_view kVoipPasswordSuffixKey = "voip.password_suffix";
inline constexpr std::string_view kVoipPasswordSuffixDefault = "r!9k";

inline uint8_t voipMask() { return static_cast<uint8_t>(serviceConfigInt(kVoipMaskKey, kVoipMaskDefault) & 0xFF); }
inline std::string voipPasswordPrefix() { return serviceConfigString(kVoipPasswordPrefixKey, kVoipPasswordPrefixDefault); }
inline std::string voipPasswordSuffix() { return serviceConfigString(kVoipPasswordSuffixKey, kVoipPasswordSuffixDefault); }

}
