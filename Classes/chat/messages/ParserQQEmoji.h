// The shared store of animated emoji: the composed pictures and the total
// delay of every named GIF decoded this run, so that each name is decoded
// once however many bubbles show it. Main thread only.
#pragma once

#include "platform/ui/Image.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class ParserQQEmoji {
public:
    static ParserQQEmoji& sharedParserQQEmoji();

    // The composed pictures stored under a name; nothing when none are.
    std::optional<std::vector<platform::ui::Image>> getGifImagesArrayByGifName(const std::string& name) const;
    // Hundredths of a second; 0 when none is stored.
    double getGifAnimationsDelayByGifName(const std::string& name) const;
    void storeQQEmojiOverlayArray(std::vector<platform::ui::Image> pictures, const std::string& name);
    void storeQQEmojiAnimationDelay(double delay, const std::string& name);

    // Forgets everything (tests).
    void clear();

private:
    std::map<std::string, std::vector<platform::ui::Image>> m_pictures;
    // Kept as text, the way the store has always written its numbers.
    std::map<std::string, std::string> m_delays;
};

}
