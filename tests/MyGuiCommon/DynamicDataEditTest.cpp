// The data view's edits on bare documents: the tree operations and their refusals, box commits of
// every kind, option lists, visibility conditions and the right-click menu's entry tree.
#include "MyGuiCommon/DynamicDataEdit.h"

#include "core/DynamicDataTestUtil.h"
#include "support/AssertCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

namespace dynamic_data_edit_test {

using namespace DynamicData;
using ddtest::H;
using ddtest::json;
using ddtest::X;

namespace {

// Path keys start here. A node's key is its own name hash, or its index in an array, chained with
// its parent's key as the seed, so the key says where a node is, not which node it is.
const uint64_t kRoot = H("__root__");
// Key of a member directly under the root. The two-name form goes one level deeper: K("extras",
// "pos") hashes "pos" with K("extras") as the seed.
uint64_t K(const char* szName) { return X(H(szName), kRoot); }
uint64_t K(const char* szParent, const char* szName) { return X(H(szName), K(szParent)); }
// An element's key chains the bare index instead of a name hash, so E("items", 1) is X(1,
// K("items")). When an element changes place, its key and the keys of its whole subtree change
// with it.
uint64_t E(const char* szArray, uint64_t uIndex) { return X(uIndex, K(szArray)); }

// A member's rules sit beside it under its name plus "_meta". The tests lean on several values
// here: "items" holds 1 to 3 elements, "locked" is read-only, "extras" has one preset with the
// value 9, and h2 to h5 have meta but no default value. Changing one of them shifts expected
// results in many tables below.
const char* const kTemplate = R"({
  "template_meta": {"root_meta": {}},
  "speed": 1.5, "speed_meta": {"type": "float", "min": 0, "max": 10},
  "count": 3, "count_meta": {"type": "uint"},
  "steps": 2, "steps_meta": {"type": "int"},
  "big": 5000000001, "big_meta": {"type": "uint64"},
  "id": "00000000-0000-0000-0000-000000000000", "id_meta": {"type": "uuid", "actions": ["Generate New UUID"]},
  "label": "box",
  "pos": [0, 0, 0], "pos_meta": {"type": "vec3"},
  "on": false,
  "extras": {"pos": 1}, "extras_meta": {"type": "map", "value_meta": {"type": "int"}, "presets": {"fast": 9}},
  "items": [{"n": 1}], "items_meta": {"maxSize": 3, "minSize": 1},
  "things": [{"uid": "00000000-0000-0000-0000-000000000000", "uid_meta": {"type": "uuid", "autoGenerate": true}}],
  "locked": [1, 2], "locked_meta": {"readOnly": true},
  "note": "hi", "note_meta": {"optional": true, "label": "A Note"},
  "hint": "x", "hint_meta": {"optional": true, "available": {"mode": ["a", "b"]}},
  "h2_meta": {"optional": true, "available": {"mode": []}},
  "h3_meta": {"optional": true, "available": {}},
  "h4_meta": {"optional": true, "available": false},
  "h5_meta": {"optional": true, "available": {"on": false, "steps": 2}},
  "mode": "a", "mode_meta": {"optionsCategory": "easing", "options": ["custom"]},
  "sound": "", "sound_meta": {"optionsCategory": "audio"},
  "odd": "", "odd_meta": {"optionsCategory": "nope", "options": ["x", 3]},
  "tex": "", "tex_meta": {"type": "texture"},
  "free": {}, "free_meta": {"editable": true}
})";

const char* const kData = R"({
  "speed": 2, "count": 3, "steps": 2, "big": 5000000000, "label": "box", "pos": [1, 2, 3], "on": false,
  "extras": {"pos": 1, "pos_1": 2}, "items": [{"n": 1}, {"n": 2}], "things": [], "locked": [1, 2],
  "note": "hi", "mode": "a", "free": {}
})";

class DynamicDataEditTest : public ddtest::DynamicDataFixture {
protected:
  // The manager knows this one template, which is what lets read() ask for the only one.
  void SetUp() override { start({{"box.json", kTemplate}}); }

  // Returns a fresh document on each call, so a table row or test can edit it without disturbing
  // the next. The document refers to the manager's template, so it belongs to the manager that was
  // current when it was read.
  std::unique_ptr<Document> read(const std::string& sData = kData) {
    auto pDocument = std::make_unique<Document>(only());
    m_pManager->readDocument(*pDocument, json(sData), nullptr);
    return pDocument;
  }

  // Reads a root member back as text. A member that is absent gives "null", which is how the
  // deletion of "note" is recognised.
  static std::string member(const Document& document, const char* szName) {
    return document.m_root.getObject()->find(H(szName)).toString();
  }
};

// ---------------------------------------------------------------------------------------------
// Tree operations

TEST_F(DynamicDataEditTest, TreeOperationsChangeWhatTheyMayAndRefuseTheRest) {
  using namespace DynamicDataEdit;
  // Receives the key of the copied, moved or renamed node. The rows share it and do not check it;
  // the test of new keys further down does.
  uint64_t uNew = 0;
  struct Case {
    // Names the row in the failure trace.
    const char* szName;
    std::function<bool(Document&)> fnOp;
    // Serves twice: as the return value expected from the operation, and as the choice between
    // comparing a member's text and comparing the whole document's hash.
    bool bChanges;
    const char* szMember; // member read back after a change
    const char* szAfter;
  };
  // Each row starts from kData, so "items" is [1, 2] by its n values and "extras" has pos and
  // pos_1. A copy in a map takes the first free number: pos_1 is taken, so the copy of pos becomes
  // pos_2. A copy in an array goes right after its source, giving [1, 1, 2]. The refused rows
  // cover template members, read-only arrays, the root, both ends of an array, and names that are
  // empty or taken.
  const Case cases[] = {
      {"delete map member", [](Document& d) { return deleteNode(d, K("extras", "pos")); }, true, "extras",
       "{ pos_1: 2 }"},
      {"delete element", [](Document& d) { return deleteNode(d, E("items", 0)); }, true, "items",
       "[ { n: 2 } ]"},
      {"delete optional member", [](Document& d) { return deleteNode(d, K("note")); }, true, "note", "null"},
      {"delete template member", [](Document& d) { return deleteNode(d, K("speed")); }, false, "", ""},
      {"delete in read-only array", [](Document& d) { return deleteNode(d, E("locked", 0)); }, false, "", ""},
      {"delete root", [](Document& d) { return deleteNode(d, kRoot); }, false, "", ""},
      {"duplicate map member", [&](Document& d) { return duplicate(d, K("extras", "pos"), uNew); }, true,
       "extras", "{ pos: 1, pos_1: 2, pos_2: 1 }"},
      {"duplicate element", [&](Document& d) { return duplicate(d, E("items", 0), uNew); }, true, "items",
       "[ { n: 1 }, { n: 1 }, { n: 2 } ]"},
      {"duplicate template member", [&](Document& d) { return duplicate(d, K("speed"), uNew); }, false, "",
       ""},
      {"duplicate in read-only array", [&](Document& d) { return duplicate(d, E("locked", 1), uNew); }, false,
       "", ""},
      {"duplicate root", [&](Document& d) { return duplicate(d, kRoot, uNew); }, false, "", ""},
      {"move down", [&](Document& d) { return moveElement(d, E("items", 0), false, uNew); }, true, "items",
       "[ { n: 2 }, { n: 1 } ]"},
      {"move up", [&](Document& d) { return moveElement(d, E("items", 1), true, uNew); }, true, "items",
       "[ { n: 2 }, { n: 1 } ]"},
      {"move first up", [&](Document& d) { return moveElement(d, E("items", 0), true, uNew); }, false, "",
       ""},
      {"move last down", [&](Document& d) { return moveElement(d, E("items", 1), false, uNew); }, false, "",
       ""},
      {"move in read-only array", [&](Document& d) { return moveElement(d, E("locked", 0), false, uNew); },
       false, "", ""},
      {"move a member", [&](Document& d) { return moveElement(d, K("speed"), false, uNew); }, false, "", ""},
      {"add int twice to a map",
       [](Document& d) {
         // Both additions belong to one operation so that the second meets the first one's name:
         // "int" is taken by then, and the new member becomes "int_1". If either is refused, the
         // row fails.
         return addNewValue(d, K("extras"), ValueTag::Int) && addNewValue(d, K("extras"), ValueTag::Int);
       },
       true, "extras", "{ pos: 1, pos_1: 2, int: 0, int_1: 0 }"},
      {"add object to an array", [](Document& d) { return addNewValue(d, K("items"), ValueTag::Object); },
       true, "items", "[ { n: 1 }, { n: 2 }, {  } ]"},
      {"add the long string form",
       [](Document& d) { return addNewValue(d, K("free"), ValueTag::HeapString); }, false, "", ""},
      {"add into read-only", [](Document& d) { return addNewValue(d, K("locked"), ValueTag::Int); }, false,
       "", ""},
      {"add into a number", [](Document& d) { return addNewValue(d, K("speed"), ValueTag::Int); }, false, "",
       ""},
      {"add optional member", [](Document& d) { return addTemplateMember(d, kRoot, H("hint")); }, true,
       "hint", "x"},
      {"add present optional member", [](Document& d) { return addTemplateMember(d, kRoot, H("note")); },
       false, "", ""},
      {"add member without default", [](Document& d) { return addTemplateMember(d, kRoot, H("h2")); }, false,
       "", ""},
      {"new from default into map", [](Document& d) { return addFromTemplate(d, K("extras"), true, 0); },
       true, "extras", "{ pos: 1, pos_1: 2, pos_2: 1 }"},
      {"new from preset into map", [](Document& d) { return addFromTemplate(d, K("extras"), false, 0); },
       true, "extras", "{ pos: 1, pos_1: 2, fast: 9 }"},
      {"preset out of range", [](Document& d) { return addFromTemplate(d, K("extras"), false, 1); }, false,
       "", ""},
      {"new from default into array", [](Document& d) { return addFromTemplate(d, K("items"), true, 0); },
       true, "items", "[ { n: 1 }, { n: 2 }, { n: 1 } ]"},
      {"new without a template default", [](Document& d) { return addFromTemplate(d, K("free"), true, 0); },
       false, "", ""},
      {"restore default", [](Document& d) { return restoreDefault(d, K("speed")); }, true, "speed",
       "1.500000"},
      {"restore default keeps the place", [](Document& d) { return restoreDefault(d, E("items", 1)); }, true,
       "items", "[ { n: 1 }, { n: 1 } ]"},
      {"restore saved without a saved copy", [](Document& d) { return restoreSaved(d, nullptr, K("speed")); },
       false, "", ""},
      {"action on a text", [](Document& d) { return runAction(d, K("label"), H("Generate New UUID")); },
       false, "", ""},
      {"unknown action", [](Document& d) { return runAction(d, K("id"), H("Spin")); }, false, "", ""},
      {"rename a map member",
       [&](Document& d) { return renameMember(d, K("extras", "pos"), "speedy", uNew); }, true, "extras",
       "{ speedy: 1, pos_1: 2 }"},
      {"rename to a sibling", [&](Document& d) { return renameMember(d, K("extras", "pos"), "pos_1", uNew); },
       false, "", ""},
      {"rename to nothing", [&](Document& d) { return renameMember(d, K("extras", "pos"), "", uNew); }, false,
       "", ""},
      {"rename an element", [&](Document& d) { return renameMember(d, E("items", 0), "x", uNew); }, false, "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pDocument = read();
    // The hash covers the whole tree, so a refused operation that touched some member the row does
    // not name is still noticed.
    const uint64_t uBefore = pDocument->m_root.hash(0);
    EXPECT_EQ(c.fnOp(*pDocument), c.bChanges);
    if (c.bChanges) {
      EXPECT_EQ(member(*pDocument, c.szMember), c.szAfter);
    } else {
      EXPECT_EQ(pDocument->m_root.hash(0), uBefore) << "a refused operation changed the document";
    }
  }
}

// Limits are measured against the live array, not against the size it had when it was read.
TEST_F(DynamicDataEditTest, SizeLimitsCountTheContainerAsItIsNow) {
  using namespace DynamicDataEdit;
  auto pDocument = read();
  uint64_t uNew = 0;
  // Brings "items" from 2 elements to its maxSize of 3, so the next three calls try each way of
  // growing a full array.
  ASSERT_TRUE(duplicate(*pDocument, E("items", 0), uNew));
  const uint64_t uFull = pDocument->m_root.hash(0);
  EXPECT_FALSE(duplicate(*pDocument, E("items", 0), uNew));
  EXPECT_FALSE(addNewValue(*pDocument, K("items"), ValueTag::Null));
  EXPECT_FALSE(addFromTemplate(*pDocument, K("items"), true, 0));
  EXPECT_EQ(pDocument->m_root.hash(0), uFull);
  // The same key is used twice on purpose. After the first deletion the rest move down, so index 0
  // names the next element: 3 elements become 2, then 1.
  ASSERT_TRUE(deleteNode(*pDocument, E("items", 0)));
  ASSERT_TRUE(deleteNode(*pDocument, E("items", 0)));
  const uint64_t uLast = pDocument->m_root.hash(0);
  EXPECT_FALSE(deleteNode(*pDocument, E("items", 0))) << "minSize 1";
  EXPECT_EQ(pDocument->m_root.hash(0), uLast);
}

// An edit that changes a node's place must report the new key, since the old one then names
// another node or nothing. The steps build on one another in a single document, so their order
// matters.
TEST_F(DynamicDataEditTest, NewKeysFollowTheNodeAndNamesStayRegistered) {
  using namespace DynamicDataEdit;
  auto pDocument = read();
  uint64_t uNew = 0;
  ASSERT_TRUE(duplicate(*pDocument, K("extras", "pos"), uNew));
  EXPECT_EQ(uNew, K("extras", "pos_2"));
  // Keys and members hold hashes, so a name can be shown only if the manager has it registered.
  // This one came in with the data, while pos_2 was made up by the copy.
  EXPECT_EQ(m_pManager->getName(H("pos_1")), "pos_1");
  EXPECT_EQ(m_pManager->getName(H("pos_2")), "pos_2");
  ASSERT_TRUE(moveElement(*pDocument, E("items", 0), false, uNew));
  // The key follows the element that moved, not the place it left: "items" went from [1, 2] to [2,
  // 1], and the element with n = 1 is now at index 1.
  EXPECT_EQ(uNew, E("items", 1));
  EXPECT_EQ(pDocument->m_root.findByPath(E("items", 1)).getObject()->find(H("n")).asInt(0), 1);
  ASSERT_TRUE(duplicate(*pDocument, E("items", 0), uNew));
  // The copy stands at index 1, directly after its source, and the array is now [2, 2, 1].
  EXPECT_EQ(uNew, E("items", 1));
  // The element after the copy has moved to the next place and answers to its new key.
  EXPECT_EQ(pDocument->m_root.findByPath(E("items", 2)).getObject()->find(H("n")).asInt(0), 1);
  ASSERT_TRUE(renameMember(*pDocument, K("extras", "pos"), "renamed", uNew));
  EXPECT_EQ(uNew, K("extras", "renamed"));
  EXPECT_EQ(m_pManager->getName(H("renamed")), "renamed");
  // A renamed container's subtree answers to the new place.
  ASSERT_TRUE(renameMember(*pDocument, K("items"), "crates", uNew));
  // Index 0 of the renamed array holds n = 2, as the move and the copy above left it.
  EXPECT_EQ(pDocument->m_root.findByPath(X(H("n"), X(0, K("crates")))).toString(), "2");
  // A path that leads nowhere gives the shared null, which can be told apart from a null stored in
  // the document.
  EXPECT_TRUE(pDocument->m_root.findByPath(X(H("n"), E("items", 0))).isSharedNull());
}

// The template's default for "things" carries a nil UUID marked autoGenerate, so adding it as it
// stands would give elements the same identity.
TEST_F(DynamicDataEditTest, NewValuesGenerateTheirUuidsAndActionsRenewThem) {
  using namespace DynamicDataEdit;
  auto pDocument = read();
  // "things" is empty in the data, so the new element is at index 0.
  ASSERT_TRUE(addFromTemplate(*pDocument, K("things"), true, 0));
  // A reference into the tree, so it is read before the next edit of the document.
  const Value& uid = pDocument->m_root.findByPath(E("things", 0)).getObject()->find(H("uid"));
  ASSERT_EQ(uid.tag(), ValueTag::Uuid);
  EXPECT_FALSE(uid.getUuid().isNil());
  // "id" starts as nil because the data leaves it out, so a value other than nil shows that the
  // action ran.
  ASSERT_TRUE(runAction(*pDocument, K("id"), H("Generate New UUID")));
  EXPECT_FALSE(pDocument->m_root.findByPath(K("id")).getUuid().isNil());
}

TEST_F(DynamicDataEditTest, RestoreSavedTakesTheSavedValueInPlace) {
  auto pDocument = read();
  // Differs from the document in both elements, so taking the whole array instead of the one
  // element would show up as n = 5 at index 0.
  auto pSaved = read(R"({"speed": 7, "items": [{"n": 5}, {"n": 6}]})");
  EXPECT_TRUE(DynamicDataEdit::restoreSaved(*pDocument, pSaved.get(), E("items", 1)));
  EXPECT_EQ(member(*pDocument, "items"), "[ { n: 1 }, { n: 6 } ]");
  EXPECT_TRUE(DynamicDataEdit::restoreSaved(*pDocument, pSaved.get(), K("speed")));
  EXPECT_EQ(member(*pDocument, "speed"), "7.000000");
  // "note" is optional and missing from the saved data, so reading did not fill it in and there is
  // nothing to take.
  EXPECT_FALSE(DynamicDataEdit::restoreSaved(*pDocument, pSaved.get(), K("note"))) << "nothing saved there";
}

// The clipboard lives in the manager and not in a document. The last argument of paste chooses
// between replacing the node itself (true) and adding a child to it (false).
TEST_F(DynamicDataEditTest, CopyAndPasteThroughTheSharedClipboard) {
  using namespace DynamicDataEdit;
  auto pDocument = read();
  EXPECT_FALSE(paste(*pDocument, K("mode"), true)) << "empty clipboard";
  ASSERT_TRUE(copyToClipboard(*pDocument, K("label")));
  EXPECT_EQ(m_pManager->m_sClipboardName, "label");

  // Four refusals follow, each for its own reason: a kind that does not match, a read-only
  // container, a read-only target, and a target that cannot hold children.
  const uint64_t uBefore = pDocument->m_root.hash(0);
  EXPECT_FALSE(paste(*pDocument, K("speed"), true)) << "a text over a number";
  EXPECT_FALSE(paste(*pDocument, E("locked", 0), true)) << "into a read-only array";
  EXPECT_FALSE(paste(*pDocument, K("locked"), false)) << "into a read-only node";
  EXPECT_FALSE(paste(*pDocument, K("label"), false)) << "adding into a text";
  EXPECT_EQ(pDocument->m_root.hash(0), uBefore);

  // Replacing keeps the member's own name and place.
  const Object& root = *pDocument->m_root.getObject();
  // The places and the size are noted before the paste. A replacement done as a removal and an
  // append would give the right text but move the member to the end.
  const size_t uModeIndex = root.indexOfKey(H("mode"));
  const size_t uLabelIndex = root.indexOfKey(H("label"));
  const size_t uSize = root.size();
  ASSERT_TRUE(paste(*pDocument, K("mode"), true));
  EXPECT_EQ(member(*pDocument, "mode"), "box");
  EXPECT_EQ(root.indexOfKey(H("mode")), uModeIndex);
  EXPECT_EQ(root.indexOfKey(H("label")), uLabelIndex);
  EXPECT_EQ(root.size(), uSize);
  EXPECT_EQ(member(*pDocument, "label"), "box");
  // Adding to an object brings the copied name along, unlike replacing, where "mode" kept its own.
  ASSERT_TRUE(paste(*pDocument, K("free"), false));
  EXPECT_EQ(member(*pDocument, "free"), "{ label: box }");

  // A subtree: an element copied, added to its array and replacing another element.
  ASSERT_TRUE(copyToClipboard(*pDocument, E("items", 1)));
  // An array element has no name, so it is called after its array and index.
  EXPECT_EQ(m_pManager->m_sClipboardName, "items[1]");
  ASSERT_TRUE(paste(*pDocument, E("items", 0), true));
  EXPECT_EQ(member(*pDocument, "items"), "[ { n: 2 }, { n: 2 } ]");
  // Appends a third element and so fills the array. The next paste is refused for size, although
  // the kind fits.
  ASSERT_TRUE(paste(*pDocument, K("items"), false));
  EXPECT_EQ(member(*pDocument, "items"), "[ { n: 2 }, { n: 2 }, { n: 2 } ]");
  EXPECT_FALSE(paste(*pDocument, K("items"), false)) << "maxSize 3";
  EXPECT_EQ(m_pManager->m_clipboardValue.toString(), "{ n: 2 }") << "the clipboard keeps its content";
}

// ---------------------------------------------------------------------------------------------
// Commit

TEST_F(DynamicDataEditTest, CommitWritesEveryKindAndRefusesWrongKindsAndRanges) {
  using DynamicDataEdit::BoxReading;
  using DynamicDataEdit::CommitResult;
  using Kind = BoxReading::Kind;
  const Uuid uuid = Uuid::fromString("46968863-090a-46b8-ad99-1159b53450fe");
  // Builds a reading from the values a row gives and leaves the rest at zero or empty. f goes into
  // both number fields, so reading(Kind::Int, -3) carries -3 in iInt, while unsigned values come
  // through u.
  auto reading = [](Kind kind, double f = 0.0, const char* szText = "", uint64_t u = 0) {
    BoxReading r;
    r.kind = kind;
    r.fDouble = f;
    r.iInt = static_cast<int32_t>(f);
    r.text = szText;
    r.uU64 = u;
    return r;
  };
  // Filled by hand because the helper takes no UUID.
  BoxReading uuidBox = reading(Kind::Uuid);
  uuidBox.uuid = uuid;
  struct Case {
    const char* szMember;
    BoxReading box;
    CommitResult result;
    // The text expected after the commit whatever the result, so the refused and unchanged rows
    // state the old value.
    const char* szAfter;
    // Part of the one message a refusal must log, or null when nothing at all may be logged.
    const char* szLog;
  };
  // Limits act in two ways. A speed of 11 is outside the template's maximum of 10 and is refused,
  // but 5000000000 for the 32-bit "count" is written as the largest value it can hold, 4294967295.
  // The reading's kind must match the member exactly: "count" refuses an Int and "steps" a U64. A
  // container such as "extras" has no single box, so a text for it counts as unchanged and logs
  // nothing.
  const Case cases[] = {
      {"label", reading(Kind::Text, 0, "crate"), CommitResult::Written, "crate", nullptr},
      {"label", reading(Kind::Text, 0, "a text longer than fifteen"), CommitResult::Written,
       "a text longer than fifteen", nullptr},
      {"label", reading(Kind::Text, 0, "box"), CommitResult::Unchanged, "box", nullptr},
      {"label", reading(Kind::Double, 3), CommitResult::Refused, "box", "Edit of 'label' refused"},
      {"speed", reading(Kind::Double, 4.25), CommitResult::Written, "4.250000", nullptr},
      {"speed", reading(Kind::Double, 2), CommitResult::Unchanged, "2.000000", nullptr},
      {"speed", reading(Kind::Double, 11), CommitResult::Refused, "2.000000", "outside the maximum 10"},
      {"speed", reading(Kind::Double, -1), CommitResult::Refused, "2.000000", "outside the minimum 0"},
      {"speed", reading(Kind::Double, std::numeric_limits<double>::quiet_NaN()), CommitResult::Refused,
       "2.000000", "not a finite number"},
      {"speed", reading(Kind::Text, 0, "4"), CommitResult::Refused, "2.000000", "Edit of 'speed' refused"},
      {"count", reading(Kind::U64, 0, "", 5000000000ull), CommitResult::Written, "4294967295", nullptr},
      {"count", reading(Kind::U64, 0, "", 3), CommitResult::Unchanged, "3", nullptr},
      {"count", reading(Kind::Int, 4), CommitResult::Refused, "3", "Edit of 'count' refused"},
      {"steps", reading(Kind::Int, -3), CommitResult::Written, "-3", nullptr},
      {"steps", reading(Kind::U64, 0, "", 4), CommitResult::Refused, "2", "Edit of 'steps' refused"},
      {"big", reading(Kind::U64, 0, "", 1ull << 40), CommitResult::Written, "1099511627776", nullptr},
      {"id", uuidBox, CommitResult::Written, "46968863-090a-46b8-ad99-1159b53450fe", nullptr},
      {"id", reading(Kind::Text, 0, "46968863-090a-46b8-ad99-1159b53450fe"), CommitResult::Refused,
       "00000000-0000-0000-0000-000000000000", "Edit of 'id' refused"},
      {"extras", reading(Kind::Text, 0, "x"), CommitResult::Unchanged, "{ pos: 1, pos_1: 2 }", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.szMember) + " <- " + c.box.text + std::to_string(c.box.fDouble));
    auto pDocument = read();
    // Starts after the document has been read, so that messages from reading are not counted as
    // the commit's.
    LogCapture log;
    const uint64_t uBefore = pDocument->m_root.hash(0);
    EXPECT_EQ(DynamicDataEdit::commitValue(*pDocument, K(c.szMember), c.box), c.result);
    EXPECT_EQ(member(*pDocument, c.szMember), c.szAfter);
    // Refused and unchanged commits alike must leave the whole tree as it was, not just the named
    // member.
    if (c.result != CommitResult::Written) {
      EXPECT_EQ(pDocument->m_root.hash(0), uBefore);
    }
    if (c.szLog) {
      EXPECT_EQ(log.errorOrWarningCount(c.szLog), 1u) << log.all();
    } else {
      EXPECT_EQ(log.errorOrWarningCount(), 0u) << log.all();
    }
  }
  auto pDocument = read();
  // A node that no longer exists is treated as nothing to do rather than as a refusal.
  EXPECT_EQ(DynamicDataEdit::commitValue(*pDocument, K("gone"), reading(Kind::Text, 0, "x")),
            CommitResult::Unchanged);
}

TEST_F(DynamicDataEditTest, VectorAndCheckBoxCommits) {
  using DynamicDataEdit::BoxReading;
  using DynamicDataEdit::CommitResult;
  auto box = [](double f) {
    BoxReading r;
    r.kind = BoxReading::Kind::Double;
    r.fDouble = f;
    return r;
  };
  auto pDocument = read();
  // Equal to the stored vector in each component, so nothing is written.
  EXPECT_EQ(DynamicDataEdit::commitVector(*pDocument, K("pos"), {box(1), box(2), box(3)}),
            CommitResult::Unchanged);
  // One differing component is enough for the vector to be written.
  EXPECT_EQ(DynamicDataEdit::commitVector(*pDocument, K("pos"), {box(1), box(2), box(5)}),
            CommitResult::Written);
  EXPECT_EQ(member(*pDocument, "pos"), "[ 1.000000, 2.000000, 5.000000 ]");
  {
    // A number past the float's largest would be stored as infinity.
    LogCapture log;
    // 1e39 fits a double, but a float ends near 3.4e38. The bad component stops the whole vector,
    // so the two good ones are not written either.
    EXPECT_EQ(DynamicDataEdit::commitVector(*pDocument, K("pos"), {box(1), box(1e39), box(5)}),
              CommitResult::Refused);
    EXPECT_EQ(log.errorOrWarningCount("too large"), 1u) << log.all();
    EXPECT_EQ(member(*pDocument, "pos"), "[ 1.000000, 2.000000, 5.000000 ]");
  }
  {
    AssertCapture asserts;
    // Two boxes for a three-part vector break the caller's contract, so this raises an assert as
    // well as a refusal. The capture takes the assert so that the test can go on.
    EXPECT_EQ(DynamicDataEdit::commitVector(*pDocument, K("pos"), {box(9), box(9)}), CommitResult::Refused);
    // Compares the text of the asserted condition, so rewording that condition means changing this
    // line too.
    EXPECT_TRUE(asserts.saw("group.vecEditBoxes.size() == 3u")) << ::testing::PrintToString(asserts.texts());
  }
  EXPECT_EQ(member(*pDocument, "pos"), "[ 1.000000, 2.000000, 5.000000 ]");
  EXPECT_EQ(DynamicDataEdit::commitBool(*pDocument, K("on"), false), CommitResult::Unchanged);
  EXPECT_EQ(DynamicDataEdit::commitBool(*pDocument, K("on"), true), CommitResult::Written);
  EXPECT_EQ(member(*pDocument, "on"), "true");
  // A check box on something that is not a bool changes nothing, and it is reported as unchanged
  // rather than refused.
  EXPECT_EQ(DynamicDataEdit::commitBool(*pDocument, K("label"), true), CommitResult::Unchanged);
}

// ---------------------------------------------------------------------------------------------
// Options and visibility

TEST_F(DynamicDataEditTest, OptionListsFromNamedSourcesAndExplicitNames) {
  // Sources are registered by category name without reference to a document or manager, so one
  // stays in place until it is replaced.
  DynamicDataEdit::registerOptionSource("audio", [] { return std::vector<std::string>{"bang", "clank"}; });
  auto pDocument = read();
  const std::vector<std::string> vecMode = DynamicDataEdit::valueOptions(*pDocument, K("mode"));
  // One entry for "linear", ten groups of a separator and three curves, and the explicit "custom":
  // 1 + 10 * 4 + 1 = 42. The first group therefore ends at index 4 and the tenth at index 40.
  ASSERT_EQ(vecMode.size(), 42u);
  EXPECT_EQ(vecMode[0], "linear");
  // The separator is an ordinary string in the list, and its spelling is part of what users of the
  // list compare with.
  EXPECT_EQ(vecMode[1], "#seperator#");
  EXPECT_EQ(vecMode[4], "easeInOutQuad");
  EXPECT_EQ(vecMode[40], "easeInOutBounce");
  EXPECT_EQ(vecMode[41], "custom");
  EXPECT_EQ(DynamicDataEdit::valueOptions(*pDocument, K("sound")),
            (std::vector<std::string>{"bang", "clank"}));
  // An unknown category adds nothing. The 3 is not a text, yet it keeps its place as an empty
  // entry.
  EXPECT_EQ(DynamicDataEdit::valueOptions(*pDocument, K("odd")), (std::vector<std::string>{"x", ""}));
  EXPECT_TRUE(DynamicDataEdit::valueOptions(*pDocument, K("label")).empty()) << "no meta";
  // An empty function takes the source away again, which also keeps it from reaching later tests
  // in the same program.
  DynamicDataEdit::registerOptionSource("audio", {});
  EXPECT_TRUE(DynamicDataEdit::valueOptions(*pDocument, K("sound")).empty()) << "the source is gone";
}

// Each entry under "available" names a sibling member and what it must be: one of a list, or equal
// to a single value. The conditions must hold together, so h5 needs both on = false and steps = 2.
// An empty list can match nothing and hides the member, while an empty object sets no condition
// and shows it.
TEST_F(DynamicDataEditTest, AvailabilityConditionsHideMembers) {
  struct Case {
    const char* szData;
    const char* szMember;
    bool bVisible;
  };
  const Case cases[] = {
      {R"({"mode": "a"})", "hint", true},
      {R"({"mode": "b"})", "hint", true},
      {R"({"mode": "c"})", "hint", false},
      {R"({"mode": "a"})", "h2", false}, // empty choice list
      {R"({"mode": "a"})", "h3", true},  // no conditions
      {R"({"mode": "a"})", "h4", false}, // false
      {R"({"on": false, "steps": 2})", "h5", true},
      {R"({"on": true, "steps": 2})", "h5", false},
      {R"({"on": false, "steps": 3})", "h5", false},
      {R"({})", "label", true}, // no meta
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.szData) + " " + c.szMember);
    auto pDocument = read(c.szData);
    // Asks with the holding object and the name hash instead of a path key, so the question can be
    // put for a member that is not present, as "hint" is in these documents.
    EXPECT_EQ(DynamicDataEdit::isMemberVisible(*pDocument, *pDocument->m_root.getObject(), H(c.szMember)),
              c.bVisible);
  }
  // Two separately built long texts are equal by content, not by where they are stored.
  EXPECT_TRUE(DynamicDataEdit::equals(Value::fromString("a long text beyond the inline size"),
                                      Value::fromString("a long text beyond the inline size")));
  // The kind counts as well as the number: 1.0 as a float and 1.0 as a double are different
  // values.
  EXPECT_FALSE(DynamicDataEdit::equals(Value::fromFloat(1.0f), Value::fromDouble(1.0)));
  EXPECT_TRUE(DynamicDataEdit::equals(Value(), Value()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The right-click menu

namespace {

// Every entry as "caption" (" (off)" when disabled), submenu entries as "parent/caption",
// separators as "---".
void describe(const EditorMenu::Item& item, const std::string& sPrefix, std::vector<std::string>& vecOut) {
  // Walks depth first, so a submenu's entries come straight after their parent: "New",
  // "New/[Default]", "New/fast".
  for (const EditorMenu::Item& child : item.children) {
    // Handled first because a separator has neither a caption nor children worth listing.
    if (child.separator) {
      vecOut.push_back(sPrefix + "---");
      continue;
    }
    vecOut.push_back(sPrefix + child.caption + (child.enabled ? "" : " (off)"));
    // The prefix is built from the plain caption, so a disabled parent does not put " (off)" into
    // its children's paths.
    describe(child, sPrefix + child.caption + "/", vecOut);
  }
}

// Searches by bare caption without the parent's path and returns the first match in depth-first
// order, so "Int" finds the entry inside "Add". The pointer leads into the given tree and lasts
// until that tree is rebuilt.
const EditorMenu::Item* findEntry(const EditorMenu::Item& item, const std::string& sCaption) {
  for (const EditorMenu::Item& child : item.children) {
    if (child.caption == sCaption) return &child;
    if (const EditorMenu::Item* pFound = findEntry(child, sCaption)) return pFound;
  }
  return nullptr;
}

} // namespace

// Builds real menus and runs their entries without drawing a widget. A menu describes the document
// as it was when built, so the tests call menuOf again after an edit before they click further.
class DynamicDataMenuTest : public DynamicDataEditTest {
protected:
  // The menu of a node; entries carry out their request on the document.
  std::vector<std::string> menuOf(Document& document, uint64_t uKey, const Document* pSaved = nullptr) {
    DynamicDataEdit::MenuContext context;
    context.pDocument = &document;
    context.pSaved = pSaved;
    // Starts from an empty item, so entries of the previous menu cannot be found by a later click,
    // even when no new menu is built.
    m_menu = EditorMenu::Item();
    const bool bBuilt = DynamicDataEdit::buildContextMenu(
        context, uKey,
        [this, &document, pSaved](const DynamicDataEdit::MenuRequest& request) -> std::function<void()> {
          // The request is captured by value because the handler runs long after the builder's
          // call has ended. The document is captured by reference and must outlive the menu's use.
          return [this, &document, pSaved, request] {
            m_vecRequests.push_back(request);
            uint64_t uNew = 0;
            m_bLastChanged = DynamicDataEdit::applyMenuRequest(document, pSaved, request, uNew);
          };
        },
        m_menu);
    std::vector<std::string> vecOut;
    // A node without a menu gives an empty list, which the tests compare directly.
    if (bBuilt) describe(m_menu, "", vecOut);
    return vecOut;
  }

  // Runs the entry's handler and returns whether the document changed. It does not look at the
  // enabled flag, so a caller must check that through the menu's text.
  bool click(const std::string& sCaption) {
    const EditorMenu::Item* pEntry = findEntry(m_menu, sCaption);
    EXPECT_NE(pEntry, nullptr) << sCaption;
    // A parent or an inert entry may have no handler, and calling an empty std::function would
    // throw.
    if (!pEntry || !pEntry->onClick) return false;
    pEntry->onClick();
    return m_bLastChanged;
  }

  EditorMenu::Item m_menu;
  // Collects requests across menus and clicks, so the latest one is at the back.
  std::vector<DynamicDataEdit::MenuRequest> m_vecRequests;
  bool m_bLastChanged = false;
};

using Entries = std::vector<std::string>;

TEST_F(DynamicDataMenuTest, EntriesFollowTheHoldingContainerAndTheTemplate) {
  // One document serves all the rows, since building a menu does not edit it.
  auto pDocument = read();
  struct Case {
    const char* szName;
    uint64_t uKey;
    Entries entries;
  };
  // The holding container decides the first entries: elements can move, map members can be
  // renamed, and a fixed template member shows Delete disabled. The root has neither. Its Add
  // submenu lists optional members by label, or by a caption made from the name ("hint" gives
  // "Hint"), and disables "A Note" because that member is already present.
  const Case cases[] = {
      {"first element",
       E("items", 0),
       {"Duplicate", "Delete", "---", "Move Up (off)", "Move Down", "---", "Copy", "---",
        "Restore [Default]"}},
      {"last element",
       E("items", 1),
       {"Duplicate", "Delete", "---", "Move Up", "Move Down (off)", "---", "Copy", "---",
        "Restore [Default]"}},
      {"map member",
       K("extras", "pos"),
       {"Rename", "Duplicate", "Delete", "---", "Copy", "---", "Restore [Default]"}},
      {"map",
       K("extras"),
       {"Delete (off)", "---", "Copy", "---", "New", "New/[Default]", "New/fast", "Restore [Default]"}},
      {"template member with an action",
       K("id"),
       {"Delete (off)", "---", "Copy", "---", "Restore [Default]", "---", "Generate New UUID"}},
      {"editable object",
       K("free"),
       {"Delete (off)", "---", "Copy", "---", "Restore [Default]", "---", "Add", "Add/String", "Add/Bool",
        "Add/Double", "Add/Int", "Add/---", "Add/Object", "Add/Array", "Add/---", "Add/Null"}},
      {"root", kRoot, {"Copy", "---", "Restore [Default]", "---", "Add", "Add/Hint", "Add/A Note (off)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    EXPECT_EQ(menuOf(*pDocument, c.uKey), c.entries);
  }
}

TEST_F(DynamicDataMenuTest, SizeLimitsAndReadOnlyContainers) {
  auto pDocument = read(R"({"items": [{"n": 1}], "locked": [1, 2]})");
  // One element: no moves, and no deletion below minSize 1.
  EXPECT_EQ(menuOf(*pDocument, E("items", 0)),
            (Entries{"Duplicate", "Delete (off)", "---", "Move Up (off)", "Move Down (off)", "---", "Copy",
                     "---", "Restore [Default]"}));
  uint64_t uNew = 0;
  ASSERT_TRUE(DynamicDataEdit::duplicate(*pDocument, E("items", 0), uNew));
  ASSERT_TRUE(DynamicDataEdit::duplicate(*pDocument, E("items", 0), uNew));
  // Two copies make three elements, and the first entry of an element's menu is Duplicate.
  EXPECT_EQ(menuOf(*pDocument, E("items", 2))[0], "Duplicate (off)") << "maxSize 3 reached";

  // A read-only array still offers Delete, which then changes nothing.
  const Entries locked = menuOf(*pDocument, E("locked", 0));
  EXPECT_EQ(locked[1], "Delete");
  const uint64_t uBefore = pDocument->m_root.hash(0);
  // The click does run, but the operation refuses the read-only array, so the result is false.
  EXPECT_FALSE(click("Delete"));
  EXPECT_EQ(pDocument->m_root.hash(0), uBefore);
}

TEST_F(DynamicDataMenuTest, PasteEntriesNameTargetAndClipboardAndCopyASubtree) {
  auto pDocument = read();
  for (const std::string& sEntry : menuOf(*pDocument, K("items")))
    EXPECT_EQ(sEntry.find("Paste"), std::string::npos) << "empty clipboard: " << sEntry;

  menuOf(*pDocument, E("items", 1));
  click("Copy");
  EXPECT_EQ(m_pManager->m_sClipboardName, "items[1]");
  // Built for a different element than the one copied, so that target and clipboard differ in the
  // captions.
  const Entries entries = menuOf(*pDocument, E("items", 0));
  // The #RRGGBB codes are colour switches inside the caption: one colour each for the target, the
  // clipboard and the holding array, with #BBBBBB going back to the plain text. A click has to
  // give the caption with its codes.
  const Entries expected{"Paste Replace #CCCC77items[0]#BBBBBB with #77CC77items[1]",
                         "Paste Add #77CC77items[1]#BBBBBB to #CCCC77items[0]",
                         "Paste Add #77CC77items[1]#BBBBBB to #7777CCitems"};
  // Seven entries come before the paste group: Duplicate, Delete, a separator, the two moves, a
  // separator and Copy.
  EXPECT_EQ(Entries(entries.begin() + 7, entries.begin() + 10), expected);

  EXPECT_TRUE(click("Paste Add #77CC77items[1]#BBBBBB to #7777CCitems"));
  EXPECT_EQ(member(*pDocument, "items"), "[ { n: 1 }, { n: 2 }, { n: 2 } ]");
  menuOf(*pDocument, E("items", 0));
  // The array is already at its maxSize of 3, but a replacement does not make it longer and is
  // still carried out.
  EXPECT_TRUE(click("Paste Replace #CCCC77items[0]#BBBBBB with #77CC77items[1]"));
  EXPECT_EQ(member(*pDocument, "items"), "[ { n: 2 }, { n: 2 }, { n: 2 } ]");

  // A read-only node offers no paste entries at all.
  for (const std::string& sEntry : menuOf(*pDocument, K("locked")))
    EXPECT_EQ(sEntry.find("Paste"), std::string::npos) << sEntry;
}

TEST_F(DynamicDataMenuTest, AddEntriesCarryOutTheirKinds) {
  auto pDocument = read();
  menuOf(*pDocument, K("free"));
  EXPECT_TRUE(click("Int"));
  // The second menu is needed for the name as well: the document now holds "int", so the same
  // entry must produce "int_1".
  menuOf(*pDocument, K("free"));
  EXPECT_TRUE(click("Int"));
  EXPECT_EQ(member(*pDocument, "free"), "{ int: 0, int_1: 0 }");
  menuOf(*pDocument, kRoot);
  EXPECT_TRUE(click("Hint"));
  EXPECT_EQ(member(*pDocument, "hint"), "x");
  menuOf(*pDocument, K("extras"));
  EXPECT_TRUE(click("fast"));
  EXPECT_EQ(member(*pDocument, "extras"), "{ pos: 1, pos_1: 2, fast: 9 }");
}

TEST_F(DynamicDataMenuTest, RestoreSavedOnlyWhereTheSavedDocumentHasTheNode) {
  auto pDocument = read();
  // Has a speed but no "note", which gives one node with a saved counterpart and one without.
  auto pSaved = read(R"({"speed": 7})");
  const Entries speed = menuOf(*pDocument, K("speed"), pSaved.get());
  EXPECT_NE(std::find(speed.begin(), speed.end(), "Restore [Saved]"), speed.end());
  EXPECT_TRUE(click("Restore [Saved]"));
  EXPECT_EQ(member(*pDocument, "speed"), "7.000000");
  const Entries note = menuOf(*pDocument, K("note"), pSaved.get());
  EXPECT_EQ(std::find(note.begin(), note.end(), "Restore [Saved]"), note.end()) << "saved without a note";
}

TEST_F(DynamicDataMenuTest, FilePathsOfferTheirLocationRepairsAndOpening) {
  TempDir gameData;
  // The repair search needs a root that holds the file, so this key points at a folder of the
  // test's own.
  DirectoryManager::addKey("$GAME_DATA", gameData.str());
  std::filesystem::create_directories(gameData.path() / "Tex");
  std::ofstream(gameData.path() / "Tex" / "a.png") << "x";
  writeFile("other.json", "{}");

  // "tex" names a file that is not found under its own root, though the same relative path exists
  // under $GAME_DATA. "label" has no meta, so its file entry comes from the text alone.
  auto pDocument = read(R"({"tex": "$SURVIVAL_DATA/Tex/a.png", "label": "$TEST_DATA/other.json"})");
  const Entries tex = menuOf(*pDocument, K("tex"));
  // The file entries close the menu, so counting from the end spares the test from repeating the
  // ones before them.
  const Entries tail(tex.end() - 3, tex.end());
  EXPECT_EQ(tail, (Entries{"Open File Location (off)", "Repair Path", "Repair Path/$GAME_DATA/Tex/a.png"}));
  // The candidate's caption is the repaired path itself, and clicking it writes that text into the
  // member.
  EXPECT_TRUE(click("$GAME_DATA/Tex/a.png"));
  EXPECT_EQ(member(*pDocument, "tex"), "$GAME_DATA/Tex/a.png");
  const Entries repaired = menuOf(*pDocument, K("tex"));
  // Now the path leads to a file, so the two entries swap: the location can be opened and there is
  // nothing left to repair.
  EXPECT_EQ(Entries(repaired.end() - 2, repaired.end()),
            (Entries{"Open File Location", "Repair Path (off)"}));

  const Entries label = menuOf(*pDocument, K("label"));
  EXPECT_EQ(label.back(), "Open File");
  // The result is not checked because opening a file edits nothing. What matters is the recorded
  // request, which must carry the path for the caller to act on.
  click("Open File");
  ASSERT_FALSE(m_vecRequests.empty());
  EXPECT_EQ(m_vecRequests.back().command, DynamicDataEdit::MenuCommand::OpenFile);
  EXPECT_EQ(m_vecRequests.back().sText, "$TEST_DATA/other.json");
  // The key must not outlast the temporary folder it points to, since later tests use the same
  // directory table.
  DirectoryManager::removeKey("$GAME_DATA");
}

TEST_F(DynamicDataMenuTest, LayoutOnlyTemplatesAndMissingNodesGiveNoMenu) {
  auto pDocument = read();
  EXPECT_TRUE(menuOf(*pDocument, K("gone")).empty());
  EXPECT_TRUE(menuOf(*pDocument, DynamicDataEdit::kNoKey).empty());
  // Replaces the fixture's template, so the following read() makes its document from the
  // layout-only one.
  start({{"panel.json", R"({"template_meta": {"layoutOnly": true}, "a": 1})"}});
  auto pPanel = read(R"({"a": 2})");
  // The node exists and has a value, so the empty menu is due to the template's layoutOnly flag.
  EXPECT_TRUE(menuOf(*pPanel, K("a")).empty());
}

} // namespace dynamic_data_edit_test
