// Constants the stand-in service shares with the client: byte masks, digest
// salts, request-signing constants, the address scrambler.
//
// The IM, relay and web-API constants come from the client's own headers
// (Classes/im/ImWireConstants.h, Classes/calls/control/VoipWireConstants.h,
// Classes/webapi/SigningConstants.h), so
// both ends read the same keys with the same defaults; the few constants no
// client header carries yet are declared here under keys of the same style.
// Everything else on the wire is coded independently on this side.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace murrex::testing {

namespace wire {

// Sign-up requests signed outside the endpoint families: user/register.php
// md5(number + password + allowed + stamp + K), K of 7 characters, and
// user/sms_verify.php md5(code + stamp + K), K of 9 characters.
inline constexpr std::string_view kSignRegisterKey = "sign.register";
inline constexpr std::string_view kSignRegisterDefault = "rg5mx0q";
inline constexpr std::string_view kSignSmsVerifyKey = "sign.smsVerify";
inline constexpr std::string_view kSignSmsVerifyDefault = "sv3mx9k2p";

}

uint8_t imTcpMask();
std::array<uint8_t, 2> imUdpMasks();
uint8_t voipMask();
// "Password" of MakeCall: prefix + md5(password) + suffix.

// md5(prefix + password + suffix) of the IM login.
std::string imPasswordDigest(std::string_view password);
std::string voipPasswordDigest(std::string_view password);
// md5(prefix + account + password + suffix) of the HTTP login.
std::string httpLoginDigest(std::string_view account, std::string_view password);
// md5(account + salt + version + salt) of the distributor request.
std::string distributorSignature(std::string_view account, std::string_view version);

// The signing constants of the sign-up and sign-in requests served here.
std::string registrationCodeConstant();
std::string registrationVerifyConstant();
std::string voiceCodeConstant();
std::string registerConstant();
std::string smsVerifyConstant();

// The distributor's address scrambling: the real a.b.c.d travels as
// (b + k).(d - k).a.c, each number modulo 256. A text that is not four
// dotted numbers gives "0.0.0.0".
std::string scrambleIp(std::string_view dotted);
std::string unscrambleIp(std::string_view dotted);

}
