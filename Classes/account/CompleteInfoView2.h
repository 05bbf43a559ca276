// Profile completion, step 2: nickname (typed in place), signature (the
// one-field editor), city and birthday (the pickers). "完成" sends all four
// once each is filled, keeps them in the profile with "verified" = "1" and
// closes both completion screens.
#pragma once

#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/profile/PickerBind.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace murrex {

class NameCardCell4;
class NavigationBar2;
class PDAttributedLabel;

// The picker and the signature editor see this screen through public bases. The table and text
// field roles are private bases, so other code cannot use the screen as a table's source; it hands
// itself over from its own methods. In the four values nullopt means that the profile has no such
// key and an empty string that the key is blank; both count as missing.
class CompleteInfoView2 : public platform::ui::ViewController,
                          public PickerBindDelegate,
                          public ModifyNameCardDeledate,
                          private platform::ui::TableViewDataSource,
                          private platform::ui::TableViewDelegate,
                          private platform::ui::TextFieldDelegate {
public:
    // Key in the account's defaults. It is set to "1" after a successful completion, and only if
    // comeFromTureHeart is on.
    static constexpr const char* kUserIsCompleteInfo = "userIsCompleteInfo";

    CompleteInfoView2();
    ~CompleteInfoView2() override;

    bool comeFromTureHeart() const { return m_comeFromTureHeart; }
    // Changes nothing on the screen, only whether kUserIsCompleteInfo is stored, so it has to be
    // set before the reply to "完成" arrives.
    void setComeFromTureHeart(bool on) { m_comeFromTureHeart = on; }

    // The message "完成" shows for these values (the last failing field
    // wins), or nullopt when all four are there.
    static std::optional<std::string> missingFieldMessage(const std::optional<std::string>& name,
        const std::optional<std::string>& birth, const std::optional<std::string>& loc, const std::optional<std::string>& sign);

    void didComplete();
    void onGoBack();
    void signModifyReturnString(const std::string& text) override;
    // The editor's progress notices need no answer here: the text arrives through
    // signModifyReturnString() and is sent later with the other three values.
    void signModifyStart() override { }
    void signModifyDidFinshed_withArg(bool, const std::optional<std::string>&) override { }
    void signModifyWaiting() override { }
    // What a tap on the row does, callable without the table. It needs viewDidLoad() to have run,
    // because the city and birthday rows use the picker.
    void selectRow(int row);

    const std::optional<std::string>& name() const { return m_name; }
    const std::optional<std::string>& sign() const { return m_sign; }
    const std::optional<std::string>& loc() const { return m_loc; }
    const std::optional<std::string>& birth() const { return m_birth; }
    // Where the city picker starts, not the chosen city: it can hold the region of the user's own
    // number while loc() is still empty.
    const std::vector<std::string>& locArr() const { return m_locArr; }
    platform::ui::TableView* tableView() const { return m_table.get(); }
    platform::ui::TextField* nameField() const { return m_nameField; }
    // Valid only after viewDidLoad(), which creates the picker; before that there is nothing to
    // dereference.
    PickerBind& pickerBind() { return *m_pickerBind; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // PickerBindDelegate
    void pickerBindShowImgPicker(platform::ui::Ref<platform::ui::ImagePickerController>) override { }
    void pickerBindImgPickerShouldDismiss() override { }
    void pickerbindStartUploading(const std::string&) override { }
    void pickerBindshowActionSheet(platform::ui::ActionSheet& sheet) override;
    void pickerBindReturnModifyString(const std::string& text, const std::string& type) override;

private:
    std::weak_ptr<CompleteInfoView2> weakSelf();
    void ElementInit();
    double labelAutoresizeText();
    // The account is the one that sent the request, which need not be the one signed in when the
    // reply comes.
    void updateUseInfoSuccees(const platform::UserHandle& account);
    void updateUseInfoFail();
    void takeName();
    void showPicker(int kind, const std::optional<std::string>& value, const std::vector<std::string>& location);

    int numberOfRows(platform::ui::TableView&, int section) override;
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool willDecelerate) override;
    bool textFieldShouldReturn(platform::ui::TextField&) override;
    void textFieldDidEndEditing(platform::ui::TextField&) override;

    bool m_comeFromTureHeart { false };
    std::optional<std::string> m_name;
    std::optional<std::string> m_sign;
    std::optional<std::string> m_loc;
    std::optional<std::string> m_birth;
    std::vector<std::string> m_locArr;
    // Height of the signature row as last measured by labelAutoresizeText(); 44 is the height of a
    // row with one line or none.
    double m_cellSignHight { 44 };
    std::unique_ptr<PickerBind> m_pickerBind;
    platform::ui::Ref<platform::ui::TableView> m_table;
    // Owns the cell that m_nameField points into, so the two must be set and dropped together.
    platform::ui::Ref<NameCardCell4> m_cellName;
    platform::ui::TextField* m_nameField { nullptr }; // the nickname row's field
    platform::ui::Ref<NavigationBar2> m_nav2;
};

}
