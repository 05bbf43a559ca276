// The one-field text editor of the own signature (mode 0: uploaded to
// "user/info.php"), of a sign-up profile text (mode 1: handed back to the
// screen that opened it) and of a group's name (mode 2: renamed on the
// service, stored and announced to the group).
//
// The limit is 50 characters, each emoji code counting as one (modes 0 and
// 1), or 17 characters (mode 2); a counter shows what is left, a clear
// button empties the text and an emoji button raises the emoji panel in
// place of the keyboard (not for group names). Text that would pass the
// limit, typed or pasted, is cut to what is left.
#pragma once

#include "Classes/chat/input/EmojiContentView.h"
#include "Classes/widgets/TouchedImageView.h"

#include "platform/foundation/NotificationCenter.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace murrex {

// A group's new name waiting in the account's log for its answer (its
// sender, at the next sign-in, is the groups' own: ClusterInfoView).
inline constexpr const char* kClusterRenameChange = "group-rename";
inline std::string clusterRenameSubject(uint32_t clusterId) { return "group-rename:" + std::to_string(clusterId); }

class NavigationBar2;

// Told what the editor did (main thread).
class ModifyNameCardDeledate {
public:
    virtual ~ModifyNameCardDeledate() = default;
    // Mode 0: the signature upload started.
    virtual void signModifyStart() = 0;
    // Mode 0: the upload ended; the value uploaded on success, nothing on
    // failure.
    virtual void signModifyDidFinshed_withArg(bool ok, const std::optional<std::string>& value) = 0;
    // Mode 0: the upload had no answer; it waits in the account's log.
    virtual void signModifyWaiting() = 0;
    // Mode 1: the edited text.
    virtual void signModifyReturnString(const std::string& text) = 0;
};

// The editor's one row: the text view, the emoji button, the counter and
// the clear button.
class ModifyCardCell : public platform::ui::TableViewCell {
public:
    static constexpr const char* kIdentifier = "modifyCell";
    ModifyCardCell();
    const char* className() const override { return "ModifyCardCell"; }
    platform::ui::TextView* _textField() const { return m_textField.get(); }
    platform::ui::Button* _faceBtn() const { return m_faceBtn.get(); }
    platform::ui::Label* _numLabel() const { return m_numLabel.get(); }
    TouchedImageView* _textDeleteBtn() const { return m_textDeleteBtn.get(); }

private:
    platform::ui::Ref<platform::ui::TextView> m_textField;
    platform::ui::Ref<platform::ui::Button> m_faceBtn;
    platform::ui::Ref<platform::ui::Label> m_numLabel;
    platform::ui::Ref<TouchedImageView> m_textDeleteBtn;
};

class ModifyNameCardView : public platform::ui::ViewController,
                           public platform::ui::TableViewDataSource,
                           public platform::ui::TableViewDelegate,
                           private platform::ui::TextViewDelegate,
                           private EmojiViewDelegate,
                           private TouchedImageViewDelegate {
public:
    static constexpr int kLimit = 50;
    static constexpr int kGroupLimit = 17;
    static constexpr const char* kGroupRenamed = "clstupdt";

    ModifyNameCardView();
    ~ModifyNameCardView() override;

    // Counts the emoji codes of a text (fourCharsEmojiCount,
    // fiveCharsEmojiCount).
    void stringElementCount(const std::string& text);
    bool isEmojiString(const std::string& text) const { return m_emojiCodes.contains(text); }
    int fourCharsEmojiCount() const { return m_four; }
    int fiveCharsEmojiCount() const { return m_five; }
    // The characters a text counts against the limit of the mode: UTF-16
    // units, an emoji code as one in modes 0 and 1.
    int64_t countOf(const std::string& text);

    void set_initVal(std::string text) { _initVal = std::move(text); }
    const std::string& initVal() const { return _initVal; }
    void setCallFrom(int mode) { callFrom = mode; }
    int mode() const { return callFrom; }
    void setClusterId(uint32_t id) { clusterId = id; }
    void setEnterNumber(int64_t left) { enterNumber = left; }
    void setDelegete(std::weak_ptr<ModifyNameCardDeledate> delegate) { delegete = std::move(delegate); }
    // Refills the row from the opening values.
    void reloadTable();

    // Mode 2: what renames the group on the service (worker thread; false
    // with the service's message in `message`), what follows a rename, and
    // the root's alert.
    std::function<bool(uint32_t clusterId, const std::string& name, std::string& message)> renameCluster;
    std::function<void(uint32_t clusterId, const std::string& name)> onClusterRenamed;
    std::function<void(const std::string& text)> showMessage;
    // Closes the editor as the root shows it (modes 0 and 1).
    std::function<void()> hideEditor;

    void onGoBack();
    void onModifyButton();
    void ShowEmojiView();
    void keyboardWillShow();
    bool emojiViewShown() const { return m_emojiViewShown; }
    platform::ui::TextView* textView() const { return _textView; }
    platform::ui::Label* counter() const { return _cell ? _cell->_numLabel() : nullptr; }
    ModifyCardCell* cell() const { return _cell.get(); }
    EmojiView* emojiView() const { return _emojiView.get(); }
    // A code chosen on the panel, and the panel's delete key.
    void emojiChosen(const std::string& code);
    void emojiDelete();
    // Uploads and renames started and not yet answered (scripts wait).
    static int pending();

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    int numberOfRows(platform::ui::TableView&, int) override { return 1; }
    platform::ui::Ref<platform::ui::TableViewCell> cellForRow(platform::ui::TableView&, platform::ui::IndexPath indexPath) override;
    double heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override { return 150; }

private:
    bool shouldChangeText(platform::ui::TextView&, platform::ui::TextRange range, const std::string& replacement) override;
    void textViewDidChange(platform::ui::TextView&) override;
    void EmojiView_emojiStr(EmojiKeyboard&, const std::string& code) override { emojiChosen(code); }
    void EmojiViewDeleteDidClick(EmojiKeyboard&) override { emojiDelete(); }
    void onTouchedImageViewTouched(TouchedImageView&) override;
    int limit() const { return callFrom == 2 ? kGroupLimit : kLimit; }
    void setCounter(int64_t left);
    void movePanel(bool up);
    int64_t counterValue() const;
    void onModify();
    void renameGroup(const std::string& name);
    std::weak_ptr<ModifyNameCardView> weakSelf();

    std::string _initVal;
    platform::ui::Ref<platform::ui::TableView> _tableView;
    platform::ui::Ref<ModifyCardCell> _cell;
    platform::ui::Ref<EmojiView> _emojiView;
    bool m_emojiViewShown { false };
    platform::ui::TextView* _textView { nullptr };
    std::string _modifyStr;
    std::weak_ptr<ModifyNameCardDeledate> delegete;
    int64_t enterNumber { kLimit };
    std::set<std::string> m_emojiCodes;
    int m_four { 0 };
    int m_five { 0 };
    uint32_t clusterId { 0 };
    int callFrom { 0 };
    platform::ui::Ref<NavigationBar2> nav2;
    platform::ObserverScope m_observers;
};

}
