// The discovery position and its reports.
#include "Classes/discover/MSLocationManager.h"

#include "Classes/shell/Preferences.h"
#include "Classes/webapi/AccountCredentials.h"
#include "Classes/webapi/WebApiSocial.h"
#include "Classes/widgets/JsonText.h"

#include "platform/device/Application.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"

namespace murrex {

using platform::PlistValue;

namespace {

// Keeps the last known position and runs it through a report cycle. reportMyLocation starts the
// device's updates, locationUpdated stores and saves each position and, when a report is due,
// hands runReport to a worker, which converts the position, sends it and closes the cycle through
// finishedUpdateLocation. The request state admits one cycle at a time and the tick spaces them.
// Worker and main thread share these fields under one mutex, and callbacks that may come late
// check a weak alive flag before using the object.
constexpr double kNoPosition = 1e-7;

}

MSLocationManager::Services MSLocationManager::Services::standard()
{
    Services s;
    s.convert = [](double latitude, double longitude) { return convertToMapCoordinates(latitude, longitude); };
    s.report = [](double latitude, double longitude) { (void)reportLocation(latitude, longitude); };
    s.verified = [] {
        auto profile = currentUserProfile();
        auto it = profile.find("verified");
        // A profile without the entry, or with one that has no text form, counts as not verified.
        return it != profile.end() && it->second.toString() == "1";
    };
    s.showLocationOffAlert = [](std::function<void(int)> answer) {
        auto alert = platform::ui::make<platform::ui::AlertView>("定位服务未开启", "请在手机设置中开启定位服务以看到附近用户", nullptr,
            "取消", std::vector<std::string> { "打开定位" });
        alert->onClick = [answer](int index) { answer(index); };
        alert->show();
    };
    s.runInBackground = [](std::function<void()> task) {
        // The credentials are read in the capture list, on the calling thread and before the task
        // is queued; the carrier object then lives exactly as long as the task runs. Reading them
        // inside the task could pick up an account changed in the meantime.
        platform::DispatchQueue::global().async([task = std::move(task), credentials = currentCredentials()] {
            CarriedCredentials carried(credentials);
            task();
        });
    };
    return s;
}

MSLocationManager& MSLocationManager::sharedInstance()
{
    // Allocated once and not deleted, so no destructor runs at exit while a queued report or
    // device callback could still refer to the instance.
    static MSLocationManager* instance = new MSLocationManager(platform::LocationManager::shared());
    return *instance;
}

MSLocationManager::MSLocationManager(platform::LocationManager& device, Services services)
    : m_device(device)
    , m_services(std::move(services))
    , m_alive(std::make_shared<bool>(true))
{
    // Updates start at once only if permission has already been given. Otherwise merely creating
    // the manager does not ask the user; that waits for the first reportMyLocation or a direct
    // call of the set-up.
    if (m_device.isAuthorized())
        startInitAndRequestLocationIfNecessary();
}

MSLocationManager::~MSLocationManager()
{
    *m_alive = false;
    if (m_setUp)
        m_device.stopUpdating();
}

void MSLocationManager::startInitAndRequestLocationIfNecessary()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_setUp)
            return;
        // Set under the lock, so of two callers only one goes on. The lock is released before the
        // device is called.
        m_setUp = true;
    }
    m_device.requestAuthorization(false);
    startUpdates();
}

void MSLocationManager::startUpdates()
{
    std::weak_ptr<bool> alive = m_alive;
    m_device.startUpdating([this, alive](std::optional<platform::Coordinate> coordinate) {
        auto live = alive.lock();
        if (live && *live)
            locationUpdated(coordinate);
    });
}

bool MSLocationManager::isBeyondTenMin() const
{
    std::lock_guard lock(m_mutex);
    // The comparison is strict: with a tick of 1000, the time 1600 is not yet due and 1601 is.
    return platform::unixSeconds() - m_tick > kReportInterval;
}

// An undecided permission counts as usable here, because the user can still grant it and the
// location-off alert would be premature. isLocationServicesEnabled is stricter and wants the
// permission already given.
bool MSLocationManager::shouldShowLocationServiceEnable() const
{
    auto status = m_device.authorization();
    return m_device.servicesEnabled()
        && (status == platform::LocationAuthorization::AuthorizedAlways || status == platform::LocationAuthorization::AuthorizedWhenInUse
            || status == platform::LocationAuthorization::NotDetermined);
}

bool MSLocationManager::isLocationServicesEnabled() const
{
    return m_device.servicesEnabled() && m_device.isAuthorized();
}

void MSLocationManager::reportMyLocation()
{
    {
        std::lock_guard lock(m_mutex);
        // States 1 and 2 both mean that a request is under way, so repeated calls from the screens
        // are dropped here.
        if (m_locationRequestType != 0)
            return;
    }
    startInitAndRequestLocationIfNecessary();
    if (!shouldShowLocationServiceEnable()) {
        // This lock is still held while the alert service is called, and the answer callback takes
        // the same mutex. A service that answers at once on this thread therefore works only
        // because the mutex is recursive.
        std::lock_guard lock(m_mutex);
        m_locationRequestType = 1;
        if (m_alertShown) {
            // The alert was answered earlier in this run: nothing to wait for.
            m_locationRequestType = 0;
            return;
        }
        m_alertShown = true;
        std::weak_ptr<bool> alive = m_alive;
        if (m_services.showLocationOffAlert)
            m_services.showLocationOffAlert([this, alive](int index) {
                auto live = alive.lock();
                if (!live || !*live)
                    return;
                {
                    std::lock_guard inner(m_mutex);
                    m_locationRequestType = 0;
                }
                if (index == 1)
                    platform::Application::shared().openURL({ "app-settings:", "" });
            });
        return;
    }
    if (isBeyondTenMin() && isLocationServicesEnabled()) {
        {
            std::lock_guard lock(m_mutex);
            // Set before the updates start, so that even an immediate "no position" callback finds
            // a request to end.
            m_locationRequestType = 1;
        }
        startUpdates();
    }
}

void MSLocationManager::locationUpdated(std::optional<platform::Coordinate> coordinate)
{
    if (!coordinate) {
        // No position (services off, permission refused): the request ends
        // here, so the next reportMyLocation can try again.
        std::lock_guard lock(m_mutex);
        if (m_locationRequestType == 1) {
            m_locationRequestType = 0;
            m_device.stopUpdating();
        }
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_latitude = coordinate->latitude;
        m_longitude = coordinate->longitude;
    }
    auto& defaults = platform::UserDefaults::standard();
    // What is saved is the measured position. The conversion in runReport changes only the
    // members, so a later run that loads this pair starts from unconverted coordinates.
    defaults.set(kPositionKey, PlistValue::Dictionary { { "la", coordinate->latitude }, { "lo", coordinate->longitude } });
    defaults.synchronize();
    bool start = false;
    {
        std::lock_guard lock(m_mutex);
        // Test and change happen under one lock: further positions that arrive while a report runs
        // see state 2 and are only stored, not reported.
        if (platform::unixSeconds() - m_tick > kReportInterval && m_locationRequestType != 2) {
            m_locationRequestType = 2;
            start = true;
        }
    }
    if (start) {
        std::weak_ptr<bool> alive = m_alive;
        auto task = [this, alive] {
            auto live = alive.lock();
            if (live && *live)
                runReport();
        };
        // Without a background service the whole report runs here, before this callback returns.
        if (m_services.runInBackground)
            m_services.runInBackground(task);
        else
            task();
    }
}

void MSLocationManager::runReport()
{
    double latitude, longitude;
    {
        // Copied out so that the mutex is not held during the conversion request.
        std::lock_guard lock(m_mutex);
        latitude = m_latitude;
        longitude = m_longitude;
    }
    convertToBaiduLocationWithLatitude(latitude, longitude);
    std::weak_ptr<bool> alive = m_alive;
    // The lambda copies the coordinates now, before they are read again below, so the place name
    // is looked up for the measured position. The report does not wait for it; if the lookup finds
    // nothing, the previous place name stays.
    platform::runOnMain([this, alive, latitude, longitude] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        m_device.reverseGeocode({ latitude, longitude }, [this, alive](std::optional<platform::Placemark> place) {
            auto still = alive.lock();
            if (still && *still && place) {
                std::lock_guard lock(m_mutex);
                m_locationInfo = place->addressDictionary();
            }
        });
    });
    {
        std::lock_guard lock(m_mutex);
        // Read again because the conversion writes its result to the members. If it failed, these
        // are still the device's coordinates.
        latitude = m_latitude;
        longitude = m_longitude;
    }
    // An unverified user's position is not sent, but the cycle is closed all the same, so the next
    // attempt also waits for the full interval.
    if (m_services.verified && m_services.verified() && m_services.report)
        m_services.report(latitude, longitude);
    finishedUpdateLocation();
}

std::optional<MapConversion> readMapConversionReply(std::string_view reply)
{
    auto value = parseJSONStringToNSDictionary(reply);
    if (!value || !value->dictionary() || value->dictionary()->count("status"))
        return std::nullopt;
    const PlistValue* results = value->find("result");
    if (!results || !results->array() || results->array()->empty())
        return std::nullopt;
    // Only the first element is used. For a result of [{"x": 113.5, "y": 22.1}] the answer is
    // latitude 22.1 and longitude 113.5; if either number is missing or unreadable, there is no
    // answer at all rather than half a position.
    const PlistValue& first = results->array()->front();
    auto y = first.find("y") ? first.find("y")->toReal() : std::nullopt;
    auto x = first.find("x") ? first.find("x")->toReal() : std::nullopt;
    if (!x || !y)
        return std::nullopt;
    return MapConversion { *y, *x };
}

// A missing service, an empty answer or an unreadable reply each return before the members are
// written. The lock is taken only for the final assignment, so both coordinates change together.
void MSLocationManager::convertToBaiduLocationWithLatitude(double latitude, double longitude)
{
    if (!m_services.convert)
        return;
    auto reply = m_services.convert(latitude, longitude);
    if (!reply)
        return;
    auto converted = readMapConversionReply(*reply);
    if (!converted)
        return;
    std::lock_guard lock(m_mutex);
    m_latitude = converted->latitude;
    m_longitude = converted->longitude;
}

void MSLocationManager::finishedUpdateLocation()
{
    {
        std::lock_guard lock(m_mutex);
        // The tick is set here, on the calling thread, before the state goes back to 0 on the main
        // thread. In the reverse order, a position arriving in between would still look due and
        // start a second report.
        m_tick = platform::unixSeconds();
    }
    std::weak_ptr<bool> alive = m_alive;
    platform::runOnMain([this, alive] {
        auto live = alive.lock();
        if (!live || !*live)
            return;
        std::lock_guard lock(m_mutex);
        m_device.stopUpdating();
        m_locationRequestType = 0;
    });
}

platform::PlistValue::Dictionary MSLocationManager::getPosition()
{
    std::lock_guard lock(m_mutex);
    if (m_latitude <= kNoPosition && m_longitude <= kNoPosition) {
        // The stored pair is copied into the members, so later calls and the plain getters see it
        // too. It is used only when both keys are present; a value that is not a number becomes 0.
        if (auto stored = platform::UserDefaults::standard().dictionary(kPositionKey)) {
            auto la = stored->find("la");
            auto lo = stored->find("lo");
            if (la != stored->end() && lo != stored->end()) {
                m_latitude = la->second.toReal().value_or(0);
                m_longitude = lo->second.toReal().value_or(0);
            }
        }
    }
    return { { "LatitudeKey", m_latitude }, { "LongitudeKey", m_longitude } };
}

// Returns a copy, empty until a first reverse geocoding has succeeded.
std::optional<platform::PlistValue::Dictionary> MSLocationManager::locationInfo() const
{
    std::lock_guard lock(m_mutex);
    return m_locationInfo;
}

int32_t MSLocationManager::locationRequestType() const
{
    std::lock_guard lock(m_mutex);
    return m_locationRequestType;
}

int64_t MSLocationManager::tick() const
{
    std::lock_guard lock(m_mutex);
    return m_tick;
}

// Locked because the report worker may be writing the converted position. This getter and
// longitude() lock separately, so an update can fall between the two calls; getPosition reads both
// values under one lock.
double MSLocationManager::latitude() const
{
    std::lock_guard lock(m_mutex);
    return m_latitude;
}

double MSLocationManager::longitude() const
{
    std::lock_guard lock(m_mutex);
    return m_longitude;
}

}
