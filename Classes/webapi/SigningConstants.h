// The constants the client shares with the service's web API: the signing
// constant of every endpoint family, the salts and keys of the few requests
// signed another way, and the base address of each host kind.
//
// Every value is read through serviceConfigString under the key given here,
// with the default given here, so a deployment (and the local stand-in
// service, which checks every signature it receives) overrides them in one
// file. This header needs nothing but the service configuration, so the
// stand-in includes it as it is.
#pragma once

#include "Classes/common/ServiceConfig.h"

#include <string>
#include <string_view>

namespace murrex {

// How a family's pwd is formed (A account, P password, T stamp, K the
// family's constant, F the request's own fields):
//   D  md5(md5(A + P) + K)      S  md5(A + K)
//   T1 md5(A + T + K)           T2 md5(A + F1 + ... + Fn + T + K)
//   U  md5(userid + T + K)      O  md5(A + device id + K)
//   R  md5(md5(F1 + ... + Fn) + K)
enum class SignForm { D, S, T1, T2, U, O, R };

enum class SignFamily {
    FriendLookup, Profile, Gifts, Album, Scene, Complaint, Blacklist, BuddySettings, Directory,
    PhotoDeletion, PhotoPraise, FunctionCheck, PhotoEdit, UserSetting, Remark, TrueHeart, GoldStart,
    Count, AlipayOrder, ProductList, PhoneCard, PrivilegeCategory, PrivilegeProducts, PointPay,
    StoreReceipt, UnionPayOrder, WeChatOrder, AdList, GameTime, DisplayStatus, UserStatus, VoiceCode,
    DisplayVerify, DisplaySet, UserName, OpenId, RegistrationCode, RegistrationVerify,
    MemberMarks, LogUpload, PhoneBinding, AcceptFriend, CodeCheck, PasswordChange, Cluster,
    AddressBookBackup, SmsSend, Callback, ContactUpload, GiftSend, AlbumUpload, GoldInit, CouponPage,
};

struct SignFamilyInfo {
    SignFamily family;
    SignForm form;
    std::string_view key;
    std::string_view defaultValue;
    constexpr SignFamily kind() const { return family; }
};

inline constexpr SignFamilyInfo kSignFamilies[] = {
    { SignFamily::FriendLookup, SignForm::D, "sign.friendLookup", "fr7#lk2q!" },
    { SignFamily::Profile, SignForm::D, "sign.profile", "pr.of!x" },
    { SignFamily::Gifts, SignForm::D, "sign.gifts", "gf82ks" },
    { SignFamily::Album, SignForm::D, "sign.album", "alb3m9x2qa" },
    { SignFamily::Scene, SignForm::D, "sign.scene", "sc4n7e" },
    { SignFamily::Complaint, SignForm::D, "sign.complaint", "cmp5l1" },
    { SignFamily::Blacklist, SignForm::D, "sign.blacklist", "blk8l2st" },
    { SignFamily::BuddySettings, SignForm::D, "sign.buddySettings", "Bd5-sT#e" },
    { SignFamily::Directory, SignForm::S, "sign.directory", "Dir7_Yp#3k" },
    { SignFamily::PhotoDeletion, SignForm::D, "sign.photoDeletion", "phd3l8te" },
    { SignFamily::PhotoPraise, SignForm::D, "sign.photoPraise", "phpr4is9e" },
    { SignFamily::FunctionCheck, SignForm::D, "sign.functionCheck", "fnch3ck27" },
    { SignFamily::PhotoEdit, SignForm::D, "sign.photoEdit", "phed1t5xq" },
    { SignFamily::UserSetting, SignForm::D, "sign.userSetting", "61-8#4" },
    { SignFamily::Remark, SignForm::D, "sign.remark", "RMK-72#Q9!" },
    { SignFamily::TrueHeart, SignForm::D, "sign.trueHeart", "th3ar7" },
    { SignFamily::GoldStart, SignForm::D, "sign.goldStart", "g0ldst8r" },
    { SignFamily::Count, SignForm::D, "sign.count", "Cnt_9x!R2" },
    { SignFamily::AlipayOrder, SignForm::D, "sign.alipayOrder", "AL1P-0R#" },
    { SignFamily::ProductList, SignForm::D, "sign.productList", "PRD-L1S7" },
    { SignFamily::PhoneCard, SignForm::D, "sign.phoneCard", "Pc4rd#x9" },
    { SignFamily::PrivilegeCategory, SignForm::D, "sign.privilegeCategory", "PRIV-CAT#GRY" },
    { SignFamily::PrivilegeProducts, SignForm::D, "sign.privilegeProducts", "PRIV-PRD#2014!" },
    { SignFamily::PointPay, SignForm::D, "sign.pointPay", "#!*-_~@" },
    { SignFamily::StoreReceipt, SignForm::D, "sign.storeReceipt", "72-19#48" },
    { SignFamily::UnionPayOrder, SignForm::D, "sign.unionPayOrder", "UNP-0RD3R#2014" },
    { SignFamily::WeChatOrder, SignForm::D, "sign.weChatOrder", "WXP-0RD3R#2014!X7" },
    { SignFamily::AdList, SignForm::D, "sign.adList", "adl1st#9x" },
    { SignFamily::GameTime, SignForm::S, "sign.gameTime", "game.uptime!" },
    { SignFamily::DisplayStatus, SignForm::T1, "sign.displayStatus", "dsp-status!" },
    { SignFamily::UserStatus, SignForm::T1, "sign.userStatus", "9-3#7-1!5" },
    { SignFamily::VoiceCode, SignForm::T2, "sign.voiceCode", "vc0de812" },
    { SignFamily::DisplayVerify, SignForm::T2, "sign.displayVerify", "dv3r1fy7" },
    { SignFamily::DisplaySet, SignForm::T2, "sign.displaySet", "dsps3t942" },
    { SignFamily::UserName, SignForm::U, "sign.userName", "41-7#90!3-2" },
    { SignFamily::OpenId, SignForm::O, "sign.openId", "op3n.1d!" },
    { SignFamily::RegistrationCode, SignForm::R, "sign.registrationCode", "reg-c0de#11" },
    { SignFamily::RegistrationVerify, SignForm::R, "sign.registrationVerify", "reg-v3r1fy#13" },
    { SignFamily::MemberMarks, SignForm::D, "sign.memberMarks", "mbrmk7#" },
    { SignFamily::LogUpload, SignForm::D, "sign.logUpload", "l0g-upl9d" },
    { SignFamily::PhoneBinding, SignForm::T1, "sign.phoneBinding", "b1nd-m0b!" },
    { SignFamily::AcceptFriend, SignForm::D, "sign.acceptFriend", "j0in-bdy#7" },
    // The check of a texted code: password reset and number binding.
    { SignFamily::CodeCheck, SignForm::T2, "sign.codeCheck", "c0dechk8" },
    { SignFamily::PasswordChange, SignForm::D, "sign.passwordChange", "#PWD-CHG9" },
    // The group interface "cluster/index.php" (seven characters).
    { SignFamily::Cluster, SignForm::D, "sign.cluster", "c1u5t#r" },
    { SignFamily::AddressBookBackup, SignForm::D, "sign.addressBookBackup", "bk7Adr#u2x" },
    // The free-SMS form post (the service's "sign.smsSend").
    { SignFamily::SmsSend, SignForm::D, "sign.smsSend", "sms-s3nd#8" },
    // Callback calls: start and stop.
    { SignFamily::Callback, SignForm::D, "sign.callback", "cb4ck-c4ll!" },
    // The address-book upload (contacts/index.php).
    { SignFamily::ContactUpload, SignForm::D, "sign.contactUpload", "c0nt4ct-up#" },
    // A gift sent from the chat or the friend page (sns/send_gift_v3.php).
    { SignFamily::GiftSend, SignForm::D, "sign.giftSend", "g1ft-s3nd#5" },
    // The own album's photo upload (album/upload.php).
    { SignFamily::AlbumUpload, SignForm::D, "sign.albumUpload", "alb-upl0d#5" },
    // The gold room's queue and host right (sincerev3/gold_init.php).
    { SignFamily::GoldInit, SignForm::D, "sign.goldInit", "g0ld-1n1t#3" },
    // The coupons and red packets page (pay/myhb.php).
    { SignFamily::CouponPage, SignForm::D, "sign.couponPage", "c0up0n-hb#" },
};

// The tables are indexed by their enumerations.
template<typename Table>
constexpr bool tableInEnumOrder(const Table& table)
{
    size_t i = 0;
    for (const auto& row : table) {
        if (static_cast<size_t>(row.kind()) != i++)
            return false;
    }
    return true;
}

constexpr const SignFamilyInfo& signFamilyInfo(SignFamily family)
{
    return kSignFamilies[static_cast<size_t>(family)];
}

static_assert(tableInEnumOrder(kSignFamilies));

inline std::string signingConstant(SignFamily family)
{
    const auto& info = signFamilyInfo(family);
    return serviceConfigString(info.key, info.defaultValue);
}

// Salts and keys of the requests signed outside the families.
enum class SigningSecret {
    LoginSaltPrefix,   // HTTP login: md5(prefix + A + P + suffix)
    LoginSaltSuffix,
    UploadSalt,        // chat-media upload: md5(A + salt)
    RegistrationKey,   // TEA key of the registration request's udid
    InvitationPrefix,  // invitation report: md5(prefix + A + suffix)
    InvitationSuffix,
    MapAccessKey,      // the map service's access key
    MapBundleId,       // the application identifier the map service knows
    SetPasswordKey,    // TEA key of the new password of a reset
    UserCheckPrefix,   // older registration's user check: md5(prefix + number + suffix)
    UserCheckSuffix,
    RegistrationWord,  // older registration: md5(password + device + device + word)
    NumberKey,         // TEA key of the numbers in the service's replies
};

struct SigningSecretInfo {
    SigningSecret secret;
    std::string_view key;
    std::string_view defaultValue;
    constexpr SigningSecret kind() const { return secret; }
};

inline constexpr SigningSecretInfo kSigningSecrets[] = {
    { SigningSecret::LoginSaltPrefix, "sign.loginSaltPrefix", "lg1n-s4lt-pre#" },
    { SigningSecret::LoginSaltSuffix, "sign.loginSaltSuffix", "#x9" },
    { SigningSecret::UploadSalt, "sign.uploadSalt", "upl0ad!" },
    { SigningSecret::RegistrationKey, "sign.registrationKey", "R3g1stK3y#2014!xq" },
    { SigningSecret::InvitationPrefix, "sign.invitationPrefix", "inv5#" },
    { SigningSecret::InvitationSuffix, "sign.invitationSuffix", "c7-invt" },
    { SigningSecret::MapAccessKey, "map.accessKey", "MurrexMapAccessKey000001" },
    { SigningSecret::MapBundleId, "map.bundleId", "com.murrex.client" },
    { SigningSecret::SetPasswordKey, "sign.setPasswordKey", "s3tpwd4k9x2m7q1z" },
    { SigningSecret::UserCheckPrefix, "sign.userCheckPrefix", "chk-us3r#1" },
    { SigningSecret::UserCheckSuffix, "sign.userCheckSuffix", "u4#k" },
    { SigningSecret::RegistrationWord, "sign.registrationWord", "murrexreg" },
    { SigningSecret::NumberKey, "sign.numberKey", "N0-k3y#Murrex16!" },
};

static_assert(tableInEnumOrder(kSigningSecrets));

inline std::string signingSecret(SigningSecret secret)
{
    const auto& info = kSigningSecrets[static_cast<size_t>(secret)];
    return serviceConfigString(info.key, info.defaultValue);
}

// Base addresses (scheme and host, no trailing "/") of the host kinds.
enum class HostKind {
    Application,       // most endpoints
    SecondApplication, // another name of the same service
    Directory,         // the business numbers directory
    Pay,               // every pay/ path, over HTTPS
    Addressed,         // a numeric host (mobileapi/...)
    Map,               // the map service's coordinate conversion
    Registration,      // the older registration pages (checkuser_api.asp, register.asp)
    Callback,          // callback calls (callback/index.php)
};

struct HostKindInfo {
    HostKind host;
    std::string_view key;
    std::string_view defaultValue;
    constexpr HostKind kind() const { return host; }
};

inline constexpr HostKindInfo kHostKinds[] = {
    { HostKind::Application, "host.application", "http://api.murrex.com" },
    { HostKind::SecondApplication, "host.secondApplication", "http://api2.murrex.com" },
    { HostKind::Directory, "host.directory", "http://dir.murrex.com" },
    { HostKind::Pay, "host.pay", "https://pay.murrex.com" },
    { HostKind::Addressed, "host.addressed", "http://203.0.113.17" },
    { HostKind::Map, "host.map", "http://api.map.baidu.com" },
    { HostKind::Registration, "host.registration", "http://reg.murrex.com" },
    { HostKind::Callback, "host.callback", "http://callback.murrex.com" },
};

static_assert(tableInEnumOrder(kHostKinds));

inline std::string hostBaseAddress(HostKind kind)
{
    const auto& info = kHostKinds[static_cast<size_t>(kind)];
    std::string base = serviceConfigString(info.key, info.defaultValue);
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

// The service host whose address family decides IPv4 or IPv6 for the raw
// multipart upload.
inline constexpr std::string_view kRelayHostKey = "host.relayName";
inline constexpr std::string_view kRelayHostDefault = "voip.murrex.com";

}
