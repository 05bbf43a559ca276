/*
 * Checks how XML text turns into a tree of dictionaries, reached in two ways. The first tests call
 * the static parse, which returns the tree directly, or a null result plus an error on malformed
 * input. The last test also uses a parser object, which hands its outcome to a success or a
 * failure block while the main run loop is being run.
 */
#include "Classes/webapi/XMLParser.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

namespace murrex {
namespace {

using namespace std::chrono_literals;

TEST(XMLParser, FlatReplyBecomesNodesWithContent)
{
    auto tree = XMLParser::parseDocument("<xml><retVal>0</retVal><msg>ok</msg></xml>");
    ASSERT_TRUE(tree);
    auto root = tree->child("xml");
    ASSERT_TRUE(root);
    EXPECT_EQ(root->child("retVal")->content(), "0");
    EXPECT_EQ(root->child("msg")->content(), "ok");
    // The top dictionary is the document, not the root element, so its single entry is "xml".
    EXPECT_EQ(tree->entries.size(), 1u);
}

TEST(XMLParser, NestedRepeatsBecomeArraysInDocumentOrder)
{
    auto tree = XMLParser::parseDocument(
        "<r><list><item id=\"1\"/><item id=\"2\"><sub>a</sub><sub>b</sub></item><item id=\"3\"/></list>"
        "<single id=\"x\"/></r>");
    ASSERT_TRUE(tree);
    auto list = tree->child("r")->child("list");
    ASSERT_TRUE(list);
    // Siblings with the same name move to one key, the name plus "sArray", and the plain key is
    // gone. An element that occurs once, such as "single", keeps its own name.
    EXPECT_FALSE(list->contains("item"));
    auto items = list->list("itemsArray");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->text("id"), "1");
    EXPECT_EQ(items[1]->text("id"), "2");
    EXPECT_EQ(items[2]->text("id"), "3");
    auto subs = items[1]->list("subsArray");
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_EQ(subs[1]->content(), "b");
    EXPECT_EQ(tree->child("r")->child("single")->text("id"), "x");
}

TEST(XMLParser, NullValuesAndWhitespace)
{
    auto tree = XMLParser::parseDocument("<r a=\"null\" b=\"Null\"><x>null</x><y>20</y><z>\n  padded text \n</z></r>");
    ASSERT_TRUE(tree);
    auto r = tree->child("r");
    // The word null is matched case-sensitively: "null" drops the attribute, while "Null" is kept
    // as ordinary text.
    EXPECT_FALSE(r->contains("a"));
    EXPECT_EQ(r->text("b"), "Null");
    // The x node itself still exists; only its content entry is left out.
    EXPECT_FALSE(r->child("x")->contains("content"));
    EXPECT_EQ(r->child("y")->content(), "20");
    EXPECT_EQ(r->child("z")->content(), "padded text");
}

TEST(XMLParser, MalformedDocumentReachesOnlyTheFailureBlock)
{
    XmlParseError error;
    EXPECT_FALSE(XMLParser::parseDocument("<r><open></r>", &error));
    EXPECT_FALSE(error.message.empty());

    platform::RunLoop::main();
    auto parser = XMLParser::create();
    int successes = 0;
    int failures = 0;
    parser->parseData("<r><open></r>", [&](XmlDictionaryPtr) { ++successes; }, [&](const XmlParseError&) { ++failures; });
    // Gives up the test's reference before the loop runs, so the outcome has to arrive without the
    // caller holding the parser.
    parser.reset();
    // Counting both blocks ends the wait on a wrong success too, which the checks below then
    // report.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return failures + successes > 0; }, 10s));
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(successes, 0);

    auto good = XMLParser::create();
    XmlDictionaryPtr result;
    good->parseData("<a>1</a>", [&](XmlDictionaryPtr tree) { result = tree; }, [](const XmlParseError&) { });
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return result != nullptr; }, 10s));
    EXPECT_EQ(result->child("a")->content(), "1");
}

}
}
