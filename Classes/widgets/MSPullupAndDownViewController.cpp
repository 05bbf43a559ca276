// Triggers are delayed (1.0 s down, 0.1 s up) so the loading state shows
// before the fetch; completions may come from any thread and run on the
// main loop after the current work.
#include "Classes/widgets/MSPullupAndDownViewController.h"

#include "Classes/widgets/TWAppUtils.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/ui/TableView.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

namespace murrex {

using namespace platform::ui;

// Ties one table to two refresh managers and carries a pull from gesture to fetch to completion.
// Scroll and drag-end events go to both managers; a manager that triggers calls back here, a
// delayed task runs the subclass hook, and the matching completion reloads the table and tells the
// manager to finish. Deferred tasks hold a weak reference to m_alive and do nothing once the
// controller is gone. Destruction also cancels the timers and detaches the table and the pull-down
// manager. The completions use the table and managers unchecked, so viewDidLoad must have run
// before them.
MSPullupAndDownViewController::~MSPullupAndDownViewController()
{
    *m_alive = false;
    for (auto& t : m_delayed)
        t.invalidate();
    if (m_contentTableView) {
        m_contentTableView->setDelegate(nullptr);
        m_contentTableView->setDataSource(nullptr);
    }
    if (m_pullDownRefreshManager)
        m_pullDownRefreshManager->setClient(nullptr);
}

std::string MSPullupAndDownViewController::refreshDateKey() const
{
    // On a polymorphic object typeid names the dynamic type, so each subclass gets its own key:
    // murrex::Foo is stored under "Foo". In a base constructor or destructor it would name the
    // base instead. Renaming a subclass loses its stored date, and two classes of the same name in
    // different namespaces share one.
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    // The demangler allocates its result with malloc, so it is released with free, after name has
    // taken its copy. On failure the pointer is null and free does nothing.
    std::free(readable);
    if (auto colon = name.rfind("::"); colon != std::string::npos)
        name = name.substr(colon + 2);
    return name;
}

void MSPullupAndDownViewController::later(double seconds, std::function<void()> task)
{
    std::weak_ptr<bool> alive = m_alive;
    m_delayed.push_back(platform::RunLoop::main().runAfter(std::chrono::duration_cast<platform::Duration>(std::chrono::duration<double>(seconds)),
        [alive, task = std::move(task)] {
            // The tasks capture a bare this, so this test must come before they run. It asks
            // whether the flag object still exists; the bool stored in it is not read.
            if (alive.lock())
                task();
        }));
}

void MSPullupAndDownViewController::onMain(std::function<void()> task)
{
    // Taken when the completion is called but tested when the task runs on the main loop, so a
    // fetch that ends after the screen has gone is dropped.
    std::weak_ptr<bool> alive = m_alive;
    platform::runOnMain([alive, task = std::move(task)] {
        if (alive.lock())
            task();
    });
}

void MSPullupAndDownViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    view()->setBackgroundColor(Color::clear());
    // Replaces any table handed in earlier through setContentTableView.
    m_contentTableView = make<TableView>(view()->frame(), TableViewStyle::Plain);
    m_contentTableView->setDelegate(this);
    m_contentTableView->setDataSource(this);
    m_contentTableView->setTableFooterView(make<View>());
    m_contentTableView->setBackgroundColor(Color::clear());
    view()->addSubview(m_contentTableView);
    TWAppUtils::customizeTableView(*m_contentTableView);
    m_contentTableView->setSeparatorInset({ 0, 6, 0, 0 });
    // Both managers take the table by reference, so these calls must stay below its creation.
    initPullUpRefreshView();
    initPullDownRefreshView();
}

void MSPullupAndDownViewController::initPullUpRefreshView()
{
    if (!m_pullUpRefreshManager)
        m_pullUpRefreshManager = std::make_unique<LoadMoreManager>(kPullUpHeight, *m_contentTableView, this);
    later(1.5, [this] { m_pullUpRefreshManager->relocatePullToRefreshView(); });
}

void MSPullupAndDownViewController::initPullDownRefreshView()
{
    if (m_pullDownRefreshManager)
        return;
    m_pullDownRefreshManager = std::make_unique<PullToRefreshManager>(kPullDownHeight, *m_contentTableView, this);
    // Reads the date that completePullDownRefresh stored under the same key. A screen that was
    // never refreshed starts with the present time.
    auto stored = platform::UserDefaults::standard().date(refreshDateKey());
    m_pullDownRefreshManager->setLastUpdateDate(stored ? stored->wallTime() : platform::wallNow());
}

void MSPullupAndDownViewController::scrollViewDidScroll(ScrollView&)
{
    // The table's delegate is set before the managers are created, so a scroll event can arrive
    // while either is still null.
    if (m_pullDownRefreshManager)
        m_pullDownRefreshManager->tableViewScrolled();
    if (m_pullUpRefreshManager)
        m_pullUpRefreshManager->tableViewScrolled();
}

void MSPullupAndDownViewController::scrollViewDidEndDragging(ScrollView&, bool)
{
    if (m_pullDownRefreshManager)
        m_pullDownRefreshManager->tableViewReleased();
    if (m_pullUpRefreshManager)
        m_pullUpRefreshManager->tableViewReleased();
}

void MSPullupAndDownViewController::pullToRefreshTriggered(PullToRefreshManager& manager)
{
    // The delayed task only compares this pointer with the current manager and does not
    // dereference it, so a trigger from a manager replaced within the second is ignored.
    PullToRefreshManager* sender = &manager;
    later(1.0, [this, sender] { didTriggerPullDownRefresh(sender); });
}

void MSPullupAndDownViewController::didTriggerPullDownRefresh(PullToRefreshManager* manager)
{
    if (manager == m_pullDownRefreshManager.get())
        triggerPullDownRefresh();
}

void MSPullupAndDownViewController::bottomPullToRefreshTriggered(LoadMoreManager& manager)
{
    if (&manager != m_pullUpRefreshManager.get())
        return;
    LoadMoreManager* sender = &manager;
    later(0.1, [this, sender] { didTriggerPullUpRefresh(sender); });
}

void MSPullupAndDownViewController::didTriggerPullUpRefresh(LoadMoreManager* manager)
{
    if (manager == m_pullUpRefreshManager.get())
        triggerPullUpRefresh();
}

void MSPullupAndDownViewController::completePullDownRefresh()
{
    onMain([this] {
        auto& defaults = platform::UserDefaults::standard();
        // Saved before the table reloads; initPullDownRefreshView reads it when the screen is next
        // loaded.
        defaults.set(refreshDateKey(), platform::PlistValue::Date::fromWallTime(platform::wallNow()));
        defaults.synchronize();
        m_contentTableView->reloadData();
        m_pullDownRefreshManager->tableViewReloadFinishedAnimated(true);
        // The reload can change the height of the content, so the pull-up view is placed again,
        // half a second after the pull-down view was told to finish.
        later(0.5, [this] { m_pullUpRefreshManager->relocatePullToRefreshView(); });
    });
}

void MSPullupAndDownViewController::completePullUpRefresh()
{
    // Stores no date: loading a further page does not count as a refresh.
    onMain([this] {
        m_contentTableView->reloadData();
        m_pullUpRefreshManager->tableViewReloadFinished();
    });
}

void MSPullupAndDownViewController::setPullDownRefreshViewHidden(bool hidden)
{
    onMain([this, hidden] {
        if (m_pullDownRefreshManager)
            m_pullDownRefreshManager->setHidden(hidden);
    });
}

void MSPullupAndDownViewController::setPullUpRefreshViewHidden(bool hidden)
{
    onMain([this, hidden] {
        if (m_pullUpRefreshManager)
            m_pullUpRefreshManager->setHidden(hidden);
    });
}

// Unlike the hidden setters, this acts at once on the calling thread. The offset is not
// remembered, so a call before viewDidLoad has created the manager has no effect; the pull-up
// setter works the same way.
void MSPullupAndDownViewController::setPullDownCustomOffset(double offset)
{
    if (m_pullDownRefreshManager)
        m_pullDownRefreshManager->setCustomOffset(offset);
}

void MSPullupAndDownViewController::setPullUpCustomOffset(double offset)
{
    if (m_pullUpRefreshManager)
        m_pullUpRefreshManager->setCustomOffset(offset);
}

}
