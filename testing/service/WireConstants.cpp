#include "testing/service/WireConstants.h"

#include "Classes/common/ServiceConfig.h"
#include "testing/service/Digest.h"

#include <charconv>
#include <vector>

namespace murrex::testing {

namespace {

uint8_t configByte(std::string_view key, int defaultValue)
{
    return static_cast<uint8_t>(serviceConfigInt(key, defaultValue) & 0xFF);
}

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
    auto order = parseNumbers(serviceConfigString(wire::kIpOrderKey, wire::kIpOrderDefault), ',');
    auto offset = parseNumbers(serviceConfigString(wire::kIpOffsetKey, wire::kIpOffsetDefault), ',');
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
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "."
        + std::to_string(parts[3]);
}

}

uint8_t imTcpMask() { return configByte(wire::kImTcpMaskKey, wire::kImTcpMaskDefault); }

std::array<uint8_t, 2> imUdpMasks()
{
    return { configByte(wire::kImUdpMask0Key, wire::kImUdpMask0Default),
        configByte(wire::kImUdpMask1Key, wire::kImUdpMask1Default) };
}

uint8_t voipMask() { return configByte(wire::kVoipMaskKey, wire::kVoipMaskDefault); }

std::string imPasswordDigest(std::string_view password)
{
    return md5Hex(serviceConfigString(wire::kImPasswordPrefixKey, wire::kImPasswordPrefixDefault) + std::string(password)
        + serviceConfigString(wire::kImPasswordSuffixKey, wire::kImPasswordSuffixDefault));
}

std::string voipPasswordDigest(std::string_view password)
{
    return md5Hex(serviceConfigString(wire::kVoipPasswordPrefixKey, wire::kVoipPasswordPrefixDefault)
        + std::string(password) + serviceConfigString(wire::kVoipPasswordSuffixKey, wire::kVoipPasswordSuffixDefault));
}

std::string httpLoginDigest(std::string_view account, std::string_view password)
{
    return md5Hex(serviceConfigString(wire::kHttpLoginPrefixKey, wire::kHttpLoginPrefixDefault) + std::string(account)
        + std::string(password) + serviceConfigString(wire::kHttpLoginSuffixKey, wire::kHttpLoginSuffixDefault));
}

std::string distributorSignature(std::string_view account, std::string_view version)
{
    return md5Hex(std::string(account) + serviceConfigString(wire::kDistributorSaltKey, wire::kDistributorSaltDefault)
        + std::string(version));
}

std::string signingConstant(std::string_view key, std::string_view defaultValue)
{
    return serviceConfigString(key, defaultValue);
}

std::string scrambleIp(std::string_view dotted)
{
    auto real = dottedParts(dotted);
    if (!real)
        return "0.0.0.0";
    Scrambler s = scrambler();
    std::array<int, 4> out {};
    for (size_t i = 0; i < 4; ++i)
        out[static_cast<size_t>(s.order[i])] = (((*real)[i] + s.offset[i]) % 256 + 256) % 256;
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
        out[i] = (((*scrambled)[static_cast<size_t>(s.order[i])] - s.offset[i]) % 256 + 256) % 256;
    return dottedText(out);
}

}
