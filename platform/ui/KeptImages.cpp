/*
 * Keeps pictures in a list that a lookup walks from the front; a hit moves to the front and an
 * insertion past the capacity drops the back, so the order alone records use. A caller makes a key
 * with fileKey or bytesKey and passes it to get with a function that makes the picture. An empty
 * key, as fileKey gives on failure, bypasses the list.
 */
#include "platform/ui/KeptImages.h"

#include "platform/foundation/File.h"
#include "platform/foundation/FileWriter.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>

namespace murrex::platform::ui {

Image KeptImages::get(const std::string& key, const std::function<Image()>& make)
{
    if (key.empty() || !platform::isMainThread())
        return make();
    if (auto it = std::ranges::find(m_kept, key, &std::pair<std::string, Image>::first); it != m_kept.end()) {
        // splice relinks the node without copying it, so front() is now the entry just found.
        m_kept.splice(m_kept.begin(), m_kept, it);
        return m_kept.front().second;
    }
    Image image = make();
    if (!image)
        return image;
    m_kept.emplace_front(key, image);
    if (m_kept.size() > m_capacity)
        m_kept.pop_back();
    return image;
}

std::string KeptImages::fileKey(const std::filesystem::path& path)
{
    // A picture on its way in the file writer has a key of its bytes.
    if (anyFilePending())
        if (auto pending = pendingFile(path))
            return *pending ? "file\n" + path.string() + "\n" + fileStamp(path) : std::string();
    std::error_code error;
    const auto modified = std::filesystem::last_write_time(path, error);
    if (error)
        return {};
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return {};
    return "file\n" + path.string() + "\n" + std::to_string(modified.time_since_epoch().count()) + "\n" + std::to_string(size);
}

std::string KeptImages::bytesKey(std::string_view bytes)
{
    return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string_view> {}(bytes));
}

}
