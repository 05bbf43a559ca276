// What the service says the account holds and which paid services are on:
// the count reply of "user/getcount_api.php" (Zorbit balance, gold coins,
// growth value, whether advertisement bulletins are received, and one
// "service" element per service or membership), and its reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace murrex {

struct UserProfessionObj {
    bool yellow { false };
    bool red { false };
    bool bule { false };
    bool VIP { false };
    bool showNum { false };  // "touchuan": calls show the own number
    bool onPush { false };   // advertisement bulletins are received
    // Absent when the reply has no such element.
    std::optional<std::string> zorBit; // whole units: the integer part of ten times "msg"
    std::optional<std::string> gold;   // the text before the decimal point
    std::optional<std::string> growup;
};

class UserProfessionXmlParser {
public:
    // The reply read; nullopt unless it reported success ("<retVal>0").
    // What was read before a break in the document stands.
    std::optional<UserProfessionObj> xmlParser_(std::string_view reply);
    // A "<retVal>" of "0" has been read since the parser was made.
    bool success() const { return m_success; }

    // Ten times a balance, cut to a whole number, computed on the decimal
    // text so that no digit is lost; "0" for a text without a leading
    // number.
    static std::string tenfoldWhole(std::string_view balance);

private:
    bool m_success { false };
};

}
