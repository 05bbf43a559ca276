// An image view for the chat's inline pictures and animated emoji: a GIF
// plays its composed frames for ever over a cycle of (sum of delays) / 100
// seconds; anything else shows still. Named GIFs are composed once a run and
// shared through the emoji frame store.
#pragma once

#include "Classes/chat/messages/AnimatedGif.h"

#include "platform/ui/ImageView.h"

#include <functional>
#include <string>
#include <string_view>

namespace murrex {

class TWGIFImageView : public platform::ui::ImageView {
public:
    const char* className() const override { return "TWGIFImageView"; }

    // A resource by its file name; nothing when there is none. Names of the
    // chat's artwork with no file resolve through the artwork resolver.
    static platform::ui::Ref<TWGIFImageView> initWithGiFName(const std::string& name);
    static platform::ui::Ref<TWGIFImageView> initWithGIFFile(const std::string& path);
    // Nothing for fewer than 4 bytes.
    static platform::ui::Ref<TWGIFImageView> initWithGIFData(std::string_view data, const std::string& name = {});

    static bool isGifImage(std::string_view data) { return AnimatedGif::isGifImage(data); }

    const std::string& GIF_name() const { return m_name; }
    const std::vector<AnimatedGifFrame>& GIF_frames() const { return m_frames; }
    const std::vector<platform::ui::Image>& overlayArray() const { return m_overlay; }
    // Seconds of one animation cycle (0 for a still picture).
    double cycleSeconds() const { return m_cycle; }

    std::optional<std::string> getFrameAsDataAtIndex(size_t index) const;
    platform::ui::Image getFrameAsImageAtIndex(size_t index) const;
    // Replaces the frame records, composes and starts them again.
    void setGIF_frames(std::vector<AnimatedGifFrame> frames);

    // Pictures for names of the chat's artwork that have no file here (the
    // emoji, the bubble icons); an empty resolver or a null answer means
    // "no such resource".
    using ArtworkResolver = std::function<platform::ui::Image(const std::string& name)>;
    static void setArtworkResolver(ArtworkResolver resolver);

    // How many files were decoded this run (tests: the store must spare work).
    static size_t decodeCount();

private:
    void loadImageData();
    void showStill(std::string_view data);

    std::string m_name;
    std::vector<AnimatedGifFrame> m_frames;
    std::vector<platform::ui::Image> m_overlay;
    double m_cycle { 0 };
};

}
