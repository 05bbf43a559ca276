// The device's location and its reverse geocoding.
//
// There is no positioning hardware here: the coordinates and the place
// name come from a setting (MURREX_LOCATION="22.5431,114.0579",
// MURREX_PLACE="广东省|深圳市|南山区" as province|city|district) or from
// a test. Updates and geocoding answers arrive on the main run loop, as
// the phone delivers them. Without a setting the location is unknown and
// updates report none. Asking for permission grants it unless
// MURREX_LOCATION_ACCESS=denied.
#pragma once

#include "platform/foundation/PlistValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace murrex::platform {

struct Coordinate {
    double latitude { 0 };
    double longitude { 0 };
    bool operator==(const Coordinate&) const = default;
};

struct Placemark {
    std::string country { "中国" };
    std::string province;
    std::string city;
    std::string district;
    // The address keys the phone's geocoder gives: "Country", "State",
    // "City", "SubLocality" (empty parts left out).
    PlistValue::Dictionary addressDictionary() const;
};

// The phone's authorisation states, with its numbers.
enum class LocationAuthorization { NotDetermined = 0, Restricted = 1, Denied = 2, AuthorizedAlways = 3, AuthorizedWhenInUse = 4 };

class LocationManager {
public:
    using UpdateHandler = std::function<void(std::optional<Coordinate>)>;
    using GeocodeHandler = std::function<void(std::optional<Placemark>)>;

    static LocationManager& shared();
    LocationManager();

    LocationAuthorization authorization() const;
    void setAuthorization(LocationAuthorization authorization);
    // Asks the user once (while not determined); the answer is the setting.
    void requestAuthorization(bool always);
    bool isAuthorized() const;
    // The system-wide switch of location services.
    bool servicesEnabled() const;
    void setServicesEnabled(bool enabled);

    // Starts updates: the handler gets the location (nullopt: unknown or not
    // allowed) on the main loop, now and after every change until stop.
    void startUpdating(UpdateHandler handler);
    void stopUpdating();
    bool isUpdating() const;

    // Updates for one client of several, as the phone gives each location
    // manager its own: `located` with every known location (now, when one
    // is known, and after each change), `failed` with the source's error
    // code (0 no location yet, 1 denied, 2 network; also 1 when the user
    // turns the location off meanwhile), `authorizationChanged` with each
    // new authorisation state. All on the main loop, until removed.
    struct UpdateClient {
        std::function<void(Coordinate)> located;
        std::function<void(int code)> failed;
        std::function<void(LocationAuthorization)> authorizationChanged;
    };
    using ClientToken = uint64_t;
    ClientToken addUpdateClient(UpdateClient client);
    void removeUpdateClient(ClientToken token);
    // The source fails for every client (tests; a phone without network).
    void reportFailure(int code);

    std::optional<Coordinate> location() const;
    // Changes the location; a running update reports it.
    void setLocation(std::optional<Coordinate> coordinate);

    void reverseGeocode(Coordinate coordinate, GeocodeHandler handler) const;
    void setPlacemark(std::optional<Placemark> placemark);

    // Reads the MURREX_LOCATION and MURREX_PLACE settings.
    void applyEnvironment();

private:
    void report();

    mutable std::mutex m_mutex;
    LocationAuthorization m_authorization { LocationAuthorization::NotDetermined };
    bool m_servicesEnabled { true };
    bool m_denyRequests { false };
    std::optional<Coordinate> m_location;
    std::optional<Placemark> m_placemark;
    UpdateHandler m_handler;
    std::map<ClientToken, std::shared_ptr<UpdateClient>> m_clients;
    ClientToken m_nextToken { 1 };
    LocationAuthorization m_reportedAuthorization { LocationAuthorization::NotDetermined };
};

}
