// The business numbers directory's records and replies: featured
// businesses with their numbers and the categories of a city (read from
// merchant/get_businesses.php with an XML event reader), businesses found
// by a keyword search (merchant/businesses_search.php, scanned by tags),
// and the hot cities of the city picker (merchant/hot_city.php).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct Phones {
    std::string _phoneNum;
    std::string _phoneType;
    std::string _phoneMdn;
};

struct Bussiness {
    int64_t _bussId { 0 };
    std::string _bussName;
    std::string _bussAddress;
    std::string _bussDesc;
    std::string _bussLat;
    std::string _img_url;
    std::vector<Phones> _phonesMutableArray;
};

struct Category {
    int64_t _cid { 0 };
    std::string _cname;
    std::string _icon;
};

struct NumbersViewObject {
    std::string nameStr;
    std::string priceStr;
    std::string addressStr;
    std::string callNumberStr; // every number, joined by "&"
    std::string starNumStr;
    std::string imageStr;
    std::string introduceStr;
    bool operator==(const NumbersViewObject&) const = default;
};

// The business list of a city.
class CategoryListXmlParser {
public:
    // Reads a reply; the records before a document error stay.
    void BSInitParser(std::string_view reply);
    const std::vector<Bussiness>& getAllServerArray() const { return m_businesses; }
    const std::vector<Category>& getAllCategoryArray() const { return m_categories; }

private:
    std::vector<Bussiness> m_businesses;
    std::vector<Category> m_categories;
};

// The businesses of one page of a keyword search, in reply order; at most
// maxResults. A business without a number block of its own gets none (the
// next business's numbers are never taken).
std::vector<NumbersViewObject> readBusinessSearch(std::string_view reply, size_t maxResults = 100);

// The first number of a "&"-joined number text, and a number as it is
// dialled (without "-").
std::string firstNumberOf(const std::string& numbers);
std::string dialableNumber(const std::string& number);

struct HotCities {
    std::vector<std::string> ids;
    std::vector<std::string> names;
};
// The hot-city reply: <city cityId="ID" name="NAME" >...</city> elements.
HotCities readHotCities(std::string_view reply);

// The directory's city: the stored one, else the city of the own mobile
// number's region ("province-city"), else "深圳". region is the region text
// of the own number.
std::string directoryCityOf(const std::string& stored, const std::string& region);

}
