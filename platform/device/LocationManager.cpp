/*
 * Stands in for the phone's location service with values set by code or by environment variables:
 * a permission, a services switch, one position and one placemark. Setters for the first three
 * change their value under the mutex, release it and call report(), which takes a snapshot and
 * posts it to the main run loop. Two kinds of listener receive it: the single handler of
 * startUpdating() and the clients registered by token. Callbacks are posted, so none runs inside
 * the call that caused it.
 */
#include "platform/device/LocationManager.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace murrex::platform {

LocationManager& LocationManager::shared()
{
    static auto* manager = [] {
        // The environment is applied inside the static's initialiser, so no caller can see the
        // shared manager before its values are set. Instances made elsewhere do not read it unless
        // applyEnvironment() is called.
        auto* m = new LocationManager();
        m->applyEnvironment();
        return m;
    }();
    return *manager;
}

LocationManager::LocationManager() = default;

PlistValue::Dictionary Placemark::addressDictionary() const
{
    PlistValue::Dictionary d;
    const std::pair<const char*, const std::string*> parts[] = {
        { "Country", &country }, { "State", &province }, { "City", &city }, { "SubLocality", &district } };
    // Empty parts get no key at all, so a reader must expect any of the four to be absent.
    for (const auto& [key, value] : parts)
        if (!value->empty())
            d.emplace(key, *value);
    return d;
}

void LocationManager::applyEnvironment()
{
    // This only decides how a later request is answered; the authorization stays as it is until
    // requestAuthorization() is called.
    if (const char* v = std::getenv("MURREX_LOCATION_ACCESS"); v && std::string(v) == "denied") {
        std::lock_guard lock(m_mutex);
        m_denyRequests = true;
    }
    if (const char* v = std::getenv("MURREX_LOCATION"); v && *v) {
        double lat = 0, lon = 0;
        // Both numbers must parse and lie in range: "91,10" is logged and ignored, leaving the
        // position unset.
        if (std::sscanf(v, "%lf,%lf", &lat, &lon) == 2 && std::fabs(lat) <= 90 && std::fabs(lon) <= 180)
            setLocation(Coordinate { lat, lon });
        else
            logWarning("location", std::string("ignoring location ") + v);
    }
    if (const char* v = std::getenv("MURREX_PLACE"); v && *v) {
        Placemark place;
        std::string text(v);
        std::string* fields[] = { &place.province, &place.city, &place.district };
        size_t start = 0;
        // Fields are filled in order and missing ones stay empty: "A|B" gives province A and city
        // B with no district. Text after a third bar is dropped, and the country is never set
        // here.
        for (auto* field : fields) {
            size_t end = text.find('|', start);
            *field = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        setPlacemark(place);
    }
}

LocationAuthorization LocationManager::authorization() const
{
    std::lock_guard lock(m_mutex);
    return m_authorization;
}

void LocationManager::setAuthorization(LocationAuthorization authorization)
{
    {
        std::lock_guard lock(m_mutex);
        m_authorization = authorization;
    }
    report();
}

// There is one handler slot, so a second start replaces the first handler. The report that follows
// gives it the current position, or nullopt when there is none or access is lacking.
void LocationManager::startUpdating(UpdateHandler handler)
{
    {
        std::lock_guard lock(m_mutex);
        m_handler = std::move(handler);
    }
    report();
}

void LocationManager::stopUpdating()
{
    std::lock_guard lock(m_mutex);
    m_handler = nullptr;
}

bool LocationManager::isUpdating() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_handler);
}

void LocationManager::requestAuthorization(bool always)
{
    {
        std::lock_guard lock(m_mutex);
        // Only the first request gets an answer; once the permission is decided, later requests
        // change nothing and report nothing, even when they ask for more. setAuthorization() can
        // still change it.
        if (m_authorization != LocationAuthorization::NotDetermined)
            return;
        m_authorization = m_denyRequests ? LocationAuthorization::Denied
            : always                     ? LocationAuthorization::AuthorizedAlways
                                         : LocationAuthorization::AuthorizedWhenInUse;
    }
    report();
}

bool LocationManager::isAuthorized() const
{
    std::lock_guard lock(m_mutex);
    return m_servicesEnabled
        && (m_authorization == LocationAuthorization::AuthorizedAlways || m_authorization == LocationAuthorization::AuthorizedWhenInUse);
}

bool LocationManager::servicesEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_servicesEnabled;
}

void LocationManager::setServicesEnabled(bool enabled)
{
    {
        std::lock_guard lock(m_mutex);
        m_servicesEnabled = enabled;
    }
    report();
}

std::optional<Coordinate> LocationManager::location() const
{
    // isAuthorized() takes the mutex itself, so it is called before the lock below. A position
    // that is set stays hidden, not erased, while access is missing.
    if (!isAuthorized())
        return std::nullopt;
    std::lock_guard lock(m_mutex);
    return m_location;
}

void LocationManager::setLocation(std::optional<Coordinate> coordinate)
{
    {
        std::lock_guard lock(m_mutex);
        m_location = coordinate;
    }
    report();
}

void LocationManager::report()
{
    UpdateHandler handler;
    std::vector<std::pair<ClientToken, std::shared_ptr<UpdateClient>>> clients;
    LocationAuthorization authorization;
    bool authorizationChanged;
    {
        std::lock_guard lock(m_mutex);
        handler = m_handler;
        clients.assign(m_clients.begin(), m_clients.end());
        authorization = m_authorization;
        // Compared with the last reported value, so one change is announced by one report only,
        // and later position changes do not announce it again.
        authorizationChanged = authorization != m_reportedAuthorization;
        m_reportedAuthorization = authorization;
    }
    auto where = location();
    if (handler)
        RunLoop::main().post([this, handler, where] {
            // An update that was stopped meanwhile is not reported.
            if (isUpdating())
                handler(where);
        });
    if (clients.empty())
        return;
    // An undecided permission is not a refusal: clients then get neither a position nor a failure.
    // With services switched off, location() is empty and they get failed(1), even if the
    // permission was granted.
    bool refused = !servicesEnabled() || authorization == LocationAuthorization::Denied || authorization == LocationAuthorization::Restricted;
    for (auto& [token, client] : clients) {
        // The queued task holds the client weakly, so removing it from the map is enough to
        // silence it.
        std::weak_ptr<UpdateClient> weak = client;
        RunLoop::main().post([weak, where, refused, authorization, authorizationChanged] {
            // A client removed meanwhile hears nothing more.
            if (authorizationChanged)
                if (auto c = weak.lock(); c && c->authorizationChanged)
                    c->authorizationChanged(authorization);
            // Locked afresh, because the authorization callback just above may have removed this
            // very client.
            auto c = weak.lock();
            if (!c)
                return;
            if (where && c->located)
                c->located(*where);
            else if (refused && c->failed)
                c->failed(1);
        });
    }
}

LocationManager::ClientToken LocationManager::addUpdateClient(UpdateClient client)
{
    ClientToken token;
    std::shared_ptr<UpdateClient> shared = std::make_shared<UpdateClient>(std::move(client));
    {
        std::lock_guard lock(m_mutex);
        token = m_nextToken++;
        m_clients.emplace(token, shared);
    }
    // Only the new client is told the current position, and nothing is posted when there is none.
    // As the call is posted, a caller on the main thread has its token before located runs.
    auto where = location();
    if (where) {
        std::weak_ptr<UpdateClient> weak = shared;
        RunLoop::main().post([weak, where] {
            if (auto c = weak.lock(); c && c->located)
                c->located(*where);
        });
    }
    return token;
}

void LocationManager::removeUpdateClient(ClientToken token)
{
    // Declared before the lock and so destroyed after it is released: whatever the client's
    // callbacks own is not torn down while the mutex is held. An unknown token is ignored.
    std::shared_ptr<UpdateClient> gone;
    std::lock_guard lock(m_mutex);
    if (auto it = m_clients.find(token); it != m_clients.end()) {
        gone = std::move(it->second);
        m_clients.erase(it);
    }
}

// Reaches the registered clients only, not the startUpdating() handler, and leaves position and
// permission unchanged.
void LocationManager::reportFailure(int code)
{
    std::vector<std::shared_ptr<UpdateClient>> clients;
    {
        std::lock_guard lock(m_mutex);
        for (auto& [token, client] : m_clients)
            clients.push_back(client);
    }
    for (auto& client : clients) {
        std::weak_ptr<UpdateClient> weak = client;
        RunLoop::main().post([weak, code] {
            if (auto c = weak.lock(); c && c->failed)
                c->failed(code);
        });
    }
}

// The coordinate is not used: the answer is the placemark set at the time of the call, or nullopt
// when none is set. It needs no location permission.
void LocationManager::reverseGeocode(Coordinate, GeocodeHandler handler) const
{
    std::optional<Placemark> place;
    {
        std::lock_guard lock(m_mutex);
        place = m_placemark;
    }
    RunLoop::main().post([handler, place] { handler(place); });
}

void LocationManager::setPlacemark(std::optional<Placemark> placemark)
{
    // Nothing is reported from here; the new placemark shows up in later reverseGeocode() calls,
    // while answers already queued keep their copy.
    std::lock_guard lock(m_mutex);
    m_placemark = std::move(placemark);
}

}
