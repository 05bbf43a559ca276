// Registration of the contacts screens, their artwork, and the start-up of
// the address book in memory.
#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/ContactsScreens.h"

#include "Classes/common/FixedText.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/ContactInfoView.h"
#include "Classes/contacts/ContactsHomeView.h"
#include "Classes/contacts/ContactsListViewController.h"
#include "Classes/contacts/ContactsView.h"
#include "Classes/contacts/MurrexContactOperate.h"
#include "Classes/contacts/PersonEditorView.h"
#include "Classes/contacts/T9SearchManager.h"
#include "Classes/contacts/UploadAdressBookViewViewController.h"
#include "Classes/contacts/WebContactsView.h"
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/shell/ScreenContext.h"
#include "Classes/shell/ScreenRegistry.h"
#include "Classes/storage/HeadImages.h"

#include "platform/device/AddressBook.h"
#include "platform/device/Application.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/FileWriter.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/TextStyle.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace murrex {

using namespace platform::ui;

namespace {

// Draws or names the pictures of the contacts screens, registers those screens, and runs the
// start-up and the worker threads of the address book. startContacts builds the one ContactsList
// and the MurrexContactOperate over it; loadContacts then fills the list on a thread, and
// contactsEnterForeground does nothing until that load has been started. The factories of the
// home, contact and picker screens fetch the list through ContactsList::shared() and also leave
// their router in g_editorRouter, without which showPersonEditor cannot push the editor.
// finishContactsWork joins the threads.
const Color kBlue = Color::rgb(0, 165, 224);

// The contacts-style segments carry their words: "全部" on the left,
// "好友" on the right; the selected one is white with blue text.
Image segmentPicture(const char* word, bool left, bool pressed)
{
    // The callback copies the pointer to the word, not its characters, so the word must outlive
    // the image; the callers pass string literals.
    return Image::drawn({ 70, 29 }, [word, left, pressed](GraphicsContext& g) {
        // Only the outer end is inset by half a point: the left segment covers x 0.5 to 70, the
        // right one 0 to 69.5, so the two meet without a gap when placed side by side.
        Rect box { left ? 0.5 : 0.0, 0.5, 69.5, 28 };
        g.fillRoundedRect(box, 5, Color::whiteColor());
        // The unselected segment is the white shape with a smaller blue one on top, which leaves a
        // one-point white border. For the left segment the blue covers x 1.5 to 69 and y 1.5 to
        // 27.5.
        if (!pressed)
            g.fillRoundedRect({ box.minX() + 1, 1.5, box.width() - 2, 26 }, 4, Color::rgb(0, 123, 194));
        TextStyle style;
        style.font = Font::systemFont(14);
        style.color = pressed ? Color::rgb(0, 112, 176) : Color::whiteColor();
        style.alignment = TextAlignment::Center;
        style.numberOfLines = 1;
        g.drawText(word, { 0, 5, 70, 20 }, style);
    });
}

void registerContactsArtwork(ArtworkTable& art)
{
    art.shape("bg_tab_left_nor.png", [] { return segmentPicture("全部", true, false); });
    art.shape("bg_tab_left_press.png", [] { return segmentPicture("全部", true, true); });
    art.shape("bg_tab_right_nor.png", [] { return segmentPicture("好友", false, false); });
    art.shape("bg_tab_right_press.png", [] { return segmentPicture("好友", false, true); });
    art.shape("contact_logo_n.png", [] {
        return Image::drawn({ 38, 13 }, [](GraphicsContext& g) {
            g.fillRoundedRect({ 0, 0, 38, 13 }, 6.5, kContactsGreen);
            TextStyle style;
            style.font = Font::boldSystemFont(9);
            style.color = Color::whiteColor();
            style.alignment = TextAlignment::Center;
            style.numberOfLines = 1;
            g.drawText("免费", { 0, 0, 38, 13 }, style);
        });
    });
    art.icon("share_icon.png", "emblem-shared-symbolic", { 23, 24 }, kBlue);
    art.icon("zk_nav_new_contact_icon.png", "x-office-address-book-symbolic", { 22, 22 }, Color::whiteColor());
    art.shape("setting_n.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::whiteColor(), 6); });
    art.shape("setting_h.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::rgb(229, 230, 231), 6); });
    // Artwork the table already knows under this name is kept; the plain fill is only a fallback.
    // The same holds for the other knowsImage tests here.
    if (!art.knowsImage("cell_bg.png"))
        art.shape("cell_bg.png", [] { return ArtworkTable::roundedFill({ 20, 60 }, Color::rgb(229, 230, 231)); });
    if (!art.knowsImage("zk_profile_top_bg.png"))
        art.shape("zk_profile_top_bg.png", [] { return ArtworkTable::roundedFill({ 320, 184 }, Color::rgb(39, 120, 190)); });
    // A contact with no photo: a white figure on a grey disc, the head the
    // page's round frame shows whole.
    art.shape("contact_default_head.png", [&art] {
        // The callback holds a reference to the table, so the table must outlive it;
        // registerContactsScreens passes the shared one.
        Image person = Image::fromSVGFile(art.themeIconFile("avatar-default-symbolic"), { 44, 44 }).tinted(Color::whiteColor());
        return Image::drawn({ 70, 70 }, [&](GraphicsContext& g) {
            g.fillEllipse(Rect(0, 0, 70, 70), Color::hex(0xb8c2cc));
            // The 44-point figure leaves 13 points on each side of the 70-point disc, 12 above and
            // 14 below, so it sits one point higher than the exact centre.
            g.drawImage(person, Rect(13, 12, 44, 44));
        });
    });
    art.icon("zk_btn_free_message_icon.png", "mail-message-new-symbolic", { 18, 18 }, kBlue);
    art.icon("zk_btn_add_friends_icon.png", "contact-new-symbolic", { 18, 18 }, kBlue);
    // 46 points high, the row height that ContactsListViewController returns from heightForRow.
    art.shape("list_bg46.png", [] { return ArtworkTable::roundedFill({ 320, 46 }, Color::whiteColor()); });
    art.shape("header_bg.png", [] { return ArtworkTable::roundedFill({ 320, 24 }, Color::rgb(235, 235, 235)); });
    art.shape("bg_button_uploadAndDownLoad_n.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::whiteColor(), 6); });
    art.shape("bg_button_uploadAndDownLoad_h.png", [] { return ArtworkTable::roundedFill({ 40, 40 }, Color::rgb(229, 230, 231), 6); });
    art.icon("button_upload_n.png", "document-send-symbolic", { 40, 40 }, kBlue);
    art.icon("button_download_n.png", "folder-download-symbolic", { 40, 40 }, kContactsGreen);
    art.icon("uploadAdress_g.png", "x-office-address-book-symbolic", { 100, 100 }, Color::white(0.6));
    art.icon("uploadAdress_l.png", "x-office-address-book-symbolic", { 100, 100 }, kBlue);
    // One test decides for both states: the normal and the highlighted picture are added together,
    // so a known normal picture also leaves the highlighted one unregistered here.
    if (!art.knowsImage("newfriend_accept_n.png")) {
        art.shape("newfriend_accept_n.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::rgb(35, 134, 67), 6); });
        art.shape("newfriend_accept_h.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::rgb(37, 150, 72), 6); });
    }
    art.shape("cancleBt_n.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::whiteColor(), 6); });
    art.shape("cancleBt_h.png", [] { return ArtworkTable::roundedFill({ 40, 44 }, Color::rgb(229, 230, 231), 6); });
}

// Sets just these three rules and leaves the others at their defaults. The hide name has to equal
// the one the screen's onHide passes to router->hide, as "HideContactInfo" does below.
ScreenRules rulesOf(std::string hide, ScreenCreation creation, bool releaseOnPop)
{
    ScreenRules rules;
    rules.hide = std::move(hide);
    rules.creation = creation;
    rules.releaseOnPop = releaseOnPop;
    return rules;
}

// Handed to ContactsView as a function, so each call reads the current count instead of one frozen
// when the view was made. The lock covers only the copy.
int32_t loginCountNow()
{
    std::lock_guard lock(globalSettingsMutex());
    return g_settings.loginCount;
}

// With no router the request is dropped without a log line; a router that returns false from show
// gets one.
void showOrSay(ScreenRouter* router, std::string_view name, const ScreenArgs& args)
{
    if (router && !router->show(name, args))
        platform::logInfo("contacts", std::string(name) + " is not available");
}

// The record id a Show's first argument names: an id, a contact row, or
// (from a driver script) a number or a name of the address book.
int64_t recordIdOf(const ScreenArgs& args)
{
    if (const auto* row = args.get<ContactRow>(0))
        return row->recordId;
    std::string text = args.text(0);
    if (ContactsList* list = ContactsList::shared(); list && !text.empty()) {
        // Held for the whole search, because the ContactInfo pointers belong to the list, which a
        // worker thread may be loading. Only the id leaves the locked block.
        std::lock_guard lock(list->lock());
        if (ContactInfo* info = list->GetInfoByPhoneNumber(text))
            return info->recordId;
        for (size_t i = 0; i < list->Count(); ++i) {
            // The name must match exactly, letter case included. When several contacts share a
            // name, the lowest index wins.
            ContactInfo* info = list->GetAt(static_cast<int32_t>(i));
            if (info && fixedString(info->name) == text)
                return info->recordId;
        }
    }
    return args.integer(0);
}

// Works without a list too: the view then gets a null list and no findFriend. The callbacks keep
// the bare router pointer, which may be null, and both showOrSay and showMessage test for that.
Ref<ContactsView> makeContactsList(ScreenContext& context)
{
    ContactsList* list = ContactsList::shared();
    auto view = make<ContactsView>(list);
    ScreenRouter* router = context.router;
    if (list)
        view->findFriend = list->hooks().findFriendByPhoneNumber;
    view->loginCount = loginCountNow;
    // The order matters: beforePush of "ShowContactInfo::" reads the record id from argument 0 and
    // the flag from argument 1.
    view->onOpenContact = [router](const ContactRow& row) { showOrSay(router, "ShowContactInfo::", { row.recordId, true }); };
    view->onOpenFriend = [router](const std::string& user) {
        showOrSay(router, "ShowFriendInfo:::", { user, true, std::string("ContactsHomeView") });
    };
    view->onShareApp = [router] { showOrSay(router, "ShowSignAndShareView:", { std::string("2") }); };
    view->onInviteContacts = [router] { showOrSay(router, "ShowFriendRecommendView:", { int64_t(0) }); };
    view->onP2PCall = [router](const std::string& user) { showOrSay(router, "StartP2PCallOut:", { user }); };
    view->showMessage = [router](const std::string& text) {
        if (router)
            router->showMessage(text);
    };
    return view;
}

}

namespace {

// The root, as the contacts screens met it: where the person editor goes.
std::atomic<ScreenRouter*> g_editorRouter { nullptr };

// Returns true only if the editor really came on top. In that case done is called later, from the
// editor's onDone, with the saved person or nullopt; on false it is not called at all.
bool showPersonEditor(const platform::Person& person, const std::string& title, bool edit,
    std::function<void(std::optional<platform::Person>)> done)
{
    // Read once into a local, so the push, the check and the later pop all use the same router
    // even if a factory stores another meanwhile. It is null until a contacts screen has been
    // created.
    ScreenRouter* router = g_editorRouter;
    if (!router)
        return false;
    auto editor = make<PersonEditorView>(person, title);
    // The editor is popped before done runs, so whatever done shows next is not placed above an
    // editor that is about to go.
    editor->onDone = [router, done = std::move(done)](std::optional<platform::Person> saved) {
        router->pop(true);
        done(std::move(saved));
    };
    // An edit slides in from the right, a new contact up from the bottom.
    // The root turns a push away while it is still sliding.
    router->push(editor, edit ? 3 : 1, false);
    // The check after the push is how a refusal is noticed. The callback is then cleared, so an
    // editor that never showed cannot pop some other screen.
    if (router->topScreen() == editor.get())
        return true;
    editor->onDone = nullptr;
    return false;
}

// The address-book load of the run and the foreground's re-read; joined by
// finishContactsWork().
std::thread* g_loader = nullptr;
// Guards the g_refresh thread object while it is joined or replaced. The worker itself never takes
// this lock, so joining while holding it cannot deadlock.
std::mutex g_refreshLock;
std::thread g_refresh;
// True from the moment a re-read is accepted until its worker has done its last step; foreground
// calls in between return at once.
std::atomic<bool> g_refreshing { false };
// The same list startContacts returns, set there before MurrexContactOperate is made; null until
// then.
ContactsList* g_list = nullptr;

}

// Only the hooks of the first call are used; call_once makes later calls, from whatever thread,
// skip the set-up and return the existing list.
ContactsList& startContacts(ContactsHooks hooks)
{
    static std::once_flag once;
    static ContactsList* list = nullptr;
    std::call_once(once, [&] {
        // Made before the list, so it exists by the time the list is built and loaded.
        if (!CallNumHome::shared())
            new CallNumHome(platform::UserDefaults::standard());
        // The dial pad's index follows the first load and every full reload
        // (the keypad may have made it before the list was there).
        auto loaded = hooks.loadDone;
        // The caller's own hook is copied first and runs before the index is rebuilt. Both
        // wrappers must be in place before the hooks are moved into the list below.
        hooks.loadDone = [loaded] {
            if (loaded)
                loaded();
            T9SearchManager::sharedInstance().rebuildIndex();
        };
        auto reloaded = hooks.reloaded;
        hooks.reloaded = [reloaded] {
            if (reloaded)
                reloaded();
            T9SearchManager::sharedInstance().rebuildIndex();
        };
        list = new ContactsList(platform::AddressBook::shared(), std::move(hooks));
        g_list = list;
        MurrexContactOperate::Hooks operate;
        // The hooks have been moved into the list, so they are read back from there. Without a
        // find hook operate.findFriend stays empty, rather than wrapping an empty function that
        // would throw when called.
        if (auto find = list->hooks().findFriendByPhoneNumber)
            operate.findFriend = [find](const char* userName) { return find(userName); };
        operate.createFriend = list->hooks().createFriend;
        operate.showPersonEditor = showPersonEditor;
        operate.indexAdded = [](int32_t id) { T9SearchManager::sharedInstance().addOneNewSearchItem(id); };
        operate.indexDeleted = [](int32_t id) { T9SearchManager::sharedInstance().deleteOneSearchItem(id); };
        operate.indexChanged = [](int32_t id) { T9SearchManager::sharedInstance().modifyOneSearchItem(id); };
        // The pointer is not kept here; the other functions reach the object through
        // MurrexContactOperate::shared().
        new MurrexContactOperate(platform::AddressBook::shared(), *list, std::move(operate));
        // A user without a head image of their own shows the photo of the
        // address-book person with their number (asked from download workers).
        setContactPhotoLookup([](std::string_view number) -> std::optional<std::string> {
            ContactsList* contacts = ContactsList::shared();
            if (!contacts)
                return std::nullopt;
            // The result is built before the guard is released, so the photo is taken while the
            // list is still locked.
            std::lock_guard lock(contacts->lock());
            return contacts->GetImageDataByPhoneNumber(number);
        });
    });
    return *list;
}

void loadContacts()
{
    static std::once_flag loadOnce;
    // The list is tested outside call_once, so a call made before startContacts does nothing and
    // does not use up the single load.
    if (g_list)
        std::call_once(loadOnce, [] { g_loader = new std::thread([] { g_list->loadWhenInit(); }); });
}

void contactsEnterForeground()
{
    // Before the first load there is nothing to compare with.
    ContactsList* list = g_list;
    // The order of the tests matters: exchange runs last, so a call turned away for want of a list
    // or a load does not leave the flag set, which would block every later re-read.
    if (!list || !g_loader || g_refreshing.exchange(true))
        return;
    std::lock_guard lock(g_refreshLock);
    // The earlier worker has already cleared the flag, so this waits at most for its thread to
    // end. It is needed because assigning to a joinable std::thread terminates the program.
    if (g_refresh.joinable())
        g_refresh.join();
    g_refresh = std::thread([list] {
        // Wait for the first load: it reads the book as it is now anyway.
        list->waitUntilLoaded();
        bool changed = platform::AddressBook::shared().reloadIfChangedOnDisk();
        // Persons added outside come first: a full reload would take them
        // in as known, and they would never be matched and uploaded.
        list->detactNewContact();
        // Detection has to be over before onUpContact, or the full reload could overtake it. The
        // changed flag was taken earlier, so the reload still happens when it is due.
        list->joinDetection();
        if (changed)
            list->onUpContact();
        g_refreshing = false;
    });
}

void finishContactsWork()
{
    // The loader goes first because the refresh worker waits for the first load. The joinable
    // tests make a second call harmless.
    if (g_loader && g_loader->joinable())
        g_loader->join();
    {
        std::lock_guard lock(g_refreshLock);
        if (g_refresh.joinable())
            g_refresh.join();
    }
    // Joined last, when neither the loader nor the refresh is running beside it any more.
    if (auto* operate = MurrexContactOperate::shared())
        operate->joinWork();
}

void registerContactsScreens(ScreenRegistry& registry)
{
    registerContactsArtwork(ArtworkTable::shared());
    registerDirectoryScreens(registry);
    // Driver scripts only: another program adds a person to the phone's
    // address book, and the application comes back to the foreground
    // ("outside-contact NAME NUMBER").
    platform::ui::addScriptCommand("outside-contact", [](const std::vector<std::string>& words) -> std::string {
        // Words after the second are ignored. A returned text is the usage or an error; an empty
        // one means success.
        if (words.size() < 2 || words[0].empty() || words[1].empty())
            return "outside-contact NAME NUMBER";
        {
            // A separate AddressBook on the same file, not the shared one, so the application's
            // own copy does not know the new person until it reads the file again. The block ends
            // this object before the application is woken.
            platform::AddressBook other(platform::AddressBook::defaultFile(platform::dataRootDir()));
            platform::Person person;
            person.firstName = words[0];
            person.phones.push_back({ platform::PhoneLabel::Mobile, words[1] });
            // Another program's file is on disk before the application looks.
            if (other.add(std::move(person)) == 0 || !other.save() || !platform::flushFileWriter())
                return "outside-contact: the address book could not be written";
        }
        platform::Application::shared().enterBackground();
        platform::Application::shared().enterForeground();
        return {};
    });

    registry.add("ContactsHomeView", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto home = make<ContactsHomeView>();
            ScreenRouter* router = context.router;
            g_editorRouter = router;
            // Keeps a reference to the context, which therefore has to outlive the home screen.
            home->makeContactsView = [&context] { return makeContactsList(context); };
            home->makeFriendsView = [router]() -> Ref<ViewController> { return router ? router->make("FriendsView", {}) : nullptr; };
            home->makeWebContactsView = [] { return make<WebContactsView>(ContactsList::shared(), platform::AddressBook::shared()); };
            home->onShowContact = [router](const ContactRow& row) { showOrSay(router, "ShowContactInfo::", { row.recordId, true }); };
            home->onShowFriend = [router](const std::string& user) {
                showOrSay(router, "ShowFriendInfo:::", { user, true, std::string("ContactsHomeView") });
            };
            home->onAddFriend = [router] { showOrSay(router, "showAddFriendViewController", {}); };
            home->onInviteFriend = [router] { showOrSay(router, "ShowFriendRecommendView:", { int64_t(0) }); };
            ContactsList* list = ContactsList::shared();
            if (auto showTip = list ? list->hooks().showFriendsTip : nullptr) {
                // A bare pointer is enough, since the callback belongs to the home screen itself;
                // a Ref held there would be a cycle.
                ContactsHomeView* self = home.get();
                home->onTipTimer2 = [self, showTip] {
                    if (ViewController* friends = self->friendsView())
                        showTip(*friends);
                };
            }
            return home;
        },
    });

    registry.add("ShowContactInfo::", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto page = make<ContactInfoView>(ContactsList::shared());
            ScreenRouter* router = context.router;
            g_editorRouter = router;
            page->onCall = [router](const std::string& number) { showOrSay(router, "VOIPMakeCall::", { number, false }); };
            page->onSendSms = [router](const std::string& number) { showOrSay(router, "sendSmsMsg:", { number }); };
            page->showMessage = [router](const std::string& text) {
                if (router)
                    router->showMessage(text);
            };
            page->onHide = [router] {
                if (router)
                    router->hide("HideContactInfo");
            };
            return page;
        },
        .beforePush = [](ViewController& screen, const ScreenArgs& args) {
            // The record is set here because create ignores its arguments. A call without a second
            // argument counts as true.
            static_cast<ContactInfoView&>(screen).showContact(recordIdOf(args), args.size() > 1 ? args.flag(1) : true);
        },
        .rules = rulesOf("HideContactInfo", ScreenCreation::OnEmptySlot, false),
    });

    registry.add("ShowContactsListViewController:", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto picker = make<ContactsListViewController>(ContactsList::shared());
            ScreenRouter* router = context.router;
            // Made at start-up: from here on the person editor has the root.
            g_editorRouter = router;
            picker->onHide = [router] {
                if (router)
                    router->hide("HideContactsListViewController");
            };
            ViewController* self = picker.get();
            // Compares with the picker by bare pointer, since the picker owns this callback.
            // Without a router it answers false.
            picker->isOnTop = [router, self] { return router && router->topScreen() == self; };
            return picker;
        },
        .afterPush = [](ViewController& screen, const ScreenArgs& args) {
            static_cast<ContactsListViewController&>(screen).setPhoneNum(args.text(0));
        },
        .rules = rulesOf("HideContactsListViewController", ScreenCreation::StartUp, false),
    });

    registry.add("showUploadAdressViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            auto consent = make<UploadAdressBookViewViewController>();
            ScreenRouter* router = context.router;
            // The operate object is looked up at the tap, not when the screen is made; if there is
            // none, the tap uploads nothing.
            consent->onUploadAll = [] {
                if (auto* operate = MurrexContactOperate::shared())
                    operate->uploadABMain("1", true);
            };
            consent->onHide = [router] {
                if (router)
                    router->hide("hideUploadAdressViewController");
            };
            return consent;
        },
        .rules = rulesOf("hideUploadAdressViewController", ScreenCreation::OnEmptySlot, true),
    });
}

}
