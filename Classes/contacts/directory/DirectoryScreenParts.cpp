// What the business directory's screens share.
#include "Classes/contacts/directory/DirectoryScreenParts.h"

#include "Classes/contacts/ContactsLayout.h"
#include "Classes/contacts/directory/DirectoryScreens.h"
#include "Classes/storage/HeadImageFiles.h"
#include "Classes/storage/HeadImages.h"
#include "Classes/widgets/NavigationActionGenerate.h"
#include "Classes/widgets/TWAppUtils.h"

#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TextField.h"

namespace murrex::directory {

using namespace platform::ui;

// Builds the pieces the directory's screens are put together from: bar, table, search field, rows,
// labels and rating stars. The place functions also add what they build to the screen's view, at
// matching positions: the bar takes the top kBar points and the table starts right below it. The
// make functions only create and style, leaving placement to the caller.
Ref<NavigationBar2> placeBar(ViewController& screen, std::function<void()> back)
{
    auto bar = make<NavigationBar2>(Rect { 0, 0, kContactsScreenWidth, kBar });
    TWAppUtils::customizeNavigationBar(*bar);
    bar->setTopInset(20);
    screen.navigationItem().setTitle(screen.title());
    bar->setItems({ &screen.navigationItem() });
    NavigationActionGenerate::setBackButtonForNavagationItem(screen.navigationItem(), std::move(back));
    screen.view()->addSubview(bar);
    return bar;
}

Ref<Label> makeLabel(Rect frame, Font font, Color color)
{
    auto label = make<Label>(frame);
    label->setFont(font);
    label->setTextColor(color);
    label->setBackgroundColor(Color::clear());
    return label;
}

void dropKeyboard(SearchBar* bar)
{
    if (bar && bar->textField())
        bar->textField()->resignFirstResponder();
}

Ref<NavigationBar2> placeBar(ViewController& screen, const Ref<SearchBar>& field, std::function<void()> back)
{
    // The back action captures a plain pointer taken now. The field therefore has to exist before
    // this call, or its keyboard is never dropped, and has to live as long as the button can be
    // pressed.
    SearchBar* bar = field.get();
    return placeBar(screen, [bar, back = std::move(back)] {
        dropKeyboard(bar);
        if (back)
            back();
    });
}

Ref<TableView> placeTable(ViewController& screen, TableViewDataSource* source, TableViewDelegate* delegate, bool separators)
{
    TWAppUtils::setViewBackgroundColor(*screen.view());
    auto table = make<TableView>(Rect { 0, kBar, kContactsScreenWidth, kContactsScreenHeight - kBar });
    // With separators true the table keeps its own default style.
    if (!separators)
        table->setSeparatorStyle(TableViewSeparatorStyle::None);
    table->setBackgroundColor(Color::clear());
    table->setDataSource(source);
    table->setDelegate(delegate);
    screen.view()->addSubview(table);
    return table;
}

Ref<SearchBar> makeSearchField(double width, const char* placeholder, SearchBarDelegate* delegate)
{
    auto field = make<SearchBar>(Rect { 0, 0, width, 44 });
    field->setBackgroundImage(Image::filled({ width, 44 }, Color::rgb(235, 236, 237)));
    field->setPlaceholder(placeholder);
    field->setDelegate(delegate);
    return field;
}

Ref<TableViewCell> makeRow(double height, Color background)
{
    auto cell = make<TableViewCell>();
    cell->setFrame({ 0, 0, kContactsScreenWidth, height });
    cell->contentView()->setFrame({ 0, 0, kContactsScreenWidth, height });
    cell->setBackgroundColor(background);
    return cell;
}

void addStars(View& into, double x, double y, double size, double step, const std::string& rating)
{
    auto pictures = severStarPictures(rating);
    for (int s = 0; s < 5; ++s) {
        // step runs from left edge to left edge: x 10 and step 14 put the stars at 10, 24, 38, 52
        // and 66, and a step below size makes them overlap.
        auto star = make<ImageView>(Rect { x + s * step, y, size, size });
        star->setImage(Image::named(pictures[static_cast<size_t>(s)]));
        into.addSubview(star);
    }
}

bool isWebAddress(const std::string& url)
{
    // Letter case counts, so an address with an upper-case scheme is refused, as is an empty one.
    return url.starts_with("http://") || url.starts_with("https://");
}

Image cachedPicture(const std::string& url, const std::string& key, const char* fallback)
{
    Image picture = loadCachedImageFile(url, key);
    return picture.isNull() ? Image::named(fallback) : picture;
}

}
