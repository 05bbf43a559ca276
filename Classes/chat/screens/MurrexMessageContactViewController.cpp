// The phone-contact recipient picker.
#include "Classes/chat/screens/MurrexMessageContactViewController.h"

#include "Classes/chat/screens/MurrexSystemSmsOperate.h"
#include "Classes/chat/screens/SMSScreensHooks.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/webapi/HanziInitial.h"
#include "Classes/webapi/PhoneNumber.h"
#include "Classes/widgets/AlertPanel.h"
#include "Classes/widgets/CustomLabel.h"
#include "Classes/widgets/KeywordHighlight.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Unicode.h"

#include <algorithm>
#include <chrono>

namespace murrex {

using namespace platform::ui;

namespace {

// Only the letters A to Z are folded, so "BOB" matches "bob". The bytes of a Chinese character lie
// outside that range and must match exactly. An empty needle matches every text.
bool containsIgnoringAsciiCase(std::string_view text, std::string_view needle)
{
    if (needle.empty())
        return true;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    auto it = std::search(text.begin(), text.end(), needle.begin(), needle.end(), [&](char a, char b) { return lower(a) == lower(b); });
    return it != text.end();
}

// rowsOf returns a reference, so a key without rows needs an empty list that outlives the call.
const std::vector<ShareAndNewSmsInfo*> kNoRows;

}

void MurrexSendMessageOperate::sendSMSWithContactPhoneNumberString(const std::string& numbers)
{
    MurrexSystemSmsOperate::sharedInstance().ChooseSmsMode(numbers);
}

MurrexMessageContactViewController::MurrexMessageContactViewController()
{
    // The position of a key here is its section number in the table: the search symbol is section
    // 0, "A" is 1, "Z" is 26 and "#" is 27. The section methods index _keys directly, so a change
    // of order moves the sections with it.
    _keys.push_back(kSearchKey);
    for (char c = 'A'; c <= 'Z'; ++c)
        _keys.emplace_back(1, c);
    _keys.emplace_back("#");
}

void MurrexMessageContactViewController::loadView()
{
    setView(make<View>(Screen::main().bounds()));
}

void MurrexMessageContactViewController::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    _tableView = make<TableView>(root.bounds());
    _tableView->setAutoresizingMask(Autoresizing::FlexibleSize);
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setSectionIndexColor(Color::rgb(18, 96, 230));
    _tableView->registerCell("SimpleIndeixxx", [] { return make<TableViewCell>(TableViewCellStyle::Default, "SimpleIndeixxx"); });
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    root.addSubview(_tableView);
    searchWithSearchString("");
    UpdateIPhoneContacts();
    // The flag is stored before the half-second wait, so the hint counts as shown even if the
    // picker goes away before the timer fires.
    if (g_settings.messageContactsTipShown == 0) {
        updateGlobalSettings([](GlobalSettingsRecord& record) { record.messageContactsTipShown = 1; });
        m_hintTimer = platform::RunLoop::main().runAfter(std::chrono::milliseconds(500), [this] { ShowTipClick(); });
    }
}

void MurrexMessageContactViewController::ShowTipClick()
{
    View& root = *view();
    auto hint = make<HintPanel>(Rect(0, root.bounds().height() - 70, 320, 70));
    // It stays at the bottom as the composer moves the list down under a
    // second line of numbers.
    hint->setAutoresizingMask(Autoresizing::FlexibleTopMargin);
    hint->SetHintText(kHintText, HintPanel::kCreateMsgView);
    root.addSubview(hint);
}

// Works on the UTF-8 bytes of the first character only. "bob" gives "B" at once; other text is
// decoded to one UTF-16 unit and looked up by hanziInitialLetter. The result is a single letter A
// to Z or "#", so it always equals one of the keys after the search symbol.
std::string MurrexMessageContactViewController::keyOfName(std::string_view name)
{
    if (name.empty())
        return "A";
    unsigned char first = static_cast<unsigned char>(name[0]);
    if ((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))
        return std::string(1, static_cast<char>(std::toupper(first)));
    std::u16string units;
    // Counts the continuation bytes that really follow the first byte. The length tests below rely
    // on it, so a name cut off inside a character is not read past its end.
    size_t end = 1;
    while (end < name.size() && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        ++end;
    std::string firstChar(name.substr(0, end));
    // The first UTF-16 unit of the first character.
    char16_t unit = 0;
    if (first < 0x80) {
        unit = first;
    } else if ((first & 0xE0) == 0xC0 && end >= 2) {
        unit = static_cast<char16_t>(((first & 0x1F) << 6) | (name[1] & 0x3F));
    } else if ((first & 0xF0) == 0xE0 && end >= 3) {
        // For example the bytes E5 BC A0 give 5 << 12, 3C << 6 and 20, together the unit 5F20.
        unit = static_cast<char16_t>(((first & 0x0F) << 12) | ((name[1] & 0x3F) << 6) | (name[2] & 0x3F));
    }
    // The unit is still 0 for a four-byte character or a broken sequence, and such names go under
    // "#" without a lookup.
    char letter = unit ? hanziInitialLetter(unit) : '#';
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter >= 'A' && letter <= 'Z')
        return std::string(1, letter);
    return "#";
}

void MurrexMessageContactViewController::UpdateIPhoneContacts()
{
    // m_records owns the rows and the other lists hold plain pointers into it, so they have to be
    // emptied together with it. _tableContents follows in SortByName, before the table reloads.
    // Ticks live in the records and are lost here.
    m_records.clear();
    _iphoneContacts.clear();
    _listForSMS.clear();
    _searchResults.clear();
    const auto& hooks = smsScreensHooks();
    std::vector<SmsContact> book = hooks.addressBook ? hooks.addressBook() : std::vector<SmsContact> {};
    for (const auto& contact : book) {
        // One row is made for each mobile number, so a contact with two of them appears twice and
        // each can be ticked by itself. Other numbers are dropped, and a contact left with none
        // gets no row.
        for (const auto& number : contact.numbers) {
            if (!isMobileNumber(number))
                continue;
            auto record = std::make_unique<ShareAndNewSmsInfo>();
            setFixedText(record->name, contact.name);
            setFixedText(record->number, number);
            // Inserting at the front reverses the address-book order. The pointer is taken before
            // the move and stays good, since moving the unique_ptr does not move the record.
            _iphoneContacts.insert(_iphoneContacts.begin(), record.get());
            m_records.push_back(std::move(record));
        }
    }
    SortByName();
    if (_tableView)
        _tableView->reloadData();
}

// Groups the rows by key rather than ordering them by name: within a section they keep the order
// of _iphoneContacts. The loop starts at 1 because section 0 is the search symbol and holds no
// rows. Keys without rows get no entry in the map.
void MurrexMessageContactViewController::SortByName()
{
    _tableContents.clear();
    for (size_t k = 1; k < _keys.size(); ++k) {
        const std::string& key = _keys[k];
        for (ShareAndNewSmsInfo* row : _iphoneContacts) {
            if (keyOfName(fixedText(row->name)) == key)
                _tableContents[key].push_back(row);
        }
    }
}

const std::vector<ShareAndNewSmsInfo*>& MurrexMessageContactViewController::rowsOf(const std::string& key) const
{
    auto it = _tableContents.find(key);
    return it == _tableContents.end() ? kNoRows : it->second;
}

void MurrexMessageContactViewController::searchWithSearchString(const std::string& text)
{
    if (text.empty()) {
        // Old results may stay in _searchResults, as they are read for the table only while
        // _bShowSearch is set.
        _bShowSearch = false;
        _searchString.clear();
    } else {
        _bShowSearch = true;
        _searchString = text;
        _searchResults.clear();
        for (ShareAndNewSmsInfo* row : _iphoneContacts) {
            // Name or number may match, anywhere in the text. Front insertion undoes the reversal
            // made on loading: a book a, b, c is held as c, b, a and found as a, b, c.
            if (containsIgnoringAsciiCase(fixedText(row->name), text) || containsIgnoringAsciiCase(fixedText(row->number), text))
                _searchResults.insert(_searchResults.begin(), row);
        }
    }
    if (_tableView)
        _tableView->reloadData();
}

int MurrexMessageContactViewController::numberOfSections(TableView&)
{
    return _bShowSearch ? 1 : static_cast<int>(_keys.size());
}

int MurrexMessageContactViewController::numberOfRows(TableView&, int section)
{
    if (_bShowSearch)
        return static_cast<int>(_searchResults.size());
    if (section < 0 || static_cast<size_t>(section) >= _keys.size())
        return 0;
    return static_cast<int>(rowsOf(_keys[static_cast<size_t>(section)]).size());
}

// Finds the record behind a table position in whichever list is showing, and gives null for a row
// out of range. Outside a search the section must be a valid index into _keys; during one it is
// ignored.
ShareAndNewSmsInfo* MurrexMessageContactViewController::rowAt(IndexPath path) const
{
    const auto& rows = _bShowSearch ? _searchResults : rowsOf(_keys[static_cast<size_t>(path.section)]);
    if (path.row < 0 || static_cast<size_t>(path.row) >= rows.size())
        return nullptr;
    return rows[static_cast<size_t>(path.row)];
}

Ref<TableViewCell> MurrexMessageContactViewController::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = table.dequeueReusableCell("SimpleIndeixxx");
    // A reused cell still carries the labels and tick of its former row. The loop runs over a copy
    // of the subview list because each removal changes the original.
    for (auto& sub : std::vector<Ref<View>>(cell->contentView()->subviews()))
        sub->removeFromSuperview();
    cell->contentView()->setBackgroundColor(Color::clear());
    cell->setBackgroundColor(Color::whiteColor());
    ShareAndNewSmsInfo* row = rowAt(indexPath);
    if (!row)
        return cell;
    auto label = [&](Rect frame, const Font& font, const Color& color, const std::string& text, TextAlignment align) {
        auto l = make<CustomLabel>(frame);
        l->setBackgroundColor(Color::clear());
        l->setTextAlignment(align);
        l->cnv_setUIlabelTextColor(color, keywordHighlightGreen(), font);
        // The search text is the part to highlight; outside a search it is empty.
        l->cnv_setUILabelText(text, _searchString);
        cell->contentView()->addSubview(l);
    };
    label(Rect(10, 12, 120, 20), Font::boldSystemFont(17), Color::black(), fixedString(row->name), TextAlignment::Left);
    label(Rect(140, 2, 120, 20), Font::boldSystemFont(15), Color::gray(), fixedString(row->number), TextAlignment::Right);
    const auto& hooks = smsScreensHooks();
    std::string where = hooks.attribution ? hooks.attribution(fixedString(row->number)) : std::string();
    label(Rect(140, 24, 120, 20), Font::boldSystemFont(11), Color::gray(), where, TextAlignment::Right);
    auto tick = make<ImageView>(Rect(254, 3, 40, 40));
    tick->setImage(Image::named(row->selected == 1 ? "select_me.png" : "select_me_no.png"));
    tick->setContentMode(ContentMode::Center);
    cell->contentView()->addSubview(tick);
    return cell;
}

double MurrexMessageContactViewController::heightForHeader(TableView&, int section)
{
    // The section test comes first, so a negative section never reaches _keys. Letters without
    // rows take no height, and viewForHeader uses the same conditions so that height and view
    // agree.
    if (_bShowSearch || section <= 0)
        return 0;
    return rowsOf(_keys[static_cast<size_t>(section)]).empty() ? 0 : 18;
}

Ref<View> MurrexMessageContactViewController::viewForHeader(TableView& table, int section)
{
    if (_bShowSearch || section <= 0 || rowsOf(_keys[static_cast<size_t>(section)]).empty())
        return nullptr;
    auto header = make<View>(Rect(0, 0, table.bounds().width(), 24));
    header->setBackgroundColor(Color::rgb(235, 235, 235, 0.96));
    auto label = make<Label>(header->bounds());
    label->setFont(Font(14));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::rgb(104, 104, 104));
    label->setText("  " + _keys[static_cast<size_t>(section)]);
    header->addSubview(label);
    return header;
}

std::vector<std::string> MurrexMessageContactViewController::sectionIndexTitles(TableView&)
{
    if (_bShowSearch)
        return {};
    std::vector<std::string> titles = _keys;
    // Only the copy gets the symbol. The titles stay one to one with _keys, which lets
    // sectionForSectionIndexTitle return the index unchanged as the section.
    titles[0] = "🔍";
    return titles;
}

int MurrexMessageContactViewController::sectionForSectionIndexTitle(TableView& table, const std::string&, int index)
{
    // The search symbol has no rows to jump to, so the table is scrolled to its top here and -1 is
    // returned in place of a section.
    if (index == 0) {
        table.setContentOffset(Point(0, 0), false);
        return -1;
    }
    return index;
}

void MurrexMessageContactViewController::tapRow(IndexPath path)
{
    if (_tableView)
        _tableView->deselectRow(path, false);
    // The row is looked up before the search is ended below, because the path counts within the
    // list now on screen.
    ShareAndNewSmsInfo* row = rowAt(path);
    if (!row)
        return;
    if (!fixedText(row->number).empty()) {
        // The selected mark and membership of _listForSMS change together. New rows go to the end,
        // so the list keeps the order of ticking.
        if (row->selected == 1) {
            row->selected = 0;
            std::erase(_listForSMS, row);
        } else {
            row->selected = 1;
            _listForSMS.push_back(row);
        }
    }
    // The delegate gets the whole list, not the change, and is called even if the row has no
    // number and nothing was toggled.
    if (_delegate)
        _delegate->MurrexMessageContactViewControllerSelectResult(*this, _listForSMS);
    // A tap ends the search, so the reload below brings back the full lettered list with the new
    // tick.
    if (_bShowSearch) {
        _bShowSearch = false;
        _searchString.clear();
    }
    if (_tableView)
        _tableView->reloadData();
}

// The index counts within the chosen list, in order of ticking, not within the table. An index
// past the end is ignored, and the delegate is not called.
void MurrexMessageContactViewController::removeListSMSObjectAtIndex(size_t index)
{
    if (index >= _listForSMS.size())
        return;
    // The mark is cleared first, since after the erase this index would mean the next row.
    _listForSMS[index]->selected = 0;
    _listForSMS.erase(_listForSMS.begin() + static_cast<std::ptrdiff_t>(index));
}

void MurrexMessageContactViewController::scrollViewDidEndDragging(ScrollView&, bool)
{
    if (_delegate)
        _delegate->MurrexMessageContactViewControllerTableViewIsDraging(*this, true);
}

}
