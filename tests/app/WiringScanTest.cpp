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

    const auto header = root / "out.h", source = root / "out.cpp";
    const std::string command = std::string("\"") + MURREX_WIRING_SCAN + "\" \"" + root.string() + "\" \"(Hooks)$\" \"" + header.string() + "\" \""
        + source.string() + "\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string generated = read(source);

    struct Case {
        const char* name;
        const char* mustHave; // "" when the name must not be listed at all
    };
    const Case cases[] = {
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
    };
    for (const auto& c : cases) {
        const std::string line = lineNaming(generated, c.name);
        if (*c.mustHave == '\0') {
            EXPECT_EQ(line, "") << c.name;
        } else {
            EXPECT_NE(line.find(c.mustHave), std::string::npos) << c.name << ": " << line;
        }
    }
    EXPECT_NE(read(header).find("#include \"Classes/x/Thing.h\""), std::string::npos) << "the accessors' header";
}
