/*
 * Lets the user pick one of four call modes and keeps the choice in the global settings.
 * viewDidLoad first brings the stored mode into range, then builds four cells that the screen
 * keeps and cellForRow hands out. A tap repaints the marks on those cells, writes the mode under
 * the settings mutex and saves. The row number is itself the stored mode, so the order of the rows
 * and the meaning of the values must stay in step.
 */
#include "Classes/calls/dial/DialConfigView.h"

#include "Classes/calls/dial/AreaCodeView.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenArgs.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"

namespace murrex {

using namespace platform::ui;

DialConfigView::DialConfigView(ScreenContext context)
    : m_context(context)
{
}

void DialConfigView::loadView()
{
    Rect screen = Screen::main().bounds();
    setView(make<View>(screen));
    nav2 = make<NavigationBar2>(Rect(0, 0, screen.width(), 64));
    nav2->setItems({ &_navItem });
    // The four rows end above the tips (at 240).
    _configView = make<TableView>(Rect(0, 72, screen.width(), 160), TableViewStyle::Plain);
    _configView->setScrollEnabled(false);
    view()->addSubview(_configView);
    view()->addSubview(nav2);
}

void DialConfigView::viewDidLoad()
{
    setTitle("拨打设置");
    _navItem.setTitle("拨打设置");
    TWAppUtils::customizeNavigationBar(*nav2);
    // The handler holds a weak copy of the token, so a tap that arrives after the screen is gone
    // does not reach a dead this.
    std::weak_ptr<bool> alive = m_alive;
    NavigationActionGenerate::setBackButtonForNavagationItem(_navItem, [this, alive] {
        if (alive.lock())
            onGoBack();
    });
    TWAppUtils::setViewBackgroundColor(*view());
    _configView->setBackgroundView(nullptr);
    _configView->setBackgroundColor(Color::clear());

    // Only the four known ways (0 automatic to 3 callback only) are kept:
    // anything else becomes automatic.
    bool reset = false;
    {
        std::lock_guard lock(globalSettingsMutex());
        if (g_settings.callMode < 0 || g_settings.callMode > 3) {
            g_settings.callMode = 0;
            reset = true;
        }
    }
    // The flag carries the decision out of the block, so the mutex is no longer held while saving.
    if (reset)
        saveGlobalSettings();

    // These cells are not drawn from a reuse queue, so a mark set on one stays until it is
    // replaced. Four rows of 40 points fill the table's height of 160 exactly, which is why it
    // need not scroll.
    for (size_t i = 0; i < m_cells.size(); ++i) {
        auto cell = make<DialCfgCell>();
        cell->labelText()->setText(AreaCodeView::kModes[i]);
        cell->contentView()->setBackgroundColor(Color::clear());
        Image selected = i == 0 ? Image::named("g_cell_up.png").stretchable(25, 25)
            : i == 3            ? Image::named("g_cell_dn.png").stretchable(25, 25)
                                : Image::named("cell_bg.png").stretchable(5, 50);
        auto background = make<ImageView>(cell->contentView()->frame());
        background->setImage(selected);
        cell->setSelectedBackgroundView(background);
        m_cells[i] = cell;
    }
    addDialTipLines(*view(), 240);

    // The table is connected last, because cellForRow uses the entries of m_cells, which are null
    // until the loop above has run.
    _configView->setDataSource(this);
    _configView->setDelegate(this);
}

Ref<TableViewCell> DialConfigView::cellForRow(TableView&, IndexPath indexPath)
{
    int preference;
    {
        std::lock_guard lock(globalSettingsMutex());
        preference = g_settings.callMode;
    }
    // The other rows keep their mark: none before the first tap, the
    // unchecked one after it.
    auto& cell = m_cells[size_t(indexPath.row)];
    if (indexPath.row == preference)
        cell->imageIcon()->setImage(Image::named("select_me.png"));
    return cell;
}

void DialConfigView::didSelectRow(TableView& table, IndexPath indexPath)
{
    // The marks are set on the kept cells themselves, so the table needs no reload.
    for (size_t i = 0; i < m_cells.size(); ++i)
        m_cells[i]->imageIcon()->setImage(Image::named(int(i) == indexPath.row ? "select_me.png" : "select_me_no.png"));
    {
        std::lock_guard lock(globalSettingsMutex());
        g_settings.callMode = indexPath.row;
    }
    saveGlobalSettings();
    table.deselectRow(indexPath, true);
}

void DialConfigView::onGoBack()
{
    if (m_context.router)
        m_context.router->hide("HideDialConfigView");
}

}
