// Video in image views: the bridge from the media layer's PictureView,
// where the engine puts decoded pictures of a call, to an ImageView on
// screen. Pictures are one point per pixel; the view's content mode fits
// them.
#pragma once

#include "platform/media/PictureView.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Image.h"

namespace murrex::platform::ui {

Image imageFromVideo(const platform::VideoImage& picture);

// From now on every picture set on `source` shows in `view` (main thread).
// The view is held weakly: once it is gone, pictures are skipped.
void showPictures(platform::PictureView& source, const Ref<ImageView>& view);

}
