// Readers and request texts of the settings screens' service calls: the
// help questions ("<faq>"), the about facts ("<about>"), the feedback
// form's body and reply, and the ad-message switch's reply. The readers
// search the text, never fail, and read anything missing as empty.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace murrex {

struct HelpContentObject {
    std::string title;
    std::string content;
    bool operator==(const HelpContentObject&) const = default;
};

// The questions of a "mini/help.php" reply, in reply order.
std::vector<HelpContentObject> parseHelpFaq(std::string_view reply);

// The twelve texts of a "mini/about.php" reply: version name and value,
// assistant name and number, QQ name and value, "copyright" and its text,
// then two links' names and addresses.
std::vector<std::string> parseAboutList(std::string_view reply);

// The signed addresses of the help and about pages.
std::string helpRequestUrl();
std::string aboutRequestUrl();

struct FeedbackForm {
    std::string version;  // platformVersionTag
    std::string gk;       // the diagnostic line
    std::string describe; // as typed
    std::string qq;       // as typed
    std::string mode;     // the device model
};
// "user/feedback.php?username=..." and the form body, every value escaped
// so no typed text can add or change a field.
std::string feedbackUrl();
std::string feedbackBody(const FeedbackForm& form);
// A reply whose "<retVal>" is exactly "200".
bool feedbackAccepted(std::string_view reply);

// "user/setreceive.php" for a switch position (status 1: receive ads).
std::string setReceiveUrl(bool receive);
// A reply without "<retVal>" or with 0 is accepted.
bool setReceiveAccepted(std::string_view reply);

// The records pages: 0 account records, 1 daily sign-in, 2 feedback
// history; "" for another type.
std::string accountRecordsUrl(unsigned showType);
std::string accountRecordsTitle(unsigned showType);

}
