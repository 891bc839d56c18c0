// A scripted part's containers from a blueprint: made on the host when the part is registered
// (each under its index, the first of an index winning), written back into the part's blueprint
// object, refused one by one when malformed, and going with the part.
#include "PartFixture.h"
#include "core/Util.h"
#include "core/blob/BlobDataManager.h"
#include "gameplay/Container2.h"
#include "gameplay/ContainerManager2.h"
#include "network/UniqueIdProvider.h"
#include "script/LuaManager.h"
#include "support/LogCapture.h"

#include <json/reader.h>

#include <string>

namespace script_container_tests {

using namespace parttest;

namespace {

// Serves as filter and as item alike, so a malformed entry that uses it is refused for its
// quantity or item count, not for an unreadable uuid.
const char* const kItem = "a0a0a0a0-1111-4222-8333-444455556666";

// Takes blueprint JSON along the import path and then checks the result from two sides: the part's
// own index map and the manager that holds the containers. Errors are counted from the captured
// log, so a refusal that goes unlogged fails a test too.
class ScriptContainers : public PartTest {
protected:
  // As an import makes it: read from the blueprint, then registered.
  std::shared_ptr<ScriptController> scripted(const std::string& sBlueprint) {
    auto pScript = make<ScriptController>(m_uNext++, false);
    host(*pScript);
    Json::Value blueprint;
    // EXPECT rather than ASSERT, because the fatal form returns without a value and this function
    // has one to return.
    EXPECT_TRUE(Json::Reader().parse(sBlueprint, blueprint)) << sBlueprint;
    // Reading only keeps the container list aside. The 1 is the world id, which the stored-data
    // test below checks with 4.
    pScript->readJson(blueprint, 1, 0, {});
    // Registration is the step that makes the containers. Without it m_mapContainers would stay
    // empty after the read.
    m_creations.addController(pScript->getId(), pScript);
    return pScript;
  }
  // The container lines (a part without a script also logs that it has none).
  size_t containerErrors() const {
    size_t n = 0;
    for (const std::string& sLine : m_log.errors())
      n += sLine.find("Scripted part ") != std::string::npos;
    return n;
  }
  // Goes from index to container id to container. It uses find, not operator[], so asking for a
  // missing index gives null and does not add an entry that the size checks would count.
  Container* containerAt(const ScriptController& script, uint8_t uIndex) {
    auto it = script.m_mapContainers.find(uIndex);
    return it == script.m_mapContainers.end() ? nullptr : m_containers.getContainer(int32_t(it->second));
  }

  // Declared first, so it is built before the managers below and destroyed after them.
  LogCapture m_log{LogCapture::Asserts::Apart};
  // No test hands this manager to a part, yet what the parts create is looked up here, so it has
  // to exist before the first part is registered.
  ContainerManager2 m_containers;
  UniqueIdProvider m_ids;
  // Each part takes a fresh id. Stored script data is keyed by the part id, so two parts with one
  // id would share a record. GoogleTest builds a new fixture per test, so counting starts at 1
  // each time.
  uint32_t m_uNext = 1;
};

TEST_F(ScriptContainers, TheBlueprintsContainersAreMadeAtRegistrationAndWrittenBack) {
  // Three entries for two indexes: 0 in full, 2 with nothing but its id, then 0 again with one
  // slot. If the later entry won, the size check below would see 1 instead of 3.
  const std::string sBlueprint = std::string(R"({"containers": [
      {"id": 0, "slots": 3, "stackSize": 20, "filters": [")") +
                                 kItem + R"("],
       "container": [{"uuid": ")" +
                                 kItem + R"(", "quantity": 5}]},
      {"id": 2},
      {"id": 0, "slots": 1}]})";
  auto pScript = scripted(sBlueprint);
  // Registration uses up the list that reading had kept aside.
  EXPECT_TRUE(pScript->m_jsonPendingContainers.isNull());
  ASSERT_EQ(pScript->m_mapContainers.size(), 2u) << m_log.all();
  const Container* pFirst = containerAt(*pScript, 0);
  ASSERT_NE(pFirst, nullptr);
  EXPECT_EQ(pFirst->getSize(), 3);
  EXPECT_EQ(pFirst->getStackSize(), 20);
  EXPECT_EQ(pFirst->m_vecFilters, std::vector<Uuid>{Uuid::parse(kItem)});
  // The single entry of the item list lands in the first slot.
  EXPECT_EQ(pFirst->getSlot(0).uuid, Uuid::parse(kItem));
  EXPECT_EQ(pFirst->getSlot(0).uQuantity, 5);
  const Container* pSecond = containerAt(*pScript, 2);
  ASSERT_NE(pSecond, nullptr);
  EXPECT_EQ(pSecond->getSize(), 10) << "the defaults";
  EXPECT_EQ(pSecond->getStackSize(), 65535);
  // The part's own container id is that of index 0, not of whichever container was made last.
  EXPECT_EQ(pScript->getContainerId(), int32_t(pScript->m_mapContainers.at(0)));
  // The second entry for index 0 is dropped without an error, unlike the malformed entries in the
  // next test.
  EXPECT_EQ(containerErrors(), 0u) << m_log.all();

  // Written back and read into a second part, the containers come again with their items.
  Json::Value object(Json::objectValue);
  pScript->writeJson(object);
  ASSERT_TRUE(object["containers"].isArray());
  auto pCopy = scripted(object.toStyledString());
  ASSERT_EQ(pCopy->m_mapContainers.size(), 2u) << m_log.all();
  const Container* pCopied = containerAt(*pCopy, 0);
  ASSERT_NE(pCopied, nullptr);
  // The copy owns a new container. The first part is still alive here, so both exist side by side
  // and the pointers can be compared.
  EXPECT_NE(pCopied, pFirst);
  EXPECT_EQ(pCopied->getSize(), 3);
  EXPECT_EQ(pCopied->getStackSize(), 20);
  EXPECT_EQ(pCopied->m_vecFilters, pFirst->m_vecFilters);
  EXPECT_EQ(pCopied->getSlot(0).uQuantity, 5);
  ASSERT_NE(containerAt(*pCopy, 2), nullptr);

  // A part without containers writes null.
  Json::Value none(Json::objectValue);
  scripted("{}")->writeJson(none);
  // This has to come before the next check: operator[] on a non-const Json::Value adds a null
  // member when the key is missing, so isMember would then hold regardless.
  EXPECT_TRUE(none.isMember("containers"));
  EXPECT_TRUE(none["containers"].isNull());
}

TEST_F(ScriptContainers, AMalformedContainerIsRefusedAloneWithALoggedError) {
  const std::string sItem = kItem;
  // Each row breaks one thing. For example 70000 is above the 65535 a stack may hold, a quantity
  // of 5 does not fit a stack of 4, and two items do not fit one slot. The last row is no object
  // at all.
  const std::string cases[] = {
      R"({"id": -1})",
      R"({"id": 1.5})",
      R"({"id": "one"})",
      R"({"slots": 0})",
      R"({"slots": 1e12})",
      R"({"stackSize": 70000})",
      R"({"filters": ["not a uuid"]})",
      R"({"filters": 3})",
      R"({"container": [{"uuid": "not a uuid", "quantity": 1}]})",
      R"({"container": [{"uuid": ")" + sItem + R"(", "quantity": -2}]})",
      R"({"stackSize": 4, "container": [{"uuid": ")" + sItem + R"(", "quantity": 5}]})",
      R"({"slots": 1, "container": [{"uuid": ")" + sItem + R"("}, {"uuid": ")" + sItem + R"("}]})",
      R"("a container")",
  };
  for (const std::string& sBad : cases) {
    SCOPED_TRACE(sBad);
    // The log is emptied for each row so that exactly one error can be expected from it.
    m_log.clear();
    // The good container beside it is made all the same.
    auto pScript = scripted(R"({"containers": [)" + sBad + R"(, {"id": 3}]})");
    EXPECT_EQ(pScript->m_mapContainers.count(0), 0u);
    EXPECT_NE(containerAt(*pScript, 3), nullptr);
    // One error for the bad entry and none for its neighbour at index 3.
    EXPECT_EQ(containerErrors(), 1u) << m_log.all();
  }
  m_log.clear();
  // When the list itself is no array there are no entries to judge, so it is refused as a whole
  // with a single error.
  auto pScript = scripted(R"({"containers": "all of them"})");
  EXPECT_TRUE(pScript->m_mapContainers.empty());
  EXPECT_EQ(containerErrors(), 1u) << m_log.all();
}

TEST_F(ScriptContainers, TheContainersGoWithThePart) {
  auto pScript = scripted(R"({"containers": [{"id": 0}, {"id": 1}]})");
  ASSERT_EQ(pScript->m_mapContainers.size(), 2u);
  // Marks the containers within this same call; no tick runs before the check.
  pScript->setWantsDestroy();
  for (const auto& [uIndex, uId] : pScript->m_mapContainers) {
    // The manager still hands the object out: the container is only marked for destruction at this
    // point, not yet removed.
    std::shared_ptr<Container2> pContainer = m_containers.getContainerObject(int32_t(uId));
    // The cast makes the index print as a number; a uint8_t would be streamed as a character.
    ASSERT_TRUE(pContainer) << int(uIndex);
    EXPECT_TRUE(pContainer->wantsDestruction()) << int(uIndex);
  }
}

} // namespace

namespace {

TEST_F(ScriptContainers, AScriptsContainersTakeFreeIndexesOnly) {
  auto pPart = make<ScriptController>(m_uNext++);
  struct Row {
    const char* szName;
    uint8_t uIndex;
    // The order matters: the third row is refused only because the first has already taken index
    // 3.
    bool bMade;
  } const rows[] = {{"a free index", 3, true}, {"index 0", 0, true}, {"a taken index", 3, false}};
  for (const Row& row : rows) {
    const size_t uBefore = pPart->m_mapContainers.size();
    const int32_t iRevision = pPart->getRevision();
    // Arguments are index, slots and stack size. A refusal shows as a negative id.
    const int32_t iId = pPart->createContainer(row.uIndex, 6, 40);
    EXPECT_EQ(iId >= 0, row.bMade) << row.szName;
    EXPECT_EQ(pPart->m_mapContainers.size(), uBefore + (row.bMade ? 1 : 0)) << row.szName;
    if (!row.bMade) continue;
    // A new container marks the part changed.
    EXPECT_GT(pPart->getRevision(), iRevision) << row.szName;
    EXPECT_EQ(pPart->getContainer(row.uIndex), iId) << row.szName;
    const Container* pContainer = m_containers.getContainer(iId);
    ASSERT_NE(pContainer, nullptr) << row.szName;
    EXPECT_EQ(pContainer->getSize(), 6) << row.szName;
    EXPECT_EQ(pContainer->getStackSize(), 40) << row.szName;
  }
  // The refused one left no container behind: two were made.
  EXPECT_EQ(pPart->getContainer(5), -1);
  EXPECT_EQ(pPart->getContainerId(), pPart->getContainer(0))
      << "container 0 is the one the part keeps items in";
  const int32_t iRemoved = pPart->getContainer(3);
  // Takes the index out of the part's map and leaves the container with the manager. A second call
  // finds nothing to remove and answers false.
  EXPECT_TRUE(pPart->removeContainer(3));
  EXPECT_EQ(pPart->getContainer(3), -1);
  EXPECT_NE(m_containers.getContainer(iRemoved), nullptr) << "the container itself stays";
  EXPECT_FALSE(pPart->removeContainer(3));
  // The log covers the whole test, with its refused creation, its lookups of missing indexes and
  // the second removal; together they raise this assert once.
  EXPECT_EQ(m_log.exactAssertCount("count"), 1u);
}

// Adds a script data store, so that a part's stored data can be followed into the blueprint and
// out again.
class ScriptPartBlueprint : public ScriptContainers {
protected:
  // Joins the storage channel for shapes with the part's id, which gives each part a record of its
  // own.
  BlobDataKey keyOf(const ScriptController& part) const {
    return BlobDataKey(LuaManager::getStorageChannel(LuaScriptClassId::Shape), int32_t(part.getId()));
  }
  ScriptDataManager m_store;
};

TEST_F(ScriptPartBlueprint, TheScriptsStoredDataTravelsWithTheBlueprint) {
  auto pPart = make<ScriptController>(m_uNext++);
  Json::Value without;
  pPart->writeJson(without);
  EXPECT_FALSE(without.isMember("data")) << "nothing stored, no data";
  // The store may keep this in another form than it was given: getData below returns these 300
  // bytes, while the blueprint is compared with the record's raw blob.
  const std::string sValue(300, 'x');
  ASSERT_EQ(m_store.setRawData(keyOf(*pPart), 1, BlobDataFlag::Saved, sValue.data(), uint32_t(sValue.size())),
            BlobDataManager::Result::Success);
  Json::Value object;
  pPart->writeJson(object);
  ASSERT_TRUE(object["data"].isString());
  const BlobDataPtr pStored = m_store.findRecord(keyOf(*pPart));
  ASSERT_NE(pStored, nullptr);
  EXPECT_EQ(Util::decodeBase64(object["data"].asString()),
            std::string(reinterpret_cast<const char*>(pStored->m_pBlobData), pStored->m_uBlobSize))
      << "the stored bytes as the store keeps them";

  // Imported as a new part of world 4: its own key, the same value, stored once the part is
  // registered (a blueprint that never enters the world leaves nothing behind).
  auto pCopy = make<ScriptController>(m_uNext++);
  pCopy->readJson(object, 4, 0, {});
  EXPECT_FALSE(m_store.hasData(keyOf(*pCopy))) << "stored before the part entered the world";
  // Called directly in place of registration. It stores the data that reading kept aside, besides
  // making containers.
  pCopy->setupContainers();
  const uint8_t* pValue = nullptr;
  uint32_t uSize = 0;
  ASSERT_EQ(m_store.getData(keyOf(*pCopy), pValue, uSize), BlobDataManager::Result::Success);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pValue), uSize), sValue);
  const BlobDataPtr pCopied = m_store.findRecord(keyOf(*pCopy));
  // The record takes the world given to readJson, and below it the Saved flag, so the imported
  // data is kept in saves as well.
  EXPECT_EQ(pCopied->m_u16WorldId, 4);
  EXPECT_EQ(pCopied->m_u8Flags, BlobDataFlag::Saved);
}

TEST_F(ScriptPartBlueprint, BadStoredDataIsRefusedWithALoggedError) {
  // The rows fail at different depths: the JSON type, the Base64 alphabet, then the decoded
  // content. The long text is well-formed Base64, 1400000 characters giving 1050000 bytes, and is
  // refused for its length.
  struct Row {
    const char* szName;
    Json::Value data;
  } const rows[] = {
      {"not a text", Json::Value(12)},
      {"not Base64", Json::Value("@@@@")},
      {"no stored record", Json::Value(Util::encodeBase64("plain bytes, not compressed"))},
      {"empty", Json::Value("")},
      {"longer than any stored record", Json::Value(std::string(1400000, 'A'))},
  };
  for (const Row& row : rows) {
    auto pPart = make<ScriptController>(m_uNext++);
    Json::Value object;
    object["data"] = row.data;
    // Errors are compared with the count before the row, as the log is not cleared here. The one
    // new error may come from reading or from setup.
    const size_t uErrors = containerErrors();
    pPart->readJson(object, 1, 0, {});
    pPart->setupContainers();
    EXPECT_FALSE(m_store.hasData(keyOf(*pPart))) << row.szName;
    EXPECT_EQ(containerErrors(), uErrors + 1) << row.szName;
  }
}

TEST_F(ScriptPartBlueprint, SteeringSettingsFollowTheBlueprintsJointIds) {
  auto pPart = make<ScriptController>(m_uNext++);
  // Put in by hand, since no definition is loaded that would make it.
  pPart->m_pSteeringComponent = std::make_unique<SteeringComponent>();
  auto pBearing = std::make_shared<RotationalJoint>(300, Uuid(), 0u);
  NetObj::setSelf(pBearing);
  ASSERT_TRUE(pPart->addChildJoint(pBearing));
  // The settings lie under the joint's id, so the export writes them for joint 300.
  SteeringJointSettings& applied = pPart->m_pSteeringComponent->m_mapJoints[300].applied;
  applied.fLeftAngleSpeed = 2.0f;
  applied.fRightAngleLimit = 45.0f;
  applied.bUnlocked = false;
  Json::Value object;
  pPart->writeJson(object);
  ASSERT_EQ(object["steering"].size(), 1u);

  // The import names the bearing by the blueprint's id (the exported joint's id).
  auto pCopy = make<ScriptController>(m_uNext++);
  pCopy->m_pSteeringComponent = std::make_unique<SteeringComponent>();
  auto pNewBearing = std::make_shared<RotationalJoint>(301, Uuid(), 0u);
  NetObj::setSelf(pNewBearing);
  ASSERT_TRUE(pCopy->addChildJoint(pNewBearing));
  BlueprintConnections connections;
  // Leads from the id in the blueprint to the joint made for it: settings saved for 300 end up in
  // the entry of bearing 301.
  connections.mapIdToJoint[300] = pNewBearing;
  pCopy->readJson(object, 1, 0, connections);
  const SteeringJointSettings& copied = pCopy->m_pSteeringComponent->m_mapJoints[301].applied;
  EXPECT_FLOAT_EQ(copied.fLeftAngleSpeed, 2.0f);
  EXPECT_FLOAT_EQ(copied.fRightAngleLimit, 45.0f);
  EXPECT_FALSE(copied.bUnlocked);
  // A part that no longer steers reads the same object without complaint.
  auto pPlain = make<ScriptController>(m_uNext++);
  pPlain->readJson(object, 1, 0, connections);
  // Covers all three parts, as the log was never cleared in this test.
  EXPECT_TRUE(m_log.errors().empty());
}

} // namespace

} // namespace script_container_tests
