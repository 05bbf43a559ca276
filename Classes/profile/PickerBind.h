// The helper a profile screen owns for three jobs: the head image (picked
// from the album or the camera with a square crop, made small, uploaded to
// "user/upload.php" and kept locally once the service has it), the value
// pickers of sex, birthday and location, and the upload of one profile
// field through "user/info.php?op=update", each kept in the account's log
// of changes until the service answers (ProfileChanges.h).
//
// Everything the host shows or learns goes through PickerBindDelegate.
// Pickers and delegate calls run on the main thread; each upload runs on
// the queue of the account's changes and reports back on the main thread,
// never to a PickerBind that has gone.
#pragma once

#include "Classes/widgets/ActionSheetPresenter.h"

#include "platform/foundation/UserHandle.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PickerView.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace murrex {

// The number every profile upload reports back.
enum ProfileModifyStyle { kStyleSex = 0, kStyleBirthday = 1, kStyleAddress = 2, kStyleTrueName = 7, kStyleEmail = 8,
    kStyleQQ = 9, kStyleOther = 100 };

class PickerBindDelegate {
public:
    virtual ~PickerBindDelegate() = default;
    virtual void pickerBindShowImgPicker(platform::ui::Ref<platform::ui::ImagePickerController> picker) = 0;
    virtual void pickerBindImgPickerShouldDismiss() = 0;
    virtual void pickerbindStartUploading(const std::string& text) = 0;
    // message is empty when no reply came.
    virtual void pickerBindUpLoadHeadImgFinish(bool success, const std::optional<std::string>& message) { (void)success, (void)message; }
    virtual void pickerBindshowActionSheet(platform::ui::ActionSheet& sheet) = 0;
    // ACCOUNT is the one whose profile was uploaded: what the host keeps of
    // the answer goes through it.
    virtual void pickerBindUploadInfoFinish(bool success, int style, const std::optional<std::string>& value, const std::string& message,
        const platform::UserHandle& account)
    {
        (void)success, (void)style, (void)value, (void)message, (void)account;
    }
    virtual void pickerBindReturnModifyString(const std::string& text, const std::string& type) { (void)text, (void)type; }
    virtual void pickerBindGetSelectCity(const std::vector<std::string>& pair) { (void)pair; }
    virtual void pickerBindGetSelectCityCancel() { }
};

class PickerBind : public platform::ui::ImagePickerDelegate,
                   private platform::ui::PickerViewDataSource,
                   private platform::ui::PickerViewDelegate {
public:
    static constexpr int kSexPickerTag = 1010;
    static constexpr int kBirthPickerTag = 1011;
    static constexpr int kLocationPickerTag = 1012;
    static constexpr const char* kBoundary = "AaB03x";
    static constexpr const char* kAgeRefused = "抱歉，年龄设定不能小于10岁,不能高于80岁";
    // Posted after a head image has been uploaded and kept.
    static constexpr const char* kHeadImageUpdatedNotification = "UpdateUserHeadImageNotification";

    PickerBind();
    ~PickerBind() override;

    // The root's message alert (empty: an alert of its own).
    std::function<void(const std::string&)> showMessage;

    void setDelegete(PickerBindDelegate* delegate) { m_delegate = delegate; }
    PickerBindDelegate* delegete() const { return m_delegate; }

    // The sex, province and city tables.
    void loadElement();
    // 0 the photo library, 1 the camera; anything else does nothing.
    void pickerGetImgFrom(int source);
    // kind 0 sex (value: "1" male, else female), 1 birthday (value
    // "yyyy-MM-dd", "" for 1985-01-01, nullopt for today), 2 location
    // (location: [province, city]); from: where a confirmed value goes (0
    // uploaded here, 1 handed back as text, 2 handed back as a pair).
    // Before iOS 8: the picker in an action sheet that the delegate shows.
    void playActionSheet(int kind, const std::optional<std::string>& value, const std::vector<std::string>& location, int from);
    // From iOS 8 on: the same picker in an action-sheet style alert
    // controller ("取消", then "确定") that presenter presents.
    void playActionSheetViewController(platform::ui::ViewController& presenter, int kind, const std::optional<std::string>& value,
        const std::vector<std::string>& location, int from);
    // A query part the host built ("data[truename]=..."): its field and
    // value uploaded as a field's change.
    // With done, the result goes there (on the main thread, also after
    // this binder has gone) instead of to the delegate, with the account
    // whose profile it is.
    using UploadDone = std::function<void(bool success, const std::string& message, const platform::UserHandle& account)>;
    void ModifyMyInfo(const std::string& query, int style, UploadDone done = {});

    // Current year minus the year before the first "-"; 0 for "".
    static int diffYearsFromNow(const std::string& date);
    // Sends JPEG as the head of the account of the credentials in use (a
    // worker of the change queue); the reply text on status 200.
    static std::optional<std::string> uploadHead(const std::string& jpeg);
    // The head-image reply's handling, for tests: as if the upload of
    // `jpeg` had answered `reply` (nullopt: no reply).
    // ACCOUNT is the one whose head was uploaded: nothing is kept for it
    // once another one signed in.
    void onThreadAck(const std::optional<std::string>& reply, const std::string& jpeg,
        const platform::UserHandle& account);
    // What that reply keeps for ACCOUNT, whether or not a binder is still
    // there: whether the head was kept, and the words to show.
    static std::pair<bool, std::optional<std::string>> keepUploadedHead(const std::optional<std::string>& reply,
        const std::string& jpeg, const platform::UserHandle& account);

    // The sheet or alert controller last shown and its picker.
    platform::ui::ActionSheet* sheet() const { return m_sheet.get(); }
    ActionSheetAlertController* alertController() const { return m_alert.get(); }
    platform::ui::View* pickerView() const { return m_pickerView.get(); }
    // Confirms (index 0) or cancels (1) the sheet or alert on screen.
    void actionSheet(int index);
    int firstRow() const { return m_firstRow; }
    // Uploads started and not yet reported (tests and scripts wait for 0).
    static int pending();

    void imagePickerDidFinishPicking(platform::ui::ImagePickerController& picker, const platform::ui::Image& image) override;
    void imagePickerDidCancel(platform::ui::ImagePickerController& picker) override;

private:
    int numberOfComponents(platform::ui::PickerView&) override;
    int numberOfRows(platform::ui::PickerView&, int component) override;
    std::string titleForRow(platform::ui::PickerView&, int row, int component) override;
    void didSelectRow(platform::ui::PickerView&, int row, int component) override;
    std::string cityAt(int row) const;
    platform::ui::Ref<platform::ui::View> makePicker(int kind, const std::optional<std::string>& value,
        const std::vector<std::string>& location);
    void closeShownPicker();
    void dismissAlert(bool animated);
    void localModify(int type, const std::string& value);
    // SHOWN: the value the delegate hears of (VALUE when none).
    void upload(const std::string& field, const std::string& value, int style, UploadDone done = {},
        std::optional<std::string> shown = std::nullopt);

    struct Alive;
    std::shared_ptr<Alive> m_alive;
    PickerBindDelegate* m_delegate { nullptr };
    int m_from { 0 };
    int m_kind { -1 };
    int m_firstRow { -1 };
    bool m_loaded { false };
    std::vector<std::string> m_sexArr;
    platform::ui::Ref<platform::ui::ActionSheet> m_sheet;
    platform::ui::Ref<ActionSheetAlertController> m_alert;
    std::weak_ptr<platform::ui::ViewController> m_alertPresenter;
    platform::ui::Ref<platform::ui::View> m_pickerView;
};

}
