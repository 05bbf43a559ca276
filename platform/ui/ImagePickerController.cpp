// The picture picker: a table of the album's pictures.
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

namespace murrex::platform::ui {

class ImagePickerController::List final : public TableViewDataSource, public TableViewDelegate {
public:
    explicit List(ImagePickerController& picker) : m_picker(picker), m_files(PhotoAlbum::pictures()) { }
    int numberOfRows(TableView&, int) override { return int(m_files.size()); }
    Ref<TableViewCell> cellForRow(TableView& table, IndexPath ip) override
    {
        auto cell = table.dequeueReusableCell("picture");
        if (!cell)
            cell = make<TableViewCell>(TableViewCellStyle::Default, "picture");
        cell->textLabel()->setText(m_files[ip.row].filename().string());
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

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSource source) { return source != ImagePickerSource::Camera; }

bool ImagePickerController::pick(const std::filesystem::path& file)
{
    Image image = Image::fromFile(file);
    if (image.isNull())
        return false;
    auto keep = ref();
    if (m_delegate)
        m_delegate->imagePickerDidFinishPicking(*this, image);
    return true;
}

void ImagePickerController::cancel()
{
    auto keep = ref();
    if (m_delegate)
        m_delegate->imagePickerDidCancel(*this);
}

void ImagePickerController::loadView()
{
    ViewController::loadView();
    m_list = std::make_unique<List>(*this);
    auto table = make<TableView>(view()->bounds());
    table->setAutoresizingMask(Autoresizing::FlexibleSize);
    table->setDataSource(m_list.get());
    table->setDelegate(m_list.get());
    view()->addSubview(table);
    navigationItem().setRightBarButtonItem(make<BarButtonItem>(BarButtonSystemItem::Cancel, [this](BarButtonItem&) { cancel(); }));
}

}
