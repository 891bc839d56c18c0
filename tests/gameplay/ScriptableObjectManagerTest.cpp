// Scriptable object ids: received ids anywhere in the 32-bit range are entered without the counter
// overflowing, and objects created afterwards never reuse an id that is still in use.
#include "gameplay/ScriptableObjectManager.h"
#include "core/GameMode.h"
#include "core/io/DirectoryManager.h"
#include "gameplay/ScriptableObject.h"
#include "network/GameInfo.h"
#include "ugc/UgcManager.h"

#include "support/CaseNames.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace scriptable_object_manager_test {

namespace {

std::shared_ptr<ScriptableObject> received(uint32_t uId) {
  return std::make_shared<ScriptableObject>(uId, Uuid(), uint16_t(1));
}

struct ReceivedIdCase {
  std::vector<uint32_t> vecReceived;
  std::vector<uint32_t> vecExpectedCreated; // the ids of the next objects created, in order
};

// Names the case in test listings by its received ids.
void PrintTo(const ReceivedIdCase& c, std::ostream* pOut) {
  *pOut << "received";
  for (uint32_t uId : c.vecReceived)
    *pOut << ' ' << uId;
}

class ScriptableObjectIdTest : public ::testing::TestWithParam<ReceivedIdCase> {};

TEST_P(ScriptableObjectIdTest, CreatedIdsFollowTheReceivedOnesAndSkipTakenIds) {
  const ReceivedIdCase& c = GetParam();
  ScriptableObjectManager manager;
  for (uint32_t uId : c.vecReceived)
    ASSERT_TRUE(manager.addReceivedObject(received(uId))) << uId;
  std::set<uint32_t> setIds(c.vecReceived.begin(), c.vecReceived.end());
  for (uint32_t uExpected : c.vecExpectedCreated) {
    auto pObject = manager.createScriptableObject(Uuid(), 1, nullptr);
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(pObject->getId(), uExpected);
    EXPECT_TRUE(setIds.insert(pObject->getId()).second) << "id " << pObject->getId() << " given twice";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptableObjectIdTest,
                         ::testing::Values(
                             // Nothing received: the counter starts at 1.
                             ReceivedIdCase{{}, {1, 2, 3}},
                             // A received id moves the counter past it; lower ids do not move it back.
                             ReceivedIdCase{{7, 3}, {8, 9}},
                             // The top id (the fuzzer's find): no overflow, the counter wraps to 1.
                             ReceivedIdCase{{0x7FFFFFFFu}, {1, 2}},
                             // Wrapping passes over the ids still in use.
                             ReceivedIdCase{{1, 2, 4, 0x7FFFFFFFu}, {3, 5, 6}},
                             // Counting up through the top id wraps to 1.
                             ReceivedIdCase{{0x7FFFFFFDu}, {0x7FFFFFFEu, 0x7FFFFFFFu, 1}},
                             // Ids beyond int32 are negative as int32 and leave the counter alone.
                             ReceivedIdCase{{0x80000000u, 0xFFFFFFFFu}, {1, 2}}),
                         PrintedName());

TEST(ScriptableObjectManagerTest, TakenReceivedIdIsRefused) {
  ScriptableObjectManager manager;
  ASSERT_TRUE(manager.addReceivedObject(received(0x7FFFFFFFu)));
  EXPECT_FALSE(manager.addReceivedObject(received(0x7FFFFFFFu)));
  EXPECT_TRUE(manager.isWaitingForDefinitions(INT32_MAX));
}

} // namespace

namespace {

void writeText(const std::filesystem::path& path, const std::string& sText) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << sText;
}

std::string setFile(const char* szUuid, const char* szClass) {
  return std::string(R"({"scriptableObjectList": [{"uuid": ")") + szUuid +
         R"(", "name": "N", "filename": "$CONTENT_DATA/Scripts/Thing.lua", "classname": ")" + szClass +
         R"(", "data": {"size": 2}}]})";
}

} // namespace

// The definitions of a game: survival's own list only in survival games and custom games built on
// survival, then the list of each content installed for the game (later ones win), never the
// list of content that is merely present; a set that does not parse is logged and passed over.
TEST(ScriptableObjectDefinitionsTest, AGameReadsSurvivalsListByItsModeAndTheListsOfItsInstalledContent) {
  const char* const kSurvivalOnly = "5a000000-0000-4000-8000-000000000001";
  const char* const kShared = "5a000000-0000-4000-8000-000000000002";
  const char* const kContentOnly = "5a000000-0000-4000-8000-000000000003";
  const char* const kPresentOnly = "5a000000-0000-4000-8000-000000000004";
  const char* const kGameId = "5b000000-0000-4000-8000-000000000001";
  const char* const kPresentId = "5b000000-0000-4000-8000-000000000002";
  TempDir dir;
  const std::filesystem::path root = dir.path();
  auto list = [](const std::vector<std::string>& vecSets) {
    std::string s = R"({"scriptableObjectSetList": [)";
    for (size_t i = 0; i < vecSets.size(); ++i)
      s += (i ? ", " : "") + std::string(R"({"scriptableObjectSet": ")") + vecSets[i] + "\"}";
    return s + "]}";
  };
  writeText(root / "Survival/ScriptableObjects/scriptableObjectSets.sobdb",
            list({"$SURVIVAL_DATA/ScriptableObjects/a.json", "$SURVIVAL_DATA/ScriptableObjects/broken.json",
                  "$SURVIVAL_DATA/ScriptableObjects/b.json"}));
  writeText(root / "Survival/ScriptableObjects/a.json", setFile(kSurvivalOnly, "SurvivalThing"));
  writeText(root / "Survival/ScriptableObjects/broken.json", "{ nope");
  writeText(root / "Survival/ScriptableObjects/b.json", setFile(kShared, "SurvivalShared"));
  const struct {
    const char* szFolder;
    const char* szId;
    const char* szUuid;
    const char* szClass;
  } kContents[] = {{"Game", kGameId, kShared, "ContentShared"},
                   {"Present", kPresentId, kPresentOnly, "Never"}};
  for (const auto& c : kContents) {
    const std::filesystem::path folder = root / "Mods" / c.szFolder;
    writeText(folder / "description.json",
              std::string(R"({"name": "N", "type": "Custom Game", "localId": ")") + c.szId + R"("})");
    writeText(folder / "config.json", "{}");
    writeText(folder / "ScriptableObjects/scriptableObjectSets.sobdb",
              list({"$CONTENT_DATA/ScriptableObjects/set.json"}));
    writeText(folder / "ScriptableObjects/set.json", setFile(c.szUuid, c.szClass));
  }
  writeText(
      root / "Mods/Game/ScriptableObjects/set.json",
      std::string(R"({"scriptableObjectList": [{"uuid": ")") + kShared +
          R"(", "filename": "$CONTENT_DATA/Scripts/Shared.lua", "classname": "ContentShared"}, {"uuid": ")" +
          kContentOnly + R"(", "filename": "$CONTENT_DATA/Scripts/Only.lua", "classname": "ContentOnly"}]})");

  DirectoryManager directories;
  DirectoryManager::addKey("$SURVIVAL_DATA", (root / "Survival").string());
  UgcManager content((root / "ugccache.json").string(), "");
  content.registerContentFolder((root / "Mods").string());
  ASSERT_EQ(content.installContents({UgcIdPair{0, Uuid::fromString(kGameId)}}), 0);

  const struct {
    uint32_t eMode, eKind;
    const char* szSharedClass; // the class the shared uuid ends with
    bool bSurvivalOnly;
  } kCases[] = {{EGameMode::Survival, 0, "ContentShared", true},
                {EGameMode::Custom, 3, "ContentShared", true},
                {EGameMode::Custom, 1, "ContentShared", false},
                {EGameMode::FlatTerrain, 0, "ContentShared", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("mode " + std::to_string(c.eMode) + " kind " + std::to_string(c.eKind));
    LogCapture log(LogCapture::Asserts::Apart);
    ScriptableObjectManager manager;
    EXPECT_FALSE(manager.isStartingAtOnce());
    EXPECT_TRUE(manager.loadDefinitions(c.eMode, c.eKind));
    EXPECT_TRUE(manager.isStartingAtOnce());
    ScriptableObjectDefinition definition;
    EXPECT_EQ(manager.getDefinition(Uuid::fromString(kSurvivalOnly), definition), c.bSurvivalOnly);
    ASSERT_TRUE(manager.getDefinition(Uuid::fromString(kShared), definition));
    EXPECT_EQ(definition.sClassName, c.szSharedClass);
    EXPECT_EQ(definition.sFileName, "$CONTENT_" + std::string(kGameId) + "/Scripts/Shared.lua");
    ASSERT_TRUE(manager.getDefinition(Uuid::fromString(kContentOnly), definition));
    EXPECT_EQ(definition.sClassName, "ContentOnly");
    EXPECT_FALSE(manager.getDefinition(Uuid::fromString(kPresentOnly), definition));
    const std::vector<std::string> vecErrors = log.errors();
    ASSERT_EQ(vecErrors.size(), c.bSurvivalOnly ? 1u : 0u);
    if (c.bSurvivalOnly) {
      EXPECT_NE(vecErrors[0].find("Failed to parse '$SURVIVAL_DATA/ScriptableObjects/broken.json'"),
                std::string::npos)
          << vecErrors[0];
    }
    // Read once a game.
    EXPECT_FALSE(manager.loadDefinitions(c.eMode, c.eKind));
  }
  g_rigworkCustomGameSettings.reset();
}

} // namespace scriptable_object_manager_test
