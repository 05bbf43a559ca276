// The dial pad's balance button.
#include "Classes/commerce/ShowZorbitView.h"

#include "Classes/commerce/CountQueryReply.h"
#include "Classes/webapi/UserAgent.h"
#include "Classes/webapi/WebApiCommerce.h"

#include "platform/foundation/UserDefaults.h"
#include "platform/foundation/UserFolder.h"
#include "platform/foundation/UserHandle.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"

#include <chrono>

namespace murrex {

using namespace platform::ui;

namespace {
// Shows the account's balance on a button and refreshes it over HTTP. A query runs from
// startRequestCurrrntZorbit, which cancels the one before it, through
// requestCurrentZorbitWithRequestString to requestFinished or requestFailed. Both of these end in
// onQueryEnded, whatever the outcome. The balance is kept in the account's defaults under one key,
// so initZorbitView can show a value before the first reply. _httpRequest holds the id of the
// query under way, with 0 for none, and m_shownFor ties the label to an account.
constexpr const char* kZorbitKey = "DialController_ZorbitValue";
}

ShowZorbitView::ShowZorbitView(Rect frame)
    : BalanceButton(frame)
    , m_alive(std::make_shared<bool>(true))
{
}

ShowZorbitView::~ShowZorbitView()
{
    *m_alive = false;
    cancelRequestZorbit();
}

void ShowZorbitView::initZorbitView()
{
    m_observers.observe("queryNewPoints", [this](const platform::Notification&) { queryNewPoints(); });
    Image icon = Image::named("dial_zorbit.png");
    auto iconView = make<ImageView>(icon);
    iconView->setFrame(Rect(0, 5, icon.size().width, icon.size().height));
    addSubview(iconView);
    auto caption = make<Label>(Rect(28, 1, 55, 15));
    caption->setText("我的Zorbit");
    caption->setFont(Font::boldSystemFont(11));
    caption->setAdjustsFontSizeToFitWidth(true);
    caption->setMinimumScaleFactor(0.7);
    caption->setTextColor(Color::whiteColor());
    caption->setBackgroundColor(Color::clear());
    addSubview(caption);
    if (m_valueLabel && m_valueLabel->superview())
        m_valueLabel->removeFromSuperview();
    m_valueLabel = make<Label>(Rect(28, 14, 55, 15));
    m_valueLabel->setFont(Font::boldSystemFont(11));
    m_valueLabel->setTextColor(Color::whiteColor());
    m_valueLabel->setBackgroundColor(Color::clear());
    addSubview(m_valueLabel);
    // With nothing stored the label stays blank until a query succeeds.
    if (auto stored = getZorbit())
        m_valueLabel->setText(checkOutZorbitValue(*stored));
    m_shownFor = platform::userFolderGeneration();
}

void ShowZorbitView::queryNewPoints()
{
    startRequestCurrrntZorbit();
}

void ShowZorbitView::startRequestCurrrntZorbit()
{
    cancelRequestZorbit();
    // Another account signed in since the label was set: it shows the
    // balance this account last had, if any, never the previous one's.
    if (m_shownFor != platform::userFolderGeneration()) {
        // Updated together with the label, so the stored balance is read back once per account
        // change and not at each query.
        m_shownFor = platform::userFolderGeneration();
        if (m_valueLabel)
            m_valueLabel->setText(getZorbit() ? checkOutZorbitValue(*getZorbit()) : std::string());
    }
    requestCurrentZorbitWithRequestString(zorBitRequestString({}));
}

void ShowZorbitView::cancelRequestZorbit()
{
    if (_httpRequest && m_queue)
        m_queue->cancel(_httpRequest);
    // Zero also makes queryUnderWay false. No onQueryEnded is called from here, so a cancelled
    // query does not count as an ended one.
    _httpRequest = 0;
}

std::string ShowZorbitView::zorBitRequestString(const std::string&) const
{
    return requestUrl ? requestUrl() : buildCountQueryUrl();
}

void ShowZorbitView::requestCurrentZorbitWithRequestString(const std::string& url)
{
    if (!m_queue)
        m_queue = std::make_unique<platform::HttpQueue>(1);
    platform::HttpRequest request;
    request.url = url;
    request.userAgent = userAgentString();
    request.timeout = std::chrono::seconds(20);
    request.deadline = std::chrono::seconds(20);
    std::weak_ptr<bool> alive = m_alive;
    // The id is known only after add returns, when the callback has already been built. The shared
    // cell lets the callback read it later and compare it with _httpRequest.
    auto id = std::make_shared<uint64_t>(0);
    *id = m_queue->add(std::move(request), [this, alive, id, account = platform::UserHandle::current()](const platform::HttpReply& reply) {
        // A cancelled query never reports; this check only guards the
        // button's own end.
        if (!alive.lock() || *id != _httpRequest)
            return;
        // Cleared before the handlers run, because onQueryEnded may start a new query; clearing
        // afterwards would wipe out that query's id.
        _httpRequest = 0;
        // A balance asked for an account that has since signed out is
        // neither shown nor kept for the next one.
        if (reply.ok())
            requestFinished(reply.body, account);
        else
            requestFailed();
    });
    _httpRequest = *id;
}

void ShowZorbitView::requestFinished(const std::string& body, const platform::UserHandle& account)
{
    auto reply = CountQueryReply::read(body);
    // A reply can arrive intact and still report no success. The stored value and the label then
    // stay as they were, but the query still counts as ended.
    if (reply.succeeded()) {
        std::string value = reply.storedZorbitText();
        storeZorbit(value, account);
        if (m_valueLabel && account.inUse())
            m_valueLabel->setText(checkOutZorbitValue(value));
    }
    if (onQueryEnded)
        onQueryEnded();
}

void ShowZorbitView::requestFailed()
{
    if (onQueryEnded)
        onQueryEnded();
}

bool ShowZorbitView::storeZorbit(const std::string& value, const platform::UserHandle& account)
{
    // Written through the handle taken when the query was sent, not through the current account's
    // defaults that getZorbit reads, so a late reply cannot land under another account.
    return account.setDefault(kZorbitKey, platform::PlistValue(value));
}

std::optional<std::string> ShowZorbitView::getZorbit()
{
    auto& defaults = platform::UserDefaults::account();
    // Tells a balance that was never stored from one stored as empty text.
    if (!defaults.contains(kZorbitKey))
        return std::nullopt;
    return defaults.string(kZorbitKey);
}

}
