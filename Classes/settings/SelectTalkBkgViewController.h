// The online gallery: the gallery list as rows of three thumbnails and a
// "more" row; the conversation's current background is ticked. A tap
// chooses a downloaded image, downloads a free one, or after a confirmation
// buys a priced one; the chosen full image goes to the delegate (the
// background settings screen), which saves it for its key. The screen
// stays open after a choice.
#pragma once

#include "Classes/settings/CustomBKGCell.h"
#include "Classes/settings/WaterflowData.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/webapi/AsyncHttpRequest.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/Image.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace murrex {

// Who takes a chosen gallery image (the background settings screen).
class BkgImageSaver {
public:
    virtual ~BkgImageSaver() = default;
    // ACCOUNT: the one that chose (and downloaded) it, whose background it
    // becomes.
    virtual void saveImage(const platform::ui::Image& image, int imageId, const platform::UserHandle& account) = 0;
};

// The list loader: one GET at a time, the reply parsed off the main
// thread, the completion on the main thread.
class AsyncImageRequest {
public:
    using Completion = std::function<void(const WaterflowList& images, int total)>;
    ~AsyncImageRequest() { downLoadCancel(); }
    void startRequestImageResourceWithUrl(const std::string& url, Completion completion);
    void downLoadCancel();
    bool running() const { return m_connection != nullptr; }

private:
    std::shared_ptr<AsyncHttpRequest> m_connection;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

class SelectTalkBkgViewController final : public platform::ui::ViewController,
                                          public platform::ui::TableViewDataSource,
                                          public platform::ui::TableViewDelegate {
public:
    explicit SelectTalkBkgViewController(ScreenContext context);
    ~SelectTalkBkgViewController() override;

    void setDelegate(std::weak_ptr<BkgImageSaver> delegate) { m_delegate = std::move(delegate); }
    void set_userName(std::string key) { _userName = std::move(key); }

    void loadView() override;
    void viewDidLoad() override;

    void refreshBKGConfigViewWithScetionCount(const std::string& key);
    void onGoBack();
    void getMoreImage();
    void buildDataSourceWithWaterFlowDataList();
    void checkWaterFlowData(WaterflowData& record) const;
    int setSelectedDataWithImageIDStr(const std::string& id, const std::string& largeImageUrl);
    int setSelectedDataWithImageIDStr(const std::string& id, bool selected);
    void cellSelectedImageData(CustomBKGCell& cell, const std::shared_ptr<WaterflowData>& record, const platform::UserHandle& account);
    void cellUploadImageData(CustomBKGCell& cell, const std::shared_ptr<WaterflowData>& record, AsyncImageViewOfMurrex& button);
    void uploadImageIDToGetLargeImageUrl();
    // The completion of a list request ACCOUNT made: the list is kept for
    // that account and shown once kept (nothing changes once another
    // account signed in).
    void listArrived(const WaterflowList& images, int total, const platform::UserHandle& account);

    int selectImageID() const { return m_selectImageID; }
    int totalBKGImageCount() const { return m_totalBKGImageCount; }
    const std::vector<std::shared_ptr<WaterflowData>>& waterFlowDataList() const { return _waterFlowDataList; }
    const std::vector<std::vector<std::shared_ptr<WaterflowData>>>& dataSource() const { return _dataSource; }
    bool showsMoreRow() const;
    platform::ui::TableView* tableView() const { return _tableView.get(); }

    int numberOfSections(platform::ui::TableView&) override { return showsMoreRow() ? 2 : 1; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override { return indexPath.section == 0 ? 104 : 88; }
    double heightForHeader(platform::ui::TableView&, int) override { return 0.01; }
    double heightForFooter(platform::ui::TableView&, int) override { return 0.01; }

private:
    class CellDelegate;
    WaterflowList plainList() const;
    void startListRequest(int count);

    ScreenContext m_context;
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    std::shared_ptr<CellDelegate> m_cellDelegate;
    std::weak_ptr<BkgImageSaver> m_delegate;
    platform::ui::Ref<NavigationBar2> _naviBar;
    platform::ui::NavigationItem _navItem;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    std::string _userName;
    std::vector<std::vector<std::shared_ptr<WaterflowData>>> _dataSource;
    std::vector<std::shared_ptr<WaterflowData>> _waterFlowDataList;
    WaterflowList _imageNewInfoArray;
    std::unique_ptr<AsyncImageRequest> _imageReauest;
    std::weak_ptr<AsyncImageViewOfMurrex> _priceImageView;
    int m_selectImageID { 0 };
    int m_totalBKGImageCount { 0 };
    int cellImageCount { 3 };
};

}
