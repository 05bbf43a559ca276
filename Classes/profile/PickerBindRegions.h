// The provinces and cities of the location picker.
#pragma once

#include <string>
#include <vector>

namespace murrex::PickerBindRegions {

struct Province {
    std::string name;
    std::vector<std::string> cities;
};

const std::vector<Province>& provinces();

}
