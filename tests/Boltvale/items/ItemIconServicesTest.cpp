// The GUI layer's item lookups the program fills: the content an item comes from, the icon set it
// chooses, and the content a shape's uuid names in the invalid shape message.
#include "Boltvale/items/ItemIcons.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/PopUpManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include "support/ShapeTestFixture.h"

#include <gtest/gtest.h>

namespace item_icon_services_test {

namespace {

// The block's own uuid, found only in the mod's shape set; kModUuid is the content's id, and the
// test tells the two apart.
constexpr const char* kModBlock = "cccccccc-0000-4000-8000-000000000002";

// Takes finished JSON objects, comma-separated if there are several, and adds no quoting: {"uuid":
// "x"} becomes {"blockList": [{"uuid": "x"}]}.
std::string blockSet(const std::string& sEntries) { return R"({"blockList": [)" + sEntries + "]}"; }

// Sets up one block from the game's data and one from an installed content, so a lookup's answer
// shows which origin it found.
class ItemIconServices : public ShapeTestFixture {
protected:
  void SetUp() override {
    ShapeTestFixture::SetUp();
    writeDefaultRotationSets();
    write("Data/Objects/Database/shapesets.json", R"({"shapeSetList": ["$GAME_DATA/blocks.json"]})");
    write("Data/blocks.json", blockSet(std::string(R"({"uuid": ")") + kUuidA + R"(", "name": "Base"})"));
    write("Mod/blocks.json", blockSet(std::string(R"({"uuid": ")") + kModBlock + R"(", "name": "Modded"})"));
    // The localId is the id the test expects back as the block's content, and the name is what the
    // message shows.
    write("Mod/description.json",
          std::string(R"({"name": "Bolt Pack", "type": 2, "version": 1, "localId": ")") + kModUuid + "\"}");
    manager().loadGameShapeSets();
    ShapeModContent mod;
    mod.m_vecShapeSetPaths = {modKey() + "/blocks.json"};
    manager().loadModShapeSets({mod});
    m_pUgc = std::make_unique<UgcManager>((m_dir / "ugccache.json").string(), "");
    // A failed assert here ends SetUp before the services are registered, and the test body is
    // then skipped, but TearDown still runs.
    ASSERT_TRUE(m_pUgc->addContentItem((m_dir / "Mod").string(), 0));
    registerItemIconServices();
  }
  // The source and the lookup are static and outlast the fixture, so they are cleared before the
  // managers go; otherwise a later test could call into destroyed ones.
  void TearDown() override {
    GuiHelpersCommon::setItemIconSource({});
    PopUpManager::setShapeContentNameLookup(nullptr);
    m_pUgc.reset();
    ShapeTestFixture::TearDown();
  }
  std::unique_ptr<UgcManager> m_pUgc;
};

TEST_F(ItemIconServices, AShapesContentIsNamedInTheInvalidShapeMessageAndChoosesItsIconSet) {
  ASSERT_TRUE(PopUpManager::hasShapeContentNameLookup());
  const struct {
    const char* szName;
    std::string sUuid;
    const char* szShownName;
  } cases[] = {
      {"a shape of an installed content", kModBlock, "Bolt Pack"},
      {"a shape of the game's own data", kUuidA, "#{UNKNOWN_MOD}"},
      {"a uuid the database does not hold", "dddddddd-0000-4000-8000-000000000003", "#{UNKNOWN_MOD}"},
      {"a text that is no uuid", "not-a-uuid", "#{UNKNOWN_MOD}"},
  };
  for (const auto& c : cases) {
    std::string sTitle, sMessage;
    // For kModBlock the message's second line ends in "Bolt Pack"; the other three cases, even the
    // malformed uuid, end in the #{UNKNOWN_MOD} key.
    PopUpManager::resolveTitleKey("INVALID_SHAPE_ID", c.sUuid, sTitle, sMessage);
    EXPECT_EQ(sTitle, "#{ERRMSG_TITLE_ERROR}") << c.szName;
    EXPECT_EQ(sMessage, std::string("#{ERRMSG_INVALID_SHAPE_ID}\n#{ERRMSG_REQUIRED_MOD}: ") + c.szShownName)
        << c.szName;
  }
  // The item's content flags choose its icon set: the game's own set, or the content's.
  const GuiHelpersCommon::ItemIconSource& source = GuiHelpersCommon::getItemIconSource();
  // Both are outputs reused by each lookup, so they are read only after a call that returned true.
  uint32_t uFlags = 0;
  Uuid content;
  ASSERT_TRUE(source.fnFindItem(uuid(kUuidA), uFlags, content));
  EXPECT_EQ(GuiHelpersCommon::getIconSetForFlags(uFlags, content), "ItemIconsSet0");
  ASSERT_TRUE(source.fnFindItem(uuid(kModBlock), uFlags, content));
  EXPECT_EQ(content, uuid(kModUuid));
  EXPECT_EQ(GuiHelpersCommon::getIconSetForFlags(uFlags, content), "ItemIconsSet_" + std::string(kModUuid));
  EXPECT_FALSE(source.fnFindItem(uuid("dddddddd-0000-4000-8000-000000000003"), uFlags, content));
  // The title is the "name" entry of the mod's blocks.json.
  EXPECT_EQ(source.fnItemTitle(uuid(kModBlock)), "Modded");
}

} // namespace

} // namespace item_icon_services_test
