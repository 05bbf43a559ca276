// The one set of widget hooks of the process.
#include "Classes/widgets/WidgetHooks.h"

namespace murrex {

WidgetHooks& widgetHooks()
{
    static WidgetHooks hooks;
    return hooks;
}

}
