// The lift windows' own rules that need no window: a blueprint name is cut to its byte limit at
// whole characters, a blueprint text's parts are counted as building them would spend, the import
// window's load summarises a file in the background, and what lets a read blueprint be imported.
#include "Boltvale/partguis/BlueprintGuis.h"
#include "gameplay/ContainerManager2.h"
#include "request/CreationImporter.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace blueprint_windows_test {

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

// Whether the import window lets a read blueprint be imported: it must read, every part must be
// known and the own lift empty; with a limited inventory the player's inventory must hold every
// item it needs, which a missing inventory never does. The refusal names its reason.
TEST(BlueprintWindows, ABlueprintIsImportedOnlyWhenItReadsItsPartsAreKnownAndCarriedAndTheLiftIsEmpty) {
  const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-0000000000c1");
  const Uuid kWheel = Uuid::fromString("c0000000-0000-4000-8000-0000000000c2");
  BlueprintSummary readable;
  readable.bReadable = readable.bKnown = true;
  readable.mapCounts = {{kBlock, 12}, {kWheel, 4}};
  BlueprintSummary unknown = readable;
  unknown.bKnown = false;
  unknown.mapCounts.clear();
  BlueprintSummary broken;
  broken.uResultCode = uint8_t(CreationImport::ResultCode::InvalidJson);
  BlueprintSummary unparsed;
  unparsed.uResultCode = uint8_t(CreationImport::ResultCode::FailedToParseJson);
  ContainerManager2 containers;
  Container& enough = *containers.createContainer(1, 10, 256);
  Container& short1 = *containers.createContainer(2, 10, 256);
  for (const auto& [pContainer, iWheels] : {std::pair{&enough, 4}, std::pair{&short1, 3}}) {
    ContainerTransactionScope transaction(containers);
    ASSERT_TRUE(transaction.isOpen());
    containers.collect(pContainer->getId(), kBlock, 20, false);
    containers.collect(pContainer->getId(), kWheel, iWheels, false);
    ASSERT_TRUE(transaction.commit());
  }
  struct Row {
    const char* szName;
    const BlueprintSummary* pSummary;
    bool bLiftEmpty, bLimited;
    const Container* pInventory;
    bool bMay;
    const char* szWhy;
  };
  const Row rows[] = {
      {"readable, known, an empty lift", &readable, true, false, nullptr, true, ""},
      {"the lift carries a creation", &readable, false, false, nullptr, false, ""},
      {"a part is not installed", &unknown, true, false, nullptr, false,
       "#{STEAM_WORKSHOP_IMPORT_MODS_MISSING}"},
      {"the file is no blueprint", &broken, true, false, nullptr, false, "#{ALERT_INVALID_JSON}"},
      {"the file does not parse", &unparsed, true, false, nullptr, false, "#{ALERT_FAILED_TO_PARSE_JSON}"},
      {"limited: everything carried", &readable, true, true, &enough, true, ""},
      {"limited: a wheel short", &readable, true, true, &short1, false,
       "#{STEAM_WORKSHOP_IMPORT_PARTS_MISSING}"},
      {"limited: no inventory", &readable, true, true, nullptr, false,
       "#{STEAM_WORKSHOP_IMPORT_PARTS_MISSING}"},
      {"unlimited: a short inventory does not matter", &readable, true, false, &short1, true, ""},
      {"limited, but a part is not installed", &unknown, true, true, &enough, false,
       "#{STEAM_WORKSHOP_IMPORT_MODS_MISSING}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szName);
    std::string sWhy = "stale";
    EXPECT_EQ(mayImportBlueprint(*row.pSummary, row.bLiftEmpty, row.bLimited, row.pInventory, sWhy),
              row.bMay);
    EXPECT_EQ(sWhy, row.szWhy);
  }
}

// The import window's load reads the blueprint file on a worker into its summary: what it needs,
// whether every part is known, its bodies for the preview; a file that does not read names its
// reason. Only the newest load of a selection is handed over.
TEST(BlueprintWindows, TheBlueprintLoadSummarisesTheFileInTheBackgroundAndOnlyTheNewestArrives) {
  const Uuid kBlock = Uuid::fromString("c0000000-0000-4000-8000-0000000000c1");
  ShapeManager shapes;
  ShapeDefinition& def = shapes.m_shapeMap[kBlock];
  def.m_uuid = kBlock;
  def.m_uFlags = ShapeFlag::Block;
  TempDir dir;
  const auto write = [&](const char* szName, const std::string& sText) {
    std::ofstream(dir / szName) << sText;
    return (dir / szName).string();
  };
  const std::string sBlock = kBlock.toString();
  const std::string sCart = write(
      "cart.json",
      R"({"version":4,"bodies":[{"childs":[{"shapeId":")" + sBlock +
          R"(","pos":{"x":0,"y":0,"z":0},"bounds":{"x":2,"y":3,"z":1},"xaxis":1,"zaxis":3,"color":"FF0000"}]}]})");
  const std::string sAlien = write(
      "alien.json",
      R"({"version":4,"bodies":[{"childs":[{"shapeId":"00000000-0000-4000-8000-0000000000ff","pos":{"x":0,"y":0,"z":0},"bounds":{"x":1,"y":1,"z":1},"xaxis":1,"zaxis":3,"color":"FF0000"}]}]})");
  const std::string sBroken = write("broken.json", "{ not json");
  BlueprintLoadTasks loads;
  std::vector<std::pair<std::string, BlueprintSummary>> vecArrived;
  const auto load = [&](const std::string& sPath) {
    loads.add(sPath,
              [&vecArrived, sPath](BlueprintSummary& summary) { vecArrived.emplace_back(sPath, summary); });
  };
  const auto handOver = [&] {
    for (int i = 0; i < 400 && loads.size() > 0; ++i) {
      loads.processFinished();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  load(sBroken);
  loads.cancelAll(); // another selection came
  load(sCart);
  handOver();
  load(sAlien);
  handOver();
  load(sBroken);
  handOver();
  ASSERT_EQ(vecArrived.size(), 3u);
  const BlueprintSummary& cart = vecArrived[0].second;
  EXPECT_EQ(vecArrived[0].first, sCart);
  EXPECT_TRUE(cart.bReadable && cart.bKnown);
  EXPECT_EQ(cart.mapCounts, (std::map<Uuid, int64_t>{{shapes.getItemUuid(kBlock), 6}}));
  EXPECT_TRUE(cart.bVisuals);
  EXPECT_EQ(cart.visuals.vecBodies.size(), 1u);
  const BlueprintSummary& alien = vecArrived[1].second;
  EXPECT_TRUE(alien.bReadable);
  EXPECT_FALSE(alien.bKnown);
  EXPECT_TRUE(alien.mapCounts.empty());
  const BlueprintSummary& broken = vecArrived[2].second;
  EXPECT_FALSE(broken.bReadable);
  EXPECT_EQ(broken.uResultCode, uint8_t(CreationImport::ResultCode::FailedToParseJson));
  EXPECT_FALSE(broken.sReason.empty());
}

} // namespace blueprint_windows_test
