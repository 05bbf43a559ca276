#include "testing/service/WireConstants.h"

#include "Classes/common/ServiceConfig.h"
#include "Classes/im/ImWireConstants.h"
#include "Classes/webapi/SigningConstants.h"
#include "testing/service/Digest.h"

#include <charconv>
#include <optional>
#include <vector>

namespace murrex::testing {

namespace {

std::vector<int> parseNumbers(std::string_view text, char separator)
{
    std::vector<int> numbers;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view piece = text.substr(start, end - start);
        while (!piece.empty() && piece.front() == ' ')
            piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ')
            piece.remove_suffix(1);
        int value = 0;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (piece.empty() || ec != std::errc() || ptr != piece.data() + piece.size())
            return {};
        numbers.push_back(value);
        start = end + 1;
    }
    return numbers;
}

struct Scrambler {
    std::array<int, 4> order { 2, 0, 3, 1 };
    std::array<int, 4> offset { 3, 0, 7, 1 };
};

// A configured order that is not a permutation of 0..3 would lose
// addresses; the defaults stand in for it.
Scrambler scrambler()
{
    Scrambler s;
    auto order = parseNumbers(im::imIpOrder(), ',');
    auto offset = parseNumbers(im::imIpOffset(), ',');
    if (order.size() == 4) {
        std::array<bool, 4> seen {};
        bool permutation = true;
        for (int i : order) {
            if (i < 0 || i > 3 || seen[static_cast<size_t>(i)])
                permutation = false;
            else
                seen[static_cast<size_t>(i)] = true;
        }
        if (permutation)
            std::copy(order.begin(), order.end(), s.order.begin());
    }
    if (offset.size() == 4)
        std::copy(offset.begin(), offset.end(), s.offset.begin());
    return s;
}

std::optional<std::array<int, 4>> dottedParts(std::string_view dotted)
{
    auto numbers = parseNumbers(dotted, '.');
    if (numbers.size() != 4)
        return std::nullopt;
    std::array<int, 4> parts {};
    for (size_t i = 0; i < 4; ++i) {
        if (numbers[i] < 0 || numbers[i] > 255)
            return std::nullopt;
        parts[i] = numbers[i];
    }
    return parts;
}

std::string dottedText(const std::array<int, 4>& parts)
{
    auto wrap = [](int v) { return std::to_string((v % 256 + 256) % 256); };
    return wrap(parts[0]) + "." + wrap(parts[1]) + "." + wrap(parts[2]) + "." + wrap(parts[3]);
}

}

uint8_t imTcpMask() { return im::imTcpMask(); }

std::array<uint8_t, 2> imUdpMasks() { return { im::imUdpMask0(), im::imUdpMask1() }; }

uint8_t voipMask() { return static_cast<uint8_t>(serviceConfigInt(wire::kVoipMaskKey, wire::kVoipMaskDefault) & 0xFF); }

std::string imPasswordDigest(std::string_view password)
{
    return md5Hex(im::imPasswordPrefix() + std::string(password) + im::imPasswordSuffix());
}

std::string voipPasswordDigest(std::string_view password)
{
    return md5Hex(serviceConfigString(wire::kVoipPasswordPrefixKey, wire::kVoipPasswordPrefixDefault)
        + std::string(password) + serviceConfigString(wire::kVoipPasswordSuffixKey, wire::kVoipPasswordSuffixDefault));
}

std::string httpLoginDigest(std::string_view account, std::string_view password)
{
    return md5Hex(signingSecret(SigningSecret::LoginSaltPrefix) + std::string(account) + std::string(password)
        + signingSecret(SigningSecret::LoginSaltSuffix));
}

std::string distributorSignature(std::string_view account, std::string_view version)
{
    return md5Hex(std::string(account) + im::imDistributorSalt() + std::string(version));
}

std::string registrationCodeConstant() { return signingConstant(SignFamily::RegistrationCode); }

std::string registrationVerifyConstant() { return signingConstant(SignFamily::RegistrationVerify); }

std::string voiceCodeConstant() { return signingConstant(SignFamily::VoiceCode); }

std::string registerConstant() { return serviceConfigString(wire::kSignRegisterKey, wire::kSignRegisterDefault); }

std::string smsVerifyConstant() { return serviceConfigString(wire::kSignSmsVerifyKey, wire::kSignSmsVerifyDefault); }

std::string scrambleIp(std::string_view dotted)
{
    auto real = dottedParts(dotted);
    if (!real)
        return "0.0.0.0";
    Scrambler s = scrambler();
    std::array<int, 4> out {};
    for (size_t i = 0; i < 4; ++i)
        out[static_cast<size_t>(s.order[i])] = (*real)[i] + s.offset[i];
    return dottedText(out);
}

std::string unscrambleIp(std::string_view dotted)
{
    auto scrambled = dottedParts(dotted);
    if (!scrambled)
        return "0.0.0.0";
    Scrambler s = scrambler();
    std::array<int, 4> out {};
    for (size_t i = 0; i < 4; ++i)
        out[i] = (*scrambled)[static_cast<size_t>(s.order[i])] - s.offset[i];
    return dottedText(out);
}

}
