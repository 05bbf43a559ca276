// The two emoji sets, their codes and resource lists, and editing by code.
#include "Classes/chat/input/EmojiCodes.h"

#include "platform/foundation/Regex.h"
#include "platform/ui/Unicode.h"

#include <array>
#include <cstdio>

namespace murrex::emoji {

namespace {

// Keeps two fixed tables of emoji and derives the rest from them: the text codes, the image file
// names, and the maps that lead from a code to its index or file and from a file to its glyph. The
// maps are built once, on the first lookup, and are read-only afterwards. Editing works on values:
// an Edit comes in and a changed copy goes out. Deleting asks deleteCount how far to go back,
// which tests the text before the caret against the same maps. Text is UTF-8 while positions count
// UTF-16 units, so the edits convert between the two.
struct Row {
    const char* name;
    const char* glyph;
};

// Keyboard order of the still set ("默认表情").
constexpr std::array<Row, kStillCount> kStill { {
    { "微笑", "🙂" }, { "大笑", "😄" }, { "色", "😍" }, { "开心", "😊" }, { "鬼脸", "😜" },
    { "晕", "😵" }, { "酷", "😎" }, { "吻", "😘" }, { "心", "❤️" }, { "愤怒", "😠" },
    { "大哭", "😭" }, { "汗", "😓" }, { "呕吐", "🤮" }, { "晚安", "😴" }, { "差", "👎" },
    { "棒", "👍" }, { "再见", "👋" }, { "吃惊", "😲" }, { "生病", "😷" }, { "得意", "😏" },
    { "害羞", "😳" }, { "困", "😪" }, { "发呆", "😐" }, { "发愁", "😟" }, { "撇嘴", "😒" },
    { "加油", "💪" }, { "心碎", "💔" }, { "胜利", "✌️" }, { "OK", "👌" }, { "便便", "💩" },
    { "下雨", "🌧️" }, { "太阳", "☀️" }, { "多云", "⛅" }, { "下雪", "🌨️" }, { "三明治", "🥪" },
    { "汉堡", "🍔" }, { "面条", "🍜" }, { "饭", "🍚" }, { "啤酒", "🍺" }, { "白酒", "🍶" },
    { "红酒", "🍷" }, { "鸡尾酒", "🍸" }, { "咖啡", "☕" }, { "茶", "🍵" }, { "点心", "🍡" },
    { "蛋糕", "🎂" }, { "礼物", "🎁" }, { "电话", "📞" }, { "汽车", "🚗" }, { "火车", "🚆" },
    { "飞机", "✈️" },
} };

// Keyboard order of the animated set ("动态表情").
constexpr std::array<Row, kAnimatedCount> kAnimated { {
    { "微笑", "🙂" }, { "撇嘴", "😒" }, { "色", "😍" }, { "发呆", "😶" }, { "得意", "😏" },
    { "流泪", "😢" }, { "害羞", "😳" }, { "闭嘴", "🤐" }, { "睡", "😴" }, { "大哭", "😭" },
    { "尴尬", "😅" }, { "发怒", "😡" }, { "呲牙", "😁" }, { "惊讶", "😮" }, { "难过", "🙁" },
    { "酷", "😎" }, { "冷汗", "😰" }, { "抓狂", "😫" }, { "吐", "🤮" }, { "偷笑", "🤭" },
    { "可爱", "🥰" }, { "白眼", "🙄" }, { "傲慢", "😤" }, { "饥饿", "🤤" }, { "困", "😪" },
    { "惊恐", "😱" }, { "流汗", "😓" }, { "憨笑", "😄" }, { "大兵", "💂" }, { "奋斗", "💪" },
    { "咒骂", "🤬" }, { "疑问", "🤔" }, { "嘘", "🤫" }, { "阴险", "😈" }, { "折磨", "😖" },
    { "衰", "😩" }, { "骷髅", "💀" }, { "敲打", "🔨" }, { "再见", "👋" }, { "擦汗", "😥" },
    { "抠鼻", "👃" }, { "鼓掌", "👏" }, { "糗大了", "🙈" }, { "坏笑", "😼" }, { "左哼哼", "😠" },
    { "右哼哼", "😾" }, { "哈欠", "🥱" }, { "鄙视", "😑" }, { "委屈", "🥺" }, { "快哭了", "😿" },
    { "亲亲", "😚" }, { "晕", "😵" }, { "吓", "😨" }, { "可怜", "😞" }, { "菜刀", "🔪" },
    { "西瓜", "🍉" }, { "啤酒", "🍺" }, { "篮球", "🏀" }, { "乒乓", "🏓" }, { "咖啡", "☕" },
    { "饭", "🍚" }, { "猪头", "🐷" }, { "玫瑰", "🌹" }, { "凋谢", "🥀" }, { "示爱", "💋" },
    { "爱心", "❤️" }, { "蛋糕", "🎂" }, { "炸弹", "💣" }, { "刀", "🗡️" }, { "足球", "⚽" },
    { "便便", "💩" }, { "月亮", "🌙" }, { "太阳", "☀️" }, { "礼物", "🎁" }, { "强", "👍" },
    { "弱", "👎" }, { "握手", "🤝" }, { "胜利", "✌️" }, { "抱拳", "🙏" }, { "勾引", "🤙" },
    { "拳头", "👊" }, { "差劲", "👇" }, { "爱你", "🤟" }, { "NO", "🙅" }, { "OK", "👌" },
    { "拥抱", "🤗" }, { "美女", "👧" }, { "爱情", "💑" }, { "飞吻", "😘" }, { "跳跳", "🤸" },
    { "发抖", "🥶" }, { "转圈", "🌀" }, { "磕头", "🙇" }, { "回头", "🔄" }, { "跳绳", "🤾" },
    { "挥手", "🙋" }, { "激动", "🤩" }, { "怄火", "🔥" }, { "献吻", "💏" }, { "街舞", "🕺" },
    { "左太极", "☯️" }, { "右太极", "☸️" },
} };

// The one bounds check for both tables. name, code, imageFile and glyph rely on the null it gives
// for an index outside the set and turn it into an empty result.
const Row* row(Set set, int index)
{
    if (index < 0 || index >= count(set))
        return nullptr;
    return set == Set::Still ? &kStill[size_t(index)] : &kAnimated[size_t(index)];
}

// Lookup maps derived from the tables. Two maps mix the sets without clashes: codes differ by
// "_GIF" and files by their extension. Within one set the names must be unique, because a repeated
// name would give the same code and the later row would overwrite the earlier one.
struct Lists {
    std::map<std::string, std::string> stillIndex, stillImages, animatedIndex, animatedImages;
    std::map<std::string, std::string> allImages; // both sets: code -> file
    std::map<std::string, std::string> glyphs;    // file -> glyph
    std::map<std::string, int> stillCodes, animatedCodes;
};

const Lists& lists()
{
    // A function-local static is built on the first call, and C++ makes that initialisation
    // thread-safe. code and imageFile, called while it is being built, read only the tables; if
    // either called lists(), the initialisation would re-enter itself.
    static const Lists built = [] {
        Lists l;
        for (int k = 0; k < kStillCount; ++k) {
            std::string c = code(Set::Still, k), f = imageFile(Set::Still, k);
            // The keys are decimal texts, so the map sorts "10" before "2". Look entries up by
            // key; iterating does not give keyboard order.
            l.stillIndex[std::to_string(k)] = c;
            l.stillImages[c] = f;
            l.allImages[c] = f;
            l.glyphs[f] = kStill[size_t(k)].glyph;
            l.stillCodes[c] = k;
        }
        for (int k = 0; k < kAnimatedCount; ++k) {
            std::string c = code(Set::Animated, k), f = imageFile(Set::Animated, k);
            l.animatedIndex[std::to_string(k)] = c;
            l.animatedImages[c] = f;
            l.allImages[c] = f;
            l.glyphs[f] = kAnimated[size_t(k)].glyph;
            l.animatedCodes[c] = k;
        }
        return l;
    }();
    return built;
}

// The UTF-16 unit at an index (0 past the end).
char16_t unitAt(const std::u16string& s, int64_t i)
{
    return i >= 0 && size_t(i) < s.size() ? s[size_t(i)] : 0;
}

// Decodes UTF-8 by hand into UTF-16, so that a caret location can index the result directly. The
// lead byte gives the sequence length, and each following byte adds six bits.
std::u16string toUtf16(std::string_view utf8)
{
    std::u16string out;
    std::string s = platform::ui::sanitizedUtf8(utf8);
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        size_t n;
        if (c < 0x80) { cp = c; n = 1; }
        else if (c < 0xE0) { cp = c & 0x1F; n = 2; }
        else if (c < 0xF0) { cp = c & 0x0F; n = 3; }
        else { cp = c & 0x07; n = 4; }
        for (size_t k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            // Code points above the 16-bit range become a surrogate pair. For 🙂, U+1F642, the
            // remainder is 0xF642, which splits into 0x3D and 0x242 and gives D83D DE42, two
            // units.
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

}

int count(Set set) { return set == Set::Still ? kStillCount : kAnimatedCount; }

std::string_view name(Set set, int index)
{
    const Row* r = row(set, index);
    return r ? r->name : "";
}

std::string code(Set set, int index)
{
    const Row* r = row(set, index);
    if (!r)
        return {};
    // A still code is three units longer than its name and an animated one seven, so names of one
    // to three units give the lengths 4 to 6 and 8 to 10 in kCodeLengths. A name of four units
    // would give 7 or 11, and the delete key would not find such a code until those lengths were
    // added.
    return std::string("[/") + r->name + (set == Set::Animated ? "_GIF]" : "]");
}

std::string imageFile(Set set, int index)
{
    if (!row(set, index))
        return {};
    // File numbers start at 1 while indices start at 0: index 8 gives "emo09" and index 9 gives
    // "emo10". The longest name, "emo102.gif", fits the buffer with room to spare.
    char buf[24];
    // "emo0%d" while the number is a single digit, "emo%d" from 10 on.
    std::snprintf(buf, sizeof buf, index + 1 <= 9 ? "emo0%d.%s" : "emo%d.%s", index + 1, set == Set::Still ? "png" : "gif");
    return buf;
}

std::string_view glyph(Set set, int index)
{
    const Row* r = row(set, index);
    return r ? r->glyph : "";
}

std::optional<int> indexOfCode(Set set, std::string_view c)
{
    const auto& m = set == Set::Still ? lists().stillCodes : lists().animatedCodes;
    auto it = m.find(std::string(c));
    if (it == m.end())
        return std::nullopt;
    return it->second;
}

bool isEmojiCode(std::string_view text)
{
    return indexOfCode(Set::Still, text) || indexOfCode(Set::Animated, text);
}

bool isAnimatedCode(std::string_view text) { return indexOfCode(Set::Animated, text).has_value(); }

std::optional<std::string> imageFileForCode(std::string_view c)
{
    auto it = lists().allImages.find(std::string(c));
    if (it == lists().allImages.end())
        return std::nullopt;
    return it->second;
}

std::string_view glyphForImageFile(std::string_view file)
{
    auto it = lists().glyphs.find(std::string(file));
    // The returned view points into the static map, so it stays valid after the call.
    return it == lists().glyphs.end() ? std::string_view() : std::string_view(it->second);
}

const std::map<std::string, std::string>& resourceList(std::string_view resource)
{
    // A static empty map, because the function returns a reference that must outlive the call.
    static const std::map<std::string, std::string> none;
    const Lists& l = lists();
    if (resource == "emojiIndex")
        return l.stillIndex;
    if (resource == "emoji")
        return l.stillImages;
    if (resource == "QQEmojiIndex")
        return l.animatedIndex;
    if (resource == "QQEmoji")
        return l.animatedImages;
    return none;
}

std::vector<std::string> codeShapedTexts(std::string_view text)
{
    // Compiled once and reused. The underscore is a word character, so the "_GIF" ending of
    // animated codes matches too. The pattern checks the shape alone: "[/abc]" is returned
    // although neither set has it.
    static const auto pattern = platform::Regex::compile("\\[/[\\w\\u4e00-\\u9fa5]+\\]");
    std::vector<std::string> out;
    if (!pattern)
        return out;
    std::string valid = platform::ui::sanitizedUtf8(text);
    for (const auto& m : pattern->allMatches(valid))
        out.emplace_back(m.group(valid));
    return out;
}

int animatedCodeCount(const std::vector<std::string>& texts)
{
    // Repeats count each time, so the same animated code twice in a text makes two.
    int n = 0;
    for (const auto& t : texts)
        n += isAnimatedCode(t) ? 1 : 0;
    return n;
}

int32_t deleteCount(std::string_view text, int64_t location)
{
    if (text.empty() || location <= 0 || location >= kNoLocation)
        return 0;
    std::u16string units = toUtf16(text);
    // Every code ends in "]", so any other unit before the caret settles it: one unit goes. This
    // also covers a caret inside a code.
    if (unitAt(units, location - 1) != u']')
        return 1;
    // Walks back from the caret by each possible code length, shortest first, and stops once a
    // length would reach before the start of the text. In "hi[/微笑]" with the caret at 7, length 4
    // lands on "/" and is passed over, then length 5 lands on "[" at 2 and the result is 5.
    for (int m : kCodeLengths) {
        if (m > location)
            break;
        if (unitAt(units, location - m) != u'[')
            continue;
        if (size_t(location) > units.size())
            return 1;
        // The candidate code back in UTF-8, compared with both sets.
        std::string utf8(platform::ui::sanitizedUtf8(text));
        // The maps are keyed by UTF-8, so the unit range is turned into byte offsets. In the
        // example above, units 2 to 7 become bytes 2 to 11. The first "[" found decides: if the
        // text from there is no known code, one unit goes and longer lengths are not tried.
        size_t from = platform::ui::utf8OffsetOfUtf16(utf8, size_t(location - m));
        size_t to = platform::ui::utf8OffsetOfUtf16(utf8, size_t(location));
        return isEmojiCode(std::string_view(utf8).substr(from, to - from)) ? m : 1;
    }
    return 1;
}

Edit insertCode(const Edit& before, std::string_view c)
{
    Edit after = before;
    if (before.text.empty()) {
        after.text = std::string(c);
        return after;
    }
    if (before.selectionLocation < kNoLocation && before.selectionLocation >= 0) {
        size_t len = platform::ui::utf16Length(before.text);
        // A location beyond the text is pulled back to its end, so the code is then appended and
        // the caret still lands behind it.
        size_t at = std::min(size_t(before.selectionLocation), len);
        // The replaced length is 0, so text that was selected stays. "ab" with the caret at 1 and
        // the four-unit code "[/心]" becomes "a[/心]b" with the caret at 5.
        after.text = platform::ui::replaceUtf16Range(before.text, at, 0, c);
        after.selectionLocation = int64_t(at + platform::ui::utf16Length(c));
        after.selectionLength = 0;
    } else {
        after.text = before.text + std::string(c);
    }
    return after;
}

Edit deleteBeforeCaret(const Edit& before)
{
    Edit after = before;
    if (before.text.empty())
        return after;
    int32_t n = deleteCount(before.text, before.selectionLocation);
    if (n <= 0)
        return after;
    // Cannot go below zero: deleteCount gives 0 for a location of 0 or less, and otherwise never
    // more than the location.
    int64_t from = before.selectionLocation - n;
    after.text = platform::ui::replaceUtf16Range(before.text, size_t(from), size_t(n), "");
    after.selectionLocation = from;
    after.selectionLength = 0;
    return after;
}

}
