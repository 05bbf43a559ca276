// Constants the stand-in service shares with the client: byte masks, digest
// salts, request-signing constants, the address scrambler.
//
// Every value is read through the shared service configuration, under the
// same key and with the same default as the client uses, so a
// "service-config.json" that changes one changes both ends at once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace murrex::testing {

// Configuration keys and their defaults.
namespace wire {

// IM transport: one mask byte over TCP; two alternating ones over UDP
// (the first at even positions, the second at odd ones).
inline constexpr std::string_view kImTcpMaskKey = "im.tcp_mask";
inline constexpr int kImTcpMaskDefault = 0x37;
inline constexpr std::string_view kImUdpMask0Key = "im.udp_mask0";
inline constexpr int kImUdpMask0Default = 0x4D;
inline constexpr std::string_view kImUdpMask1Key = "im.udp_mask1";
inline constexpr int kImUdpMask1Default = 0x72;

// IM login: "Password" = md5(prefix + password + suffix), prefix one
// character, suffix four.
inline constexpr std::string_view kImPasswordPrefixKey = "im.pwd_prefix";
inline constexpr std::string_view kImPasswordPrefixDefault = "m";
inline constexpr std::string_view kImPasswordSuffixKey = "im.pwd_suffix";
inline constexpr std::string_view kImPasswordSuffixDefault = "x#7q";

// VoIP relay link: one mask byte both ways; "Password" of MakeCall =
// md5(prefix + password + suffix), prefix one character, suffix four.
inline constexpr std::string_view kVoipMaskKey = "voip.mask";
inline constexpr int kVoipMaskDefault = 0x29;
inline constexpr std::string_view kVoipPasswordPrefixKey = "voip.pwd_prefix";
inline constexpr std::string_view kVoipPasswordPrefixDefault = "v";
inline constexpr std::string_view kVoipPasswordSuffixKey = "voip.pwd_suffix";
inline constexpr std::string_view kVoipPasswordSuffixDefault = "r!9k";

// HTTP login "pwd" = md5(prefix + account + password + suffix), prefix 14
// characters, suffix 3.
inline constexpr std::string_view kHttpLoginPrefixKey = "http.login_prefix";
inline constexpr std::string_view kHttpLoginPrefixDefault = "mx.login.salt.";
inline constexpr std::string_view kHttpLoginSuffixKey = "http.login_suffix";
inline constexpr std::string_view kHttpLoginSuffixDefault = "#9z";

// Distributor request signature = md5(account + salt + version text).
inline constexpr std::string_view kDistributorSaltKey = "distributor.salt";
inline constexpr std::string_view kDistributorSaltDefault = "#mx.dist#";

// Address scrambler of the distributor: for the real address r0.r1.r2.r3
// the scrambled text carries at position kIpOrder[i] the number
// (r_i + kIpOffset[i]) mod 256. Configured as "2,0,3,1" and "3,0,7,1".
inline constexpr std::string_view kIpOrderKey = "distributor.ip_order";
inline constexpr std::string_view kIpOrderDefault = "2,0,3,1";
inline constexpr std::string_view kIpOffsetKey = "distributor.ip_offset";
inline constexpr std::string_view kIpOffsetDefault = "3,0,7,1";

// Request-signing constants of the web API, one per endpoint family
// ("sign.<family>").
inline constexpr std::string_view kSignRegistrationCodeKey = "sign.registration_code"; // usernew/reg_send_code.php, 11
inline constexpr std::string_view kSignRegistrationCodeDefault = "rc7.mx-k2q";
inline constexpr std::string_view kSignRegistrationVerifyKey = "sign.registration_verify"; // usernew/verify.php, 13
inline constexpr std::string_view kSignRegistrationVerifyDefault = "rv9.mx-v3rfy";
inline constexpr std::string_view kSignRegisterKey = "sign.register"; // user/register.php, 7
inline constexpr std::string_view kSignRegisterDefault = "rg5mx0q";
inline constexpr std::string_view kSignVoiceCodeKey = "sign.voice_code"; // user/login_send_rcode.php, 8
inline constexpr std::string_view kSignVoiceCodeDefault = "vc83mx21";
inline constexpr std::string_view kSignSmsVerifyKey = "sign.sms_verify"; // user/sms_verify.php, 9
inline constexpr std::string_view kSignSmsVerifyDefault = "sv3mx9k2p";

}

uint8_t imTcpMask();
std::array<uint8_t, 2> imUdpMasks();
uint8_t voipMask();

std::string imPasswordDigest(std::string_view password);
std::string voipPasswordDigest(std::string_view password);
std::string httpLoginDigest(std::string_view account, std::string_view password);
std::string distributorSignature(std::string_view account, std::string_view version);
// A signing constant by its configuration key and default.
std::string signingConstant(std::string_view key, std::string_view defaultValue);

// The distributor's address scrambling and its inverse; a text that is not
// four dotted numbers gives "0.0.0.0".
std::string scrambleIp(std::string_view dotted);
std::string unscrambleIp(std::string_view dotted);

}
