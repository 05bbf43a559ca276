// The switch of the address-book matching.
#include "Classes/contacts/UploadAdressBookViewViewController.h"
#include "Classes/webapi/AccountChange.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/MurrexContactOperate.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/NavigationItem.h"

namespace murrex {

using namespace platform::ui;

namespace {

// What leaves the phone, said as it is: each contact's name and mobile
// numbers go to the service, which matches the numbers with its accounts.
constexpr const char* kOffText = "启用后，Murrex会把手机通讯录中联系人的姓名和手机号码上传到Murrex服务器，用来找到通讯录里使用Murrex的好友，好友间可以免费打电话、发短信、视频";
constexpr const char* kOnText = "停用后Murrex将不能为你找到手机通讯录里的Murrex好友，你的其它相关数据也将被删除";

std::optional<bool> storeSetting(const std::string& value)
{
    return_val reply;
    if (!saveUserSettings(value, reply))
        return std::nullopt;
    return reply.ret == 0;
}

ChangeOutcome settingOutcome(const std::optional<bool>& stored)
{
    return !stored ? ChangeOutcome::Unknown : *stored ? ChangeOutcome::Taken : ChangeOutcome::Refused;
}

// The service took the switch: kept in the asking account's settings fields
// whoever is signed in now; the address book goes up, and the change is
// announced, only while that account is in use.
bool keepSetting(bool turnedOn, const platform::UserHandle& account, const std::function<void()>& uploadAll)
{
    if (!keepAnswerInSettings(account, "the contacts upload setting",
            [turnedOn](GlobalSettingsRecord& record) { record.uploadContacts = turnedOn ? 1 : 0; }))
        return false;
    if (!account.inUse())
        return true;
    if (turnedOn && uploadAll)
        uploadAll();
    platform::NotificationCenter::defaultCenter().post(kUploadFlagChanged);
    return true;
}

void uploadWholeBook()
{
    if (auto* operate = MurrexContactOperate::shared())
        operate->uploadABMain("1", true);
}

// A switch left in a log by an earlier run or a signed-out account is sent
// again at its account's sign-in, with no screen to tell.
const bool g_uploadFlagSender = [] {
    registerLoggedChangeKind(kUploadContactsChange, [](const platform::UserHandle& account, const LoggedChange& entry) {
        UploadAdressBookViewViewController::resendFlag(account, entry);
    });
    return true;
}();

Image centreStretched(const char* name)
{
    Image image = Image::named(name);
    return image.stretchable(static_cast<int>(image.size().width / 2), static_cast<int>(image.size().height / 2));
}

}

UploadAdressBookViewViewController::UploadAdressBookViewViewController()
{
    setTitle("通讯录匹配");
    (void)g_uploadFlagSender;
    sendSetting = storeSetting;
}

int32_t UploadAdressBookViewViewController::flag()
{
    if (auto waiting = waitingChange(platform::UserHandle::current(), kUploadContactsChange))
        return waiting->arguments["upload"] == "1" ? 1 : 0;
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.uploadContacts;
}

void UploadAdressBookViewViewController::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, 568 }));
}

void UploadAdressBookViewViewController::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    modifing = false;
    _imageView = make<ImageView>(Rect { 0, 84, 120, 120 });
    root.addSubview(_imageView);
    _button = make<Button>();
    _button->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { goAhead(); });
    root.addSubview(_button);
    _label = make<Label>();
    _label->setNumberOfLines(0);
    _label->setTextColor(Color::darkGray());
    _label->setFont(Font::systemFont(13));
    _label->setBackgroundColor(Color::clear());
    _label->setShadowColor(Color::whiteColor());
    _label->setShadowOffset({ 0.5, 0.5 });
    root.addSubview(_label);
    setCustomElement();

    nav2 = make<NavigationBar2>(Rect { 0, 0, kContactsScreenWidth, 64 });
    TWAppUtils::customizeNavigationBar(*nav2);
    nav2->setTopInset(20);
    navigationItem().setTitle(title());
    nav2->setItems({ &navigationItem() });
    root.addSubview(nav2);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
}

void UploadAdressBookViewViewController::setCustomElement()
{
    if (!_label)
        return;
    int32_t value = flag();
    if (value != 0 && value != 1)
        return;
    bool on = value == 1;
    _label->setText(on ? kOnText : kOffText);
    double h = _label->sizeThatFits({ 286, 2000 }).height;
    _label->setFrame({ (kContactsScreenWidth - 286) / 2, on ? 218.0 : 217.0, 286, h });
    _imageView->setImage(Image::named(on ? "uploadAdress_l.png" : "uploadAdress_g.png"));
    Rect image = _imageView->frame();
    _imageView->setFrame({ (kContactsScreenWidth - image.width()) / 2, image.minY(), image.width(), image.height() });
    _button->setTitle(on ? "停用" : "启用");
    _button->setTitleColor(on ? Color::darkGray() : Color::whiteColor());
    _button->setBackgroundImage(centreStretched(on ? "cancleBt_n.png" : "newfriend_accept_n.png"));
    _button->setBackgroundImage(centreStretched(on ? "cancleBt_h.png" : "newfriend_accept_h.png"), ControlState::Highlighted);
    _button->setFrame({ (kContactsScreenWidth - 300) / 2, h + 230, 300, 44 });
}

void UploadAdressBookViewViewController::goAhead()
{
    if (modifing)
        return;
    QHProgressHUD::shareInstance().showWating(*view(), "正在修改...");
    modifing = true;
    std::string value = flag() == 0 ? "1" : "0";
    auto weak = std::weak_ptr<UploadAdressBookViewViewController>(std::static_pointer_cast<UploadAdressBookViewViewController>(ref()));
    auto send = sendSetting;
    // The setting is the account's: it waits in that account's log until
    // the service answers, and the answer is kept through that account's
    // handle (and a switch to on uploads the address book) whether or not
    // this screen is still there; only its redraw goes with it.
    runLoggedChange(kUploadContactsChange, kUploadContactsChange, { { "upload", value } },
        [send, value] { return send ? send(value) : std::optional<bool> {}; }, settingOutcome,
        [weak, value, uploadAll = onUploadAll](const std::optional<bool>&, ChangeOutcome outcome, const platform::UserHandle& account) {
            const bool kept = outcome == ChangeOutcome::Taken && keepSetting(value == "1", account, uploadAll);
            auto self = weak.lock();
            if (!self)
                return;
            if (!account.inUse())
                self->modifing = false;
            else if (outcome == ChangeOutcome::Unknown)
                self->modifyUploadFlagWaiting();
            else
                kept ? self->modifyUploadFlagSecceed() : self->modifyUploadFlagFail();
        });
}

void UploadAdressBookViewViewController::resendFlag(const platform::UserHandle& account, const LoggedChange& entry)
{
    const std::string value = entry.arguments.contains("upload") && entry.arguments.at("upload") == "1" ? "1" : "0";
    sendLoggedChange(account, entry, [value] { return storeSetting(value); }, settingOutcome,
        [value](const std::optional<bool>&, ChangeOutcome outcome, const platform::UserHandle& account) {
            if (outcome == ChangeOutcome::Taken)
                keepSetting(value == "1", account, uploadWholeBook);
        });
}

void UploadAdressBookViewViewController::modifyUploadFlagSecceed()
{
    modifing = false;
    QHProgressHUD::shareInstance().hideProgress();
    setCustomElement();
}

void UploadAdressBookViewViewController::modifyUploadFlagWaiting()
{
    // Not refused: the screen shows the switch as asked while it waits.
    modifing = false;
    QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
    setCustomElement();
}

void UploadAdressBookViewViewController::modifyUploadFlagFail()
{
    modifing = false;
    QHProgressHUD::shareInstance().showFailWithMessage("修改失败");
}

void UploadAdressBookViewViewController::onGoBack()
{
    if (onHide)
        onHide();
}

}
