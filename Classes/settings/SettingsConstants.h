// The constants the settings screens share with the service: the base
// addresses of the service's web site, records and mobile hosts, the salts
// and keys of the help, about, feedback, ad-message, records and gallery
// requests, and the application's own store id. Each is read through
// serviceConfigString under its key, so the local stand-in service (which
// includes this header as it is) checks what the client signs.
#pragma once

#include "Classes/common/ServiceConfig.h"

#include <string>
#include <string_view>

namespace murrex::settings {

struct SettingsConstant {
    std::string_view key;
    std::string_view defaultValue;
};

// Base addresses (scheme and host, no trailing "/").
inline constexpr SettingsConstant kWebHost { "host.web", "http://web.murrex.com" };         // help, about, feedback, gallery
inline constexpr SettingsConstant kRecordsHost { "host.records", "http://records.murrex.com" }; // call.php, feedback.php
inline constexpr SettingsConstant kMobileHost { "host.mobile", "http://m.murrex.com" };       // signin.php
inline constexpr SettingsConstant kImageHost { "host.image", "http://img.murrex.com" };       // the gallery's built-in images

// md5(account + salt + password) of the help and about pages (8 characters each).
inline constexpr SettingsConstant kHelpSalt { "sign.helpSalt", "h3lp#faq" };
inline constexpr SettingsConstant kAboutSalt { "sign.aboutSalt", "ab0ut!mx" };
// md5(md5(account + password) + constant) of the feedback form (8 characters).
inline constexpr SettingsConstant kFeedbackConstant { "sign.feedback", "fdbk#2x9" };
// The ad-message switch: md5(md5(account + password) + salt) (13 characters)
// and the TEA key of its username (17 characters).
inline constexpr SettingsConstant kSetReceiveSalt { "sign.setReceive", "s3trcv#push!x" };
inline constexpr SettingsConstant kSetReceiveKey { "sign.setReceiveKey", "Rcv-K3y#Murrex17!" };
// The account records and feedback history pages: TEA key of the username
// (17 characters) and the pwd salt (13 characters); the daily sign-in
// page's md5(account + constant + password) (9 characters).
inline constexpr SettingsConstant kRecordsKey { "sign.recordsKey", "Rec-K3y#Murrex17!" };
inline constexpr SettingsConstant kRecordsSalt { "sign.recordsSalt", "r3c0rds#salt!" };
inline constexpr SettingsConstant kWebPageConstant { "sign.webPage", "w3bp4g#9x" };
// md5(md5(account + password) + constant) of the gallery list and the
// full-image request.
inline constexpr SettingsConstant kGalleryConstant { "sign.gallery", "g4ll3ry#bg" };
// The application's own page in the store ("itms-apps://.../app/id<id>").
inline constexpr SettingsConstant kAppStoreId { "settings.appStoreId", "100000001" };

inline std::string settingsValue(const SettingsConstant& constant)
{
    return serviceConfigString(constant.key, constant.defaultValue);
}

// A base address without its trailing "/".
inline std::string settingsHost(const SettingsConstant& constant)
{
    std::string base = settingsValue(constant);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

}
