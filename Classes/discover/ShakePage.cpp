// The shake page.
#include "Classes/discover/ShakePage.h"

#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/device/Motion.h"
#include "platform/ui/Screen.h"

#include <random>

namespace murrex {

using namespace platform::ui;

namespace {

// Runs the shake feature as a small state machine over two views: the page with its text and
// answer buttons, and the result card laid on top. A shake notification starts the first question,
// answers move through the steps, and passing the last step picks a person and builds the card.
// m_question tells which question is on show, and a non-null m_card means the result is open and
// shakes are ignored. Closing the card or turning back returns to the description. The texts come
// from the model, which is loaded in the constructor, before the views that show them.
const Color kGreen = Color::rgb(7, 137, 32);
const Color kBlue = Color::rgb(25, 127, 166);
const Color kGrey = Color::rgb(118, 118, 118);

Ref<Button> filledButton(Rect frame, const std::string& title, const Color& color)
{
    auto button = make<Button>(frame);
    button->setTitle(title);
    button->setTitleColor(Color::whiteColor());
    button->titleLabel()->setFont(Font::systemFont(16));
    button->setBackgroundImage(Image::filled({ 4, 4 }, color));
    button->setCornerRadius(4);
    button->setClipsToBounds(true);
    return button;
}

Ref<Label> centredLabel(Rect frame, const Font& font, const Color& color)
{
    auto label = make<Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setTextAlignment(TextAlignment::Center);
    label->setBackgroundColor(Color::clear());
    return label;
}

}

ShakePage::ShakePage(std::string name, Actions actions, std::unique_ptr<ShakeXMLModel> model)
    : m_name(std::move(name))
    , m_actions(std::move(actions))
    , m_model(model ? std::move(model) : std::make_unique<ShakeXMLModel>())
{
    // Loads the archived or built-in texts now, because viewDidLoad and the question steps read
    // them through obj() without loading them.
    m_model->getObj();
    // Observing starts before the view exists, so a shake can arrive early; shaken() ignores it
    // while m_shake is null.
    m_observers.observe(platform::kDeviceShakeNotification, [this](const platform::Notification&) { shaken(); });
}

ShakePage::~ShakePage()
{
    // The observer's callback holds a plain pointer to this page, so it must be gone before the
    // members are destroyed.
    m_observers.stopObserving();
}

void ShakePage::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void ShakePage::viewDidLoad()
{
    TWAppUtils::setViewBackgroundColor(*view());
    double width = view()->bounds().width();
    m_shake = make<ShakeView>(view()->bounds());
    m_shake->navItem = std::make_shared<NavigationItem>();
    m_shake->navItem->setTitle(m_name);
    m_shake->navBar = make<NavigationBar>();
    m_shake->navBar->setFrame(Rect(0, 0, width, 64));
    m_shake->navBar->setTopInset(20);
    m_shake->navBar->setItems({ m_shake->navItem.get() });
    m_shake->imageViewIphone = make<ImageView>(Rect((width - 90) / 2, 110, 90, 150));
    m_shake->imageViewIphone->setImage(Image::named("shake_iphone.png"));
    m_shake->shakeViewTextView = make<TextView>();
    m_shake->shakeViewTextView->setFrame(Rect(20, 285, width - 40, 150));
    m_shake->shakeViewTextView->setEditable(false);
    m_shake->shakeViewTextView->setBackgroundColor(Color::clear());
    m_shake->shakeViewTextView->setFont(Font::systemFont(15));
    m_shake->hideShakeViewControl = m_actions.hide;
    // initUI puts the back button on navItem and styles navBar, so both must be assigned by now.
    m_shake->initUI();
    m_shake->addSubview(m_shake->navBar);
    m_shake->addSubview(m_shake->imageViewIphone);
    m_shake->addSubview(m_shake->shakeViewTextView);
    // Leaves a margin of 20 on both sides and a gap of 10 between the buttons. At width 320 each
    // is 135 wide: the left spans 20 to 155, the right 165 to 300.
    double half = (width - 50) / 2;
    // The titles start empty because showQuestion sets them for each step.
    m_leftButton = filledButton(Rect(20, 445, half, 40), "", Color::rgb(115, 118, 122));
    m_rightButton = filledButton(Rect(30 + half, 445, half, 40), "", kBlue);
    m_leftButton->addAction(ControlEvent::TouchUpInside, [this](Control&) { answer(false); });
    m_rightButton->addAction(ControlEvent::TouchUpInside, [this](Control&) { answer(true); });
    m_shake->addSubview(m_leftButton);
    m_shake->addSubview(m_rightButton);
    view()->addSubview(m_shake);
    // Comes last because showDescription hides both buttons without checking them for null.
    showDescription();
}

void ShakePage::showDescription()
{
    // Zero makes answer() do nothing and lets the next shake start again at question one.
    m_question = 0;
    if (!m_shake)
        return;
    m_shake->showShakeText(m_model->obj().m_desc);
    m_leftButton->setHidden(true);
    m_rightButton->setHidden(true);
}

void ShakePage::shaken()
{
    // An open card blocks shakes, so the person on show is not replaced until closeCard clears
    // m_card.
    if (!m_shake || m_card)
        return;
    m_shake->showShake(true);
    // During a question a further shake wobbles the phone but does not skip ahead; the answer
    // buttons do that.
    if (m_question == 0)
        showQuestion(1);
}

void ShakePage::showQuestion(size_t step)
{
    const ShakeObject& texts = m_model->obj();
    // Moving past the last step ends the questions. A text set without steps goes straight from
    // the first shake to the result.
    if (step > texts.stepCount()) {
        showResult();
        return;
    }
    m_question = step;
    // The list is flat, three strings to a step: message, left title, right title. Step 2 starts
    // at index 3 and uses 3, 4 and 5.
    size_t at = (step - 1) * 3;
    m_shake->showShakeText(texts.array[at]);
    m_leftButton->setTitle(texts.array[at + 1]);
    m_rightButton->setTitle(texts.array[at + 2]);
    m_leftButton->setHidden(false);
    m_rightButton->setHidden(false);
}

void ShakePage::answer(bool right)
{
    if (m_question == 0)
        return;
    // The first step's left answer turns back.
    if (!right && m_question == 1) {
        showDescription();
        return;
    }
    // From the second step on both answers lead forward; which one was tapped makes no difference.
    showQuestion(m_question + 1);
}

void ShakePage::showResult()
{
    std::vector<ContactInfo*> people = m_actions.contacts ? m_actions.contacts() : std::vector<ContactInfo*> {};
    if (people.empty()) {
        // Resets the step and hides the buttons first, then its text is replaced by the hint. In
        // the other order the description would overwrite the hint.
        showDescription();
        m_shake->showShakeText("你的通讯录里还没有联系人##添加几位朋友后再来摇一摇吧");
        return;
    }
    size_t chosen = m_actions.pick ? m_actions.pick(people.size()) : [&] {
        // The generator is static, so it is seeded once and continues its sequence over later
        // picks.
        static std::mt19937 random { std::random_device {}() };
        return std::uniform_int_distribution<size_t>(0, people.size() - 1)(random);
    }();
    m_leftButton->setHidden(true);
    m_rightButton->setHidden(true);
    m_card = makeCard();
    view()->addSubview(m_card);
    // The remainder keeps a supplied pick function within the list: 7 out of 3 people gives index
    // 1. The list is known to be non-empty here.
    m_card->showContactsFriendView(people[chosen % people.size()]);
    // Without suggestions the card stays at step one, which hides the topic line and the
    // invitation but still shows the person and the call button.
    if (m_card->resultArray().empty())
        m_card->showStepOne();
    else
        m_card->showStepTwo();
}

Ref<ShakeCallView> ShakePage::makeCard()
{
    Rect screen = Screen::main().bounds();
    double width = screen.width();
    auto card = make<ShakeCallView>(screen);
    card->setBackgroundColor(Color::whiteColor());
    card->barItem = std::make_shared<NavigationItem>();
    card->barItem->setTitle("摇到了TA");
    NavigationActionGenerate::setBackButtonForNavagationItem(*card->barItem, [this] { closeCard(); });
    card->narBar = make<NavigationBar>();
    card->narBar->setTopInset(20);
    card->narBar->setItems({ card->barItem.get() });
    card->imageHead = make<ImageView>(Rect((width - 100) / 2, 94, 100, 100));
    card->imageHead->setCornerRadius(50);
    card->imageHead->setClipsToBounds(true);
    card->labelContactName = centredLabel(Rect(20, 206, width - 40, 26), Font::boldSystemFont(20), Color::rgb(52, 52, 52));
    card->label = centredLabel(Rect(20, 236, width - 40, 20), Font::systemFont(15), kGrey);
    card->callButton = filledButton(Rect(40, 272, width - 80, 44), "打电话给TA", kGreen);
    card->clickLabel = centredLabel(Rect(30, 330, width - 60, 60), Font::systemFont(15), kGreen);
    // This untitled button has the same frame as clickLabel and is added after it, so it lies on
    // top and takes the taps for the text.
    card->clickBtn = make<Button>(Rect(30, 330, width - 60, 60));
    card->textLabel = centredLabel(Rect(20, 392, width - 40, 18), Font::systemFont(12), kGrey);
    card->textLabel->setText("点一下话题，换一个");
    card->shareBtn = filledButton(Rect(40, 424, width - 80, 44), "邀请TA一起用Murrex", kBlue);
    // The card owns its buttons, so their actions hold a raw pointer; a Ref captured here would
    // form a cycle and keep the card alive.
    card->callButton->addAction(ControlEvent::TouchUpInside, [raw = card.get()](Control&) { raw->callBtn(); });
    card->clickBtn->addAction(ControlEvent::TouchUpInside, [raw = card.get()](Control&) { raw->btnClick(); });
    card->shareBtn->addAction(ControlEvent::TouchUpInside, [raw = card.get()](Control&) { raw->sendWeichatBtnClick(); });
    for (const Ref<View>& part : std::initializer_list<Ref<View>> { card->narBar, card->imageHead, card->labelContactName, card->label,
             card->callButton, card->clickLabel, card->clickBtn, card->textLabel, card->shareBtn })
        card->addSubview(part);
    card->setResultArray(m_model->obj().resultArray);
    // The card's callbacks take copies of the actions and so do not reach back into the page for
    // them.
    auto call = m_actions.call;
    auto invite = m_actions.invite;
    // A person without a number leaves iphoneNum empty; the call button then does nothing. The
    // invitation below has the same guard.
    card->callBlock = [call](const std::string& number) {
        if (call && !number.empty())
            call(number);
    };
    card->sendWeiChatBlock = [invite, raw = card.get()] {
        if (invite && !raw->iphoneNum().empty())
            invite(raw->iphoneNum());
    };
    // Runs after the pieces are assigned, since it takes the head's centre for the animation and
    // lays out the bar.
    card->initUI();
    return card;
}

void ShakePage::closeCard()
{
    if (m_card)
        m_card->removeFromSuperview();
    // Clearing the reference is what lets shaken() react again; showDescription then resets the
    // step left over from the last question.
    m_card = nullptr;
    showDescription();
}

}
