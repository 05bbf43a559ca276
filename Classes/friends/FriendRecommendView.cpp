// SMS invitations.
#include "Classes/friends/FriendRecommendView.h"

#include "Classes/friends/FriendList.h"
#include "Classes/friends/FriendsScreenBar.h"
#include "Classes/friends/FriendsNotificationNames.h"
#include "Classes/friends/FriendsSections.h"
#include "Classes/friends/FriendsWebApi.h"
#include "Classes/common/ServiceConfig.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/Base64.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/device/SmsComposer.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cctype>

namespace murrex {

using namespace platform::ui;

// Gives one row per number that can be invited, not per contact; an own account that is no mobile
// number gets an empty list. Rows go in at the front, so the list is in reverse of the contacts:
// Ann then Bob come out as Bob, Ann. sortByName, mySearchAction and SelectAllAction each reverse
// it again, and so must other code that wants address-book order.
std::vector<InviteContact> buildInviteList(const std::vector<std::pair<std::string, std::vector<std::string>>>& contacts,
    FriendList& roster, const std::string& ownAccount)
{
    std::vector<InviteContact> list;
    if (!isMobileNumber(ownAccount))
        return list;
    for (const auto& [name, numbers] : contacts) {
        // A number shared by two contacts keeps the later one's name: the earlier row goes before
        // the new one is added.
        std::erase_if(list, [&](const InviteContact& row) { return std::find(numbers.begin(), numbers.end(), row.number) != numbers.end(); });
        for (const auto& number : numbers) {
            // A number the roster knows is left out, whether its record is a friend or a stranger.
            if (number.empty() || !isMobileNumber(number) || roster.FindFriendByPhoneNumber(number.c_str()))
                continue;
            list.insert(list.begin(), InviteContact { name, number, false });
        }
    }
    return list;
}

std::string invitationText(const std::string& ownAccount)
{
    return smsInvitationText(ownAccount);
}

FriendRecommendView::FriendRecommendView(FriendList& roster)
    : m_roster(roster)
{
    // A key's position is the table's section number: 0 is the search key, 1 to 26 are A to Z, 27
    // is #. The table methods index m_keys with it.
    m_keys.push_back(kIndexSearchKey);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        m_keys.emplace_back(1, letter);
    m_keys.emplace_back("#");
}

void FriendRecommendView::loadView()
{
    auto root = make<View>(Rect { 0, 0, 320, 568 });
    TWAppUtils::setViewBackgroundColor(*root);
    setView(root);
}

void FriendRecommendView::viewDidLoad()
{
    // Leaving drops the picks in both places that hold them, m_listForSMS and the rows' flags,
    // before the host is told; clearing one alone would show marks for numbers that are not sent,
    // or the reverse.
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] {
        m_listForSMS.clear();
        for (auto& row : m_contacts)
            row.selected = false;
        m_selectAll = false;
        if (onGoBack)
            onGoBack();
    });
    NavigationActionGenerate::setRightButtonForNavagationItem(navigationItem(), "分享", [this] { gotoSMSUI(); });
    m_selectAllButton = make<Button>(Rect { 0, 0, 82, 32 });
    m_selectAllButton->setTitle("全选");
    m_selectAllButton->titleLabel()->setFont(Font::boldSystemFont(14));
    m_selectAllButton->setTitleColor(Color::whiteColor());
    m_selectAllButton->setBorderWidth(1);
    m_selectAllButton->setBorderColor(Color::whiteColor().withAlpha(0.6));
    m_selectAllButton->setCornerRadius(4);
    m_selectAllButton->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { SelectAllAction(); });
    navigationItem().setTitleView(m_selectAllButton);
    Rect bounds = view()->bounds();
    m_table = make<TableView>(Rect { 0, kScreenBarHeight, bounds.width(), bounds.height() - kScreenBarHeight });
    m_table->setAutoresizingMask(Autoresizing::FlexibleSize);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setSectionIndexColor(Color::rgb(18, 96, 230));
    // The header: the "+" for a number typed by hand, then the search bar.
    Color grey = Color::rgb(235, 236, 237);
    auto header = make<View>(Rect { 0, 0, bounds.width(), 44 });
    header->setBackgroundColor(grey);
    auto add = make<Button>(Rect { 0, 0, 50, 44 });
    add->setImage(Image::named("shareMurrex_h.png"));
    add->setImage(Image::named("shareMurrex_n.png"), ControlState::Highlighted);
    add->setAccessibilityLabel("+");
    add->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { addNumToListClick(); });
    header->addSubview(add);
    m_searchBar = make<SearchBar>(Rect { 40, 0, bounds.width() - 40, 44 });
    m_searchBar->setBackgroundImage(Image::filled({ 4, 4 }, grey));
    m_searchBar->setDelegate(this);
    m_searchBar->setPlaceholder("共有" + std::to_string(m_contacts.size()) + "个联系人可分享");
    header->addSubview(m_searchBar);
    auto line = make<View>(Rect { 0, 43, bounds.width(), 1 });
    line->setBackgroundColor(Color::separator());
    header->addSubview(line);
    m_table->setTableHeaderView(header);
    view()->addSubview(m_table);
    placeScreenBar(*this);
    // UpdateIPhoneContacts rebuilds the rows without touching the table, hence the reload.
    m_observers.observe(FriendsNotificationNames::ContactsFromList, [this](const platform::Notification&) {
        UpdateIPhoneContacts();
        m_table->reloadData();
    });
}

void FriendRecommendView::InitUI(int listType)
{
    m_fromPayView = listType;
    UpdateIPhoneContacts();
    // Set to true so that SelectAllAction, which flips it, ends with nothing picked; the call also
    // resets the caption and reloads the table. This works before the view is loaded, as the
    // widgets are checked for null.
    m_selectAll = true;
    SelectAllAction();
}

void FriendRecommendView::UpdateIPhoneContacts()
{
    std::string own;
    {
        std::lock_guard lock(globalSettingsMutex());
        own = fixedString(g_settings.account);
    }
    // Replaces the rows, numbers typed by hand included. m_sections and searchResults hold indexes
    // into m_contacts, so both must be renewed before the table asks for rows again.
    m_contacts = buildInviteList(contactsSource ? contactsSource() : std::vector<std::pair<std::string, std::vector<std::string>>> {},
        m_roster, own);
    // A rebuilt list starts unpicked, and so do the picks kept for it.
    m_listForSMS.clear();
    sortByName();
    bShowSearch = false;
    searchResults.clear();
    if (m_searchBar)
        m_searchBar->setPlaceholder("共有" + std::to_string(m_contacts.size()) + "个联系人可分享");
}

void FriendRecommendView::sortByName()
{
    m_sections.clear();
    for (size_t i = 0; i < m_contacts.size(); ++i) {
        // Hand-typed numbers go to section 0; a name for which no key is found goes under A.
        std::string key = m_contacts[i].byHand ? std::string(kIndexSearchKey) : friendSectionKey(m_contacts[i].name);
        if (key.empty())
            key = "A";
        auto& rows = m_sections[key];
        // Front insertion undoes the reversal of buildInviteList, so a section shows its contacts
        // in address-book order, and a number typed later stands above an earlier one.
        rows.insert(rows.begin(), i);
    }
}

int FriendRecommendView::numberOfRows(TableView&, int section)
{
    // A search shows one flat list, so the section number is ignored.
    if (bShowSearch)
        return static_cast<int>(searchResults.size());
    auto it = m_sections.find(m_keys[static_cast<size_t>(section)]);
    return it == m_sections.end() ? 0 : static_cast<int>(it->second.size());
}

// The pointer leads into m_contacts and is good only until that vector grows or is replaced. Null
// stands for a position the current list does not have, which callers must expect.
InviteContact* FriendRecommendView::rowAt(IndexPath indexPath)
{
    if (bShowSearch) {
        if (indexPath.row < 0 || indexPath.row >= static_cast<int>(searchResults.size()))
            return nullptr;
        return &m_contacts[searchResults[static_cast<size_t>(indexPath.row)]];
    }
    auto it = m_sections.find(m_keys[static_cast<size_t>(indexPath.section)]);
    if (it == m_sections.end() || indexPath.row >= static_cast<int>(it->second.size()))
        return nullptr;
    return &m_contacts[it->second[static_cast<size_t>(indexPath.row)]];
}

Ref<TableViewCell> FriendRecommendView::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = make<TableViewCell>(TableViewCellStyle::Default, "_RecommendCelll_");
    InviteContact* row = rowAt(indexPath);
    if (!row)
        return cell;
    auto name = make<Label>(Rect { 15, 4, 220, 20 });
    name->setText(row->name);
    name->setFont(Font::systemFont(16));
    cell->contentView()->addSubview(name);
    auto number = make<Label>(Rect { 15, 24, 220, 18 });
    number->setText(row->number);
    number->setFont(Font::systemFont(13));
    number->setTextColor(Color::hex(0x6a6a6a));
    cell->contentView()->addSubview(number);
    auto mark = make<ImageView>(Rect { 264, 11, 24, 24 });
    mark->setImage(Image::named(row->selected ? "select_me.png" : "select_me_no.png"));
    cell->contentView()->addSubview(mark);
    return cell;
}

double FriendRecommendView::heightForHeader(TableView& table, int section)
{
    // No header for a search, for the hand-typed section and for letters without contacts; 18
    // points otherwise.
    return bShowSearch || section == 0 || numberOfRows(table, section) == 0 ? 0 : 18;
}

Ref<View> FriendRecommendView::viewForHeader(TableView& table, int section)
{
    auto header = make<View>(Rect { 0, 0, table.bounds().width(), heightForHeader(table, section) });
    if (header->bounds().height() == 0)
        return header;
    header->setBackgroundColor(Color::rgb(235, 235, 235, 0.96));
    auto label = make<Label>(header->bounds());
    label->setText("  " + m_keys[static_cast<size_t>(section)]);
    label->setFont(Font::systemFont(14));
    label->setTextColor(Color::rgb(104, 104, 104));
    header->addSubview(label);
    return header;
}

std::vector<std::string> FriendRecommendView::sectionIndexTitles(TableView&)
{
    // Hidden during typing and while results show, since the letters stand for sections the flat
    // list lacks. Otherwise there is one title per key in the same order, so that a title's
    // position matches its section; the magnifier replaces the first in the copy alone.
    if (bSearchBarFocused || bShowSearch)
        return {};
    std::vector<std::string> titles = m_keys;
    titles.front() = "🔍";
    return titles;
}

void FriendRecommendView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, false);
    // dropFocus may reload the table, but it leaves bShowSearch and the rows alone, so indexPath
    // still names the tapped row.
    dropFocus();
    if (InviteContact* row = rowAt(indexPath))
        toggle(row->number);
}

// Keeps the row's flag and m_listForSMS in step; picks are listed in the order they were tapped.
// The argument may refer to the string inside a row of m_contacts, so that vector must not grow or
// be reordered in here.
void FriendRecommendView::toggle(const std::string& number)
{
    for (auto& row : m_contacts) {
        if (row.number != number)
            continue;
        row.selected = !row.selected;
        if (row.selected)
            m_listForSMS.push_back(number);
        else
            std::erase(m_listForSMS, number);
        break;
    }
    if (m_table)
        m_table->reloadData();
}

void FriendRecommendView::SelectAllAction()
{
    m_selectAll = !m_selectAll;
    // Acts on all contacts, even during a search. The list is emptied first so that earlier picks
    // are not doubled, and the rows are walked backwards to give the numbers in address-book
    // order.
    m_listForSMS.clear();
    for (auto it = m_contacts.rbegin(); it != m_contacts.rend(); ++it) {
        it->selected = m_selectAll;
        if (m_selectAll && !it->number.empty())
            m_listForSMS.push_back(it->number);
    }
    if (m_selectAllButton)
        m_selectAllButton->setTitle(m_selectAll ? "取消全选" : "全选");
    if (m_table)
        m_table->reloadData();
}

// ---- search

void FriendRecommendView::dropFocus()
{
    // Each drag and row tap comes through here; the early return spares a reload when the bar has
    // no focus.
    if (!bSearchBarFocused)
        return;
    bSearchBarFocused = false;
    if (m_searchBar)
        m_searchBar->resignFirstResponder();
    if (m_table)
        m_table->reloadData();
}

void FriendRecommendView::scrollViewWillBeginDragging(ScrollView&)
{
    dropFocus();
}

void FriendRecommendView::mySearchAction(const std::string& text)
{
    auto lower = [](std::string s) {
        // tolower is undefined for negative values other than EOF, so bytes above 127, as in
        // Chinese names, go through unsigned char.
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return s;
    };
    std::string wanted = lower(text);
    searchResults.clear();
    for (size_t i = 0; i < m_contacts.size(); ++i) {
        // Matches any part of the name or number. An empty text is found in every string, so it
        // would list all rows.
        if (lower(m_contacts[i].name).find(wanted) != std::string::npos || lower(m_contacts[i].number).find(wanted) != std::string::npos)
            searchResults.insert(searchResults.begin(), i);
    }
}

std::vector<std::string> FriendRecommendView::searchResultNumbers() const
{
    std::vector<std::string> numbers;
    for (size_t i : searchResults)
        numbers.push_back(m_contacts[i].number);
    return numbers;
}

void FriendRecommendView::searchBarTextDidBeginEditing(SearchBar&)
{
    bSearchBarFocused = true;
    if (m_table)
        m_table->reloadData();
}

void FriendRecommendView::searchBarTextDidChange(SearchBar& bar, const std::string& text)
{
    // Emptied text brings the sections back; a text with no match shows an empty list.
    if (text.empty()) {
        bShowSearch = false;
    } else {
        bar.setShowsCancelButton(true, true);
        mySearchAction(text);
        bShowSearch = true;
    }
    if (m_table)
        m_table->reloadData();
}

void FriendRecommendView::searchBarSearchButtonClicked(SearchBar& bar)
{
    bar.resignFirstResponder();
    bSearchBarFocused = false;
    std::string text = bar.text();
    mySearchAction(text);
    // With no match bShowSearch stays as it was and the message names the text.
    if (searchResults.empty()) {
        if (showMessage)
            showMessage("未找到于\"" + text + "\"相关的记录");
    } else {
        bShowSearch = true;
    }
    if (m_table)
        m_table->reloadData();
}

// Picks made among the results remain, since they live in m_contacts and m_listForSMS.
void FriendRecommendView::searchBarCancelButtonClicked(SearchBar& bar)
{
    bSearchBarFocused = false;
    bShowSearch = false;
    bar.setText("");
    bar.resignFirstResponder();
    bar.setShowsCancelButton(false, true);
    if (m_table)
        m_table->reloadData();
}

// ---- numbers typed by hand

void FriendRecommendView::addNumToListClick()
{
    auto prompt = make<AlertView>("请输入朋友的电话号码", "", nullptr, "取消", std::vector<std::string> { "确定" });
    prompt->setAlertViewStyle(AlertViewStyle::PlainTextInput);
    if (TextField* field = prompt->textFieldAtIndex(0)) {
        field->setPlaceholder("电话号码");
        field->setKeyboardType(KeyboardType::NumberPad);
    }
    std::weak_ptr<FriendRecommendView> weak = std::static_pointer_cast<FriendRecommendView>(ref());
    // The prompt is captured as a bare pointer: it stores this callback itself, and a strong
    // reference would keep it alive forever. The weak pointer covers a screen closed while the
    // prompt is up.
    prompt->onClick = [weak, prompt = prompt.get()](int index) {
        auto self = weak.lock();
        if (!self || prompt->buttonTitleAtIndex(index) != "确定")
            return;
        TextField* field = prompt->textFieldAtIndex(0);
        self->addNumber(field ? field->text() : std::string());
    };
    prompt->show();
}

bool FriendRecommendView::addNumber(const std::string& number)
{
    if (!isMobileNumber(number)) {
        if (showMessage)
            showMessage("请输入正确的手机号码");
        return false;
    }
    if (std::any_of(m_contacts.begin(), m_contacts.end(), [&](const InviteContact& row) { return row.number == number; })) {
        if (showMessage)
            showMessage("你输入的手机号码已经存在");
        return false;
    }
    // Listed first under the index's search key, not picked yet.
    m_contacts.push_back({ number, number, false, true });
    // Appending left the indexes in searchResults valid; only the sections need rebuilding.
    sortByName();
    if (m_table)
        m_table->reloadData();
    return true;
}

void FriendRecommendView::gotoSMSUI()
{
    auto& composer = platform::SmsComposer::shared();
    if (!composer.canSendText()) {
        if (showMessage)
            showMessage("您的手机型号不支持此功能。");
        return;
    }
    std::string own;
    {
        std::lock_guard lock(globalSettingsMutex());
        own = fixedString(g_settings.account);
    }
    // Copied, as the picks may change while the composer is open. The callback does not capture
    // the screen, so it can run after the screen is gone.
    std::vector<std::string> numbers = m_listForSMS;
    int fromPayView = m_fromPayView;
    composer.present({ numbers, invitationText(own) }, [numbers, fromPayView](platform::SmsResult result) {
        // A cancelled message reports nothing; a failed one is reported for each number with sent
        // as false.
        if (result == platform::SmsResult::Cancelled)
            return;
        bool sent = result == platform::SmsResult::Sent;
        for (const auto& number : numbers) {
            // currentCredentials runs here, when the job is queued, so each report carries the
            // account of this moment even if another signs in before the worker gets to it.
            platform::DispatchQueue::global().async([number, fromPayView, sent, credentials = currentCredentials()] {
                CarriedCredentials carried(credentials);
                reportInvitation(number, fromPayView != 0, sent);
            });
        }
    });
}

}
