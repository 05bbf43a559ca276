// Number attribution: where a telephone number belongs. Mainland mobile
// numbers by their 7-digit prefix (province, city, carrier) from the prefix
// file "tempstring"; fixed-line numbers by area code; international numbers
// ("00...") by country; the service assistant by name. Recent answers go to
// four user-default slots so typing a number digit by digit does not repeat
// the search.
//
// The prefix file: N entries of 8 bytes (int32 prefix, int16 area id),
// sorted; M city records of 34 bytes (int16 area id, province and city in
// "@"-padded UTF-8, int16 area code without its trunk 0); a 28-byte trailer
// with N and M. Everything little-endian. A file whose trailer claims more
// than it holds is read as empty.
#pragma once

#include "platform/foundation/UserDefaults.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace murrex {

inline constexpr const char* kLocalNumber = "本地号码";

class CallNumHome {
public:
    // Reads the bundled prefix file.
    explicit CallNumHome(platform::UserDefaults& defaults);
    CallNumHome(platform::UserDefaults& defaults, std::string prefixFile);
    ~CallNumHome();
    CallNumHome(const CallNumHome&) = delete;
    CallNumHome& operator=(const CallNumHome&) = delete;

    // The instance made last and still alive, or nullptr.
    static CallNumHome* shared();

    // 1 mainland mobile, 0 digits (fixed, international, short), -1 other.
    static int checkPhoneNumber(std::string_view number);
    std::string phoneNumberAttributionTo(std::string_view number);
    std::string GetAddressOfChinaMobileNumber(std::string_view number);
    static std::string GetPhoneBusiness(std::string_view number, bool shortName);
    int GetAreaIdByNumber(int32_t value) const;
    std::string GetCallHomeLocal(int32_t value, bool hengGang) const;
    std::string GetCallHomeByNum(std::string_view number);
    std::string GetFixedTelephoneHome(std::string_view number);
    std::string GetCountryNameByPhoneNum(std::string_view number);
    std::string GetFixedTelephoneHomeOrCountryArea(std::string_view number);
    static std::string thereAreaCode(std::string_view number);
    size_t cityCount() const { return m_array.size(); }

private:
    struct City {
        int16_t areaId;
        std::string province;
        std::string cityName;
        int16_t areaCode;
    };
    void Load(std::string file);
    void store(int slot, std::string_view number, const std::string& answer);

    platform::UserDefaults& m_defaults;
    std::string m_reader;
    size_t m_prefixCount { 0 };
    std::vector<City> m_array; // reverse of the file's order
    std::recursive_mutex m_lock;
    std::pair<std::string, std::string> m_mobileResult, m_fixResult, m_otherResult;
};

}
