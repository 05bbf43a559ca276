// The names the contacts show for numbers that have none of their own: the
// service's assistant and a contact saved without a name.
#pragma once

namespace murrex {

inline constexpr const char* kUnnamedContact = "未命名";
inline constexpr const char* kServiceAssistantNumber = "80000";
inline constexpr const char* kServiceAssistantName = "Murrex小秘书";

}
