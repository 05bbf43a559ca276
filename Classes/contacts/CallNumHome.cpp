/*
 * Finds where a telephone number belongs and keeps recent answers, so that a number typed digit by
 * digit is not searched for anew each time. phoneNumberAttributionTo takes a number of unknown
 * kind: checkPhoneNumber sorts it, the default slots are tried, and only then does a mobile,
 * fixed-line or country search run, whose answer goes to store. The mobile search turns seven
 * digits into an area id through m_reader and the id into a city through m_array, both filled by
 * Load during construction. m_lock is recursive because phoneNumberAttributionTo holds it while
 * calling searches that lock it again.
 */
#include "Classes/contacts/CallNumHome.h"

#include "Classes/contacts/ContactNames.h"
#include "Classes/contacts/CountryTable.inc"
#include "Classes/webapi/PhoneNumber.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace murrex {

namespace contacts {
// extern gives the constant external linkage, which a const at namespace scope lacks by default.
extern const std::string_view kBundledAttributionFile;
}

namespace {

constexpr size_t kEntrySize = 8;
constexpr size_t kCitySize = 34;
constexpr size_t kTrailerSize = 28;
std::atomic<CallNumHome*> g_sharedCallNumHome { nullptr };

// Builds the value byte by byte, so neither alignment nor the host's byte order matters. The casts
// at the end restore the sign: two bytes FF FF give -1, not 65535. The caller must make sure that
// at + width lies inside bytes.
int64_t readInt(std::string_view bytes, size_t at, int width)
{
    uint64_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint64_t { static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]) } << (8 * i);
    if (width == 2)
        return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

// Drops every '@' in the field, not just those at its end.
std::string withoutPadding(std::string_view field)
{
    std::string out;
    for (char c : field) {
        if (c != '@')
            out += c;
    }
    return out;
}

bool allDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}

CallNumHome::CallNumHome(platform::UserDefaults& defaults)
    : CallNumHome(defaults, std::string(contacts::kBundledAttributionFile))
{
}

CallNumHome::CallNumHome(platform::UserDefaults& defaults, std::string prefixFile)
    : m_defaults(defaults)
{
    Load(std::move(prefixFile));
    // Set after Load, so whoever gets the pointer from shared() finds the tables filled.
    g_sharedCallNumHome = this;
}

CallNumHome::~CallNumHome()
{
    // Clears the shared pointer only while it still names this instance; destroying an older one
    // leaves a newer one in place. The exchange needs a variable it may overwrite, hence the local
    // copy.
    CallNumHome* self = this;
    g_sharedCallNumHome.compare_exchange_strong(self, nullptr);
}

CallNumHome* CallNumHome::shared()
{
    return g_sharedCallNumHome;
}

// Keeps the whole file in m_reader, because the prefix entries are searched in place; only the
// city records are unpacked. On a rejected file both counts stay 0 and the mobile lookups find no
// place.
void CallNumHome::Load(std::string file)
{
    m_array.clear();
    m_prefixCount = 0;
    m_reader = std::move(file);
    if (m_reader.size() < kTrailerSize)
        return;
    // The counts sit at fixed distances from the end of the file. With 2 entries and 1 city, the
    // cities start at byte 16 and the file needs at least 16 + 34 + 28 = 78 bytes.
    int64_t n = readInt(m_reader, m_reader.size() - 28, 4);
    int64_t m = readInt(m_reader, m_reader.size() - 16, 4);
    // Trust the trailer only as far as the file reaches.
    if (n < 0 || m < 0 || static_cast<uint64_t>(n) * kEntrySize + static_cast<uint64_t>(m) * kCitySize + kTrailerSize > m_reader.size())
        return;
    m_prefixCount = static_cast<size_t>(n);
    for (size_t i = 0; i < static_cast<size_t>(m); ++i) {
        size_t at = m_prefixCount * kEntrySize + kCitySize * i;
        // Bytes 2 to 7 of a record are not read. The view points into m_reader, and withoutPadding
        // copies what the City keeps.
        std::string_view record(m_reader.data() + at, kCitySize);
        m_array.insert(m_array.begin(), City { static_cast<int16_t>(readInt(record, 0, 2)), withoutPadding(record.substr(8, 9)),
                                           withoutPadding(record.substr(17, 15)), static_cast<int16_t>(readInt(record, 32, 2)) });
    }
}

// Mobile is decided by the first two characters alone: 13, 14, 15 or 18. A number starting with
// 170 therefore counts as plain digits (0), and one starting with "+86" gives -1.
int CallNumHome::checkPhoneNumber(std::string_view number)
{
    if (number.size() < 3)
        return -1;
    if (number[0] == '1' && (number[1] == '3' || number[1] == '4' || number[1] == '5' || number[1] == '8'))
        return 1;
    return allDigits(number.substr(0, 3)) ? 0 : -1;
}

std::string CallNumHome::GetPhoneBusiness(std::string_view number, bool shortName)
{
    static const char* const kTelecom[] = { "133", "142", "144", "146", "148", "149", "153", "180", "181", "189" };
    static const char* const kUnicom[] = { "130", "131", "132", "141", "143", "145", "155", "156", "185", "186" };
    static const char* const kMobile[] = { "134", "135", "136", "137", "138", "139", "140", "147", "150", "151", "152",
        "157", "158", "159", "182", "183", "187", "188" };
    std::string_view key = number.substr(0, 3);
    // The key is a string_view, so the comparison is by text and not by pointer. A number of fewer
    // than three characters matches no entry.
    auto in = [&](const auto& list) { return std::find(std::begin(list), std::end(list), key) != std::end(list); };
    if (in(kTelecom))
        return shortName ? "电信" : "中国电信";
    if (in(kUnicom))
        return shortName ? "联通" : "中国联通";
    if (in(kMobile))
        return shortName ? "移动" : "中国移动";
    return {};
}

int CallNumHome::GetAreaIdByNumber(int32_t value) const
{
    // A halving search over the trailer's entries (the first is a real one).
    size_t low = 0, high = m_prefixCount;
    // The range still in play is [low, high). With 5 entries the first probe is 2; a smaller value
    // leaves [0, 2), a larger one [3, 5). The entries must be sorted by prefix for this to work.
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        int64_t prefix = readInt(m_reader, mid * kEntrySize, 4);
        if (prefix == value)
            return static_cast<int>(readInt(m_reader, mid * kEntrySize + 4, 2));
        if (value < prefix)
            high = mid;
        else
            low = mid + 1;
    }
    // 0 stands for "not found", and GetCallHomeLocal relies on that.
    return 0;
}

std::string CallNumHome::GetCallHomeLocal(int32_t value, bool hengGang) const
{
    int areaId = GetAreaIdByNumber(value);
    if (areaId == 0)
        return {};
    auto it = std::find_if(m_array.begin(), m_array.end(), [&](const City& c) { return c.areaId == areaId; });
    if (it == m_array.end())
        return {};
    // Where province and city carry the same name, it is given once.
    if (it->province == it->cityName)
        return it->province;
    return it->province + (hengGang ? "-" : "") + it->cityName;
}

std::string CallNumHome::GetAddressOfChinaMobileNumber(std::string_view number)
{
    if (!isMobileNumber(number) && number.size() != 11)
        return {};
    if (!allDigits(number.substr(0, 7)))
        return {};
    int32_t v = std::stoi(std::string(number.substr(0, 7)));
    // A prefix missing from the file takes the place of the nearest lower one: after 1381234 comes
    // 1381233, and so on. The walk ends after cityCount() + 1 tries or at zero.
    for (size_t k = 0; k <= m_array.size() && v - static_cast<int32_t>(k) >= 0; ++k) {
        std::string found = GetCallHomeLocal(v - static_cast<int32_t>(k), true);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string CallNumHome::GetCallHomeByNum(std::string_view number)
{
    if (number.size() < 7 || !allDigits(number))
        return {};
    std::lock_guard lock(m_lock);
    std::string key(number.substr(0, 7));
    // An empty cached answer does not count as a hit and is worked out again.
    if (key == m_mobileResult.first && !m_mobileResult.second.empty())
        return m_mobileResult.second;
    int32_t v = std::stoi(key);
    std::string location;
    int32_t tried = v;
    for (size_t k = 0; k <= m_array.size() && v - static_cast<int32_t>(k) >= 0; ++k) {
        tried = v - static_cast<int32_t>(k);
        location = GetCallHomeLocal(tried, false);
        if (!location.empty())
            break;
    }
    std::string answer = location + GetPhoneBusiness(std::to_string(tried), true);
    m_mobileResult = { key, answer };
    return answer;
}

std::string CallNumHome::GetFixedTelephoneHome(std::string_view number)
{
    if (number.size() < 4 || !allDigits(number.substr(1, 3)))
        return {};
    std::lock_guard lock(m_lock);
    // Skips the trunk 0 and takes three digits: 0755 gives 755. Two-digit codes such as 010 are
    // answered by thereAreaCode before phoneNumberAttributionTo comes here.
    std::string key(number.substr(1, 3));
    if (key == m_fixResult.first && !m_fixResult.second.empty())
        return m_fixResult.second;
    int c = std::stoi(key);
    std::string answer;
    // The list runs in reverse file order: the last match is the file's first.
    for (const City& city : m_array) {
        if (city.areaCode == c)
            answer = city.province == city.cityName ? city.province : city.province + city.cityName + "固话";
    }
    m_fixResult = { key, answer };
    return answer;
}

std::string CallNumHome::GetCountryNameByPhoneNum(std::string_view number)
{
    if (number.size() < 2 || ((number[0] == '0') != (number[1] == '0')))
        return {};
    std::lock_guard lock(m_lock);
    // Several countries share the codes 1 and 7, so a short prefix in the cache could answer for a
    // longer one; these numbers go through the table each time.
    bool skipCache = number.starts_with("001") || number.starts_with("007");
    if (!skipCache && !m_otherResult.first.empty() && number.starts_with(m_otherResult.first) && !m_otherResult.second.empty())
        return m_otherResult.second;
    // The first entry whose prefix fits wins, so the table's order matters where one prefix begins
    // another. An entry is split at its first space for the prefix and at its last for the name,
    // whose final character is cut off.
    for (const char* entry : contacts::kCountryArea) {
        std::string_view text(entry);
        std::string_view prefix = text.substr(0, text.find(' '));
        if (!number.starts_with(prefix))
            continue;
        std::string_view last = text.substr(text.rfind(' ') + 1);
        std::string answer(last.substr(0, last.size() - 1));
        m_otherResult = { std::string(prefix), answer };
        return answer;
    }
    return {};
}

std::string CallNumHome::GetFixedTelephoneHomeOrCountryArea(std::string_view number)
{
    if (number == kServiceAssistantNumber)
        return kServiceAssistantName;
    // One leading zero marks an area code; two mark an international number, which goes to the
    // country table along with numbers that have no leading zero.
    if (number.size() >= 2 && number[0] == '0' && number[1] != '0')
        return GetFixedTelephoneHome(number);
    return GetCountryNameByPhoneNum(number);
}

std::string CallNumHome::thereAreaCode(std::string_view number)
{
    static const std::pair<const char*, const char*> kBigCities[] = {
        { "010", "北京市" }, { "022", "天津市" }, { "021", "上海市" }, { "023", "重庆市" },
        { "020", "广州市" }, { "025", "南京市" }, { "028", "成都市" }, { "029", "西安市" },
    };
    if (checkPhoneNumber(number) != 0)
        return {};
    for (auto [code, text] : kBigCities) {
        if (number.substr(0, 3) == code)
            return text;
    }
    return {};
}

// Written to the file by the defaults' own background write: a key press
// on the dial pad never waits on the disk. A slot that already holds this
// prefix and answer is left alone, so that a press that changes nothing
// (each further digit of a long number) writes nothing.
void CallNumHome::store(int slot, std::string_view number, const std::string& answer)
{
    const std::string n = std::to_string(slot);
    const std::string key = "searchKey" + n, value = "searchValue" + n;
    // Callers pass a number of at least slot characters, so the prefix is exactly slot long.
    const std::string prefix(number.substr(0, static_cast<size_t>(slot)));
    if (m_defaults.contains(key) && m_defaults.string(key) == prefix && m_defaults.contains(value) && m_defaults.string(value) == answer)
        return;
    m_defaults.set(key, platform::PlistValue(prefix));
    m_defaults.set(value, platform::PlistValue(answer));
}

std::string CallNumHome::phoneNumberAttributionTo(std::string_view number)
{
    if (number == kServiceAssistantNumber)
        return kServiceAssistantName;
    const size_t length = number.size();
    if (length < 3)
        return {};
    std::lock_guard lock(m_lock);
    const int kind = checkPhoneNumber(number);
    if (kind == 0) {
        std::string big = thereAreaCode(number);
        if (!big.empty())
            return big;
        bool tryFour = length == 4;
        if (length >= 5) {
            if (m_defaults.contains("searchKey5") && m_defaults.string("searchKey5") == number.substr(0, 5)) {
                std::string value = m_defaults.string("searchValue5");
                if (value != kLocalNumber)
                    return value;
                tryFour = true;
            }
        }
        if (tryFour && m_defaults.contains("searchKey4") && m_defaults.string("searchKey4") == number.substr(0, 4))
            return m_defaults.string("searchValue4");
    } else if (kind == 1) {
        // Typing 13812345678 shows the two slots at work: "138" stores the carrier in slot 3,
        // which also answers for 4 to 6 digits; the seventh digit triggers a full search stored in
        // slot 7, which answers for the remaining digits.
        if (length >= 7 && m_defaults.contains("searchKey7") && m_defaults.string("searchKey7") == number.substr(0, 7))
            return m_defaults.string("searchValue7");
        if (length <= 6 && m_defaults.contains("searchKey3") && m_defaults.string("searchKey3") == number.substr(0, 3))
            return m_defaults.string("searchValue3");
    }

    std::string answer;
    if (kind == 0)
        answer = GetFixedTelephoneHomeOrCountryArea(number);
    else if (kind == 1)
        answer = length >= 7 ? GetCallHomeByNum(number) : GetPhoneBusiness(number, false);
    if (answer.empty())
        answer = kLocalNumber;
    // A 5 or 6 digit number without a known place is not stored, so the next digit leads to a new
    // search.
    if (length >= 7)
        store(7, number, answer);
    else if (kind == 1)
        store(3, number, answer);
    else if (length == 4)
        store(4, number, answer);
    else if (length >= 5 && answer != kLocalNumber)
        store(5, number, answer);
    return answer;
}

}
