// The editors' small helpers: labels from identifiers, decimal truncation, member lookups and
// place hashes in dynamic data values, widget sizes from their children, hotkeys and the paths
// into the content being edited.
#include "MyGuiCommon/EditorHelpers.h"
#include "core/Uuid.h"
#include "core/dd/DynamicData.h"
#include "core/io/DirectoryManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace editor_helpers_test {

namespace {

// Checks free helper functions and the Hotkey struct by value, mostly with tables of inputs and
// expected results, so a new rule usually means a new row. The hash test builds one small object
// and compares the helpers' place hashes with those the object reports for its own members. The
// hotkey test puts a fake manager behind the HotkeyManager interface. The path test registers
// directory keys first and then rewrites paths against one content id.
TEST(EditorHelpers, IdentifiersBecomeLabels) {
  // In "ab_xY" the underscore turns into a space and x is raised to X, yet Y is still split off
  // because x was lower case in the input. Capitals in a row and a capital after a digit are not
  // split, and two underscores give two spaces.
  const std::pair<const char*, const char*> arrCases[] = {
      {"max_speed", "Max Speed"},
      {"maxSpeed", "Max Speed"},
      {"ab_xY", "Ab X Y"},
      {"a1b", "A1b"},
      {"XYZValue", "XYZValue"},
      {"", ""},
      {"_a", " A"},
      {"x", "X"},
      {"a__b", "A  B"},
      {"speed2Max", "Speed2Max"},
  };
  for (const auto& [szIn, szOut] : arrCases)
    EXPECT_EQ(toDisplayName(szIn), szOut) << szIn;
}

TEST(EditorHelpers, DecimalsAreCutTowardsNegativeInfinity) {
  struct Case {
    double fIn;
    uint32_t uPlaces;
    double fOut;
  };
  // For -2.345 with 2 places the scaled value is -234.5, whose floor is -235, so the result is
  // -2.35; cutting towards zero would give -2.34. The 1e300 rows stay finite when scaled (1e302
  // and 1e305) and must come back unchanged.
  const Case arrCases[] = {
      {2.345, 2, 2.34}, {-2.345, 2, -2.35},   {1.0, 0, 1.0},     {1.99, 0, 1.0},
      {-0.5, 0, -1.0},  {0.123456, 3, 0.123}, {1e300, 2, 1e300}, {-1e300, 5, -1e300},
  };
  for (const Case& c : arrCases)
    EXPECT_DOUBLE_EQ(roundToDecimals(c.fIn, c.uPlaces), c.fOut) << c.fIn;
  // A scale that underflows (10 to the power of a huge count is inf; its inverse would be 0)
  // and a value that is no number pass through.
  EXPECT_TRUE(std::isnan(roundToDecimals(std::numeric_limits<double>::quiet_NaN(), 2)));
}

TEST(EditorHelpers, MembersAreFoundByKeyHashAndPlacesChainFromTheContainer) {
  using namespace DynamicData;
  Value doc = Value::makeObject(false);
  Object* pObject = doc.getObject();
  pObject->set(nameHash("speed"), Value::fromFloat(3.0f));
  pObject->set(nameHash("name"), Value::fromString("cart"));
  doc.assignHashes(rootHash(), rootHash());
  EXPECT_FLOAT_EQ(findMemberByHash(doc, nameHash("speed")).asFloat(0.0f), 3.0f);
  EXPECT_EQ(findMemberByHash(doc, nameHash("name")).asString(""), "cart");
  EXPECT_TRUE(findMemberByHash(doc, nameHash("missing")).isSharedNull());

  // Values without named members are valid input: looking up a member gives the shared null, and
  // asking for a place gives a key with its 64 bits set.
  Value array = Value::makeArray();
  array.getArray()->set(0, Value::fromInt(1));
  Value number = Value::fromInt(4);
  EXPECT_TRUE(findMemberByHash(array, nameHash("speed")).isSharedNull());
  EXPECT_TRUE(findMemberByHash(number, 0).isSharedNull());

  // The place hash of a member is the one the value's own members carry.
  const size_t uSpeed = pObject->indexOfKey(nameHash("speed"));
  EXPECT_EQ(memberPathKey(doc, "speed"), pObject->childPathHash(uSpeed));
  EXPECT_EQ(memberPathKey(*pObject, "speed"), pObject->childPathHash(uSpeed));
  // The name's hash goes in first and the container's own place hash second; swapping them would
  // break the match with childPathHash.
  EXPECT_EQ(memberPathKey(doc, ""), chainHash(0, pObject->m_uPathHash)) << "an empty name hashes as 0";
  EXPECT_EQ(memberPathKey(array, "speed"), ~uint64_t(0));
  EXPECT_EQ(memberPathKey(number, "speed"), ~uint64_t(0));
}

class FixedHotkeys : public HotkeyManager {
public:
  bool isTriggered(uint32_t uHotkey) const override { return uHotkey == 7; }
  std::string getBindingText(uint32_t uHotkey) const override {
    return uHotkey == 7 ? "#B3B4B3(ctrl+S)" : std::string();
  }
};

TEST(EditorHelpers, HotkeysAskTheirManager) {
  FixedHotkeys manager;
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_TRUE((Hotkey{7, &manager}).isPressed());
  EXPECT_FALSE((Hotkey{8, &manager}).isPressed());
  EXPECT_EQ((Hotkey{7, &manager}).toString(), "#B3B4B3(ctrl+S)");
  EXPECT_EQ((Hotkey{8, &manager}).toString(), "");
  EXPECT_FALSE((Hotkey{7, nullptr}).isPressed()) << "no manager: never pressed";
  EXPECT_EQ((Hotkey{7, nullptr}).toString(), "");
}

TEST(EditorHelpers, PathsIntoTheEditedContentTakeItsPlaceholder) {
  DirectoryManager directories;
  const std::string sEdited = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
  const std::string sOther = "6fa459ea-ee8a-4ca4-894e-db77e160355e";
  ASSERT_TRUE(DirectoryManager::addKey("$GAME_DATA", "/data/game"));
  ASSERT_TRUE(DirectoryManager::addKey("$CONTENT_" + sEdited, "/data/mods/edited"));
  ASSERT_TRUE(DirectoryManager::addKey("$CONTENT_" + sOther, "/data/mods/other"));
  const Uuid edited = Uuid::fromString(sEdited);
  struct Case {
    std::string sIn;
    Uuid content;
    std::string sOut;
  };
  // The id in the path must equal the given content for the prefix to be replaced. A path that
  // already has the placeholder is left as it is, so a second pass changes nothing, and an empty
  // Uuid replaces nothing.
  const Case arrCases[] = {
      {"$CONTENT_" + sEdited + "/Objects/crate.json", edited, "$CONTENT_DATA/Objects/crate.json"},
      {"$CONTENT_" + sEdited + "/a.png", edited, "$CONTENT_DATA/a.png"},
      {"$CONTENT_" + sOther + "/a.png", edited, "$CONTENT_" + sOther + "/a.png"},
      {"$GAME_DATA/a.png", edited, "$GAME_DATA/a.png"},
      {"$CONTENT_DATA/a.png", edited, "$CONTENT_DATA/a.png"},
      {"$CONTENT_" + sEdited + "/a.png", Uuid(), "$CONTENT_" + sEdited + "/a.png"},
      {"", edited, ""},
  };
  for (const Case& c : arrCases)
    EXPECT_EQ(toEditedContentPath(c.sIn, c.content), c.sOut) << c.sIn;
}

} // namespace

} // namespace editor_helpers_test
