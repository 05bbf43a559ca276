// The picture picker: a table of the album's pictures, or the camera's
// viewfinder with its shutter.
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/VideoPicture.h"

#include "platform/foundation/ScopedTimer.h"
#include "platform/media/CameraDevice.h"
#include "platform/media/CameraPreviewLayer.h"
#include "platform/media/CameraSession.h"
#include "platform/media/PictureView.h"

namespace murrex::platform::ui {

namespace {
// The phone's full shot, upright.
constexpr int kShotWidth = 1936;
constexpr int kShotHeight = 2592;
// Shared by the viewfinder's session and takePicture, so that a shot is rendered at the same size
// as the live picture.
constexpr platform::CameraPreset kViewfinderPreset = platform::CameraPreset::Medium;
// The viewfinder's pace while the picker is on screen.
constexpr auto kViewfinderInterval = std::chrono::milliseconds(100);
// The shutter bar under the viewfinder.
constexpr double kShutterBarHeight = 96;
constexpr double kShutterSize = 66;
}

// The camera's live picture: a session paced by the main loop while the
// picker is on screen, its preview layer hosted by a picture view that
// feeds the viewfinder's image view.
class ImagePickerController::Viewfinder {
public:
    // Only wires the camera to the session; no picture is captured until start.
    explicit Viewfinder(std::shared_ptr<platform::CameraDevice> camera)
        : m_camera(std::move(camera))
        , m_layer(std::make_unique<platform::CameraPreviewLayer>(m_session))
    {
        m_session.beginConfiguration();
        m_session.addInput(m_camera);
        m_session.commitConfiguration();
        m_layer->setOrientation(platform::PreviewOrientation::Portrait);
    }
    ~Viewfinder() { stop(); }

    // Connects the picture view to the image view on screen and puts the layer into it. The layer
    // is sized to the picture view, and m_layer keeps owning it.
    void show(const Ref<ImageView>& view)
    {
        showPictures(m_picture, view);
        m_layer->setFrame(m_picture.width(), m_picture.height());
        m_picture.insertPreviewLayer(m_layer.get());
    }
    void start()
    {
        // A second start while the timer runs does nothing, and a session that fails to start
        // leaves no timer behind, so start can be tried again.
        if (m_timer.isValid() || !m_session.start())
            return;
        // Captures at once; otherwise the first picture would wait for the timer's first tick, 100
        // ms later.
        m_session.captureFrame();
        m_timer = RunLoop::main().scheduleTimer(kViewfinderInterval, true, [this] { m_session.captureFrame(); });
    }
    void stop()
    {
        // The timer goes first, so that no tick asks a stopped session for a frame. Calling this
        // without a start before it happens too, from the destructor.
        m_timer.invalidate();
        m_session.stop();
    }
    uint64_t pictures() const { return m_layer->picturesPresented(); }
    const std::shared_ptr<platform::CameraDevice>& camera() const { return m_camera; }
    // The index of the picture on screen.
    uint64_t shownIndex() const { return m_session.framesCaptured() ? m_session.framesCaptured() - 1 : 0; }

private:
    std::shared_ptr<platform::CameraDevice> m_camera;
    // Order matters from here on: the layer is built on the session, so the session is declared
    // first, and the picture view and timer are destroyed before the layer and session they use.
    platform::CameraSession m_session { kViewfinderPreset, platform::CameraSession::Pacing::Manual };
    std::unique_ptr<platform::CameraPreviewLayer> m_layer;
    platform::PictureView m_picture;
    platform::ScopedTimer m_timer;
};

// Serves the table from a list of files read once, when it is made. Rows are indexes into that
// list, so pictures added to the album later do not shift them.
class ImagePickerController::List final : public TableViewDataSource, public TableViewDelegate {
public:
    explicit List(ImagePickerController& picker) : m_picker(picker), m_files(PhotoAlbum::pictures()) { }
    int numberOfRows(TableView&, int) override { return int(m_files.size()); }
    Ref<TableViewCell> cellForRow(TableView& table, IndexPath ip) override
    {
        auto cell = table.dequeueReusableCell("picture");
        // Nothing to reuse yet, as for the first rows shown, so a new cell is made under the same
        // identifier.
        if (!cell)
            cell = make<TableViewCell>(TableViewCellStyle::Default, "picture");
        cell->textLabel()->setText(m_files[ip.row].filename().string());
        // The file is loaded and scaled down each time a row is filled, also for a reused cell,
        // whose old picture must be replaced.
        cell->imageView()->setImage(Image::fromFile(m_files[ip.row]).scaledTo({ 60, 60 }));
        return cell;
    }
    double heightForRow(TableView&, IndexPath) override { return 70; }
    void didSelectRow(TableView&, IndexPath ip) override { m_picker.pick(m_files[ip.row]); }

private:
    ImagePickerController& m_picker;
    std::vector<std::filesystem::path> m_files;
};

ImagePickerController::ImagePickerController() { setTitle("照片"); }

ImagePickerController::~ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSource source)
{
    // Only the camera is checked; other sources count as available, even with an empty album.
    return source != ImagePickerSource::Camera || preferredCamera() != nullptr;
}

std::shared_ptr<platform::CameraDevice> ImagePickerController::preferredCamera()
{
    auto cameras = platform::CameraDevice::devices();
    // Two passes, so that a back camera wins wherever it stands in the list: front, back gives the
    // back one. Without one, the first camera that is not null is taken.
    for (auto& camera : cameras)
        if (camera && camera->position() == platform::CameraPosition::Back)
            return camera;
    for (auto& camera : cameras)
        if (camera)
            return camera;
    return nullptr;
}

bool ImagePickerController::pick(const std::filesystem::path& file)
{
    // A file that gives no picture makes this return false, and the delegate hears nothing.
    return handOver(Image::fromFile(file));
}

bool ImagePickerController::handOver(const Image& image)
{
    if (image.isNull())
        return false;
    // The delegate may let go of the picker while handling the call; this reference keeps it alive
    // until the function returns.
    auto keep = ref();
    if (m_delegate)
        m_delegate->imagePickerDidFinishPicking(*this, image);
    // True means there was a picture, whether or not a delegate was there to take it.
    return true;
}

void ImagePickerController::cancel()
{
    auto keep = ref();
    if (m_delegate)
        m_delegate->imagePickerDidCancel(*this);
}

bool ImagePickerController::takePicture()
{
    if (m_source != ImagePickerSource::Camera)
        return false;
    // The viewfinder's camera comes first, so the shot is taken by the one on screen. Without a
    // viewfinder the cameras are looked up again and frame 0 is rendered.
    std::shared_ptr<platform::CameraDevice> camera = m_viewfinder ? m_viewfinder->camera() : preferredCamera();
    if (!camera)
        return false;
    // The picture the viewfinder shows, drawn at the camera's capture size
    // and turned upright at the phone's full shot size; a front camera's
    // shot is kept as the scene lies, not mirrored as its viewfinder shows it.
    const platform::CameraFrameSize capture = platform::cameraPresetSize(kViewfinderPreset);
    platform::PixelBuffer shot(capture.width, capture.height);
    shot.lock();
    const bool drawn = camera->render(shot, m_viewfinder ? m_viewfinder->shownIndex() : 0);
    shot.unlock();
    if (!drawn)
        return false;
    // The position is given as Back whichever camera took the shot, which is what keeps a front
    // camera's picture from being mirrored.
    platform::VideoImage upright = platform::previewPicture(shot.baseAddress(), shot.width(), shot.height(), shot.bytesPerRow(),
        platform::CameraPosition::Back, platform::PreviewOrientation::Portrait, kShotWidth, kShotHeight);
    return handOver(imageFromVideo(upright));
}

uint64_t ImagePickerController::viewfinderPictures() const
{
    return m_viewfinder ? m_viewfinder->pictures() : 0;
}

// Runs again when the picker comes back from under another screen, and so restarts what
// viewDidDisappear stopped. Without a camera there is no viewfinder and nothing to start.
void ImagePickerController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (m_viewfinder)
        m_viewfinder->start();
}

void ImagePickerController::viewDidDisappear(bool animated)
{
    ViewController::viewDidDisappear(animated);
    // The camera rests while the confirmation is shown or the picker is gone.
    if (m_viewfinder)
        m_viewfinder->stop();
}

void ImagePickerController::loadCameraView()
{
    setTitle("相机");
    view()->setBackgroundColor(Color::black());
    const Rect b = view()->bounds();
    // In a view 320 wide and 480 high the finder takes the top 384 points and the bar the 96
    // below. The shutter lands at x = (320 - 66) / 2 = 127 and y = (96 - 66) / 2 = 15 in the bar.
    auto finder = make<ImageView>(Rect(0, 0, b.width(), b.height() - kShutterBarHeight));
    finder->setContentMode(ContentMode::AspectFill);
    finder->setClipsToBounds(true);
    finder->setAutoresizingMask(Autoresizing::FlexibleSize);
    view()->addSubview(finder);

    auto bar = make<View>(Rect(0, b.height() - kShutterBarHeight, b.width(), kShutterBarHeight));
    bar->setBackgroundColor(Color::black());
    // The bar keeps its height and follows the bottom edge, while the finder takes up the change
    // in height.
    bar->setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin);
    view()->addSubview(bar);
    auto shutter = make<Button>(Rect((b.width() - kShutterSize) / 2, (kShutterBarHeight - kShutterSize) / 2, kShutterSize, kShutterSize));
    shutter->setBackgroundColor(Color::whiteColor());
    // Half the side as radius turns the square button into a circle.
    shutter->setCornerRadius(kShutterSize / 2);
    shutter->setBorderWidth(4);
    shutter->setBorderColor(Color::white(0.6));
    shutter->setTitle("拍照");
    shutter->setTitleColor(Color::black());
    // The result is dropped: a shot that fails leaves the picker as it is, ready for another try.
    shutter->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { takePicture(); });
    bar->addSubview(shutter);

    // Without a camera the finder stays black, but the bar and the shutter are still there.
    if (auto camera = preferredCamera()) {
        m_viewfinder = std::make_unique<Viewfinder>(camera);
        m_viewfinder->show(finder);
    }
}

void ImagePickerController::loadView()
{
    ViewController::loadView();
    navigationItem().setRightBarButtonItem(make<BarButtonItem>(BarButtonSystemItem::Cancel, [this](BarButtonItem&) { cancel(); }));
    // The source is read here, so it has to be chosen before the view is loaded.
    if (m_source == ImagePickerSource::Camera) {
        loadCameraView();
        return;
    }
    // Owned by the picker, because the table is given only a raw pointer to it as data source and
    // delegate.
    m_list = std::make_unique<List>(*this);
    auto table = make<TableView>(view()->bounds());
    table->setAutoresizingMask(Autoresizing::FlexibleSize);
    table->setDataSource(m_list.get());
    table->setDelegate(m_list.get());
    view()->addSubview(table);
}

}
