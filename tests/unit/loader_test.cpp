/*
 * Tests how documents are built into definitions, how link markings between properties are judged,
 * and how paths become file URLs. Each definitions test hands a small document with an arbitrary
 * root element to Built, then reads the result through b.catalog or b.at. The membership case
 * relies on a rule the builder keeps: a panel, property, enumeration or rule joins the nic that
 * precedes it in document order, whether it is a child of that nic or a later sibling. CheckLinks
 * gives 0 or 1 for a definition, and DescribeLinkProblem gives the words of the first problem
 * found, or nothing.
 */
#include <gtest/gtest.h>

#include "definitions/catalog.h"
#include "definitions/loader.h"
#include "definitions/xml_parser.h"
#include "support/built_definitions.h"
#include "support/test_files.h"

using namespace lxniccfg;
using testing_support::TempDir;

using testing_support::Built;
using testing_support::N;

// One nic with a settings panel and one property fills only slot 0, and the property's id is found
// at position 0 through the definition's index.
TEST(BuildDefinitions, BuildsPanelsPropertiesAndIndex) {
    Built b(R"(<r><nic type="A"><panel name="settings"><panelitem>X</panelitem></panel>
              <property id="X" linkid="5"/></nic></r>)");
    ASSERT_NE(b.catalog.slot(0), nullptr);
    EXPECT_EQ(b.catalog.slot(1), nullptr);
    const NicDefinition &d = b.at(0);
    EXPECT_EQ(d.type.narrowText(), "A");
    const Panel *settings = d.panel(PanelSlot::Settings);
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->items.count(), 1);
    EXPECT_EQ(settings->items[0].value.narrowText(), "X");
    EXPECT_EQ(d.properties.count(), 1);
    EXPECT_EQ(FindPropertyIndex(d.index, DualString(u"X")), 0);
}

TEST(BuildDefinitions, DocumentOrderDecidesMembership) {
    // The settings panel before the first nic belongs to no definition, so its Orphan item is not
    // in A. The items One and Two follow an empty advanced panel, but a second advanced panel
    // replaces it, leaving only Three.
    Built b(R"(<r>
      <panel name="settings"><panelitem>Orphan</panelitem></panel>
      <nic type="A"/>
      <panel name="advanced"/><panelitem>One</panelitem><panelitem>Two</panelitem>
      <panel name="advanced"><panelitem>Three</panelitem></panel>
      <panel name="Settings"><panelitem>Capital</panelitem></panel>
      <property id="X" linkid="1"/><unknown id="Y" linkid="2"/>
      <property/>
      <enumeration id="X"><enumitem enumid="1"/><enumitem enumvalue="On"/></enumeration>
      <sourceproperty name="Lonely" value="1"/>
      <sourceproperty name="X" value="1" id="Z"><linkproperty name="Y" range="1-2" default="1"/></sourceproperty>
      <nic type="B" derived="Later"/>
      <nic type="Later"/>
    </r>)");
    const NicDefinition &a = b.at(0);
    EXPECT_EQ(a.panel(PanelSlot::Settings), nullptr);  // "Settings" is not the slot's name
    const Panel *advanced = a.panel(PanelSlot::Advanced);
    ASSERT_NE(advanced, nullptr);
    ASSERT_EQ(advanced->items.count(), 1);  // the second panel of the name wins
    EXPECT_EQ(advanced->items[0].value.narrowText(), "Three");
    EXPECT_EQ(a.properties.count(), 2);  // the unknown element counts as one more property
    EXPECT_EQ(FindPropertyIndex(a.index, N("Y")), 1);
    ASSERT_EQ(a.enumerations().count(), 1);
    EXPECT_EQ(a.enumerations()[0].id.narrowText(), "X");  // an id on a rule element does not touch it
    ASSERT_EQ(a.enumerations()[0].items.count(), 1);
    EXPECT_EQ(a.enumerations()[0].items[0].enumid.narrowText(), "1");  // carried into the next item
    EXPECT_EQ(a.enumerations()[0].items[0].enumvalue.narrowText(), "On");
    ASSERT_EQ(a.sources.count(), 1);  // a source without links is dropped
    EXPECT_EQ(a.sources[0].name.narrowText(), "X");
    EXPECT_EQ(a.sources[0].links.count(), 1);
    EXPECT_EQ(b.at(1).base, nullptr);  // derived names a later definition
}

// 130 definitions are written, T0 to T129; T0 to T127 fill slots 0 to 127, so T128 and T129 are
// not in the catalog and find gives null.
TEST(BuildDefinitions, CatalogHoldsAtMost128Definitions) {
    std::string xml = "<r>";
    for (int i = 0; i < 130; ++i) xml += "<nic type='T" + std::to_string(i) + "'/>";
    Built b(xml + "</r>");
    EXPECT_EQ(b.at(127).type.narrowText(), "T127");
    EXPECT_EQ(b.catalog.find(N("T128")), nullptr);
}

TEST(CheckLinks, JudgesEachRootDefinition) {
    // The result, and the first problem as DescribeLinkProblem words it.
    struct Case { const char *what; const char *body; int result; const char *problem; };
    // Each body is placed inside one nic of type A. Dependency bit 1 marks a link target and bit 2
    // a link source, so dependency 3 in the last case makes S both at once, and a rule linking S
    // to itself is consistent.
    const Case cases[] = {
        {"consistent", R"(<property id="S" linkid="1" dependency="2"/><property id="T" linkid="2" dependency="1"/>
           <sourceproperty name="S" value="1"><linkproperty name="T"/></sourceproperty>)", 0, ""},
        {"target that no link names", R"(<property id="T" linkid="2" dependency="1"/>)", 1,
         "property \"T\" is marked as a link target (dependency 1) but no linkproperty names it"},
        {"source that no rule names", R"(<property id="S" linkid="2" dependency="2"/>)", 1,
         "property \"S\" is marked as a link source (dependency 2) but no sourceproperty names it"},
        {"rule source without the source bit", R"(<property id="S" linkid="1"/><property id="T" linkid="2" dependency="1"/>
           <sourceproperty name="S" value="1"><linkproperty name="T"/></sourceproperty>)", 1,
         "sourceproperty \"S\" names a property without dependency bit 2"},
        {"link to a property without linkid", R"(<property id="S" linkid="1" dependency="2"/><property id="T" dependency="1"/>
           <sourceproperty name="S" value="1"><linkproperty name="T"/></sourceproperty>)", 1,
         "linkproperty \"T\" names no property with a linkid"},
        {"link to a property without the target bit", R"(<property id="S" linkid="1" dependency="2"/><property id="T" linkid="2"/>
           <sourceproperty name="S" value="1"><linkproperty name="T"/></sourceproperty>)", 1,
         "linkproperty \"T\" names a property without dependency bit 1"},
        {"link to an unknown property", R"(<property id="S" linkid="1" dependency="2"/>
           <sourceproperty name="S" value="1"><linkproperty name="U"/></sourceproperty>)", 1,
         "linkproperty \"U\" names no property with a linkid"},
        {"rule without a name", R"(<property id="T" linkid="2" dependency="1"/>
           <sourceproperty value="1"><linkproperty name="T"/></sourceproperty>)", 1,
         "sourceproperty (none) names no property with a linkid"},
        {"both bits on one property", R"(<property id="S" linkid="1" dependency="3"/>
           <sourceproperty name="S" value="1"><linkproperty name="S"/></sourceproperty>)", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // b.at(0) is the single nic the body was wrapped in.
        Built b(std::string("<r><nic type='A'>") + c.body + "</nic></r>");
        EXPECT_EQ(CheckLinks(b.at(0)), c.result);
        EXPECT_EQ(DescribeLinkProblem(b.at(0)).value_or(""), c.problem);
    }
    // A derived definition is judged by its root, not by its own properties.
    Built b(R"(<r><nic type="A"/><nic type="B" derived="A"><property id="T" linkid="2" dependency="1"/></nic>
               <nic type="C"><property id="T" linkid="2" dependency="1"/></nic><nic type="D" derived="C"/></r>)");
    // B derives from A, which has no properties, so B's own unnamed target is not judged and gives
    // 0. D derives from C, whose target no linkproperty names, so D gives 1.
    EXPECT_EQ(CheckLinks(b.at(1)), 0);
    EXPECT_EQ(CheckLinks(b.at(3)), 1);
}

TEST(MakeFileUrl, EncodesEveryByteOutsideTheUnreservedSet) {
#ifdef _WIN32
    // Every byte outside the unreserved set becomes %XX in upper-case hex: the two bytes of é give
    // %C3%A9 and the space gives %20, while '-', '_', '.' and '~' stay. On Windows the backslashes
    // become slashes and the drive colon becomes %3A.
    EXPECT_EQ(MakeFileUrl("C:\\a b\\%#\\\xc3\xa9-_.~x.xml"), "file:///C%3A/a%20b/%25%23/%C3%A9-_.~x.xml");
#else
    EXPECT_EQ(MakeFileUrl("/a b/%#/\xc3\xa9-_.~x.xml"), "file:///a%20b/%25%23/%C3%A9-_.~x.xml");
#endif
    EXPECT_EQ(MakeFileUrl("rel.xml").rfind("file:///", 0), 0u);
}
