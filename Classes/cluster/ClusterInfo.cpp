// Group records and the packed member list.
#include "Classes/cluster/ClusterInfo.h"

#include "Classes/webapi/Base64.h"

#include <cstdlib>

namespace murrex {

// Builds member records and turns a member list into one text and back, for storage in a single
// column. Packing joins four fields per member with '#' and ends each member with ','; unpacking
// splits on the same two characters and then undoes the escapes, so escapeField and unescapeField
// must change together.
ClusterMember makeClusterMember(std::string_view username, std::string_view name, std::string_view faceUrl, uint32_t userid)
{
    ClusterMember m;
    setFixedText(m.username, username);
    setFixedText(m.name, name);
    setFixedText(m.faceUrl, faceUrl);
    m.userid = userid;
    return m;
}

namespace {

std::string escapeField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // '%' is escaped as well, so a literal "%23" in a name is stored as "%2523" and doesn't
        // come back as '#'.
        if (c == '%')
            out += "%25";
        else if (c == '#')
            out += "%23";
        else if (c == ',')
            out += "%2C";
        else
            out += c;
    }
    return out;
}

std::string unescapeField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the '%'. Other sequences, such as "%20" in a face address,
        // pass through unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            std::string_view code = text.substr(i + 1, 2);
            if (code == "25" || code == "23" || code == "2C" || code == "2c") {
                out += code == "25" ? '%' : code == "23" ? '#' : ',';
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = text.find(separator, start);
        // The parts are views into text, which must outlive them. "a,b," gives "a", "b" and an
        // empty last part.
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

}

std::string packClusterMembers(const std::vector<ClusterMember>& members)
{
    std::string out;
    for (const auto& m : members) {
        out += escapeField(fixedText(m.username));
        out += '#';
        // Base64 text contains neither '#' nor ',', so the name needs no escaping.
        out += base64EncodeString(fixedText(m.name));
        out += '#';
        out += escapeField(fixedText(m.faceUrl));
        out += '#';
        out += std::to_string(m.userid);
        out += ',';
    }
    return out;
}

std::vector<ClusterMember> unpackClusterMembers(std::string_view packed)
{
    std::vector<ClusterMember> members;
    for (std::string_view piece : split(packed, ',')) {
        auto parts = split(piece, '#');
        // Skips the empty piece after the last comma, and any piece without exactly four fields,
        // while the other members are still read.
        if (parts.size() != 4)
            continue;
        // A name that can't be decoded becomes empty; the member is kept.
        std::string name = base64DecodeString(parts[1]).value_or(std::string());
        uint32_t userid = uint32_t(std::strtoul(std::string(parts[3]).c_str(), nullptr, 10));
        members.push_back(makeClusterMember(unescapeField(parts[0]), name, unescapeField(parts[2]), userid));
    }
    return members;
}

}
