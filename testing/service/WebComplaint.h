// A complaint taken by sns/complain.php: account reported peer (type "1"
// harassment, "2" obscenity, "3" wrong sex).
#pragma once

#include <string>

namespace murrex::testing {

struct WebComplaint {
    std::string account;
    std::string peer;
    std::string type;
};

}
