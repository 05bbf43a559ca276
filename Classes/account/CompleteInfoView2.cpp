/*
 * Edits nickname, signature, city and birthday in a four-row table and sends them together once
 * none is empty. Four optionals are the shared state: they are loaded from the stored profile with
 * the view, changed by the text field, the signature editor and the pickers, and drawn again by a
 * table reload. The nickname is typed in place, so takeName() copies it out before another editor
 * opens or the values are sent. The request holds the screen weakly and remembers which account
 * asked. A zero ret writes the values into that account's profile and leaves both completion
 * screens; any other result shows a message and keeps the input.
 */
#include "Classes/account/CompleteInfoView2.h"

#include "Classes/account/AccountArt.h"
#include "Classes/account/AccountHooks.h"
#include "Classes/account/AccountRequests.h"
#include "Classes/account/AccountTask.h"
#include "Classes/account/AccountViews.h"
#include "Classes/widgets/NavigationBar2.h"
#include "Classes/account/CompleteInfoView1.h"
#include "Classes/chat/messages/KXBubbleData_Add.h"
#include "Classes/chat/messages/PDAttributedLabel.h"
#include "Classes/contacts/CallNumHome.h"
#include "Classes/profile/ModifyNameCardView.h"
#include "Classes/profile/NameCardCells.h"
#include "Classes/root/RootAccess.h"
#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/SystemVersion.h"
#include "Classes/widgets/TWAppUtils.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableViewCell.h"

namespace murrex {

using namespace platform::ui;

namespace {

// These tags only have to differ from each other and from whatever else sits in the cell's content
// view, as cellForRow() looks the signature row's labels up by them.
constexpr int kPlaceholderTag = 998877;
constexpr int kSignTitleTag = 998878;
constexpr int kSignLabelTag = 998879;
const Color kGrey = Color::rgb(117, 117, 117);

// Cuts at every dash and keeps empty parts: "a-b" gives {a, b}, "a-" gives {a, ""}, and an empty
// text gives one empty part. A search that finds no dash is clamped to the text's size, so the
// last part runs to the end and start then lies past the size, which ends the loop.
std::vector<std::string> splitAtDash(const std::string& text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t dash = std::min(text.find('-', start), text.size());
        parts.push_back(text.substr(start, dash - start));
        start = dash + 1;
    }
    return parts;
}

bool filled(const std::optional<std::string>& value) { return value && !value->empty(); }

// The signature as the bubbles draw it: emoji codes become pictures.
Ref<PDAttributedLabel> signatureLabel(const std::string& sign)
{
    // The height starts at 0 and is read back from the frame after the builder has filled the
    // label; labelAutoresizeText() and cellForRow() both rely on that measured height.
    auto label = make<PDAttributedLabel>(Rect(90, 0, 210, 0));
    label->setNumberOfLines(0);
    auto& builder = KXBubbleData_Add::sharedInstance();
    builder.creatAttributedLabel(sign, *label, Font(15));
    builder.drawImage(*label, true);
    return label;
}

Ref<TableViewCell> valueCell(const std::string& title)
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Value1);
    cell->textLabel()->setText(title);
    cell->textLabel()->setFont(Font(15));
    cell->textLabel()->setTextColor(Color::rgb(107, 107, 107));
    cell->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
    cell->setSelectionStyle(TableViewCellSelectionStyle::Gray);
    return cell;
}

}

CompleteInfoView2::CompleteInfoView2()
{
    setTitle("完善资料");
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
}

CompleteInfoView2::~CompleteInfoView2()
{
    // The picker exists only once viewDidLoad() has run. It holds this screen as a bare delegate
    // pointer and is destroyed after this body, so the link is cut first.
    if (m_pickerBind)
        m_pickerBind->setDelegete(nullptr);
}

std::weak_ptr<CompleteInfoView2> CompleteInfoView2::weakSelf()
{
    // Needs the screen to be owned by a shared pointer already, so it cannot be used in the
    // constructor; viewDidLoad() is the earliest caller here.
    return std::static_pointer_cast<CompleteInfoView2>(shared_from_this());
}

std::optional<std::string> CompleteInfoView2::missingFieldMessage(const std::optional<std::string>& name,
    const std::optional<std::string>& birth, const std::optional<std::string>& loc, const std::optional<std::string>& sign)
{
    // Each later test overwrites the message of an earlier one, so with name and sign both missing
    // the user is asked for the sign. An empty string counts as missing just like nullopt, and
    // nullopt as result means all four hold text.
    std::optional<std::string> message;
    if (!filled(name))
        message = "请填写您的名字";
    if (!filled(birth))
        message = "请选择您的生日";
    if (!filled(loc))
        message = "请选择所在地";
    if (!filled(sign))
        message = "请填写您的签名";
    return message;
}

void CompleteInfoView2::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    const double W = root.bounds().width();
    // The table starts 64 points down, which leaves the top strip to the bar made below, as
    // viewWillAppear() hides the navigation controller's own.
    m_table = make<TableView>(Rect(0, 64, W, root.bounds().height() - 64));
    m_table->setAutoresizingMask(Autoresizing::FlexibleSize);
    m_table->setBackgroundColor(Color::clear());
    m_table->setTableHeaderView(make<View>(Rect(0, 0, W, 10)));
    auto footer = make<View>(Rect(0, 0, W, 61));
    auto complete = make<Button>(Rect(20, 20, W - 40, 41), ButtonType::Custom);
    complete->setTitle("完成");
    complete->titleLabel()->setFont(Font::boldSystemFont(17));
    complete->setTitleColor(Color::whiteColor());
    Image normal = Image::named("newfriend_accept_n.png");
    Image pressed = Image::named("newfriend_accept_h.png");
    complete->setBackgroundImage(AccountViews::stretchedAtHalf(normal));
    complete->setBackgroundImage(AccountViews::stretchedAtHalf(pressed), ControlState::Highlighted);
    // The button's handler holds the screen weakly; a strong pointer would form a cycle, since the
    // screen owns the table and, through its footer, the button.
    auto weak = weakSelf();
    complete->addTarget(this, ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto self = weak.lock())
            self->didComplete();
    });
    footer->addSubview(complete);
    m_table->setTableFooterView(footer);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    root.addSubview(m_table);
    m_nav2 = AccountViews::ownBar(*this);
    // Fills the values the rows show. The reload in viewWillAppear() then draws them, so the table
    // may be built before they are known.
    ElementInit();
}

void CompleteInfoView2::viewWillAppear(bool animated)
{
    if (auto* nav = navigationController())
        nav->setNavigationBarHidden(true, animated);
    m_table->reloadData();
}

void CompleteInfoView2::ElementInit()
{
    m_pickerBind = std::make_unique<PickerBind>();
    m_pickerBind->loadElement();
    m_pickerBind->setDelegete(this);
    m_pickerBind->showMessage = [](const std::string& text) { AccountRoot::ShowMessage(text); };
    // A key missing from the profile leaves its member as it was, nullopt on a new screen, and the
    // row then shows "未填写". The address is also split into the parts from which the city picker
    // starts.
    if (auto v = CompleteInfoView1::getMySelfInfo("username"))
        m_name = v;
    if (auto v = CompleteInfoView1::getMySelfInfo("birthday"))
        m_birth = v;
    if (auto v = CompleteInfoView1::getMySelfInfo("sign"))
        m_sign = v;
    if (auto v = CompleteInfoView1::getMySelfInfo("address")) {
        m_loc = v;
        m_locArr = splitAtDash(*v);
    } else {
        m_locArr.clear();
    }
}

// The row order is fixed and shared by cellForRow(), heightForRow() and selectRow(): 0 nickname, 1
// signature, 2 city, 3 birthday.
int CompleteInfoView2::numberOfRows(TableView&, int section) { return section == 0 ? 4 : 0; }

Ref<TableViewCell> CompleteInfoView2::cellForRow(TableView&, IndexPath indexPath)
{
    const int row = indexPath.row;
    if (row == 0) {
        // This cell is made once and kept, unlike the other rows, because a new one at each reload
        // would throw away the text being typed and the keyboard focus with it.
        if (!m_cellName) {
            m_cellName = make<NameCardCell4>();
            m_cellName->setSelectionStyle(TableViewCellSelectionStyle::None);
            m_cellName->setAccessoryType(TableViewCellAccessory::DisclosureIndicator);
            m_nameField = m_cellName->_textField();
            m_nameField->setReturnKeyType(ReturnKeyType::Done);
            m_nameField->setKeyboardType(KeyboardType::Default);
            m_nameField->setDelegate(this);
        }
        // The stored name is put in only while the field is empty, so a reload after a picker
        // choice does not overwrite what the user has typed.
        if (m_name && m_nameField->text().empty())
            m_nameField->setText(*m_name);
        return m_cellName;
    }
    if (row == 1) {
        auto cell = valueCell("");
        View* content = cell->contentView();
        // Drawn anew each time: never two signatures in the row.
        for (int tag : { kPlaceholderTag, kSignTitleTag, kSignLabelTag })
            if (View* old = content->viewWithTag(tag))
                old->removeFromSuperview();
        auto title = make<Label>(Rect(15, 9, 60, 24));
        title->setTag(kSignTitleTag);
        title->setText("个性签名");
        title->setTextAlignment(TextAlignment::Right);
        title->setFont(Font(15));
        title->setTextColor(Color::rgb(107, 107, 107));
        content->addSubview(title);
        if (filled(m_sign)) {
            auto label = signatureLabel(*m_sign);
            label->setTag(kSignLabelTag);
            // The label comes back already measured; only its height is used further, while its
            // place and width are set anew below.
            Rect f = label->frame();
            // One line sits on the title's baseline (an emoji picture makes
            // its line taller, and centred it would sink below the title);
            // more lines stand centred in the row.
            double top = label->lineCount() <= 1 ? topOnBaselineOf(*title, *label) : (m_cellSignHight - f.height()) / 2;
            label->setFrame(Rect(90, top, 200, f.height()));
            content->addSubview(label);
        } else {
            auto placeholder = make<Label>(Rect(90, 9, 200, 24));
            placeholder->setTag(kPlaceholderTag);
            placeholder->setText("未填写");
            placeholder->setFont(Font(15));
            placeholder->setTextColor(kGrey);
            content->addSubview(placeholder);
        }
        return cell;
    }
    auto cell = valueCell("");
    View* content = cell->contentView();
    // The titles end where the nickname's and the signature's do.
    auto title = make<Label>(Rect(15, 9, 60, 24));
    title->setText(row == 2 ? "城市" : "生日");
    title->setTextAlignment(TextAlignment::Right);
    title->setFont(Font(15));
    title->setTextColor(Color::rgb(107, 107, 107));
    content->addSubview(title);
    const std::optional<std::string>& value = row == 2 ? m_loc : m_birth;
    // Only the picker's starting parts change here, not m_loc: the row still shows "未填写" and
    // didComplete() still asks for a city until the user has chosen one. A filled address skips
    // the lookup, so the number's region does not replace its parts.
    if (row == 2 && !filled(m_loc)) {
        // The own number's region becomes the picker's first choice.
        std::string account = currentCredentials().account;
        if (auto* home = CallNumHome::shared(); home && !account.empty()) {
            std::string region = home->GetAddressOfChinaMobileNumber(account);
            if (!region.empty())
                m_locArr = splitAtDash(region);
        }
    }
    auto shown = make<Label>(Rect(90, 9, 200, 24));
    shown->setFont(Font(15));
    shown->setText(filled(value) ? *value : "未填写");
    shown->setTextColor(filled(value) ? Color::black() : kGrey);
    content->addSubview(shown);
    return cell;
}

double CompleteInfoView2::labelAutoresizeText()
{
    // Builds a label only to measure it. The row is the text plus 10 points, but at least 44: a
    // text 54 high gives 64, and one 30 high stays at 44. The result is kept because cellForRow()
    // centres longer signatures by it: (64 - 54) / 2 puts the first one at 5. The height must
    // therefore be asked again whenever the signature changes, which reloadData() brings about.
    double height = 44;
    if (filled(m_sign))
        height = std::max(44.0, signatureLabel(*m_sign)->frame().height() + 10);
    m_cellSignHight = height;
    return height;
}

double CompleteInfoView2::heightForRow(TableView&, IndexPath indexPath)
{
    return indexPath.row == 1 ? labelAutoresizeText() : 44;
}

void CompleteInfoView2::didSelectRow(TableView& table, IndexPath indexPath)
{
    // The highlight is taken off at once, since the row opens an editor and keeps no selected
    // state.
    table.deselectRow(indexPath, true);
    selectRow(indexPath.row);
}

// Row 0 has no branch, as its text is edited in the cell itself. The other rows first call
// takeName(), which stores the nickname and drops the keyboard before something else covers the
// table.
void CompleteInfoView2::selectRow(int row)
{
    if (row == 1) {
        takeName();
        auto editor = make<ModifyNameCardView>();
        editor->set_initVal(m_sign.value_or(""));
        editor->setCallFrom(1);
        // The editor is told how many characters are still free, not the limit itself. The count
        // comes from its own countOf(), so that both numbers use the same measure.
        editor->setEnterNumber(ModifyNameCardView::kLimit - editor->countOf(m_sign.value_or("")));
        editor->setDelegete(std::static_pointer_cast<CompleteInfoView2>(ref()));
        if (auto* nav = navigationController())
            nav->pushViewController(editor, true);
    } else if (row == 2) {
        takeName();
        // An address present but empty, or no region to start from.
        if ((m_loc && m_loc->empty()) || m_locArr.size() < 2)
            m_locArr = { "北京", "东城" };
        showPicker(2, std::nullopt, m_locArr);
    } else if (row == 3) {
        takeName();
        showPicker(1, m_birth.value_or(""), {});
    }
}

// From iOS 8 on in an alert controller that the root presents, before in
// an action sheet in this screen; the choice comes back as text.
void CompleteInfoView2::showPicker(int kind, const std::optional<std::string>& value, const std::vector<std::string>& location)
{
    // Kind 1 asks for the birthday and uses value, kind 2 for the city and uses location; the
    // caller leaves the other one empty. Both ways of showing the picker report through
    // pickerBindReturnModifyString().
    if (!isIOS8OrLater()) {
        m_pickerBind->playActionSheet(kind, value, location, 1);
        return;
    }
    ViewController* presenter = rootPresenter();
    // Without a root presenter the screen presents the picker itself.
    m_pickerBind->playActionSheetViewController(presenter ? *presenter : *this, kind, value, location, 1);
}

void CompleteInfoView2::signModifyReturnString(const std::string& text)
{
    // An empty text is stored as well: the row goes back to its placeholder and didComplete() will
    // ask for a signature. The reload also recomputes the row's height.
    m_sign = text;
    m_table->reloadData();
}

void CompleteInfoView2::pickerBindshowActionSheet(ActionSheet& sheet) { sheet.showInView(view()); }

void CompleteInfoView2::pickerBindReturnModifyString(const std::string& text, const std::string& type)
{
    // The type names which value was picked; a type other than these two changes nothing, and the
    // table is merely redrawn.
    if (type == "birth")
        m_birth = text;
    else if (type == "location")
        m_loc = text;
    m_table->reloadData();
}

void CompleteInfoView2::takeName()
{
    // The field is null until the table has asked for row 0, and m_name then keeps the value from
    // the profile. The text is read before the focus is given up.
    if (m_nameField) {
        m_name = m_nameField->text();
        m_nameField->resignFirstResponder();
    }
}

bool CompleteInfoView2::textFieldShouldReturn(TextField& field)
{
    m_name = field.text();
    field.resignFirstResponder();
    return true;
}

void CompleteInfoView2::textFieldDidEndEditing(TextField& field) { m_name = field.text(); }

// Dragging the table counts as leaving the nickname field: the text is stored and the keyboard
// goes away.
void CompleteInfoView2::scrollViewDidEndDragging(ScrollView&, bool) { takeName(); }

void CompleteInfoView2::didComplete()
{
    // Without this, a nickname still being typed when "完成" is tapped would be checked and sent in
    // its older state.
    takeName();
    if (auto message = missingFieldMessage(m_name, m_birth, m_loc, m_sign)) {
        AccountRoot::ShowMessage(*message);
        return;
    }
    QHProgressHUD::shareInstance().showWating(*view(), "正在完善个人资料");
    // Credentials and fields are copied into the request, so it needs nothing from the screen
    // while it runs. The optionals may be dereferenced here only because the check above returned
    // for every missing one.
    AccountCredentials credentials = currentCredentials();
    std::vector<std::pair<std::string, std::string>> fields { { "data[address]", *m_loc }, { "data[birthday]", *m_birth },
        { "data[truename]", *m_name }, { "data[sign]", *m_sign } };
    auto weak = weakSelf();
    // The account is taken when the request is sent, not when the reply comes, so the reply stays
    // tied to the one who asked. The reply locks the screen for the length of its handler, which
    // keeps the object alive while updateUseInfoSuccees() pops it.
    AccountTask::run<return_val>("complete-profile", [credentials, fields] {
        return AccountRequests::updateProfileFields(credentials.account, credentials.password, fields);
    }, [weak, account = platform::UserHandle::current()](return_val reply) {
        auto self = weak.lock();
        if (!self)
            return;
        if (reply.ret == 0)
            self->updateUseInfoSuccees(account);
        else
            self->updateUseInfoFail();
    });
}

void CompleteInfoView2::updateUseInfoFail()
{
    // Values and screen stay as they are, so the user can tap "完成" again without typing anything
    // anew.
    QHProgressHUD::shareInstance().showFailWithMessage("进入场景失败，请重试");
}

void CompleteInfoView2::updateUseInfoSuccees(const platform::UserHandle& account)
{
    // The profile is the asking account's: nothing of it reaches another.
    const bool kept = account.write("the completed profile", [&] {
        Dictionary profile = currentUserProfile();
        profile["username"] = platform::PlistValue(m_nameField ? m_nameField->text() : m_name.value_or(""));
        profile["birthday"] = platform::PlistValue(m_birth.value_or(""));
        profile["address"] = platform::PlistValue(m_loc.value_or(""));
        profile["sign"] = platform::PlistValue(m_sign.value_or(""));
        profile["verified"] = platform::PlistValue(std::string("1"));
        saveCurrentUserInfo(profile, account);
        if (m_comeFromTureHeart)
            account.setDefault(kUserIsCompleteInfo, platform::PlistValue(std::string("1")));
        return true;
    });
    if (!kept)
        return;
    std::string loc = m_loc.value_or("");
    // Splits at the first dash only, unlike splitAtDash(): "a-b-c" becomes {a, b-c} here and three
    // parts there. Without a dash the whole text is the single part.
    if (auto dash = loc.find('-'); dash != std::string::npos)
        m_locArr = { loc.substr(0, dash), loc.substr(dash + 1) };
    else
        m_locArr = { loc };
    QHProgressHUD::shareInstance().hide(false);
    // This screen and step 1 under it.
    auto& hooks = accountHooks();
    // Read before the loop, because after the first pop this screen may no longer belong to a
    // navigation controller. A PopView hook replaces the plain pop in both rounds; the plain pops
    // are not animated, so the second does not run into a transition of the first.
    NavigationController* nav = navigationController();
    for (int i = 0; i < 2; ++i) {
        if (hooks.PopView)
            hooks.PopView();
        else if (nav)
            nav->popViewController(false);
    }
}

// Leaves without writing to the profile; what was entered here is lost unless "完成" went through.
// The hook, where set, closes the screen in place of the navigation controller.
void CompleteInfoView2::onGoBack()
{
    if (m_nameField)
        m_nameField->resignFirstResponder();
    if (auto& hide = accountHooks().HideCompleteInfoView2)
        hide();
    else if (auto* nav = navigationController())
        nav->popViewController(true);
}

}
