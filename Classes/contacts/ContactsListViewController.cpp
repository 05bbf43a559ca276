// The contact picker.
#include "Classes/contacts/ContactsListViewController.h"

#include "Classes/contacts/ContactCell.h"
#include "Classes/contacts/ContactsList.h"
#include "Classes/contacts/ContactsView.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationItem.h"

#include <any>
#include <map>

namespace murrex {

using namespace platform::ui;

// Shows the address book in sections and hands the chosen person, together with a phone number set
// beforehand, to an editor through a notification. Rows flow from the contacts list through
// buildPickerSections into m_sections, which the table callbacks read. setPhoneNum begins each use
// by clearing m_handedOver and rebuilding the rows. After a choice that flag decides whether
// onHide is called at once or when the picker next appears. The list may be null, which gives
// sections built from no rows.
ContactsListViewController::ContactsListViewController(ContactsList* list)
    : m_list(list)
{
    setTitle("选择联系人");
    m_sections = buildPickerSections({});
}

void ContactsListViewController::loadView()
{
    setView(make<View>(Rect { 0, 0, 320, 568 }));
}

void ContactsListViewController::viewDidLoad()
{
    View& root = *view();
    TWAppUtils::setViewBackgroundColor(root);
    // The table starts below the 64 point bar and takes the remaining 568 - 64 = 504 points.
    _tableView = make<TableView>(Rect { 0, 64, 320, 568 - 64 });
    _tableView->setBackgroundColor(Color::clear());
    _tableView->setSectionIndexColor(Color::rgb(18, 96, 230));
    _tableView->setDataSource(this);
    _tableView->setDelegate(this);
    _tableView->setTableFooterView(make<View>(Rect { 0, 0, 320, 0 }));
    root.addSubview(_tableView);
    nav2 = make<NavigationBar2>(Rect { 0, 0, 320, 64 });
    TWAppUtils::customizeNavigationBar(*nav2);
    nav2->setTopInset(20);
    navigationItem().setTitle(title());
    // The controller fills a bar of its own with its navigation item, so the title and back button
    // set on that item appear here.
    nav2->setItems({ &navigationItem() });
    root.addSubview(nav2);
    NavigationActionGenerate::setBackButtonForNavagationItem(navigationItem(), [this] { onGoBack(); });
    buildTableContents();
}

// Replaces m_sections as a whole, so row pointers taken earlier become invalid and a table already
// on show needs reloadData afterwards.
void ContactsListViewController::buildTableContents()
{
    m_sections = buildPickerSections(m_list ? contactRowsOf(*m_list) : std::vector<ContactRow> {});
}

void ContactsListViewController::setPhoneNum(const std::string& number)
{
    // Each opening starts afresh: an editor handed over before and never
    // finished (the stack was emptied under it) closes nothing now.
    m_handedOver = false;
    _phoneNum = number;
    buildTableContents();
    // The number may be set before the view is loaded; there is no table then, and viewDidLoad
    // builds the rows again.
    if (_tableView)
        _tableView->reloadData();
}

void ContactsListViewController::onGoBack()
{
    if (onHide)
        onHide();
}

Ref<TableViewCell> ContactsListViewController::cellForRow(TableView&, IndexPath indexPath)
{
    auto cell = make<ContactCell>();
    const ContactRow* row = m_sections.row(indexPath.section, indexPath.row);
    // The table needs a cell for every path it asks about, so a path without a row gets a blank
    // one.
    if (!row)
        return cell;
    cell->labelName()->setText(row->name);
    auto background = make<ImageView>(cell->contentView()->frame());
    background->setImage(Image::named("list_bg46.png"));
    cell->setBackgroundView(background);
    auto selected = make<ImageView>(cell->contentView()->frame());
    selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    cell->setSelectedBackgroundView(selected);
    return cell;
}

std::vector<std::string> ContactsListViewController::sectionIndexTitles(TableView&)
{
    // Works on a copy, so the search sign replaces the first key only in the index strip and
    // m_sections keeps its own.
    std::vector<std::string> titles = m_sections.keys;
    if (!titles.empty())
        titles.front() = "🔍";
    return titles;
}

int ContactsListViewController::sectionForSectionIndexTitle(TableView& table, const std::string&, int index)
{
    table.setContentOffset({ 0, 0 });
    // sectionIndexTitles returns one title per key in the same order, so the title's index is
    // already the section number.
    return index;
}

// Section 0 and sections without rows get no header, so letters nobody is listed under take up no
// space.
double ContactsListViewController::heightForHeader(TableView&, int section)
{
    return section == 0 || m_sections.rowCount(section) == 0 ? 0 : 24;
}

Ref<View> ContactsListViewController::viewForHeader(TableView& table, int section)
{
    // Asks heightForHeader so that both callbacks agree on which sections have a header. Past this
    // point the section has rows, so its key exists for the label below.
    if (heightForHeader(table, section) == 0)
        return make<View>(Rect { 0, 0, 0, 0 });
    auto bar = make<View>(Rect { 0, 0, table.bounds().width(), 24 });
    auto image = make<ImageView>(bar->bounds());
    image->setImage(Image::named("header_bg.png"));
    bar->addSubview(image);
    auto label = make<Label>(bar->bounds());
    label->setFont(Font::systemFont(14));
    label->setBackgroundColor(Color::clear());
    label->setTextColor(Color::white(105 / 255.0));
    // The label fills the whole bar, so the leading spaces serve as its left margin.
    label->setText("   " + m_sections.keys[static_cast<size_t>(section)]);
    bar->addSubview(label);
    return bar;
}

void ContactsListViewController::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    const ContactRow* row = m_sections.row(indexPath.section, indexPath.row);
    if (!row)
        return;
    // The editor the notification opens comes on top of the picker, which
    // closes once the editor has gone (at once when none opened).
    platform::NotificationCenter::defaultCenter().post(kEditContactForExist,
        std::map<std::string, std::any> { { "rcdId", std::to_string(row->recordId) }, { "_phoneNum", _phoneNum } });
    // Read after the post, so it counts on the editor being opened during the post. If isOnTop
    // answers false, something covers the picker and it waits for viewDidAppear; if it answers
    // true or is not set, the picker closes right away.
    m_handedOver = isOnTop && !isOnTop();
    if (!m_handedOver && onHide)
        onHide();
}

// The first showing finds the flag false and does nothing; only a return to the picker after a
// hand-over closes it.
void ContactsListViewController::viewDidAppear(bool)
{
    if (!m_handedOver)
        return;
    // Cleared before onHide, so a further appearance does not ask to close a second time.
    m_handedOver = false;
    if (onHide)
        onHide();
}

}
