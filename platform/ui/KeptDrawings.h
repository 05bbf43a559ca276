// Pictures drawn in code and kept in files between runs (a cache folder):
// the bytes of a kept picture, and a name for what text drawn in them
// depends on besides the program.
#pragma once

#include "platform/ui/Image.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace murrex::platform::ui {

// The picture as bytes to keep in a file, read back exactly, with its scale
// and caps, by keptDrawingFromData: null for an animation or a placeholder.
// keptDrawingFromData gives null for any other bytes (another version's
// too), and keptDrawingFromFile for a file holding any other bytes or none.
std::optional<std::string> keptDrawingData(const Image& picture);
// A kept picture read back knows nothing of the text drawn into it: this
// copy has `draw` (what it was kept from) tell it, drawn once when its text
// is first asked for (by the layout check), never to be shown.
Image withTextFromDrawing(const Image& picture, std::function<Image()> draw);
Image keptDrawingFromData(std::string_view bytes);
Image keptDrawingFromFile(const std::filesystem::path& path);

// Names the installed fonts and the font configuration as they are now:
// another font, a changed font file or another configuration gives another
// name, so that text drawn and kept under it is drawn again. Worked out
// once per run; empty when the font configuration cannot be read.
const std::string& installedFontsIdentity();

}
