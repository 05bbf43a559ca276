// The scene screens' stored position.
#include "Classes/discover/ScenePositionStore.h"

#include "platform/device/LocationManager.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <cstdio>

namespace murrex::ScenePosition {

using platform::PlistValue;

namespace {

// Keeps one shared position in the standard user defaults, with no copy held in memory, so the
// scene screens all read the same record. A successful fix goes in through storeFix and a failed
// one through forgetFix, while isNeedRefreshGPSInfo reads the stored time to decide whether
// another is due. The place comes separately, in the geocoder's later answer, so it can lag behind
// the coordinates.
platform::UserDefaults& defaults()
{
    return platform::UserDefaults::standard();
}

std::string coordinateText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

}

bool isNeedRefreshGPSInfo(const std::string& mode)
{
    if (mode == "2")
        return true;
    if (mode != "1")
        return false;
    int64_t stored = gpsTimeSpacceLong();
    // A fix 3599 s old still counts as fresh, one of 3600 s is due. A clock set back gives a
    // negative age, which also counts as fresh.
    return stored == 0 || platform::unixSeconds() - stored > 3599;
}

int64_t gpsTimeSpacceLong()
{
    return defaults().integer(kGetGPSTimeLong);
}

void userAppleApiAccessLocation(double latitude, double longitude)
{
    // The geocoder answers on the main loop, as the phone's does.
    platform::runOnMain([latitude, longitude] {
        platform::LocationManager::shared().reverseGeocode({ latitude, longitude }, [](std::optional<platform::Placemark> place) {
            // Without an answer the place stored earlier stays.
            if (!place)
                return;
            defaults().set(kLocationInfo, place->addressDictionary());
            defaults().synchronize();
        });
    });
}

void storeFix(double longitude, double latitude)
{
    defaults().set(kGPSInfo, PlistValue::Dictionary { { "longitude", coordinateText(longitude) }, { "latitude", coordinateText(latitude) } });
    defaults().set(kGetGPSTimeLong, platform::unixSeconds());
    defaults().set(kIsEnableGPS, true);
    defaults().synchronize();
}

void forgetFix()
{
    // The fix time and "IsEnableGPS" stay, so the hour of mode "1" still runs from the last good
    // fix.
    defaults().remove(kGPSInfo);
    defaults().remove(kLocationInfo);
    defaults().synchronize();
}

std::optional<PlistValue::Dictionary> gpsInfo()
{
    return defaults().dictionary(kGPSInfo);
}

std::optional<PlistValue::Dictionary> locationInfo()
{
    return defaults().dictionary(kLocationInfo);
}

bool isEnableGPS()
{
    return defaults().boolean(kIsEnableGPS);
}

std::string locationText(const std::optional<PlistValue::Dictionary>& address)
{
    if (!address)
        return "";
    auto text = [&](const char* key) {
        auto it = address->find(key);
        // A missing part becomes empty but the dash stays: a "State" alone gives "State-".
        return it == address->end() ? std::string() : it->second.toString().value_or(std::string());
    };
    return text("State") + "-" + text("City");
}

double distanceMetres(double lat1, double lng1, double lat2, double lng2)
{
    constexpr double kRadius = 6371000;
    constexpr double kDegree = M_PI / 180;
    double dLat = (lat2 - lat1) * kDegree;
    double dLng = (lng2 - lng1) * kDegree;
    // Haversine formula: one degree of latitude on the same meridian gives about 111195 m.
    double a = std::sin(dLat / 2) * std::sin(dLat / 2)
        + std::cos(lat1 * kDegree) * std::cos(lat2 * kDegree) * std::sin(dLng / 2) * std::sin(dLng / 2);
    return 2 * kRadius * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

}
