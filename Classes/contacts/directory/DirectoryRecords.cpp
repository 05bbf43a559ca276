// Readers of the directory's replies.
#include "Classes/contacts/directory/DirectoryRecords.h"

#include <expat.h>

#include <cstdlib>
#include <optional>

namespace murrex {

namespace {

// Turns the directory's replies into records by two routes. The city list runs through expat:
// startElement is called for each opening tag and fills the parser's vectors through a shared
// ListReading, which holds the business still being collected. Keyword-search and hot-city replies
// are instead scanned as plain text, so they need not be well-formed XML. The small helpers at the
// end take apart the "&"-joined numbers that readBusinessSearch builds and choose a city.
std::string attributeOf(const XML_Char** attributes, const char* name)
{
    for (size_t i = 0; attributes && attributes[i]; i += 2) {
        if (std::string_view(attributes[i]) == name)
            return attributes[i + 1] ? attributes[i + 1] : "";
    }
    return {};
}

// The whole text has to be a decimal number: "12" gives 12, while "12a" gives 0. A value too large
// for long long comes back clamped by strtoll, not as 0.
int64_t integerOf(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    long long value = std::strtoll(text.c_str(), &end, 10);
    return end && *end == '\0' ? value : 0;
}

// State kept between startElement calls. A business waits in open until the next element that is
// not a phone, since its numbers are complete only then; phoneRun counts phones in a row, and the
// first of a run sets listOpen.
struct ListReading {
    std::vector<Bussiness>* businesses;
    std::vector<Category>* categories;
    std::optional<Bussiness> open;
    bool listOpen { false };
    int phoneRun { 0 };

    void closeBusiness()
    {
        // A business without numbers is not stored. The move leaves open engaged, so the reset
        // below is needed to keep the same business from being closed twice.
        if (open && listOpen && !open->_phonesMutableArray.empty())
            businesses->push_back(std::move(*open));
        open.reset();
        listOpen = false;
    }
};

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes)
{
    auto& r = *static_cast<ListReading*>(data);
    std::string_view element(name);
    if (element == "phone") {
        if (++r.phoneRun == 1)
            r.listOpen = true;
        // A number of no open business is dropped.
        if (r.open)
            r.open->_phonesMutableArray.push_back({ attributeOf(attributes, "name"), attributeOf(attributes, "type"), attributeOf(attributes, "mdn") });
        return;
    }
    // No end-tag handler is set, so any other opening tag finishes the business before it. With
    // biz A, two phones, biz B, category: A is stored when B starts, and B, having no phone, is
    // dropped at category.
    r.phoneRun = 0;
    r.closeBusiness();
    if (element == "biz") {
        Bussiness b;
        b._bussId = integerOf(attributeOf(attributes, "id"));
        b._bussName = attributeOf(attributes, "name");
        b._bussAddress = attributeOf(attributes, "addr");
        b._bussDesc = attributeOf(attributes, "desc");
        b._bussLat = attributeOf(attributes, "lat");
        b._img_url = attributeOf(attributes, "img_url");
        r.open = std::move(b);
    } else if (element == "category") {
        r.categories->push_back({ integerOf(attributeOf(attributes, "cid")), attributeOf(attributes, "cname"), attributeOf(attributes, "icon") });
    }
}

// The value of a blank-led attribute inside one tag: the characters after
// " name" up to the next blank (or the tag's end), with "=", quotes and
// blanks removed.
std::string tagAttribute(std::string_view tag, std::string_view attribute)
{
    // The leading blank keeps "name" from matching inside "cname".
    std::string key = " " + std::string(attribute);
    size_t at = tag.find(key + "=");
    if (at == std::string_view::npos)
        return {};
    size_t start = at + key.size();
    size_t quote = tag.find('"', start);
    size_t close = quote == std::string_view::npos ? std::string_view::npos : tag.find('"', quote + 1);
    std::string raw;
    // A quote directly after "=" opens a quoted value, which may hold blanks: name="A B" gives A
    // B. A quote further on belongs to a later attribute, so name=AB addr="C" is read up to the
    // blank instead.
    if (quote != std::string_view::npos && quote <= start + 1 && close != std::string_view::npos)
        raw = std::string(tag.substr(quote + 1, close - quote - 1));
    else
        raw = std::string(tag.substr(start, tag.find(' ', start + 1) - start));
    std::string out;
    // Unquoted text still starts with "=" and may end in ">", so both are stripped here. The same
    // characters also vanish from quoted values: "a=b" becomes "ab".
    for (char c : raw) {
        if (c != '=' && c != '"' && c != '\'' && c != '>')
            out += c;
    }
    return out;
}

}

void CategoryListXmlParser::BSInitParser(std::string_view reply)
{
    m_businesses.clear();
    m_categories.clear();
    ListReading reading { &m_businesses, &m_categories };
    XML_Parser parser = XML_ParserCreate("UTF-8");
    if (!parser)
        return;
    XML_SetUserData(parser, &reading);
    XML_SetStartElementHandler(parser, startElement);
    // At most 16777216 bytes (1 << 24) are handed over, which also keeps the length within int.
    // The final 1 marks them as the whole document, so a reply cut short counts as an error.
    bool ok = XML_Parse(parser, reply.data(), static_cast<int>(std::min<size_t>(reply.size(), 1 << 24)), 1) == XML_STATUS_OK;
    XML_ParserFree(parser);
    // No further tag follows the last business, so it is closed here. After an error it may lack
    // numbers and is discarded.
    if (ok)
        reading.closeBusiness();
}

std::vector<NumbersViewObject> readBusinessSearch(std::string_view reply, size_t maxResults)
{
    std::vector<NumbersViewObject> results;
    size_t pos = 0;
    while (results.size() < maxResults) {
        size_t tagStart = reply.find("<biz", pos);
        if (tagStart == std::string_view::npos)
            break;
        size_t tagEnd = reply.find('>', tagStart);
        if (tagEnd == std::string_view::npos)
            break;
        std::string_view tag = reply.substr(tagStart, tagEnd - tagStart + 1);
        // The business's own block: before the next business tag.
        size_t nextBiz = reply.find("<biz", tagEnd);
        std::string_view rest = reply.substr(tagEnd + 1, (nextBiz == std::string_view::npos ? reply.size() : nextBiz) - tagEnd - 1);
        // Advanced before a nameless business is skipped below; otherwise the continue would find
        // the same tag again.
        pos = nextBiz == std::string_view::npos ? reply.size() : nextBiz;
        NumbersViewObject object;
        object.nameStr = tagAttribute(tag, "name");
        if (object.nameStr.empty())
            continue;
        object.addressStr = tagAttribute(tag, "addr");
        object.introduceStr = tagAttribute(tag, "desc");
        object.starNumStr = tagAttribute(tag, "rate");
        object.priceStr = tagAttribute(tag, "cost");
        object.imageStr = tagAttribute(tag, "img_url");
        size_t open = rest.find("<phones>");
        size_t close = open == std::string_view::npos ? open : rest.find("</phones>", open);
        if (close != std::string_view::npos) {
            std::string_view block = rest.substr(open, close - open);
            size_t at = 0;
            for (;;) {
                size_t phone = block.find("<phone ", at);
                if (phone == std::string_view::npos)
                    break;
                size_t end = block.find('>', phone);
                std::string_view phoneTag = block.substr(phone, (end == std::string_view::npos ? block.size() : end + 1) - phone);
                std::string number = tagAttribute(phoneTag, "name");
                // The first phone without a number ends the list, and later ones are not read.
                // Numbers 111 and 222 give "111&222".
                if (number.empty())
                    break;
                if (!object.callNumberStr.empty())
                    object.callNumberStr += '&';
                object.callNumberStr += number;
                at = phone + phoneTag.size();
            }
        }
        results.push_back(std::move(object));
    }
    return results;
}

std::string firstNumberOf(const std::string& numbers)
{
    return numbers.substr(0, numbers.find('&'));
}

std::string dialableNumber(const std::string& number)
{
    std::string out;
    for (char c : number) {
        if (c != '-')
            out += c;
    }
    return out;
}

HotCities readHotCities(std::string_view reply)
{
    HotCities cities;
    size_t pos = 0;
    // The limit counts names, so elements without a usable name do not use it up.
    while (cities.names.size() < 1000) {
        size_t start = reply.find("<city ", pos);
        if (start == std::string_view::npos)
            break;
        size_t end = reply.find("</city>", start);
        if (end == std::string_view::npos)
            break;
        std::string_view element = reply.substr(start + 6, end - start - 6);
        pos = end + 7;
        if (element.empty())
            continue;
        std::string id, name;
        if (size_t at = element.find("cityId=\""); at != std::string_view::npos) {
            size_t close = element.find("\" ", at + 8);
            if (close != std::string_view::npos)
                id = std::string(element.substr(at + 8, close - at - 8));
        }
        if (size_t at = element.find("name=\""); at != std::string_view::npos) {
            size_t close = element.find("\" >", at + 6);
            if (close != std::string_view::npos)
                name = std::string(element.substr(at + 6, close - at - 6));
        }
        // Ids and names are added independently: an element with just one of them still
        // contributes that one, so equal indexes need not mean the same city.
        if (!id.empty())
            cities.ids.push_back(std::move(id));
        // A quote inside the name shows that the search for its end ran on past the value, so such
        // a name is left out.
        if (!name.empty() && name.find('"') == std::string::npos)
            cities.names.push_back(std::move(name));
    }
    return cities;
}

std::string directoryCityOf(const std::string& stored, const std::string& region)
{
    if (!stored.empty())
        return stored;
    size_t dash = region.find('-');
    // "广东-深圳" gives "深圳". Both sides of the dash must be non-empty, so "广东", "-深圳" and "广东-" fall
    // through to the default.
    if (dash != std::string::npos && dash != 0 && dash + 1 < region.size())
        return region.substr(dash + 1);
    return "深圳";
}

}
