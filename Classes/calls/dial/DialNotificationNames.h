// Names of the notifications the dial tab, its keypad and the dial
// settings post and observe.
#pragma once

namespace murrex {

inline constexpr const char* kDialNumberChanged = "nfDieif%8";           // object: the typed number (std::string)
inline constexpr const char* kDialShowNumberBar = "nfhidetelephonenumber"; // object: bool true shows the bar; none hides it
inline constexpr const char* kDialHideKeypad = "nfhidekeypadview";       // object: DialKeypadToggle
inline constexpr const char* kDialRefreshCallRec = "nfRefreshCallRec";
inline constexpr const char* kDialNamesChanged = "36qluyjd7&^";
inline constexpr const char* kDialChangeShowNumStatus = "changeShowNumStatus"; // object: bool, true = own number shown
inline constexpr const char* kDialFirstLoginShowNum = "firstLoginShowOrHidePhoneNum";
inline constexpr const char* kDialRefreshShowMeFlag = "NF_RefreshShowMeFlag";
inline constexpr const char* kDialShortZorbit = "directCallShortZorbit";
inline constexpr const char* kDialAddContact = "addcontact0038";         // object: the number (std::string)
inline constexpr const char* kDialSmallKeyPad = "smallKeyPad00";         // object: the key's character (std::string)

}
