/*
 * Builds image views from a resource name, a file path or raw bytes. A name is looked up in the
 * resources folder first and then through the artwork resolver; whatever is read from disk ends in
 * initWithGIFData. There a named GIF takes its pictures from the shared emoji store if they are
 * present, and otherwise is decoded, composed and put into the store for the next view of that
 * name. Bytes that are no GIF, or a GIF that yields no frames, show as a still picture.
 */
#include "Classes/chat/messages/TWGIFImageView.h"

#include "Classes/chat/messages/ParserQQEmoji.h"

#include "platform/foundation/File.h"

#include <filesystem>

namespace murrex {

using namespace platform::ui;

namespace {

TWGIFImageView::ArtworkResolver& resolver()
{
    static TWGIFImageView::ArtworkResolver r;
    return r;
}

size_t& decodes()
{
    static size_t n = 0;
    return n;
}

}

void TWGIFImageView::setArtworkResolver(ArtworkResolver r) { resolver() = std::move(r); }
size_t TWGIFImageView::decodeCount() { return decodes(); }

Ref<TWGIFImageView> TWGIFImageView::initWithGiFName(const std::string& name)
{
    // A name is a file of the resources folder, never a path.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos)
        return nullptr;
    std::filesystem::path dir = Image::resourceDirectory();
    // The error code overload keeps a failing query from throwing; an error counts as no such
    // file, so the name goes on to the resolver below. An empty resources folder skips the disk as
    // well.
    std::error_code ec;
    if (!dir.empty() && std::filesystem::is_regular_file(dir / name, ec)) {
        auto bytes = platform::readFile(dir / name);
        if (!bytes)
            return nullptr;
        return initWithGIFData(*bytes, name);
    }
    if (const auto& r = resolver()) {
        Image image = r(name);
        if (image.isNull())
            return nullptr;
        auto view = make<TWGIFImageView>();
        view->setImage(image);
        return view;
    }
    return nullptr;
}

Ref<TWGIFImageView> TWGIFImageView::initWithGIFFile(const std::string& path)
{
    auto bytes = platform::readFile(path);
    if (!bytes)
        return nullptr;
    return initWithGIFData(*bytes);
}

Ref<TWGIFImageView> TWGIFImageView::initWithGIFData(std::string_view data, const std::string& name)
{
    if (data.size() < 4)
        return nullptr;
    auto view = make<TWGIFImageView>();
    if (!isGifImage(data)) {
        view->showStill(data);
        return view;
    }
    view->m_name = name;
    if (!name.empty()) {
        auto& store = ParserQQEmoji::sharedParserQQEmoji();
        // The store is asked by name alone and the bytes are not compared, so two different GIFs
        // must not share a name. On a hit m_frames stays empty: the frame getters then give
        // nothing although the view is animating.
        if (auto pictures = store.getGifImagesArrayByGifName(name); pictures && !pictures->empty()) {
            view->m_overlay = std::move(*pictures);
            // Delays are summed in hundredths of a second: a total of 250 gives a cycle of 2.5
            // seconds.
            view->m_cycle = store.getGifAnimationsDelayByGifName(name) / 100.0;
            view->setImage(view->m_overlay.front());
            view->setAnimationImages(view->m_overlay);
            view->setAnimationDuration(view->m_cycle);
            view->setAnimationRepeatCount(0);
            view->startAnimating();
            return view;
        }
    }
    ++decodes();
    view->m_frames = AnimatedGif::decodeGIF(data);
    if (view->m_frames.empty())
        view->showStill(data);
    else
        view->loadImageData();
    return view;
}

void TWGIFImageView::showStill(std::string_view data)
{
    Image still = Image::fromData(data);
    // A GIF read as a still shows its first frame only.
    if (still.frameCount() > 1)
        still = still.frame(0);
    setImage(still);
}

void TWGIFImageView::loadImageData()
{
    stopAnimating();
    ComposedGif composed = AnimatedGif::compose(m_frames);
    m_overlay = std::move(composed.pictures);
    // With nothing composed the view keeps the image it had, but stands still, since the animation
    // was stopped above.
    if (m_overlay.empty())
        return;
    if (!m_name.empty()) {
        auto& store = ParserQQEmoji::sharedParserQQEmoji();
        store.storeQQEmojiOverlayArray(m_overlay, m_name);
        // The raw sum is stored, not seconds, because initWithGIFData divides by 100 when it reads
        // it back.
        store.storeQQEmojiAnimationDelay(composed.totalDelay, m_name);
    }
    m_cycle = composed.totalDelay / 100.0;
    setImage(m_overlay.front());
    setAnimationImages(m_overlay);
    setAnimationDuration(m_cycle);
    setAnimationRepeatCount(0);
    startAnimating();
}

void TWGIFImageView::setGIF_frames(std::vector<AnimatedGifFrame> frames)
{
    m_frames = std::move(frames);
    loadImageData();
}

std::optional<std::string> TWGIFImageView::getFrameAsDataAtIndex(size_t index) const
{
    if (index >= m_frames.size())
        return std::nullopt;
    return m_frames[index].data;
}

Image TWGIFImageView::getFrameAsImageAtIndex(size_t index) const
{
    auto data = getFrameAsDataAtIndex(index);
    return data ? Image::fromData(*data) : Image {};
}

}
