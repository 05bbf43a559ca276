// The wiring scan over a small source tree: what it finds of the forms a
// hook or a screen name can take, and what it leaves alone.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using murrex::test::TempDir;

namespace {

void write(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::string read(const std::filesystem::path& file)
{
    std::ifstream in(file);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The generated line that names `name` ("" when none does).
std::string lineNaming(const std::string& text, const std::string& name)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find("{ \"" + name + "\",") != std::string::npos)
            return line;
    return {};
}

// The scan of a source tree: the generated source, and its header's text.
std::pair<std::string, std::string> scanned(const std::filesystem::path& root)
{
    const auto header = root / "out.h", source = root / "out.cpp";
    const std::string command = std::string("\"") + MURREX_WIRING_SCAN + "\" \"" + root.string() + "\" \"(Hooks)$\" \"" + header.string() + "\" \""
        + source.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return { read(source), read(header) };
}

struct Listed {
    const char* name;
    const char* mustHave; // "" when the name must not be listed at all
};

void expectListed(const std::string& generated, std::initializer_list<Listed> cases)
{
    for (const auto& c : cases) {
        const std::string line = lineNaming(generated, c.name);
        if (*c.mustHave == '\0') {
            EXPECT_EQ(line, "") << c.name;
        } else {
            EXPECT_NE(line.find(c.mustHave), std::string::npos) << c.name << ": " << line;
        }
    }
}

}

TEST(WiringScan, FindsStaticSettersAccessorsAndTheStartUpsScreenNames)
{
    TempDir dir;
    const auto root = dir.path();
    write(root / "Classes/x/Thing.h", R"(#pragma once
#include <functional>
namespace murrex {
using Lookup = std::function<int(int)>;
class Thing {
public:
    static void setLookup(std::function<int()> lookup);
    static void setNamer(Lookup namer);
    static std::function<void(int)>& shown();
    static std::function<void()>& cleared();
    // An instance's own callback is no hook of the run.
    void setDelegate(std::function<void()> delegate);
    static void setCount(int count);
};
void setObserver(std::function<void()> observer);
void setForgotten(std::function<void()> forgotten);
struct ThingHooks {
    std::function<void()> go;
};
}
)");
    write(root / "Classes/x/Thing.cpp", R"(#include "Classes/x/Thing.h"
namespace murrex {
void Thing::setLookup(std::function<int()> lookup) { (void)lookup; }
void setObserver(std::function<void()> observer) { (void)observer; }
void tearDown()
{
    setObserver({});
    setForgotten(nullptr);
    // setForgotten([] {}); a comment installs nothing
    show("ShowFromClasses");
}
}
)");
    write(root / "app/Start.cpp", R"(void start()
{
    murrex::Thing::setLookup([] { return 1; });
    murrex::setObserver([] {});
    router->show("ShowFromApp", {});
}
)");
    write(root / "app/WaitingList.cpp", "// show(\"ShowWaiting\") only names it\nconst char* w = \"show(\\\"ShowWaiting\\\")\";\n");
    write(root / "app/generator/Gen.cpp", "void g() { show(\"ShowFromTheGenerator\"); }\n");

    const auto [generated, header] = scanned(root);
    expectListed(generated, {
        { "Thing::setLookup", "app/Start.cpp:3" },     // installed from app/
        { "Thing::setNamer", "return false" },         // an alias of std::function, never called
        { "Thing::shown", "murrex::Thing::shown()" },  // an accessor is read at run time
        { "Thing::cleared", "murrex::Thing::cleared()" },
        { "setObserver", "app/Start.cpp:4" },          // `{}` clears, the lambda installs
        { "setForgotten", "return false" },            // nullptr and a comment install nothing
        { "Thing::setDelegate", "" },                  // not static
        { "Thing::setCount", "" },                     // takes no function
        { "ShowFromApp", "app/Start.cpp:5" },
        { "ShowFromClasses", "Classes/x/Thing.cpp:10" },
        { "ShowFromTheGenerator", "" },
        { "ShowWaiting", "" },
    });
    EXPECT_NE(header.find("#include \"Classes/x/Thing.h\""), std::string::npos) << "the accessors' header";
}

// Data members holding a platform::Timer, in a header's classes and in a
// source's own structs, of Classes/ and of app/, each named with its file
// and line; a ScopedTimer member, a Timer kept in a function or at
// namespace scope, a function returning one and a parameter are left alone.
TEST(WiringScan, NamesEveryTimerMemberWithItsLine)
{
    TempDir dir;
    const auto root = dir.path();
    write(root / "Classes/x/Screen.h", R"(#pragma once
#include "platform/foundation/ScopedTimer.h"
namespace murrex {
class Screen {
public:
    platform::Timer makeTimer();               // returns one
    void keep(platform::Timer timer);          // takes one
private:
    platform::Timer m_hide;
    std::vector<platform::Timer> m_delayed;
    platform::ScopedTimer m_scroll;
    // platform::Timer m_commented;
    struct Step {
        platform::Timer timer {};
    };
    std::array<platform::Timer, 2> m_counts = {};
    void later() { platform::Timer local = platform::RunLoop::main().runAfter(1s, [] {}); m_scroll = local; }
};
platform::Timer g_guard;
}
)");
    write(root / "Classes/x/Screen.cpp", R"(#include "Classes/x/Screen.h"
namespace murrex {
namespace {
using namespace platform;
struct Glide {
    Timer timer;
    const char* text = "platform::Timer m_quoted;";
};
}
void Screen::keep(platform::Timer timer) { platform::Timer copy = timer; (void)copy; }
}
)");
    write(root / "app/Start.h", "struct Start {\n    murrex::platform::Timer m_ring;\n};\n");

    const auto [generated, header] = scanned(root);
    expectListed(generated, {
        { "Screen::m_hide", "Classes/x/Screen.h:9" },
        { "Screen::m_delayed", "Classes/x/Screen.h:10" },
        { "Screen::Step::timer", "Classes/x/Screen.h:14" },
        { "Screen::m_counts", "Classes/x/Screen.h:16" },
        { "Glide::timer", "Classes/x/Screen.cpp:6" },
        { "Start::m_ring", "app/Start.h:2" },
        { "Screen::m_scroll", "" },
        { "Screen::m_commented", "" },
        { "Screen::makeTimer", "" },
        { "Screen::keep", "" },
        { "Screen::local", "" },
        { "Screen::later", "" },
        { "g_guard", "" },
        { "Glide::text", "" },
        { "Glide::m_quoted", "" },
        { "copy", "" },
    });
    EXPECT_NE(header.find("timerMembers()"), std::string::npos);
}

// The generated line of one callback on one object (or of one optional
// method in one host): the line naming both.
std::string lineOf(const std::string& text, const std::string& name, const std::string& object)
{
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.find("{ \"" + name + "\",") != std::string::npos && line.find(object) != std::string::npos)
            return line;
    return {};
}

// The callbacks a class leaves for its owner, judged on each object that
// code of the app makes of it, and the optional methods of interfaces,
// judged in each host.
TEST(WiringScan, JudgesEachCallbackOnEachObjectAndEachOptionalMethodInEachHost)
{
    TempDir dir;
    const auto root = dir.path();
    write(root / "Classes/x/View.h", R"(#pragma once
#include <functional>
namespace murrex {
class View {
public:
    std::function<void()> onClose;
    std::function<void(int)> showMessage;
    std::function<int()> answer { [] { return 1; } };
    std::function<void()> onOwn;
    std::function<void()> first, second;
    void setHost(std::function<int()> host);
    void setTitle(const char* title);
    static View& shared();
};
class Sheet : public View { };
class Cell {
public:
    std::function<void()> onTap;
};
class Quiet {
public:
    std::function<void()> never;
};
struct Screen {
    struct Actions {
        std::function<void()> go;
        std::function<void()> back;
    };
    explicit Screen(Actions actions) : m_actions(std::move(actions)) { }
    Actions m_actions;
};
struct Spec {
    int slot { 0 };
    std::function<void()> done;
};
struct Openers {
    std::function<void()> open;
    static Openers& openers();
};
struct GameHooks {
    std::function<void()> enter, quit;
    View *a, *b;
};
class Delegate {
public:
    virtual ~Delegate() = default;
    virtual void maybe() { }
    virtual bool asks() const { return true; }
    virtual int real() { return compute(); }
    virtual void must() = 0;
    int compute();
};
class Unused {
public:
    virtual void nobody() { }
};
}
)");
    write(root / "Classes/x/View.cpp", R"(#include "Classes/x/View.h"
namespace murrex {
View::View()
{
    onOwn = [] {};
}
View& View::shared()
{
    static View instance;
    return instance;
}
Openers& Openers::openers()
{
    static Openers o;
    return o;
}
}
)");
    // A screen keeps one view as a member, set in another of its sources,
    // and makes a second that nothing sets.
    write(root / "Classes/x/Owner.h", R"(namespace murrex {
class Owner {
    Ref<View> m_view;
    Ref<View> m_other;
    Ref<Cell> m_cells[2];
};
}
)");
    write(root / "Classes/x/Owner.cpp", R"(void Owner::load()
{
    m_view = make<View>();
    m_other = make<View>();
    m_other->showMessage = {};
    for (int i = 0; i < 2; ++i) {
        m_cells[i] = make<Cell>();
        m_cells[i]->onTap = [] {};
    }
    table->registerCell([] { return make<Cell>(); });
}
)");
    write(root / "Classes/x/OwnerTable.cpp", R"(void Owner::wire()
{
    m_view->onClose = [] {};
    m_view->showMessage = [](int) {};
    m_view->setHost([] { return 1; });
    m_view->first = [] {};
}
void Owner::cellFor(Cell* cell)
{
    cell->onTap = [] {};
}
)");
    write(root / "app/Start.cpp", R"(void configure(murrex::View& view, int)
{
    view.onClose = [] {};
}
void start()
{
    auto screen = murrex::make<murrex::View>();
    screen->setHost({});
    {
        auto sheet = std::make_shared<murrex::Sheet>();
        configure(*sheet, 1);
    }
    screen->onClose = [] {};
    murrex::Screen::Actions actions { .go = [] {} };
    auto game = murrex::make<murrex::Screen>(std::move(actions));
    make({ .slot = 2, .done = [] {} });
    auto& openers = murrex::Openers::openers();
    openers.open = [] {};
    murrex::View::shared().setHost([] { return 2; });
    hooks.makeView = [] {
        auto made = murrex::make<murrex::View>();
        return made;
    };
}
)");
    write(root / "Classes/y/Maker.cpp", R"(void run()
{
    murrex::View built(1, 2);
    built.onClose = [] {};
}
murrex::View declared(int);
)");
    write(root / "Classes/y/Asker.cpp", R"(void Asker::load()
{
    _view = hooks().makeView();
    _view->showMessage = [](int) {};
}
)");
    write(root / "Classes/y/Host.cpp", R"(namespace {
struct Host : murrex::Delegate {
    void maybe() override { }
    void must() override { }
};
struct Other : murrex::Delegate {
    void must() override { }
};
struct Mid : murrex::Delegate {
    void maybe() override { }
};
struct Leaf final : Mid {
    void must() override { }
};
}
)");
    // Members built in their owner's constructor are objects of their own.
    write(root / "Classes/z/Model.h", R"(namespace murrex {
class Model {
public:
    explicit Model(Store& store);
    void setRowName(std::function<void()> name);
};
}
)");
    write(root / "Classes/z/Lister.h", R"(namespace murrex {
class Lister {
public:
    explicit Lister(Context& context);
private:
    Model m_model;
};
class Keeper {
    Keeper(Context& context, Model model);
    Model m_named;
    Model m_copied;
};
}
)");
    write(root / "Classes/z/Lister.cpp", R"(Lister::Lister(Context& context)
    : m_model(context.store)
{
    m_model.setRowName([] {});
}
Keeper::Keeper(Context& context, Model model) noexcept
    : m_named(context.store), m_copied(std::move(model))
{
}
)");
    // A hook through aliases of aliases of std::function, filling an
    // object made through an alias of its class.
    write(root / "Classes/z/Store.h", R"(namespace murrex {
using Base = std::function<void()>;
using Middle = Base;
using StoreHook = Middle;
struct Connection {
    std::function<void()> create;
    std::function<void()> other;
};
class Store {
public:
    using CreateHook = StoreHook;
    Store();
    void setCreate(CreateHook hook);
    void setOther(CreateHook hook);
private:
    using Impl = Connection;
    std::unique_ptr<Impl> m_impl;
};
}
)");
    write(root / "Classes/z/Store.cpp", R"(Store::Store()
    : m_impl(std::make_unique<Impl>())
{
}
void Store::setCreate(CreateHook hook)
{
    m_impl->create = std::move(hook);
}
)");
    // The store a maker hands out, set through a reference a function takes.
    write(root / "app/Stores.cpp", R"(void start()
{
    services.makeStore = [] {
        auto store = std::make_unique<murrex::Store>();
        return store;
    };
}
)");
    write(root / "Classes/z/Roster.cpp", R"(void Roster::load(Store& store)
{
    store.setCreate([] {});
}
)");

    const auto [generated, header] = scanned(root);
    struct Case {
        const char* name;
        const char* object;    // what the object's column holds
        const char* mustHave;  // "" : no such line at all
    };
    const std::vector<Case> cases {
        // A member made in one source and set in another of its class.
        { "View.onClose", "\"Classes/x/Owner.cpp:3 m_view\"", "\"Classes/x/OwnerTable.cpp:3\"" },
        { "View.setHost()", "\"Classes/x/Owner.cpp:3 m_view\"", "\"Classes/x/OwnerTable.cpp:5\"" },
        { "View.first", "\"Classes/x/Owner.cpp:3 m_view\"", "\"Classes/x/OwnerTable.cpp:6\"" },
        { "View.second", "\"Classes/x/Owner.cpp:3 m_view\"", "\"\" }" }, // one declaration, two names
        // A second object of the class that nothing sets.
        { "View.showMessage", "\"Classes/x/Owner.cpp:4 m_other\"", "\"\" }" }, // `{}` sets nothing
        { "View.onClose", "\"Classes/x/Owner.cpp:4 m_other\"", "\"\" }" },
        // Set by the class itself, or where it is declared.
        { "View.onOwn", "\"Classes/x/Owner.cpp:4 m_other\"", "\"Classes/x/View.cpp:5\"" },
        { "View.answer", "\"Classes/x/Owner.cpp:4 m_other\"", "\"Classes/x/View.h\"" },
        // Locals; a subclass's object handed whole to a function that sets
        // its parameter; a setter called with nothing.
        { "View.onClose", "\"app/Start.cpp:7 screen in start\"", "\"app/Start.cpp:13\"" },
        { "View.setHost()", "\"app/Start.cpp:7 screen in start\"", "\"\" }" },
        { "View.onClose", "\"app/Start.cpp:10 sheet in start\"", "\"app/Start.cpp:3\"" },
        // Constructed in a function's body; a function declared is none.
        { "View.onClose", "\"Classes/y/Maker.cpp:3 built in run\"", "\"Classes/y/Maker.cpp:4\"" },
        { "View.onClose", "declared", "" },
        { "View.showMessage", "\"app/Start.cpp:10 sheet in start\"", "\"\" }" },
        // A static local its function hands out, set through its calls.
        { "View.setHost()", "\"Classes/x/View.cpp:9 instance in shared\"", "\"app/Start.cpp:19\"" },
        { "Openers.open", "\"Classes/x/View.cpp:14 o in openers\"", "\"app/Start.cpp:18\"" },
        // Made by a maker installed in a field, set where its answer is kept.
        { "View.showMessage", "\"app/Start.cpp:21 made in start\"", "\"Classes/y/Asker.cpp:4\"" },
        // Designated initializers, typed or named by what they give.
        { "Screen::Actions.go", "\"app/Start.cpp:14 actions in start\"", "\"app/Start.cpp:14\"" },
        { "Screen::Actions.back", "\"app/Start.cpp:14 actions in start\"", "\"\" }" },
        { "Screen::Actions.go", "m_actions", "" }, // a kept copy is no object of its own
        { "Spec.done", "\"app/Start.cpp:16 (handed on)\"", "\"app/Start.cpp:16\"" },
        // Elements, and cells made for a table and set when dequeued.
        { "Cell.onTap", "\"Classes/x/Owner.cpp:7 m_cells[]\"", "\"Classes/x/Owner.cpp:8\"" },
        { "Cell.onTap", "\"Classes/x/Owner.cpp:10 (returned)\"", "\"Classes/x/Owner.cpp:8\"" }, // the first set in its family
        // A member its owner's constructor builds, set or left unset; one
        // handed in as a parameter of its class is a copy.
        { "Model.setRowName()", "\"Classes/z/Lister.h:6 m_model\"", "\"Classes/z/Lister.cpp:4\"" },
        { "Model.setRowName()", "\"Classes/z/Lister.h:10 m_named\"", "\"\" }" },
        { "Model.setRowName()", "m_copied", "" },
        // Aliases of aliases; a class made through an alias; a store a
        // maker hands out, set through a function's reference to it.
        { "Store.setCreate()", "\"app/Stores.cpp:4 store in start\"", "\"Classes/z/Roster.cpp:3\"" },
        { "Store.setOther()", "\"app/Stores.cpp:4 store in start\"", "\"\" }" },
        { "Connection.create", "\"Classes/z/Store.cpp:2 m_impl\"", "\"Classes/z/Store.cpp:7\"" },
        { "Connection.other", "\"Classes/z/Store.cpp:2 m_impl\"", "\"\" }" },
        // A class no code makes.
        { "Quiet.never", "\"\"", "\"\" }" },
        { "View.setTitle()", "", "" }, // takes no function
    };
    // Hook structs name every field of a declaration of several.
    EXPECT_NE(generated.find("{ \"GameHooks\", \"Classes/x/View.h\", { \"enter\", \"quit\", \"a\", \"b\" } }"), std::string::npos) << generated;

    const std::vector<Case> methods {
        { "Delegate::maybe", "\"Host\"", "true }" },
        { "Delegate::maybe", "\"Other\"", "false }" },
        { "Delegate::maybe", "\"Leaf\"", "true }" }, // through the class between
        { "Delegate::maybe", "\"Mid\"", "" },        // a class others derive from is no host
        { "Delegate::asks", "\"Leaf\"", "false }" },
        { "Unused::nobody", "\"\"", "false }" },      // no host at all
        { "Delegate::real", "", "" },                 // a default that does something
        { "Delegate::must", "", "" },
    };
    for (const auto* table : { &cases, &methods })
        for (const auto& c : *table) {
            const std::string line = lineOf(generated, c.name, c.object);
            if (*c.mustHave == '\0')
                EXPECT_EQ(line, "") << c.name << " " << c.object;
            else
                EXPECT_NE(line.find(c.mustHave), std::string::npos) << c.name << " " << c.object << ": " << line;
        }
}
