// The kinds of keyboard a text input asks for, and of its return key.
#pragma once

namespace murrex::platform::ui {

enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress, DecimalPad };
enum class ReturnKeyType { Default, Go, Join, Next, Send, Search, Done };

}
