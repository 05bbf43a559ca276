/*
 * Shows the fixed agreement text in a read-only scrolling view under the screen's own navigation
 * bar. loadView builds the view tree, and viewDidLoad then styles it, wires the back button and
 * fills in the text, so the two must run in that order. Going back either pops the navigation
 * stack or calls the account hook, depending on what is on show when the button is tapped.
 */
#include "Classes/account/StatementView.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"

namespace murrex {

using namespace platform::ui;

namespace {

// The closing line break matters: viewDidLoad joins this directly to kBody, and without it the two
// paragraphs would run together.
constexpr std::string_view kOpening
    = "欢迎使用Murrex！Murrex网站（www.murrex.com）及Murrex手机客户端由Murrex网络科技有限公司（以下简称“本公司”）运营。"
      "本协议是您与本公司之间就使用Murrex网站及Murrex客户端所订立的协议。您在注册、登录或以任何方式使用Murrex网站或客户端时，"
      "即表示您已阅读、理解并同意接受本协议的全部条款；本协议约束您对Murrex网站及客户端的全部使用行为。"
      "如您不同意本协议的任何内容，请立即停止注册和使用。\n";

constexpr std::string_view kBody
    = "请您在使用前仔细阅读以下各条款，特别是免除或限制责任的条款。\n"
      "1. 使用\n"
      "1.1 好友推荐：Murrex将您通讯录中号码的单向摘要与已注册用户号码的摘要进行比对，以向您推荐已使用Murrex的好友；比对不保存、不上传号码原文。\n"
      "1.2 帐号：您的帐号即您的手机号码，您应妥善保管帐号及密码，并对帐号下的全部行为负责。\n"
      "1.3 您不得将帐号转让、出借或出售给他人使用。\n"
      "2. 最终用户许可\n"
      "2.1 本公司授予您一项个人的、不可转让的、非排他的许可，以使用Murrex客户端。\n"
      "2.1.1 您只能为个人通信目的使用本软件。\n"
      "2.1.2 您不得对本软件进行反向工程、反编译或反汇编。\n"
      "2.1.3 经您同意，您的通讯录将加密备份至Murrex服务，仅用于恢复及好友匹配。\n"
      "2.2 本软件的一切知识产权归本公司所有。\n"
      "3. 用户内容\n"
      "3.1 您通过Murrex发送的文字、图片、语音等内容由您负责。\n"
      "3.2 您不得发送违法、骚扰、诽谤或侵犯他人权利的内容。\n"
      "4. 使用限制\n"
      "4.1 您不得利用Murrex从事违法活动或发送垃圾信息。\n"
      "4.2 您不得干扰或破坏Murrex服务及其网络。\n"
      "5. 变更与终止\n"
      "5.1 本公司可根据需要修改本协议，修改后的协议在网站公布后生效。\n"
      "5.2 您违反本协议时，本公司有权暂停或终止向您提供服务。\n"
      "6. 第三方\n"
      "6.1 Murrex可能包含第三方的服务或链接，该等服务由第三方负责。\n"
      "7. 赔偿\n"
      "7.1 因您违反本协议给本公司或他人造成损失的，您应承担赔偿责任。\n"
      "8. 免责声明\n"
      "8.1 因网络状况、通信线路等非本公司所能控制的原因导致的服务中断，本公司不承担责任。\n"
      "8.2 Murrex不提供紧急呼叫服务，请勿用于拨打紧急电话。\n"
      "9. 通知\n"
      "9.1 本公司可通过网站公告、客户端消息或短信向您发出通知。\n"
      "10. 适用法律\n"
      "10.1 本协议适用中华人民共和国法律。\n"
      "10.2 因本协议产生的争议，双方应友好协商；协商不成的，提交本公司所在地人民法院诉讼解决。\n"
      "11. 可分割性\n"
      "11.1 本协议任一条款被认定无效的，不影响其他条款的效力。\n"
      "12. 完整协议\n"
      "12.1 本协议构成您与本公司之间关于使用Murrex的完整协议。\n";

}

// Both views point at string literals, so callers may keep them for the whole run.
std::string_view StatementView::openingText() { return kOpening; }
std::string_view StatementView::bodyText() { return kBody; }

void StatementView::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    m_nav = make<NavigationBar2>(Rect(0, 0, screen.width(), 64));
    m_navItem.setTitle("使用条款");
    // The bar receives the address of the member, not a copy. m_navItem is declared before m_nav
    // and therefore outlives this screen's hold on the bar.
    m_nav->setItems({ &m_navItem });
    m_statementText = make<TextView>(Rect(10, 64, 300, screen.height() - 64));
    view()->addSubview(m_statementText);
    // Added after the text so that the bar lies on top of it.
    view()->addSubview(m_nav);
}

void StatementView::viewDidLoad()
{
    Rect screen = Screen::main().bounds();
    m_statementText->setBackgroundColor(Color::clear());
    m_statementText->setShowsVerticalScrollIndicator(false);
    m_statementText->setEditable(false);
    m_statementText->setFont(Font(14));
    m_statementText->setTextColor(Color::white(0.2));
    view()->setFrame(Rect(0, 0, screen.width(), screen.height()));
    // The text starts where the 64-point bar ends and takes the remaining height: on a screen 480
    // points high it gets 416.
    m_statementText->setFrame(Rect(10, 64, 300, screen.height() - 64));
    TWAppUtils::customizeNavigationBar(*m_nav);
    m_nav->setBackgroundImage(AccountArt::named("nav_bg_ios7.png"));
    TWAppUtils::setViewBackgroundColor(*view());
    // The item belongs to this screen and keeps the back closure, so a strong pointer in it would
    // form a cycle and the screen would never be freed.
    auto weak = std::weak_ptr<StatementView>(std::static_pointer_cast<StatementView>(shared_from_this()));
    NavigationActionGenerate::setBackButtonForNavagationItem(m_navItem, [weak] {
        if (auto self = weak.lock())
            self->onGoBack();
    });
    m_statementText->setText(std::string(kOpening) + std::string(kBody));
}

void StatementView::viewWillAppear(bool animated)
{
    // The stack's bar is hidden because this screen draws its own. There is no navigation
    // controller when it was opened outside a stack.
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
}

void StatementView::onGoBack()
{
    auto* nav = navigationController();
    // Having a navigation controller is not enough: the pop happens only while a StatementView is
    // the visible screen, so another screen is not popped by mistake.
    if (nav && dynamic_cast<StatementView*>(nav->visibleViewController())) {
        nav->popViewController(true);
        return;
    }
    if (auto& hide = accountHooks().HideStatementView)
        hide();
}

}
