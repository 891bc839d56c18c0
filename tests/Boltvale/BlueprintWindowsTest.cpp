// The lift windows' own rules that need no window: a blueprint name is cut to its byte limit at
// whole characters, and a blueprint text's parts are counted as building them would spend.
#include "Boltvale/BlueprintGuis.h"
#include "shape/ShapeManager.h"

#include <gtest/gtest.h>

#include <string>

TEST(BlueprintWindows, ANameIsCutFromItsEndToAHundredBytesAtWholeCharacters) {
  const std::string sEuro = "\xE2\x82\xAC"; // three bytes
  struct Row {
    const char* szName;
    std::string sIn;
    size_t uBytes;
  };
  const std::string s33Euros = [&] {
    std::string s;
    for (int i = 0; i < 33; ++i)
      s += sEuro;
    return s;
  }();
  for (const Row& row :
       {Row{"short", "Cart", 4}, Row{"exactly a hundred", std::string(100, 'a'), 100},
        Row{"a hundred and one", std::string(101, 'a'), 100},
        Row{"ninety-nine and a three-byte character", std::string(99, 'a') + sEuro, 99},
        Row{"thirty-three three-byte characters and one more", s33Euros + sEuro, 99}, Row{"empty", "", 0}}) {
    SCOPED_TRACE(row.szName);
    const std::string sCut = cutToNameLimit(row.sIn);
    EXPECT_EQ(sCut.size(), row.uBytes);
    EXPECT_EQ(row.sIn.compare(0, sCut.size(), sCut), 0) << "a prefix of the name";
  }
  EXPECT_EQ(kBlueprintNameBytes, 100u);
}

TEST(BlueprintWindows, ATextThatDoesNotReadOrNamesAnUnknownShapeCountsNothing) {
  std::map<Uuid, int64_t> mapCounts{{Uuid::generateRandom(), 3}};
  for (const char* szText :
       {"", "not json", "[1, 2]",
        R"({"bodies":[{"childs":[{"shapeId":"00000000-0000-4000-8000-000000000001"}]}]})",
        R"({"bodies":[{"childs":[{"shapeId":"not a uuid"}]}]})"}) {
    SCOPED_TRACE(szText);
    mapCounts[Uuid::generateRandom()] = 1;
    EXPECT_FALSE(countBlueprintItems(szText, mapCounts));
    EXPECT_TRUE(mapCounts.empty());
  }
  EXPECT_TRUE(countBlueprintItems(R"({"bodies":[]})", mapCounts));
  EXPECT_TRUE(mapCounts.empty());
}
