#pragma once

#include "platform/ui/Image.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <list>
#include <string>
#include <string_view>
#include <utility>

namespace murrex::platform::ui {

// Pictures handed to screens, kept by a key so that the same picture is
// decoded once: a list reloaded, a cell reused, a chat opened again draws
// the pixels (and the scaled copies) it already has instead of a stand-in
// for a frame. The least recently used goes past the capacity. Only the main
// thread shares them: a picture keeps scaled copies that only the thread
// drawing it may touch, so on any other thread `get` simply makes one.
class KeptImages {
public:
    explicit KeptImages(size_t capacity) : m_capacity(capacity) { }

    // The kept picture of key, else make()'s, kept when it is not null. An
    // empty key is never kept.
    Image get(const std::string& key, const std::function<Image()>& make);

    // A key for a file's picture: its path, modification time and size, so a
    // file written again is decoded again; "" when the file cannot be read.
    static std::string fileKey(const std::filesystem::path& path);
    // A key for a picture's bytes: their size and hash.
    static std::string bytesKey(std::string_view bytes);

private:
    size_t m_capacity;
    std::list<std::pair<std::string, Image>> m_kept; // most recently used first
};

}
