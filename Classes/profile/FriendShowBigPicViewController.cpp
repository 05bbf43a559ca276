// The album picture browser.
#include "Classes/profile/FriendShowBigPicViewController.h"
#include "Classes/webapi/AccountChange.h"

#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Font.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"
#include "platform/ui/Text.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kVoteFailed = "评价失败，请重试";

void alert(const std::string& message)
{
    auto shown = make<AlertView>("", message, nullptr, "OK");
    shown->show();
}

std::string countTitle(const char* word, int64_t count, bool always)
{
    // always is set for the owner's view, which shows "(0)"; in a friend's album a zero count
    // leaves the bare word.
    if (!always && count == 0)
        return std::string("   ") + word;
    return std::string("   ") + word + "(" + std::to_string(count) + ")";
}

// The flags are named after the whole id. Ids below 2^31 give the names
// earlier versions stored; larger ids were cut to 32 bits then, so that
// pictures shared one flag, and those old names are not read.
std::string idText(int64_t id)
{
    return std::to_string(id);
}

bool flagged(const std::optional<std::string>& flag)
{
    // Unset and any text other than "YES" both count as not voted.
    return flag && *flag == "YES";
}

// A vote is one a picture and account, never a toggle: sent again it
// cannot undo itself, and the service answers a second one with the words
// below, so a vote whose answer was lost waits in the account's log and
// goes out again.
constexpr const char* kVotedAlready = "你已经评价过该照片了";

ChangeOutcome voteOutcome(const std::optional<std::string>& reply)
{
    // No reply, or a text without a retVal tag such as an error page, says nothing about the vote,
    // so it is Unknown and not Refused. Only "0" is Taken.
    if (!reply || reply->find("<retVal>") == std::string::npos)
        return ChangeOutcome::Unknown;
    return xmlTag(*reply, "retVal") == "0" ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

bool votedAlready(const std::optional<std::string>& reply)
{
    // Compares the service's message word for word, so kVotedAlready must stay exactly as the
    // service writes it.
    return reply && xmlTag(*reply, "msg") == kVotedAlready;
}

// Takes the account as an argument because the answer can come after another account has signed
// in; the flag must go to the voter.
void markVote(int64_t id, bool praise, const platform::UserHandle& account)
{
    if (praise)
        markPraised(idText(id), account);
    else
        markBelittled(idText(id), account);
}

// The vote waiting in the log of the account signed in: "fower" or "egg".
std::optional<std::string> waitingVote(int64_t id)
{
    auto waiting = waitingChange(platform::UserHandle::current(), photoVoteSubject(id));
    // An entry without a "type" counts as no waiting vote.
    if (!waiting || !waiting->arguments.contains("type"))
        return std::nullopt;
    return waiting->arguments.at("type");
}

// A vote left in a log by an earlier run or a signed-out account is sent
// again at its account's sign-in; its answer, or the service's word that
// the account voted on the picture already (the lost request's doing), is
// marked for that account.
const bool g_voteSender = [] {
    registerLoggedChangeKind(kPhotoVoteChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        // Ids are 64-bit, hence strtoll; an entry without an id yields 0.
        const int64_t id = entry.arguments.contains("id") ? std::strtoll(entry.arguments.at("id").c_str(), nullptr, 10) : 0;
        const bool praise = entry.arguments.contains("type") && entry.arguments.at("type") == "fower";
        sendLoggedChange(account, entry, [id, praise] { return praisePhoto(id, praise ? "fower" : "egg"); }, voteOutcome,
            [id, praise](const std::optional<std::string>& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
                if (outcome == ChangeOutcome::Taken || votedAlready(reply))
                    markVote(id, praise, account);
            });
    });
    // The value only gives the static initializer something to store; the registration above is
    // its real work, done before any vote is sent.
    return true;
}();

}

std::string photoVoteSubject(int64_t id)
{
    // Storing a vote and looking it up both use this key, one for each picture. With a changed
    // prefix, votes already waiting in a log would no longer be found by waitingVote.
    return "photo-vote:" + idText(id);
}

// m_imageIndex follows the scrolling, while firstimageIndex stays at the page the browser opened
// on, so that page's picture is not fetched twice.
FriendShowBigPicViewController::FriendShowBigPicViewController(std::vector<FriendPic> pictures, int index, std::string fromWhere)
    : _dataSource(std::move(pictures))
    , m_imageIndex(index)
    , firstimageIndex(index)
    , _fromWhere(std::move(fromWhere))
{
}

FriendShowBigPicViewController::PraiseRequest FriendShowBigPicViewController::defaultPraiseRequest()
{
    return [](int64_t id, const std::string& kind) { return praisePhoto(id, kind); };
}

FriendShowBigPicViewController::~FriendShowBigPicViewController()
{
    *m_alive = false;
    // The status bar is shared by the whole app, so leaving with the bars hidden must bring it
    // back.
    if (m_barsHidden)
        StatusBar::shared().setHidden(false);
    // The scroll view is reference-counted and may outlive the browser it reports to.
    if (scrollView1)
        scrollView1->setDelegate(nullptr);
}

FriendShowOneBigPicViewController* FriendShowBigPicViewController::pageAt(size_t index) const
{
    // Gives null for an index out of range, which includes every index before loadView has made
    // the pages.
    return index < releaseView.size() ? releaseView[index].get() : nullptr;
}

void FriendShowBigPicViewController::loadView()
{
    Rect screen = Screen::main().bounds();
    double W = screen.width(), H = screen.height();
    auto root = make<View>(screen);
    root->setBackgroundColor(Color::black());
    setView(root);

    scrollView1 = make<ScrollView>(Rect { 0, 0, W, H });
    scrollView1->setBackgroundColor(Color::black());
    scrollView1->setPagingEnabled(true);
    scrollView1->setShowsHorizontalScrollIndicator(false);
    scrollView1->setShowsVerticalScrollIndicator(false);
    root->addSubview(scrollView1);

    m_navBar = make<NavigationBar>();
    m_navBar->setFrame({ 0, 0, W, 64 });
    TWAppUtils::customizeNavigationBar(*m_navBar);
    m_naviItem.setTitle("浏览图片");
    NavigationActionGenerate::setBackButtonForNavagationItem(m_naviItem, [this] { onGoBack(); });
    if (!ownAlbum())
        NavigationActionGenerate::setRightButtonForNavagationItem(m_naviItem, "保存", [this] { saveImageToLocalPhoto(); });
    // The bar is given the address of a member, so the item must stay in place for as long as the
    // bar uses it.
    m_navBar->setItems({ &m_naviItem });
    root->addSubview(m_navBar);
    setControllerTitle();

    // Needs setView to have run, since it adds to view(). The bars are added after scrollView1 and
    // so lie over the pictures.
    setButtonView();

    // Makes all pages at once, but only the start page is told to load its picture; the others
    // wait for scrollViewDidScroll. The order must match _dataSource, because one index serves
    // both lists.
    for (size_t i = 0; i < _dataSource.size(); ++i) {
        auto page = make<FriendShowOneBigPicViewController>(_dataSource[i].picLarge, int(i) == firstimageIndex);
        page->setDelegate(this);
        View* shown = page->view();
        shown->setFrame({ W * double(i), 0, W, H });
        scrollView1->addSubview(shown->ref());
        releaseView.push_back(page);
    }
    scrollView1->setContentSize({ W * double(_dataSource.size()), H });
    // Opens at the start page: index 2 on a screen 320 wide gives offset 640.
    scrollView1->setContentOffset({ W * m_imageIndex, 0 });
    downLoadUrlDict.clear();
    // Set last, so placing the start page reports no scroll.
    scrollView1->setDelegate(this);
}

void FriendShowBigPicViewController::setButtonView()
{
    Rect screen = Screen::main().bounds();
    double W = screen.width(), H = screen.height();
    _uiButtonView = make<View>(Rect { 0, H - kBarHeight, W, kBarHeight });
    _uiButtonView->setBackgroundColor(Color::clear());
    view()->addSubview(_uiButtonView);

    auto makeButton = [&](double x, const char* normal, const char* pressed) {
        auto button = make<Button>(Rect { x, 0, W / 2, kBarHeight });
        button->setAlpha(0.95);
        button->setTitleColor(Color::whiteColor());
        button->setTitleColor(Color::rgb(127, 127, 127), ControlState::Highlighted);
        button->titleLabel()->setFont(Font::systemFont(15));
        button->setBackgroundImage(Image::named(normal));
        button->setBackgroundImage(Image::named(pressed), ControlState::Highlighted);
        button->setAdjustsImageWhenHighlighted(false);
        _uiButtonView->addSubview(button);
        return button;
    };
    _praiseButton = makeButton(0, "pic_btn_left_l.png", "pic_btn_left_h.png");
    _praiseButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { praiseClick(); });
    _descButton = makeButton(W / 2, "pic_btn_right_l.png", "pic_btn_right_h.png");
    _descButton->setImage(Image::named("btn_save_h.png"), ControlState::Highlighted);
    _descButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { descClick(); });

    auto makeLabel = [&](double width) {
        auto label = make<Label>(Rect { 0, H - kBarHeight - 36, width, 36 });
        label->setTextColor(Color::whiteColor());
        label->setTextAlignment(TextAlignment::Left);
        label->setLineBreakMode(LineBreakMode::WordWrap);
        label->setNumberOfLines(0);
        label->setFont(Font::systemFont(14));
        // Lets touches pass through the text to the picture beneath.
        label->setUserInteractionEnabled(false);
        return label;
    };
    // Two labels make one description: this one is the shaded band over the full width, the next
    // holds the text, 9 points in from each side. Their heights and positions must change
    // together.
    _uiLabelTextbg = makeLabel(W);
    _uiLabelTextbg->setBackgroundColor(Color::white(0, 0.55));
    view()->addSubview(_uiLabelTextbg);
    _uiLabelText = makeLabel(W - 18);
    _uiLabelText->setFrame({ 9, H - kBarHeight - 36, W - 18, 36 });
    _uiLabelText->setBackgroundColor(Color::clear());
    view()->addSubview(_uiLabelText);

    // Comes after the buttons and labels exist, as it fills them all in.
    changePraiseButtonTitle();
    bool bar = showsBar();
    _uiButtonView->setHidden(!bar);
    // Without the bar changePraiseButtonTitle returns before it reaches the labels, so they have
    // to be hidden here.
    if (!bar) {
        _uiLabelText->setHidden(true);
        _uiLabelTextbg->setHidden(true);
    }
}

void FriendShowBigPicViewController::setControllerTitle()
{
    m_naviItem.setTitle(std::to_string(m_imageIndex + 1) + "/" + std::to_string(_dataSource.size()));
}

void FriendShowBigPicViewController::changePraiseButtonTitle()
{
    // A pull past either end of the strip can put the index outside the list for a moment.
    if (m_imageIndex < 0 || size_t(m_imageIndex) >= _dataSource.size() || !_praiseButton)
        return;
    const FriendPic& pic = _dataSource[size_t(m_imageIndex)];
    std::string id = idText(pic.picId);
    // In the owner's album the buttons only report: both counts are shown even at zero and both
    // icons are lit.
    bool album = ownAlbum();
    std::string praise = album ? countTitle("被赞", pic.picPraise, true) : countTitle("赞", pic.picPraise, false);
    std::string egg = album ? countTitle("被扁", pic.picEgg, true) : countTitle("扁", pic.picEgg, false);
    for (unsigned state : { unsigned(ControlState::Normal), unsigned(ControlState::Highlighted) }) {
        _praiseButton->setTitle(praise, state);
        _descButton->setTitle(egg, state);
    }
    // A vote still waiting for its answer lights its icon as if it had been given. The owner's
    // album skips the lookup, since vote() refuses there.
    const std::optional<std::string> waiting = album ? std::nullopt : waitingVote(pic.picId);
    bool praised = album || flagged(praisedFlag(id)) || waiting == "fower";
    bool belittled = album || flagged(belittledFlag(id)) || waiting == "egg";
    _praiseButton->setImage(Image::named(praised ? "zan_icon_h.png" : "zan_icon_l.png"));
    _descButton->setImage(Image::named(belittled ? "btn_save_h.png" : "btn_save_l.png"));
    if (!showsBar())
        return;
    if (pic.picDesc.empty()) {
        _uiLabelText->setHidden(true);
        _uiLabelTextbg->setHidden(true);
        return;
    }
    _uiLabelText->setText(pic.picDesc);
    double oneLine = text::measure(pic.picDesc, _uiLabelText->font()).width;
    // Only two heights exist: a text 400 points long on one line gets 45, one of 300 gets 36.
    double height = oneLine > 320 ? 45 : 36;
    Rect f = _uiLabelText->frame();
    _uiLabelText->setFrame({ f.x(), f.y(), f.width(), height });
    Rect g = _uiLabelTextbg->frame();
    _uiLabelTextbg->setFrame({ g.x(), g.y(), g.width(), height });
    // The labels are anchored at their lower edge, so a new height needs a new top.
    placeDescription();
    _uiLabelText->setHidden(false);
    _uiLabelTextbg->setHidden(false);
}

// The description stands on top of the bar, or at the bottom edge while
// the bars are hidden.
void FriendShowBigPicViewController::placeDescription()
{
    if (!_uiLabelText || !_uiButtonView)
        return;
    double H = view()->bounds().height();
    for (Label* label : { _uiLabelText.get(), _uiLabelTextbg.get() }) {
        Rect f = label->frame();
        // In a view 568 high with the bars hidden, a label 45 high starts at 523; with the bars
        // shown it starts kBarHeight higher.
        double y = H - f.height() - (m_barsHidden ? 0 : kBarHeight);
        label->setFrame({ f.x(), y, f.width(), f.height() });
    }
}

int FriendShowBigPicViewController::pageForOffset(double offsetX, double pageWidth)
{
    if (pageWidth <= 0)
        return 0;
    // The page changes at the halfway point: with a width of 320, offset 479 gives 1 and offset
    // 480 gives (480 - 160) / 320 + 1 = 2.
    return int(std::floor((offsetX - pageWidth / 2) / pageWidth)) + 1;
}

void FriendShowBigPicViewController::scrollViewDidScroll(ScrollView& scroll)
{
    // The tap lock belongs to the page on show; a vote still under way
    // keeps its own picture locked (m_voting).
    stopDoubleClick = 0;
    m_imageIndex = pageForOffset(scroll.contentOffset().x, scroll.bounds().width());
    setControllerTitle();
    changePraiseButtonTitle();
    // The title and buttons come first; only the download needs an index inside the list.
    if (m_imageIndex < 0 || size_t(m_imageIndex) >= _dataSource.size())
        return;
    const std::string& address = _dataSource[size_t(m_imageIndex)].picLarge;
    if (address.empty())
        return;
    // This runs at every scroll movement, so an address is recorded when first asked for and later
    // calls for it stop here.
    auto recorded = downLoadUrlDict.find(address);
    if (recorded != downLoadUrlDict.end() && !recorded->second.empty())
        return;
    downLoadUrlDict[address] = address;
    // The start page fetched its own picture when it loaded.
    if (m_imageIndex != firstimageIndex)
        releaseView[size_t(m_imageIndex)]->downLoadImage(address);
}

void FriendShowBigPicViewController::praiseClick()
{
    vote(true);
}

void FriendShowBigPicViewController::descClick()
{
    vote(false);
}

void FriendShowBigPicViewController::vote(bool praise)
{
    if (ownAlbum() || stopDoubleClick > 0)
        return;
    // Taken before the checks, so each early return below has to release it; otherwise the buttons
    // would stay dead until the next scroll.
    stopDoubleClick = 1;
    if (m_imageIndex < 0 || size_t(m_imageIndex) >= _dataSource.size()) {
        stopDoubleClick = 0;
        return;
    }
    size_t index = size_t(m_imageIndex);
    int64_t id = _dataSource[index].picId;
    // Scrolling away and back resets stopDoubleClick, so this set, keyed by picture id, is what
    // stops a second vote while the first is under way.
    if (m_voting.contains(id)) {
        stopDoubleClick = 0;
        return;
    }
    std::string key = idText(id);
    // A vote of either kind rules out both buttons, whether it is already marked or still waiting
    // in the log.
    if (flagged(praisedFlag(key)) || flagged(belittledFlag(key)) || waitingVote(id)) {
        alert(kVotedAlready);
        stopDoubleClick = 0;
        return;
    }
    // Copied so that the sending closure holds nothing of the browser, which can be closed before
    // the answer.
    auto request = praiseRequest;
    std::weak_ptr<FriendShowBigPicViewController> weak = std::static_pointer_cast<FriendShowBigPicViewController>(ref());
    // Entered before the request starts; voteAnswered takes it out again whatever the answer was.
    m_voting.insert(id);
    (void)g_voteSender;
    // waitingVote's callers and the resend handler compare against these exact words, so they must
    // be changed together, spelling included.
    const std::string kind = praise ? "fower" : "egg";
    // The vote is the account's: it waits in that account's log until the
    // service answers, and is marked through that account's handle whether
    // or not the browser is still there when the answer comes.
    runLoggedChange(kPhotoVoteChange, photoVoteSubject(id), { { "id", key }, { "type", kind } },
        [request, id, kind] { return request ? request(id, kind) : std::nullopt; }, voteOutcome,
        [weak, index, id, praise](const std::optional<std::string>& reply, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome == ChangeOutcome::Taken)
                markVote(id, praise, account);
            // The browser hears of every outcome, refusals included, but only if it still exists;
            // the marking above does not depend on it.
            if (auto browser = weak.lock())
                browser->voteAnswered(index, praise, reply, account);
        });
}

void FriendShowBigPicViewController::voteAnswered(size_t index, bool praise, const std::optional<std::string>& reply,
    const platform::UserHandle& account)
{
    // The vote was marked for its account before this redraw.
    if (index < _dataSource.size())
        m_voting.erase(_dataSource[index].picId);
    // If the voting account is no longer in use, its answer changes nothing on show and raises no
    // alert.
    if (!account.inUse()) {
        stopDoubleClick = 0;
        return;
    }
    if (voteOutcome(reply) == ChangeOutcome::Unknown) {
        // Not refused: the vote waits and shows as given, uncounted.
        changePraiseButtonTitle();
        alert(kChangeWaitingText);
        stopDoubleClick = 0;
        return;
    }
    std::string retVal = reply ? xmlTag(*reply, "retVal") : std::string();
    // Raises the count in the browser's own copy, so the new number shows without fetching the
    // album again. index is the picture voted on, which may no longer be the one on show.
    if (reply && retVal == "0" && index < _dataSource.size()) {
        FriendPic& pic = _dataSource[index];
        (praise ? pic.picPraise : pic.picEgg) += 1;
        Button& button = praise ? *_praiseButton : *_descButton;
        // The icon pulses to twice its size and back; the browser may be
        // gone before the pulse ends.
        if (View* icon = button.imageView()) {
            // Taken before the icon grows, so the second animation can return to it: 40 x 40 goes
            // to 80 x 80 and back.
            Rect b = icon->bounds();
            std::weak_ptr<View> weakIcon = icon->ref();
            Animator::animate(0.25, [icon, b] { icon->setBounds({ 0, 0, b.width() * 2, b.height() * 2 }); },
                [weakIcon, b](bool) {
                    if (auto shrinking = weakIcon.lock())
                        Animator::animate(0.25, [shrinking, b] { shrinking->setBounds(b); });
                });
        }
        button.setImage(Image::named(praise ? "zan_icon_h.png" : "btn_save_h.png"));
        // Both buttons serve all pages, so this redraws titles and icons for the picture now on
        // show, even if the vote was for another.
        changePraiseButtonTitle();
    } else {
        // A refusal shows the service's own words, and kVoteFailed only when it sent none.
        std::string message = reply ? xmlTag(*reply, "msg") : std::string();
        alert(message.empty() ? kVoteFailed : message);
    }
    stopDoubleClick = 0;
}

bool FriendShowBigPicViewController::areControlsHidden() const
{
    // Reads the bar's alpha and not m_barsHidden; before loadView there is no bar and the answer
    // is false.
    return m_navBar && m_navBar->alpha() == 0;
}

void FriendShowBigPicViewController::toggleControls()
{
    setControlsHidden(!areControlsHidden(), true, false);
}

void FriendShowBigPicViewController::hideControls()
{
    setControlsHidden(true, true, false);
}

void FriendShowBigPicViewController::setControlsHidden(bool hidden, bool animated, bool)
{
    // The frames below are moved by a relative amount, so hiding twice in a row would push the bar
    // and labels down by two bar heights.
    if (!m_navBar || hidden == m_barsHidden)
        return;
    // Set before the frames move, so that a layout pass during the animation makes
    // placeDescription compute the same end position.
    m_barsHidden = hidden;
    StatusBar::shared().setHidden(hidden);
    // Hiding moves the button bar from H - kBarHeight to H, just below the screen, and the
    // description down into its place.
    double shift = hidden ? kBarHeight : -kBarHeight;
    auto changes = [this, hidden, shift] {
        m_navBar->setAlpha(hidden ? 0 : 1);
        for (View* v : { _uiButtonView.get(), static_cast<View*>(_uiLabelText.get()), static_cast<View*>(_uiLabelTextbg.get()) }) {
            Rect f = v->frame();
            v->setFrame({ f.x(), f.y() + shift, f.width(), f.height() });
        }
    };
    if (animated)
        Animator::animate(0.35, changes);
    else
        changes();
}

void FriendShowBigPicViewController::viewDidLayoutSubviews()
{
    // A layout pass may change the view's height, from which the description's position is worked
    // out.
    placeDescription();
}

void FriendShowBigPicViewController::saveImageToLocalPhoto()
{
    if (m_imageIndex < 0 || size_t(m_imageIndex) >= _dataSource.size())
        return;
    FriendShowOneBigPicViewController* page = releaseView[size_t(m_imageIndex)].get();
    // Looked up by address and not taken from the page; the page is only asked whether a download
    // is still running, to choose the message.
    Image picture = FriendShowOneBigPicViewController::localPicture(_dataSource[size_t(m_imageIndex)].picLarge);
    // Only a picture the device has is saved, and success is said only once
    // the album has it.
    if (picture.isNull()) {
        alert(page && page->isDownloading() ? "图片还在下载，请稍候" : "没有可以保存的图片");
        return;
    }
    // Watches the browser without keeping it alive: once m_alive is released the result of the
    // save is dropped without an alert.
    std::weak_ptr<bool> alive = m_alive;
    PhotoAlbum::saveImage(picture, [alive](bool ok, const std::string&) {
        if (!alive.expired())
            alert(ok ? "已保存到手机相册" : "保存到手机相册失败");
    });
}

void FriendShowBigPicViewController::onGoBack()
{
    // Hands back the text given at construction, so the owner can tell where the browser was
    // opened from.
    if (onClose)
        onClose(_fromWhere);
}

// ---- MyScrollView

MyScrollView::MyScrollView(Rect frame)
    : ScrollView(frame)
{
    // The view is its own delegate, because zooming asks the delegate, through viewForZooming,
    // which subview to scale.
    setDelegate(this);
    // Wider than the 1 to 2 range that settleZoom enforces, so a pinch can overshoot before the
    // picture is brought back.
    setMinimumZoomScale(0.5);
    setMaximumZoomScale(2.5);
    setShowsHorizontalScrollIndicator(false);
    setShowsVerticalScrollIndicator(false);
    m_imageView = make<ImageView>(Rect { 0, 0, frame.width(), frame.height() });
    m_imageView->setContentMode(ContentMode::AspectFit);
    addSubview(m_imageView);
    auto doubleTap = make<TapGestureRecognizer>([this](GestureRecognizer&) { handleDoubleTap(); });
    doubleTap->setNumberOfTapsRequired(2);
    addGestureRecognizer(doubleTap);
}

void MyScrollView::setImage(const Image& image)
{
    m_imageView->setImage(image);
}

View* MyScrollView::viewForZooming(ScrollView&)
{
    return m_imageView.get();
}

void MyScrollView::settleZoom()
{
    // A scale of 0.7 goes to 1 and 2.3 to 2, while 1.5 is left alone and starts no animation.
    double scale = std::clamp(zoomScale(), 1.0, 2.0);
    if (scale != zoomScale())
        Animator::animate(0.3, [this, scale] { setZoomScale(scale); });
}

void MyScrollView::handleDoubleTap()
{
    // Only a scale of exactly 1 zooms in; from any other, such as 1.5, a double tap returns to 1.
    double scale = zoomScale() == 1 ? 2 : 1;
    Animator::animate(0.3, [this, scale] { setZoomScale(scale); });
}

}
