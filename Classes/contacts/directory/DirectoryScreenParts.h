// What the business directory's screens share: their bar, table, search
// field, rows, labels, rating stars and cached pictures.
#pragma once

#include "Classes/widgets/NavigationBar2.h"

#include "platform/ui/Label.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ViewController.h"

#include <functional>
#include <string>

namespace murrex::directory {

inline constexpr double kBar = 64;
inline constexpr const char* kNetworkFailed = "网络异常，请稍后再试！";
inline constexpr const char* kDefaultIcon = "numboxing_default_icon.png";

// The screen's bar with its title and a back button.
platform::ui::Ref<NavigationBar2> placeBar(platform::ui::ViewController& screen, std::function<void()> back);
// The bar of a directory screen; back drops the keyboard of its field first.
platform::ui::Ref<NavigationBar2> placeBar(platform::ui::ViewController& screen, const platform::ui::Ref<platform::ui::SearchBar>& field,
    std::function<void()> back);
platform::ui::Ref<platform::ui::Label> makeLabel(platform::ui::Rect frame, platform::ui::Font font, platform::ui::Color color);
void dropKeyboard(platform::ui::SearchBar* bar);
// The screen's table under its bar, clear on the application grey.
platform::ui::Ref<platform::ui::TableView> placeTable(platform::ui::ViewController& screen, platform::ui::TableViewDataSource* source,
    platform::ui::TableViewDelegate* delegate, bool separators);
platform::ui::Ref<platform::ui::SearchBar> makeSearchField(double width, const char* placeholder, platform::ui::SearchBarDelegate* delegate);
platform::ui::Ref<platform::ui::TableViewCell> makeRow(double height, platform::ui::Color background);
// Five stars for a rating, as severStarPictures gives them.
void addStars(platform::ui::View& into, double x, double y, double size, double step, const std::string& rating);
// Picture addresses come from replies: only web addresses are fetched.
bool isWebAddress(const std::string& url);
// A picture from the cache, or the default when it reads as none.
platform::ui::Image cachedPicture(const std::string& url, const std::string& key, const char* fallback);

}
