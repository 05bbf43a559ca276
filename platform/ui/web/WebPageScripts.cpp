// A page's scripts: run in order once those with a src have arrived, the
// page's share of script time, its timers, javascript: addresses and the
// navigations scripts ask for.
#include "platform/ui/web/WebPage.h"
#include "platform/ui/web/WebPageParts.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace murrex::platform::ui::web {

namespace {

bool isScriptType(const DomNode& n)
{
    const std::string* type = n.attribute("type");
    if (!type || type->empty())
        return true;
    std::string t = *type;
    for (char& c : t)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return t == "text/javascript" || t == "application/javascript" || t == "application/x-javascript" || t == "text/ecmascript";
}

}

void WebPage::runScripts()
{
    while (m_nextScript < m_scripts.size()) {
        DomNode* node = m_dom.node(m_scripts[m_nextScript]);
        if (!node || !isScriptType(*node)) {
            ++m_nextScript;
            continue;
        }
        std::string code;
        std::string name;
        if (const std::string* src = node->attribute("src")) {
            std::string url = resolve(*src, {});
            if (url.empty() || url.starts_with("data:")) {
                ++m_nextScript;
                continue;
            }
            auto it = m_resources.find(url);
            if (it == m_resources.end()) {
                fetch(url, Kind::Script);
                return; // goes on when it arrives
            }
            if (!it->second.arrived)
                return;
            code = it->second.text;
            name = url;
        } else {
            code = m_dom.textContent(*node);
            name = "inline script " + std::to_string(m_nextScript + 1) + " of " + (m_url.empty() ? std::string("the page") : m_url);
        }
        ++m_nextScript;
        if (!code.empty()) {
            charged([&] { m_script.run(code, name); });
            afterScript();
        }
    }
    if (!m_scriptsDone) {
        m_scriptsDone = true;
        charged([&] { m_script.fireLoad(); });
        afterScript();
        maybeFinish();
    }
}

void WebPage::maybeFinish()
{
    if (m_finished || !m_scriptsDone || m_pending > 0)
        return;
    m_finished = true;
    if (m_host.finished)
        m_host.finished();
}

void WebPage::afterScript()
{
    if (m_dom.version() != m_docVersion && m_host.changed)
        m_host.changed();
    if (!m_pendingNavigation)
        return;
    std::string target = std::move(*m_pendingNavigation);
    m_pendingNavigation.reset();
    if (trimmedURL(target).starts_with("javascript:")) {
        // A javascript: address set by a script that itself came from one
        // could go on for ever; past a few levels it is dropped.
        if (m_javascriptDepth >= kMaxJavaScriptDepth) {
            logWarning(kPageLog, "a javascript: address set from " + std::to_string(kMaxJavaScriptDepth) + " nested javascript: addresses was not run");
            return;
        }
        ++m_javascriptDepth;
        evaluatePage(percentDecoded(trimmedURL(target).substr(11)));
        --m_javascriptDepth;
        return;
    }
    if (m_host.navigate)
        m_host.navigate(WebRequest(linkTarget(target)), WebNavigationType::Other);
}

std::string WebPage::evaluate(std::string_view script)
{
    if (m_script.isStopped())
        return {};
    std::string result = m_script.evaluate(script);
    afterScript();
    return result;
}

// A javascript: address the page itself asked for: its own script time.
void WebPage::evaluatePage(std::string_view script)
{
    charged([&] { m_script.evaluate(script); });
    afterScript();
}

// The page's share of the main thread: its own script work (scripts,
// handlers, timers) draws on an allowance of kScriptBurst that fills again
// at kScriptShare of the time that passes (on the budgets' clock). Each entry may run only as long as the
// allowance lasts; a page that empties it is stopped with its scripts, so
// however its timers are set it cannot hold the thread for long.
bool WebPage::charged(const std::function<void()>& work)
{
    if (m_script.isStopped())
        return false;
    using namespace std::chrono;
    ScriptAccount& account = *m_account;
    auto now = WebScript::now();
    if (account.lastCharge != steady_clock::time_point {})
        account.debt = std::max(Duration::zero(), account.debt - duration_cast<Duration>((now - account.lastCharge) * kScriptShare));
    account.lastCharge = now;
    if (account.debt >= kScriptBurst) {
        // What the view's earlier pages used is not paid back yet.
        stopScripts();
        return false;
    }
    const auto cap = std::max(duration_cast<milliseconds>(kScriptBurst - account.debt), milliseconds(1));
    m_script.setEntryCap(cap);
    work();
    m_script.setEntryCap(std::nullopt);
    auto after = WebScript::now();
    account.debt += duration_cast<Duration>(after - now);
    account.lastCharge = after;
    // An entry that ran for all it had left emptied the allowance, whatever
    // the rounding of the cap left over: without this, a page cut off by its
    // cap at every entry would go on at its share for ever.
    if (account.debt >= kScriptBurst || after - now >= cap)
        stopScripts();
    return !m_script.isStopped();
}

void WebPage::stopScripts()
{
    if (m_script.isStopped())
        return;
    logWarning(kPageLog, "page " + (m_url.empty() ? std::string("(no address)") : std::string(addressForLog(m_url))) + " ran scripts for more than "
            + std::to_string(int(kScriptShare * 100)) + " % of the time: its scripts are stopped and the page stays as drawn");
    m_timers.clear();
    m_pendingNavigation.reset();
    m_script.stop();
}

int WebPage::startTimer(double milliseconds, bool repeats)
{
    if (m_timers.size() >= kMaxTimers) {
        if (!m_timerBudgetLogged)
            logWarning(kPageLog, "page " + std::string(addressForLog(m_url)) + " keeps more than " + std::to_string(kMaxTimers) + " timers: the rest are not started");
        m_timerBudgetLogged = true;
        return 0;
    }
    int id = m_nextTimer++;
    std::weak_ptr<WebPage> weak = weak_from_this();
    auto interval = std::chrono::duration_cast<Duration>(std::chrono::duration<double, std::milli>(std::max(repeats ? 4.0 : 0.0, milliseconds)));
    m_timers[id] = RunLoop::main().scheduleTimer(interval, repeats, [weak, id, repeats] {
        auto page = weak.lock();
        if (!page)
            return;
        if (!repeats)
            page->m_timers.erase(id);
        // A repeating timer whose callback ran out of time would keep the
        // page busy for ever: it is stopped.
        bool inTime = true;
        if (!page->charged([&] { inTime = page->m_script.fireTimer(id); }))
            return;
        if (!inTime && repeats && page->m_timers.erase(id))
            logWarning(kPageLog, "a repeating timer's callback ran past the time budget: the timer is stopped");
        page->afterScript();
    });
    return id;
}

void WebPage::stopTimer(int id) { m_timers.erase(id); }
}
