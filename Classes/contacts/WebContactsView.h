// "手机通讯录备份": the counts of contacts on the phone and on the service,
// a backup of the whole address book to the service and a restore that adds
// to the phone every kept contact it does not already hold. A restore never
// changes or deletes a person of the phone.
#pragma once

#include "Classes/contacts/ContactBackup.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>
#include <vector>

namespace murrex {

class ContactsList;

namespace platform {
class AddressBook;
}

// Set while the backup screen, opened from the contacts home, is on its
// navigation stack.
extern bool webContactsOpenedFromHome;

class WebContactsView : public platform::ui::ViewController {
public:
    WebContactsView(ContactsList* list, platform::AddressBook& book);
    ~WebContactsView() override;

    void InitUI();
    // The buttons' action: tag 1 backs up, tag 2 restores.
    void upLoadOrDownLoadButtonLlick(int tag);
    void onGoBack();

    // The contacts added by the last restore (tests read it).
    int restoredCount() const { return m_restored; }
    int webContactsCount() const { return _webContactsCount; }
    bool isUploading() const { return m_uploading; }
    platform::ui::Label* labelLocalCount() const { return _labelLocalCount.get(); }
    platform::ui::Label* labelWebCount() const { return _labelWebCount.get(); }
    platform::ui::Button* upLoadButton() const { return _upLoadButton.get(); }
    platform::ui::Button* downLoadButton() const { return _downLoadButton.get(); }

    // Outward: back to the contacts home's bar set-up.
    std::function<void()> onBackToHome;

    void loadView() override;
    void viewDidLoad() override;

    // The restore's work on the phone's address book: adds every downloaded
    // contact the phone does not hold; the number added.
    static int restoreInto(platform::AddressBook& book, const std::vector<BackupContact>& phone, const std::vector<BackupContact>& downloaded);

private:
    void onUpContact();
    void setButtonsEnabled(bool enabled);
    void OnGetContactCount(int count);
    void OnUploadAck(int ret, const std::string& message, int written);
    void OnContactAck(int added);
    void OnContactDownLoadFaild(const std::string& message);
    std::vector<BackupContact> phoneContacts() const;
    std::weak_ptr<WebContactsView> weakSelf();

    ContactsList* m_list;
    platform::AddressBook& m_book;
    platform::ObserverScope m_observers;
    int _webContactsCount { 0 };
    int m_restored { 0 };
    bool m_uploading { false };

    platform::ui::Ref<platform::ui::Label> _labelLocalCount;
    platform::ui::Ref<platform::ui::Label> _labelWebCount;
    platform::ui::Ref<platform::ui::Button> _upLoadButton;
    platform::ui::Ref<platform::ui::Button> _downLoadButton;
};

}
