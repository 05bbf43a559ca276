// Start-up of the chat's messages: hands the widgets the markup builder
// for their emoji rows, and the GIF view the artwork resolver. The app
// calls it once, after the artwork table is ready.
#pragma once

#include "Classes/chat/messages/TWGIFImageView.h"

namespace murrex {

void installChatMessageHooks(TWGIFImageView::ArtworkResolver artwork);

// Fills a plain label with a text whose emoji codes become pictures, one
// coloured key word (the widgets' keyword rows use it).
void buildEmojiLabel(const std::string& text, const platform::ui::Color& textColor, const std::string& keyword,
    const platform::ui::Color& keywordColor, platform::ui::Label& label, const platform::ui::Font& font);

}
