/*
 * Checks how templates, written as JSON with "_meta" members, shape the data read against them. A
 * typical fixture test hands file names and texts to start(), then reads data with read(), which
 * fills a document from the template and leaves the errors in a shared context for errors() to
 * list. Places are hashes nested outward from the root, and the same kind of hash finds metas and
 * defaults, removes values and marks errors. Two tests at the end go without the fixture and load
 * the shipped content through an environment variable, so they need that data on disk.
 */
#include "core/dd/DynamicDataManager.h"
#include "core/dd/DynamicDataResource.h"

#include "DynamicDataTestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace dynamic_data_template_test {

using namespace DynamicData;
using ddtest::H;
using ddtest::json;
using ddtest::X;

namespace {

// Innermost part of the nested places below. An error about the root object itself carries this
// hash bare.
const uint64_t kRoot = H("__root__");

// Adds one validation context to the fixture. It is replaced on each read(), so errors() speaks
// for the latest read alone. The context is built from a raw pointer while the document goes to
// the caller, so keep the returned document for as long as the context is in use.
class DynamicDataTemplateTest : public ddtest::DynamicDataFixture {
protected:
  // Reads data against the only template with a context; gives the document.
  std::unique_ptr<Document> read(const std::string& sData) {
    auto pDocument = std::make_unique<Document>(only());
    // A fresh context drops what an earlier read reported; tests that read twice rely on it.
    m_context = DynamicDataValidationContext(pDocument.get());
    m_pManager->readDocument(*pDocument, json(sData), &m_context);
    return pDocument;
  }

  // Flattens the errors to message and place, in the order they were reported, so a test can
  // compare the whole list at once. A change of order therefore fails a test just as a missing
  // error does.
  std::vector<std::pair<std::string, uint64_t>> errors() const {
    std::vector<std::pair<std::string, uint64_t>> vecOut;
    for (const auto& error : m_context.m_deqErrors)
      vecOut.emplace_back(error.sMessage, error.uPathHash);
    return vecOut;
  }

  DynamicDataValidationContext m_context;
};

using Errors = std::vector<std::pair<std::string, uint64_t>>;

} // namespace

// The same color member is loaded with one extra meta key per case, then an empty object is read.
// Plain metas fill in the default and report an error, "optional" leaves the member out silently,
// and the other two fill it in silently.
TEST_F(DynamicDataTemplateTest, MissingMembersAreReportedAndFilledFromDefaults) {
  struct Case {
    // Spliced in directly after the type, so it is either empty or starts with a comma.
    const char* szMetaExtra;
    bool bPresent;
    bool bError;
  };
  const Case cases[] = {{"", true, true},
                        {R"(, "optional": true)", false, false},
                        {R"(, "deprecated": true)", true, false},
                        {R"(, "ignoreErrors": true)", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szMetaExtra);
    // The second case, for instance, gives {"color": [1, 1, 1, 1], "color_meta": {"type": "color",
    // "optional": true}}; the closing "}}" ends the meta and then the root.
    start({{"paint.json", std::string(R"({"color": [1, 1, 1, 1], "color_meta": {"type": "color")") +
                              c.szMetaExtra + "}}"}});
    const auto pDocument = read("{}");
    // In the optional case the lookup still yields a value, tagged Null, so the reference can be
    // bound before it is known whether the member is there.
    const Value& colour = pDocument->m_root.getObject()->find(H("color"));
    EXPECT_EQ(colour.tag(), c.bPresent ? ValueTag::Vec4 : ValueTag::Null);
    if (c.bPresent) {
      EXPECT_EQ(colour.toString(), "[ 1.000000, 1.000000, 1.000000, 1.000000 ]");
    }
    // A missing member is reported at the place of the object that lacks it, here the root, not at
    // the place the member would have had.
    EXPECT_EQ(errors(), (c.bError ? Errors{{"'Root' is missing 'color'", kRoot}} : Errors{}));
  }
}

// A value of the wrong kind is neither dropped nor replaced by the default: "red" stays a string.
// Unlike a missing member, it is reported at its own place.
TEST_F(DynamicDataTemplateTest, WrongKindIsKeptAndCommittedUnderTheMembersPlace) {
  start({{"paint.json", R"({"color": [1, 1, 1, 1], "color_meta": {"type": "color"}})"}});
  const auto pDocument = read(R"({"color": "red"})");
  EXPECT_EQ(pDocument->m_root.getObject()->find(H("color")).asString(""), "red");
  EXPECT_EQ(errors(), (Errors{{"'color' in 'Root'\nExpected color received string", X(H("color"), kRoot)}}));

  // Written back, the value keeps its own kind instead of turning into null.
  const Json::Value written = json(m_pManager->writeDocumentText(*pDocument));
  EXPECT_EQ(written["color"], Json::Value("red"));
}

// Three members are wrong in different ways: an array with unfit elements, an object for a uuid
// and an array for a float. One error per member is expected, so the two bad elements inside "pos"
// add none of their own.
TEST_F(DynamicDataTemplateTest, MalformedDataNeverStopsTheRead) {
  start({{"part.json", R"({
    "pos": [0, 0, 0], "pos_meta": {"type": "vec3"},
    "id": "46968863-090a-46b8-ad99-1159b53450fe", "id_meta": {"type": "uuid"},
    "size": 1.0, "size_meta": {"type": "float"}
  })"}});
  const auto pDocument = read(R"({"pos": [1, {"a": 2}, "z"], "id": {"no": 1}, "size": [3]})");
  const Object& root = *pDocument->m_root.getObject();
  // Each member keeps what the data held, read by its own kind.
  EXPECT_EQ(root.find(H("pos")).toString(), "[ 1, { a: 2 }, z ]");
  EXPECT_EQ(root.find(H("id")).tag(), ValueTag::Object);
  EXPECT_EQ(root.find(H("size")).toString(), "[ 3 ]");
  // The errors come as id, pos, size although the data lists pos first, so the indexes below
  // follow the names and not the text.
  const Errors vecErrors = errors();
  // Must be fatal, since the lines below index the vector without a check.
  ASSERT_EQ(vecErrors.size(), 3u);
  EXPECT_EQ(vecErrors[0].first, "'id' in 'Root'\nExpected uuid received object");
  EXPECT_EQ(vecErrors[1].first, "'pos' in 'Root'\nExpected vec3 received array");
  EXPECT_EQ(vecErrors[2].first, "'size' in 'Root'\nExpected float received array");
}

// An empty map in the data receives both default entries, a and b. A map holding just z keeps that
// one entry, as defaults are not merged into a map that has content. Neither case is an error.
TEST_F(DynamicDataTemplateTest, MapsGetDefaultsOnlyWhenEmpty) {
  start({{"map.json",
          R"({"slots": {"a": 1, "b": 2}, "slots_meta": {"type": "map", "value_meta": {"type": "int"}}})"}});
  auto pDocument = read(R"({"slots": {}})");
  const Object* pSlots = pDocument->m_root.getObject()->find(H("slots")).getObject();
  ASSERT_NE(pSlots, nullptr);
  EXPECT_TRUE(pSlots->isMap());
  EXPECT_EQ(pSlots->size(), 2u);
  EXPECT_TRUE(errors().empty());

  pDocument = read(R"({"slots": {"z": 9}})");
  // Assigning the second document destroyed the first, which owned the object pSlots pointed to,
  // so the pointer has to be fetched again before use.
  pSlots = pDocument->m_root.getObject()->find(H("slots")).getObject();
  ASSERT_EQ(pSlots->size(), 1u);
  EXPECT_EQ(pSlots->keyAt(0), H("z"));
  EXPECT_TRUE(errors().empty());
}

// A list of lists and a map of lists describe their inner values a level down, and the level below.
TEST_F(DynamicDataTemplateTest, ValuesOfValuesHaveTheirOwnMeta) {
  // Both defaults are empty, so the metas looked up below stem from the nested "value_meta"
  // entries alone and not from any element.
  start({{"nested.json", R"({"grid": [], "grid_meta": {"type": "array", "value_meta": {"type": "array",
            "value_meta": {"type": "int", "min": 3}}},
          "groups": {}, "groups_meta": {"type": "map", "value_meta": {"type": "array",
            "value_meta": {"type": "object", "value_meta": {"type": "string", "max": 7}}}}})"}});
  // If two levels landed on the same place, the second meta would be logged as a duplicate.
  EXPECT_EQ(m_log.count("duplicate meta value"), 0u);
  const auto* pRecord = only();
  const uint64_t uValue = H("__value__");
  // The place gains one "__value__" for each level down: a grid row has one, its cell two, and the
  // string with max 7 lies three below groups. A null szKey means that the type alone is checked.
  const struct {
    const char* szCase;
    uint64_t uPlace;
    uint64_t uType;
    const char* szKey;
    int iValue;
  } arrCases[] = {
      {"a row of the grid", X(uValue, X(H("grid"), kRoot)), H("array"), nullptr, 0},
      {"a cell of a row", X(uValue, X(uValue, X(H("grid"), kRoot))), H("int"), "min", 3},
      {"a group", X(uValue, X(H("groups"), kRoot)), H("array"), nullptr, 0},
      {"an entry of a group", X(uValue, X(uValue, X(H("groups"), kRoot))), H("object"), nullptr, 0},
      {"a level further", X(uValue, X(uValue, X(uValue, X(H("groups"), kRoot)))), H("string"), "max", 7},
  };
  for (const auto& c : arrCases) {
    SCOPED_TRACE(c.szCase);
    const auto* pMeta = pRecord->findMeta(c.uPlace);
    // A fatal check leaves the whole test, not just this case, so later cases do not run after a
    // missing meta.
    ASSERT_NE(pMeta, nullptr);
    EXPECT_EQ(pMeta->typeNameHash(), c.uType);
    if (c.szKey != nullptr) {
      EXPECT_EQ(pMeta->find(H(c.szKey)).asInt(0), c.iValue);
    }
  }
}

// In a template, the elements of an array are not told apart by index. Both rows put "a" at the
// same place, so the second meta and the second default collide with the first: each is logged
// once, and int and 1 remain.
TEST_F(DynamicDataTemplateTest, ArrayElementsShareOneTemplatePlace) {
  start({{"rows.json",
          R"({"rows": [{"a": 1, "a_meta": {"type": "int"}}, {"a": 2, "a_meta": {"type": "float"}}]})"}});
  EXPECT_EQ(m_log.count("duplicate meta value"), 1u);
  EXPECT_EQ(m_log.count("duplicate default value"), 1u);
  const auto* pRecord = only();
  // Template places use "__value__" for an element, while places in data use its index.
  const uint64_t uElement = X(H("__value__"), X(H("rows"), kRoot));
  const auto* pMeta = pRecord->findMeta(X(H("a"), uElement));
  ASSERT_NE(pMeta, nullptr);
  EXPECT_EQ(pMeta->typeNameHash(), H("int")); // the first one stays
  EXPECT_EQ(pRecord->getDefault(X(H("a"), uElement)).asInt(0), 1);
  // The default of an element place is element 0 of the default array.
  EXPECT_EQ(pRecord->getDefault(uElement).getObject()->find(H("a")).asInt(0), 1);
  // Compares addresses: the default of the root is the record's own value, not a copy of it.
  EXPECT_EQ(&pRecord->getDefault(kRoot), &pRecord->m_rootValue);
}

// The wheel file is included twice, as the member "front" and as the element type of "spares",
// while a second template includes itself.
TEST_F(DynamicDataTemplateTest, SubTemplatesAndRecursion) {
  const std::string sWheel = writeFile("wheel.json", R"({"radius": 0.5, "radius_meta": {"type": "float"}})");
  // The path is needed before the file exists, because the text to be written contains it.
  const std::string sSelf = dataPath("self.json");
  writeFile(
      "self.json",
      R"({"template_meta": {"name": "Self"}, "name": "x", "child": {}, "child_meta": {"subTemplate": ")" +
          sSelf + R"("}})");
  start({{"car.json", R"({"template_meta": {"name": "Car"}, "front": {}, "front_meta": {"subTemplate": ")" +
                          sWheel + R"("}, "spares": [], "spares_meta": {"value_meta": {"subTemplate": ")" +
                          sWheel + R"("}}})"},
         {"self.json", readFile(sSelf)}});
  // The templates stand in the order given to start(), which the indexes 0 for Car and 1 for Self
  // depend on.
  ASSERT_EQ(m_pManager->getTemplates().size(), 2u);
  const auto* pCar = m_pManager->getTemplates()[0].get();
  const Object& car = *pCar->m_rootValue.getObject();
  EXPECT_FLOAT_EQ(car.find(H("front")).getObject()->find(H("radius")).asFloat(0), 0.5f);
  // The file says "spares": [], yet the default holds one element, built from the sub template in
  // its value meta.
  EXPECT_FLOAT_EQ(car.find(H("spares")).getArray()->at(0).getObject()->find(H("radius")).asFloat(0), 0.5f);
  // Metas of an included file are found under the including member, so radius lies below front and
  // not directly below the root.
  const uint64_t uRadius = X(H("radius"), X(H("front"), kRoot));
  ASSERT_NE(pCar->findMeta(uRadius), nullptr);

  // A template naming itself is included once, then the recursion is refused.
  EXPECT_EQ(m_log.count("recursive sub template '" + sSelf + "'"), 1u);
  // The root's "child" holds the first inclusion and so has a name. The "child" inside that one is
  // still the plain {} of the text, hence size 0.
  const Object& self = *m_pManager->getTemplates()[1]->m_rootValue.getObject();
  const Object& once = *self.find(H("child")).getObject();
  EXPECT_TRUE(once.contains(H("name")));
  EXPECT_EQ(once.find(H("child")).getObject()->size(), 0u); // kept from the including file
}

// Four files give three templates, because d.json repeats the name Shapes and takes over the slot
// of a.json. The 5 among Other's patterns is no string, but does not stop "*.json" beside it from
// working.
TEST_F(DynamicDataTemplateTest, NamesPatternsAndReplacementInTheList) {
  start({{"a.json", R"({"template_meta": {"name": "Shapes", "pattern": "*.rend"}, "v": 1})"},
         {"b.json", R"({"template_meta": {"name": "Other", "pattern": ["*.json", "x*rend", 5]}, "w": 2})"},
         {"c.json", R"({"template_meta": {"pattern": "*.tile"}})"},
         {"d.json", R"({"template_meta": {"name": "Shapes", "pattern": "*.shapeset"}, "v": 3})"}});
  const auto& vecTemplates = m_pManager->getTemplates();
  ASSERT_EQ(vecTemplates.size(), 3u);
  EXPECT_EQ(vecTemplates[0]->name(), "Shapes");
  EXPECT_EQ(vecTemplates[0]->m_rootValue.getObject()->find(H("v")).asInt(0), 3); // the later one, in place
  EXPECT_EQ(vecTemplates[2]->name(), "c");                                       // named after its file

  EXPECT_EQ(m_pManager->findTemplate("Other"), vecTemplates[1].get());
  // Names are compared with regard to case.
  EXPECT_EQ(m_pManager->findTemplate("other"), nullptr);
  // The pattern decides, not the file a template came from: a.json defined Shapes, but as a path
  // it fits Other's "*.json".
  EXPECT_EQ(m_pManager->findTemplateForPath("$GAME_DATA/a.json"), vecTemplates[1].get());
  EXPECT_EQ(m_pManager->findTemplateForPath("car.shapeset"), vecTemplates[0].get());
  // No remaining pattern fits: "*.rend" went with the replaced Shapes, and this path has neither
  // the x nor the final rend of "x*rend".
  EXPECT_EQ(m_pManager->findTemplateForPath("abc.rend.bin"), nullptr);
  EXPECT_EQ(m_pManager->findTemplateForPath("world.tile"), vecTemplates[2].get());
  EXPECT_EQ(m_pManager->findTemplateForPath("world.blob"), nullptr);

  start({{"r.json", R"({"template_meta": {"name": "R", "pattern": "*.rend"}})"},
         {"s.json", R"({"template_meta": {"name": "S", "pattern": ["x*", ".rend"]}})"}});
  // The path fits both "*.rend" of R and "x*" of S; R, listed first, is expected to win.
  EXPECT_EQ(m_pManager->findTemplateForPath("x/car.rend")->name(), "R");
}

// Neither a syntax error nor a root of the wrong kind keeps the good template, listed last, from
// loading.
TEST_F(DynamicDataTemplateTest, MalformedTemplatesAreLoggedAndSkipped) {
  start({{"broken.json", R"({"a": 1,)"},
         {"array.json", "[1, 2]"},
         {"good.json", R"({"template_meta": {"name": "Good"}, "a": 1})"}});
  EXPECT_TRUE(m_log.contains("Failed to parse '" + dataPath("broken.json") + "'"));
  EXPECT_TRUE(m_log.contains("is not a JSON object"));
  ASSERT_NE(m_pManager->findTemplate("Good"), nullptr);
  // The two that failed share the empty name, the later replacing the earlier.
  EXPECT_EQ(m_pManager->getTemplates().size(), 2u);

  // Resetting first destroys the old manager before the new one is built; a plain assignment would
  // have both alive for a moment.
  m_pManager.reset();
  // This list file is not written by the test; a list that cannot be found leaves a manager
  // without templates.
  m_pManager = std::make_unique<DynamicDataManager>(dataPath("no_list.json"));
  EXPECT_TRUE(m_pManager->getTemplates().empty());
}

// A template list that names no templates says which key is wrong; elements that are not paths
// are skipped with a line of their own.
TEST_F(DynamicDataTemplateTest, AListWithoutTemplatesNamesTheFileAndKey) {
  struct Case {
    const char* szList;
    const char* szLine;
    size_t uTemplates;
  };
  // The object case holds a valid path and still loads nothing, as an array is required. In the
  // last case the 5 at index 0 is logged and skipped, and the path at index 1 still loads, giving
  // one template.
  const Case cases[] = {
      {"{}", "\"template_list\" must be an array of template paths, not missing; no templates are loaded", 0},
      {R"({"template_list": 5})", "\"template_list\" must be an array of template paths, not int", 0},
      {R"({"template_list": {"a": "$TEST_DATA/a.json"}})",
       "\"template_list\" must be an array of template paths, not object", 0},
      {"[]", "must be a JSON object with \"template_list\", not array; no templates are loaded", 0},
      {"7", "must be a JSON object with \"template_list\", not int", 0},
      {R"({"template_list": [5, "$TEST_DATA/a.json"]})",
       "template_list[0] must be a template path, not int; skipped", 1},
  };
  // Has to exist before the managers are made, because the constructor loads the listed templates.
  writeFile("a.json", R"({"template_meta": {"name": "A"}, "x": 1})");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szList);
    const std::string sList = writeFile("list.json", c.szList);
    m_pManager.reset();
    m_pManager = std::make_unique<DynamicDataManager>(sList);
    // The streamed text shows the line that was logged instead when the check fails.
    EXPECT_TRUE(m_log.contains("Template list '" + sList + "'")) << m_log.find("Template list");
    EXPECT_TRUE(m_log.contains(c.szLine)) << m_log.find("Template list");
    EXPECT_EQ(m_pManager->getTemplates().size(), c.uTemplates);
  }
}

// instantiate() leaves out what is optional: "opt", the nested "deep", and the element of "list",
// whose value meta is optional. The list itself stays, but empty.
TEST_F(DynamicDataTemplateTest, InstantiateCloneAndTemplateHash) {
  start({{"t.json", R"({"keep": 1, "opt": 2, "opt_meta": {"optional": true},
                        "inner": {"deep": 3, "deep_meta": {"optional": true}, "stay": 4},
                        "list": [{"x": 1}], "list_meta": {"value_meta": {"optional": true}}})"}});
  const auto* pRecord = only();
  auto pDocument = pRecord->instantiate();
  EXPECT_EQ(pDocument->m_pTemplate, pRecord);
  EXPECT_EQ(pDocument->m_root.toString(), "{ inner: { stay: 4 }, keep: 1, list: [  ] }");
  const auto pClone = std::make_unique<Document>(pRecord);
  // Copied this way the optional parts stay in, so the clone prints the same as the full template
  // value.
  pClone->m_root = pRecord->m_rootValue.deepCopy(nullptr, true);
  EXPECT_EQ(pClone->clone()->m_root.toString(), pRecord->m_rootValue.toString());
  EXPECT_NE(pRecord->templateHash(), 0u);

  const uint64_t uFirst = pRecord->templateHash();
  writeFile("t.json", R"({"keep": 5})");
  // Documents keep the record's address in m_pTemplate, so a reload has to refill the same object;
  // a new one would leave them with an old pointer.
  m_pManager->loadTemplate(*m_pManager->getTemplates()[0]);
  EXPECT_EQ(m_pManager->getTemplates()[0].get(), pRecord); // refilled in place
  EXPECT_NE(pRecord->templateHash(), uFirst);
  writeFile("t.json", "not json");
  m_pManager->loadTemplate(*m_pManager->getTemplates()[0]);
  EXPECT_EQ(pRecord->getDefault(X(H("keep"), kRoot)).asInt(0), 5); // a failed reload keeps the record
}

// With false as second argument, removal obeys the metas: a required member, a read-only array and
// an array at its minSize refuse it. With true, "need" goes although it was refused before.
TEST_F(DynamicDataTemplateTest, RemoveByPathFollowsTheTemplateLimits) {
  // The minSize of 1.9 acts as 1: "one" may shrink from two elements to one, which a strict
  // comparison with 1.9 would forbid.
  start({{"t.json", R"({"template_meta": {"root_meta": {"type": "object"}},
      "need": 1, "need_meta": {"type": "int"}, "opt": 2, "opt_meta": {"optional": true},
      "two": [1, 2], "two_meta": {"minSize": 2},
      "one": [1, 2], "one_meta": {"minSize": 1.9},
      "fixed": [1], "fixed_meta": {"readOnly": true},
      "free": {"a": 1}})"}});
  auto pDocument = only()->instantiate();
  // instantiate() left this optional member out, so it is put back to have something to remove.
  pDocument->m_root.getObject()->set(H("opt"), Value::fromInt(2));
  // A reference into the live document, so the checks below see each removal.
  const Object& root = *pDocument->m_root.getObject();
  const auto place = [&](const char* szName) { return X(H(szName), kRoot); };
  const auto element = [&](const char* szName, uint64_t i) { return X(i, place(szName)); };

  EXPECT_FALSE(pDocument->removeByPath(place("need"), false));
  EXPECT_TRUE(root.contains(H("need")));
  EXPECT_TRUE(pDocument->removeByPath(place("opt"), false));
  // Two elements with minSize 2: removing one would leave too few.
  EXPECT_FALSE(pDocument->removeByPath(element("two", 0), false));
  EXPECT_TRUE(pDocument->removeByPath(element("one", 1), false));
  EXPECT_FALSE(pDocument->removeByPath(element("fixed", 0), false));
  EXPECT_TRUE(pDocument->removeByPath(X(H("a"), place("free")), false)); // no meta, no limits
  // A hash that matches no place in the document is refused, not treated as an error to throw.
  EXPECT_FALSE(pDocument->removeByPath(12345, false));
  EXPECT_TRUE(pDocument->removeByPath(place("need"), true));
  EXPECT_FALSE(root.contains(H("need")));
}

TEST_F(DynamicDataTemplateTest, PathTextsAndPaste) {
  start({{"t.json", R"({"cellData": [0, 0, 0], "none": null, "grid": [[1, 2], [3]]})"}});
  const auto pDocument = only()->instantiate();
  const Value& root = pDocument->m_root;
  const uint64_t uCells = X(H("cellData"), kRoot);
  EXPECT_EQ(m_pManager->getPathText(root, X(2, uCells)), "cellData[2]");
  EXPECT_EQ(m_pManager->getPathText(root, kRoot), "Root");
  // A member that exists but holds null reads "Null", the same as the unknown hash 999 below, so
  // the text cannot tell the two apart.
  EXPECT_EQ(m_pManager->getPathText(root, X(H("none"), kRoot)), "Null");
  // The innermost index is the first in the text: row 1 of the grid, then cell 0.
  EXPECT_EQ(m_pManager->getPathText(root, X(0, X(1, X(H("grid"), kRoot)))), "grid[1][0]");
  EXPECT_EQ(m_pManager->getPathText(root, 999), "Null");

  // The pasted object takes 77 as its own path hash and the array in "q" derives its hash from
  // that, so the new values belong to the place they are pasted at.
  const Value pasted = m_pManager->fromJsonText(R"({"q": [1]})", only(), 77, 88);
  ASSERT_NE(pasted.getObject(), nullptr);
  EXPECT_EQ(pasted.getObject()->m_uPathHash, 77u);
  EXPECT_EQ(pasted.getObject()->at(0).getContainer()->m_uPathHash, X(H("q"), 77));
  EXPECT_TRUE(m_pManager->fromJsonText("{broken", only(), 1, 2).isNull());
  // Valid JSON, but a bare number is no container, so it gives null just like the broken text
  // above.
  EXPECT_TRUE(m_pManager->fromJsonText("5", only(), 1, 2).isNull());
}

// Null differs from an empty object: the root stays null, no defaults are filled in and nothing is
// reported.
TEST_F(DynamicDataTemplateTest, ReadDocumentOfNullReadsNothing) {
  start({{"t.json", R"({"a": 1})"}});
  const auto pDocument = read("null");
  EXPECT_TRUE(pDocument->m_root.isNull());
  EXPECT_TRUE(errors().empty());
}

// The shipped effect sets open under the shipped "Effect Set" template, whole: one member per effect.
TEST(DynamicDataDefaultContent, TheShippedEffectSetsOpenUnderTheEffectSetTemplate) {
  // Created before the manager, so errors logged while it loads its templates are counted too.
  LogCapture log;
  DirectoryManager directories;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  // Must be fatal, as building a std::string from a null pointer is undefined.
  ASSERT_NE(szData, nullptr);
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  // Comes after the key is added, since the templates are loaded during construction and shipped
  // paths start with that key.
  DynamicDataManager manager;
  EXPECT_EQ(log.errorCount(), 0u);
  const auto* pRecord = manager.findTemplate("Effect Set");
  ASSERT_NE(pRecord, nullptr);
  for (const char* szPath : {"$GAME_DATA/Effects/Database/EffectSets/game.json",
                             "$GAME_DATA/Effects/Database/EffectSets/gui.json"}) {
    EXPECT_EQ(manager.findTemplateForPath(szPath), pRecord) << szPath;
    const std::shared_ptr<DynamicDataResource> pResource = manager.loadResource(szPath, nullptr);
    ASSERT_NE(pResource, nullptr) << szPath;
    ASSERT_NE(pResource->getDocument(), nullptr);
    const Object* pRoot = pResource->getDocument()->m_root.getObject();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_GT(pRoot->size(), 0u) << szPath;
  }
  EXPECT_EQ(manager.findTemplateForPath("$GAME_DATA/Effects/Database/effectsets.json"), nullptr)
      << "the list of sets is no set";
  EXPECT_EQ(log.errorCount(), 0u);
}

// One document breaks several rules at once: an unknown option, an empty name, a tile file that
// does not exist and missing members. The faulty values are kept, and the rest is still read and
// checked.
TEST(DynamicDataDefaultContent, WorldFileTemplateLoadsAndChecksData) {
  LogCapture log;
  DirectoryManager directories;
  const char* szData = std::getenv("RIGWORK_TEST_DATA");
  ASSERT_NE(szData, nullptr);
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", std::string(szData) + "/Data"));
  DynamicDataManager manager;
  EXPECT_EQ(log.errorCount(), 0u);
  const auto* pRecord = manager.findTemplate("World Layout");
  ASSERT_NE(pRecord, nullptr);
  EXPECT_EQ(manager.findTemplateForPath("$GAME_DATA/Worlds/harbour.worldlayout"), pRecord);

  Document document(pRecord);
  DynamicDataValidationContext context(&document);
  manager.readDocument(document,
                       json(R"({"name": "", "kind": "volcano", "seed": 12, "labels": {"exit": [1, 2, 3]},
                                "tiles": [{"cell": [1, 2], "tile": "$GAME_DATA/Terrain/none.tile"}]})"),
                       &context);
  const Object& root = *document.m_root.getObject();
  EXPECT_EQ(root.find(H("kind")).asString(""), "volcano");
  EXPECT_EQ(root.find(H("labels")).getObject()->size(), 1u);
  // Left out and absent from the expected errors as well, unlike the missing members that are
  // reported.
  EXPECT_FALSE(root.contains(H("notes")));
  const Object& tile = *root.find(H("tiles")).getArray()->at(0).getObject();
  EXPECT_EQ(tile.find(H("uid")).tag(), ValueTag::Uuid); // filled from the element default
  // The plain JSON array [1, 2] has become a vector through its meta.
  EXPECT_EQ(tile.find(H("cell")).tag(), ValueTag::Vec2);

  std::vector<std::string> vecMessages;
  for (const auto& error : context.m_deqErrors)
    vecMessages.push_back(error.sMessage);
  // The order is part of the check. Errors of the values present in an object come before its
  // missing members, and the tile is finished before the root's missing members are listed.
  const std::vector<std::string> vecExpected = {
      "'kind' in 'Root'\nValue 'volcano' is not an valid option.",
      "'name' in 'Root'\nValue is not allowed to be empty",
      "'tile' in 'tiles[0]'\nFile '/Terrain/none.tile' dosent exists.",
      "'tiles[0]' is missing 'rotation'",
      "'tiles[0]' is missing 'uid'",
      "'Root' is missing 'groundColor'",
      "'Root' is missing 'size'",
      "'Root' is missing 'version'",
  };
  EXPECT_EQ(vecMessages, vecExpected);
}

// The fitting element becomes a Vec3 while the bad one stays a string. Its error carries index 1
// in both text and place, not the "__value__" under which the template keeps the element meta.
TEST_F(DynamicDataTemplateTest, ElementErrorsNameTheElementsPlace) {
  start({{"t.json", R"({"points": [[0, 0, 0]], "points_meta": {"value_meta": {"type": "vec3"}}})"}});
  const auto pDocument = read(R"({"points": [[1, 2, 3], "x"]})");
  const Array& points = *pDocument->m_root.getObject()->find(H("points")).getArray();
  EXPECT_EQ(points.at(0).tag(), ValueTag::Vec3);
  EXPECT_EQ(points.at(1).asString(""), "x");
  EXPECT_EQ(errors(), (Errors{{"points[1]\nExpected vec3 received string", X(1, X(H("points"), kRoot))}}));
}

} // namespace dynamic_data_template_test
