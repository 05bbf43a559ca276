// The directory's business page: picture, name, service level, the numbers
// to call and the description under its header.
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "Classes/contacts/directory/DirectoryScreenParts.h"

#include "Classes/contacts/CallNumHome.h"
#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/Utf16.h"
#include "Classes/webapi/ServiceHosts.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;
using namespace directory;

namespace {

// The size of a text in the system font of that size, wrapped at words
// within the width and at most 2000 points high.
Size makeTextFitCellHight(const std::string& shown, double fontSize, double width)
{
    // The measured size is rounded up to whole points, so that a label given this size does not
    // cut its last line: 33.2 becomes 34. The width is capped after the rounding, which could
    // otherwise carry it past the limit.
    Size size = text::measure(shown, TextStyle { Font::systemFont(fontSize) }, { width, 0 });
    return { std::min(std::ceil(size.width), width), std::min(std::ceil(size.height), 2000.0) };
}

constexpr double kHeadHeight = 100;

}

BusinessInfoView::BusinessInfoView(DirectoryActions actions, NumbersViewObject business)
    : m_actions(std::move(actions))
    , m_business(std::move(business))
{
    setTitle("商户详情");
    // loadPicture copies this function when the view loads, so a replacement has to be set after
    // construction and before viewDidLoad.
    fetchPicture = [](const std::string& url) { return fetchServicePicture(url); };
    // Every non-empty run between two "&" is a number, dashes and all.
    const std::string& all = m_business.callNumberStr;
    m_showTelCell = !all.empty();
    size_t start = 0;
    // "010-1234&&5678" gives a run from 0 to the "&" at 8, an empty run at 9 that is skipped, and
    // the rest from 10, where no further "&" ends the loop. After a closing "&" start equals the
    // size and the loop stops by itself.
    while (start < all.size()) {
        size_t amp = all.find('&', start);
        std::string number = all.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (!number.empty())
            m_numbers.push_back(number);
        if (amp == std::string::npos)
            break;
        start = amp + 1;
    }
}

void BusinessInfoView::loadView()
{
    setView(make<View>(Rect { 0, 0, kContactsScreenWidth, kContactsScreenHeight }));
}

void BusinessInfoView::viewDidLoad()
{
    _tableView = placeTable(*this, this, this, false);
    auto header = make<View>(Rect { 0, 0, kContactsScreenWidth, kHeadHeight });
    header->setBackgroundColor(Color::whiteColor());
    _picture = make<ImageView>(Rect { 12, 17, 66, 66 });
    _picture->setImage(Image::named(kDefaultIcon));
    header->addSubview(_picture);
    // The name's fitted height, centred in the band and 5 points down.
    double nameHeight = makeTextFitCellHight(m_business.nameStr, 17, 200).height;
    // A fitted height of 21 puts the top at (100 - 21) / 2 + 5 = 44.5. A longer name grows both
    // ways from the same centre.
    auto name = makeLabel({ 90, (kHeadHeight - nameHeight) / 2 + 5, 200, nameHeight }, Font::systemFont(17), Color::black());
    name->setNumberOfLines(0);
    name->setLineBreakMode(LineBreakMode::WordWrap);
    name->setText(m_business.nameStr);
    header->addSubview(name);
    _tableView->setTableHeaderView(header);
    _tableView->setTableFooterView(make<View>(Rect { 0, 0, kContactsScreenWidth, 0 }));
    // Made once and not added to a view here: viewForHeader places it in the description's header
    // whenever it builds one. The size given here is kept, only the position is set again there.
    _button = make<Button>(Rect { 250, 0, 60, 22 });
    _button->setBackgroundColor(Color::clear());
    _button->setTitleColor(Color::rgb(0, 112, 176));
    _button->titleLabel()->setFont(Font::systemFont(13));
    _button->addTarget(this, ControlEvent::TouchUpInside, [this](Control&) { businessInfoButtonClick(); });
    m_expanded = false;
    // Needs the button made above and the collapsed state set just before it.
    setButtonLook();
    nav2 = placeBar(*this, nullptr, m_actions.back);
    loadPicture();
}

// The title and arrow tell what a tap will do next: the collapsed page offers "详情" with the arrow
// down, the expanded one "简介" with the arrow up. Does nothing before viewDidLoad has made the
// button.
void BusinessInfoView::setButtonLook()
{
    if (!_button)
        return;
    _button->setTitle(m_expanded ? "简介" : "详情");
    _button->setImage(Image::named(m_expanded ? "callRecord_upArrow.png" : "callRecord_downArrow.png"));
    // The arrow, then the word.
    _button->setTitleEdgeInsets({ 0, 4, 0, -4 });
}

void BusinessInfoView::loadPicture()
{
    // Fetched off the main thread; a reply that is no picture leaves the
    // default one.
    const std::string url = m_business.imageStr;
    if (!isWebAddress(url))
        return;
    // The page may be closed while the picture is on its way. The worker gets a weak pointer and
    // copies of the address and the fetch function, so it neither keeps the page alive nor reads
    // its members off the main thread.
    auto weak = std::weak_ptr<BusinessInfoView>(std::static_pointer_cast<BusinessInfoView>(ref()));
    auto fetch = fetchPicture;
    platform::DispatchQueue::global().async([weak, url, fetch] {
        std::optional<std::string> bytes = fetch ? fetch(url) : std::nullopt;
        // No reply, an empty one and one above kMostPictureBytes all end here, before anything is
        // decoded.
        if (!bytes || bytes->empty() || bytes->size() > kMostPictureBytes)
            return;
        // The weak pointer is locked on the main thread alone, so the worker never holds the last
        // reference to a page and the image view is touched only there.
        platform::runOnMain([weak, bytes] {
            Image picture = Image::fromData(*bytes);
            auto self = weak.lock();
            if (self && self->_picture && !picture.isNull())
                self->_picture->setImage(picture);
        });
    });
}

// The level section has two rows, the stars and then the address; cellForRow and heightForRow rely
// on that order.
int BusinessInfoView::numberOfRows(TableView&, int section)
{
    if (section == phoneSection())
        return static_cast<int>(m_numbers.size());
    if (section == levelSection())
        return 2;
    return section == descriptionSection() ? 1 : 0;
}

// Both heightForRow and cellForRow take the text from here, so the row's height always fits what
// its label shows. Lengths are counted in UTF-16 units, because a common Chinese character takes
// three bytes in UTF-8 and a cut by bytes could split it. A text of 60 units stays whole, one of
// 61 is cut to 55.
std::string BusinessInfoView::descriptionText() const
{
    // Collapsed: the whole text up to 60 characters, else its first 55;
    // "..." follows in both cases.
    if (m_expanded)
        return m_business.introduceStr;
    std::u16string units = contacts::utf16FromUtf8(m_business.introduceStr);
    if (units.size() <= 60)
        return m_business.introduceStr + "...";
    return contacts::utf8FromUtf16(units.substr(0, 55)) + "...";
}

void BusinessInfoView::businessInfoButtonClick()
{
    // The state changes before the reload, since the reload asks for the row's height and text
    // again and both depend on it.
    m_expanded = !m_expanded;
    setButtonLook();
    if (!_tableView)
        return;
    IndexPath row { descriptionSection(), 0 };
    _tableView->reloadRows({ row }, TableViewRowAnimation::Fade);
    // Scrolled after the reload, when the row already has its new height.
    _tableView->scrollToRow(row, TableViewScrollPosition::Top, true);
}

// The font sizes and widths here, 13 in 210 and 14 in 300, must stay equal to those of the labels
// in cellForRow, or the text is cut or leaves a gap. An address 16 points high still gets a row of
// 44, one of 48 gets 48.
double BusinessInfoView::heightForRow(TableView&, IndexPath indexPath)
{
    if (indexPath.section == levelSection() && indexPath.row == 1)
        return std::max(44.0, makeTextFitCellHight(m_business.addressStr, 13, 210).height);
    if (indexPath.section == descriptionSection())
        return makeTextFitCellHight(descriptionText(), 14, 300).height + 12;
    return 44;
}

Ref<View> BusinessInfoView::viewForHeader(TableView&, int section)
{
    if (section != descriptionSection())
        return nullptr;
    auto header = make<View>(Rect { 0, 0, kContactsScreenWidth, 33 });
    header->setBackgroundColor(Color::clear());
    auto line = make<ImageView>(Rect { 12, 31, 296, 1.5 });
    Image separator = Image::named("contactCellSepater.png");
    // Caps of half the image's size leave only its middle to be stretched over the 296 points, so
    // the ends keep their shape.
    line->setImage(separator.stretchable(static_cast<int>(separator.size().width / 2), static_cast<int>(separator.size().height / 2)));
    header->addSubview(line);
    auto title = makeLabel({ 10, 0, 80, 20 }, Font::boldSystemFont(15), Color::black());
    title->setText("商户介绍");
    header->addSubview(title);
    if (_button) {
        Rect frame = _button->frame();
        _button->setFrame({ 250, 0, frame.width(), frame.height() });
        header->addSubview(_button);
    }
    return header;
}

Ref<ImageView> BusinessInfoView::phoneRowSelectedBackground(int row, Rect frame) const
{
    // One number: a rounded single row; several: the group's top and
    // bottom pieces with plain rows between.
    auto selected = make<ImageView>(frame);
    const int count = static_cast<int>(m_numbers.size());
    // With three numbers, row 0 gets the top piece, row 1 the plain one and row 2 the bottom
    // piece.
    if (count <= 1) {
        selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
        selected->setCornerRadius(8);
        // Without clipping the image would paint over the rounded corners.
        selected->setClipsToBounds(true);
    } else if (row == 0) {
        selected->setImage(Image::named("g_cell_up.png").stretchable(25, 25));
    } else if (row == count - 1) {
        selected->setImage(Image::named("g_cell_dn.png").stretchable(25, 25));
    } else {
        selected->setImage(Image::named("cell_bg.png").stretchable(5, 50));
    }
    return selected;
}

// Builds a row for one of three kinds of section, using the same height the table was told, so
// that centred parts agree with the row. A section that is neither phone nor level falls through
// to the description.
Ref<TableViewCell> BusinessInfoView::cellForRow(TableView& table, IndexPath indexPath)
{
    double height = heightForRow(table, indexPath);
    if (indexPath.section == phoneSection()) {
        auto cell = makeRow(height, Color::whiteColor());
        const std::string& number = m_numbers[static_cast<size_t>(indexPath.row)];
        auto kind = makeLabel({ 15, 0, 44, 44 }, Font::systemFont(14), Color::white(0.46));
        kind->setText("电话");
        auto label = makeLabel({ 60, 0, 130, 44 }, Font::systemFont(16), Color::black());
        label->setText(number);
        auto region = makeLabel({ 190, 0, 112, 44 }, Font::systemFont(12), Color::white(0.46));
        region->setTextAlignment(TextAlignment::Right);
        // The label above shows the number as written, while the lookup uses its dialable form.
        // Without a shared home the region stays empty.
        if (CallNumHome* home = CallNumHome::shared())
            region->setText(home->phoneNumberAttributionTo(dialableNumber(number)));
        for (auto& v : { Ref<View>(kind), Ref<View>(label), Ref<View>(region) })
            cell->contentView()->addSubview(v);
        cell->setSelectionStyle(TableViewCellSelectionStyle::Blue);
        cell->setSelectedBackgroundView(phoneRowSelectedBackground(indexPath.row, cell->contentView()->frame()));
        return cell;
    }
    if (indexPath.section == levelSection()) {
        auto cell = makeRow(height, Color::whiteColor());
        cell->setSelectionStyle(TableViewCellSelectionStyle::None);
        auto name = makeLabel({ 15, 0, 60, 44 }, Font::systemFont(14), Color::white(0.46));
        cell->contentView()->addSubview(name);
        if (indexPath.row == 0) {
            name->setText("服务等级");
            addStars(*cell->contentView(), 76, 14, 16, 20, m_business.starNumStr);
            return cell;
        }
        // The address stands centred in its row.
        name->setText("地址");
        // The 44 point title is centred too: in a row of 60 it starts at 8, in one of 44 at 0.
        name->setFrame({ 15, (height - 44) / 2, 60, 44 });
        // The same measure as in heightForRow, so the text is never higher than its row and the
        // offset below is never negative.
        double textHeight = makeTextFitCellHight(m_business.addressStr, 13, 210).height;
        auto value = makeLabel({ 76, (height - textHeight) / 2, 210, textHeight }, Font::systemFont(13), Color::darkGray());
        value->setNumberOfLines(0);
        value->setLineBreakMode(LineBreakMode::WordWrap);
        value->setText(m_business.addressStr);
        cell->contentView()->addSubview(value);
        return cell;
    }
    auto cell = makeRow(height, Color::clear());
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->contentView()->setBackgroundColor(Color::clear());
    // The row's height is the text's fitted height and 12 points.
    auto label = makeLabel({ 10, 4, 300, height - 12 }, Font::systemFont(14), Color::darkGray());
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    label->setText(descriptionText());
    cell->contentView()->addSubview(label);
    return cell;
}

// Every tapped row loses its selection, but only a phone row with a number behind it goes on to a
// call. Nothing is called when the dialable form is empty or no call action is set.
void BusinessInfoView::didSelectRow(TableView& table, IndexPath indexPath)
{
    table.deselectRow(indexPath, true);
    if (indexPath.section != phoneSection() || static_cast<size_t>(indexPath.row) >= m_numbers.size())
        return;
    std::string number = dialableNumber(m_numbers[static_cast<size_t>(indexPath.row)]);
    if (!number.empty() && m_actions.call)
        m_actions.call(number);
}

}
