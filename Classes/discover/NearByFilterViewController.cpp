// The nearby filter and user search.
#include "Classes/discover/NearByFilterViewController.h"

#include "Classes/common/FixedText.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/webapi/XmlReply.h"

#include "platform/foundation/Regex.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <chrono>
#include <cstdlib>

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

// Builds the filter and search form in code and turns its input into two results: a list type for
// the delegate and a looked-up person for the callbacks in m_actions. _lastListType is the state
// behind both button rows; a tap runs it through nextSearchListType, while setLastListType
// replaces it from outside. A search leaves the main thread for the blocking lookup and returns to
// it for the UI work, where m_alive tells whether the screen still exists. readFriendSearchReply
// stands apart and fills the struct that such a lookup returns.
const Color kChosenBlue = Color::rgb(25, 127, 166);
const Color kBorder = Color::rgb(220, 220, 220);
constexpr double kMargin = 20;
constexpr double kGap = 10;

// An empty text passes, since no character fails the test, so beginSearchAction asks for emptiness
// separately. Only ASCII 0 to 9 count: a plus sign, a space or a full-width digit is refused.
bool allDigits(const std::string& text)
{
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}

FriendSearchReply readFriendSearchReply(std::string_view reply, const std::function<std::string(std::string_view hex)>& decipherNumber,
    const std::function<std::string(const std::string& number)>& addressBookName)
{
    FriendSearchReply found;
    std::string result = xmlTag(reply, "result");
    found.retVal = xmlTag(result, "retVal");
    found.msg = xmlTag(reply, "msg");
    // Any other answer, an empty one included, leaves record and userName at their defaults, so
    // retVal must be looked at before the person is used.
    if (found.retVal != "0")
        return found;
    FriendInfo& record = found.record;
    // atoi gives 0 for empty text, so an empty value ends as states 3. A number other than 0 or 1
    // leaves states at its default.
    int banned = std::atoi(xmlTag(result, "banned").c_str());
    if (banned == 0)
        record.states = 3;
    else if (banned == 1)
        record.states = 4;
    std::string un = xmlTag(result, "un");
    // Without a decipher callback the raw text is kept. This has to precede the address book
    // lookup below, which goes by the deciphered number.
    found.userName = un.empty() || !decipherNumber ? un : decipherNumber(un);
    setFixedText(record.username, found.userName);
    std::string userId = xmlTag(result, "userid");
    std::string name = xmlTag(result, "name");
    std::string bookName = addressBookName && !found.userName.empty() ? addressBookName(found.userName) : std::string();
    setFixedText(record.showName, !bookName.empty() ? bookName : !name.empty() ? name : userId);
    setFixedText(record.nickName, name);
    // strtoul gives 0 for text that does not start with a number, so such an id becomes uid 0.
    record.uid = uint32_t(std::strtoul(userId.c_str(), nullptr, 10));
    setFixedText(record.faceUrl, xmlTag(result, "small"));
    setFixedText(record.signature, xmlUnescape(xmlTag(result, "sign")));
    setFixedText(record.address, xmlTag(result, "address"));
    setFixedText(record.birthday, xmlTag(result, "age"));
    // The roster's coding of the sex ("1", "0", "-1"), which the profile
    // page reads.
    std::string sexes = xmlTag(result, "sexes");
    setFixedText(record.sex, sexes == "1" || sexes == "0" ? sexes : "-1");
    record.stranger = true;
    return found;
}

// The types form two blocks of three, 0 to 2 for all cities and 3 to 5 for the own city, each in
// the order everybody, men, women. Adding or taking away 3 thus changes the city and keeps the
// sex: 2 becomes 5 on SameCity and goes back to 2 on AllCity. A sex tap moves inside its block, so
// Male turns 5 into 4. Tapping the choice already in force, or starting outside 0 to 5, reaches
// the final return unchanged.
RankSearchListType nextSearchListType(RankSearchListType from, NearByChoice tapped)
{
    switch (tapped) {
    case NearByChoice::AllSex:
        if (from == 1 || from == 2)
            return 0;
        if (from == 4 || from == 5)
            return 3;
        break;
    case NearByChoice::Female:
        if (from == 0 || from == 1)
            return 2;
        if (from == 3 || from == 4)
            return 5;
        break;
    case NearByChoice::Male:
        if (from == 0 || from == 2)
            return 1;
        if (from == 3 || from == 5)
            return 4;
        break;
    case NearByChoice::SameCity:
        if (from >= 0 && from <= 2)
            return from + 3;
        break;
    case NearByChoice::AllCity:
        if (from >= 3 && from <= 5)
            return from - 3;
        break;
    }
    return from;
}

Image NearByFilterViewController::resizableImageByColor(const Color& color)
{
    return Image::filled({ 4, 4 }, color).stretchable(2, 2);
}

NearByFilterViewController::NearByFilterViewController(Actions actions)
    : m_actions(std::move(actions))
    , m_alive(std::make_shared<bool>(true))
{
}

NearByFilterViewController::~NearByFilterViewController()
{
    *m_alive = false;
}

void NearByFilterViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void NearByFilterViewController::viewDidLoad()
{
    BaseNewViewController::viewDidLoad();
    view()->setBackgroundColor(Color::whiteColor());
    createContentView();
    setTitle("搜索");
    customNavigationItem().setTitle("搜索");
    auto tap = make<TapGestureRecognizer>([this](GestureRecognizer& recognizer) {
        if (recognizer.state() == GestureState::Ended)
            tabAction();
    });
    // The recognizer covers the whole view, so it must let touches through: a tap on a button then
    // closes the keyboard and still works the button.
    tap->setCancelsTouchesInView(false);
    view()->addGestureRecognizer(tap);
}

// Lays the form out from top to bottom, with y carrying each row's position to the next. Three
// columns share the width: at 320 points each is (320 - 40 - 20) / 3 = 86.67 wide, so column 2
// starts at 213.33 and ends at 300, 20 short of the edge. The closing showChosenType needs all
// five choice buttons, so it stays last.
void NearByFilterViewController::createContentView()
{
    double width = view()->bounds().width();
    double column = (width - 2 * kMargin - 2 * kGap) / 3;
    // Returns the lower edge of the thin line under the caption, from which the caller spaces its
    // row. The label starts without a size, so sizeToFit must run before its frame is read.
    auto captionAt = [&](const char* text, double y) {
        auto label = make<Label>(Rect(kMargin, y, 0, 0));
        label->setBackgroundColor(Color::clear());
        label->setFont(Font::systemFont(12));
        label->setTextColor(Color::rgb(113, 113, 113));
        label->setText(text);
        label->sizeToFit();
        view()->addSubview(label);
        auto line = make<View>(Rect(kMargin, label->frame().maxY() + 2, width - kMargin, 0.5));
        line->setBackgroundColor(Color::rgb(235, 235, 235));
        view()->addSubview(line);
        return line->frame().maxY();
    };
    auto choice = [&](const char* title, int col, double y) {
        auto button = make<Button>(Rect(kMargin + col * (column + kGap), y, column, 32));
        // Keeps two fingers from pressing two choices at once.
        button->setExclusiveTouch(true);
        button->setClipsToBounds(true);
        button->setCornerRadius(4);
        button->setBorderWidth(0.5);
        button->setBorderColor(kBorder);
        button->titleLabel()->setFont(Font::systemFont(14));
        button->setTitle(title);
        button->setTitleColor(Color::rgb(52, 52, 52));
        button->setTitleColor(Color::whiteColor(), ControlState::Highlighted);
        button->setTitleColor(Color::whiteColor(), ControlState::Selected);
        button->setBackgroundImage(resizableImageByColor(Color::whiteColor()));
        button->setBackgroundImage(resizableImageByColor(kChosenBlue), ControlState::Highlighted);
        button->setBackgroundImage(resizableImageByColor(kChosenBlue), ControlState::Selected);
        button->setAdjustsImageWhenHighlighted(false);
        Button* raw = button.get();
        // The action holds a plain pointer; a Ref captured here would make the button keep itself
        // alive.
        button->addAction(ControlEvent::TouchUpInside, [this, raw](Control&) { buttonAction(*raw); });
        view()->addSubview(button);
        return button;
    };
    double y = captionAt("城市", 64 + 15) + 15;
    m_allCityBtn = choice("全部", 0, y);
    m_sameCityBtn = choice("同城", 1, y);
    y = captionAt("性别", m_allCityBtn->frame().maxY() + 20) + 15;
    m_femaleButton = choice("女生", 0, y);
    m_maleButton = choice("男生", 1, y);
    m_bothButton = choice("全部", 2, y);
    y = captionAt("按条件搜索", m_femaleButton->frame().maxY() + 23) + 15;

    m_searchButton = make<Button>(Rect(kMargin + 2 * (column + kGap), y, column, 39));
    m_searchButton->setClipsToBounds(true);
    m_searchButton->setCornerRadius(4);
    m_searchButton->setBackgroundImage(resizableImageByColor(Color::rgb(183, 231, 249)), ControlState::Disabled);
    m_searchButton->setBackgroundImage(resizableImageByColor(kChosenBlue));
    m_searchButton->setTitle("搜索");
    m_searchButton->setTitleColor(Color::whiteColor());
    m_searchButton->setTitleColor(Color::whiteColor(), ControlState::Disabled);
    m_searchButton->titleLabel()->setFont(Font::systemFont(16));
    m_searchButton->addAction(ControlEvent::TouchUpInside, [this](Control&) { beginSearchAction(); });
    // Matches the field, which starts empty; from here on updateSearchButton decides.
    m_searchButton->setEnabled(false);
    view()->addSubview(m_searchButton);

    // The box takes the room left of the button, less a gap of 10: at a width of 320 that is
    // 213.33 - 10 - 20 = 183.33. The lower bounds of 100 and 90 keep box and field usable in a
    // narrow view.
    double boxWidth = std::max(100.0, m_searchButton->frame().minX() - 10 - kMargin);
    auto box = make<View>(Rect(kMargin, y, boxWidth, 39));
    box->setBorderWidth(0.5);
    box->setBorderColor(kBorder);
    box->setCornerRadius(5);
    view()->addSubview(box);
    m_textField = make<TextField>(Rect(5, 0, std::max(90.0, boxWidth - 5), 39));
    m_textField->setBorderStyle(TextBorderStyle::None);
    m_textField->setDelegate(this);
    m_textField->setKeyboardType(KeyboardType::PhonePad);
    m_textField->setReturnKeyType(ReturnKeyType::Search);
    m_textField->setContentVerticalAlignment(ContentVerticalAlignment::Center);
    m_textField->setPlaceholder("输入Murrex号或者手机号");
    // 14 points keep the whole placeholder inside the box.
    m_textField->setFont(Font::systemFont(14));
    box->addSubview(m_textField);

    showChosenType();
}

void NearByFilterViewController::setLastListType(RankSearchListType type)
{
    _lastListType = type;
    // Before the view is built there are no buttons to mark; the type is just stored, and
    // createContentView shows it at its end.
    if (m_bothButton)
        showChosenType();
}

// Derives both rows from the type alone, so it can run at any time once the buttons exist. Type 5,
// for example, marks women and the own city. One pointer is picked per row and the others are
// compared with it, which leaves exactly one button marked in each.
void NearByFilterViewController::showChosenType()
{
    RankSearchListType type = _lastListType;
    Button* sex = type == 0 || type == 3 ? m_bothButton.get() : type == 2 || type == 5 ? m_femaleButton.get() : m_maleButton.get();
    Button* city = type <= 2 && type >= 0 ? m_allCityBtn.get() : m_sameCityBtn.get();
    for (Button* button : { m_bothButton.get(), m_femaleButton.get(), m_maleButton.get() })
        markChosen(*button, button == sex);
    for (Button* button : { m_allCityBtn.get(), m_sameCityBtn.get() })
        markChosen(*button, button == city);
}

void NearByFilterViewController::markChosen(Button& button, bool chosen)
{
    button.setSelected(chosen);
    button.setBorderColor(chosen ? kChosenBlue : kBorder);
}

void NearByFilterViewController::buttonAction(Button& button)
{
    // Only the tapped row is marked anew. The other row keeps its button, as the two choices
    // together make up the type.
    bool cityRow = &button == m_allCityBtn.get() || &button == m_sameCityBtn.get();
    for (Button* other : cityRow ? std::vector<Button*> { m_allCityBtn.get(), m_sameCityBtn.get() }
                                 : std::vector<Button*> { m_femaleButton.get(), m_maleButton.get(), m_bothButton.get() })
        markChosen(*other, other == &button);
    NearByChoice tapped = &button == m_allCityBtn.get() ? NearByChoice::AllCity
        : &button == m_sameCityBtn.get()               ? NearByChoice::SameCity
        : &button == m_femaleButton.get()              ? NearByChoice::Female
        : &button == m_maleButton.get()                ? NearByChoice::Male
                                                       : NearByChoice::AllSex;
    // Stored before the delegate is told, so lastListType already agrees with the value it
    // receives. A tap on the button already chosen also comes through here: the type stays, yet
    // the delegate is told and the screen closes.
    _lastListType = nextSearchListType(_lastListType, tapped);
    if (_filterDelegate)
        _filterDelegate->nearByFilterByFilterType(_lastListType);
    // The delay leaves the new marking visible for a moment. The timer is a member so that
    // goBackAction can cancel it.
    m_closeTimer = platform::RunLoop::main().runAfter(400ms, [this] { goBackAction(); });
}

bool NearByFilterViewController::shouldChangeCharacters(TextField&, TextRange, const std::string& replacement)
{
    // An insertion is taken or refused as a whole: pasting "138-0013" changes nothing. An empty
    // replacement is a deletion and passes.
    if (!replacement.empty() && !allDigits(replacement))
        return false;
    // The field takes the edit only after this method has returned true. Its text still has the
    // old length here, so the check is put off by 0.1 s.
    m_enableTimer = platform::RunLoop::main().runAfter(100ms, [this] { updateSearchButton(); });
    return true;
}

void NearByFilterViewController::updateSearchButton()
{
    size_t length = utf16Length(m_textField->text());
    // The sixth digit enables the search and a twelfth disables it again; typing itself is not cut
    // off at 11.
    m_searchButton->setEnabled(length >= 6 && length <= 11);
}

bool NearByFilterViewController::textFieldShouldReturn(TextField&)
{
    // The button's state stands in for the length check, which beginSearchAction does not make
    // itself.
    if (m_searchButton->isEnabled())
        beginSearchAction();
    return true;
}

void NearByFilterViewController::beginSearchAction()
{
    m_textField->resignFirstResponder();
    std::string number = m_textField->text();
    // Leaves before the waiting notice goes up, because hideWaiting is called only when an answer
    // arrives.
    if (number.empty() || !allDigits(number))
        return;
    if (m_actions.showWaiting)
        m_actions.showWaiting("正在查找...");
    // The screen may be destroyed while the lookup blocks. The worker therefore uses its own
    // copies of the callback, number and credentials, and merely passes the this pointer on to the
    // main thread.
    std::weak_ptr<bool> alive = m_alive;
    auto search = m_actions.searchFriend;
    platform::detachThread("find-friend", [this, alive, search, number, credentials = currentCredentials()] {
        // Needs to be a named local: it then lives to the end of the worker's body and spans the
        // search.
        CarriedCredentials carried(credentials);
        // An unset callback gives the same nullopt as a failed lookup and ends in the network
        // message.
        std::optional<FriendSearchReply> found = search ? search(number) : std::nullopt;
        platform::runOnMain([this, alive, found] {
            auto live = alive.lock();
            // The destructor clears the flag, so a failed test means the screen is gone. This must
            // come before any use of m_actions.
            if (!live || !*live)
                return;
            if (m_actions.hideWaiting)
                m_actions.hideWaiting();
            if (!found) {
                if (m_actions.showMessage)
                    m_actions.showMessage("网络异常，请重试");
            } else if (found->retVal == "0") {
                if (m_actions.showFriendInfo)
                    m_actions.showFriendInfo(*found);
            } else if (found->retVal == "404") {
                auto alert = make<AlertView>("Murrex提示您", "该号码还不是Murrex用户，系统将发短信邀请TA加入", nullptr, "取消",
                    std::vector<std::string> { "确定" });
                alert->onClick = [this, alive](int index) {
                    // The alert can outlast the screen, so the flag is tested again when a button
                    // is pressed. Index 1 is "确定".
                    auto still = alive.lock();
                    // The invitation goes to what the field holds now.
                    if (index == 1 && still && *still && m_actions.inviteBySms)
                        m_actions.inviteBySms(m_textField->text());
                };
                alert->show();
            } else if (m_actions.showMessage) {
                m_actions.showMessage(found->msg.empty() ? "网络异常，请重试" : found->msg);
            }
        });
    });
}

void NearByFilterViewController::goBackAction()
{
    // Leaving by hand within 0.4 s of a choice would otherwise call goBack a second time.
    m_closeTimer.invalidate();
    if (m_actions.goBack)
        m_actions.goBack();
}

void NearByFilterViewController::tabAction()
{
    if (m_textField)
        m_textField->resignFirstResponder();
}

void NearByFilterViewController::textFieldDidBeginEditing(TextField&)
{
    // On a screen 480 points high the whole view moves up by 70 while the field is edited; other
    // heights keep their place.
    if (Screen::main().bounds().height() == 480) {
        Rect frame = view()->frame();
        view()->setFrame(Rect(frame.minX(), -70, frame.width(), frame.height()));
    }
}

void NearByFilterViewController::textFieldDidEndEditing(TextField&)
{
    Rect frame = view()->frame();
    // Runs for every screen height, so a view that was never shifted is left alone.
    if (frame.minY() != 0)
        view()->setFrame(Rect(frame.minX(), 0, frame.width(), frame.height()));
}

}
