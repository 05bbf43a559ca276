// The wiring scan over a small source tree: what it finds of the forms a
// hook or a screen name can take, and what it leaves alone.
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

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

// The callbacks a class leaves for its owner and the optional methods of
// interfaces: which are listed, and where a callback counts as set.
TEST(WiringScan, FindsCallbacksWhereTheyAreSetAndOptionalMethodsWithTheirOverriders)
{
    TempDir dir;
    const auto root = dir.path();
    write(root / "Classes/x/Screen.h", R"(#pragma once
#include <functional>
namespace murrex {
class Screen {
public:
    struct Actions {
        std::function<void()> go;
        std::function<void()> back;
    };
    std::function<void()> onClose;
    std::function<void()> onOwn;
    std::function<int()> answer { [] { return 1; } };
    std::function<void()> cleared;
private:
    std::function<void()> m_private;
};
class Other {
public:
    std::function<void()> onClose;
};
class Panel {
public:
    std::function<void()> onClose;
};
class Sheet : public Panel { };
struct Spec {
    int slot { 0 };
    std::function<void()> done;
};
struct Reply {
    std::function<void()> done;
};
class Loader {
private:
    struct Waiter {
        std::function<void()> completion;
    };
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
}
)");
    write(root / "Classes/x/Screen.cpp", R"(#include "Classes/x/Screen.h"
namespace murrex {
void build()
{
    onOwn = [] {};
}
}
)");
    write(root / "Classes/y/Host.cpp", R"(struct Host : murrex::Delegate {
    void maybe() override { }
    void must() override { }
};
)");
    write(root / "app/Start.cpp", R"(void start()
{
    auto screen = murrex::make<murrex::Screen>();
    screen->onClose = [] {};
    screen->cleared = {};
    murrex::Screen::Actions actions { .go = [] {} };
}
)");

    // A file that names one class and sets a member of the same name on
    // another sets only the other's; a subclass's object sets its base's.
    write(root / "app/Mix.cpp", R"(void mix(murrex::Panel& panel, murrex::Other* other)
{
    other->onClose = [] {};
}
void ask(murrex::Sheet& sheet, murrex::Reply& reply)
{
    sheet.onClose = [] {};
    make({ .slot = 2, .done = [] {} });
}
)");
    // A member the class's header declares, of a type named through an alias.
    write(root / "Classes/x/Store.h", R"(namespace murrex {
struct Conn {
    std::function<void()> done;
};
class Store {
public:
    using Impl = Conn;
    void open();
private:
    std::unique_ptr<Impl> m_impl;
};
}
)");
    write(root / "Classes/x/Store.cpp", R"(void murrex::Store::open()
{
    m_impl->done = [] {};
}
)");

    expectListed(scanned(root).first, {
        { "Screen::Actions.go", "\"app/Start.cpp:6\"" },  // a designated initializer
        { "Screen::Actions.back", "\"\" }" },             // set nowhere
        { "Screen.onClose", "\"app/Start.cpp:4\"" },      // an object made there
        { "Other.onClose", "\"app/Mix.cpp:3\"" },         // its own type sets it
        { "Panel.onClose", "\"app/Mix.cpp:7\"" },         // through a subclass, not through Other
        { "Spec.done", "\"app/Mix.cpp:8\"" },             // every name designated is Spec's
        { "Reply.done", "\"\" }" },                       // Reply has no slot
        { "Loader::Waiter.completion", "" },              // a private struct is the class's own
        { "Conn.done", "\"Classes/x/Store.cpp:3\"" },     // through an alias
        { "Screen.onOwn", "\"Classes/x/Screen.cpp:5\"" }, // its own source sets it
        { "Screen.answer", "\"Classes/x/Screen.h\"" },    // a default where it is declared
        { "Screen.cleared", "\"\" }" },                   // `{}` sets nothing
        { "Screen.m_private", "" },
        { "Delegate::maybe", ", 1 }" },
        { "Delegate::asks", ", 0 }" },
        { "Delegate::real", "" },                         // a default that does something
        { "Delegate::must", "" },
    });
}
