// The address-book backup screen.
#include "Classes/contacts/WebContactsView.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsSections.h"
#include "Classes/contacts/ContactsWebApi.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/XmlReply.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/device/AddressBook.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"

namespace murrex {

using namespace platform::ui;

// While true, onGoBack also calls onBackToHome after leaving the screen, and sets this back to
// false.
bool webContactsOpenedFromHome = false;

namespace {

const Color kCaption = Color::rgb(96, 96, 96);

Ref<Label> label(Rect frame, const std::string& text, Font font, Color color, TextAlignment alignment = TextAlignment::Center)
{
    auto l = make<Label>(frame);
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setBackgroundColor(Color::clear());
    l->setTextAlignment(alignment);
    return l;
}

}

WebContactsView::WebContactsView(ContactsList* list, platform::AddressBook& book)
    : m_list(list)
    , m_book(book)
{
    setTitle("手机通讯录备份");
}

WebContactsView::~WebContactsView()
{
    // The observer's callback holds a plain this, so it must be gone before the object is.
    m_observers.stopObserving();
}

// For the background jobs: they lock it back on the main thread and drop their result when the
// screen is gone, instead of keeping the screen alive.
std::weak_ptr<WebContactsView> WebContactsView::weakSelf()
{
    return std::static_pointer_cast<WebContactsView>(ref());
}

void WebContactsView::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, 568.0 - 64 - 49 }));
}

void WebContactsView::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    navigationItem().setTitle("手机通讯录备份");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });

    // The two counts.
    auto header = make<View>(Rect { 0, 0, kContactsScreenWidth, 110 });
    header->setBackgroundColor(Color::whiteColor());
    header->addSubview(label({ 0, 14, kContactsScreenWidth, 18 }, "通讯录联系人", Font::systemFont(13), kCaption));
    _labelLocalCount = label({ 0, 38, kContactsScreenWidth / 2, 36 }, "0", Font::boldSystemFont(30), kCaption);
    _labelWebCount = label({ kContactsScreenWidth / 2, 38, kContactsScreenWidth / 2, 36 }, "0", Font::boldSystemFont(30), kCaption);
    header->addSubview(_labelLocalCount);
    header->addSubview(_labelWebCount);
    header->addSubview(label({ 0, 78, kContactsScreenWidth / 2, 18 }, "手机", Font::systemFont(13), kCaption));
    header->addSubview(label({ kContactsScreenWidth / 2, 78, kContactsScreenWidth / 2, 18 }, "网络", Font::systemFont(13), kCaption));
    auto divider = make<View>(Rect { kContactsScreenWidth / 2, 44, 0.5, 50 });
    divider->setBackgroundColor(Color::white(0.85));
    header->addSubview(divider);
    root.addSubview(header);

    struct Look { int tag; const char* icon; const char* big; const char* small; double y; };
    for (const Look& look : { Look { 1, "button_upload_n.png", "备份通讯录", "将手机通讯录备份到网络", 130 },
             Look { 2, "button_download_n.png", "恢复通讯录", "将网络通讯录恢复到手机", 215 } }) {
        auto button = make<Button>(Rect { 10, look.y, 300, 70 });
        button->setTag(look.tag);
        for (auto [name, state] : { std::pair<const char*, unsigned> { "bg_button_uploadAndDownLoad_n.png", ControlState::Normal },
                 std::pair<const char*, unsigned> { "bg_button_uploadAndDownLoad_h.png", ControlState::Highlighted } }) {
            Image image = Image::named(name);
            button->setBackgroundImage(image.stretchable(static_cast<int>(image.size().width / 2), static_cast<int>(image.size().height / 2)), state);
        }
        button->setImage(Image::named(look.icon));
        // The negative left inset pulls the icon to the left, clear of the captions that start at
        // x = 100.
        button->setImageEdgeInsets({ 0, -170, 0, 0 });
        button->addSubview(label({ 100, 8, 190, 32 }, look.big, Font::boldSystemFont(22), Color::black(), TextAlignment::Left));
        button->addSubview(label({ 100, 42, 190, 18 }, look.small, Font::systemFont(13), kCaption, TextAlignment::Left));
        // The captions lie on top of the button and would otherwise take the touch themselves.
        // This has to come after both are added.
        for (auto& sub : button->subviews())
            if (dynamic_cast<Label*>(sub.get()))
                sub->setUserInteractionEnabled(false);
        // Copied because the handler outlives the loop and its look.
        int tag = look.tag;
        button->addTarget(this, ControlEvent::TouchUpInside, [this, tag](Control&) { upLoadOrDownLoadButtonLlick(tag); });
        root.addSubview(button);
        (look.tag == 1 ? _upLoadButton : _downLoadButton) = button;
    }

    // The notification keeps the phone's count current from here on; the direct call after it
    // fills in the count for the first showing.
    m_observers.observe(kUpContactFromList, [this](const platform::Notification&) { onUpContact(); });
    onUpContact();

    QHProgressHUD::shareInstance().showWating(root, "正在获取数据...");
    auto weak = weakSelf();
    // The credentials are read now, as the request is queued, and put in place on the worker
    // before the fetch, so the request belongs to the account that opened the screen. The two jobs
    // of the buttons do the same.
    platform::DispatchQueue::global().async([weak, credentials = currentCredentials()] {
        CarriedCredentials carried(credentials);
        std::string reply = fetchBackupCount();
        // 0 is the fallback when the reply gives no count, and the label then shows 0.
        int count = xmlTagInt(reply, "count", 0);
        platform::runOnMain([weak, count] {
            if (auto self = weak.lock())
                self->OnGetContactCount(count);
        });
    });
}

void WebContactsView::InitUI()
{
    if (auto* nav = navigationController(); nav && nav->navigationBar()) {
        // Puts the tagged view, if the bar has one, behind the bar's other subviews so that it
        // doesn't cover them.
        if (View* decoration = nav->navigationBar()->viewWithTag(6183746))
            nav->navigationBar()->sendSubviewToBack(decoration);
    }
}

void WebContactsView::onUpContact()
{
    // Without a list the count shown is 0.
    if (_labelLocalCount)
        _labelLocalCount->setText(std::to_string(m_list ? m_list->Count() : 0));
}

void WebContactsView::setButtonsEnabled(bool enabled)
{
    for (auto* button : { _upLoadButton.get(), _downLoadButton.get() }) {
        if (button)
            button->setUserInteractionEnabled(enabled);
    }
}

void WebContactsView::OnGetContactCount(int count)
{
    QHProgressHUD::shareInstance().hideProgress();
    _webContactsCount = count;
    if (_labelWebCount)
        _labelWebCount->setText(std::to_string(count));
}

// Copies the names and numbers out of the list. Both jobs call this before they go to the worker,
// which then reads its own copy and not the list the screen uses.
std::vector<BackupContact> WebContactsView::phoneContacts() const
{
    std::vector<BackupContact> contacts;
    if (!m_list)
        return contacts;
    for (auto& row : contactRowsOf(*m_list))
        contacts.push_back({ row.name, row.numbers });
    return contacts;
}

// Starts a backup (tag 1) or a restore (tag 2). The work runs on a worker and its outcome comes
// back on the main thread through OnUploadAck, OnContactAck or OnContactDownLoadFaild; each of
// these must enable the buttons again, as they stay off from here until then.
void WebContactsView::upLoadOrDownLoadButtonLlick(int tag)
{
    setButtonsEnabled(false);
    // A backup is still running: the buttons stay off, and its OnUploadAck turns them on.
    if (m_uploading)
        return;
    auto weak = weakSelf();
    if (tag == 1) {
        m_uploading = true;
        QHProgressHUD::shareInstance().showWating(*view(), "正在备份...");
        std::vector<BackupContact> contacts = phoneContacts();
        platform::DispatchQueue::global().async([weak, contacts, credentials = currentCredentials()] {
            CarriedCredentials carried(credentials);
            // The number contactBackupXml reports for this backup; on success it becomes the
            // network count without another request.
            int written = 0;
            std::string xml = contactBackupXml(contacts, &written);
            std::string reply = uploadBackup(xml);
            // A reply without "<retVal>" is a failed request, not a stored backup.
            int ret = xmlTagInt(reply, "retVal", -1);
            std::string message = xmlTag(reply, "msg");
            platform::runOnMain([weak, ret, message, written] {
                if (auto self = weak.lock())
                    self->OnUploadAck(ret, message, written);
            });
        });
    } else if (tag == 2) {
        QHProgressHUD::shareInstance().showWating(*view(), "正在下载...");
        // The job uses the list and the book through plain pointers even after the screen is gone,
        // so both must outlive it.
        ContactsList* list = m_list;
        platform::AddressBook* book = &m_book;
        std::vector<BackupContact> phone = phoneContacts();
        platform::DispatchQueue::global().async([weak, list, book, phone, credentials = currentCredentials()] {
            CarriedCredentials carried(credentials);
            BackupDownload download = readBackupDownload(fetchBackup());
            // A count below 1 ends here, before the phone's address book is opened or changed, so
            // an empty backup is reported like a failed download.
            if (download.count < 1) {
                platform::runOnMain([weak] {
                    if (auto self = weak.lock())
                        self->OnContactDownLoadFaild("下载失败,请重试");
                });
                return;
            }
            int added = 0;
            // With a list, its address book must open first; if it does not, nothing is written
            // and OnContactAck gets 0.
            if (!list || list->openAB())
                added = restoreInto(*book, phone, download.contacts);
            platform::runOnMain([weak, added] {
                if (auto self = weak.lock())
                    self->OnContactAck(added);
            });
        });
    } else {
        // Any other tag starts no job, so nothing later would turn the buttons on again.
        setButtonsEnabled(true);
    }
}

// Adds the downloaded contacts the phone does not have yet and returns how many were added.
// Existing entries are neither changed nor removed. Runs on the worker and touches no member of
// the screen.
int WebContactsView::restoreInto(platform::AddressBook& book, const std::vector<BackupContact>& phone,
    const std::vector<BackupContact>& downloaded)
{
    // Grows with each contact added, so the download is checked against itself too: of two entries
    // that backupContactPresent takes for the same, the second is skipped.
    std::vector<BackupContact> present = phone;
    int added = 0;
    for (const auto& contact : downloaded) {
        if (contact.numbers.empty() || backupContactPresent(contact, present))
            continue;
        platform::Person person;
        // The backup holds a single name, which goes whole into the first name. The numbers keep
        // their order, and the label of each follows from its position.
        person.firstName = contact.name;
        for (size_t i = 0; i < contact.numbers.size(); ++i)
            person.phones.push_back({ restoredNumberLabel(i), contact.numbers[i] });
        // A result of 0 or less means the person was not added: it is neither counted nor put in
        // present, and the loop goes on with the next one.
        if (book.add(std::move(person)) <= 0) {
            platform::logWarning("contacts", "iPhoneAddressBook add error!");
            continue;
        }
        present.push_back(contact);
        ++added;
    }
    // One save covers all the persons added, and is left out when there were none.
    if (added > 0 && !book.save())
        platform::logWarning("contacts", "iPhoneAddressBook add error!");
    return added;
}

void WebContactsView::OnUploadAck(int ret, const std::string& message, int written)
{
    setButtonsEnabled(true);
    // Only 0 is success. The -1 used for a reply without a result lands in the failure branch,
    // which leaves the network count as it was.
    if (ret == 0) {
        QHProgressHUD::shareInstance().showSucceedWithMessage(message.empty() ? "备份成功" : message);
        _webContactsCount = written;
        if (_labelWebCount)
            _labelWebCount->setText(std::to_string(written));
    } else {
        QHProgressHUD::shareInstance().showFailWithMessage(message.empty() ? "备份失败,请重试" : message);
    }
    // Lets the next tap get past the check in upLoadOrDownLoadButtonLlick.
    m_uploading = false;
}

void WebContactsView::OnContactAck(int added)
{
    m_restored = added;
    setButtonsEnabled(true);
    QHProgressHUD::shareInstance().hideProgress();
    // Posted after every finished restore, even one that added nothing.
    platform::NotificationCenter::defaultCenter().post(kNewContactIntoSystem);
}

// Leaves m_uploading alone, since a restore never sets it.
void WebContactsView::OnContactDownLoadFaild(const std::string& message)
{
    setButtonsEnabled(true);
    QHProgressHUD::shareInstance().showFailWithMessage(message);
}

void WebContactsView::onGoBack()
{
    if (auto* nav = navigationController())
        nav->popViewController(true);
    if (webContactsOpenedFromHome) {
        // Cleared before the callback runs, so one opening from home gives one call.
        webContactsOpenedFromHome = false;
        if (onBackToHome)
            onBackToHome();
    }
}

}
