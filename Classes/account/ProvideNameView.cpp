/*
 * Builds and runs the sign-up step that takes a nickname and a sex and sends them with the stored
 * account. loadView makes the bare parts and records the step as the last one made; initUI then
 * adds the final look, the bar item and the background-touch observer. The sex buttons set
 * m_sexStr. The bar item, the lower button and the keyboard's return key all end in confirm, which
 * checks the input, starts the request and closes the step through the hooks without waiting for
 * the answer.
 */
#include "Classes/account/ProvideNameView.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountChecks.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The tags tell the two buttons apart in the handler they share: buttonsChangeState receives
// sender.tag() and ignores other values.
constexpr int kMaleTag = 11;
constexpr int kFemaleTag = 22;

// Weak, so the record does not keep a closed step alive; once the step is gone, lock() in
// current() gives nullptr. A later loadView replaces the entry.
std::weak_ptr<ProvideNameView>& lastStep()
{
    static std::weak_ptr<ProvideNameView> step;
    return step;
}

Ref<Button> sexButton(Rect frame, const char* title, int tag)
{
    auto button = make<Button>(frame, ButtonType::Custom);
    button->setTitle(title);
    button->setTag(tag);
    button->setTitleColor(Color::darkGray());
    button->setBackgroundImage(AccountArt::named("button_default.png"));
    button->setBorderColor(Color::white(0.8));
    button->setBorderWidth(0.5);
    button->setCornerRadius(5);
    return button;
}

}

ProvideNameView::ProvideNameView() = default;
ProvideNameView::~ProvideNameView() = default;

std::shared_ptr<ProvideNameView> ProvideNameView::current() { return lastStep().lock(); }

void ProvideNameView::loadView()
{
    // Made here rather than in the constructor: the step must be owned
    // before it can be the one the hand-overs find.
    lastStep() = std::static_pointer_cast<ProvideNameView>(shared_from_this());
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    view()->setBackgroundColor(Color::whiteColor());
    m_nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 44));
    m_navItem.setTitle("完善资料");
    m_nav2->setItems({ &m_navItem });
    m_name = make<TextField>(Rect(25, 62, 270, 44));
    m_name->setPlaceholder("请输入昵称");
    m_name->setFont(Font(17));
    m_labTips = make<Label>(Rect(25, 170, 270, 20));
    m_labTips->setText("昵称和性别将显示在您的个人资料中");
    m_labTips->setFont(Font(13));
    m_labTips->setTextColor(Color::white(0.40));
    m_buttonMale = sexButton(Rect(25, 118, 125, 40), "男", kMaleTag);
    m_buttonFamale = sexButton(Rect(170, 118, 125, 40), "女", kFemaleTag);
    m_btnSure = make<Button>(Rect(15, 232, 290, 44), ButtonType::Custom);
    m_btnSure->setTitle("确定");
    m_btnSure->setTitleColor(Color::whiteColor());
    m_btnSure->setBackgroundColor(AccountArt::brandBlue());
    for (auto v : std::initializer_list<Ref<View>> { m_name, m_labTips, m_buttonMale, m_buttonFamale, m_btnSure, m_nav2 })
        view()->addSubview(v);
    auto weak = std::weak_ptr<ProvideNameView>(lastStep());
    auto onSex = [weak](Control& sender) {
        if (auto self = weak.lock())
            self->buttonsChangeState(sender.tag());
    };
    m_buttonMale->addTarget(this, ControlEvent::TouchUpInside, onSex);
    m_buttonFamale->addTarget(this, ControlEvent::TouchUpInside, onSex);
    m_btnSure->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->onSurebtnClick();
    });
    m_name->setDelegate(this);
}

void ProvideNameView::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void ProvideNameView::initUI()
{
    // Needs the parts that loadView made. A second run would add another background and observer
    // and move the parts down by another 20 points, so the flag lets the work happen once.
    if (m_uiBuilt)
        return;
    m_uiBuilt = true;
    View& root = *view();
    const double W = Screen::main().bounds().width();
    auto weak = std::static_pointer_cast<ProvideNameView>(shared_from_this());
    // The local named weak is a strong pointer that ends with this call; the handlers capture
    // self, the weak one, so neither the observer nor the bar item keeps the step alive.
    std::weak_ptr<ProvideNameView> self = weak;
    m_observers.observe(kBackgroundTouchNotification, [self](const platform::Notification&) {
        if (auto step = self.lock())
            step->m_name->resignFirstResponder();
    });
    m_name->setFrame(Rect(25, 62, 270, 44));
    m_name->becomeFirstResponder();
    auto background = make<ImageView>(AccountArt::named("login_input.png"));
    // Scaled from a 320-point layout: with W = 375 the background starts at 17.6 and is 339.8
    // wide, while the field keeps its fixed 270.
    background->setFrame(Rect(15 * W / 320, 62, 290 * W / 320, 44));
    root.addSubview(background);
    root.sendSubviewToBack(background.get());
    TWAppUtils::setViewBackgroundColor(root);
    m_btnSure->setBackgroundColor(Color::clear());
    m_btnSure->setBackgroundImage(AccountArt::named("ttttt_n.png"));
    m_btnSure->setBackgroundImage(AccountArt::named("ttttt_h.png"), ControlState::Highlighted);
    NavigationActionGenerate::setRightButtonForNavagationItem(m_navItem, "完成", [self] {
        if (auto step = self.lock())
            step->buttonLick();
    });
    // Makes room for the bar, which grows from 44 to 64 points. The name goes from 62 to 82 and
    // the tips from 170 to 190, so they end at 210; m_btnSure is not in the list, and its top at
    // 232 still clears them.
    for (View* moved : std::initializer_list<View*> { background.get(), m_name.get(), m_labTips.get(), m_buttonMale.get(), m_buttonFamale.get() }) {
        Rect f = moved->frame();
        moved->setFrame(Rect(f.x(), f.y() + 20, f.width(), f.height()));
    }
    m_nav2->setFrame(Rect(0, 0, W, 64));
    TWAppUtils::customizeNavigationBar(*m_nav2);
    m_nav2->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
}

void ProvideNameView::buttonsChangeState(int tag)
{
    if (tag != kMaleTag && tag != kFemaleTag)
        return;
    bool female = tag == kFemaleTag;
    Button& chosen = female ? *m_buttonFamale : *m_buttonMale;
    Button& other = female ? *m_buttonMale : *m_buttonFamale;
    chosen.setBackgroundImage(AccountArt::named("button_touchDown.png"));
    chosen.setTitleColor(Color::whiteColor());
    other.setBackgroundImage(AccountArt::named("button_default.png"));
    other.setTitleColor(Color::darkGray());
    // One character, in the form that is sent: tag 22 gives "0", tag 11 gives "1". Until a button
    // is pressed the string is empty, and confirm hands it to the check like that.
    m_sexStr.assign(1, female ? '0' : '1');
}

void ProvideNameView::buttonLick() { confirm(true); }
void ProvideNameView::onSurebtnClick() { confirm(false); }

bool ProvideNameView::textFieldShouldReturn(TextField& field)
{
    field.resignFirstResponder();
    // The return key counts as the bar item, so nameStep gets true for fromBarItem here too.
    buttonLick();
    return true;
}

void ProvideNameView::confirm(bool fromBarItem)
{
    m_name->resignFirstResponder();
    // A message means the input was refused: it is shown, and the step stays open with nothing
    // sent.
    if (auto message = AccountChecks::nameStep(m_name->text(), m_sexStr, fromBarItem)) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    // Comes before the hooks, while the step is still open; onModify copies what the request
    // needs, so closing the step afterwards does not change it.
    onModify();
    auto& hooks = accountHooks();
    if (hooks.HideProvideNameView)
        hooks.HideProvideNameView();
    if (m_showLoginView && hooks.ShowLoginView)
        hooks.ShowLoginView(false);
}

// Signed and named with the stored account, whatever SetPhone handed over.
// The step has closed by the time the answer comes, so a refusal is shown
// where the user is then: the input is not lost without a word.
void ProvideNameView::onModify()
{
    std::string account, password;
    {
        std::lock_guard lock(globalSettingsMutex());
        account = fixedString(g_settings.account);
        password = fixedString(g_settings.password);
    }
    std::string sex = m_sexStr, name = m_name->text();
    // The first function makes the request from its own copies, and its reply goes to the second.
    // Neither captures the step, so the answer is handled even after the step is destroyed.
    AccountTask::run<return_val>(
        "name-step", [account, password, sex, name] { return AccountRequests::updateNameAndSex(account, password, sex, name); },
        [](return_val reply) {
            if (reply.ret == 0) {
                platform::logInfo("account", "修改成功");
                return;
            }
            platform::logInfo("account", "修改失败");
            AccountRoot::ShowMessage(reply.msg);
        });
}

void ProvideNameView::SetPhone(const std::string& phone, const std::string& password)
{
    m_phone = phone;
    m_pwd = password;
}

}
