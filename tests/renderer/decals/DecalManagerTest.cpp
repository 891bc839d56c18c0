// The decal catalogue: descriptions read from the set files (grid rectangles, material ids, glow,
// sheet slices), the numbering of decals within a set, lookups by uuid, the parallel lists of
// categories, decal lists and offsets, and damaged or oversized files refused by name.
#include "renderer/DecalManager.h"

#include "core/io/DirectoryManager.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <fstream>
#include <string>

namespace decal_manager_test {

namespace {

Json::Value parse(const std::string& sText) {
  Json::Value root;
  Json::Reader().parse(sText, root);
  return root;
}

constexpr const char* kUuid = "\"uuid\": \"6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b01\"";

struct DescriptionCase {
  const char* szName;
  std::string sJson;
  bool bAccepted;
  const char* szLine; // logged when refused
};

TEST(DecalManagerTest, DescriptionsReadRegionsMaterialsAndGlowAndRefuseWhatIsWrong) {
  const std::string u = kUuid;
  const DescriptionCase cases[] = {
      {"whole sheet", "{" + u + R"(, "region": [0, 15, 0, 15], "material": "Dif"})", true, nullptr},
      {"glow 1", "{" + u + R"(, "region": [2, 3, 0, 0], "material": "DifNorAgs", "glow": 1})", true, nullptr},
      {"glow true", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "Dif", "glow": true})", true, nullptr},
      {"glow on Nor", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "Nor", "glow": 0.5})", false,
       "Glow requires Dif material"},
      {"glow 1.5", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "Dif", "glow": 1.5})", false,
       "Glow requires 0-1 range"},
      {"glow text", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "Dif", "glow": "a"})", false,
       "Failed to parse 'glow' value is not numeric"},
      {"NorAo", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "NorAo"})", false,
       "Invalid material string 'NorAo'"},
      {"Ao", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "Ao"})", false,
       "Invalid material string 'Ao'"},
      {"DifAgsAo", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "DifAgsAo"})", false,
       "Invalid material string 'DifAgsAo'"},
      {"Foo", "{" + u + R"(, "region": [0, 0, 0, 0], "material": "Foo"})", false,
       "Invalid material string 'Foo'"},
      {"no uuid", R"({"region": [0, 0, 0, 0], "material": "Dif"})", false,
       "Failed to parse 'uuid' missing entry"},
      {"bad uuid", R"({"uuid": "nope", "region": [0, 0, 0, 0], "material": "Dif"})", false,
       "Failed to cast string to uuid"},
      {"three", "{" + u + R"(, "region": [0, 0, 0], "material": "Dif"})", false,
       "Failed to parse 'region' array dont have four entries"},
      {"negative", "{" + u + R"(, "region": [0, -1, 0, 0], "material": "Dif"})", false, "'region'"},
      {"no material", "{" + u + R"(, "region": [0, 0, 0, 0]})", false,
       "Failed to parse 'material' missing entry"},
  };
  for (const DescriptionCase& c : cases) {
    LogCapture log;
    DecalDescription description;
    Uuid uuid;
    EXPECT_EQ(DecalManager::readDecalDescription(parse(c.sJson), {3, 1, 2}, description, uuid), c.bAccepted)
        << c.szName;
    if (c.szLine) {
      EXPECT_TRUE(log.contains(c.szLine)) << c.szName << "\n" << log.all();
    }
  }
  DecalDescription d;
  Uuid uuid;
  ASSERT_TRUE(DecalManager::readDecalDescription(parse(cases[0].sJson), {3, 1, 2}, d, uuid));
  EXPECT_EQ(d.vUvOffset, Vec2(0.0f, 0.0f));
  EXPECT_EQ(d.vUvSize, Vec2(1.0f, 1.0f));
  EXPECT_EQ(d.uMaterialId, 1u);
  EXPECT_EQ(d.uGlow, 0u);
  EXPECT_EQ(d.uStencilRef, 1u);
  EXPECT_EQ(d.uDifSlice, 3u);
  EXPECT_EQ(d.uNorSlice, 1u);
  EXPECT_EQ(d.uAgsSlice, 2u);
  EXPECT_EQ(uuid.toString(), "6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b01");
  ASSERT_TRUE(DecalManager::readDecalDescription(parse(cases[1].sJson), {0, 0, 0}, d, uuid));
  EXPECT_EQ(d.vUvOffset, Vec2(0.125f, 0.9375f));
  EXPECT_EQ(d.vUvSize, Vec2(0.125f, 0.0625f));
  EXPECT_EQ(d.uMaterialId, 7u);
  EXPECT_EQ(d.uGlow, 255u);
  for (const auto& [szGlow, uExpected] :
       {std::pair{"0.5", 128u}, {"0.999", 255u}, {"true", 255u}, {"0", 0u}}) {
    ASSERT_TRUE(DecalManager::readDecalDescription(
        parse("{" + u + R"(, "region": [0, 0, 0, 0], "material": "Dif", "glow": )" + szGlow + "}"), {0, 0, 0},
        d, uuid));
    EXPECT_EQ(d.uGlow, uExpected) << szGlow;
  }
}

class DecalSetsTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(DirectoryManager::addKey("$TEST_DATA", m_dir.str())); }
  void write(const std::string& sName, const std::string& sText) {
    std::ofstream((m_dir / sName).string(), std::ios::binary) << sText;
  }
  static std::string decal(const char* szUuidEnd, const char* szMaterial = "Dif") {
    return std::string(R"({"uuid": "6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4)") + szUuidEnd +
           R"(", "region": [0, 1, 0, 1], "material": ")" + szMaterial + "\"}";
  }

  DirectoryManager m_directories;
  TempDir m_dir;
};

TEST_F(DecalSetsTest, SetsAreNumberedInOrderTheirSlicesCountEarlierSheetsAndBadSetsKeepTheListsParallel) {
  write("first.json",
        R"({"difSheet": "$TEST_DATA/a_dif.png", "agsSheet": "$TEST_DATA/a_ags.png", "decalList": {
      "b": )" +
            decal("b01") + R"(, "a": )" + decal("b02") + R"(, "B": )" + decal("b03") + R"(,
      "bad": )" +
            decal("b04", "Ao") + R"(, "text": 3}})");
  write("second.json",
        R"({"norSheet": "$TEST_DATA/b_nor.png", "decalList": {"x": )" + decal("b02", "Nor") + "}}");
  write("rejected.json", R"({"difSheet": 7, "decalList": {"y": )" + decal("b05") + "}}");
  write("list.json", R"({"decalSetList": [
      {"set": "$TEST_DATA/first.json", "category": "First"},
      {"set": "$TEST_DATA/missing.json", "category": "Missing"},
      {"set": "$TEST_DATA/rejected.json", "category": "Rejected"},
      5,
      {"set": 3, "category": "No set"},
      {"set": "$TEST_DATA/second.json", "category": "Second"}]})");
  LogCapture log;
  DecalManager manager;
  manager.loadDecalSets("$TEST_DATA/list.json");
  ASSERT_EQ(manager.m_uDecalsSize, 4u) << log.all();
  // Names in byte order: B, a, b; the invalid and non-object entries are skipped by name.
  const auto& first = manager.getDecalList(0);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0].sName, "B");
  EXPECT_EQ(first[1].sName, "a");
  EXPECT_EQ(first[2].sName, "b");
  EXPECT_EQ(first[2].uPosition, 2u);
  EXPECT_TRUE(log.contains("Failed to parse decal description bad"));
  EXPECT_TRUE(log.contains("Failed to parse 'decals' text dont correspond to a json object"));
  EXPECT_TRUE(log.contains("Failed to parse 'decalSetList' at index 3 value is not a object"));
  EXPECT_TRUE(log.contains("Failed to parse 'set' value is not a string"));
  EXPECT_TRUE(log.contains("Failed to parse 'difSheet' value is not a string"));
  EXPECT_TRUE(log.contains("missing.json")) << "the unreadable set is named";
  // Four categories, each with its list and offset.
  ASSERT_EQ(manager.m_vecDecalCategories.size(), 4u);
  ASSERT_EQ(manager.m_vecDecalLists.size(), 4u);
  ASSERT_EQ(manager.m_vecDecalOffsets.size(), 4u);
  EXPECT_EQ(manager.m_vecDecalCategories[3].sName, "Second");
  EXPECT_EQ(manager.m_vecDecalCategories[3].uSetIndex, 3u);
  EXPECT_TRUE(manager.getDecalList(1).empty());
  EXPECT_TRUE(manager.getDecalList(2).empty());
  EXPECT_EQ(manager.getDecalOffset(3), 3u);
  // The second set has no diffuse sheet: its decals take slice 1, the next one listed.
  const DecalDescription& x = manager.m_pDecalDescriptions[3];
  EXPECT_EQ(x.uDifSlice, 1u);
  EXPECT_EQ(x.uNorSlice, 0u);
  EXPECT_EQ(x.uAgsSlice, 1u);
  // Lookups: "a" and "x" share a uuid and the lower id wins; an unknown uuid is logged and gives 0.
  EXPECT_EQ(manager.findDecal(Uuid::parse("6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b02")), 1u);
  EXPECT_EQ(manager.findDecal(Uuid::parse("6f3b1d52-0c1e-4a8e-9d55-2f1c7a9e4b01")), 2u);
  EXPECT_EQ(manager.findDecal(Uuid::parse("00000000-0000-0000-0000-00000000000f")), 0u);
  EXPECT_TRUE(log.contains("No decal found for hash 00000000-0000-0000-0000-00000000000f defaulting to decal "
                           "at index 0"));
}

TEST_F(DecalSetsTest, DamagedAndOversizedFilesAreRefusedByName) {
  struct Case {
    const char* szName;
    std::string sList;
    const char* szLine;
  };
  const Case cases[] = {
      {"cut off", R"({"decalSetList": [)", "list.json"},
      {"oversized", std::string(DecalManager::kMaxFileBytes + 1, ' ') + "{}",
       "Refused decal file '$TEST_DATA/list.json'"},
      {"not a list", R"({"decalSetList": 3})", nullptr},
  };
  for (const Case& c : cases) {
    write("list.json", c.sList);
    LogCapture log;
    DecalManager manager;
    manager.loadDecalSets("$TEST_DATA/list.json");
    EXPECT_EQ(manager.m_uDecalsSize, 0u) << c.szName;
    EXPECT_TRUE(manager.m_vecDecalCategories.empty()) << c.szName;
    EXPECT_EQ(manager.m_vecTextureArrays[0], nullptr) << c.szName;
    if (c.szLine) {
      EXPECT_TRUE(log.contains(c.szLine)) << c.szName << "\n" << log.all();
    }
  }
  // A damaged set file counts as a set without decals; its category stays listed.
  write("set.json", "\x89PNG not json");
  write("list.json", R"({"decalSetList": [{"set": "$TEST_DATA/set.json", "category": "Broken"}]})");
  LogCapture log;
  DecalManager manager;
  manager.loadDecalSets("$TEST_DATA/list.json");
  EXPECT_TRUE(log.contains("set.json")) << log.all();
  EXPECT_EQ(manager.m_uDecalsSize, 0u);
  ASSERT_EQ(manager.m_vecDecalCategories.size(), 1u);
  EXPECT_TRUE(manager.getDecalList(0).empty());
}

TEST(DecalManagerSortKey, OrderFirstThenNearFlagMaterialStencilAndGlow) {
  CPUDecal decal;
  DecalDescription description;
  description.uMaterialId = 7;
  description.uStencilRef = 1;
  description.uGlow = 255;
  decal.uOrder = 1024 + 3; // only the low ten bits count
  EXPECT_EQ(DecalManager::sortKey(decal, description, true),
            (3u << 22) | (1u << 21) | (7u << 10) | (1u << 8) | 255u);
  CPUDecal first = decal;
  first.uOrder = 0;
  DecalDescription other = description;
  other.uMaterialId = 11;
  EXPECT_LT(DecalManager::sortKey(first, other, true), DecalManager::sortKey(decal, description, false));
}

} // namespace

} // namespace decal_manager_test
