// A row (or item) in a section of a table or collection.
#pragma once

#include <compare>

namespace murrex::platform::ui {

struct IndexPath {
    int section { 0 };
    int row { 0 };
    int item() const { return row; }
    static IndexPath forRow(int row, int section) { return { section, row }; }
    static IndexPath forItem(int item, int section) { return { section, item }; }
    auto operator<=>(const IndexPath&) const = default;
};

}
