// Table styling: the separator colour every list shares, given to every
// table at creation, whichever way it is made.
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/TableView.h"

namespace murrex::TWAppUtils {

using namespace platform::ui;

void customizeTableView(TableView& table) { table.setSeparatorColor(Color::rgb(219, 219, 216)); }

void installTableStyling()
{
    Appearance::addTableViewHook([](TableView& table) { customizeTableView(table); });
}

}
