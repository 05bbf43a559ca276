// The recipient token field.
#include "Classes/chat/screens/MurrexTokenField.h"

#include "Classes/chat/screens/SMSScreensHooks.h"

#include "platform/foundation/Regex.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Text.h"

#include <algorithm>
#include <cmath>

namespace murrex {

using namespace platform::ui;

namespace {

// Tokens, their labels and the typing area share this height. Rows lie 31 apart with the size 14
// font (see layoutTokensInternal), so 5 points stay free between two rows of tokens.
constexpr double kTokenHeight = 26;

// Moves one index in from each end. The second loop stops at the first index, so a text of blanks
// only ends with both equal and gives an empty string.
std::string trimmed(std::string_view text)
{
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    size_t a = 0, b = text.size();
    while (a < b && isSpace(text[a]))
        ++a;
    while (b > a && isSpace(text[b - 1]))
        --b;
    return std::string(text.substr(a, b - a));
}

bool allDigits(std::string_view text)
{
    // The empty check is needed because all_of is true for an empty range, and an empty field must
    // not count as a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}

// Accepts a text that matches at least one pattern; each of them describes 11 digits. 139 plus
// eight digits matches the first, 181 plus eight digits only the second, and 154 or 184 plus eight
// digits none.
bool isTokenMobileNumber(std::string_view text)
{
    // Each pattern must match the whole text.
    static const char* const kPatterns[] = {
        "^1(3[0-9]|5[0-35-9]|8[025-9])\\d{8}$",
        "^1(34[0-8]|(3[5-9]|5[017-9]|8[12378])\\d)\\d{7}$",
        "^1(3[0-2]|5[256]|8[56])\\d{8}$",
    };
    // Compiled on the first call and then kept, because the field view asks again after each edit.
    static const std::vector<platform::Regex> compiled = [] {
        std::vector<platform::Regex> out;
        for (const char* pattern : kPatterns)
            out.push_back(*platform::Regex::compile(pattern));
        return out;
    }();
    return std::any_of(compiled.begin(), compiled.end(), [text](const platform::Regex& r) { return r.matchesWhole(text); });
}

// ---- MurrexToken -------------------------------------------------------

double MurrexToken::widthOfContactName(std::string_view title)
{
    // The 20 extra points leave room for the delete mark beside the text. A title measured at 60
    // gives 80; one measured at 290 would give 310 and is cut to 300 below.
    double w = text::measure(title, TextStyle { Font::boldSystemFont(14) }, Size(320, 20)).width + 20;
    return std::min(w, 300.0);
}

// The base class is initialised before m_title, so the width is taken from the title before it is
// moved away. The body must measure m_title, not the moved-from parameter.
MurrexToken::MurrexToken(std::string title, MUrrexTokenField* field)
    : Button(Rect(0, 0, widthOfContactName(title) + 4, kTokenHeight))
    , m_title(std::move(title))
    , m_field(field)
{
    double w = widthOfContactName(m_title);
    setBackgroundImage(Image::named("contactNameBg.png"), ControlState::Normal);
    setBackgroundImage(Image::named("contactNameBg.png"), ControlState::Highlighted);
    m_label = make<Label>(Rect(6, 0, w, kTokenHeight));
    m_label->setBackgroundColor(Color::clear());
    m_label->setFont(Font::boldSystemFont(14));
    m_label->setText(m_title);
    addSubview(m_label);
    // The mark sits at the right end of the title area: for w = 80 it covers x 70 to 80 in a
    // button 84 wide.
    m_delete = make<Button>(Rect(w - 10, 9, 10, 10));
    m_delete->setBackgroundImage(Image::named("contactNameDel.png"), ControlState::Normal);
    m_delete->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { deleButtonClick(); });
    addSubview(m_delete);
}

// Takes the same way out as a touch on the token itself: the field drops the token and tells its
// owning view.
void MurrexToken::deleButtonClick()
{
    if (m_field)
        m_field->removeToken(this);
}

// ---- MUrrexTokenField --------------------------------------------------

MUrrexTokenField::MUrrexTokenField(Rect frame)
    : TextField(frame)
{
    setPlaceholder("输入号码或搜索");
    setFont(Font(14));
    setText("");
    initLeftView("messageNormal_scope.png");
}

// Switches the search icon on by image name or off by null. It doesn't move any tokens:
// m_leftShown only changes the left margin of the next layout (28 with the icon, 12 without), so
// call this before laying out.
void MUrrexTokenField::initLeftView(const char* imageName)
{
    m_leftShown = imageName != nullptr;
    if (!imageName) {
        setLeftView(nullptr, TextFieldViewMode::Never);
        return;
    }
    auto icon = make<ImageView>(Rect(8, 0, 16, 16));
    icon->setImage(Image::named(imageName));
    setLeftView(icon, TextFieldViewMode::Always);
}

Ref<MurrexToken> MUrrexTokenField::addTokenWithTitle(const std::string& title)
{
    // With an empty title nothing is added, which would shift tokens against the entries of the
    // owning view. titleOf therefore never returns an empty title.
    if (title.empty())
        return nullptr;
    auto token = make<MurrexToken>(title, this);
    addToken(token);
    return token;
}

void MUrrexTokenField::addToken(Ref<MurrexToken> token)
{
    // The handler is stored in the token itself, so it captures a plain pointer. A Ref there would
    // make the token hold itself alive.
    MurrexToken* raw = token.get();
    // Any touch on a token removes it.
    token->addTarget(this, ControlEvent::TouchDown, [this, raw](Control&) { removeToken(raw); });
    addSubview(token);
    if (std::find(m_tokens.begin(), m_tokens.end(), token) == m_tokens.end())
        m_tokens.push_back(token);
    // Replaces whatever was typed. The marker also gives the delete key a character to act on,
    // which is how shouldChangeCharacters learns that the last token should go.
    setText(kTokenMarker);
    // The icon must go before the layout, which reads the left margin from it.
    initLeftView(nullptr);
    layoutTokensAnimated(false);
}

// Tells the owner first and takes the token out afterwards: the callback reads the token's tag as
// an entry index and counts the tokens with this one still among them. An unknown pointer is
// ignored, so a second call for a token already removed does nothing.
void MUrrexTokenField::removeToken(MurrexToken* token)
{
    auto it = std::find_if(m_tokens.begin(), m_tokens.end(), [token](const Ref<MurrexToken>& t) { return t.get() == token; });
    if (it == m_tokens.end())
        return;
    // Keeps the token alive until the end of the method, after both its superview and m_tokens
    // have let it go. The list is searched again for the erase, so no iterator is held across the
    // callback.
    Ref<MurrexToken> keep = *it;
    // Drops a half-typed search text. It must come before the callback, which tests isMarkerOnly
    // to decide whether the search is reset.
    setText(kTokenMarker);
    if (onRemoveToken)
        onRemoveToken(*keep);
    keep->removeFromSuperview();
    m_tokens.erase(std::find(m_tokens.begin(), m_tokens.end(), keep));
    // Without tokens the field returns to its starting state, empty text and search icon, since
    // the marker stands for a typing position after tokens.
    if (m_tokens.empty() && isMarkerOnly()) {
        setText("");
        initLeftView("messageNormal_scope.png");
    }
    // Also renumbers the tags, so the tokens after the removed one again match their entries.
    layoutTokensAnimated(false);
}

// Does not call onRemoveToken, so entries and their selection marks stay as they are. Text and
// layout are left to the caller, as rebuildTokens does.
void MUrrexTokenField::removeAllTokens()
{
    for (auto& token : m_tokens)
        token->removeFromSuperview();
    m_tokens.clear();
}

// Places the tokens from left to right, wrapping where needed, and leaves m_caret where typing
// goes on. Returns the height up to the end of the caret's row, so a row that holds only the
// typing position counts too.
double MUrrexTokenField::layoutTokensInternal()
{
    // The line height of the system font as the phone measures it (1.2 em).
    const double lh = std::ceil(font().size() * 1.2);
    // With the size 14 font lh is 17, t is 9 and step is 31. The first row starts at y = 7, so one
    // row needs a height of 38 and two rows need 69.
    const double t = std::floor(lh * 4 / 7);
    const double left = m_leftShown ? 16 + 12 : 12;
    const double right = 12;
    const double step = lh + t + 5;
    const double width = bounds().width();
    m_numberOfLines = 1;
    m_caret = Point(left, t - 2);
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        MurrexToken& token = *m_tokens[i];
        double w = token.frame().width();
        // Wraps when the token and the right margin don't fit. In a field 310 wide, tokens 84 wide
        // start at 12, 100 and 188; the third still fits, as 188 + 84 + 12 = 284.
        if (m_caret.x + w + right > width) {
            ++m_numberOfLines;
            m_caret = Point(12, m_caret.y + step);
        }
        token.setFrame(Rect(m_caret.x, m_caret.y, w, token.frame().height()));
        m_caret.x += w + 4;
        // Keeps at least 50 points for typing after a token. In the same example the caret comes
        // to 276, leaving 310 - 276 - 12 = 22, so it moves to (12, 38) and the field has two
        // lines.
        if (width - m_caret.x - right < 50) {
            ++m_numberOfLines;
            m_caret = Point(12, m_caret.y + step);
        }
        // The tag is the token's position, which the owning view uses as the index of its entry.
        token.setTag(static_cast<int>(i));
    }
    return m_caret.y + step;
}

void MUrrexTokenField::layoutTokensAnimated(bool)
{
    double height = layoutTokensInternal();
    Rect f = frame();
    // The callback runs only when the height really changes; a token that fits on the current row
    // causes none. The frame is set first because the owning view reads it to compute its content
    // size.
    if (height != f.height()) {
        setFrame(Rect(f.x(), f.y(), f.width(), height));
        if (onFrameDidChange)
            onFrameDidChange();
    }
}

Rect MUrrexTokenField::textRect() const
{
    Rect b = bounds();
    // A caret at the origin means no layout has run yet. The text then starts at 28, clear of the
    // icon that ends at 24.
    if (m_caret.x == 0 && m_caret.y == 0)
        return Rect(28, 0, std::max(0.0, b.width() - 30 - 28), b.height());
    // Typing starts just after the last token, on its row. A caret at x = 100 in a field 310 wide
    // gives a start at 102 and a width of 180.
    return Rect(m_caret.x + 2, m_caret.y, std::max(0.0, b.width() - m_caret.x - 30), kTokenHeight);
}

std::string MUrrexTokenField::typedText() const
{
    std::string s = text();
    // Removes every marker, wherever it stands; 3 is its length in UTF-8 bytes. Each pass shortens
    // the string, so the loop ends.
    for (size_t pos; (pos = s.find(kTokenMarker)) != std::string::npos;)
        s.erase(pos, 3);
    return trimmed(s);
}

// ---- MurrexTokenFieldView ----------------------------------------------

MurrexTokenFieldView::MurrexTokenFieldView(Rect frame, MurrexTokenFieldViewOwner* owner)
    : ScrollView(frame)
{
    m_field = make<MUrrexTokenField>(bounds());
    m_field->setBackgroundColor(Color::clear());
    m_field->setDelegate(this);
    m_field->addTarget(this, ControlEvent::EditingChanged, [this](Control&) { tokenFieldTextDidChange(); });
    m_field->onFrameDidChange = [this] { updateContentSize(m_field->numberOfLines()); };
    m_field->onRemoveToken = [this](MurrexToken& token) {
        // Read while the token is still in the list, so a size of 1 means that this is the last
        // one.
        bool only = m_field->tokens().size() == 1;
        removeTokenFieldAtIndex(static_cast<size_t>(token.tag()), only);
    };
    addSubview(m_field);
    updateContentSize(1);
    // The owner joins last: the first line count reaches nobody.
    m_owner = owner;
}

void MurrexTokenFieldView::updateContentSize(int32_t lines)
{
    Rect f = frame();
    // One line gives 34, two or more give 66. From the third line on the view stops growing and
    // scrolls instead, as set below.
    setFrame(Rect(f.x(), f.y(), f.width(), lines < 2 ? 34 : 66));
    setContentSize(Size(f.width(), m_field->frame().maxY() + 1));
    Rect field = m_field->frame();
    scrollRectToVisible(Rect(field.x(), field.y(), field.width(), std::max(0.0, field.height() - 3)), false);
    setScrollEnabled(lines > 2);
    setShowsVerticalScrollIndicator(lines > 2);
    if (onHeightChanged)
        onHeightChanged();
    if (m_owner)
        m_owner->tokenFieldViewLineCount(m_field->numberOfLines());
}

// A typed number comes before a contact and a contact before a friend. An empty name falls back to
// the number or the username.
std::string MurrexTokenFieldView::titleOf(const TokenEntry& entry) const
{
    std::string title;
    if (entry.typed)
        title = entry.typed->phoneNumber;
    else if (entry.contact)
        title = fixedString(entry.contact->name).empty() ? fixedString(entry.contact->number) : fixedString(entry.contact->name);
    else if (entry.friendInfo)
        title = fixedString(entry.friendInfo->showName).empty() ? fixedString(entry.friendInfo->username) : fixedString(entry.friendInfo->showName);
    // Every entry gets a token, so token and entry positions stay aligned.
    return title.empty() ? std::string("未命名") : title;
}

void MurrexTokenFieldView::addArrayList(const std::vector<TokenEntry>& entries, int32_t kind)
{
    m_kind = kind;
    m_entries = entries;
    // m_entries was just replaced, so typed numbers from an earlier call are not doubled. The
    // entry shares its object with m_typed, and removal finds it there by pointer.
    for (const auto& typed : m_typed)
        m_entries.push_back(TokenEntry { nullptr, nullptr, typed });
    rebuildTokens();
}

void MurrexTokenFieldView::rebuildTokens()
{
    m_field->removeAllTokens();
    if (m_entries.empty()) {
        m_field->layoutTokensAnimated(false);
        m_field->setText("");
        m_field->initLeftView("messageNormal_scope.png");
        // Needed after the icon is back: it moves the left margin from 12 to 28, and the caret
        // must follow.
        m_field->layoutTokensAnimated(false);
        return;
    }
    // One token per entry, in the same order, keeps tags and entry positions equal. Each addition
    // sets the text to the marker, so a search text being typed is lost.
    for (const auto& entry : m_entries)
        m_field->addTokenWithTitle(titleOf(entry));
}

void MurrexTokenFieldView::clearTextFieldText(int32_t kind)
{
    // Typed numbers live in both lists and leave both together. Left in m_typed, they would return
    // with the next addArrayList.
    std::erase_if(m_entries, [](const TokenEntry& e) { return e.typed != nullptr; });
    m_typed.clear();
    m_kind = kind;
    m_field->resignFirstResponder();
    m_field->setText("");
}

std::string MurrexTokenFieldView::inputPhoneNumberString() const
{
    std::string out;
    // Commas stand only between numbers; without typed numbers the result is empty.
    for (const auto& typed : m_typed)
        out += (out.empty() ? "" : ",") + typed->phoneNumber;
    return out;
}

// Passes each edit on as a search, then checks whether the text has become a full number. The
// eleventh digit is enough to add a token; no confirmation is needed. Fewer digits only search.
void MurrexTokenFieldView::tokenFieldTextDidChange()
{
    std::string s = m_field->typedText();
    if (m_owner)
        m_owner->tokenFieldViewSearch(m_kind, s);
    // Only a number that is typed out can be refused: a long name typed to
    // search the list is left alone.
    bool numberAttempt = allDigits(s) && s.size() >= 11;
    // Kind 1 takes any number that matches the patterns. Kind 0 takes it only if the hook finds a
    // friend with it, and an unset hook counts as not found.
    if (m_kind == 1) {
        if (isTokenMobileNumber(s))
            addContactNameByInputText(s);
        else if (numberAttempt)
            showAlert();
    } else if (m_kind == 0) {
        if (isTokenMobileNumber(s)) {
            const auto& hooks = smsScreensHooks();
            if (hooks.findFriendByPhoneNumber && hooks.findFriendByPhoneNumber(s))
                addContactNameByInputText(s);
            else
                showAlert();
        } else if (numberAttempt) {
            showAlert();
        }
    }
}

void MurrexTokenFieldView::addContactNameByInputText(const std::string& number)
{
    auto typed = std::make_shared<InputPhoneNumber>(InputPhoneNumber { number, static_cast<int32_t>(m_typed.size()) });
    // The entry goes to the end, just as its token does below, so both get the same position. A
    // number typed twice makes two entries.
    m_entries.push_back(TokenEntry { nullptr, nullptr, typed });
    m_typed.push_back(typed);
    m_field->addTokenWithTitle(number);
    // The number is a recipient now: the list shows everything again.
    if (m_owner)
        m_owner->tokenFieldViewSearch(m_kind, "");
}

void MurrexTokenFieldView::showAlert()
{
    m_alertShown = true;
    auto alert = make<AlertView>("Murrex提示", "您输入的号码不在好友列表中", nullptr, "确定");
    // The alert can outlive the field (the screen closed under it).
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    alert->onDismiss = [this, weak](int) {
        if (weak.lock())
            dismissAlert();
    };
    alert->show();
}

void MurrexTokenFieldView::dismissAlert()
{
    // Lets only the first dismissal act, whether it comes from the alert or from a direct call.
    if (!m_alertShown)
        return;
    m_alertShown = false;
    // Wipes the refused number. With tokens present the marker must come back, or the delete key
    // would find nothing to act on. The search below then gets an empty text.
    m_field->setText(m_field->tokens().empty() ? "" : kTokenMarker);
    if (m_owner)
        m_owner->tokenFieldViewSearch(m_kind, m_field->typedText());
}

void MurrexTokenFieldView::removeTokenFieldAtIndex(size_t index, bool onlyToken)
{
    if (index < m_entries.size()) {
        // Copied because the erase destroys the element, while its pointers are still needed
        // below.
        TokenEntry entry = m_entries[index];
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
        if (entry.typed) {
            // Compares pointers, not digits, so of two equal numbers only the removed one goes.
            // The owner gets no delete call for a typed number.
            std::erase(m_typed, entry.typed);
        } else if (entry.contact) {
            // Clears the mark on the object the picker owns, then tells the owner. The index
            // passed is the entry's position before the erase, typed numbers included.
            entry.contact->selected = 0;
            if (m_owner)
                m_owner->tokenFieldViewDeleteContact(1, index);
        } else if (entry.friendInfo) {
            entry.friendInfo->selectedMark = 0;
            if (m_owner)
                m_owner->tokenFieldViewDeleteContact(0, index);
        }
    }
    // The last token is gone and nothing is typed, so the owner's search is reset to the full
    // list.
    if (onlyToken && m_field->isMarkerOnly() && m_owner)
        m_owner->tokenFieldViewSearch(m_kind, "");
}

bool MurrexTokenFieldView::shouldChangeCharacters(TextField&, TextRange, const std::string& replacement)
{
    // An empty replacement is a deletion. With only the marker in the field it takes away the last
    // token, and false keeps the field from applying the edit too. If text follows the marker, the
    // deletion goes through as usual.
    if (!m_field->tokens().empty() && replacement.empty() && m_field->isMarkerOnly()) {
        MurrexToken* last = m_field->tokens().back().get();
        m_field->removeToken(last);
        if (m_field->tokens().empty() && m_field->text().empty() && m_owner)
            m_owner->tokenFieldViewSearch(m_kind, "");
        return false;
    }
    return true;
}

// ---- ShowSelectedContactView -------------------------------------------

ShowSelectedContactView::ShowSelectedContactView(Rect frame, MurrexTokenFieldViewOwner* owner)
    : View(frame)
{
    setBackgroundColor(Color::clear());
    m_background = make<ImageView>(Rect(5, 0, frame.width() - 10, 38));
    m_background->setImage(Image::named("messageSearchBar.png"));
    addSubview(m_background);
    m_fieldView = make<MurrexTokenFieldView>(Rect(5, 2, frame.width() - 10, 34), owner);
    m_fieldView->setCornerRadius(5);
    m_fieldView->setBackgroundColor(Color::clear());
    m_fieldView->setTag(836915);
    addSubview(m_fieldView);
    // Lays out at once, so the background has its new height before the owner hears of the line
    // count. The call made while the field view was built is missed, but the frames above already
    // fit one line.
    m_fieldView->onHeightChanged = [this] { setNeedsLayout(); layoutSubviews(); };
}

void ShowSelectedContactView::layoutSubviews()
{
    View::layoutSubviews();
    Rect bg = m_background->frame();
    // Keeps 2 points above and below the field view: 34 gives 38, 66 gives 70.
    m_background->setFrame(Rect(bg.x(), bg.y(), bg.width(), m_fieldView->frame().height() + 4));
}

}
