// The business numbers directory's screens: the home of a city
// (CategoryListViewController: featured businesses and categories, a
// keyword field, the city button), the keyword search with its pages of 15
// (NumbersViewController), the city picker (selectCityViewController) and
// the business page (BusinessInfoView).
#pragma once

#include "Classes/contacts/directory/DirectoryRecords.h"
#include "Classes/webapi/HttpDownLoadClass.h"
#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class ScreenRegistry;

// What the directory screens ask of the run; the registration fills it.
struct DirectoryActions {
    std::function<void(const std::string& number)> call;
    std::function<void(const std::string& city, const std::string& key)> search;
    std::function<void(const NumbersViewObject&)> showBusiness;
    std::function<void()> pickCity;
    std::function<void()> back;
    // The region of the own number ("province-city").
    std::function<std::string()> ownRegion;
};

// The five rating pictures of a "starNumStr", left to right: whole values
// 0 to 5 light that many stars, others a half star after their whole part
// (0 to 4); a value outside those (7, 5.5, -1) keeps the five gray stars
// the rows start with.
std::array<const char*, 5> severStarPictures(const std::string& rating);

class CategoryListViewController : public platform::ui::ViewController,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate,
                                   public platform::ui::SearchBarDelegate,
                                   public HttpDownLoadDelegate {
public:
    // The download types of the pictures.
    static constexpr const char* kBusinessPictures = "BUSINESS";
    static constexpr const char* kCategoryPictures = "CATEGORY";

    explicit CategoryListViewController(DirectoryActions actions);
    ~CategoryListViewController() override;
    // The live home, or null.
    static CategoryListViewController* shared();

    // A new city was chosen and stored: reload its lists.
    void searchByCity();
    void getDataSucess(const std::string& reply);

    std::string city() const;
    const std::vector<Bussiness>& businesses() const { return _bussServerArray; }
    const std::vector<Category>& categories() const { return _categorysServerArray; }
    void bussinessButtonClick(int64_t id);
    void categoryButtonClick(int64_t id);

    void loadView() override;
    void viewDidLoad() override;
    int numberOfSections(platform::ui::TableView&) override { return m_loaded ? 2 : 0; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 62; }
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    // A picture arrived in the cache: a row on screen shows it.
    void requestFinished(const DownloadResult& result) override;
    void requestFailed(const DownloadResult&) override { }

    // The dimming mask over the lists while the keyword field is edited.
    void setMaskViewHide(bool hide);
    bool maskShown() const;

private:
    void load();
    void setButtonTitle();
    // The cached picture, or the fallback while its download is queued.
    void showPicture(platform::ui::ImageView& view, const std::string& url, const std::string& key, const char* type, const char* fallback);
    std::weak_ptr<CategoryListViewController> weakSelf();

    DirectoryActions m_actions;
    bool m_loaded { false };
    std::vector<Bussiness> _bussServerArray;
    std::vector<Category> _categorysServerArray;
    platform::ui::Ref<platform::ui::TableView> _uiTableView;
    platform::ui::Ref<platform::ui::SearchBar> _searchBar;
    platform::ui::Ref<platform::ui::Button> _cityButton;
    platform::ui::Ref<platform::ui::View> _maskView;
    platform::ui::Ref<NavigationBar2> nav2;
    std::unique_ptr<HttpDownLoadClass> m_downloads;
};

class NumbersViewController : public platform::ui::ViewController,
                              public platform::ui::TableViewDataSource,
                              public platform::ui::TableViewDelegate,
                              public platform::ui::SearchBarDelegate {
public:
    static constexpr int kPageSize = 15;

    NumbersViewController(DirectoryActions actions, std::string city, std::string key);

    // A page request at that offset (the first with the waiting HUD).
    void getSearchResult(bool alert, int64_t offset);
    // The reply of a page request; nullopt for a failed one.
    void pageArrived(const std::optional<std::string>& reply);
    void loadMore();
    void startSearchWithSearchString(const std::string& text);

    const std::vector<NumbersViewObject>& results() const { return _arrayStoreInfo; }
    int64_t CurrentCellNumber() const { return m_offset; }
    bool refreshIsWorking() const { return m_refreshing; }
    bool reachedEnd() const { return m_end; }
    // How a page is fetched (tests replace it); runs on a worker thread.
    std::function<std::optional<std::string>(const std::string& city, const std::string& key, int limit, int64_t offset)> fetchPage;
    // The failure notice (the shared HUD by default).
    std::function<void(const std::string& text)> showFailure;

    void loadView() override;
    void viewDidLoad() override;
    int numberOfRows(platform::ui::TableView&, int) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 62; }
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool) override;
    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;
    platform::ui::SearchBar* searchBar() const { return _searchBar.get(); }

private:
    void updateFooter();
    std::weak_ptr<NumbersViewController> weakSelf();

    DirectoryActions m_actions;
    std::string _searchCity;
    std::string _searchWord;
    std::vector<NumbersViewObject> _arrayStoreInfo;
    int64_t m_offset { 0 };
    uint64_t m_search { 0 };
    bool m_refreshing { false };
    bool m_loadDone { false };
    bool m_end { false };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::SearchBar> _searchBar;
    platform::ui::Ref<platform::ui::Label> m_footer;
    platform::ui::Ref<NavigationBar2> nav2;
};

class selectCityViewController : public platform::ui::ViewController,
                                 public platform::ui::TableViewDataSource,
                                 public platform::ui::TableViewDelegate,
                                 public platform::ui::SearchBarDelegate {
public:
    explicit selectCityViewController(DirectoryActions actions);

    // How the hot cities are fetched (tests replace it); runs on a worker
    // thread.
    std::function<std::optional<std::string>()> fetchCities;

    void loadElement(HotCities cities);
    void selectedCity(const std::string& city);
    const std::vector<std::string>& hotCityNames() const { return m_hot.names; }
    const std::vector<std::string>& searchResults() const { return _searchResults; }
    bool showsSearch() const { return _bShowSearch; }
    platform::ui::SearchBar* searchBar() const { return _searchBar.get(); }
    // The dimming mask over the list while the search is typed.
    void maskViewSetHiden(bool hide);
    bool maskShown() const { return _maskView && !_maskView->isHidden(); }

    void loadView() override;
    void viewDidLoad() override;
    int numberOfRows(platform::ui::TableView&, int) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool) override;
    void searchBarTextDidBeginEditing(platform::ui::SearchBar&) override;
    void searchBarTextDidChange(platform::ui::SearchBar&, const std::string& text) override;
    void searchBarSearchButtonClicked(platform::ui::SearchBar&) override;
    void searchBarCancelButtonClicked(platform::ui::SearchBar&) override;

private:
    // Mask out, keyboard gone, cancel button hidden.
    void processSearchBarResignFristResponder();
    void mySearchAction(const std::string& key);

    DirectoryActions m_actions;
    HotCities m_hot;
    std::vector<std::string> _searchResults;
    bool _bShowSearch { false };
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<platform::ui::SearchBar> _searchBar;
    platform::ui::Ref<platform::ui::View> _maskView;
    platform::ui::Ref<NavigationBar2> nav2;
};

class BusinessInfoView : public platform::ui::ViewController,
                         public platform::ui::TableViewDataSource,
                         public platform::ui::TableViewDelegate {
public:
    BusinessInfoView(DirectoryActions actions, NumbersViewObject business);

    // Pictures larger than this are not shown.
    static constexpr size_t kMostPictureBytes = 2 * 1024 * 1024;

    const NumbersViewObject& business() const { return m_business; }
    // How the header picture is fetched (tests replace it); runs on a
    // worker thread.
    std::function<std::optional<std::string>(const std::string& url)> fetchPicture;
    const std::vector<std::string>& numbers() const { return m_numbers; }
    bool showTelCell() const { return m_showTelCell; }
    bool descriptionExpanded() const { return m_expanded; }
    // The expand button under "商户介绍": "详情" shows the whole description,
    // "简介" the excerpt again.
    void businessInfoButtonClick();
    platform::ui::Button* expandButton() const { return _button.get(); }
    // The description as the row shows it now.
    std::string descriptionText() const;
    // The sections: phones (when there are any), service level and
    // address, description.
    int phoneSection() const { return m_showTelCell ? 0 : -1; }
    int levelSection() const { return m_showTelCell ? 1 : 0; }
    int descriptionSection() const { return m_showTelCell ? 2 : 1; }

    void loadView() override;
    void viewDidLoad() override;
    int numberOfSections(platform::ui::TableView&) override { return m_showTelCell ? 3 : 2; }
    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForHeader(platform::ui::TableView&, int section) override { return section == descriptionSection() ? 33 : 0; }
    platform::ui::Ref<platform::ui::View> viewForHeader(platform::ui::TableView&, int section) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;

private:
    void loadPicture();
    void setButtonLook();
    platform::ui::Ref<platform::ui::ImageView> phoneRowSelectedBackground(int row, platform::ui::Rect frame) const;

    DirectoryActions m_actions;
    NumbersViewObject m_business;
    std::vector<std::string> m_numbers;
    bool m_showTelCell { false };
    bool m_expanded { false };
    platform::ui::Ref<platform::ui::ImageView> _picture;
    platform::ui::Ref<platform::ui::Button> _button;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<NavigationBar2> nav2;
};

void registerDirectoryScreens(ScreenRegistry& registry);

}
