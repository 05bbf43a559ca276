/*
 * Runs a one-field text editor whose mode, callFrom, decides the limit, the title, the emoji
 * button and where the result goes. The opener sets the mode and the opening values before the
 * view loads; cellForRow then builds the single row, and _textView points into it from there on.
 * Typing, pasting, the emoji panel and the clear button change that text view and then set the
 * counter to what is left. The modify button hands the text back, uploads it or renames the group,
 * and the two service paths work on copies so that they can finish without the editor.
 */
#include "Classes/profile/ModifyNameCardView.h"

#include "Classes/chat/input/EmojiCodes.h"
#include "Classes/profile/ProfileChanges.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountChange.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/HttpSync.h"
#include "Classes/webapi/RequestSignature.h"
#include "Classes/webapi/TextHelpers.h"
#include "Classes/widgets/MurrexBaseCell.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/TallScreen.h"

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/ui/Animator.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <atomic>

namespace murrex {

using namespace platform::ui;

namespace {

// Shared by all editors: raised when an upload or a rename starts and lowered first thing in its
// answer, before any early return, so the count comes back down even when the editor or the
// account has gone.
std::atomic<int> g_editorPending { 0 };

// The emoji panel's places, measured like the screen's content from under
// the status bar: just below the bottom edge, and up where the keyboard
// stands (the 640 x 1136 screen mode, or the smaller phone).
constexpr double kStatusBarHeight = 20;
// On the tall screen the panel rests at 20 + 548 = 568 and rises to 20 + 333 = 353; on the smaller
// one it moves between 480 and 265.
double panelHiddenY() { return kStatusBarHeight + (isTallScreen() ? 548 : 460); }
double panelShownY() { return kStatusBarHeight + (isTallScreen() ? 333 : 245); }

// Bytes of the UTF-8 character that starts at i.
size_t characterLength(const std::string& text, size_t i)
{
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits give the length: 0xE4 >> 4 is 0xe, so three bytes. A stray
    // continuation byte counts as one, which keeps a caller's loop moving forward.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 1;
    // A character cut off at the end of the text yields only the bytes that are there. i must lie
    // inside the text, or the subtraction wraps.
    return std::min(len, text.size() - i);
}

}

// Lays out the row only; cellForRow sets the delegates and the button's target. The text view ends
// at y 112 and the controls below it at 146, inside the row height of 150.
ModifyCardCell::ModifyCardCell()
    : TableViewCell(TableViewCellStyle::Default, kIdentifier)
{
    setSelectionStyle(TableViewCellSelectionStyle::None);
    View& content = *contentView();
    m_textField = make<TextView>(Rect { 10, 8, 300, 104 });
    m_textField->setFont(Font::systemFont(16));
    content.addSubview(m_textField);
    m_faceBtn = make<Button>(Rect { 10, 116, 30, 30 });
    m_faceBtn->setImage(Image::named("emojiIcon.png"));
    m_faceBtn->setAccessibilityLabel("表情");
    content.addSubview(m_faceBtn);
    m_numLabel = make<Label>(Rect { 200, 120, 76, 22 });
    m_numLabel->setFont(Font::systemFont(14));
    m_numLabel->setTextColor(Color::white(117 / 255.0));
    m_numLabel->setTextAlignment(TextAlignment::Right);
    content.addSubview(m_numLabel);
    m_textDeleteBtn = make<TouchedImageView>(Rect { 282, 119, 24, 24 });
    m_textDeleteBtn->setImage(Image::named("modify_text_clear.png"));
    m_textDeleteBtn->setAccessibilityLabel("清除");
    // The clear button is an image view, so it is told explicitly to take touches.
    m_textDeleteBtn->setUserInteractionEnabled(true);
    content.addSubview(m_textDeleteBtn);
}

ModifyNameCardView::ModifyNameCardView()
{
    // Loaded here rather than with the view, so that isEmojiString and countOf work on an editor
    // that has not been shown.
    for (const auto& [index, code] : emoji::resourceList("emojiIndex"))
        m_emojiCodes.insert(code);
    setTitle("个性签名");
}

ModifyNameCardView::~ModifyNameCardView() = default;

int ModifyNameCardView::pending() { return g_editorPending.load(); }

// For callbacks that may run after the editor is gone: they hold this and lock it when they run,
// so a pending answer does not keep the editor alive.
std::weak_ptr<ModifyNameCardView> ModifyNameCardView::weakSelf()
{
    return std::static_pointer_cast<ModifyNameCardView>(ref());
}

// Leaves its result in m_four and m_five, which start from zero on each call. Lengths are in
// UTF-16 units while find and substr work on bytes; the two meet only at the ASCII brackets, so no
// character is split.
void ModifyNameCardView::stringElementCount(const std::string& text)
{
    m_four = 0;
    m_five = 0;
    std::string s = text;
    while (utf16Length(s) >= 4) {
        size_t open = s.find('[');
        if (open == std::string::npos)
            break;
        std::string t = s.substr(open);
        if (utf16Length(t) < 4)
            break;
        // Without a closing bracket after this one, no later opening bracket can have one either,
        // so the search ends.
        size_t close = t.find(']');
        if (close == std::string::npos)
            break;
        std::string candidate = t.substr(0, close + 1);
        if (isEmojiString(candidate)) {
            size_t n = utf16Length(candidate);
            if (n == 4)
                ++m_four;
            else if (n == 5)
                ++m_five;
        }
        // Goes on just after the opening bracket, not after the candidate, so a code behind a
        // stray bracket is still found: in "[[ab]" the first candidate is the whole string, the
        // second "[ab]".
        std::string rest = s.substr(open + 1);
        if (utf16Length(rest) < 4)
            break;
        s = rest;
    }
}

int64_t ModifyNameCardView::countOf(const std::string& text)
{
    int64_t units = int64_t(utf16Length(text));
    if (callFrom == 2)
        return units;
    stringElementCount(text);
    // A four-unit code gives back 3 units and a five-unit code 4, so each counts as one. If "[ab]"
    // is a listed code, "hi[ab]" has 6 units and counts 6 - 3 = 3.
    return units - 3 * m_four - 4 * m_five;
}

void ModifyNameCardView::loadView()
{
    auto root = make<View>(Screen::main().bounds());
    setView(root);
}

void ModifyNameCardView::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    navigationItem().setRightBarButtonItem(make<BarButtonItem>("修改", BarButtonStyle::Plain, [this](BarButtonItem&) {
        onModifyButton();
    }));
    // The constructor cannot choose this title because the mode is set after it has run; a mode
    // set after the view has loaded would not change the title.
    if (callFrom == 2)
        setTitle("群聊名称");
    auto weak = weakSelf();
    m_observers.observe(kKeyboardWillShowNotification, [weak](const platform::Notification&) {
        if (auto self = weak.lock())
            self->keyboardWillShow();
    });
    m_emojiViewShown = false;
    // The own 64-point bar; the table starts under it.
    _tableView = make<TableView>(Rect { 0, 64, W, root.bounds().height() - 64 });
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setSeparatorStyle(TableViewSeparatorStyle::None);
    _tableView->setTableHeaderView(make<View>(Rect { 0, 0, W, 10 }));
    _tableView->setTableFooterView(make<View>(Rect {}));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);
    _emojiView = make<EmojiView>(Rect { 0, panelHiddenY(), W, 216 }, &root);
    _emojiView->setHidden(true);
    _emojiView->setDelegate(this);
    root.addSubview(_emojiView);
    // Added last, so the bar lies above both the table and the emoji panel.
    nav2 = make<NavigationBar2>(Rect { 0, 0, W, 64 });
    TWAppUtils::customizeNavigationBar(*nav2);
    nav2->setTopInset(20);
    nav2->setItems({ &navigationItem() });
    root.addSubview(nav2);
}

void ModifyNameCardView::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    // Puts the opening values back at each appearance; text typed before the view went away stays
    // only if it is in _initVal.
    reloadTable();
}

void ModifyNameCardView::reloadTable()
{
    if (_tableView)
        _tableView->reloadData();
    // The row may not have been built yet; cellForRow fills it from the same values when it is.
    if (_cell) {
        _cell->_textField()->setText(_initVal);
        _cell->_textDeleteBtn()->setHidden(_initVal.empty());
        // The opening counter comes from enterNumber, which the opener supplies, and not from
        // counting _initVal. The clamp turns -3 into 0 and 60 into 50.
        setCounter(std::clamp<int64_t>(enterNumber, 0, kLimit));
    }
}

Ref<TableViewCell> ModifyNameCardView::cellForRow(TableView&, IndexPath indexPath)
{
    // The built row is handed out again on a reload. A new one would lose the typed text and the
    // focus, and _textView would have to follow it.
    if (indexPath.row == 0 && _cell)
        return _cell;
    auto cell = make<ModifyCardCell>();
    cell->_textField()->setDelegate(this);
    cell->_textDeleteBtn()->setDelegate(this);
    // A plain pointer into the row: _cell owns the row and the row owns the text view, so the
    // pointer is good only while _cell keeps this row.
    _textView = cell->_textField();
    cell->_faceBtn()->setHidden(callFrom == 2);
    cell->_faceBtn()->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { ShowEmojiView(); });
    customCellBgColorWhite(*cell);
    // Must come before setCounter, which writes through _cell and does nothing without it.
    _cell = cell;
    cell->_textField()->setText(_initVal);
    cell->_textDeleteBtn()->setHidden(_initVal.empty());
    setCounter(std::clamp<int64_t>(enterNumber, 0, kLimit));
    cell->_textField()->becomeFirstResponder();
    return cell;
}

void ModifyNameCardView::setCounter(int64_t left)
{
    if (_cell)
        _cell->_numLabel()->setText(std::to_string(left));
}

int64_t ModifyNameCardView::counterValue() const
{
    if (!_cell)
        return 0;
    return std::strtoll(_cell->_numLabel()->text().c_str(), nullptr, 10);
}

// A change that would pass the limit keeps only what fits of its text (a
// long paste is cut, never sent whole); with nothing left only deletions
// go through.
bool ModifyNameCardView::shouldChangeText(TextView& textView, TextRange range, const std::string& replacement)
{
    // Deletions pass before any counting, so a text that is already over the limit can still be
    // shortened.
    if (replacement.empty())
        return true;
    std::string current = textView.text();
    std::string without = replaceUtf16Range(current, range.location, range.length, "");
    // Room is measured with the selected range taken out, since the replacement takes its place:
    // with 50 characters of which 5 are selected, 5 may come in.
    int64_t room = limit() - countOf(without);
    if (room <= 0)
        return false;
    if (countOf(replaceUtf16Range(current, range.location, range.length, replacement)) <= limit())
        return true;
    // Keep whole characters (an emoji code only whole) while they fit.
    std::string kept;
    for (size_t i = 0; i < replacement.size();) {
        size_t next = i;
        // In group names a code has no special standing and is cut like any other text, because
        // countOf charges its full length there.
        if (callFrom != 2 && replacement[i] == '[') {
            size_t close = replacement.find(']', i);
            if (close != std::string::npos && isEmojiString(replacement.substr(i, close - i + 1)))
                next = close + 1;
        }
        if (next == i)
            next = i + characterLength(replacement, i);
        std::string trial = kept + replacement.substr(i, next - i);
        // Each trial is counted inside the whole resulting text, not alone, because brackets next
        // to the caret can join with the piece to form a code. With 48 characters present, a paste
        // of five plain letters keeps two.
        if (countOf(replaceUtf16Range(current, range.location, range.length, trial)) > limit())
            break;
        kept = trial;
        i = next;
    }
    if (!kept.empty()) {
        // The cut text is set here and the text view is told false, so the full replacement is not
        // applied on top. The caret goes behind the kept part, and textViewDidChange is called
        // directly to update the counter and the clear button.
        textView.setText(replaceUtf16Range(current, range.location, range.length, kept));
        textView.setSelectedRange({ range.location + utf16Length(kept), 0 });
        textViewDidChange(textView);
    }
    return false;
}

void ModifyNameCardView::textViewDidChange(TextView& textView)
{
    setCounter(limit() - countOf(textView.text()));
    if (_cell)
        _cell->_textDeleteBtn()->setHidden(false);
}

void ModifyNameCardView::onTouchedImageViewTouched(TouchedImageView& button)
{
    if (!_textView)
        return;
    _textView->setText("");
    // Sets the counter directly rather than through textViewDidChange, which would show the clear
    // button again.
    setCounter(limit());
    button.setHidden(true);
}

void ModifyNameCardView::ShowEmojiView()
{
    if (m_emojiViewShown || !_emojiView)
        return;
    // The keyboard is sent away first because the panel takes its place on the screen. Once the
    // panel is up, another tap does nothing.
    if (_textView)
        _textView->resignFirstResponder();
    movePanel(true);
}

void ModifyNameCardView::keyboardWillShow()
{
    if (m_emojiViewShown && _emojiView)
        movePanel(false);
}

// The emoji panel slides up in place of the keyboard, or down below the
// screen; it counts as shown once it has arrived, and is hidden while it
// rests below, where its top edge would otherwise show.
void ModifyNameCardView::movePanel(bool up)
{
    auto weak = weakSelf();
    // Shown before the slide begins, or the upward movement would not be seen; hiding on the way
    // down waits for the completion.
    if (up)
        _emojiView->setHidden(false);
    Animator::animate(0.25, [this, up] {
        Rect f = _emojiView->frame();
        _emojiView->setFrame({ 0, up ? panelShownY() : panelHiddenY(), f.width(), f.height() });
    }, [weak, up](bool) {
        if (auto self = weak.lock()) {
            self->m_emojiViewShown = up;
            if (!up && self->_emojiView)
                self->_emojiView->setHidden(true);
        }
    });
}

void ModifyNameCardView::emojiChosen(const std::string& code)
{
    if (!_textView)
        return;
    std::string text = _textView->text();
    // A code costs one character in modes 0 and 1 and its full UTF-16 length in group names,
    // matching countOf. One that does not fit is dropped whole.
    int64_t cost = callFrom == 2 ? int64_t(utf16Length(code)) : 1;
    if (limit() - countOf(text) - cost < 0)
        return;
    TextRange caret = _textView->selectedRange();
    size_t length = utf16Length(text);
    // The caret is held to the end of the text, so an offset beyond it appends the code instead of
    // reaching outside.
    size_t at = caret.location < length ? caret.location : length;
    _textView->setText(replaceUtf16Range(text, at, 0, code));
    _textView->setSelectedRange({ at + utf16Length(code), 0 });
    textViewDidChange(*_textView);
}

// Works from the end of the text, wherever the caret is, and removes a whole emoji code or else
// one character.
void ModifyNameCardView::emojiDelete()
{
    if (!_textView)
        return;
    std::string text = _textView->text();
    size_t n = utf16Length(text);
    if (n == 0) {
        setCounter(limit());
        return;
    }
    size_t drop = 1;
    if (n >= 4 && text.back() == ']') {
        // The last units of the text, turned into a byte offset for substr. The length tests
        // before each call keep n - units from going below zero.
        auto tail = [&](size_t units) { return text.substr(utf8OffsetOfUtf16(text, n - units)); };
        if (isEmojiString(tail(4)))
            drop = 4;
        else if (n >= 5 && isEmojiString(tail(5)))
            drop = 5;
    }
    // A plain ending goes through dropLastCharacter, not a cut of one unit, as a character may
    // take two UTF-16 units and several bytes.
    std::string shorter = drop == 1 ? dropLastCharacter(text) : text.substr(0, utf8OffsetOfUtf16(text, n - drop));
    _textView->setText(shorter);
    setCounter(std::clamp<int64_t>(limit() - countOf(shorter), 0, limit()));
}

void ModifyNameCardView::onGoBack()
{
    if (_textView)
        _textView->resignFirstResponder();
    keyboardWillShow();
    if (callFrom == 2)
        dismissViewController(true);
    else if (hideEditor)
        hideEditor();
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

// Modes 0 and 1 close the editor before anything is sent, even when the text is unchanged. Mode 2
// stays open, since the answer decides whether it closes. An empty text is refused only for a
// group's name.
void ModifyNameCardView::onModifyButton()
{
    // Read before the editor is closed, so the value does not depend on what closing does to the
    // row.
    std::string text = _textView ? _textView->text() : std::string();
    if (_textView)
        _textView->resignFirstResponder();
    if (callFrom != 2) {
        if (hideEditor)
            hideEditor();
        else if (auto* nav = navigationController())
            nav->popViewController(true);
    }
    if (text == _initVal)
        return;
    if (callFrom == 2) {
        if (text.empty()) {
            if (showMessage)
                showMessage("群名称不能为空");
            if (_textView)
                _textView->setText(_initVal);
            return;
        }
        QHProgressHUD::shareInstance().showWating(*view(), "正在修改");
        renameGroup(text);
        return;
    }
    if (callFrom == 1) {
        if (auto d = delegete.lock())
            d->signModifyReturnString(text);
        return;
    }
    _modifyStr = text;
    onModify();
}

void ModifyNameCardView::onModify()
{
    // The answer uses copies of the text and the delegate and does not touch the editor, which has
    // normally been closed by now.
    std::string sign = _modifyStr;
    if (auto d = delegete.lock())
        d->signModifyStart();
    std::weak_ptr<ModifyNameCardDeledate> target = delegete;
    ++g_editorPending;
    // The signature is the account's signed in as the user edits it: it
    // waits in that account's log until the service answers, and is kept
    // through that account's handle whether or not the editor or the name
    // card is still there when it does. No answer is no refusal: the
    // signature shows as asked, waiting.
    runProfileFieldChange("sign", sign, [target, sign](ChangeOutcome outcome, const platform::UserHandle& account) {
        --g_editorPending;
        // When the account is no longer the one in use, the delegate is told nothing, since it
        // would show one account's signature to another.
        if (!account.inUse())
            return;
        // Without an answer the delegate gets two calls in this order: finished, with true and the
        // text, then waiting. A refusal gives false and no value.
        if (auto d = target.lock())
            d->signModifyDidFinshed_withArg(outcome != ChangeOutcome::Refused,
                outcome != ChangeOutcome::Refused ? std::optional<std::string>(sign) : std::nullopt);
        if (outcome == ChangeOutcome::Unknown) {
            if (auto d = target.lock())
                d->signModifyWaiting();
        }
    });
}

void ModifyNameCardView::renameGroup(const std::string& name)
{
    // The callbacks and the id are copied because the request and its answer may outlive the
    // editor.
    auto rename = renameCluster;
    auto renamed = onClusterRenamed;
    uint32_t id = clusterId;
    auto weak = weakSelf();
    ++g_editorPending;
    struct Answer {
        bool ok { false };
        bool answered { false };
        std::string message;
    };
    // The new name waits in the account's log until the service answers
    // (the group's own sender sends it again at the next sign-in), and is
    // kept whether or not the editor is still there when it answers: the
    // editor only closes.
    runLoggedChange(
        kClusterRenameChange, clusterRenameSubject(id), { { "id", std::to_string(id) }, { "name", name } },
        [rename, id, name] {
            Answer answer { false, false, "修改失败" };
            std::string message;
            answer.ok = rename && rename(id, name, message);
            // A failure counts as answered only if it brought a message: false with a text is a
            // refusal, false with an empty one is unknown, and true is taken.
            answer.answered = answer.ok || !message.empty();
            if (!message.empty())
                answer.message = message;
            return answer;
        },
        [](const Answer& answer) {
            return !answer.answered ? ChangeOutcome::Unknown : answer.ok ? ChangeOutcome::Taken : ChangeOutcome::Refused;
        },
        [weak, renamed, id, name](const Answer& answer, ChangeOutcome outcome, const platform::UserHandle& account) {
            --g_editorPending;
            if (outcome == ChangeOutcome::Taken) {
                // The rename is announced only under the account that asked for it. If another is
                // in use by now, the answer is kept with the asking account instead.
                if (account.inUse()) {
                    if (renamed)
                        renamed(id, name);
                } else {
                    keepAnswerForLater(account, { 0, kClusterRenameChange, clusterRenameSubject(id),
                                                    { { "id", std::to_string(id) }, { "name", name } }, 0 });
                }
            }
            // The waiting box goes only while it is still this editor's:
            // a screen shown since keeps its own.
            auto self = weak.lock();
            if (!self || !account.inUse())
                return;
            // isViewLoaded is asked first, so that view() is not used on an editor without a
            // loaded view.
            const bool ownBox = self->isViewLoaded() && QHProgressHUD::shareInstance().standsIn(*self->view());
            if (outcome == ChangeOutcome::Refused) {
                if (ownBox)
                    QHProgressHUD::shareInstance().hideProgress();
                if (self->showMessage)
                    self->showMessage(answer.message);
                // After a refusal the editor stays open, so the name can be changed and sent
                // again; a taken or unknown outcome closes it below.
                return;
            }
            if (outcome == ChangeOutcome::Unknown) {
                if (ownBox)
                    QHProgressHUD::shareInstance().showFailWithMessage(kChangeWaitingText);
            } else if (ownBox) {
                QHProgressHUD::shareInstance().hideProgress();
            }
            self->dismissViewController(true);
        });
}

}
