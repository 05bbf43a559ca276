// Values the IM client shares with the service: byte masks, the password
// digest's framing, the distributor's salt, the address scrambling and the
// built-in servers.
//
// Each value has a default here and can be overridden through the service
// configuration file (Classes/common/ServiceConfig.h). The stand-in service
// includes this header, so both ends read the same keys.
#pragma once

#include "Classes/common/ServiceConfig.h"

#include <cstdint>
#include <string>

namespace murrex::im {

// Keys of the service configuration.
inline constexpr const char* kTcpMaskKey = "im.tcp_mask";
inline constexpr const char* kUdpMask0Key = "im.udp_mask0";
inline constexpr const char* kUdpMask1Key = "im.udp_mask1";
inline constexpr const char* kPasswordPrefixKey = "im.password_prefix";
inline constexpr const char* kPasswordSuffixKey = "im.password_suffix";
inline constexpr const char* kDistributorSaltKey = "im.distributor_salt";
inline constexpr const char* kDistributorBaseKey = "im.distributor_base";
// The distributor sends a.b.c.d as (b+k).(d-k).a.c, each number mod 256.
inline constexpr const char* kIpScrambleOffsetKey = "im.ip_scramble_offset";
inline constexpr const char* kBuiltinImHostKey[2] = { "im.builtin_host1", "im.builtin_host2" };
inline constexpr const char* kBuiltinVoipHostKey[4] = { "voip.builtin_host1", "voip.builtin_host2", "voip.builtin_host3", "voip.builtin_host4" };

// Defaults.
inline constexpr uint8_t kDefaultTcpMask = 0x5A;
inline constexpr uint8_t kDefaultUdpMask0 = 0x3C;
inline constexpr uint8_t kDefaultUdpMask1 = 0xA5;
inline constexpr const char* kDefaultPasswordPrefix = "m";
inline constexpr const char* kDefaultPasswordSuffix = "rx#9";
inline constexpr const char* kDefaultDistributorSalt = "Mx7q";
inline constexpr const char* kDefaultDistributorBase = "http://dist.murrex.net/";
inline constexpr int kDefaultIpScrambleOffset = 7;
inline constexpr const char* kDefaultBuiltinImHost[2] = { "im1.murrex.net", "im2.murrex.net" };
inline constexpr const char* kDefaultBuiltinVoipHost[4] = { "voip1.murrex.net", "voip2.murrex.net", "voip3.murrex.net", "voip4.murrex.net" };

inline constexpr int kBuiltinImUdpPort = 8056;
inline constexpr int kBuiltinImTcpPort = 8080;
inline constexpr int kBuiltinVoipPort = 8093;
inline constexpr const char* kDistributorPath = "distributer/abc.php";
// The end mark of every protocol message.
inline constexpr const char* kImEndMark = "\r\n\r\n";

inline uint8_t imTcpMask() { return static_cast<uint8_t>(serviceConfigInt(kTcpMaskKey, kDefaultTcpMask)); }
inline uint8_t imUdpMask0() { return static_cast<uint8_t>(serviceConfigInt(kUdpMask0Key, kDefaultUdpMask0)); }
inline uint8_t imUdpMask1() { return static_cast<uint8_t>(serviceConfigInt(kUdpMask1Key, kDefaultUdpMask1)); }
inline std::string imPasswordPrefix() { return serviceConfigString(kPasswordPrefixKey, kDefaultPasswordPrefix); }
inline std::string imPasswordSuffix() { return serviceConfigString(kPasswordSuffixKey, kDefaultPasswordSuffix); }
inline std::string imDistributorSalt() { return serviceConfigString(kDistributorSaltKey, kDefaultDistributorSalt); }
inline std::string imDistributorBase() { return serviceConfigString(kDistributorBaseKey, kDefaultDistributorBase); }
inline int imIpScrambleOffset() { return static_cast<int>(serviceConfigInt(kIpScrambleOffsetKey, kDefaultIpScrambleOffset)); }
inline std::string imBuiltinImHost(int i) { return serviceConfigString(kBuiltinImHostKey[i], kDefaultBuiltinImHost[i]); }
inline std::string imBuiltinVoipHost(int i) { return serviceConfigString(kBuiltinVoipHostKey[i], kDefaultBuiltinVoipHost[i]); }

}
