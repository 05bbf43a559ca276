// Reading and writing picture formats: PNG through cairo, JPEG through
// libjpeg, GIF (every frame) through giflib, within size budgets that keep
// a hostile file from costing seconds or gigabytes; the size a header gives
// without decoding; PNG and JPEG data of a picture.
#include "platform/ui/Image.h"
#include "platform/ui/internal/Cairo.h"
#include "platform/ui/internal/ImageCodecs.h"
#include "platform/ui/internal/ImagePixels.h"

#include "platform/foundation/File.h"

#include <algorithm>
#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gif_lib.h>
#include <jpeglib.h>

namespace murrex::platform::ui {

namespace {

// ---- PNG

struct ReadCursor {
    std::string_view data;
    size_t pos { 0 };
};

// Cairo asks for exact lengths, so a read is all or nothing. Since pos never passes the end of the
// data, the subtraction cannot wrap, whereas adding length to pos might.
cairo_status_t readPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->data.size() - c->pos < length)
        return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, c->data.data() + c->pos, length);
    c->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

}

cairo_surface_t* decodePng(std::string_view bytes)
{
    ReadCursor cursor { bytes };
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &cursor);
    // Cairo reports failure through an error surface and not a null pointer, so the failed surface
    // still has to be destroyed.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Normalise to ARGB32 so pixel access sees one format.
    if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
        // Asked before the copy, because an ARGB32 surface no longer tells that its source had no
        // alpha. The mark set below keeps that knowledge.
        const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
        cairo_surface_t* c = newSurface(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
        cairo_t* cr = cairo_create(c);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = c;
        if (opaque)
            markOpaque(s);
    }
    return s;
}

namespace {

// ---- JPEG

struct JpegError {
    // Must stay the first member: libjpeg knows only the address of mgr, and jpegFail casts it
    // back to the whole struct to reach jump.
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

// Takes the place of libjpeg's default handler, which ends the process. It may not return, so it
// jumps to the setjmp of the calling function, which has to be still running.
void jpegFail(j_common_ptr info)
{
    longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Warnings about recoverable damage arrive here. Doing nothing keeps them off stderr and lets
// decoding go on.
void jpegQuiet(j_common_ptr, int) { }

}

cairo_surface_t* decodeJpeg(std::string_view bytes)
{
    jpeg_decompress_struct info;
    JpegError err;
    // Volatile because it is assigned after setjmp: without that its value would be indeterminate
    // after the jump, and the cleanup could leak the surface or destroy a wrong pointer.
    cairo_surface_t* volatile surface = nullptr;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface)
            cairo_surface_destroy(surface);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // Set after the header is read, since reading it fills in the defaults, and before
    // decompression starts. Greyscale pictures then also come out as three bytes a pixel; a
    // conversion libjpeg lacks ends in jpegFail.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // At the limit a row takes 16384 * 4 = 65536 bytes and the whole picture 1 GiB, so y * stride
    // below still fits an int.
    if (info.output_width > 16384 || info.output_height > 16384) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    surface = newSurface(info.output_width, info.output_height);
    unsigned char* base = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    // The row comes from the decoder's own pool: a corrupt picture leaves
    // through longjmp, which would skip a C++ destructor.
    JSAMPARRAY rows = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, info.output_width * 3, 1);
    const unsigned char* row = rows[0];
    while (info.output_scanline < info.output_height) {
        // Read before the call below, which advances output_scanline.
        int y = info.output_scanline;
        jpeg_read_scanlines(&info, rows, 1);
        auto* dst = reinterpret_cast<uint32_t*>(base + y * stride);
        // Packs red, green and blue under a full alpha: the bytes 12 34 56 become 0xFF123456. With
        // alpha at its maximum, premultiplied and plain colour are the same.
        for (unsigned x = 0; x < info.output_width; ++x)
            dst[x] = 0xFF000000u | (uint32_t(row[x * 3]) << 16) | (uint32_t(row[x * 3 + 1]) << 8) | row[x * 3 + 2];
    }
    jpeg_finish_decompress(&info);
    markOpaque(surface);
    jpeg_destroy_decompress(&info);
    // The pixels were written behind cairo's back, so it has to be told before it draws from the
    // surface.
    cairo_surface_mark_dirty(surface);
    return surface;
}

namespace {

// ---- GIF

int readGif(GifFileType* gif, GifByteType* out, int length)
{
    // Unlike readPng, this hands over what is left when too little remains, and giflib judges the
    // short count. A negative length counts as zero.
    auto* c = static_cast<ReadCursor*>(gif->UserData);
    size_t n = std::min<size_t>(size_t(std::max(length, 0)), c->data.size() - c->pos);
    std::memcpy(out, c->data.data() + c->pos, n);
    c->pos += n;
    return int(n);
}

// giflib decodes every frame whole before we clip it to the screen, and
// every frame becomes a picture of the whole screen, so a tiny file naming a
// huge frame, or many tiny frames on a huge screen, costs seconds and
// gigabytes. Walk the blocks first and refuse what is past the size budget;
// anything malformed is left for giflib to judge.
bool gifFramesWithinBudget(std::string_view b)
{
    constexpr uint64_t maxSide = 8192, maxPixels = 64ull << 20;
    auto at = [&](size_t i) { return uint8_t(b[i]); };
    if (b.size() < 13)
        return true;
    // GIF stores sizes low byte first: 40 01 reads as 0x40 + 0x100 = 320. Widening to 64 bits
    // keeps the products and the sums below from overflowing.
    const uint64_t screen = (at(6) | uint64_t(at(7)) << 8) * (at(8) | uint64_t(at(9)) << 8);
    uint64_t composed = 0;
    size_t p = 13;
    // The high bit announces a global colour table, whose low three bits give its size: 7 means 3
    // << 8 = 768 bytes, or 256 colours.
    if (at(10) & 0x80)
        p += 3u << ((at(10) & 7) + 1);
    // Steps over a chain of blocks, each a length byte and that many bytes, up to a zero length:
    // 03 a b c 00 moves p by five. False means the data ran out first; p may then lie past the
    // end, so nothing may be read there without a check.
    auto skipSubBlocks = [&] {
        while (p < b.size()) {
            uint8_t n = at(p++);
            if (n == 0)
                return true;
            p += n;
        }
        return false;
    };
    uint64_t pixels = 0;
    while (p < b.size()) {
        uint8_t tag = at(p++);
        if (tag == 0x21) {
            ++p; // label
            if (!skipSubBlocks())
                return true;
            continue;
        }
        // Ends the walk at the trailer, at an unknown tag or at a cut-off descriptor. The frames
        // counted up to here were within the budget.
        if (tag != 0x2C || p + 9 > b.size())
            return true;
        // The first four bytes of the descriptor are the frame's position, which does not matter
        // for its cost.
        uint64_t w = at(p + 4) | uint64_t(at(p + 5)) << 8;
        uint64_t h = at(p + 6) | uint64_t(at(p + 7)) << 8;
        uint8_t packed = at(p + 8);
        p += 9;
        pixels += w * h;
        // Each frame is charged for a whole screen however small it is: on a 2048 x 2048 screen
        // sixteen frames reach the limit of 67108864 pixels exactly, and the seventeenth is
        // refused.
        composed += screen;
        if (w > maxSide || h > maxSide || pixels > maxPixels || composed > maxPixels)
            return false;
        if (packed & 0x80)
            p += 3u << ((packed & 7) + 1);
        ++p; // LZW minimum code size
        if (!skipSubBlocks())
            return true;
    }
    return true;
}

std::shared_ptr<Image::Impl> decodeGif(std::string_view bytes)
{
    if (!gifFramesWithinBudget(bytes))
        return nullptr;
    // Has to outlive gif, which keeps a pointer to it for reading.
    ReadCursor cursor { bytes };
    int error = 0;
    GifFileType* gif = DGifOpen(&cursor, readGif, &error);
    if (!gif)
        return nullptr;
    if (DGifSlurp(gif) != GIF_OK || gif->ImageCount < 1 || gif->SWidth <= 0 || gif->SHeight <= 0
        || gif->SWidth > 8192 || gif->SHeight > 8192) {
        DGifCloseFile(gif, &error);
        return nullptr;
    }
    int w = gif->SWidth, h = gif->SHeight;
    // Holds the screen as built up so far, starting fully transparent. Frames draw over it in
    // order, and each output picture is a copy of it.
    std::vector<uint32_t> canvas(size_t(w) * h, 0);
    auto impl = std::make_shared<Image::Impl>();
    for (int i = 0; i < gif->ImageCount; ++i) {
        SavedImage& frame = gif->SavedImages[i];
        GraphicsControlBlock gcb {};
        // A frame without a control block leaves gcb as it is here. Zero would make colour 0
        // transparent, while this value matches no index.
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // A frame's own colours win over the shared ones. With neither, the frame draws nothing
        // but still yields a picture and a duration, so both lists stay in step.
        ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
        // Saved before the frame is drawn, and only for the disposal that needs it, as it copies
        // the whole screen.
        std::vector<uint32_t> before;
        if (gcb.DisposalMode == DISPOSE_PREVIOUS)
            before = canvas;
        const GifImageDesc& d = frame.ImageDesc;
        for (int y = 0; y < d.Height && map; ++y) {
            for (int x = 0; x < d.Width; ++x) {
                int cx = d.Left + x, cy = d.Top + y;
                if (cx < 0 || cy < 0 || cx >= w || cy >= h)
                    continue;
                int index = frame.RasterBits[size_t(y) * d.Width + x];
                if (index == gcb.TransparentColor || index >= map->ColorCount)
                    continue;
                GifColorType c = map->Colors[index];
                canvas[size_t(cy) * w + cx] = 0xFF000000u | (uint32_t(c.Red) << 16) | (uint32_t(c.Green) << 8) | c.Blue;
            }
        }
        cairo_surface_t* s = newSurface(w, h);
        unsigned char* base = cairo_image_surface_get_data(s);
        int stride = cairo_image_surface_get_stride(s);
        // Copied row by row because cairo decides the stride, which need not be w * 4.
        for (int y = 0; y < h; ++y)
            std::memcpy(base + y * stride, canvas.data() + size_t(y) * w, size_t(w) * 4);
        cairo_surface_mark_dirty(s);
        impl->frames.push_back(s);
        // Delays count hundredths of a second: 5 gives 0.05 s, while 0 and 1 become 0.1 s so that
        // such a picture does not race.
        impl->durations.push_back(gcb.DelayTime > 1 ? gcb.DelayTime / 100.0 : 0.1);
        // Disposal comes after the copy above, so it changes what the next frame is drawn on and
        // not this one. Only the frame's area, clipped to the screen, is cleared.
        if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = std::max(0, d.Top); y < std::min(h, d.Top + d.Height); ++y)
                for (int x = std::max(0, d.Left); x < std::min(w, d.Left + d.Width); ++x)
                    canvas[size_t(y) * w + x] = 0;
        } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
            canvas = std::move(before);
        }
    }
    DGifCloseFile(gif, &error);
    return impl;
}

// Cairo delivers the PNG in pieces, and closure is the string that collects them.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length)
{
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}

// The size in pixels a PNG's or a JPEG's header gives, without decoding it.
std::optional<std::pair<int, int>> headerSize(std::string_view bytes)
{
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG\r\n\x1a\n")) {
        // The first chunk is the header: its width and height, big-endian.
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR")
            return std::nullopt;
        // Shifts in four bytes, highest first: 00 00 01 00 gives 256. The check for 24 bytes above
        // covers both calls, the later one reading bytes 20 to 23.
        auto word = [&](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i)
                v = (v << 8) | uint8_t(bytes[at + i]);
            return v;
        };
        uint32_t w = word(16), h = word(20);
        if (w == 0 || h == 0 || w > 16384 || h > 16384)
            return std::nullopt;
        return std::pair { int(w), int(h) };
    }
    if (starts("\xFF\xD8")) {
        jpeg_decompress_struct info;
        JpegError err;
        info.err = jpeg_std_error(&err.mgr);
        err.mgr.error_exit = jpegFail;
        err.mgr.emit_message = jpegQuiet;
        if (setjmp(err.jump)) {
            jpeg_destroy_decompress(&info);
            return std::nullopt;
        }
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
        // Stops after the header; no decompression is started, so no pixels are decoded. Data that
        // breaks off before the size goes through jpegFail to the empty result.
        jpeg_read_header(&info, TRUE);
        const unsigned w = info.image_width, h = info.image_height;
        jpeg_destroy_decompress(&info);
        if (w == 0 || h == 0 || w > 16384 || h > 16384)
            return std::nullopt;
        return std::pair { int(w), int(h) };
    }
    return std::nullopt;
}

// The leading bytes alone choose the decoder; unknown data gives an empty image.
Image Image::fromData(std::string_view bytes, double scale)
{
    auto starts = [&](std::string_view magic) { return bytes.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG")) {
        return imageFromSurface(decodePng(bytes), scale);
    }
    if (starts("\xFF\xD8")) {
        return imageFromSurface(decodeJpeg(bytes), scale);
    }
    if (starts("GIF8")) {
        auto impl = decodeGif(bytes);
        if (!impl)
            return {};
        // A scale of zero or less falls back to 1.
        impl->scale = scale > 0 ? scale : 1;
        return Image(std::move(impl));
    }
    return {};
}

std::optional<std::string> Image::pngData() const
{
    if (!m_impl)
        return std::nullopt;
    std::string out;
    if (cairo_surface_write_to_png_stream(m_impl->pixels()[0], appendBytes, &out) != CAIRO_STATUS_SUCCESS)
        return std::nullopt;
    return out;
}

std::optional<std::string> Image::jpegData(double quality) const
{
    if (!m_impl)
        return std::nullopt;
    int w = pixelWidth(), h = pixelHeight();
    // Transparent areas go onto white, as a photo has no alpha.
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t p = pixel(x, y);
            double a = (p >> 24) / 255.0;
            // Mixes each channel with white by alpha: at alpha 0 all three become 255, at alpha
            // 255 the colour stays as it is.
            unsigned char* d = &rgb[(size_t(y) * w + x) * 3];
            d[0] = static_cast<unsigned char>(((p >> 16) & 0xff) * a + 255 * (1 - a));
            d[1] = static_cast<unsigned char>(((p >> 8) & 0xff) * a + 255 * (1 - a));
            d[2] = static_cast<unsigned char>((p & 0xff) * a + 255 * (1 - a));
        }
    }
    jpeg_compress_struct info;
    JpegError err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    // With a null buffer libjpeg allocates the memory itself and leaves freeing it to the caller,
    // hence std::free.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = w;
    info.image_height = h;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs in_color_space to be set already, and would overwrite a quality set before it.
    jpeg_set_defaults(&info);
    // Quality runs from 0 to 1: 0.5 gives 50, 0 gives 1, and anything above 1 gives 100.
    jpeg_set_quality(&info, std::clamp(int(quality * 100), 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        unsigned char* row = &rgb[size_t(info.next_scanline) * w * 3];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // Valid only after finishing, which flushes the output and sets size, and copied before the
    // buffer is freed.
    std::string out(reinterpret_cast<char*>(buffer), size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

bool Image::writePNG(const std::filesystem::path& path) const
{
    auto data = pngData();
    // If encoding fails nothing is written, so a file already at path is left alone.
    return data && writeFileAtomically(path, *data);
}

}
