// The block walker follows the file byte by byte: extensions until their
// terminator, a graphic control extension opening a frame record, and each
// image descriptor closing one with a rebuilt one-frame file.
#include "Classes/chat/messages/AnimatedGif.h"

#include <algorithm>

namespace murrex {

using namespace platform::ui;

namespace {

// A forward-only cursor over the file's bytes. The position never passes the end of the data,
// which keeps the subtraction in get from wrapping. The views it hands out point into the caller's
// buffer, so they are good only while that buffer lives.
class GifReader {
public:
    explicit GifReader(std::string_view data) : m_data(data) { }
    bool get(size_t n, std::string_view& out)
    {
        // Compares n with what is left instead of adding it to m_pos, so a large n cannot
        // overflow. A failed read leaves the position where it was.
        if (m_data.size() - m_pos < n) {
            out = {};
            return false;
        }
        out = m_data.substr(m_pos, n);
        m_pos += n;
        return true;
    }
    bool byte(uint8_t& b)
    {
        std::string_view v;
        if (!get(1, v))
            return false;
        b = uint8_t(v[0]);
        return true;
    }
    bool skip(size_t n)
    {
        std::string_view v;
        return get(n, v);
    }

private:
    std::string_view m_data;
    size_t m_pos { 0 };
};

// Low byte first: 0x2C 0x01 gives 300. The uint8_t casts stop a byte of 0x80 or more from being
// sign-extended. There is no range check, so at + 1 must lie inside the view.
uint16_t le16(std::string_view b, size_t at)
{
    return uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

}

bool AnimatedGif::isGifImage(std::string_view data)
{
    // Four characters match both GIF87a and GIF89a.
    return data.size() >= 4 && data.substr(0, 4) == "GIF8";
}

std::vector<AnimatedGifFrame> AnimatedGif::decodeGIF(std::string_view data)
{
    std::vector<AnimatedGifFrame> frames;
    GifReader in(data);
    std::string_view screen, global;
    // Passes over the signature and version unchecked, then takes the 7-byte logical screen
    // descriptor, whose packed flags are at index 4.
    if (!in.skip(6) || !in.get(7, screen))
        return frames;
    const uint8_t screenPacked = uint8_t(screen[4]);
    const int globalSizeCode = screenPacked & 0x07;
    const bool globalSorted = screenPacked & 0x08;
    // 2u << code is the number of colours, at three bytes each: code 7 gives 256 colours and 768
    // bytes.
    if ((screenPacked & 0x80) && !in.get(size_t(3) * (2u << globalSizeCode), global))
        return frames;

    uint8_t b = 0;
    while (in.byte(b) && b != 0x3B) {
        if (b == 0x21) {
            // Until the end of this extension, or a graphic control block.
            uint8_t previous = 0, c = 0;
            bool ok = true;
            while ((ok = in.byte(c))) {
                if (c == 0)
                    break;
                if (previous == 0xF9 && c == 0x04) {
                    std::string_view gce;
                    // Four bytes of block body and the terminator. With the three bytes put in
                    // front, the stored header comes to 8.
                    if (!(ok = in.get(5, gce)))
                        break;
                    // The record is added before its image is seen, so its data stays empty if no
                    // complete image follows. compose passes over such a record because it is
                    // shorter than 13 bytes.
                    AnimatedGifFrame f;
                    // Bits 2 to 4 hold the method: 0x09 & 0x1C is 0x08, which shifts down to 2.
                    f.disposalMethod = (uint8_t(gce[0]) & 0x1C) >> 2;
                    f.delay = le16(gce, 1);
                    f.header = std::string("\x21\xF9\x04", 3) + std::string(gce);
                    frames.push_back(std::move(f));
                    break;
                }
                previous = c;
            }
            if (!ok)
                break;
        } else if (b == 0x2C) {
            std::string_view desc, local, lzw;
            if (!in.get(9, desc))
                break;
            const uint8_t packed = uint8_t(desc[8]);
            int sizeCode = globalSizeCode;
            bool sorted = globalSorted;
            std::string_view table = global;
            if (packed & 0x80) {
                sizeCode = packed & 0x07;
                // The sorted flag is 0x20 in an image descriptor but 0x08 in the screen
                // descriptor, so it is kept as a bool and written back below in the screen's
                // position.
                sorted = packed & 0x20;
                if (!in.get(size_t(3) * (2u << sizeCode), local))
                    break;
                table = local;
            }
            if (!in.get(1, lzw))
                break;
            std::string blocks;
            bool complete = false;
            uint8_t length = 0;
            while (in.byte(length)) {
                // Length bytes are copied along with their data, the closing zero included, so the
                // blocks can go into the rebuilt file as they are.
                blocks.push_back(char(length));
                if (length == 0) {
                    complete = true;
                    break;
                }
                std::string_view sub;
                if (!in.get(length, sub))
                    break;
                blocks.append(sub);
            }
            // A cut-off image ends the walk without touching the last record, which keeps the data
            // it had.
            if (!complete)
                break;
            if (frames.empty())
                continue; // an image before any control block is read, not kept
            AnimatedGifFrame& f = frames.back();
            f.left = le16(desc, 0);
            f.top = le16(desc, 2);
            f.width = le16(desc, 4);
            f.height = le16(desc, 6);

            std::string rebuilt = "GIF89a";
            std::string screenOut(screen);
            // The chosen table, local or global, becomes the new file's global table. The colour
            // resolution bits stay: 0x70 with size code 3 and no sorting gives 0xF3.
            uint8_t p = uint8_t((screenPacked & 0x70) | 0x80 | (sizeCode & 0x07) | (sorted ? 0x08 : 0));
            screenOut[4] = char(p);
            rebuilt += screenOut;
            rebuilt += table;
            rebuilt += f.header;
            rebuilt.push_back(char(0x2C));
            std::string descOut(desc);
            // Keeps the interlace bit, since the image data is still in that row order, and clears
            // the local table bits because the table now follows the screen descriptor.
            descOut[8] = char(packed & 0x40);
            rebuilt += descOut;
            rebuilt += lzw;
            rebuilt += blocks;
            rebuilt.push_back(char(0x3B));
            f.data = std::move(rebuilt);
        }
    }
    return frames;
}

ComposedGif AnimatedGif::compose(std::vector<AnimatedGifFrame>& frames)
{
    ComposedGif out;
    int w = 0, h = 0;
    std::vector<uint32_t> canvas;
    for (auto& f : frames) {
        // The rebuilt file carries the logical screen: refuse huge canvases
        // before the decoder allocates them.
        if (f.data.size() < 13 || le16(f.data, 6) > kMaxSide || le16(f.data, 8) > kMaxSide)
            continue;
        Image picture = Image::fromData(f.data);
        if (picture.isNull())
            continue;
        // The first readable picture fixes the canvas size for the whole animation. The canvas
        // starts fully transparent.
        if (canvas.empty()) {
            w = picture.pixelWidth();
            h = picture.pixelHeight();
            if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
                return {};
            canvas.assign(size_t(w) * h, 0);
        }
        // The clip: the frame's area, or the whole canvas for a frame that
        // covers it (disposal 0) and for the undefined methods 4 to 7.
        int x0 = std::clamp(f.left, 0, w), y0 = std::clamp(f.top, 0, h);
        int x1 = std::clamp(f.left + f.width, 0, w), y1 = std::clamp(f.top + f.height, 0, h);
        const bool coversAll = x0 == 0 && y0 == 0 && x1 == w && y1 == h;
        if (f.disposalMethod >= 4 || (f.disposalMethod == 0 && coversAll)) {
            x0 = 0, y0 = 0, x1 = w, y1 = h;
        }
        std::vector<uint32_t> earlier;
        // Copied before this frame is drawn, because method 3 brings back the canvas as it was
        // before the frame.
        if (f.disposalMethod == 3)
            earlier = canvas;

        const std::vector<uint32_t> pixels = picture.pixels();
        const int pw = picture.pixelWidth(), ph = picture.pixelHeight();
        // The picture and the canvas may differ in size, so the loops stop at the smaller one and
        // each buffer is indexed by its own width.
        for (int y = y0; y < std::min(y1, ph); ++y) {
            for (int x = x0; x < std::min(x1, pw); ++x) {
                uint32_t px = pixels[size_t(y) * pw + x];
                // A pixel with zero alpha leaves what earlier frames drew there.
                if ((px >> 24) != 0)
                    canvas[size_t(y) * w + x] = px;
            }
        }
        // Written back into the caller's record, so its delay agrees with the total: 10
        // hundredths, a tenth of a second.
        if (f.delay <= 0)
            f.delay = 10;
        out.totalDelay += f.delay;
        out.pictures.push_back(Image::fromPixels(w, h, canvas));

        // Disposal comes after the picture is stored, so it affects the next frame and not this
        // one. It clears the frame's own area, even when drawing used the whole canvas.
        if (f.disposalMethod == 2 || f.disposalMethod == 3) {
            int ax0 = std::clamp(f.left, 0, w), ay0 = std::clamp(f.top, 0, h);
            int ax1 = std::clamp(f.left + f.width, 0, w), ay1 = std::clamp(f.top + f.height, 0, h);
            for (int y = ay0; y < ay1; ++y)
                std::fill(canvas.begin() + size_t(y) * w + ax0, canvas.begin() + size_t(y) * w + ax1, 0u);
            if (f.disposalMethod == 3)
                canvas = std::move(earlier);
        }
    }
    return out;
}

}
