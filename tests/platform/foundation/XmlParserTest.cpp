/*
 * Feeds documents to one XML reader and compares the events it reports, in order, with the
 * expected list. Recorder owns the parser and turns callbacks into strings, so order, attributes,
 * text and errors are checked in a single comparison. The tests cover a well-formed reply,
 * malformed input, runaway entity expansion and a handler that aborts, after which the same parser
 * is used again.
 */
#include "platform/foundation/XmlParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace murrex::platform;

namespace {
// Records every event as one line, so a test compares the whole sequence.
struct Recorder {
    std::vector<std::string> events;
    XmlParser parser;
    // The handlers capture this, so a Recorder has to stay where it was built. A copy would hold
    // handlers that still write to the first object's events.
    Recorder()
    {
        parser.onStartElement = [this](const std::string& name, const XmlParser::Attributes& attributes) {
            std::string line = "start " + name;
            for (const auto& [k, v] : attributes)
                line += " " + k + "=" + v;
            events.push_back(line);
        };
        parser.onCharacters = [this](const std::string& text) { events.push_back("text " + text); };
        parser.onEndElement = [this](const std::string& name) { events.push_back("end " + name); };
        parser.onError = [this](const XmlParser::Error& e) { events.push_back("error line " + std::to_string(e.line)); };
    }
};
}

TEST(XmlParser, ReportsElementsAttributesAndTextInOrder)
{
    Recorder r;
    // Declared GB2312 but handed over as UTF-8, as the service's replies are.
    ASSERT_TRUE(r.parser.parse("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                               "<result><user id=\"13800138000\" name=\"张三\"/>"
                               "<msg>充值&amp;成功<![CDATA[<b>]]></msg></result>"));
    // The entity and the CDATA section join the text around them into one event, and the newline
    // after the declaration yields none.
    EXPECT_EQ(r.events, (std::vector<std::string> {
                            "start result",
                            "start user id=13800138000 name=张三",
                            "end user",
                            "start msg",
                            "text 充值&成功<b>",
                            "end msg",
                            "end result",
                        }));
    EXPECT_FALSE(r.parser.error());
}

TEST(XmlParser, MalformedDocumentStopsAtTheErrorWithItsLine)
{
    Recorder r;
    EXPECT_FALSE(r.parser.parse("<list>\n<biz name=\"a\"></biz>\n<biz name=\"b\">\n</list>"));
    ASSERT_TRUE(r.parser.error());
    EXPECT_EQ(r.parser.error()->line, 4);
    // What came before the error was reported and stands.
    EXPECT_EQ(r.events, (std::vector<std::string> {
                            "start list", "text \n", "start biz name=a", "end biz", "text \n", "start biz name=b",
                            "error line 4" }));

    // The explicit length of 6 keeps the zero bytes; built from the pointer alone, the string
    // would end at the first of them.
    for (std::string bad : { std::string(), std::string("no xml"), std::string("<a>"), std::string("<a></b>"),
             std::string("\xff\xfe<\0a\0", 6) }) {
        Recorder again;
        EXPECT_FALSE(again.parser.parse(bad));
        EXPECT_TRUE(again.parser.error());
    }
}

TEST(XmlParser, EntityExpansionBombIsRefused)
{
    std::string bomb = "<?xml version=\"1.0\"?><!DOCTYPE l [<!ENTITY a \"aaaaaaaaaa\">";
    char prev = 'a';
    // Each entity names the one before it ten times. With a at 10 characters, b gives 100 and j
    // would give 10^10, from a document of well under a kilobyte.
    for (char c = 'b'; c <= 'j'; ++c) {
        bomb += std::string("<!ENTITY ") + c + " \"";
        for (int i = 0; i < 10; ++i)
            bomb += std::string("&") + prev + ";";
        bomb += "\">";
        prev = c;
    }
    bomb += "]><l>&j;</l>";
    Recorder r;
    EXPECT_FALSE(r.parser.parse(bomb));
}

TEST(XmlParser, AbortStopsWithoutAnError)
{
    Recorder r;
    // Replaces the recorder's start handler, so names arrive without the "start " prefix, also in
    // the second parse. The other handlers stay, which is why an end event for stop would show up
    // if abort let it through.
    r.parser.onStartElement = [&](const std::string& name, const XmlParser::Attributes&) {
        r.events.push_back(name);
        if (name == "stop")
            r.parser.abort();
    };
    EXPECT_FALSE(r.parser.parse("<a><stop/><after/></a>"));
    EXPECT_FALSE(r.parser.error());
    EXPECT_EQ(r.events, (std::vector<std::string> { "a", "stop" }));
    // The same parser reads the next document normally.
    r.events.clear();
    EXPECT_TRUE(r.parser.parse("<a><b/></a>"));
    EXPECT_EQ(r.events, (std::vector<std::string> { "a", "b", "end b", "end a" }));
}
