#include "Classes/profile/PickerBind.h"

#include "Classes/common/FixedText.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/profile/PickerBindRegions.h"
#include "Classes/profile/ProfileChanges.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/Preferences.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/ImageCache.h"
#include "Classes/webapi/Digest.h"
#include "Classes/webapi/DocumentFiles.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/ImageHelpers.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/CommVC.h"
#include "platform/foundation/DateFormatter.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserHandle.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlEscape.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/DatePicker.h"


namespace murrex {

using namespace platform::ui;

namespace {

// The head-image upload's signing constant, shared with the service.
constexpr std::string_view kUploadKey = "sign.headUpload";
constexpr std::string_view kUploadDefault = "hd7up3q";
constexpr const char* kUploadFailed = "头像上传失败";
// Eleven line feeds: the sheet's title leaves room for the picker.
constexpr const char* kPickerRoomTitle = "\n\n\n\n\n\n\n\n\n\n\n";

std::atomic<int> g_pending { 0 };

// md5(md5(account + password) + K) of the upload.
std::string uploadSignature(const AccountCredentials& credentials)
{
    return md5HexString(md5HexString(credentials.account + credentials.password)
        + serviceConfigString(kUploadKey, kUploadDefault));
}

const platform::DateFormatter& dayFormat()
{
    static const platform::DateFormatter format("yyyy-MM-dd");
    return format;
}

}

struct PickerBind::Alive {
    PickerBind* owner { nullptr };
};

PickerBind::PickerBind()
    : m_alive(std::make_shared<Alive>())
{
    m_alive->owner = this;
}

PickerBind::~PickerBind()
{
    m_alive->owner = nullptr;
    closeShownPicker();
}

int PickerBind::pending() { return g_pending.load(); }

void PickerBind::loadElement()
{
    m_sexArr = { "男", "女" };
    m_loaded = true;
    m_firstRow = -1;
}

int PickerBind::diffYearsFromNow(const std::string& date)
{
    if (date.empty())
        return 0;
    int year = 0;
    try {
        year = std::stoi(date.substr(0, date.find('-')));
    } catch (...) {
        return 0;
    }
    int now = std::stoi(platform::DateFormatter("yyyy").format(platform::wallNow()));
    return now - year;
}

// ---- the head image

void PickerBind::pickerGetImgFrom(int source)
{
    if (source != 0 && source != 1)
        return;
    auto picker = makeImagePicker(source == 0 ? ImagePickerSource::PhotoLibrary : ImagePickerSource::Camera);
    picker->setAllowsEditing(true);
    picker->setDelegate(this);
    if (m_delegate)
        m_delegate->pickerBindShowImgPicker(picker);
}

// The picker is presented in its stack (or, by a host that shows it bare,
// by itself).
void PickerBind::imagePickerDidCancel(ImagePickerController& picker)
{
    ViewController* shown = picker.navigationController() ? static_cast<ViewController*>(picker.navigationController()) : &picker;
    if (auto* presenter = shown->presentingViewController())
        presenter->dismissViewController(true);
}

void PickerBind::imagePickerDidFinishPicking(ImagePickerController&, const Image& image)
{
    if (m_delegate)
        m_delegate->pickerBindImgPickerShouldDismiss();
    if (image.isNull())
        return;
    if (m_delegate)
        m_delegate->pickerbindStartUploading("正在上传头像");
    std::weak_ptr<Alive> alive = m_alive;
    ++g_pending;
    // The square crop, made small before it leaves the phone, is made on
    // the queue of the account's changes with the upload, after every
    // change asked before it, and kept in the account's folder with an
    // entry of its log until the service answers. The head belongs to the
    // account signed in now, whose credentials the change carries: an
    // account signed in meanwhile gets nothing sent in its name, and the
    // head the service took is kept for the account that uploaded it
    // whether or not the screen that picked it is still there; only that
    // screen's own redraw goes with it.
    runHeadPictureChange([image] { return roundedImageJpegData(image, 640, 640, 0.3); },
        [alive](bool ok, const std::optional<std::string>& message, ChangeOutcome, const platform::UserHandle& account) {
            --g_pending;
            auto state = alive.lock();
            if (state && state->owner && state->owner->m_delegate && account.inUse())
                state->owner->m_delegate->pickerBindUpLoadHeadImgFinish(ok, message);
        });
}

std::optional<std::string> PickerBind::uploadHead(const std::string& jpeg)
{
    AccountCredentials credentials = currentCredentials();
    RequestUrl url(HostKind::Application, "user/upload.php");
    url.param("username", credentials.account).param("pwd", uploadSignature(credentials));
    return httpPostPictureSync(url, credentials.account + ".jpg", jpeg, PickerBind::kBoundary);
}

void PickerBind::onThreadAck(const std::optional<std::string>& reply, const std::string& jpeg, const platform::UserHandle& account)
{
    auto [ok, message] = keepUploadedHead(reply, jpeg, account);
    if (m_delegate && account.inUse())
        m_delegate->pickerBindUpLoadHeadImgFinish(ok, message);
}

// The head is the uploading account's: once another one is in use its
// screens are gone, and what the reply says is kept nowhere (the handle
// drops it).
std::pair<bool, std::optional<std::string>> PickerBind::keepUploadedHead(const std::optional<std::string>& reply,
    const std::string& jpeg, const platform::UserHandle& account)
{
    if (!reply)
        return { false, std::nullopt };
    std::string small = xmlTag(*reply, "small");
    std::string large = xmlTag(*reply, "large");
    // An address the settings field cannot hold whole is refused, not cut.
    if (xmlTag(*reply, "retVal") != "0" || large.size() >= sizeof(g_settings.largeHeadImage))
        return { false, std::string(kUploadFailed) };
    const bool kept = account.write("the uploaded head picture", [&] {
        std::string number;
        {
            std::lock_guard lock(globalSettingsMutex());
            setFixedText(g_settings.largeHeadImage, large);
            number = fixedString(g_settings.account);
        }
        Image image = Image::fromData(jpeg);
        if (!large.empty()) {
            ImageCache::Update(large, image);
            account.setDefault("userHeadPath", platform::PlistValue(large));
        }
        std::string fileName = largeHeadImageFileNameOf(small);
        {
            std::lock_guard lock(globalSettingsMutex());
            setFixedText(g_settings.headImageName, fileName);
        }
        saveGlobalSettings();
        if (auto png = roundedImagePngData(jpeg, false, 150, 150))
            writeDocumentFile(png->data(), png->size(), fileName, account);
        replaceDocumentFile(jpeg, number, account);
        return true;
    });
    if (!kept)
        return { false, std::nullopt };
    platform::NotificationCenter::defaultCenter().post(kHeadImageUpdatedNotification);
    return { true, std::string("头像上传成功") };
}

// ---- the value pickers

int PickerBind::numberOfComponents(PickerView& picker)
{
    return picker.tag() == kLocationPickerTag ? 2 : picker.tag() == kSexPickerTag ? 1 : 0;
}

int PickerBind::numberOfRows(PickerView& picker, int component)
{
    const auto& table = PickerBindRegions::provinces();
    if (picker.tag() == kLocationPickerTag) {
        if (component == 0)
            return int(table.size());
        return m_firstRow >= 0 && m_firstRow < int(table.size()) ? int(table[size_t(m_firstRow)].cities.size()) : 0;
    }
    return picker.tag() == kSexPickerTag ? 2 : 0;
}

std::string PickerBind::titleForRow(PickerView& picker, int row, int component)
{
    const auto& table = PickerBindRegions::provinces();
    if (picker.tag() == kLocationPickerTag) {
        if (component == 0)
            return row >= 0 && row < int(table.size()) ? table[size_t(row)].name : std::string();
        return cityAt(row);
    }
    if (picker.tag() == kSexPickerTag && row >= 0 && row < int(m_sexArr.size()))
        return m_sexArr[size_t(row)];
    return {};
}

void PickerBind::didSelectRow(PickerView& picker, int row, int component)
{
    if (picker.tag() != kLocationPickerTag || component != 0)
        return;
    m_firstRow = row;
    picker.reloadComponent(1);
}

std::string PickerBind::cityAt(int row) const
{
    const auto& table = PickerBindRegions::provinces();
    if (m_firstRow < 0 || m_firstRow >= int(table.size()))
        return {};
    const auto& cities = table[size_t(m_firstRow)].cities;
    return row >= 0 && row < int(cities.size()) ? cities[size_t(row)] : std::string();
}

// The picker of that kind, preset from value or location; null for any
// other kind.
Ref<View> PickerBind::makePicker(int kind, const std::optional<std::string>& value, const std::vector<std::string>& location)
{
    if (kind == 0) {
        auto picker = make<PickerView>(Rect(0, 0, 320, 216));
        picker->setTag(kSexPickerTag);
        picker->setDataSource(this);
        picker->setDelegate(this);
        picker->selectRow(value && *value == "1" ? 0 : 1, 0);
        return picker;
    }
    if (kind == 1) {
        auto picker = make<DatePicker>();
        picker->setFrame(Rect(0, 0, 320, 216));
        picker->setTag(kBirthPickerTag);
        picker->setMode(DatePickerMode::Date);
        if (value) {
            auto date = dayFormat().parse(value->empty() ? "1985-01-01" : *value);
            // An unreadable birthday starts the wheels at the empty one's date.
            picker->setDate(date ? *date : *dayFormat().parse("1985-01-01"));
        }
        return picker;
    }
    if (kind != 2)
        return nullptr;
    auto picker = make<PickerView>(Rect(0, 0, 320, 216));
    picker->setTag(kLocationPickerTag);
    picker->setDataSource(this);
    picker->setDelegate(this);
    if (location.size() >= 2) {
        const auto& table = PickerBindRegions::provinces();
        int province = 0;
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i].name == location[0]) {
                province = int(i);
                break;
            }
        m_firstRow = province;
        picker->reloadComponent(1);
        int city = 0;
        const auto& cities = table[size_t(province)].cities;
        for (size_t i = 0; i < cities.size(); ++i)
            if (cities[i] == location[1]) {
                city = int(i);
                break;
            }
        picker->selectRow(province, 0);
        picker->selectRow(city, 1);
        picker->reloadAllComponents();
    }
    return picker;
}

void PickerBind::closeShownPicker()
{
    if (m_sheet && m_sheet->isVisible())
        m_sheet->dismissWithClickedButtonIndex(ActionSheet::kNoButton, false);
    dismissAlert(false);
}

// Only through a presenter that still lives (a host that goes takes its
// presented controllers with it).
void PickerBind::dismissAlert(bool animated)
{
    auto presenter = m_alertPresenter.lock();
    if (m_alert && presenter && presenter->presentedViewController() == m_alert.get())
        presenter->dismissViewController(animated);
}

void PickerBind::playActionSheet(int kind, const std::optional<std::string>& value, const std::vector<std::string>& location, int from)
{
    closeShownPicker();
    m_alert = nullptr;
    m_from = from;
    m_kind = kind;
    m_pickerView = makePicker(kind, value, location);
    // The platform sheet makes room for its content itself: no title.
    m_sheet = make<ActionSheet>("", nullptr, "取消", "", std::vector<std::string> { "确定" });
    if (m_pickerView) {
        m_sheet->setContentView(m_pickerView);
        m_sheet->setTag(kind + 1);
    }
    std::weak_ptr<Alive> alive = m_alive;
    auto* sheet = m_sheet.get();
    m_sheet->onClick = [alive, sheet](int index) {
        auto state = alive.lock();
        if (!state || !state->owner)
            return;
        // "确定" is 0 and "取消" 1, whatever order the sheet keeps them in.
        state->owner->actionSheet(sheet->buttonTitleAtIndex(index) == "确定" ? 0 : 1);
    };
    if (m_delegate)
        m_delegate->pickerBindshowActionSheet(*m_sheet);
}

void PickerBind::playActionSheetViewController(ViewController& presenter, int kind, const std::optional<std::string>& value,
    const std::vector<std::string>& location, int from)
{
    closeShownPicker();
    m_sheet = nullptr;
    m_from = from;
    m_kind = kind;
    m_pickerView = makePicker(kind, value, location);
    m_alert = make<ActionSheetAlertController>(kPickerRoomTitle);
    std::weak_ptr<Alive> alive = m_alive;
    auto answer = [alive](int index) {
        return [alive, index] {
            auto state = alive.lock();
            if (state && state->owner)
                state->owner->actionSheet(index);
        };
    };
    m_alert->addAction({ "取消", SheetActionStyle::Cancel, answer(1) });
    m_alert->addAction({ "确定", SheetActionStyle::Destructive, answer(0) });
    if (m_pickerView) {
        m_alert->contentRoom()->addSubview(m_pickerView);
        m_alert->view()->setTag(kind + 1);
    }
    m_alertPresenter = std::static_pointer_cast<ViewController>(presenter.ref());
    presenter.presentViewController(m_alert, true);
    // The wheels fill the room the title leaves.
    if (m_pickerView && m_alert->titleRoomHeight() > 0)
        m_pickerView->setFrame({ 0, 0, m_alert->contentRoom()->bounds().width(), m_alert->titleRoomHeight() });
}

void PickerBind::actionSheet(int index)
{
    auto picker = m_pickerView;
    if (m_sheet && m_sheet->isVisible())
        m_sheet->dismissWithClickedButtonIndex(ActionSheet::kNoButton, true);
    dismissAlert(true);
    if (m_kind == 2 && index == 1) {
        if (m_delegate)
            m_delegate->pickerBindGetSelectCityCancel();
        return;
    }
    if (index != 0 || !picker)
        return;
    if (m_kind == 0) {
        auto* sex = dynamic_cast<PickerView*>(picker.get());
        std::string code = sex && sex->selectedRow(0) == 0 ? "1" : "0";
        if (m_from == 0)
            localModify(0, code);
    } else if (m_kind == 1) {
        auto* date = dynamic_cast<DatePicker*>(picker.get());
        if (!date)
            return;
        std::string text = dayFormat().format(date->date());
        int age = diffYearsFromNow(text);
        if (age < 10 || age > 80) {
            if (showMessage)
                showMessage(kAgeRefused);
            else
                make<AlertView>("Murrex提示您", kAgeRefused, nullptr, "确定")->show();
            return;
        }
        if (m_from == 0)
            localModify(1, text);
        else if (m_from == 1 && m_delegate)
            m_delegate->pickerBindReturnModifyString(text, "birth");
    } else if (m_kind == 2) {
        auto* location = dynamic_cast<PickerView*>(picker.get());
        if (!location)
            return;
        const auto& table = PickerBindRegions::provinces();
        int row = location->selectedRow(0);
        std::string province = row >= 0 && row < int(table.size()) ? table[size_t(row)].name : std::string();
        std::string city = cityAt(location->selectedRow(1));
        if (m_from == 0)
            localModify(2, province + "-" + city);
        else if (m_from == 1 && m_delegate)
            m_delegate->pickerBindReturnModifyString(province + "-" + city, "location");
        else if (m_from == 2 && m_delegate)
            m_delegate->pickerBindGetSelectCity({ province, city });
    }
}

// ---- field uploads

void PickerBind::localModify(int type, const std::string& value)
{
    static const char* fields[] = { "sexes", "birthday", "address" };
    if (m_delegate)
        m_delegate->pickerbindStartUploading("正在提交数据");
    upload(fields[type], value, type);
}

// "data[FIELD]=VALUE", VALUE escaped: the field and its value.
void PickerBind::ModifyMyInfo(const std::string& query, int style, UploadDone done)
{
    int reported = style == 3 ? kStyleTrueName : style == 4 ? kStyleEmail : style == 5 ? kStyleQQ : kStyleOther;
    std::string field, value;
    if (size_t open = query.find("data["), close = query.find("]="); open != std::string::npos && close != std::string::npos && close > open) {
        field = query.substr(open + 5, close - open - 5);
        value = platform::unescapeQueryValue(std::string_view(query).substr(close + 2), false);
    }
    // The host hears of the query it built.
    upload(field, value, reported, std::move(done), query);
}

void PickerBind::upload(const std::string& field, const std::string& value, int style, UploadDone done, std::optional<std::string> shown)
{
    if (!shown)
        shown = value;
    std::weak_ptr<Alive> alive = m_alive;
    ++g_pending;
    // The field is the asking account's: it waits in that account's log
    // until the service answers, the answer is kept through that account's
    // handle whether or not the page that picked it is still there; only
    // the page's redraw goes with it. No answer is no refusal: the page
    // shows the value as asked, waiting.
    runProfileFieldChange(field, value,
        [alive, style, shown = *shown, done = std::move(done)](ChangeOutcome outcome, const platform::UserHandle& account) {
            --g_pending;
            // Another account's profile since: its screens are gone.
            if (!account.inUse())
                return;
            const bool ok = outcome != ChangeOutcome::Refused;
            const std::string message = outcome == ChangeOutcome::Taken ? "数据上传成功"
                : outcome == ChangeOutcome::Unknown                     ? kChangeWaitingText
                                                                        : "数据上传失败";
            // A host's own result handler hears the answer even when this
            // binder has gone (it checks for its host itself).
            if (done) {
                done(ok, message, account);
                return;
            }
            auto state = alive.lock();
            if (!state || !state->owner || !state->owner->m_delegate)
                return;
            state->owner->m_delegate->pickerBindUploadInfoFinish(ok, style, ok ? std::optional<std::string>(shown) : std::nullopt, message,
                account);
        });
}

}
