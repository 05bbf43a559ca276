// The own name card against the local service: cached values first, the
// profile reply, leaving with a changed or empty nickname, the nickname on
// Return (and its failure, and two before the first reply), closing during
// the gift download, a picked location, the gift rows, the head
// row's taps and the head-image sheet, the head-image picker's way back; the page's frame under its host's
// bar, the keyboard, the pickers' alert controller.
#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/profile/NameCardView.h"
#include "Classes/profile/NameCardViewParts.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/widgets/CommVC.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/DeviceInfo.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/StatusBar.h"

#include "Classes/profile/PhotoAlbumStore.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/FileWriter.h"
#include "testing/service/TinyPng.h"

#include "ProfileFixture.h"
#include "tests/support/WorkLeftCheck.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

using namespace murrex;
using namespace murrex::platform::ui;

namespace {

class NameCardTest : public test::ProfileServiceTest {
protected:
    void SetUp() override
    {
        ProfileServiceTest::SetUp();
        saveCurrentUserInfo({ { "sign", platform::PlistValue("旧签名") }, { "birthday", platform::PlistValue("1991-05-06") },
            { "address", platform::PlistValue("北京-海淀") } }, platform::UserHandle::current());
        std::filesystem::remove(documentFilePath(test::kOwn));
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.nickName, "旧名");
        g_settings.isMale = 1;
        g_settings.userId = 10001;
    }
    Ref<NameCardView> openCard()
    {
        auto card = make<NameCardView>(nullptr);
        card->showMessage = [this](const std::string& text) { m_messages.push_back(text); };
        push(card);
        return card;
    }
    static bool answered()
    {
        return waitFor([] { return NameCardView::pending() == 0 && PickerBind::pending() == 0; });
    }
    // The service's profile of the own account, as set by op=update.
    void serviceSets(const std::string& tail)
    {
        AccountCredentials credentials = currentCredentials();
        RequestUrl url(HostKind::Application, "user/info.php");
        url.literal("op=update").param("username", credentials.account)
            .param("pwd", signDoubleDigest(SignFamily::Profile, credentials)).tail(tail);
        ASSERT_TRUE(httpGetSync(url));
    }
    // The phone's screen and the window on it.
    // (The stack's own bar hidden, as on the root's view stack.)
    void onScreen(platform::ui::Size size)
    {
        m_nav->setNavigationBarHidden(true, false);
        Screen::main().setSize(size);
        m_window->setFrame({ 0, 0, size.width, size.height });
        settle();
    }
    // The signature edited to TEXT on its editor over CARD, as the user
    // does, back on the card after it.
    void editSignature(const Ref<NameCardView>& card, const std::string& text)
    {
        auto editor = make<ModifyNameCardView>();
        editor->set_initVal("旧签名");
        editor->setCallFrom(0);
        editor->setEnterNumber(ModifyNameCardView::kLimit - editor->countOf("旧签名"));
        editor->setDelegete(std::static_pointer_cast<ModifyNameCardDeledate>(std::static_pointer_cast<NameCardView>(card->ref())));
        push(editor);
        editor->textView()->setText(text);
        editor->onModifyButton();
        m_nav->popToRootViewController(false);
        settle();
    }
    std::vector<std::string> m_messages;
};

TEST_F(NameCardTest, CachedValuesShowFirstAndTheReplyReplacesThem)
{
    serviceSets("&data[truename]=" + escapeUrlComponent("小明") + "&data[sexes]=0&data[birthday]=1990-08-01&data[address]="
        + escapeUrlComponent("广东-深圳") + "&data[sign]=" + escapeUrlComponent("新签名[/微笑]"));
    auto card = openCard();
    EXPECT_EQ(card->name(), "旧名");
    EXPECT_EQ(card->sex(), "1");
    EXPECT_EQ(card->sign(), "旧签名");
    EXPECT_EQ(card->loc(), "北京-海淀");
    EXPECT_FALSE(card->requestSucceeded());
    card->GetNetData();
    ASSERT_TRUE(answered());
    EXPECT_TRUE(card->requestSucceeded());
    EXPECT_EQ(card->name(), "小明");
    EXPECT_EQ(card->sex(), "0");
    EXPECT_EQ(card->birthDay(), "1990-08-01");
    EXPECT_EQ(card->loc(), "广东-深圳");
    EXPECT_EQ(card->locArr(), (std::vector<std::string> { "广东", "深圳" }));
    EXPECT_EQ(card->sign(), "新签名[/微笑]");
    settle();
    EXPECT_EQ(card->headRow()->_textField()->text(), "小明");
    // The reply does not change the stored nickname.
    EXPECT_EQ(fixedString(g_settings.nickName), "旧名");
}

TEST_F(NameCardTest, AReplyThatIsNotASuccessChangesNothing)
{
    auto card = openCard();
    for (const char* reply : { "<root><retVal>3</retVal><name>x</name></root>", "<root><name>x</name></root>",
             "<root><retVal></retVal><name>x</name></root>", "garbage" }) {
        card->parseUserInfoInMainThreadByText(reply, platform::UserHandle::current());
        EXPECT_EQ(card->name(), "旧名") << reply;
        EXPECT_FALSE(card->requestSucceeded()) << reply;
    }
    // Leaving after no usable reply sends nothing.
    EXPECT_TRUE(card->onBackMoreControl());
    EXPECT_EQ(NameCardView::pending(), 0);
}

TEST_F(NameCardTest, NoServiceShowsTheCachedValuesAndLeavingSendsNothing)
{
    m_service.stop();
    auto card = openCard();
    card->GetNetData();
    ASSERT_TRUE(answered());
    EXPECT_FALSE(card->requestSucceeded());
    EXPECT_EQ(card->sign(), "旧签名");
    EXPECT_TRUE(card->onBackMoreControl());
    EXPECT_EQ(NameCardView::pending(), 0);
}

TEST_F(NameCardTest, LeavingSendsAChangedNicknameAndRefusesAnEmptyOne)
{
    auto card = openCard();
    card->GetNetData();
    ASSERT_TRUE(answered());
    settle();
    TextField& field = *card->headRow()->_textField();
    field.setText("");
    EXPECT_FALSE(card->onBackMoreControl());
    EXPECT_EQ(m_messages, std::vector<std::string> { "昵称不能为空" });
    int announced = 0;
    platform::ObserverScope observer;
    observer.observe(NameCardView::kNameChanged, [&](const platform::Notification&) { ++announced; });
    field.setText("张 三");
    EXPECT_TRUE(card->onBackMoreControl());
    ASSERT_TRUE(answered());
    EXPECT_EQ(m_service.account(test::kOwn)->nickname, "张 三");
    EXPECT_EQ(fixedString(g_settings.nickName), "张 三");
    EXPECT_EQ(announced, 1);
}

TEST_F(NameCardTest, ANicknameOnReturnIsKeptOnlyWhenTheServiceHasIt)
{
    auto card = openCard();
    card->GetNetData();
    ASSERT_TRUE(answered());
    settle();
    TextField& field = *card->headRow()->_textField();
    // Unchanged: nothing is sent.
    field.setText(card->name());
    EXPECT_TRUE(card->textFieldShouldReturn(field));
    EXPECT_EQ(PickerBind::pending(), 0);
    field.setText("小明明");
    EXPECT_TRUE(card->textFieldShouldReturn(field));
    ASSERT_TRUE(answered());
    EXPECT_EQ(m_service.account(test::kOwn)->nickname, "小明明");
    EXPECT_EQ(fixedString(g_settings.nickName), "小明明");
    // Refused by the service: the old name stays the page's, so leaving
    // sends the new one again.
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.password, "wrong1");
    }
    field.setText("大明");
    EXPECT_TRUE(card->textFieldShouldReturn(field));
    ASSERT_TRUE(answered());
    EXPECT_EQ(card->name(), "小明明");
    EXPECT_EQ(fixedString(g_settings.nickName), "小明明");
    signInAs(test::kOwn);
    EXPECT_TRUE(card->onBackMoreControl());
    ASSERT_TRUE(answered());
    EXPECT_EQ(m_service.account(test::kOwn)->nickname, "大明");
}

// Return, then the page left before the service answered: the settings
// record still takes the nickname and the change is announced.
TEST_F(NameCardTest, ANicknameOnReturnIsKeptWhenThePageWasLeftFirst)
{
    int announced = 0;
    platform::ObserverScope observers;
    observers.observe(NameCardView::kNameChanged, [&](const platform::Notification&) { ++announced; });
    {
        auto card = openCard();
        settle();
        TextField& field = *card->headRow()->_textField();
        field.setText("快走的人");
        EXPECT_TRUE(card->textFieldShouldReturn(field));
        m_nav->popViewController(false);
    }
    ASSERT_TRUE(answered());
    EXPECT_EQ(m_service.account(test::kOwn)->nickname, "快走的人");
    EXPECT_EQ(fixedString(g_settings.nickName), "快走的人");
    EXPECT_EQ(announced, 1);
}

// Two nicknames on Return before the first reply: only the newer one's
// reply decides what the card shows, whichever of the two the service
// refuses; the settings record keeps what the service holds (the older
// one taken and the newer refused: the older).
TEST_F(NameCardTest, OnlyTheNewestNicknameOnReturnDecides)
{
    struct Case {
        const char* firstPassword;
        const char* secondPassword;
        const char* stored;
        const char* shown;
    };
    for (const Case& c : { Case { "123456", "wrong1", "一号", "一号" }, Case { "wrong1", "123456", "二号", "二号" } }) {
        serviceSets("&data[truename]=" + escapeUrlComponent("小明"));
        auto card = openCard();
        card->GetNetData();
        ASSERT_TRUE(answered());
        settle();
        {
            std::lock_guard lock(globalSettingsMutex());
            setFixedText(g_settings.nickName, "旧名");
        }
        // The first held by the service, the second waiting behind it on
        // the account's queue of changes.
        m_service.pause();
        // Each upload signs with the password in force when Return was
        // pressed.
        std::string password;
        setCredentialsSource([&] { return AccountCredentials { test::kOwn, password }; });
        auto asked = [&](size_t n) { return waitFor([&] { return m_service.heldWork() == n; }); };
        TextField& field = *card->headRow()->_textField();
        password = c.firstPassword;
        field.setText("一号");
        EXPECT_TRUE(card->textFieldShouldReturn(field));
        ASSERT_TRUE(asked(1));
        password = c.secondPassword;
        field.setText("二号");
        EXPECT_TRUE(card->textFieldShouldReturn(field));
        EXPECT_EQ(accountChangesUnderWay(), 2u);
        m_service.resume();
        ASSERT_TRUE(answered());
        setCredentialsSource({});
        EXPECT_EQ(fixedString(g_settings.nickName), c.stored) << c.firstPassword;
        EXPECT_EQ(card->name(), c.shown) << c.firstPassword;
    }
}

// The nickname sent on leaving the card is the account's that sent it: a
// reply that comes after another account signed in changes nothing of the
// next one, and the profile reply of the card is dropped the same way.
TEST_F(NameCardTest, RepliesThatComeAfterAnAccountChangeAreDropped)
{
    auto card = openCard();
    card->GetNetData();
    ASSERT_TRUE(answered());
    settle();
    card->headRow()->_textField()->setText("张 三");
    m_service.pause();
    EXPECT_TRUE(card->onBackMoreControl());
    card->GetNetData();
    ASSERT_TRUE(platform::switchUserFolder("13900000003"));
    {
        std::lock_guard lock(globalSettingsMutex());
        setFixedText(g_settings.nickName, "下一个");
    }
    m_service.resume();
    ASSERT_TRUE(answered());
    EXPECT_EQ(m_service.account(test::kOwn)->nickname, "张 三");
    EXPECT_EQ(fixedString(g_settings.nickName), "下一个") << "the previous account's nickname reached the next one";
    EXPECT_EQ(card->name(), "小明") << "the late profile still filled the card";
    ASSERT_TRUE(platform::switchUserFolder(""));
    std::error_code ec;
    std::filesystem::remove_all(test::profileDataRoot() / "13900000003", ec);
}

// The album row shows the account's own album right after its sign-in, on
// a device where its album screen was never opened: the page asks for the
// list with its other data and fetches the pictures the row shows. A list
// that comes after another account's folder came into use is dropped.
TEST_F(NameCardTest, TheAlbumRowShowsTheAccountsOwnAlbumWithoutItsScreen)
{
    const uint32_t colours[] = { 0xe8504f, 0x3a6fd8, 0x2f9e6e, 0xf08a3c };
    for (uint32_t colour : colours)
        m_service.addAlbumPicture(test::kOwn, murrex::testing::blendPng(120, 120, colour, 0xffffff), "照片");
    auto albumRow = [](NameCardView& card) {
        return dynamic_cast<NameCardCell6*>(card.tableView()->cellForRow({ 1, 0 }));
    };
    // Folders of their own, apart from the profile files the other cases
    // use: the own account's, and another account's that signs in.
    const std::string own = test::kOwn, next = "13900000002";
    struct Case { const char* name; bool switched; };
    for (const Case& c : { Case { "signed in", false }, Case { "another account came", true } }) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::switchUserFolder(own));
        // The album's folder is emptied from outside, as another program
        // would.
        test::removeFromOutside(PhotoAlbumStore::MakePhotoAlbumWorkDir());
        auto card = openCard();
        settle();
        NameCardCell6* row = albumRow(*card);
        ASSERT_TRUE(row);
        EXPECT_FALSE(row->_lableValue()->isHidden()) << "no album yet: \"还没有照片\"";
        if (c.switched)
            m_service.pause();
        card->GetNetData();
        if (c.switched) {
            ASSERT_TRUE(platform::switchUserFolder(next));
            m_service.resume();
        }
        ASSERT_TRUE(answered());
        settle();
        if (c.switched) {
            EXPECT_FALSE(PhotoAlbumStore::mappingDictionaryGetData()) << "the list reached the next account's album";
            ASSERT_TRUE(platform::switchUserFolder(own));
            EXPECT_FALSE(PhotoAlbumStore::mappingDictionaryGetData()) << "a dropped list was still kept";
            continue;
        }
        auto map = PhotoAlbumStore::mappingDictionaryGetData();
        ASSERT_TRUE(map);
        EXPECT_EQ(map->size(), 4u);
        row = albumRow(*card);
        ASSERT_TRUE(row);
        EXPECT_TRUE(row->_lableValue()->isHidden());
        for (int i = 1; i <= NameCardCell6::kPictures; ++i) {
            EXPECT_FALSE(row->_imageView(i)->isHidden()) << i;
            EXPECT_FALSE(row->_imageView(i)->image().isNull()) << i;
        }
        EXPECT_TRUE(PhotoAlbumStore::loadSmallPicture((*map)[3].fileName).isNull()) << "the row fetches only what it shows";
    }
    ASSERT_TRUE(platform::switchUserFolder(""));
    std::error_code ec;
    for (const std::string& folder : { own, next })
        std::filesystem::remove_all(test::profileDataRoot() / folder, ec);
}

// Closing the card while its gifts are on their way (held by the service,
// which would keep them past the 20 s time-out) cancels the download: the
// page's queue is joined at once.
TEST_F(NameCardTest, ClosingTheCardDoesNotWaitForItsGiftDownload)
{
    auto card = make<NameCardView>(nullptr);
    ASSERT_TRUE(card->view());
    m_service.pause();
    card->GetNetData();
    std::weak_ptr<NameCardView> gone = card;
    auto closing = std::chrono::steady_clock::now();
    card.reset();
    EXPECT_TRUE(gone.expired());
    // Held by the service, the download could only end by its 20 s
    // time-out: a close well under it is the cancel, however busy the
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(15));
    m_service.resume();
    EXPECT_TRUE(answered());
}

// No location yet: the picker starts on 北京 东城, and the confirmed pair is
// uploaded, shown and kept in the profile file.
TEST_F(NameCardTest, APickedLocationIsUploadedAndKept)
{
    saveCurrentUserInfo({ { "sign", platform::PlistValue("旧签名") } }, platform::UserHandle::current());
    auto card = openCard();
    card->GetNetData();
    ASSERT_TRUE(answered());
    settle();
    EXPECT_EQ(card->loc(), "");
    card->didSelectRow(*card->tableView(), IndexPath { 2, 2 });
    auto* picker = dynamic_cast<PickerView*>(card->pickerBind()->pickerView());
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->titleForRow(picker->selectedRow(0), 0), "北京");
    EXPECT_EQ(picker->titleForRow(picker->selectedRow(1), 1), "东城");
    card->pickerBind()->actionSheet(0);
    ASSERT_TRUE(answered());
    EXPECT_EQ(card->loc(), "北京-东城");
    EXPECT_EQ(card->locArr(), (std::vector<std::string> { "北京", "东城" }));
    auto profile = currentUserProfile();
    EXPECT_EQ(profile["address"].toString(), "北京-东城");
    EXPECT_EQ(m_service.profileDetails(test::kOwn)->address, "北京-东城");
}

// The sex and the birthday picked on the card and the signature sent from
// its editor, the card and the editor closed before the service answers:
// each is kept for the account (the settings record, the profile file),
// and the card opened again shows them without asking the service.
TEST_F(NameCardTest, SexBirthdayAndSignatureAreKeptWhenTheCardWasLeftFirst)
{
    {
        auto card = openCard();
        card->pickerBind()->playActionSheet(0, "1", {}, 0);
        auto* sex = dynamic_cast<PickerView*>(card->pickerBind()->pickerView());
        ASSERT_TRUE(sex);
        sex->selectRow(1, 0);
        card->pickerBind()->actionSheet(0);
        card->didSelectRow(*card->tableView(), IndexPath { 2, 1 });
        auto* date = dynamic_cast<DatePicker*>(card->pickerBind()->pickerView());
        ASSERT_TRUE(date);
        date->setDate(*platform::DateFormatter("yyyy-MM-dd").parse("1988-02-03"));
        card->pickerBind()->actionSheet(0);
        editSignature(card, "新签名");
    }
    ASSERT_TRUE(waitFor([] { return NameCardView::pending() == 0 && PickerBind::pending() == 0 && ModifyNameCardView::pending() == 0; }));
    EXPECT_EQ(m_service.profileDetails(test::kOwn)->birthday, "1988-02-03");
    EXPECT_EQ(m_service.account(test::kOwn)->signature, "新签名");
    auto profile = currentUserProfile();
    EXPECT_EQ(profile["birthday"].toString(), "1988-02-03");
    EXPECT_EQ(profile["sign"].toString(), "新签名");
    EXPECT_EQ(g_settings.isMale, 0);
    auto card = openCard();
    EXPECT_EQ(card->sex(), "0");
    EXPECT_EQ(card->birthDay(), "1988-02-03");
}

TEST_F(NameCardTest, GiftRowsFollowTheKindsAndTheButton)
{
    struct Case {
        int kinds;
        bool whole;
        int rows;
    };
    for (const Case& c : { Case { 0, true, 0 }, { 2, true, 1 }, { 3, false, 1 }, { 4, false, 1 }, { 5, true, 2 }, { 9, true, 3 },
             { 9, false, 1 } })
        EXPECT_EQ(NameCardView::giftRowCount(c.kinds, c.whole), c.rows) << c.kinds << " " << c.whole;
}

TEST_F(NameCardTest, TheHeadRowOpensTheSheetAndTheBindScreen)
{
    auto card = openCard();
    settle();
    int binds = 0;
    card->onShowBindView = [&] { ++binds; };
    NameCardCell1& row = *card->headRow();
    auto centre = [&](View* v) {
        Rect f = v->frame();
        return Point { f.x() + f.width() / 2, f.y() + f.height() / 2 };
    };
    row.touchBeganAt(centre(row._labelnum()));
    row.touchBeganAt(centre(row._labelEditHead()));
    EXPECT_EQ(binds, 0);
    row.touchBeganAt(centre(row._labelID()));
    EXPECT_EQ(binds, 1);
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.phoneBound = 1;
    }
    row.touchBeganAt(centre(row._labelBind()));
    EXPECT_EQ(binds, 1);
    EXPECT_EQ(card->headSheetTitles(), (std::vector<std::string> { "手机拍照", "本地图片", "取消" }));
    std::ofstream(documentFilePath(test::kOwn), std::ios::binary) << *Image::filled({ 40, 40 }, Color::red(), 1.0).jpegData();
    EXPECT_EQ(card->headSheetTitles(), (std::vector<std::string> { "手机拍照", "本地图片", "查看头像", "取消" }));
    card->ShowLargeHeadImage();
    advance(0.5);
    EXPECT_TRUE(card->isLargeHeadShown());
    EXPECT_EQ(card->largeHeadView()->frame().width(), 320);
    card->closeLargeHeadImage();
    advance(0.5);
    EXPECT_FALSE(card->isLargeHeadShown());
}

// A card kept alive elsewhere (the personal centre's) hears the tap on the
// shown card's head too: only the card whose head was tapped asks.
TEST_F(NameCardTest, ATapOnTheHeadOpensOneSheet)
{
    auto kept = make<NameCardView>(nullptr);
    kept->view();
    auto card = openCard();
    settle();
    auto sheets = [] {
        int n = 0;
        for (Window* w : Screen::main().windows())
            for (auto& sub : w->subviews())
                if (auto* sheet = dynamic_cast<ActionSheet*>(sub.get()); sheet && sheet->isVisible() && sheet->textForSearch() == "请选择设置方式")
                    ++n;
        return n;
    };
    NameCardCell1& row = *card->headRow();
    Rect picture = row._myPicture()->frame();
    row.touchBeganAt({ picture.x() + picture.width() / 2, picture.y() + picture.height() / 2 });
    settle();
    EXPECT_EQ(sheets(), 1);
}

namespace {

// A host that lays the page out as the personal centre does: the page under
// a 64-point bar through the page's own placement.
class CardHost : public ViewController {
public:
    CardHost()
        : m_card(make<NameCardView>(nullptr))
    {
    }
    NameCardView* nameCardView() const { return m_card.get(); }
    void loadView() override { setView(make<View>(platform::ui::Screen::main().bounds())); }
    void viewDidLoad() override
    {
        addChildViewController(m_card);
        m_card->setSuperViewControl(this);
        view()->addSubview(m_card->view()->ref());
        m_card->placeInHost(*view(), 64);
        m_card->didMoveToParentViewController(this);
    }

private:
    Ref<NameCardView> m_card;
};

}

// The host as the application shows it: on the 640 x 1136 screen the page
// is as high as the screen under the status bar, the bar covers its top
// and the rows rest below the bar; on the smaller phone the page starts
// below the bar. Either way it ends at the window's bottom.
// The head-image picker comes in its own stack under the dark bar, so its
// 取消 is there to tap: the card is back with its old head and nothing is
// sent. The camera's is the picker that hides the status-bar view.
TEST_F(NameCardTest, TheHeadPickerShowsItsCancelAndCancelSendsNothing)
{
    std::ofstream(documentFilePath(test::kOwn), std::ios::binary) << *Image::filled({ 40, 40 }, Color::red(), 1.0).jpegData();
    const auto before = platform::readFile(documentFilePath(test::kOwn));
    auto card = openCard();
    struct Case {
        int source;
        ImagePickerSource expected;
        bool hidesStatusView;
    } cases[] = {
        { 1, ImagePickerSource::Camera, true },
        { 0, ImagePickerSource::PhotoLibrary, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        StatusBar::shared().setStyle(StatusBarStyle::Default);
        card->pickerBind()->pickerGetImgFrom(c.source);
        settle();
        auto* stack = dynamic_cast<ImagePickerStack*>(card->presentedViewController());
        ASSERT_TRUE(stack);
        ASSERT_TRUE(stack->picker());
        EXPECT_EQ(stack->picker()->sourceType(), c.expected);
        EXPECT_TRUE(stack->picker()->allowsEditing());
        EXPECT_EQ(dynamic_cast<HideStatusImagePickerController*>(stack->picker()) != nullptr, c.hidesStatusView);
        // The bar: dark and solid, a white title, the picker's 取消.
        EXPECT_FALSE(stack->isNavigationBarHidden());
        NavigationBar* bar = stack->navigationBar();
        EXPECT_EQ(bar->barTintColor(), Color::rgb(50, 50, 57));
        EXPECT_EQ(bar->titleColor(), Color::whiteColor());
        EXPECT_EQ(StatusBar::shared().style(), c.hidesStatusView ? StatusBarStyle::Default : StatusBarStyle::LightContent);
        Button* cancel = nullptr;
        for (const auto& item : bar->itemViews())
            if (auto* button = dynamic_cast<Button*>(item.get()); button && button->title() == "取消")
                cancel = button;
        ASSERT_TRUE(cancel);
        EXPECT_FALSE(cancel->isHidden());
        cancel->sendActions(ControlEvent::TouchUpInside);
        settle();
        EXPECT_EQ(card->presentedViewController(), nullptr);
    }
    EXPECT_EQ(PickerBind::pending(), 0);
    EXPECT_EQ(platform::readFile(documentFilePath(test::kOwn)), before);
    EXPECT_EQ(fixedString(g_settings.largeHeadImage), "");
    StatusBar::shared().setStyle(StatusBarStyle::LightContent);
}

TEST_F(NameCardTest, ThePageFillsTheWindowUnderItsBar)
{
    struct Case {
        platform::ui::Size screen;
        Rect page;
        double covered;
    };
    for (const Case& c : { Case { { 320, 568 }, { 0, 20, 320, 548 }, 44 }, Case { { 320, 480 }, { 0, 64, 320, 416 }, 0 } }) {
        onScreen(c.screen);
        auto host = make<CardHost>();
        push(host);
        settle();
        NameCardView& card = *host->nameCardView();
        EXPECT_EQ(card.view()->frame(), c.page) << c.screen.height;
        EXPECT_EQ(card.view()->frame().maxY(), host->view()->bounds().height());
        EXPECT_EQ(card.tableView()->contentInset().top, c.covered);
        EXPECT_EQ(card.tableView()->contentOffset().y, -c.covered);
        m_nav->popViewController(false);
        settle();
    }
    onScreen({ 320, 568 });
}

// The keyboard going away: the table scrolls by the signature row's height
// from where it rests (less one row on the 640 x 1136 screen), never past
// its last row; a field the keyboard would cover is scrolled above it.
TEST_F(NameCardTest, TheKeyboardMovesTheTable)
{
    struct Case {
        platform::ui::Size screen;
        const char* sign;
    };
    for (const Case& c : { Case { { 320, 568 }, "" }, Case { { 320, 568 }, "很长的签名很长的签名很长的签名很长的签名很长的签名很长的签名很长的签名" },
             Case { { 320, 480 }, "" } }) {
        onScreen(c.screen);
        saveCurrentUserInfo({ { "sign", platform::PlistValue(c.sign) } }, platform::UserHandle::current());
        auto host = make<CardHost>();
        push(host);
        settle();
        TableView& table = *host->nameCardView()->tableView();
        double rest = table.contentOffset().y;
        double signRow = host->nameCardView()->heightForRow(table, IndexPath { 1, 1 });
        double tall = c.screen.height == 568 ? 44 : 0;
        platform::NotificationCenter::defaultCenter().post(kKeyboardWillHideNotification, KeyboardInfo {});
        advance(1);
        double expected = std::min(rest + signRow - tall, table.maximumOffset().y);
        EXPECT_DOUBLE_EQ(table.contentOffset().y, expected) << c.screen.height << " " << c.sign;
        EXPECT_EQ(host->nameCardView()->largeHeadView()->frame().y(), 15 - expected);
        m_nav->popViewController(false);
        settle();
    }
    onScreen({ 320, 568 });

    auto host = make<CardHost>();
    push(host);
    settle();
    NameCardView& card = *host->nameCardView();
    TextField& field = *card.headRow()->_textField();
    field.becomeFirstResponder();
    double before = card.tableView()->contentOffset().y;
    KeyboardInfo high;
    high.endFrame = { 0, 100, 320, 468 };
    card.keyboardWillShow(high);
    advance(1);
    EXPECT_LE(field.convertRect(field.bounds(), nullptr).maxY(), 100);
    EXPECT_GT(card.tableView()->contentOffset().y, before);
    field.resignFirstResponder();
}

// From iOS 8 on the birthday and location pickers come in an alert
// controller the root presents ("取消" then "确定", the picker inside, the
// view tagged by kind); before, in an action sheet.
TEST_F(NameCardTest, PickersComeInAnAlertControllerFromIOS8)
{
    auto card = openCard();
    card->rootPresenter = [this]() -> ViewController* { return m_nav.get(); };
    settle();
    card->didSelectRow(*card->tableView(), IndexPath { 2, 1 });
    settle();
    auto* alert = card->pickerBind()->alertController();
    ASSERT_TRUE(alert);
    EXPECT_EQ(m_nav->presentedViewController(), alert);
    EXPECT_EQ(card->pickerBind()->sheet(), nullptr);
    ASSERT_EQ(alert->actions().size(), 2u);
    EXPECT_EQ(alert->actions()[0].title, "取消");
    EXPECT_EQ(alert->actions()[0].style, SheetActionStyle::Cancel);
    EXPECT_EQ(alert->actions()[1].title, "确定");
    EXPECT_EQ(alert->actions()[1].style, SheetActionStyle::Destructive);
    EXPECT_EQ(alert->view()->tag(), 2);
    EXPECT_EQ(alert->title(), std::string(11, '\n'));
    auto* date = dynamic_cast<DatePicker*>(alert->contentRoom()->viewWithTag(PickerBind::kBirthPickerTag));
    ASSERT_TRUE(date);
    // Both actions are on screen as buttons, "确定" in red.
    std::vector<Button*> buttons;
    std::function<void(View&)> collect = [&](View& v) {
        if (auto* b = dynamic_cast<Button*>(&v))
            buttons.push_back(b);
        for (auto& sub : v.subviews())
            collect(*sub);
    };
    collect(*alert->view());
    ASSERT_EQ(buttons.size(), 2u);
    auto confirm = std::find_if(buttons.begin(), buttons.end(), [](Button* b) { return b->title() == "确定"; });
    ASSERT_NE(confirm, buttons.end());
    EXPECT_EQ((*confirm)->titleColor(), Color::rgb(255, 59, 48));
    alert->tapAction(1);
    settle();
    ASSERT_TRUE(answered());
    EXPECT_EQ(m_nav->presentedViewController(), nullptr);
    EXPECT_EQ(card->birthDay(), "1991-05-06");
    EXPECT_EQ(m_service.profileDetails(test::kOwn)->birthday, "1991-05-06");

    card->didSelectRow(*card->tableView(), IndexPath { 2, 2 });
    settle();
    ASSERT_TRUE(card->pickerBind()->alertController());
    EXPECT_EQ(card->pickerBind()->alertController()->view()->tag(), 3);
    card->pickerBind()->alertController()->tapAction(0);
    settle();
    EXPECT_EQ(m_nav->presentedViewController(), nullptr);
    EXPECT_EQ(PickerBind::pending(), 0) << "取消 sends nothing";

    platform::DeviceInfo::current().setSystemVersion("7.1");
    card->didSelectRow(*card->tableView(), IndexPath { 2, 2 });
    settle();
    EXPECT_TRUE(card->pickerBind()->sheet());
    EXPECT_EQ(card->pickerBind()->alertController(), nullptr);
    EXPECT_EQ(m_nav->presentedViewController(), nullptr);
    card->pickerBind()->actionSheet(1);
    platform::DeviceInfo::current().setSystemVersion(platform::DeviceInfo::kDefaultSystemVersion);
}

}

// A head just chosen may still wait in the file writer when the card reads
// it back ("查看头像" right after the upload): the card reads what the file
// is about to hold, not the older picture still on the disk.
TEST_F(NameCardTest, AHeadOnItsWayToTheDiskIsTheOneShown)
{
    const std::string older = *Image::filled({ 40, 40 }, Color::red(), 1.0).jpegData();
    const std::string newer = *Image::filled({ 40, 40 }, Color::blue(), 1.0).jpegData();
    std::ofstream(documentFilePath(test::kOwn), std::ios::binary) << older;
    // The disk refuses the copy for now: the writer keeps it for readers.
    platform::setFileWriterSink([](const std::filesystem::path&, std::string_view, mode_t) { return false; });
    platform::writeFileLater(documentFilePath(test::kOwn), newer);
    EXPECT_FALSE(platform::flushFileWriter());
    EXPECT_EQ(nameCardDocument(test::kOwn), newer);
    platform::setFileWriterSink({});
    ASSERT_TRUE(platform::flushFileWriter());
    EXPECT_EQ(nameCardDocument(test::kOwn), newer);
}

// A nickname sent with Return and another sent as the card is left, the
// service slow: both go on the one queue of the account's changes, the
// second after the first's answer, so the service and the phone keep the
// one the card was left with.
TEST_F(NameCardTest, TheNicknameSentOnLeavingNeverOvertakesTheOneSentWithReturn)
{
    auto card = openCard();
    card->GetNetData();
    ASSERT_TRUE(answered());
    settle();
    m_service.pause();
    TextField& field = *card->headRow()->_textField();
    field.setText("一号");
    EXPECT_TRUE(card->textFieldShouldReturn(field));
    ASSERT_TRUE(waitFor([&] { return m_service.heldWork() == 1; }));
    field.setText("二号");
    EXPECT_TRUE(card->onBackMoreControl());
    EXPECT_EQ(accountChangesUnderWay(), 2u);
    // The first one's request holds the queue's one worker until its
    // answer, so the second waits behind it on the queue rather than on a
    // road of its own that could reach the service first.
    EXPECT_EQ(accountChangeQueue().pendingCount(), 2u) << "the nickname left with runs beside the account's queue of changes";
    EXPECT_EQ(m_service.heldWork(), 1u) << "the nickname left with went out before the first one's answer";
    m_service.resume();
    ASSERT_TRUE(answered());
    EXPECT_EQ(m_service.account(test::kOwn)->nickname, "二号");
    EXPECT_EQ(fixedString(g_settings.nickName), "二号");
}

// The nickname's and the signature's answers come with no answer (the
// service cannot be reached) while another screen shows the shared waiting
// box over the card (the album's deletion): that screen keeps its box and
// its words.
TEST_F(NameCardTest, ALateAnswerLeavesTheWaitingBoxOfTheScreenShownOverTheCard)
{
    auto card = openCard();
    card->GetNetData();
    ASSERT_TRUE(answered());
    settle();
    auto& box = QHProgressHUD::shareInstance();
    for (const char* what : { "nickname", "signature" }) {
        SCOPED_TRACE(what);
        for (const char* key : { "host.application", "host.secondApplication" })
            setServiceConfigValue(key, "http://127.0.0.1:1/");
        // The queue of the account's changes is held, so that the answer
        // comes only once the album stands over the card.
        std::promise<void> release;
        accountChangeQueue().async([held = release.get_future().share()] { held.wait(); });
        if (std::string(what) == "nickname") {
            TextField& field = *card->headRow()->_textField();
            field.setText("新名");
            EXPECT_TRUE(card->textFieldShouldReturn(field));
        } else {
            editSignature(card, "新签名");
        }
        auto album = make<platform::ui::ViewController>();
        push(album);
        box.showWating(*album->view(), "正在删除，请稍候...");
        release.set_value();
        ASSERT_TRUE(waitFor([] { return NameCardView::pending() == 0 && ModifyNameCardView::pending() == 0 && accountChangesUnderWay() == 0; }));
        EXPECT_TRUE(test::awaitBackgroundWork());
        EXPECT_TRUE(box.standsIn(*album->view()));
        EXPECT_EQ(box.labelText(), "正在删除，请稍候...") << "a late answer relabelled another screen's box";
        box.hideProgress();
        m_nav->popToRootViewController(false);
        settle();
        for (const char* key : { "host.application", "host.secondApplication" })
            setServiceConfigValue(key, "http://127.0.0.1:" + std::to_string(m_service.ports().http));
    }
}
