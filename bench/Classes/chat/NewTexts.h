// Chat texts that no earlier text of the run repeats: text `n` of a run is
// made of ordinary words (Chinese and English) chosen by n itself, so that
// every n below 2,560,000 gives a text of its own, then a few more words
// and, as people write them, now and then an emoji code, a telephone
// number or a web address. A layout made for one never serves another.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>

namespace murrex::bench {

inline std::string newChatText(uint64_t n)
{
    static const char* const kWords[40] = { "今天", "晚上", "一起", "吃饭", "好的", "七点", "老地方", "见面", "别迟到", "周末",
        "天气", "不错", "去爬山", "拍照片", "明天", "上午", "会议", "改到下午", "报告", "记得", "哈哈", "谢谢", "没问题", "路上小心",
        "ok", "see", "you", "call me", "later", "thanks", "the", "meeting", "at noon", "when", "you get", "there", "，", "。", "吗", "啊" };
    constexpr uint64_t kCount = std::size(kWords);
    std::string text;
    uint64_t digits = n;
    for (int i = 0; i < 4; ++i, digits /= kCount)
        text += kWords[digits % kCount];
    // A tail of 0 to 11 more words, from a mix of n's bits.
    uint64_t mix = n * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    mix ^= mix >> 29;
    const int more = int(mix % 12);
    for (int i = 0; i < more; ++i) {
        mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        text += kWords[(mix >> 33) % kCount];
    }
    if (n % 7 == 3)
        text += "[/smile]";
    if (n % 11 == 5)
        text += " 139" + std::to_string(10'000'000 + n % 90'000'000);
    if (n % 13 == 8)
        text += " see http://example.com/p" + std::to_string(n);
    return text;
}

}
