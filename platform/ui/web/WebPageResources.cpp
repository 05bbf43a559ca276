// A page's resources: pictures, style sheets and scripts fetched through
// the host within the page's budgets (bytes, pixels, count), and handed to
// the layout as they arrive.
#include "platform/ui/web/WebPage.h"
#include "platform/ui/web/WebPageParts.h"

#include "platform/foundation/Log.h"

#include <algorithm>
#include <cstring>

namespace murrex::platform::ui::web {

namespace {

// Reads big-endian bytes: 0x01 0x02 gives 258. The caller must have checked that at + bytes lies
// within b.
int64_t readBig(std::string_view b, size_t at, int bytes)
{
    int64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<unsigned char>(b[at + size_t(i)]);
    return v;
}

// Width and height from a picture's header, before it is decoded: a small
// file may still unpack into more pixels than a phone should hold.
std::optional<std::pair<int64_t, int64_t>> pictureSize(std::string_view b)
{
    // The 8-byte signature is followed by the header chunk's length and type, 4 bytes each, so
    // width is at 16, height at 20, and 24 bytes are enough.
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
        return std::pair { readBig(b, 16, 4), readBig(b, 20, 4) };
    // GIF stores its sizes low byte first, so readBig does not fit: 0x40 0x01 is 64 + 256 = 320.
    if (b.size() >= 10 && (b.starts_with("GIF87a") || b.starts_with("GIF89a")))
        return std::pair { int64_t(static_cast<unsigned char>(b[6]) | static_cast<unsigned char>(b[7]) << 8),
            int64_t(static_cast<unsigned char>(b[8]) | static_cast<unsigned char>(b[9]) << 8) };
    if (b.size() >= 4 && static_cast<unsigned char>(b[0]) == 0xFF && static_cast<unsigned char>(b[1]) == 0xD8) {
        size_t at = 2;
        // The furthest byte read below is at + 8, the end of a frame's width, which this bound
        // keeps inside b.
        while (at + 9 < b.size()) {
            if (static_cast<unsigned char>(b[at]) != 0xFF) {
                ++at;
                continue;
            }
            unsigned marker = static_cast<unsigned char>(b[at + 1]);
            // These markers carry no length field, so only the marker is stepped over. 0xFF is
            // padding: moving one byte lets the next one be tried as the marker.
            if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0xFF) {
                at += marker == 0xFF ? 1 : 2;
                continue;
            }
            // C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
            // coding tables), whose bytes would be misread as a size.
            bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            // Marker (2), length (2) and precision (1) come first, then height at 5 and width at
            // 7; the pair wants width first.
            if (frame)
                return std::pair { readBig(b, at + 7, 2), readBig(b, at + 5, 2) };
            // The length counts its own two bytes but not the marker's. Even a length of 0 moves
            // on by 2, so the loop ends.
            at += 2 + size_t(readBig(b, at + 2, 2));
        }
    }
    // With no size found, arrived() goes straight on to decoding and checks the pixels afterwards.
    return std::nullopt;
}

}

const Image* WebPage::image(const std::string& url)
{
    // A known address is never fetched again, even when its picture failed or was refused: the
    // entry stays and the answer remains null. The pointer leads into a std::map, whose entries do
    // not move when others are added.
    if (auto it = m_resources.find(url); it != m_resources.end())
        return it->second.picture ? &*it->second.picture : nullptr;
    // Tested after the lookup, so pictures already held are still handed out once the limit is
    // reached.
    if (m_resources.size() >= kMaxResources) {
        if (!m_resourceBudgetLogged)
            logWarning(kPageLog, "page asks for more than " + std::to_string(kMaxResources) + " resources: the rest are not fetched");
        m_resourceBudgetLogged = true;
        return nullptr;
    }
    if (url.starts_with("data:")) {
        // Handled in place, without the host, so the picture can be returned from this very call.
        // The reference stays good because arrived() looks up the same entry.
        Resource& r = m_resources[url];
        r.arrived = true;
        arrived(url, Kind::Picture, WebResponse { true, 200, dataURLBytes(url), {} });
        return r.picture ? &*r.picture : nullptr;
    }
    fetch(url, Kind::Picture);
    return nullptr;
}

const std::string* WebPage::styleSheet(const std::string& url)
{
    // Null means "not here yet"; a sheet that failed to load comes back as empty text instead.
    if (auto it = m_resources.find(url); it != m_resources.end())
        return it->second.arrived ? &it->second.text : nullptr;
    if (m_resources.size() < kMaxResources)
        fetch(url, Kind::StyleSheet);
    return nullptr;
}

void WebPage::fetch(const std::string& url, Kind kind)
{
    // The entry is made before the host is asked, so a second request for the address finds it and
    // starts no second fetch.
    m_resources[url];
    ++m_pending;
    // A fetch may outlast its page; the answer is then dropped. This needs the page to be owned by
    // a shared_ptr, or the weak pointer is empty from the start.
    std::weak_ptr<WebPage> weak = weak_from_this();
    m_host.fetch(url, [weak, url, kind](WebResponse response) {
        if (auto page = weak.lock())
            page->arrived(url, kind, std::move(response));
    });
}

void WebPage::arrived(const std::string& url, Kind kind, WebResponse response)
{
    bool inline_ = url.starts_with("data:");
    if (!inline_)
        --m_pending;
    Resource& r = m_resources[url];
    // Set for failures too: runScripts() waits on this flag, and a script that could not be loaded
    // must not hold up those after it.
    r.arrived = true;
    std::string shortURL = inline_ ? std::string("a data: address") : url;
    if (!response.ok) {
        logWarning(kPageLog, "could not load " + shortURL + ": " + (response.error.empty() ? "load failed" : response.error));
    } else if (kind == Kind::Picture) {
        auto size = pictureSize(response.body);
        if (response.body.size() > kMaxPictureBytes)
            logWarning(kPageLog, "picture " + shortURL + " is larger than " + std::to_string(kMaxPictureBytes) + " bytes: not shown");
        else if (size && (size->first <= 0 || size->second <= 0 || size->first * size->second > kMaxPicturePixels))
            logWarning(kPageLog, "picture " + shortURL + " has " + std::to_string(size->first) + "x" + std::to_string(size->second)
                    + " pixels, past the budget: not shown");
        else if (Image picture = Image::fromData(response.body); picture.isNull())
            logWarning(kPageLog, "picture " + shortURL + " could not be read");
        else if (int64_t pixels = int64_t(picture.pixelWidth()) * picture.pixelHeight() * int64_t(picture.frameCount());
                 m_picturePixels + pixels > kMaxPagePicturePixels)
            logWarning(kPageLog, "picture " + shortURL + " passes the page's picture budget: not shown");
        else {
            // Only pictures that are kept count, with every frame: ten frames of 1000x1000 take
            // 10,000,000 of the 25,165,824 pixels, so a third such picture is refused.
            m_picturePixels += pixels;
            r.picture = std::move(picture);
        }
    } else if (kind == Kind::StyleSheet) {
        r.text = std::move(response.body);
        if (r.text.size() > kMaxStyleSheetBytes) {
            logWarning(kPageLog, "style sheet " + shortURL + " is cut to " + std::to_string(kMaxStyleSheetBytes) + " bytes");
            r.text.resize(kMaxStyleSheetBytes);
        }
    } else {
        r.text = std::move(response.body);
        if (r.text.size() > kMaxScriptBytes) {
            logWarning(kPageLog, "script " + shortURL + " is larger than " + std::to_string(kMaxScriptBytes) + " bytes: not run");
            // Dropped whole rather than cut like a style sheet, since half a script may not parse.
            // runScripts() passes over empty code and goes on to the next.
            r.text.clear();
        }
    }
    if (inline_)
        return; // asked for during layout: nothing to redo
    if (kind == Kind::Script) {
        // Picks up at m_nextScript, the script that was being waited for, and may fetch the next
        // one.
        runScripts();
    } else {
        // Raised before the host is told, so it already holds if the host reacts within the call.
        m_resourcesChanged = true;
        if (m_host.changed)
            m_host.changed();
    }
    // Comes last because runScripts() may just have asked for another script, which raises
    // m_pending and puts off the end of loading.
    maybeFinish();
}

}
