// The position the scene screens share in the user defaults: "GPSInfo"
// ({"longitude", "latitude"} as "%f" texts), "GetGPSTimeLong" (Unix
// seconds of that fix), "IsEnableGPS" (a fix was ever obtained) and
// "locationInfo" (the place of the last reverse geocoding, with its
// "State" and "City").
#pragma once

#include "platform/foundation/PlistValue.h"

#include <cstdint>
#include <optional>
#include <string>

namespace murrex::ScenePosition {

inline constexpr const char* kGPSInfo = "GPSInfo";
inline constexpr const char* kGetGPSTimeLong = "GetGPSTimeLong";
inline constexpr const char* kIsEnableGPS = "IsEnableGPS";
inline constexpr const char* kLocationInfo = "locationInfo";

// Mode "2": always; "1": when no fix is stored or it is 3600 s old or
// older; anything else: never.
bool isNeedRefreshGPSInfo(const std::string& mode);
// The stored "GetGPSTimeLong", 0 when absent.
int64_t gpsTimeSpacceLong();
// Asks the geocoder for the place of the position; stores its address as
// "locationInfo" when it answers with one (nothing back to the caller).
void userAppleApiAccessLocation(double latitude, double longitude);

// A fix: "GPSInfo", "GetGPSTimeLong" = now and "IsEnableGPS".
void storeFix(double longitude, double latitude);
// A failed fix: "GPSInfo" and "locationInfo" go.
void forgetFix();
std::optional<platform::PlistValue::Dictionary> gpsInfo();
std::optional<platform::PlistValue::Dictionary> locationInfo();
bool isEnableGPS();
// "State" and "City" joined by "-"; "" for nothing.
std::string locationText(const std::optional<platform::PlistValue::Dictionary>& address);
// Metres between two positions.
double distanceMetres(double lat1, double lng1, double lat2, double lng2);

}
