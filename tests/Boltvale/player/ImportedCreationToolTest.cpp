// A creation the host built for the player but could not stand on its lift (import result 2): the
// player's mode tool for the game mode is taken into the hands, and a mode tool's script is handed the
// creation's bodies (the joined ones, not a body beside them) as one array; a creation this machine does not
// know changes nothing, and a missing tool or script is asserted.
#include "Boltvale/player/LuaTool.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/PlayState.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/GameMode.h"
#include "core/UuidConstants.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/Tool.h"
#include "gameplay/ToolManager.h"
#include "network/NetObj.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "script/ScriptPaths.h"

#include "support/LogCapture.h"
#include "support/NetworkFakes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace imported_creation_tool_test {

namespace {

constexpr int32_t kMe = 5;
const Uuid kBlock = Uuid::fromString("b0000000-0000-4000-8000-000000000001");

class ImportedCreationTool : public ::testing::Test {
protected:
  ImportedCreationTool() {
    // The game's own scripts run in the game data's content, as the game sets it before its tool
    // sets are read.
    m_uidPreviousContent = ScriptPaths::getDefaultContentUuid();
    ScriptPaths::setDefaultContentUuid(ScriptPaths::getGameDataContentUuid());
    // Bodies 20 and 21 joined by a bearing, body 22 standing apart.
    for (const int32_t iBody : {20, 21, 22}) {
      auto pBody = std::make_shared<StaticBody>(uint32_t(iBody));
      NetObj::setSelf(pBody);
      pBody->setWorldId(1);
      m_creations.addBody(pBody, nullptr);
      auto pShape = std::make_shared<ChildShape>(uint32_t(iBody * 10), kBlock, Vec3i(0, 0, 0), Vec3i(0, 0, 1),
                                                 Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
      NetObj::setSelf(pShape);
      m_creations.addChildShape(pShape);
      m_creations.mergeIntoBody(pShape, pBody);
    }
    auto pJoint = std::make_shared<RotationalJoint>(7, kBlock, 0u);
    NetObj::setSelf(pJoint);
    pJoint->setBodyA(m_creations.getBody(20));
    pJoint->setChildShapeA(200);
    pJoint->setChildShapeB(210);
    m_creations.addJoint(pJoint);
    m_creations.getChildShape(200)->addJoint(7, Vec3i(0, 0, 1));
    m_creations.getChildShape(210)->addJoint(7, Vec3i(0, 0, 0));
  }

  ~ImportedCreationTool() override { ScriptPaths::setDefaultContentUuid(m_uidPreviousContent); }

  // A mode tool of the kind for the local player, driven by a script whose instance is iScriptRef.
  std::shared_ptr<Tool> addModeTool(const Uuid& uuid, uint32_t uId, int32_t iScriptRef) {
    ToolDefinition definition;
    definition.uuid = uuid;
    definition.element["uuid"] = uuid.toString();
    definition.element["script"]["file"] = "$GAME_DATA/Scripts/tools/Lift.lua";
    definition.element["script"]["class"] = "Lift";
    m_tools.addToolDefinition(definition);
    registerScriptedTools(m_tools);
    auto pTool = std::make_shared<Tool>(uId, uuid);
    {
      ScopedRole asHost(ScopedRole::Host, 1);
      pTool->setPlayerId(kMe);
    }
    EXPECT_TRUE(m_tools.addTool(pTool));
    const auto pImplementation = std::dynamic_pointer_cast<LuaTool>(m_tools.getToolImplementation(pTool));
    EXPECT_NE(pImplementation, nullptr);
    if (pImplementation) pImplementation->setScriptReference(iScriptRef);
    return pTool;
  }

  struct Queued {
    std::string sMethod;
    int32_t iScriptRef = 0;
    std::vector<int32_t> vecBodies;
  };
  // The script calls queued since uFrom: their method, instance and the bodies of their array.
  std::vector<Queued> queuedSince(uint64_t uFrom) const {
    std::vector<Queued> vecOut;
    const LuaManager::CallBuffer& buffer = m_lua.getWriteBuffer();
    for (uint64_t uAt = uFrom; uAt < buffer.m_uUsed;) {
      LuaCallRecordHeader header;
      std::memcpy(&header, buffer.m_pStorage + uAt, sizeof(header));
      Queued call;
      call.sMethod = header.uCallbackHash == luaNameHash("client_onForceTool") ? "client_onForceTool" : "?";
      call.iScriptRef = header.iScriptRef;
      BitStream args(buffer.m_pStorage + uAt + sizeof(header), header.uDataSize, false);
      uint32_t uVersion = 0, uCount = 0;
      bool bArray = false;
      int32_t iFirst = 0;
      EXPECT_TRUE(LuaObjectSerializer::readHeader(args, uVersion));
      EXPECT_TRUE(LuaObjectSerializer::readTableHeader(args, uCount, bArray, iFirst));
      EXPECT_TRUE(bArray);
      EXPECT_EQ(iFirst, 1);
      for (uint32_t u = 0; u < uCount; ++u) {
        uint8_t uTag = 0;
        int32_t iType = 0, iBody = 0;
        EXPECT_TRUE(args.Read(uTag) && args.Read(iType) && args.Read(iBody));
        EXPECT_EQ(uTag, uint8_t(LuaSaveDataType::Userdata));
        EXPECT_EQ(iType, LuaUserdataTypeId::Body);
        call.vecBodies.push_back(iBody);
      }
      vecOut.push_back(call);
      uAt += sizeof(header) + header.uDataSize;
    }
    return vecOut;
  }

  LogCapture m_log{LogCapture::Asserts::Apart};
  CreationManager m_creations;
  ToolManager m_tools;
  LuaManager m_lua;
  Uuid m_uidPreviousContent;
  MyPlayer m_me{kMe};
};

TEST_F(ImportedCreationTool, TheModeToolTakesTheCreationAndItsScriptIsHandedTheJoinedBodies) {
  struct Case {
    const char* szName;
    uint32_t uGameMode;
    Uuid tool;
    bool bHanded; // the mode tool's script is handed the bodies
  };
  uint32_t uToolId = 70;
  for (const Case& c : {Case{"a challenge's lifter", EGameMode::Challenge, UidChallengeModeTool, true},
                        Case{"the creative lifter", EGameMode::FlatTerrain, UidModeTool, false}}) {
    SCOPED_TRACE(c.szName);
    m_me.forceTool(nullptr);
    m_tools.setGameMode(c.uGameMode);
    const std::shared_ptr<Tool> pTool = addModeTool(c.tool, uToolId, int32_t(uToolId) + 100);
    const uint64_t uBefore = m_lua.getWriteBuffer().m_uUsed;
    // A creation that stands on its lift (1) needs no tool; one that does not (2) is the tool's.
    PlayState::onImportResult(21, Uuid(), 1);
    EXPECT_EQ(m_me.getForcedTool(), nullptr);
    PlayState::onImportResult(21, Uuid(), 2);
    EXPECT_EQ(m_me.getForcedTool(), pTool);
    const std::vector<Queued> vecCalls = queuedSince(uBefore);
    if (c.bHanded) {
      ASSERT_EQ(vecCalls.size(), 1u);
      EXPECT_EQ(vecCalls[0].sMethod, "client_onForceTool");
      EXPECT_EQ(vecCalls[0].iScriptRef, int32_t(uToolId) + 100);
      EXPECT_EQ(vecCalls[0].vecBodies, (std::vector<int32_t>{20, 21}));
    } else {
      EXPECT_TRUE(vecCalls.empty());
    }
    ++uToolId;
  }
  EXPECT_TRUE(m_log.asserts().empty());
}

TEST_F(ImportedCreationTool, AnUnknownCreationChangesNothingAndAMissingToolOrScriptIsAsserted) {
  m_tools.setGameMode(EGameMode::Challenge);
  m_me.takeImportedCreation(99);
  EXPECT_TRUE(m_log.asserts().empty()) << "no creation: no tool is looked for";
  m_me.takeImportedCreation(20);
  EXPECT_EQ(m_me.getForcedTool(), nullptr);
  ASSERT_EQ(m_log.asserts().size(), 1u);
  EXPECT_NE(m_log.asserts()[0].find("pTool"), std::string::npos) << m_log.asserts()[0];
  const std::shared_ptr<Tool> pTool = addModeTool(UidChallengeModeTool, 80, -2); // no script instance
  const uint64_t uBefore = m_lua.getWriteBuffer().m_uUsed;
  m_me.takeImportedCreation(20);
  EXPECT_EQ(m_me.getForcedTool(), pTool);
  EXPECT_EQ(m_lua.getWriteBuffer().m_uUsed, uBefore);
  ASSERT_EQ(m_log.asserts().size(), 2u);
  EXPECT_NE(m_log.asserts()[1].find("getScriptReference() > 0"), std::string::npos) << m_log.asserts()[1];
}

} // namespace

} // namespace imported_creation_tool_test
