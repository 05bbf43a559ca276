// The album picture browser: a list of pictures full screen, one a page,
// paged sideways. It serves four openers, told apart by the opener's class
// name: a friend's page (descriptions, one praise or egg vote per picture
// and device, "保存"), the own album screen (descriptions and the votes the
// pictures received, no "保存"), and the chat and SMS screens (the pictures
// alone, "保存"). A tap on a picture hides or shows the bars.
//
// Also `MyScrollView`, a small zooming picture view that no screen uses.
#pragma once

#include "Classes/common/FriendPic.h"
#include "Classes/profile/FriendShowOneBigPicViewController.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace murrex {

// The kind of a vote on a photo in the account's log of changes (arguments
// "id", "type": "fower" or "egg"), and its subject for picture ID.
inline constexpr const char* kPhotoVoteChange = "photo-vote";
std::string photoVoteSubject(int64_t id);

class FriendShowBigPicViewController : public platform::ui::ViewController,
                                       public FriendShowOneBigPicDelegate,
                                       private platform::ui::ScrollViewDelegate {
public:
    static constexpr double kBarHeight = 44;
    static constexpr const char* kFromFriend = "FriendInfoView";
    static constexpr const char* kFromAlbum = "PhotoAlbumViewController";
    static constexpr const char* kFromChat = "TalkView";
    static constexpr const char* kFromSms = "SMSDetailView";

    // The vote request: picture id and "fower" or "egg"; the reply text or
    // nullopt. Runs on a worker queue.
    using PraiseRequest = std::function<std::optional<std::string>(int64_t id, const std::string& kind)>;

    FriendShowBigPicViewController(std::vector<FriendPic> pictures, int index, std::string fromWhere);
    // album/praise.php through the web-API client.
    static PraiseRequest defaultPraiseRequest();
    ~FriendShowBigPicViewController() override;

    void loadView() override;
    void viewDidLayoutSubviews() override;
    bool prefersStatusBarHidden() const override { return m_barsHidden; }

    // Back: the opener's Hide (set by whoever shows the browser).
    std::function<void(const std::string& fromWhere)> onClose;
    PraiseRequest praiseRequest { defaultPraiseRequest() };

    void toggleControls() override;
    void hideControls() override;
    bool areControlsHidden() const;
    void setControlsHidden(bool hidden, bool animated, bool permanent);
    void changePraiseButtonTitle();
    void setControllerTitle();
    void praiseClick();
    void descClick();
    void saveImageToLocalPhoto();
    void onGoBack();
    // Scrolling's page rule: the page whose middle is nearest.
    static int pageForOffset(double offsetX, double pageWidth);

    // What tests and scripts look at.
    int imageIndex() const { return m_imageIndex; }
    const std::vector<FriendPic>& dataSource() const { return _dataSource; }
    const std::string& fromWhere() const { return _fromWhere; }
    platform::ui::ScrollView* scrollView() const { return scrollView1.get(); }
    platform::ui::NavigationBar* navBar() const { return m_navBar.get(); }
    platform::ui::NavigationItem& naviItem() { return m_naviItem; }
    platform::ui::Button* praiseButton() const { return _praiseButton.get(); }
    platform::ui::Button* eggButton() const { return _descButton.get(); }
    platform::ui::View* buttonBar() const { return _uiButtonView.get(); }
    platform::ui::Label* descLabel() const { return _uiLabelText.get(); }
    platform::ui::Label* descBackground() const { return _uiLabelTextbg.get(); }
    FriendShowOneBigPicViewController* pageAt(size_t index) const;
    // Addresses asked for by paging (each at most once a browser).
    const std::map<std::string, std::string>& downloadRecord() const { return downLoadUrlDict; }
    bool voteInProgress() const { return stopDoubleClick > 0 || !m_voting.empty(); }

private:
    void scrollViewDidScroll(platform::ui::ScrollView&) override;
    void setButtonView();
    void vote(bool praise);
    void voteAnswered(size_t index, bool praise, const std::optional<std::string>& reply, const platform::UserHandle& account);
    void placeDescription();
    bool ownAlbum() const { return _fromWhere == kFromAlbum; }
    bool friendAlbum() const { return _fromWhere == kFromFriend; }
    bool showsBar() const { return ownAlbum() || friendAlbum(); }

    std::vector<FriendPic> _dataSource;
    int m_imageIndex { 0 };
    int firstimageIndex { 0 };
    std::string _fromWhere;
    platform::ui::Ref<platform::ui::NavigationBar> m_navBar;
    platform::ui::NavigationItem m_naviItem;
    platform::ui::Ref<platform::ui::ScrollView> scrollView1;
    std::vector<platform::ui::Ref<FriendShowOneBigPicViewController>> releaseView;
    std::map<std::string, std::string> downLoadUrlDict;
    int stopDoubleClick { 0 };
    // Pictures whose vote is under way: no second vote until it answers.
    std::set<int64_t> m_voting;
    platform::ui::Ref<platform::ui::View> _uiButtonView;
    platform::ui::Ref<platform::ui::Button> _praiseButton, _descButton;
    platform::ui::Ref<platform::ui::Label> _uiLabelText, _uiLabelTextbg;
    bool m_barsHidden { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

// A picture that zooms between 0.5 and 2.5 and settles into 1 to 2.
class MyScrollView : public platform::ui::ScrollView, private platform::ui::ScrollViewDelegate {
public:
    explicit MyScrollView(platform::ui::Rect frame);
    const char* className() const override { return "MyScrollView"; }
    void setImage(const platform::ui::Image& image);
    void handleDoubleTap();
    // The end of a pinch: the zoom settles into 1 to 2.
    void settleZoom();
    platform::ui::ImageView* imageView() const { return m_imageView.get(); }

private:
    platform::ui::View* viewForZooming(platform::ui::ScrollView&) override;
    platform::ui::Ref<platform::ui::ImageView> m_imageView;
};

}
