// Picks a picture: from the album folder (a list to tap) or, headless, from
// any file handed to pick(). The camera source reads the same way: this
// machine has no camera, so a picture file stands in for a shot.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/ViewController.h"

#include <filesystem>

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

    void loadView() override;

private:
    class List;
    ImagePickerSource m_source { ImagePickerSource::PhotoLibrary };
    bool m_allowsEditing { false };
    ImagePickerDelegate* m_delegate { nullptr };
    std::unique_ptr<List> m_list;
};

}
