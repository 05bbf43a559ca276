// What the picture sources share about the formats they read: the PNG and
// JPEG decoders and the size a header gives (ImageCodecs.cpp), and the
// scale a resource file's name gives (Image.cpp). Never included by a
// public header.
#pragma once

#include <cairo.h>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace murrex::platform::ui {

// An ARGB32 surface the caller owns, or null for bytes that are not a
// whole picture of that format.
cairo_surface_t* decodePng(std::string_view bytes);
cairo_surface_t* decodeJpeg(std::string_view bytes);
// The size in pixels a PNG's or a JPEG's header gives, without decoding it.
std::optional<std::pair<int, int>> headerSize(std::string_view bytes);
// 3 for a name with "@3x.", 2 for one with "@2x.", else 1.
double scaleFromName(const std::string& file);

}
