// Video in image views: the bridge from the media layer's PictureView,
// where the engine puts decoded pictures of a call and hosts the own camera
// preview, to an ImageView on screen. A call screen makes one PictureView
// per picture (the peer's, the own preview), hands both to the engine's
// startVideoChannel and shows each in its image view with showPictures;
// the swap moves the preview between them. Pictures are one point per
// pixel; the view's content mode fits them.
#pragma once

#include "platform/media/PictureView.h"
#include "platform/ui/Forward.h"
#include "platform/ui/Image.h"

namespace murrex::platform::ui {

Image imageFromVideo(const platform::VideoImage& picture);

// From now on what `source` shows (its picture, or the camera preview it
// hosts) shows in `view` (main thread); `source` takes the view's size in
// pixels (points times the screen's scale), so a preview fills the view
// sharply. The view is held weakly: once it is gone,
// pictures are skipped.
void showPictures(platform::PictureView& source, const Ref<ImageView>& view);

// Image views that show video (showPictures marks them; main thread): what
// stands over one stands over a moving picture.
void markShowsVideo(const Ref<ImageView>& view);
bool showsVideo(const View& view);

}
