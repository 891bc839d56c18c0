// The item search filter: words, kinds and the cancel flag, and the filter tasks a window polls.
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gameplay/ToolManagerBase.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace item_filter_test {

namespace {

TEST(ItemFilter, SplitWordsKeepsEmptyWordsBetweenSpacesButNoneAfterTheLast) {
  struct Case {
    const char* szText;
    std::vector<std::string> expected;
  };
  const std::vector<Case> vecCases = {
      {"", {}},
      {"wood", {"wood"}},
      {"wood plank", {"wood", "plank"}},
      {"wood  plank", {"wood", "", "plank"}},
      {" wood", {"", "wood"}},
      {"wood ", {"wood"}},
  };
  for (const Case& c : vecCases) {
    std::vector<std::string> vec{"kept"};
    splitWords(c.szText, vec);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(vec, expected) << "'" << c.szText << "'";
  }
}

const Uuid kWood = Uuid::fromString("8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8");
const Uuid kPlank = Uuid::fromString("4fb73361-df4a-58ab-a0ea-a64754965521");
const Uuid kEngine = Uuid::fromString("6263c2e6-60cd-5b79-86da-75ba5e30f0d0");
const Uuid kWheel = Uuid::fromString("0bdd55a7-e832-5e8f-9b32-b6f085be2a3d");

// Item texts of a language of the test's own.
class ItemFilterTexts : public testing::Test {
protected:
  void SetUp() override {
    DirectoryManager::addKey("$GAME_DATA", m_dir.path().string());
    const std::filesystem::path file = m_dir / "Gui/Language/Test/InventoryItemDescriptions.json";
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << R"({
      ")" << kWood.toString()
                        << R"(": {"title": "Wood Block", "type": "block", "keywords": ["timber"]},
      ")" << kPlank.toString()
                        << R"(": {"title": "Wood Block", "type": "block", "keywords": ["planks", "timber"]},
      ")" << kEngine.toString()
                        << R"(": {"title": "Gas Engine", "type": "interactive"},
      ")" << kWheel.toString()
                        << R"(": {"title": "Wheel", "type": "part"}})";
    m_descriptions.loadLanguage("Test");
    ASSERT_EQ(m_descriptions.getTitle(kWheel), "Wheel");
  }

  static ItemFilterRequest request(const std::string& sSearch, const std::string& sCategory) {
    ItemFilterRequest r;
    r.sSearch = sSearch;
    r.sCategory = sCategory;
    r.vecItems = {{kWood, -1, 1, 0},  {Uuid(), -1, 0, 1},  {kWheel, -1, 1, 2},
                  {kPlank, -1, 1, 3}, {kEngine, -1, 1, 4}, {kWheel, 7, 2, 5}};
    return r;
  }

  static std::vector<uint32_t> indices(const std::vector<ItemData>& vec) {
    std::vector<uint32_t> out;
    for (const ItemData& item : vec)
      out.push_back(item.uIndex);
    return out;
  }

  DirectoryManager m_directories;
  TempDir m_dir;
  InventoryItemDescriptions m_descriptions;
};

TEST_F(ItemFilterTexts, EverySearchWordMustBeInAKeywordOrTitleWordAndTheKindMustMatch) {
  struct Case {
    const char* szSearch;
    const char* szCategory;
    std::vector<uint32_t> expected;
  };
  const std::vector<Case> vecCases = {
      {"wood plank", "", {3}},      // only the block whose keywords hold plank too
      {"WOO", "", {0, 3}},          // both lower-cased before comparing
      {"", "", {0, 1, 2, 3, 4, 5}}, // no text keeps everything, the nil uuid too
      {"", "part", {2, 5}},         // the kind alone, in input order
      {"", "interactive", {4}},     {"wheel", "block", {}}, {"engine gas", "", {4}}, // words in any order
      {"e e", "", {0, 2, 3, 4, 5}}, // a word counts once however often it is asked
      {"timber", "block", {0, 3}},  {"xyz", "", {}},
  };
  for (const Case& c : vecCases)
    EXPECT_EQ(indices(filterItems(request(c.szSearch, c.szCategory))), c.expected)
        << "'" << c.szSearch << "' in '" << c.szCategory << "'";
}

// An item the language has no texts for reads as the missing-item text, and the windows then name
// it by its definition (nothing here: no shape or tool knows the uuid).
TEST_F(ItemFilterTexts, AnItemWithoutTextsReadsAsMissingAndIsNamedOtherwise) {
  const Uuid unknown = Uuid::fromString("0d0d0d0d-0d0d-4d0d-8d0d-0d0d0d0d0d0d");
  EXPECT_EQ(m_descriptions.getTitle(unknown), "#{TOOL_TIP_IE_BLOCK_NOT_FOUND}");
  EXPECT_EQ(m_descriptions.getDescription(unknown), "");
  EXPECT_EQ(itemTitle(unknown), "");
  EXPECT_EQ(itemTitle(kEngine), "Gas Engine");
}

// A hotbar slot names what it holds: the built-in tools by their short names, a tool of the tool
// sets (the lift tool) by its definition's name, a described item by its title.
TEST_F(ItemFilterTexts, AHotbarSlotNamesEveryKindOfItem) {
  ToolManagerBase tools;
  const Uuid lifter = Uuid::fromString("5cc12f03-275e-4c8e-b013-79fc0f913e1b");
  ToolDefinition definition;
  definition.uuid = lifter;
  definition.element["name"] = "Lifter";
  tools.addToolDefinition(definition);
  struct Case {
    Uuid item;
    const char* szName;
  };
  const Case cases[] = {{lifter, "Lifter"},
                        {MyPlayer::kPaintToolItem, "#{HUD_TOOL_PAINT}"},
                        {kEngine, "Gas Engine"},
                        {Uuid(), ""}};
  for (const Case& c : cases)
    EXPECT_EQ(InventoryGui::itemName(c.item), c.szName) << c.item.toString();
}

TEST_F(ItemFilterTexts, ASetCancelFlagGivesNothingEvenAfterMatches) {
  std::atomic<bool> bCancel{true};
  ItemFilterRequest r = request("", "");
  r.pCancel = &bCancel;
  EXPECT_TRUE(filterItems(r).empty());
  bCancel = false;
  EXPECT_EQ(filterItems(r).size(), 6u);
}

TEST_F(ItemFilterTexts, ANewerSearchCancelsTheOlderAndOnlyItsResultArrives) {
  ItemFilterTasks tasks;
  std::vector<std::vector<uint32_t>> vecDelivered;
  auto deliver = [&](std::vector<ItemData>& vec) { vecDelivered.push_back(indices(vec)); };
  const uint32_t uFirst = tasks.add(request("", "part"), deliver);
  tasks.cancelAll();
  const uint32_t uSecond = tasks.add(request("", "block"), deliver);
  EXPECT_GT(uSecond, uFirst) << "task ids keep growing";
  for (int i = 0; i < 400 && tasks.size() > 0; ++i) {
    tasks.processFinished();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(tasks.size(), 0u);
  const std::vector<std::vector<uint32_t>> expected = {{0, 3}};
  EXPECT_EQ(vecDelivered, expected);
}

// The kind word a shape gives an item, asked in order: the interactive flag first, then block or
// slant, a part with a controller or joint kind, consumable, a collision shape; the nil uuid has none and
// anything no shape set defines is a tool.
TEST(ItemKindWord, TheShapesFlagsAreAskedInOrder) {
  ShapeManager shapes;
  struct Case {
    const char* szName;
    uint32_t uFlags;
    EControllerType eController;
    const char* szWord;
  } const cases[] = {
      {"a block marked interactive", ShapeFlag::Block | ShapeFlag::Interactive, ControllerType_Null,
       "interactive"},
      {"a block", ShapeFlag::Block | ShapeFlag::BoxCollision, ControllerType_Null, "block"},
      {"a slant", ShapeFlag::Slant, ControllerType_Null, "block"},
      {"a consumable block", ShapeFlag::Block | ShapeFlag::Consumable, ControllerType_Null, "block"},
      {"a part with a controller", ShapeFlag::HullCollision | ShapeFlag::Controller, ControllerType_GasEngine,
       "interactive"},
      {"an item stack", ShapeFlag::HullCollision | ShapeFlag::Controller | ShapeFlag::Consumable,
       ControllerType_ItemStack, "consumable"},
      {"a plain part", ShapeFlag::HullCollision, ControllerType_Null, "part"},
      {"a joint kind counts as a part that acts", ShapeFlag::Bearing, ControllerType_Null, "interactive"},
      {"a shape of no part kind", ShapeFlag::ShowInInventory, ControllerType_Null, "tool"},
  };
  int iNext = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    const Uuid uuid = Uuid::fromString("c0000000-0000-4000-8000-00000000000" + std::to_string(iNext++));
    ShapeDefinition& definition = shapes.m_shapeMap[uuid];
    definition.m_uuid = uuid;
    definition.m_uFlags = c.uFlags;
    definition.m_eControllerType = c.eController;
    EXPECT_EQ(getItemTypeName(uuid), c.szWord);
    EXPECT_EQ(itemKindWord(uuid), c.szWord) << "without a description";
  }
  EXPECT_EQ(getItemTypeName(Uuid()), "");
  EXPECT_EQ(getItemTypeName(Uuid::fromString("0d0d0d0d-0d0d-4d0d-8d0d-0d0d0d0d0d0d")), "tool");
}

} // namespace

} // namespace item_filter_test
