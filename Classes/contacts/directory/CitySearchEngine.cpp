/*
 * Finds the cities that match a typed key. One shared engine copies the built-in list when first
 * used, and every search walks that copy, so hits keep the list's order. A city matches if the key
 * is part of its name, of its characters' initials or of its lower-cased pinyin; the key itself is
 * compared as given.
 */
#include "Classes/contacts/directory/CitySearchEngine.h"

#include "Classes/contacts/SearchCore.h"
#include "Classes/contacts/Utf16.h"
#include "Classes/webapi/HanziInitial.h"

#include <cctype>

namespace murrex {

namespace {

const char* const kCities[] = {
#include "Classes/contacts/directory/CityList.inc"
};

}

CitySearchEngine& CitySearchEngine::sharedInstance()
{
    static CitySearchEngine engine;
    return engine;
}

CitySearchEngine::CitySearchEngine()
{
    Load();
}

void CitySearchEngine::Load()
{
    m_cityList.assign(std::begin(kCities), std::end(kCities));
}

void CitySearchEngine::searchCityByKey(const std::string& key, std::vector<std::string>* results) const
{
    // Cleared before the key is checked, so an empty key leaves no old hits.
    if (results)
        results->clear();
    if (key.empty() || !results)
        return;
    std::string initials, pinyin;
    initials.reserve(256);
    pinyin.reserve(256);
    for (const auto& name : m_cityList) {
        initials.clear();
        pinyin.clear();
        for (char16_t c : contacts::utf16FromUtf8(name)) {
            // Characters outside this range become "#", which keeps one initial per UTF-16 unit.
            initials += c >= 0x4E00 && c <= 0x9FA5 ? hanziInitialLetter(c) : '#';
            pinyin += contacts::PinyinOfCharacter(c);
        }
        for (char& c : pinyin)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name.find(key) != std::string::npos || initials.find(key) != std::string::npos || pinyin.find(key) != std::string::npos)
            results->push_back(name);
    }
}

}
