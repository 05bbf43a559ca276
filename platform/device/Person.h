// One person of the address book.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace murrex::platform {

// Labels of phone numbers, as the address book names them.
namespace PhoneLabel {
inline constexpr const char* Mobile = "mobile";
inline constexpr const char* IPhone = "iPhone";
inline constexpr const char* Main = "main";
inline constexpr const char* Home = "home";
inline constexpr const char* Work = "work";
inline constexpr const char* HomeFax = "home fax";
inline constexpr const char* WorkFax = "work fax";
inline constexpr const char* OtherFax = "other fax";
inline constexpr const char* Pager = "pager";
inline constexpr const char* Other = "other";
}

struct LabeledValue {
    std::string label;
    std::string value;
    bool operator==(const LabeledValue&) const = default;
};

struct Person {
    // Given by the address book when the person is added; never reused.
    int32_t recordId { 0 };
    std::string firstName;
    std::string lastName;
    std::string organization;
    std::string note;
    std::vector<LabeledValue> phones; // in the person's order
    std::vector<LabeledValue> emails;
    // Picture bytes (JPEG or PNG); empty when there is none.
    std::string photo;

    bool operator==(const Person&) const = default;
};

}
