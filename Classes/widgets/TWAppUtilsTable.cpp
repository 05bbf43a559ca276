// Table styling: the separator colour every list shares.
#include "Classes/widgets/TWAppUtils.h"

namespace murrex::TWAppUtils {

void installTableStyling()
{
    // Tables join the common look once the table view exists on this platform.
}

}
