// Which packages the inventory's "Mod" page makes sections of, and in which game modes it is
// offered: the game's own and hidden items make none, the rest go by their sort key and each run
// of one package's items is a section.
#include "Boltvale/items/InventoryModGui.h"
#include "Boltvale/items/InventoryGui.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inventory_mod_gui_test {

namespace {

// The last group of a Uuid has twelve digits, ten of them fixed here, so 10 + i must stay at two
// digits: i may run from 0 to 89. Items use small numbers and packages start at 50, which keeps
// the two from colliding.
Uuid id(int i) { return Uuid::fromString("00000000-0000-4000-8000-0000000000" + std::to_string(10 + i)); }

// A negative iContent leaves the content id nil, which marks an item of the game itself. Otherwise
// package 1 becomes id(51) and package 2 id(52), the "A" and "B" that describe prints.
InventoryEntry entry(int iItem, int iContent, uint32_t uKey, bool bShown = true) {
  InventoryEntry e;
  e.uuid = id(iItem);
  e.contentUuid = iContent < 0 ? Uuid() : id(50 + iContent);
  e.uSortKey = uKey;
  e.bShown = bShown;
  return e;
}

// Each group as "content: item item ...".
std::vector<std::string> describe(const std::vector<InventoryModGui::Group>& vecGroups) {
  // Besides building the text, this checks that each grouped item is a plain one, with instance -1
  // and quantity 1. Item numbers from 10 up would be dropped from the text without a sign, so the
  // cases stay below that.
  std::vector<std::string> vecOut;
  for (const InventoryModGui::Group& group : vecGroups) {
    std::string s = group.content == id(51) ? "A:" : group.content == id(52) ? "B:" : "?:";
    for (const ItemData& item : group.vecItems) {
      EXPECT_EQ(item.iInstanceId, -1);
      EXPECT_EQ(item.uQuantity, 1u);
      for (int i = 0; i < 10; ++i)
        if (item.uuid == id(i)) s += " " + std::to_string(i);
    }
    vecOut.push_back(s);
  }
  return vecOut;
}

// Sorting comes before grouping: keys 9, 2 and 5 on items 3, 1 and 2 give "A: 1 2 3". A section
// ends when the next remaining item belongs to another package, so a package can appear twice. The
// game's own items are gone by then and cannot split a run.
TEST(InventoryModGui, EachRunOfOnePackagesShownItemsBySortKeyIsASection) {
  struct Case {
    const char* szName;
    std::vector<InventoryEntry> vecEntries;
    std::vector<std::string> vecExpected;
  };
  const std::vector<Case> vecCases = {
      {"nothing", {}, {}},
      {"the game's own items make no section", {entry(1, -1, 1), entry(2, -1, 2)}, {}},
      {"hidden items are left out", {entry(1, 1, 1, false), entry(2, 1, 2)}, {"A: 2"}},
      {"one package, by sort key", {entry(3, 1, 9), entry(1, 1, 2), entry(2, 1, 5)}, {"A: 1 2 3"}},
      {"two packages, each its run",
       {entry(1, 1, 1), entry(4, 2, 8), entry(2, 1, 2), entry(3, 2, 7)},
       {"A: 1 2", "B: 3 4"}},
      {"a package whose items are split by another's makes two sections",
       {entry(1, 1, 1), entry(2, 2, 2), entry(3, 1, 3)},
       {"A: 1", "B: 2", "A: 3"}},
      {"the game's items between two of a package's do not split it",
       {entry(1, 1, 1), entry(2, -1, 2), entry(3, 1, 3)},
       {"A: 1 3"}},
  };
  for (const Case& c : vecCases)
    EXPECT_EQ(describe(InventoryModGui::groupEntries(c.vecEntries)), c.vecExpected) << c.szName;
}

// Mode 15 is the one listed both ways, because there bLimited decides: offered without counted
// items, not offered with them. Modes 2 and 16 are offered although their items are counted.
TEST(InventoryModGui, TheModTabIsOfferedInTheCreativeModesAndInACustomGameWithoutCountedItems) {
  struct Case {
    uint32_t uMode;
    bool bLimited;
    bool bOffered;
  };
  const std::vector<Case> vecCases = {
      {0, false, true},  {1, false, true},  {2, true, true},   {4, false, true},  {7, false, true},
      {8, false, true},  {16, true, true},  {15, false, true}, {15, true, false}, {3, false, false},
      {5, false, false}, {6, false, false}, {9, false, false}, {14, true, false}, {17, false, false},
  };
  for (const Case& c : vecCases)
    EXPECT_EQ(InventoryGui::isModTabMode(c.uMode, c.bLimited), c.bOffered)
        << "mode " << c.uMode << (c.bLimited ? " counted" : "");
}

} // namespace

} // namespace inventory_mod_gui_test
