// Emoji pictures: the artwork of the emoji image files is the glyph of the
// colour emoji font, drawn once per name and size.
#include "Classes/chat/input/EmojiCodes.h"

#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/Renderer.h"

#include <map>
#include <mutex>

namespace murrex::emoji {

using namespace platform::ui;

Image imageForFile(std::string_view file, double size)
{
    std::string_view g = glyphForImageFile(file);
    if (g.empty())
        return {};
    static std::mutex lock;
    static std::map<std::pair<std::string, double>, Image> drawn;
    std::lock_guard guard(lock);
    auto key = std::make_pair(std::string(file), size);
    if (auto it = drawn.find(key); it != drawn.end())
        return it->second;
    auto label = make<Label>(Rect(0, 0, size, size));
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::Center);
    label->setFont(Font(size * 0.78));
    label->setText(std::string(g));
    Image image = Renderer::renderView(*label);
    drawn[key] = image;
    return image;
}

}
