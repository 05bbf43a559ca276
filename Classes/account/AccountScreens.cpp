/*
 * Fills the screen registry with makers for the sign-in, registration and profile-completion
 * screens, and adds script commands that stand in for the user, the phone and the network. A maker
 * built by maker() points the account hooks at the context's router and then builds its screen, so
 * the screens reach the router through hooks and not through the registry. The hooks are one
 * shared set, and a later screen's creation binds most of them again. Names passed to the router
 * must match the registry keys letter for letter, including a closing colon where there is one.
 */
#include "Classes/account/AccountScreens.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/CompleteInfoView1.h"
#include "Classes/account/CompleteInfoView2.h"
#include "Classes/account/EntryView.h"
#include "Classes/account/GetpwdController.h"
#include "Classes/account/LoginController.h"
#include "Classes/account/ModifyBind.h"
#include "Classes/account/ModifyPwdView.h"
#include "Classes/account/ProvideNameView.h"
#include "Classes/account/RegistController.h"
#include "Classes/account/RegisterFirstStepController.h"
#include "Classes/account/RegisterLoginViewController.h"
#include "Classes/account/SMSVerificationCodeViewController.h"
#include "Classes/account/StatementView.h"
#include "Classes/account/AccountTask.h"
#include "Classes/im/IMProtocol.h"
#include "Classes/shell/Artwork.h"
#include "Classes/root/RootAccess.h"
#include "platform/device/SmsComposer.h"
#include "platform/foundation/File.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/HeadlessDriver.h"
#include "platform/ui/PhotoAlbum.h"
#include "platform/ui/ViewController.h"

#include <map>

namespace murrex {

using platform::ui::make;

namespace {

// The pictures of the sign-in screens, drawn in code.
constexpr const char* kDrawnNames[] = {
    "ttttt_n.png", "ttttt_h.png", "ttttt_2.png", "entryview_reg_n.png", "entryview_reg_h.png", "entryview_login_n.png",
    "entryview_login_h.png", "button_touchDown.png", "button_default.png", "modify_pwd_char.png", "modify_pwd_sc.png",
    "del_text_n.png", "del_text_h.png", "del_text_blank.png", "agree_reg.png", "agree_unreg.png", "login_input.png",
    "entryview_bg-568h@2x.jpg", "entryview_bg-480h@2x.jpg", "SMSCheckingVeriCode.png", "complete_info_head.png",
};

// A maker that first binds the hooks to the root of the context.
template<typename Build>
ScreenMaker maker(Build build)
{
    ScreenMaker m;
    // The build function is copied into the maker, which lives on in the registry after
    // registration has returned. Binding comes first, so a constructor or setter that build() runs
    // already finds the hooks in place.
    m.create = [build](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
        bindAccountHooks(context);
        return build(args);
    };
    return m;
}

}

void bindAccountHooks(ScreenContext& context)
{
    ScreenRouter* router = context.router;
    // Without a router nothing is touched, and hooks bound earlier stay as they are.
    if (!router)
        return;
    auto& hooks = accountHooks();
    // The root's sign-in operations, when the router is the root.
    if (router == rootRouter() && currentAccount()) {
        // These four look the account up at each call instead of capturing it. A hook called after
        // the session has gone finds null and does nothing, where a captured pointer would dangle.
        hooks.loginClick = [] {
            if (AccountSession* account = currentAccount())
                account->loginClick();
        };
        hooks.ShowLoginView = [](bool goBack) {
            if (AccountSession* account = currentAccount())
                account->showLoginView(goBack);
        };
        hooks.setFromRegisterView = [] {
            if (AccountSession* account = currentAccount())
                account->setFromRegisterView();
        };
        hooks.HideEntryView = [] {
            if (AccountSession* account = currentAccount())
                account->hideEntryView();
        };
    }
    // The sign-in's IM client is the run's.
    if (IMProtocol* im = context.im) {
        // The client is held as a plain pointer, so it must outlive these hooks. With no client in
        // the context, the three IM hooks keep whatever they held before.
        hooks.imIsServerInit = [im] { return im->IsServerInit(); };
        hooks.imStart = [im] { return im->start(0); };
        hooks.imLogin = [im](const std::string& account, const std::string& password) { im->Login(account, password, "102", false); };
    }
    // The sign-up screens the entry screen opens.
    hooks.makeRegisterFirstStep = [](const std::vector<std::string>& ways) -> platform::ui::Ref<platform::ui::ViewController> {
        return make<RegisterFirstStepController>(true, ways);
    };
    hooks.makeSmsVerification = [](const std::string& number, const std::string& stepTag) -> platform::ui::Ref<platform::ui::ViewController> {
        return newSmsVerification(number, stepTag);
    };
    hooks.getNetStatus = [router] { return router->getNetStatus(); };
    hooks.ShowMessage = [router](const std::string& text) { router->showMessage(text); };
    hooks.ShowWaitting = [router](const std::string& text) { router->showWaiting(text); };
    hooks.HideWaitting = [router] { router->hideWaiting(); };
    // Makes a hook that asks the router to hide one named screen. The name is kept as a bare
    // pointer, which holds because the callers below pass string literals; a temporary string's
    // text would be gone by the time the hook ran.
    auto hide = [router](const char* name) { return [router, name] { router->hide(name); }; };
    hooks.HideStatementView = hide("HideStatementView");
    hooks.HideModifyPwdView = hide("HideModifyPwdView");
    hooks.HideBindView = hide("HideBindView");
    // Filled just when still empty, so the root's direct operation set above wins over the
    // router's general one. ShowLoginView below follows the same rule.
    if (!hooks.HideEntryView)
        hooks.HideEntryView = hide("HideEntryView");
    hooks.HideRegistView = hide("HideRegistView");
    hooks.HideProvideNameView = hide("HideProvideNameView");
    if (!hooks.ShowLoginView)
        hooks.ShowLoginView = [router](bool goBack) { router->show("ShowLoginView:", { goBack }); };
    // The root's "ShowProvideNameView:" does nothing: the name step is shown
    // by the sign-up itself.
    hooks.ShowProvideNameView = [](bool) {};
    // This is the same string, colon included, that registerAccountScreens uses as the key of step
    // 2. The flag travels as argument 0, which that screen's beforePush reads.
    hooks.showCompleteInfoView2 = [router](bool trueHeart) { router->show("showCompleteInfoView2:", { trueHeart }); };
    hooks.HideCompleteInfoView1 = hide("HideCompleteInfoView1");
    hooks.HideCompleteInfoView2 = hide("HideCompleteInfoView2");
    hooks.PopView = [router] { router->pop(false); };
}

void registerAccountScreens(ScreenRegistry& registry)
{
    // Driver scripts: `await-replies` waits until every request a sign-in
    // screen sent has been answered and handled (20 s of the application's
    // own time, its wait for the replies not counted).
    platform::ui::addScriptCommand("await-replies", [](const std::vector<std::string>&) -> std::string {
        // Both counters must reach 0, since picture uploads are counted by PickerBind and the
        // other requests by AccountTask. The settle() that follows runs after a timeout too. An
        // empty return means success, and any other text is the reason for failure.
        bool done = platform::ui::awaitInScript(20, [] { return AccountTask::pending() == 0 && PickerBind::pending() == 0; });
        platform::ui::HeadlessDriver().settle();
        return done ? std::string() : std::string("the service did not answer");
    });

    // `sim-number NUMBER`: the number of this phone's SIM card, which the
    // network gives as the sender of the texts the phone sends.
    platform::ui::addScriptCommand("sim-number", [](const std::vector<std::string>& words) -> std::string {
        // The count is tested first, so words[0] is read when it exists.
        if (words.size() != 1 || words[0].empty())
            return "sim-number needs a number";
        platform::SmsComposer::shared().setOwnNumber(words[0]);
        return {};
    });
    // `sms-composer send|cancel|fail`: the user's choice in the system's
    // SMS composer that is open now.
    platform::ui::addScriptCommand("sms-composer", [](const std::vector<std::string>& words) -> std::string {
        static const std::map<std::string, platform::SmsResult> results {
            { "send", platform::SmsResult::Sent }, { "cancel", platform::SmsResult::Cancelled }, { "fail", platform::SmsResult::Failed } };
        // A wrong number of words is turned into "not found", so it gets the same answer as an
        // unknown word.
        auto it = words.size() == 1 ? results.find(words[0]) : results.end();
        if (it == results.end())
            return "sms-composer needs send, cancel or fail";
        // finish() reports false when no composer was waiting for a choice, and the script then
        // fails instead of going on as if a text had been dealt with.
        if (!platform::SmsComposer::shared().finish(it->second))
            return "no SMS composer is open";
        platform::ui::HeadlessDriver().settle();
        return {};
    });
    // `album-photo NAME`: a drawn portrait saved in the photo album as NAME.
    platform::ui::addScriptCommand("album-photo", [](const std::vector<std::string>& words) -> std::string {
        // A slash is refused so that the photo lands directly in the album's folder and not in one
        // below it.
        if (words.size() != 1 || words[0].find('/') != std::string::npos || words[0].empty())
            return "album-photo needs a file name";
        auto jpeg = AccountArt::demoPortrait().jpegData(0.9);
        // The script's own setting up, made again by running it again: no sync.
        if (!jpeg || !platform::writeCacheFileAtomically(platform::ui::PhotoAlbum::directory() / words[0], *jpeg, 0600))
            return "cannot write the photo";
        return {};
    });
    // `fast-register`: the entry screen's one-key registration.
    platform::ui::addScriptCommand("fast-register", [](const std::vector<std::string>&) -> std::string {
        // Works on the entry screen that is current now; a script has to open it first.
        auto entry = EntryView::current();
        if (!entry)
            return "no entry screen";
        entry->startFastRegister();
        return {};
    });

    auto& art = ArtworkTable::shared();
    // Registers a drawing function under each name, not a finished picture. Capturing the bare
    // pointer holds because the names are literals that last as long as the program.
    for (const char* name : kDrawnNames)
        art.shape(name, [name] { return AccountArt::named(name); });

    // One maker serves both names, so the two keys cannot drift apart in how they build the
    // screen.
    auto entry = maker([](const ScreenArgs&) { return make<EntryView>(); });
    registry.add("ShowEntryView", entry);
    registry.add("EntryView", entry);
    // The root's own login screen: args (goBack) say whether it has a back item.
    auto login = maker([](const ScreenArgs& args) {
        auto screen = make<LoginController>();
        // The size is checked before the flag is read, and a call without arguments gives a login
        // screen with no back item.
        screen->SetGoBackStatus(args.size() > 0 && args.flag(0));
        screen->setIsLoginViewShow(true);
        return screen;
    });
    registry.add("LoginController", login);
    registry.add("LoginViewController", login);
    registry.add("ShowStatementView", maker([](const ScreenArgs&) { return make<StatementView>(); }));
    auto modify = maker([](const ScreenArgs&) { return make<ModifyPwdView>(); });
    // InitUI() waits until the screen has been pushed, unlike the name step below, which is set up
    // while it is being made.
    modify.afterPush = [](ViewController& screen, const ScreenArgs&) { static_cast<ModifyPwdView&>(screen).InitUI(); };
    registry.add("ShowModifyPwdView", modify);
    registry.add("ShowBindView", maker([](const ScreenArgs&) { return make<ModifyBind>(); }));
    registry.add("ShowRegView", maker([](const ScreenArgs&) { return make<RegistController>(); }));
    registry.add("ProvideNameView", maker([](const ScreenArgs&) {
        auto step = make<ProvideNameView>();
        // view() is called for its effect alone, as its result is dropped, and it comes before
        // initUI().
        step->view();
        step->initUI();
        return step;
    }));
    registry.add("RegisterFirstStepController", maker([](const ScreenArgs& args) {
        // The arguments, in their order, become the list of ways. With none given the screen gets
        // both "1" and "2", so it is not opened with an empty list.
        std::vector<std::string> ways;
        for (size_t i = 0; i < args.size(); ++i)
            ways.push_back(args.text(i));
        if (ways.empty())
            ways = { "1", "2" };
        return make<RegisterFirstStepController>(true, ways);
    }));
    registry.add("SMSVerificationCodeViewController", maker([](const ScreenArgs& args) {
        // The second argument is the step tag. When it is left out, "2" is used.
        return makeSmsVerification(args.text(0), args.size() > 1 ? args.text(1) : std::string("2"));
    }));
    // Profile completion: one screen of each step for the run, the
    // TrueHeart flag set before every push (args: the flag).
    auto step1 = maker([](const ScreenArgs&) { return make<CompleteInfoView1>(); });
    // A missing argument writes false instead of leaving the flag alone. As the screen is reused,
    // a true from an earlier showing would otherwise still be there. Step 2 below does the same.
    step1.beforePush = [](ViewController& screen, const ScreenArgs& args) {
        static_cast<CompleteInfoView1&>(screen).setComeFromTrueHeart(args.size() > 0 && args.flag(0));
    };
    registry.add("showCompleteInfoView1:", step1);
    auto step2 = maker([](const ScreenArgs&) { return make<CompleteInfoView2>(); });
    step2.beforePush = [](ViewController& screen, const ScreenArgs& args) {
        static_cast<CompleteInfoView2&>(screen).setComeFromTureHeart(args.size() > 0 && args.flag(0));
    };
    registry.add("showCompleteInfoView2:", step2);
    registry.add("RegisterLoginViewController", maker([](const ScreenArgs& args) {
        // This local is a new screen and has nothing to do with the login maker above, whose name
        // it reuses; the lambda captures nothing.
        auto login = make<RegisterLoginViewController>(true);
        login->setRegisterNumber(args.text(0));
        return login;
    }));
    registry.add("GetpwdController", maker([](const ScreenArgs& args) {
        auto recovery = make<GetpwdController>();
        recovery->setUserAccountNumber(args.text(0));
        return recovery;
    }));
}

}
