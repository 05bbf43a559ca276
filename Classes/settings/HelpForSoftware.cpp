/*
 * Downloads a list of questions with answers and shows it as a table where one answer at a time is
 * open. Each question is a section whose header takes the tap, and its single row holds the
 * answer. InitUI starts a delayed download, the web queue fetches and parses it, and
 * downloadFinished puts the list in place on the main thread and reloads the table. The open
 * section is kept as one index: a tap changes it and reloads, and the row heights computed from it
 * open or close the answers.
 */
#include "Classes/settings/HelpForSoftware.h"

#include "Classes/webapi/HttpSync.h"
#include "Classes/settings/SettingsScreenFrame.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/QHProgressHUD.h"
#include "Classes/widgets/TWAppUtils.h"
#include "Classes/widgets/TextLayoutLabel.h"

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace murrex {

using namespace platform::ui;
using namespace std::chrono_literals;

namespace {

double measuredHeight(const std::string& text, const Font& font, double width, LineBreakMode mode)
{
    TextStyle style;
    style.font = font;
    style.lineBreak = mode;
    return text::measure(text, style, Size { width, 1000 }).height;
}

}

HelpForSoftware::HelpForSoftware(ScreenContext context)
    : m_context(context)
{
    setTitle("软件帮助");
}

// The table was given this screen as its data source and delegate, so both are cleared in case the
// table outlives it. There is no table if loadView never ran.
HelpForSoftware::~HelpForSoftware()
{
    if (_tableview) {
        _tableview->setDataSource(nullptr);
        _tableview->setDelegate(nullptr);
    }
}

void HelpForSoftware::loadView()
{
    _tableview = settings::tableBelowBar(TableViewStyle::Plain);
    nav2 = settings::placeBarAndContent(*this, _navItem, _tableview);
}

void HelpForSoftware::viewDidLoad()
{
    ViewController::viewDidLoad();
    // The height of a single bold line, the yardstick for headerHeight. It is measured before the
    // table gets its data source; with the initial 0 every question with a measurable height would
    // get the tall header.
    standardHight = measuredHeight("Text", Font::boldSystemFont(17), Screen::main().bounds().width(), LineBreakMode::CharWrap);
    std::weak_ptr<bool> alive = m_alive;
    settings::styleBarScreen(*view(), *nav2, _navItem, "软件帮助", m_alive, [this] { onGoBack(); });
    _tableview->setSeparatorStyle(TableViewSeparatorStyle::None);
    _tableview->setBackgroundColor(Color::clear());
    _tableview->setDataSource(this);
    _tableview->setDelegate(this);
}

void HelpForSoftware::InitUI()
{
    // A list that is already there stays visible during a new download, so the waiting message
    // appears only until the first success.
    if (!_contentArray && !FirstLogin)
        QHProgressHUD::shareInstance().showWating(*view(), "正在加载...");
    std::weak_ptr<bool> alive = m_alive;
    m_loadTimer = platform::RunLoop::main().runAfter(1s, [this, alive] {
        if (alive.lock())
            queryUserInfo();
    });
}

void HelpForSoftware::queryUserInfo()
{
    const std::string url = helpRequestUrl();
    std::weak_ptr<bool> alive = m_alive;
    platform::DispatchQueue& queue = m_context.webQueue();
    // Fetching and parsing both happen on the web queue. Only the finished list crosses to the
    // main thread, where _contentArray is read and replaced.
    queue.async([this, alive, url] {
        std::optional<std::string> body = httpGetSync(url);
        std::optional<std::vector<HelpContentObject>> list;
        if (body)
            list = parseHelpFaq(*body);
        platform::runOnMain([this, alive, list] {
            if (alive.lock())
                downloadFinished(list);
        });
    });
}

void HelpForSoftware::downloadFinished(std::optional<std::vector<HelpContentObject>> list)
{
    // Without a list the old one stays in place. An empty list is not a failure: it is stored and
    // gives a table with no sections.
    if (!list) {
        if (!FirstLogin)
            QHProgressHUD::shareInstance().showFailWithMessage("网络连接失败");
        return;
    }
    _contentArray = std::move(list);
    _tableview->reloadData();
    QHProgressHUD::shareInstance().hideProgress();
    // Set after a successful download, despite its name; from then on InitUI and the failure
    // branch above stay quiet.
    FirstLogin = true;
}

double HelpForSoftware::headerHeight(int section) const
{
    // The cast turns a negative section into a huge number, so this one comparison rejects both
    // ends of the range.
    if (!_contentArray || size_t(section) >= _contentArray->size())
        return 44;
    double height = measuredHeight((*_contentArray)[size_t(section)].title, Font::boldSystemFont(17), 300, LineBreakMode::CharWrap);
    // If one line measures 20, a title wrapped to two lines measures 40 and gets 60; a title that
    // fits on one line gets 44.
    return height <= standardHight ? 44 : 60;
}

Size HelpForSoftware::heightOfContentInSection(int section) const
{
    // Only the open section has a height. The index is negative while nothing is open (-2 at
    // first, -1 after closing), and the size check covers an open index left over from a longer
    // list.
    if (_currentSection < 0 || section != _currentSection || !_contentArray || size_t(section) >= _contentArray->size())
        return { 300, 0 };
    double height = measuredHeight((*_contentArray)[size_t(section)].content, Font::boldSystemFont(16), 300, LineBreakMode::WordWrap);
    // An answer measured at 100 gets a row of 140, and cellForRow then makes its label 168 high.
    return { 300, height * 1.4 };
}

double HelpForSoftware::heightForRow(TableView&, IndexPath indexPath) { return heightOfContentInSection(indexPath.section).height; }

Ref<View> HelpForSoftware::viewForHeader(TableView&, int section)
{
    const double height = headerHeight(section);
    auto header = make<ImageView>(Rect(0, 0, Screen::main().bounds().width(), height));
    header->setImage(Image::named("section_title1.png").stretchable(1, 2));
    header->setTag(section);
    header->setUserInteractionEnabled(true);
    std::weak_ptr<bool> alive = m_alive;
    header->addGestureRecognizer(make<TapGestureRecognizer>([this, alive, section](GestureRecognizer&) {
        if (alive.lock())
            clickSection(section);
    }));
    // Read without a check: the table asks for headers only within numberOfSections, which is 0
    // while there is no list.
    const std::string& title = (*_contentArray)[size_t(section)].title;
    double textHeight = measuredHeight(title, Font::systemFont(17), 300, LineBreakMode::CharWrap);
    // Centres the title vertically: a text 20 high in a header of 44 starts at y = 12.
    auto label = make<Label>(Rect(10, (height - textHeight) / 2, 300, textHeight));
    label->setFont(Font::boldSystemFont(17));
    label->setTextColor(Color::rgb(7, 73, 209));
    label->setBackgroundColor(Color::clear());
    label->setNumberOfLines(0);
    label->setText(title);
    header->addSubview(label);
    return header;
}

Ref<TableViewCell> HelpForSoftware::cellForRow(TableView& table, IndexPath indexPath)
{
    auto cell = table.dequeueReusableCell("cellIdentifier");
    if (!cell)
        cell = make<TableViewCell>(TableViewCellStyle::Default, "cellIdentifier");
    cell->setSelectionStyle(TableViewCellSelectionStyle::None);
    cell->setBackgroundColor(Color::clear());
    cell->setClipsToBounds(true);
    // A reused cell may still carry the label of another section. The loop walks a copy, because
    // removing a child changes the list of subviews.
    for (auto& child : std::vector<Ref<View>>(cell->contentView()->subviews()))
        if (dynamic_cast<Label*>(child.get()))
            child->removeFromSuperview();
    Size size = heightOfContentInSection(indexPath.section);
    // A closed section has height 0 and gets an empty cell, so answers are laid out only when
    // open.
    if (size.height <= 0 || !_contentArray)
        return cell;
    auto text = make<TextLayoutLabel>(Rect(10, 0, size.width, size.height * 1.2));
    text->setBackgroundColor(Color::clear());
    text->setNumberOfLines(0);
    text->setLineBreakMode(LineBreakMode::WordWrap);
    text->setFont(Font::systemFont(16));
    text->setText((*_contentArray)[size_t(indexPath.section)].content);
    cell->contentView()->addSubview(text);
    return cell;
}

// Tapping the open question closes it, and tapping another moves the opening there. From -2, taps
// on 1, 3, 3 give 1, 3 and then -1.
void HelpForSoftware::clickSection(int section)
{
    if (section == _currentSection) {
        isExpand = false;
    } else {
        isExpand = true;
        _currentSection = section;
    }
    // The other open answers close with the reload: every row height is
    // asked again, so theirs shrink to 0.
    if (!isExpand)
        _currentSection = -1;
    _tableview->reloadData();
    // The last answer opens at the end of the table, so it is scrolled into view; with 5 questions
    // this applies to section 4. The reload has to come first, so that the row has its opened
    // height.
    if (_contentArray && _currentSection >= 0 && size_t(_currentSection) + 1 == _contentArray->size())
        _tableview->scrollToRow(IndexPath::forRow(0, _currentSection), TableViewScrollPosition::Bottom, false);
}

void HelpForSoftware::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideSystemHelpView");
}

}
