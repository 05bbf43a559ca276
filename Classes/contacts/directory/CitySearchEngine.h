// The city search of the directory's city picker: the built-in cities
// whose name, initials or lower-case pinyin contain the typed key (letter
// case significant), in list order.
#pragma once

#include <string>
#include <vector>

namespace murrex {

class CitySearchEngine {
public:
    static CitySearchEngine& sharedInstance();

    void searchCityByKey(const std::string& key, std::vector<std::string>* results) const;
    const std::vector<std::string>& _cityList() const { return m_cityList; }

private:
    CitySearchEngine();
    void Load();

    std::vector<std::string> m_cityList;
};

}
