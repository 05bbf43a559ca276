// The background settings of one conversation: choose an image of the
// online gallery, a picture of the photo album (confirmed first) or a new
// one from the camera, or restore the default. The store behind it is
// CustomBKGStore; its class operations keep their names here.
#pragma once

#include "Classes/settings/CustomBKGStore.h"
#include "Classes/settings/SelectTalkBkgViewController.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/widgets/NavigationBar2.h"

#include "Classes/chat/input/ChatPicturePicker.h"

#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <string>
#include <vector>

namespace murrex {

class MurrexBKGConfigViewController final : public platform::ui::ViewController,
                                            public platform::ui::TableViewDataSource,
                                            public platform::ui::TableViewDelegate {
public:
    explicit MurrexBKGConfigViewController(ScreenContext context);
    ~MurrexBKGConfigViewController() override;

    // ---- the store (class operations)
    static std::string workDir() { return CustomBKG::workDir().string(); }
    static std::optional<std::string> bkgViewPathByUserName(const std::string& key) { return CustomBKG::bkgViewPathByUserName(key); }
    static int customBkgImageIDByUserName(const std::string& key) { return CustomBKG::customBkgImageIDByUserName(key); }
    static void deleteBkgViewPathByUserName(const std::string& key) { CustomBKG::deleteBkgViewPathByUserName(key); }

    void loadView() override;
    void viewDidLoad() override;

    void refreshBKGConfigViewWithScetionCount(const std::string& key);
    void onGoBack();
    void selectCustomBkgView(const std::string& key);
    void selectPictureFromPhote();
    void takePicture();
    void showActionSheet();
    void restoreDefault();
    // A picked picture (album pictures confirmed first) saved with id 0.
    void sendPictureProcess(const platform::ui::Image& image, bool fromCamera);
    // Saves for this screen's key as ACCOUNT's background and shows it in
    // the open chat at once (nothing once another account signed in).
    void writeImageToDocument(const platform::ui::Image& image, int imageId, bool fromCamera, const platform::UserHandle& account);
    void saveImage(const platform::ui::Image& image, int imageId, const platform::UserHandle& account)
    {
        writeImageToDocument(image, imageId, false, account);
    }

    // The gallery's hand-over of a chosen image.
    std::weak_ptr<BkgImageSaver> saver() const;
    ChatPicturePicker& picker() { return *m_picker; }

    const std::string& userName() const { return _userName; }
    const std::vector<std::vector<std::string>>& dataSource() const { return _dataSource; }
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    int numberOfSections(platform::ui::TableView&) override { return int(_dataSource.size()); }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    class Saver;

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    std::shared_ptr<Saver> m_saver;
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    std::vector<std::vector<std::string>> _dataSource;
    std::string _userName;
    std::string _workDir;
    std::unique_ptr<ChatPicturePicker> m_picker;
};

}
