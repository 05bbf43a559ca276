/*
 * Gives the service the masks, salts and signing constants it must share with the client, mostly
 * by forwarding to the client's own headers, and builds the digests and scrambled addresses made
 * from them. Nothing is cached here: each call asks for its constant again. The address functions
 * parse with dottedParts(), reorder and shift the four numbers, and write them with dottedText().
 */
#include "testing/service/WireConstants.h"

#include "Classes/calls/control/VoipWireConstants.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/webapi/SigningConstants.h"
#include "testing/service/Digest.h"

#include <charconv>
#include <optional>

namespace murrex::testing {

namespace {

std::optional<std::array<int, 4>> dottedParts(std::string_view dotted)
{
    std::array<int, 4> parts {};
    size_t start = 0;
    for (size_t i = 0; i < 4; ++i) {
        // The last piece runs to the end of the text, so "1.2.3.4.5" leaves "4.5", which
        // from_chars does not read to its end, and the text is refused.
        size_t end = i < 3 ? dotted.find('.', start) : dotted.size();
        if (end == std::string_view::npos)
            return std::nullopt;
        std::string_view piece = dotted.substr(start, end - start);
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), parts[i]);
        if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size() || parts[i] < 0 || parts[i] > 255)
            return std::nullopt;
        start = end + 1;
    }
    return parts;
}

std::string dottedText(int a, int b, int c, int d)
{
    // C++ keeps the sign of a remainder, so 256 is added before the second one: -5 becomes 251.
    auto wrap = [](int v) { return std::to_string((v % 256 + 256) % 256); };
    return wrap(a) + "." + wrap(b) + "." + wrap(c) + "." + wrap(d);
}

}

uint8_t imTcpMask() { return im::imTcpMask(); }

std::array<uint8_t, 2> imUdpMasks() { return { im::imUdpMask0(), im::imUdpMask1() }; }

uint8_t voipMask() { return calls::voipMask(); }

std::string imPasswordDigest(std::string_view password)
{
    return md5Hex(im::imPasswordPrefix() + std::string(password) + im::imPasswordSuffix());
}

// Only the password is hashed here; prefix and suffix stay readable around the digest, unlike in
// imPasswordDigest().
std::string voipPasswordDigest(std::string_view password)
{
    return calls::voipPasswordPrefix() + md5Hex(password) + calls::voipPasswordSuffix();
}

std::string httpLoginDigest(std::string_view account, std::string_view password)
{
    return md5Hex(signingSecret(SigningSecret::LoginSaltPrefix) + std::string(account) + std::string(password)
        + signingSecret(SigningSecret::LoginSaltSuffix));
}

std::string distributorSignature(std::string_view account, std::string_view version)
{
    std::string salt = im::imDistributorSalt();
    return md5Hex(std::string(account) + salt + std::string(version) + salt);
}

std::string registrationCodeConstant() { return signingConstant(SignFamily::RegistrationCode); }

std::string registrationVerifyConstant() { return signingConstant(SignFamily::RegistrationVerify); }

std::string voiceCodeConstant() { return signingConstant(SignFamily::VoiceCode); }

std::string registerConstant() { return serviceConfigString(wire::kSignRegisterKey, wire::kSignRegisterDefault); }

std::string smsVerifyConstant() { return serviceConfigString(wire::kSignSmsVerifyKey, wire::kSignSmsVerifyDefault); }

std::string scrambleIp(std::string_view dotted)
{
    auto r = dottedParts(dotted);
    if (!r)
        return "0.0.0.0";
    int k = im::imIpScrambleOffset();
    return dottedText((*r)[1] + k, (*r)[3] - k, (*r)[0], (*r)[2]);
}

std::string unscrambleIp(std::string_view dotted)
{
    auto s = dottedParts(dotted);
    if (!s)
        return "0.0.0.0";
    int k = im::imIpScrambleOffset();
    return dottedText((*s)[2], (*s)[0] - k, (*s)[3], (*s)[1] + k);
}

}
