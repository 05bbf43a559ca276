/*
 * Shows the first step of profile completion, where the user gives a head picture and a sex before
 * going on to step 2. viewDidLoad builds the controls, then initStaticUI fills them from the
 * stored profile and may fetch the picture. Choices and replies change m_infoFlag, and
 * checkNextStepButton turns those flags into the state of the next button. nextStep sends the sex,
 * and an accepted one is stored before the next screen opens. Requests run through AccountTask
 * with a weak reference, so a reply to a closed screen is dropped.
 */
#include "Classes/account/CompleteInfoView1.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/common/FixedText.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/ImageHelpers.h"
#include "Classes/widgets/CommVC.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace murrex {

using namespace platform::ui;

namespace {

constexpr const char* kEditTip = "点击编辑头像";
// The enlarged picture grows from this frame and shrinks back to it.
const Rect kLargeRest(80, 94, 161, 150);

// Reads the picture file named after the stored account. With no account it returns a null image,
// so callers test isNull() before using the result.
Image ownHeadImage()
{
    std::string account = storedAccount();
    return account.empty() ? Image() : Image::fromFile(documentFilePath(account));
}

Ref<Button> sexButton(Rect frame, const char* title, int tag)
{
    auto button = make<Button>(frame, ButtonType::Custom);
    button->setTitle(title);
    // Both buttons share one handler, which tells them apart by this tag.
    button->setTag(tag);
    button->titleLabel()->setFont(Font(17));
    button->setBackgroundImage(AccountArt::named("button_default.png"));
    button->setTitleColor(Color::darkGray());
    button->setBorderColor(Color::white(0.82));
    button->setBorderWidth(0.5);
    button->setCornerRadius(5);
    return button;
}

}

CompleteInfoView1::CompleteInfoView1()
{
    setTitle("完善资料");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
}

CompleteInfoView1::~CompleteInfoView1()
{
    // The picker holds a plain pointer to this screen, so it is cleared before the screen goes.
    // The picker itself is null if the view was never loaded.
    if (m_pickerBind)
        m_pickerBind->setDelegete(nullptr);
}

std::weak_ptr<CompleteInfoView1> CompleteInfoView1::weakSelf()
{
    return std::static_pointer_cast<CompleteInfoView1>(shared_from_this());
}

// Returns nothing for an empty key, a missing profile, a missing entry or a value that is not a
// string. A sex stored as a number therefore counts as not given.
std::optional<std::string> CompleteInfoView1::getMySelfInfo(const std::string& key)
{
    auto profile = loadCurrentUserInfo();
    if (key.empty() || !profile)
        return std::nullopt;
    auto it = profile->find(key);
    if (it == profile->end() || !it->second.string())
        return std::nullopt;
    return *it->second.string();
}

void CompleteInfoView1::viewDidLoad()
{
    m_pickerBind = std::make_unique<PickerBind>();
    m_pickerBind->setDelegete(this);
    m_pickerBind->showMessage = [](const std::string& text) { AccountRoot::ShowMessage(text); };
    m_infoFlag = {};
    // -1 means that no sex is chosen yet. styleSexButtons() would take it for female, so it must
    // not be called before 0 or 1 has been set.
    m_currentSex = -1;

    View& root = *view();
    const double W = root.bounds().width();
    const double T = 64; // under the own bar
    auto frame = make<View>(Rect(0, T + 14, W, 176));
    frame->setBackgroundColor(Color::whiteColor());
    root.addSubview(frame);
    // Centred: on a view 320 wide, x is (320 - 100) / 2 = 110.
    m_headImageView = make<ImageView>(Rect((W - 100) / 2, T + 28, 100, 100));
    m_headImageView->setImage(AccountArt::named("complete_info_head.png"));
    m_headImageView->setBackgroundColor(Color::white(0.94));
    // The tap recognizer that initStaticUI adds needs the picture to accept touches.
    m_headImageView->setUserInteractionEnabled(true);
    root.addSubview(m_headImageView);
    m_headImageTip = make<Label>(Rect(0, T + 136, W, 20));
    m_headImageTip->setText("点击上传头像");
    m_headImageTip->setFont(Font(15));
    m_headImageTip->setTextColor(Color::rgb(79, 79, 79));
    m_headImageTip->setTextAlignment(TextAlignment::Center);
    root.addSubview(m_headImageTip);
    m_photoTipsView = make<Label>(Rect(0, T + 160, W, 18));
    m_photoTipsView->setText("上传本人真实头像，更容易结识好友");
    m_photoTipsView->setFont(Font(13));
    m_photoTipsView->setTextColor(Color::white(0.40));
    m_photoTipsView->setTextAlignment(TextAlignment::Center);
    root.addSubview(m_photoTipsView);

    auto sexTitle = make<Label>(Rect(20, T + 206, W - 40, 20));
    sexTitle->setText("性别");
    sexTitle->setFont(Font(15));
    sexTitle->setTextColor(Color::rgb(79, 79, 79));
    root.addSubview(sexTitle);
    m_buttonMale = sexButton(Rect(20, T + 232, 135, 42), "男", kMaleTag);
    // Placed from the right edge: on a view 320 wide it starts at 165, which leaves 10 points
    // after the male button's end at 155 and a margin of 20 on the right.
    m_buttonFamale = sexButton(Rect(W - 155, T + 232, 135, 42), "女", kFemaleTag);
    // The handlers hold the screen weakly, so the buttons do not keep their own screen alive.
    auto weak = weakSelf();
    for (auto* button : { m_buttonMale.get(), m_buttonFamale.get() }) {
        button->addTarget(this, ControlEvent::TouchUpInside, [weak](Control& sender) {
            if (auto self = weak.lock())
                self->buttonsChangeState(sender.tag());
        });
        root.addSubview(button->ref());
    }
    m_nextStep = make<Button>(Rect(20, T + 296, W - 40, 41), ButtonType::Custom);
    m_nextStep->setTitle("下一步");
    m_nextStep->titleLabel()->setFont(Font::boldSystemFont(17));
    m_nextStep->setTitleColor(Color::whiteColor());
    m_nextStep->setTitleColor(Color::white(1, 0.6), ControlState::Disabled);
    m_nextStep->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->nextStep();
    });
    root.addSubview(m_nextStep);
    m_nextStep->setEnabled(false);
    m_nav2 = AccountViews::ownBar(*this);
    // Must follow the creation of the controls and the bar. It changes those controls, and the
    // dark backdrop it adds has to lie above the bar to cover it.
    initStaticUI();
    TWAppUtils::setViewBackgroundColor(root);
}

void CompleteInfoView1::viewWillAppear(bool animated)
{
    // The screen has a bar of its own, so the navigation controller's would be a second one.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void CompleteInfoView1::initStaticUI()
{
    View& root = *view();
    m_headImageView->setCornerRadius(7);
    m_headImageView->setClipsToBounds(true);
    m_bgView = make<View>(root.bounds());
    m_bgView->setBackgroundColor(Color::black());
    m_bgView->setAlpha(0);
    m_bgView->setHidden(true);
    root.addSubview(m_bgView);
    m_largeHeadImg = make<ImageView>(kLargeRest);
    m_largeHeadImg->setBackgroundColor(Color::whiteColor());
    m_largeHeadImg->setHidden(true);
    m_largeHeadImg->setCornerRadius(7);
    m_largeHeadImg->setClipsToBounds(true);
    root.addSubview(m_largeHeadImg);

    // The address in the profile decides first. Without one the picture counts as missing even if
    // a file exists. With an address and a readable file, the file is shown. With an address and
    // no readable file, the picture is downloaded.
    Image own = ownHeadImage();
    std::string large = getMySelfInfo("large").value_or("");
    if (large.empty()) {
        m_infoFlag.imgIsComplete = false;
    } else if (!own.isNull()) {
        m_infoFlag.imgIsComplete = true;
        m_headImageView->setImage(own);
        m_headImageTip->setText(kEditTip);
    } else {
        auto weak = weakSelf();
        // The picture is kept as the head of the account whose profile
        // named it, in that account's folder, however late it comes.
        AccountTask::run<std::optional<std::string>>("complete-head", [large]() -> std::optional<std::string> {
            auto reply = downloadImage(large);
            // A failed transfer and any status but 200 both become "no data", which checkImage
            // ignores, so the placeholder stays and the user can still pick a picture.
            if (!reply.transportOk() || reply.status != 200)
                return std::nullopt;
            return reply.body;
        }, [weak, owner = storedAccount(), account = platform::UserHandle::current()](std::optional<std::string> data) {
            if (auto self = weak.lock())
                self->checkImage(data, owner, account);
        });
    }
    auto tap = make<TapGestureRecognizer>([weak = weakSelf()](GestureRecognizer&) {
        if (auto self = weak.lock())
            self->ClickHeadImage();
    });
    // The recognizer leaves the touches to the views as well, so touch handling goes on beside the
    // tap.
    tap->setCancelsTouchesInView(false);
    m_headImageView->addGestureRecognizer(tap);

    std::string sex = getMySelfInfo("sex").value_or("");
    // "1" is male and "0" female. Any other text leaves the choice open.
    if (sex == "0" || sex == "1") {
        m_currentSex = sex == "1" ? 1 : 0;
        m_infoFlag.sexIsComplete = true;
        styleSexButtons();
    }
    // With both parts already stored there is nothing to send: the sex is locked and nextStep goes
    // straight to step 2. A picture that is still downloading does not count here, so in that case
    // the sex stays open and is sent when the user goes on.
    if (m_infoFlag.sexIsComplete && m_infoFlag.imgIsComplete) {
        m_submitSucessed = true;
        setSexButtonsEnabled(false);
    }
    // The next button looks at sexIsSelected, not sexIsComplete, so a stored sex has to count as a
    // selection too.
    if (m_infoFlag.sexIsComplete)
        m_infoFlag.sexIsSelected = true;
    checkNextStepButton();
}

// Nothing watches the flags, so code that changes sexIsSelected or imgIsComplete must call this
// afterwards or the button keeps its old state.
void CompleteInfoView1::checkNextStepButton()
{
    Image normal = Image::named("newfriend_accept_n.png");
    Image pressed = Image::named("newfriend_accept_h.png");
    m_nextStep->setBackgroundImage(AccountViews::stretchedAtHalf(normal));
    m_nextStep->setBackgroundImage(AccountViews::stretchedAtHalf(pressed), ControlState::Highlighted);
    m_nextStep->setEnabled(m_infoFlag.sexIsSelected && m_infoFlag.imgIsComplete);
}

void CompleteInfoView1::ClickHeadImage()
{
    std::vector<std::string> choices { "手机拍照", "本地图片" };
    if (m_infoFlag.imgIsComplete)
        choices.push_back("查看头像");
    m_headMenu = make<ActionSheet>("", nullptr, "取消", "", choices);
    auto weak = weakSelf();
    // The sheet owns this callback, so it is captured as a plain pointer. A counted reference
    // would make the sheet hold itself and never be freed.
    auto* menu = m_headMenu.get();
    m_headMenu->onClick = [weak, menu](int index) {
        auto self = weak.lock();
        if (!self)
            return;
        // Choices are matched by title because the third is not always in the list. The cancel
        // title matches none of the branches and so does nothing.
        std::string title = menu->buttonTitleAtIndex(index);
        if (title == "手机拍照") {
            self->m_pickerBind->pickerGetImgFrom(1);
        } else if (title == "本地图片") {
            self->m_pickerBind->pickerGetImgFrom(0);
        } else if (title == "查看头像") {
            Image own = ownHeadImage();
            // The file is read again at this moment and may be gone by now; nothing is enlarged
            // then.
            if (own.isNull())
                return;
            self->m_largeHeadImg->setImage(own);
            self->showLargeHeadImageView();
        }
    };
    m_headMenu->showInView(view());
}

void CompleteInfoView1::showLargeHeadImageView()
{
    m_bgView->setHidden(false);
    m_largeHeadImg->setHidden(false);
    // The backdrop is raised first and the picture second; the other way round the backdrop would
    // cover the picture.
    view()->bringSubviewToFront(m_bgView.get());
    view()->bringSubviewToFront(m_largeHeadImg.get());
    // The animation holds the two views themselves, not the screen, so it can finish even if the
    // screen closes meanwhile.
    auto bg = m_bgView;
    auto large = m_largeHeadImg;
    double height = view()->bounds().height();
    Animator::animate(0.25, [bg, large, height] {
        bg->setAlpha(1);
        // A square of 320 points, centred in height: on a view 568 high, y is (568 - 320) / 2 =
        // 124.
        large->setFrame(Rect(0, (height - 320) / 2, 320, 320));
    });
}

void CompleteInfoView1::touchesBegan(const Touches& touches)
{
    // While the enlarged picture is up, a touch that reaches this screen closes it.
    if (m_largeHeadImg && !m_largeHeadImg->isHidden()) {
        auto bg = m_bgView;
        auto large = m_largeHeadImg;
        Animator::animate(0.25, [bg, large] {
            bg->setAlpha(0);
            large->setFrame(kLargeRest);
        }, [bg, large](bool) {
            // Hidden after the animation has ended; hiding them sooner would cut off the
            // shrinking.
            bg->setHidden(true);
            large->setHidden(true);
        });
    }
    ViewController::touchesBegan(touches);
}

void CompleteInfoView1::styleSexButtons()
{
    // Any value but 1 is drawn as female, so m_currentSex must already hold 0 or 1.
    Button* chosen = m_currentSex == 1 ? m_buttonMale.get() : m_buttonFamale.get();
    Button* other = m_currentSex == 1 ? m_buttonFamale.get() : m_buttonMale.get();
    chosen->setBackgroundImage(AccountArt::named("button_touchDown.png"));
    chosen->setTitleColor(Color::whiteColor());
    other->setBackgroundImage(AccountArt::named("button_default.png"));
    other->setTitleColor(Color::darkGray());
}

void CompleteInfoView1::setSexButtonsEnabled(bool on)
{
    m_buttonMale->setUserInteractionEnabled(on);
    m_buttonFamale->setUserInteractionEnabled(on);
}

void CompleteInfoView1::buttonsChangeState(int tag)
{
    m_infoFlag.sexIsSelected = true;
    // The warning that the sex cannot be changed later appears at the first choice on this screen
    // object, not at each change.
    if (!m_haveShowAlertView) {
        make<AlertView>("温馨提示", "请填写真实性别，提交后不可更改", nullptr, "知道了")->show();
        m_haveShowAlertView = true;
    }
    if (tag == kFemaleTag)
        m_currentSex = 0;
    else if (tag == kMaleTag)
        m_currentSex = 1;
    styleSexButtons();
    checkNextStepButton();
}

void CompleteInfoView1::nextStep()
{
    // The profile keeps the head image's address at once; the sex only
    // once the service has it, so a refused sex is never taken as final.
    Dictionary profile = loadCurrentUserInfo().value_or(Dictionary {});
    {
        // The lock is held just while the shared settings are read, and is released before the
        // profile is saved.
        std::lock_guard lock(globalSettingsMutex());
        profile["large"] = platform::PlistValue(fixedString(g_settings.largeHeadImage));
    }
    if (m_submitSucessed)
        profile["sex"] = platform::PlistValue(std::to_string(m_currentSex));
    saveCurrentUserInfo(profile, platform::UserHandle::current());
    // The sex has been accepted earlier, so this press sends nothing and opens step 2.
    if (m_submitSucessed) {
        kickOutKeyBoard();
        return;
    }
    QHProgressHUD::shareInstance().showWating(*view(), "正在提交资料");
    modifySex(std::to_string(m_currentSex));
}

void CompleteInfoView1::modifySex(const std::string& sex)
{
    // Locked while the request runs, so the sex on screen cannot come to differ from the one sent.
    // onModifyFail unlocks the buttons again.
    setSexButtonsEnabled(false);
    // Taken before the worker starts, so the request uses the account as it was when the button
    // was pressed.
    AccountCredentials credentials = currentCredentials();
    auto weak = weakSelf();
    AccountTask::run<return_val>("complete-sex", [credentials, sex] {
        return AccountRequests::updateProfileFields(credentials.account, credentials.password, { { "data[sexes]", sex } });
    }, [weak, sex, account = platform::UserHandle::current()](return_val reply) {
        auto self = weak.lock();
        if (!self)
            return;
        if (reply.ret == 0)
            self->onModifyOk(sex, account);
        else
            self->onModifyFail();
    });
}

void CompleteInfoView1::onModifyOk(const std::string& sex, const platform::UserHandle& account)
{
    QHProgressHUD::shareInstance().hide(true);
    // The profile is loaded afresh, so entries changed while the request was under way are not
    // overwritten with old ones. If the write is not kept, the sex is not marked as submitted and
    // step 2 does not open.
    const bool kept = account.write("the own sex", [&] {
        Dictionary profile = loadCurrentUserInfo().value_or(Dictionary {});
        profile["sex"] = platform::PlistValue(sex);
        return saveCurrentUserInfo(profile, account);
    });
    if (!kept)
        return;
    m_submitSucessed = true;
    m_infoFlag.sexIsComplete = true;
    checkNextStepButton();
    setSexButtonsEnabled(false);
    kickOutKeyBoard();
}

void CompleteInfoView1::onModifyFail()
{
    // With the flag down, the next press of the button sends the sex again.
    m_submitSucessed = false;
    auto& hud = QHProgressHUD::shareInstance();
    // The progress display goes first, as the failure notice uses the same shared object.
    hud.hide(false);
    hud.showAlertFailWithView(*view(), "设置性别失败");
    setSexButtonsEnabled(true);
}

void CompleteInfoView1::checkImage(const std::optional<std::string>& data, const std::string& owner, const platform::UserHandle& account)
{
    // Missing, empty or undecodable data changes nothing, so the placeholder and its tip remain.
    if (!data || data->empty() || Image::fromData(*data).isNull())
        return;
    auto jpeg = roundedImageJpegData(*data, 640, 640, 0.7);
    if (!jpeg)
        return;
    // The file is written before the screen changes. imgIsComplete adds the menu item that views
    // the picture, and that item reads this file, so the flag must not be set when the write
    // failed.
    const bool kept = account.write("the own head picture", [&] {
        replaceDocumentFile(*jpeg, owner, account);
        return true;
    });
    if (!kept)
        return;
    m_headImageView->setImage(Image::fromData(*jpeg));
    m_headImageTip->setText(kEditTip);
    m_infoFlag.imgIsComplete = true;
    checkNextStepButton();
}

// Opens step 2 through the hook and passes on the flag given before this screen was pushed. It
// does nothing when the hook is not bound.
void CompleteInfoView1::kickOutKeyBoard()
{
    if (auto& show = accountHooks().showCompleteInfoView2)
        show(m_comeFromTrueHeart);
}

// The hook is preferred when bound; popping the navigation controller is the fallback without one.
void CompleteInfoView1::onGoBack()
{
    if (auto& hide = accountHooks().HideCompleteInfoView1)
        hide();
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

// The progress display is one shared object, so one still showing here would stay after the screen
// had left.
void CompleteInfoView1::viewDidDisappear(bool) { QHProgressHUD::shareInstance().hide(false); }

// ---- PickerBindDelegate

void CompleteInfoView1::pickerBindShowImgPicker(Ref<ImagePickerController> picker)
{
    // The picker is put into a stack of its own, and that stack is what gets presented.
    presentViewController(make<ImagePickerStack>(std::move(picker)), true);
}

void CompleteInfoView1::pickerBindImgPickerShouldDismiss() { dismissViewController(true); }

void CompleteInfoView1::pickerbindStartUploading(const std::string&) { }

void CompleteInfoView1::pickerBindUpLoadHeadImgFinish(bool success, const std::optional<std::string>&)
{
    if (!success) {
        QHProgressHUD::shareInstance().showAlertFailWithView(*view(), "头像上传失败");
        return;
    }
    // The picture is taken from the account's file, and the text argument is ignored. If the file
    // cannot be read, the old picture and flag stay, while the tip still changes to the editing
    // one.
    Image own = ownHeadImage();
    if (!own.isNull()) {
        m_headImageView->setImage(own);
        m_infoFlag.imgIsComplete = true;
    }
    m_headImageTip->setText(kEditTip);
    checkNextStepButton();
}

void CompleteInfoView1::pickerBindshowActionSheet(ActionSheet& sheet) { sheet.showInView(view()); }

}
