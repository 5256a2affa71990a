// Loading a file builds each element as the parser reports it; building from
// the element list of the same file must give the very same definitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definitions/catalog.h"
#include "definitions/loader.h"
#include "definitions/xml_parser.h"
#include "util/dual_string.h"

#include <xercesc/sax/SAXParseException.hpp>
#include "support/same_definitions.h"
#include "support/test_files.h"

using namespace lxniccfg;

namespace {

// The ways a file can be built while it is parsed: on the calling thread,
// or with the parser on a worker and chunks handed on after every event (so
// that the parser gets ahead of the building or falls behind it at every
// step) or in the usual size.
const std::vector<BuildPacing> &Pacings() {
    static const std::vector<BuildPacing> pacings = {
        {BuildPacing::Worker::Never, BuildPacing().chunkUnits},
        {BuildPacing::Worker::Always, 1},
        {BuildPacing::Worker::Always, BuildPacing().chunkUnits},
    };
    return pacings;
}

// The definitions of a file built while it is parsed, in every pacing, and
// built from its element list; "" when they are all the same.
std::string BothWays(const std::string &path, DefinitionsCatalog &direct) {
    XmlLibrarySession session;
    DefinitionsCatalog listed;
    ElementList elements;
    ParseXmlFile(path, path, elements);
    BuildDefinitions(elements, listed);
    for (std::size_t i = 0; i < Pacings().size(); ++i) {
        DefinitionsCatalog built;
        DefinitionsBuilder builder(built);
        platform::InputFile file;
        EXPECT_TRUE(file.open(path));
        builder.parseFile(file, path, ByteObserver(), Pacings()[i]);
        builder.end();
        const std::string difference = testing_support::DefinitionsDifference(built, listed);
        if (!difference.empty()) return "pacing " + std::to_string(i) + ": " + difference;
        if (i == 0) direct.adopt(built);
    }
    return "";
}

}  // namespace

TEST(DefinitionsReader, BuildsWhatTheElementListBuilds) {
    struct Case {
        std::string prolog;  // before the root element
        std::string body;
    };
    const std::vector<Case> cases = {
        // Membership by document order, unknown elements, orphans, carried enum items.
        {"", R"(<panel name="settings"><panelitem>Orphan</panelitem></panel>
           <nic type="A"/>
           <panel name="advanced"/><panelitem>One</panelitem><panelitem>Two</panelitem>
           <panel name="advanced"><panelitem>Three</panelitem></panel>
           <property id="X" linkid="1"/><unknown id="Y" linkid="2"/><property/><other/>
           <enumeration id="X"><enumitem enumid="carried over"/><enumitem enumvalue="Switched on"/>
             <enumitem enumvalue="Switched off" enumid="left for the next"/><bogus enumvalue="Bogus item"/></enumeration>
           <sourceproperty name="Lonely" value="1"/>
           <sourceproperty name="X" value="1" id="Z"><linkproperty name="Y" range="1-2" default="1"/>
             <linkproperty name="X" default=""/></sourceproperty>
           <nic type="B" derived="A"/><nic derived="Later" type="C"/><nic type="Later"/>)"},
        // The text of a panel item: the first run before the next start tag only.
        {"", R"(<nic type="T"><panel name="advanced">
           <panelitem>a&amp;b</panelitem><panelitem>
             </panelitem><panelitem/><panelitem></panelitem>after
           <panelitem><x/>inner</panelitem><panelitem><![CDATA[<cd>]]></panelitem>
           <panelitem at="1" b="">v&#x263A;w</panelitem><other c="2">not kept</other>
           <panelitem>D&#233;lai d'&#xB5;s tr&#232;s long</panelitem></panel>
           <panel name="settings">text of a panel</panel></nic>)"},
        // Every property attribute, flags read strictly, texts at the 15-byte edge.
        {"", R"(<nic type="P"><property id="P1" linkid="7" enum="e" range="0-4096" default="abcdefghijklmno"
             displayname="abcdefghijklmnop" controltype="spin" step="1" dependency="3" hint="D&#233;lai"
             teamproperty="" lowest="0" rangetype="range" hide="true" compound="true" splevel="12abc"
             vbdrestart="1" Id="ignored" hint2="x" i="y" identifier="z"/>
           <property id="P2" hide="TRUE" compound="yes" vbdrestart="true" splevel="99999999999"/>
           <property id="P3" linkid="-1" vbdrestart="0" default="" é="accent"/>
           <property id="P1" linkid="8" displayname="second of the same id"/></nic>)"},
        // Names with a prefix are not the attribute of their local part;
        // attributes a DTD gives a default come after the written ones.
        {R"(<!DOCTYPE definitions [<!ATTLIST property hint CDATA "from the DTD" x:step CDATA "9">
           <!ATTLIST nic p:type CDATA "prefixed">]>)",
         R"(<nic type="N"><property id="Q1" x:id="prefixed" linkid="3" x:hint="prefixed"/>
           <property id="Q2" hint="written" step="2"/><enumeration x:id="E"><enumitem enumid="1" x:enumvalue="v"/>
           <enumitem x:enumid="2" enumvalue="w"/></enumeration></nic>)"},
        // Texts around the length that is copied while it is measured.
        {"", R"(<nic type="L"><property id="L1" displayname=")" + std::string(255, 'a') + R"(" hint=")" +
                 std::string(256, 'b') + R"(" default=")" + std::string(257, 'c') + R"(" range=")" +
                 std::string(5000, 'd') + R"("/><panel name="advanced"><panelitem>)" + std::string(300, 'e') +
                 R"(</panelitem></panel></nic>)"},
    };
    testing_support::TempDir dir;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string path = dir.write(
            "d" + std::to_string(i) + ".xml",
            cases[i].prolog + testing_support::WildcardDefinitions(cases[i].body + "</definitions>"));
        DefinitionsCatalog direct;
        EXPECT_EQ(BothWays(path, direct), "");
        EXPECT_NE(direct.slot(0), nullptr);
    }
}

TEST(DefinitionsReader, BuildsTheShippedDefinitionsAsTheElementListDoes) {
    const char *source = std::getenv("LXNICCFG_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    DefinitionsCatalog direct;
    EXPECT_EQ(BothWays(std::string(source) + "/definitions/lxnicdefs.xml", direct), "");
    EXPECT_NE(direct.slot(1), nullptr);
}

namespace {

// How a document held in memory parses: its definitions, or where and why
// the parser rejected it.
struct Outcome {
    DefinitionsCatalog catalog;
    std::string error;  // "line:column: message", empty when it parsed
};

Outcome Parsed(const std::string &document) {
    XmlLibrarySession session;
    Outcome outcome;
    ElementList elements;
    try {
        ParseXmlBuffer(document.data(), document.size(), elements);
        BuildDefinitions(elements, outcome.catalog);
    } catch (const xercesc::SAXParseException &e) {
        outcome.error = std::to_string(e.getLineNumber()) + ":" + std::to_string(e.getColumnNumber()) + ": " +
                        DualString(e.getMessage()).narrowText();
    }
    return outcome;
}

}  // namespace

// A document without a document type declaration is read by the parser's
// lighter well-formedness scanner, one with a declaration by the full one.
// An empty declaration changes nothing else: each document must give the
// same definitions both ways, or be rejected with the same message at the
// same place.
TEST(DefinitionsReader, ReadsTheSameWithAndWithoutAnEmptyDocumentType) {
    std::string references;
    for (int i = 0; i < 150; ++i) references += "&amp;";  // more than the bound on entity expansions
    const std::vector<std::string> bodies = {
        // References, white space in attribute values, CDATA, comments and
        // processing instructions, texts beyond ASCII.
        R"(<definitions><nic type="W"><property id="A&amp;B" linkid="1" displayname="&lt;&gt;&quot;&apos;&#65;&#x263A;"
             hint="tab	line
next&#10;&#9;&#13;end" range=")" + references + R"("/><!-- note --><?pi data?>
           <panel name="advanced"><panelitem><![CDATA[a<b]]></panelitem><panelitem>D&#233;lai é</panelitem>
           <panelitem>  spaced  </panelitem></panel><property id='single' hint="crlf)" + "\r\n" + R"(end"/></nic>
         </definitions>)",
        // Rejected documents.
        R"(<definitions><nic type="&undeclared;"/></definitions>)",
        R"(<definitions><nic>&undeclared;</nic></definitions>)",
        R"(<definitions><nic type="A" type="B"/></definitions>)",
        R"(<definitions><nic type="a<b"/></definitions>)",
        R"(<definitions><nic type="A"></other></definitions>)",
        R"(<definitions><nic type="A">)",
        R"(<definitions/><second/>)",
        R"(<definitions>text &#0; here</definitions>)",
        R"(<definitions><nic type="A/></definitions>)",
        R"(<definitions><!-- a -- b --></definitions>)",
        R"(<definitions>a & b</definitions>)",
        R"(<definitions><1nic/></definitions>)",
    };
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8"?>)";
    for (const std::string &body : bodies) {
        SCOPED_TRACE(body);
        // The declaration shares the first line, so that every place the
        // parser names in the body is the same both ways.
        const Outcome plain = Parsed(declaration + "\n" + body);
        const Outcome typed = Parsed(declaration + "<!DOCTYPE definitions []>\n" + body);
        EXPECT_EQ(plain.error, typed.error);
        EXPECT_EQ(testing_support::DefinitionsDifference(plain.catalog, typed.catalog), "");
    }
    EXPECT_EQ(Parsed(declaration + "\n" + bodies[0]).error, "");
    EXPECT_NE(Parsed(declaration + "\n" + bodies[1]).error, "");
}

// Whatever comes before it, a document type declaration is read, and the
// entities it declares are expanded.
TEST(DefinitionsReader, ADocumentTypeAfterCommentsAndInstructionsIsRead) {
    const std::string type = R"(<!DOCTYPE definitions [<!ENTITY e "expanded">]>)";
    const std::string body = R"(<definitions><nic type="&e;"/></definitions>)";
    const std::vector<std::string> prologs = {
        "",
        R"(<?xml version="1.0"?>)",
        "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>\r\n",
        "<!-- <nic type='in a comment'/> -->\n",
        "<?xml version=\"1.0\"?><?pi <root/> ?>\n\t <!---->",
        std::string(5000, ' '),  // beyond the bytes the parser is chosen by
    };
    for (const std::string &prolog : prologs) {
        SCOPED_TRACE(prolog);
        const Outcome outcome = Parsed(prolog + type + body);
        EXPECT_EQ(outcome.error, "");
        ASSERT_NE(outcome.catalog.slot(0), nullptr);
        EXPECT_EQ(outcome.catalog.slot(0)->type.narrowText(), "expanded");
    }
}

// The well-formedness scanner's check for repeated attribute names takes
// time growing with the square of a start tag's attributes: a document it
// reads may hold at most 256 in one tag, counted as '=' signs. The bound
// holds in a file, read in chunks or at once, and in a buffer.
TEST(DefinitionsReader, AStartTagOfMoreThan256AttributesIsRefused) {
    auto document = [](int attributes) {
        std::string tag = "<nic type='T'";
        for (int i = 1; i < attributes; ++i) tag += " a" + std::to_string(i) + "=''";
        return std::string(5000, ' ') + tag + "/>";  // the tag lies beyond the first bytes read
    };
    // A document in an encoding where those bytes may stand for other
    // characters is read by the full scanner, which needs no bound.
    EXPECT_EQ(Parsed("<?xml version='1.0' encoding='ISO-8859-2'?>\n<definitions>" + document(257) + "</definitions>")
                  .error,
              "");
    EXPECT_NE(Parsed("<?xml version='1.0' encoding='Shift_JIS'?>\n<definitions>" + document(257) + "</definitions>")
                  .error,
              "");
    testing_support::TempDir dir;
    for (const int attributes : {256, 257, 20000}) {
        SCOPED_TRACE(attributes);
        const std::string text = "<?xml version='1.0'?>\n<definitions>" + document(attributes) + "</definitions>";
        const std::string expected = attributes > 256 ? "0:0: a start tag holds more than 256 '=' signs" : "";
        EXPECT_EQ(Parsed(text).error, expected);
        const std::string path = dir.write("a" + std::to_string(attributes) + ".xml", text);
        for (const BuildPacing &pacing : Pacings()) {
            XmlLibrarySession session;
            DefinitionsCatalog catalog;
            DefinitionsBuilder builder(catalog);
            platform::InputFile file;
            ASSERT_TRUE(file.open(path));
            std::string error;
            try {
                builder.parseFile(file, path, ByteObserver(), pacing);
            } catch (const xercesc::SAXParseException &e) {
                error = DualString(e.getMessage()).narrowText();
            }
            EXPECT_EQ(error, attributes > 256 ? "a start tag holds more than 256 '=' signs" : "");
        }
    }
}
