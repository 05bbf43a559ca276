// Picks a picture: from the album folder (a list to tap) or, headless, from
// any file handed to pick(); or takes one with the camera. The camera
// source shows the camera's live picture over a shutter bar; a shot is the
// picture on screen at the phone's full shot size, 1936 x 2592 upright, as
// the phone's back camera takes it. The camera is there when the process has a
// camera device (platform/media: a Y4M clip or generated pictures).
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <filesystem>
#include <memory>

namespace murrex::platform {
class CameraDevice;
}

namespace murrex::platform::ui {

enum class ImagePickerSource { PhotoLibrary, Camera, SavedPhotosAlbum };

class ImagePickerDelegate {
public:
    virtual ~ImagePickerDelegate() = default;
    virtual void imagePickerDidFinishPicking(ImagePickerController&, const Image& image) = 0;
    virtual void imagePickerDidCancel(ImagePickerController&) { }
};

class ImagePickerController : public ViewController {
public:
    ImagePickerController();
    ~ImagePickerController() override;

    static bool isSourceTypeAvailable(ImagePickerSource source);
    ImagePickerSource sourceType() const { return m_source; }
    void setSourceType(ImagePickerSource source) { m_source = source; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool on) { m_allowsEditing = on; }
    void setDelegate(ImagePickerDelegate* d) { m_delegate = d; }

    // Picks the picture in a file; false (and nothing called) when it is not one.
    bool pick(const std::filesystem::path& file);
    void cancel();

    // Camera source: takes a shot and hands it to the delegate; false (and
    // nothing called) without a camera or when it draws no picture.
    bool takePicture();
    // The camera a camera picker uses: the back one, else the first.
    static std::shared_ptr<platform::CameraDevice> preferredCamera();
    // Pictures the viewfinder has shown (tests).
    uint64_t viewfinderPictures() const;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    class List;
    class Viewfinder;
    void loadCameraView();
    // The picture to the delegate; false (and nothing called) for none.
    bool handOver(const Image& image);
    ImagePickerSource m_source { ImagePickerSource::PhotoLibrary };
    bool m_allowsEditing { false };
    ImagePickerDelegate* m_delegate { nullptr };
    std::unique_ptr<List> m_list;
    std::unique_ptr<Viewfinder> m_viewfinder;
};

}
