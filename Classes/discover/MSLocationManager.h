// The one source of the user's position for discovery: asks for location
// permission, measures the position with the device's location manager,
// reports it to the service ("sns/location.php") for verified users at most
// once per ten minutes, and keeps the last position (in memory and under
// "LatitudeLongitudeDicKey") and the place name of the last report.
//
// The request state, `locationRequestType`:
//
//        reportMyLocation, report due           position, report due
//     0 ------------------------------> 1 ----------------------------> 2
//     ^  \  location off: the alert    ^ |                             |
//     |   `---------------------------'  | no position (off, denied)   |
//     |<---------------------------------'                             |
//     |<------------------ report finished (tick = now) ---------------'
//     |<-- a button of the location-off alert (from 1)
//
// A report is due when more than 600 s passed since the last one ended
// (tick 0 at start, so the first position of a run is reported). The
// position arriving while updates run for some other reason (the set-up
// keeps them running until the first report) also starts a due report.
#pragma once

#include "platform/device/LocationManager.h"
#include "platform/foundation/PlistValue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace murrex {

// The position in the map provider's coordinates read from its conversion
// reply: the "x" (longitude) and "y" (latitude) of the first element of
// "result". A reply holding "status", whatever its value, or one without a
// usable first element gives none, and the measured position stays.
struct MapConversion {
    double latitude { 0 };
    double longitude { 0 };
};
std::optional<MapConversion> readMapConversionReply(std::string_view reply);

class MSLocationManager {
public:
    // What the manager needs of the run; the defaults use the web-API
    // client, the stored profile and an alert. Tests give their own.
    struct Services {
        // The map provider's conversion of a measured position (JSON text).
        std::function<std::optional<std::string>(double latitude, double longitude)> convert;
        // POST sns/location.php; the reply is not used.
        std::function<void(double latitude, double longitude)> report;
        // Whether the stored own profile is verified ("verified" = "1").
        std::function<bool()> verified;
        // The location-off alert; answer(index) when a button is tapped
        // (index 1: "打开定位").
        std::function<void(std::function<void(int index)> answer)> showLocationOffAlert;
        // Runs the report worker (a background queue by default).
        std::function<void(std::function<void()>)> runInBackground;
        static Services standard();
    };

    static constexpr const char* kPositionKey = "LatitudeLongitudeDicKey";
    static constexpr int64_t kReportInterval = 600;

    static MSLocationManager& sharedInstance();
    explicit MSLocationManager(platform::LocationManager& device, Services services = Services::standard());
    ~MSLocationManager();

    // Requests a fresh position and a report when one is due.
    void reportMyLocation();
    // {"LatitudeKey", "LongitudeKey"}; with no position yet (both at or
    // below 1e-7), the stored one of an earlier run.
    platform::PlistValue::Dictionary getPosition();
    // The address of the last reverse geocoding ("State", "City", ...).
    std::optional<platform::PlistValue::Dictionary> locationInfo() const;
    // Once per run: becomes the location delegate and starts updates.
    void startInitAndRequestLocationIfNecessary();
    bool isBeyondTenMin() const;
    bool shouldShowLocationServiceEnable() const;
    bool isLocationServicesEnabled() const;
    // Applies the map provider's conversion: a reply without "status"
    // moves the position to its first result's "y" (latitude) and "x".
    void convertToBaiduLocationWithLatitude(double latitude, double longitude);
    void finishedUpdateLocation();

    const Services& services() const { return m_services; }
    int32_t locationRequestType() const;
    int64_t tick() const;
    double latitude() const;
    double longitude() const;

    // The device's location callback (main thread).
    void locationUpdated(std::optional<platform::Coordinate> coordinate);

private:
    void startUpdates();
    void runReport();

    platform::LocationManager& m_device;
    Services m_services;
    mutable std::recursive_mutex m_mutex;
    double m_latitude { 0 };
    double m_longitude { 0 };
    int64_t m_tick { 0 };
    int32_t m_locationRequestType { 0 };
    bool m_setUp { false };
    bool m_alertShown { false };
    std::optional<platform::PlistValue::Dictionary> m_locationInfo;
    std::shared_ptr<bool> m_alive;
};

}
