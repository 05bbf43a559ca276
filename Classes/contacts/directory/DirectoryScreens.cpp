// The business directory's rating stars and the registration of its screens
// with their artwork. Each screen is in the file of its class.
#include "Classes/contacts/directory/DirectoryScreens.h"

#include "Classes/contacts/CallNumHome.h"
#include "Classes/shell/Artwork.h"
#include "Classes/shell/GlobalSettings.h"
#include "Classes/shell/ScreenRegistry.h"

#include "platform/ui/GraphicsContext.h"

#include <cmath>

namespace murrex {

using namespace platform::ui;

// Ties the directory's screens to the router and supplies their pictures. registerDirectoryScreens
// registers the artwork, then a factory for each screen; the factory builds its DirectoryActions
// with actionsFor, whose actions open other screens by name. The directory names used there
// therefore have to match the ones registered here. severStarPictures turns a rating into five
// picture names, which the artwork registration has to know as well.
std::array<const char*, 5> severStarPictures(const std::string& rating)
{
    std::array<const char*, 5> stars { "severStar_gray.png", "severStar_gray.png", "severStar_gray.png", "severStar_gray.png",
        "severStar_gray.png" };
    // Text that is no number reads as 0 and trailing text is ignored: "4.5x" gives 4.5. strtof
    // also accepts "inf" and "nan", which the next check turns away before the cast to int.
    float value = rating.empty() ? 0.0F : std::strtof(rating.c_str(), nullptr);
    if (!std::isfinite(value))
        return stars;
    float whole = std::floor(value);
    // Any fraction counts as a half: 3.2 and 3.5 both give three yellow, one half and one gray.
    bool half = value != whole;
    // A half star needs a free place after the whole ones, hence 4 as its limit; this keeps the
    // index lit below within the array. 5.5 and -0.5 (floor -1) return the gray row.
    if (whole < 0 || whole > (half ? 4 : 5))
        return stars;
    int lit = static_cast<int>(whole);
    for (int s = 0; s < lit; ++s)
        stars[static_cast<size_t>(s)] = "severStar_yellow.png";
    if (half)
        stars[static_cast<size_t>(lit)] = "severStar_half.png";
    return stars;
}

// --- registration

namespace {

DirectoryActions actionsFor(ScreenContext& context, const char* hide)
{
    // The actions copy the router pointer and keep no reference to context, so they do not depend
    // on context after this call. The router itself has to outlive them; with a null one the
    // routed actions do nothing.
    ScreenRouter* router = context.router;
    DirectoryActions actions;
    actions.call = [router](const std::string& number) {
        if (router)
            router->show("VOIPMakeCall::", { number, false });
    };
    actions.search = [router](const std::string& city, const std::string& key) {
        if (router)
            router->show("ShowNumbersSearchViewWithCity:withKey:", { city, key });
    };
    actions.showBusiness = [router](const NumbersViewObject& business) {
        if (router)
            router->show("ShowBusinessInfoView:", { business });
    };
    actions.pickCity = [router] {
        if (router)
            router->show("ShowSelectCityViewController", {});
    };
    // Copied so that the action owns its text. The same name has to be given to rulesOf in that
    // screen's registration.
    std::string hideName = hide;
    actions.back = [router, hideName] {
        if (router)
            router->hide(hideName);
    };
    actions.ownRegion = [] {
        std::string account;
        {
            // The account is copied under the lock and the lookup runs after its release, so the
            // settings mutex is not held during the call into CallNumHome.
            std::lock_guard lock(globalSettingsMutex());
            account = fixedString(g_settings.account);
        }
        CallNumHome* home = CallNumHome::shared();
        // Without a home the region is empty, and directoryCityOf then gives its default city
        // unless one is stored.
        return home ? home->GetAddressOfChinaMobileNumber(account) : std::string();
    };
    return actions;
}

ScreenRules rulesOf(std::string hide, ScreenCreation creation, bool releaseOnPop)
{
    ScreenRules rules;
    rules.hide = std::move(hide);
    rules.creation = creation;
    rules.releaseOnPop = releaseOnPop;
    return rules;
}

void registerDirectoryArtwork(ArtworkTable& art)
{
    art.icon("numboxing_default_icon.png", "call-start-symbolic", { 32, 32 }, Color::rgb(0, 132, 207));
    art.icon("numboxing_category_icon.png", "view-grid-symbolic", { 32, 32 }, Color::rgb(240, 120, 0));
    art.icon("numboxing_arrow.png", "go-next-symbolic", { 14, 14 }, Color::white(0.6));
    art.shape("city_button.png", [] { return ArtworkTable::roundedFill({ 30, 30 }, Color::whiteColor(), 5); });
    art.shape("city_button_press.png", [] { return ArtworkTable::roundedFill({ 30, 30 }, Color::rgb(229, 230, 231), 5); });
    art.icon("severStar_yellow.png", "starred-symbolic", { 12, 12 }, Color::rgb(250, 180, 0));
    art.icon("severStar_half.png", "semi-starred-symbolic", { 12, 12 }, Color::rgb(250, 180, 0));
    art.icon("severStar_gray.png", "starred-symbolic", { 12, 12 }, Color::white(0.8));
    if (!art.knowsImage("contactCellSepater.png"))
        art.shape("contactCellSepater.png", [] { return ArtworkTable::roundedFill({ 20, 2 }, Color::rgb(214, 215, 216)); });
    // One name stands for the pair: if the up arrow is known, neither arrow is registered.
    if (!art.knowsImage("callRecord_upArrow.png")) {
        art.icon("callRecord_downArrow.png", "symbolic/actions/go-down-symbolic", { 14, 14 }, Color::gray());
        art.icon("callRecord_upArrow.png", "symbolic/actions/go-up-symbolic", { 14, 14 }, Color::gray());
    }
    // The selected pieces of a group of rows: rounded at the top or at the
    // bottom only.
    auto groupEnd = [](bool top) {
        return [top] {
            // For the top piece the rectangle runs from y 0 to 68, for the bottom one from -8 to
            // 60. In a picture 60 high, the 8 points beyond the edge take the unwanted rounded
            // corners with them.
            const Size size { 60, 60 };
            const double radius = 8;
            return Image::drawn(size, [&](GraphicsContext& g) {
                // The far corners fall outside the picture.
                g.fillRoundedRect(Rect(0, top ? 0 : -radius, size.width, size.height + radius), radius, Color::rgb(217, 217, 217));
            });
        };
    };
    if (!art.knowsImage("g_cell_up.png")) {
        art.shape("g_cell_up.png", groupEnd(true));
        art.shape("g_cell_dn.png", groupEnd(false));
    }
    if (!art.knowsImage("cancel_button.png")) {
        art.shape("cancel_button.png", [] { return ArtworkTable::roundedFill({ 52, 30 }, Color::rgb(248, 248, 248), 4); });
        art.shape("cancel_button_press.png", [] { return ArtworkTable::roundedFill({ 52, 30 }, Color::rgb(214, 215, 216), 4); });
    }
    art.shape("make_call_bt.png", [] { return ArtworkTable::roundedFill({ 30, 28 }, Color::rgb(29, 135, 0), 5); });
}

}

void registerDirectoryScreens(ScreenRegistry& registry)
{
    registerDirectoryArtwork(ArtworkTable::shared());
    registry.add("ShowCategoryListViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<CategoryListViewController>(actionsFor(context, "HideCategoryListViewController"));
        },
        .rules = rulesOf("HideCategoryListViewController", ScreenCreation::OnEmptySlot, true),
    });
    registry.add("ShowNumbersSearchViewWithCity:withKey:", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            // Arguments go by position: 0 is the city and 1 the key, the order in which the search
            // action passes them.
            return make<NumbersViewController>(actionsFor(context, "HideNumbersSearchView"), args.text(0), args.text(1));
        },
        .rules = rulesOf("HideNumbersSearchView", ScreenCreation::OnEmptySlot, true),
    });
    registry.add("ShowSelectCityViewController", {
        .create = [](ScreenContext& context, const ScreenArgs&) -> Ref<ViewController> {
            return make<selectCityViewController>(actionsFor(context, "hideSelectCityViewController"));
        },
        .rules = rulesOf("hideSelectCityViewController", ScreenCreation::OnEmptySlot, false),
    });
    registry.add("ShowBusinessInfoView:", {
        .create = [](ScreenContext& context, const ScreenArgs& args) -> Ref<ViewController> {
            NumbersViewObject business;
            // showBusiness passes the whole record; a caller that gives only text gets a page with
            // that name and the other fields empty.
            if (const auto* given = args.get<NumbersViewObject>(0))
                business = *given;
            else
                business.nameStr = args.text(0);
            return make<BusinessInfoView>(actionsFor(context, "HideBusinessInfoView"), business);
        },
        .rules = rulesOf("HideBusinessInfoView", ScreenCreation::OnEmptySlot, true),
    });
}

}
