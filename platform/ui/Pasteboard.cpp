// The general pasteboard.
#include "platform/ui/Pasteboard.h"

namespace murrex::platform::ui {

// Creates the single board on the first call and returns that same one afterwards.
Pasteboard& Pasteboard::general()
{
    static Pasteboard board;
    return board;
}

}
