/*
 * Keeps picture lists and delays in two separate maps under the same GIF name, so a caller stores
 * and reads each half by itself. Storing again under a name replaces the old value, and a lookup
 * never adds an entry.
 */
#include "Classes/chat/messages/ParserQQEmoji.h"

#include <cstdio>
#include <cstdlib>

namespace murrex {

ParserQQEmoji& ParserQQEmoji::sharedParserQQEmoji()
{
    static ParserQQEmoji store;
    return store;
}

std::optional<std::vector<platform::ui::Image>> ParserQQEmoji::getGifImagesArrayByGifName(const std::string& name) const
{
    auto it = m_pictures.find(name);
    if (it == m_pictures.end())
        return std::nullopt;
    return it->second;
}

double ParserQQEmoji::getGifAnimationsDelayByGifName(const std::string& name) const
{
    auto it = m_delays.find(name);
    return it == m_delays.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
}

void ParserQQEmoji::storeQQEmojiOverlayArray(std::vector<platform::ui::Image> pictures, const std::string& name)
{
    m_pictures[name] = std::move(pictures);
}

void ParserQQEmoji::storeQQEmojiAnimationDelay(double delay, const std::string& name)
{
    char text[64];
    // Six decimals are kept: 12.5 is stored as "12.500000", which strtod reads back as 12.5.
    std::snprintf(text, sizeof text, "%f", delay);
    m_delays[name] = text;
}

void ParserQQEmoji::clear()
{
    m_pictures.clear();
    m_delays.clear();
}

}
