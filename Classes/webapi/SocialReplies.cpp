// Readers of the social list replies.
#include "Classes/webapi/SocialReplies.h"

#include "platform/foundation/XmlParser.h"

#include <charconv>
#include <climits>
#include <mutex>

namespace murrex {

namespace {

using Attributes = platform::XmlParser::Attributes;

// Null stands for an attribute that is absent, so a caller can tell it from an empty one. The
// pointer leads into the parser's own map and must not be kept beyond the element's callback.
const std::string* attribute(const Attributes& attributes, const char* name)
{
    auto it = attributes.find(name);
    return it == attributes.end() ? nullptr : &it->second;
}

// Stricter than leadingInteger below: from_chars skips no blanks and takes no "+", so " 12" and
// "+12" both give 0, while "12x" gives 12. A null text, or a number too large for 64 bits, leaves
// the initial 0.
int64_t integer(const std::string* text)
{
    int64_t value = 0;
    if (text)
        std::from_chars(text->data(), text->data() + text->size(), value);
    return value;
}

std::mutex& readerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The reference is to shared state, so it may be used only while readerMutex() is held, as the two
// accessors at the end do.
FriendInfoListReader& installedReader()
{
    static FriendInfoListReader reader;
    return reader;
}

}

std::vector<Gift> parseGiftList(std::string_view reply)
{
    std::vector<Gift> gifts;
    platform::XmlParser parser;
    parser.onStartElement = [&gifts](const std::string& name, const Attributes& attributes) {
        if (name != "gift")
            return;
        const std::string* id = attribute(attributes, "id");
        const std::string* count = attribute(attributes, "num");
        if (!id || !count)
            return;
        // Only the presence of "id" and "num" is required. A gift whose count is no number is
        // kept, with 0.
        Gift gift;
        gift._giftID = integer(id);
        gift._giftCount = integer(count);
        gift._giftPrice = integer(attribute(attributes, "money"));
        if (const std::string* image = attribute(attributes, "image"))
            gift._giftImageName = *image;
        if (const std::string* title = attribute(attributes, "name"))
            gift._giftName = *title;
        gifts.push_back(std::move(gift));
    };
    parser.parse(reply);
    return gifts;
}

// The integer a text starts with: blanks skipped, an optional sign, the
// digits up to the first other character; 0 without digits.
int64_t leadingInteger(const std::string* text)
{
    if (!text)
        return 0;
    const char* p = text->c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    // One sign at most is taken: "-5" gives -5, but "-+5" stops at the "+" and gives 0.
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Tested before multiplying, because signed overflow is undefined. With value
        // 922337203685477580, a next digit 7 still passes and gives exactly INT64_MAX; an 8 lowers
        // the limit to 922337203685477579 and the result is clamped.
        if (value > (INT64_MAX - (*p - '0')) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + (*p - '0');
    }
    return negative ? -value : value;
}

// Pictures are appended and the list is not cleared first, so a second call on the same object
// adds behind the first one's. parseFriendPicList uses a new reader for each reply.
void FriendPicListXmlParser::BSInitParser(std::string_view reply)
{
    if (reply.empty())
        return;
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const Attributes& attributes) {
        if (name != "pic")
            return;
        const std::string* id = attribute(attributes, "id");
        if (!id)
            return;
        auto text = [&](const char* key) {
            const std::string* value = attribute(attributes, key);
            return value ? *value : std::string();
        };
        FriendPic pic;
        pic.picId = leadingInteger(id);
        pic.picThumb = text("thumb");
        pic.picLarge = text("large");
        pic.picDesc = text("desc");
        pic.picPraise = leadingInteger(attribute(attributes, "praise"));
        pic.picEgg = leadingInteger(attribute(attributes, "egg"));
        m_pictures.push_back(std::move(pic));
    };
    parser.parse(reply);
}

std::vector<FriendPic> parseFriendPicList(std::string_view reply)
{
    FriendPicListXmlParser parser;
    parser.BSInitParser(reply);
    return parser.getAllServerArray();
}

// All state is reset first, so one reader can take several replies. While parsing, an engaged
// _curDictionary means "inside a kept scene"; the tip handling depends on it.
void SceneListXmlParser::BSInitParser(std::string_view reply)
{
    _returnArray.clear();
    _curDictionary.reset();
    _curTipsList.clear();
    m_tipsInScene = 0;
    m_tipDepth = 0;
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const Attributes& attributes) {
        _curElementName = name;
        if (name == "scene") {
            const std::string* id = attribute(attributes, "id");
            if (id && !id->empty()) {
                _curDictionary = SceneRecord(attributes.begin(), attributes.end());
                _curTipsList.clear();
                m_tipsInScene = 0;
            }
        } else if (name == "tip" && _curDictionary) {
            // The separator follows the number of tips, not the text gathered so far, so an empty
            // tip keeps its place: the tips "" and "b" give "||b".
            if (m_tipsInScene++ > 0)
                _curTipsList += "||";
            ++m_tipDepth;
        }
    };
    // A text arrives in pieces around character and entity references.
    parser.onCharacters = [this](const std::string& text) {
        if (m_tipDepth > 0 && _curDictionary)
            _curTipsList += text;
    };
    // A record joins the array only at its end tag, which is why a scene cut off by a fault is
    // left out. "tips" is written last and replaces an attribute of that name.
    parser.onEndElement = [this](const std::string& name) {
        if (name == "tip" && m_tipDepth > 0) {
            --m_tipDepth;
        } else if (name == "scene" && _curDictionary) {
            (*_curDictionary)["tips"] = _curTipsList;
            _returnArray.push_back(std::move(*_curDictionary));
            // A moved-from optional is still engaged. Without the reset, tips after this scene
            // would count as inside one.
            _curDictionary.reset();
            _curTipsList.clear();
            m_tipDepth = 0;
        }
    };
    parser.parse(reply);
}

// "background" is stored only when its element ends, and its text is cleared at each start, so a
// later element replaces an earlier one. Text inside it goes to the background even within a
// "tip".
void SceneInfoXmlParser::BSInitParser(std::string_view reply)
{
    _curDictionary.clear();
    _curTipsList.clear();
    m_tipCount = 0;
    m_tipDepth = 0;
    m_inBackground = false;
    platform::XmlParser parser;
    parser.onStartElement = [this](const std::string& name, const Attributes&) {
        _curElementName = name;
        if (name == "background") {
            m_inBackground = true;
            m_background.clear();
        } else if (name == "tip") {
            if (m_tipCount++ > 0)
                _curTipsList += "||";
            ++m_tipDepth;
        }
    };
    parser.onCharacters = [this](const std::string& text) {
        if (m_inBackground)
            m_background += text;
        else if (m_tipDepth > 0)
            _curTipsList += text;
    };
    parser.onEndElement = [this](const std::string& name) {
        if (name == "background" && m_inBackground) {
            _curDictionary["background"] = m_background;
            m_inBackground = false;
        } else if (name == "tip" && m_tipDepth > 0) {
            --m_tipDepth;
        } else if (name == "tips") {
            // The gathered text and the tip count stay as they are, so a second "tips" element
            // stores the first one's tips too. Tips with no "tips" end tag behind them are never
            // stored.
            _curDictionary["tips"] = _curTipsList;
        }
    };
    parser.parse(reply);
}

SceneInfo parseSceneInfo(std::string_view reply)
{
    SceneInfoXmlParser reader;
    reader.BSInitParser(reply);
    auto read = reader.getSceneInfo();
    SceneInfo info;
    // Indexing adds an empty text for an absent key, so a missing element reads as "".
    info.background = read["background"];
    const std::string& tips = read["tips"];
    size_t start = 0;
    // "a||||b" is cut at 1 and 3 into "a", "" and "b", and the empty one is dropped. For "a||" the
    // start reaches the size, 3, where substr is still valid and gives "".
    while (start <= tips.size()) {
        size_t bar = tips.find("||", start);
        std::string tip = tips.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!tip.empty())
            info.tips.push_back(tip);
        if (bar == std::string::npos)
            break;
        start = bar + 2;
    }
    return info;
}

std::vector<SceneRecord> parseSceneList(std::string_view reply)
{
    SceneListXmlParser reader;
    reader.BSInitParser(reply);
    return reader.getSceneArray();
}

void setFriendInfoListReader(FriendInfoListReader reader)
{
    std::lock_guard lock(readerMutex());
    installedReader() = std::move(reader);
}

// Returns a copy, so the caller runs the reader without holding the lock. It may be empty, and
// calling an empty std::function throws, so test it first.
FriendInfoListReader friendInfoListReader()
{
    std::lock_guard lock(readerMutex());
    return installedReader();
}

}
