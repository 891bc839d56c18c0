// Argument records of class callbacks turned into script arguments.
#include "ScriptManagerFixture.h"

#include "script/LuaCallbacks.h"
#include "script/LuaUserdataType.h"

#include <cstring>

namespace {

constexpr const char* kFile = "$GAME_DATA/Scripts/test/Hits.lua";

const LuaUserdataType kKinds[] = {
    {"Vec3", 10003, 0, nullptr, nullptr, nullptr, nullptr},
    {"Uuid", 10001, 0, nullptr, nullptr, nullptr, nullptr},
    {"Color", 10005, 0, nullptr, nullptr, nullptr, nullptr},
    {"Shape", 10010, 0, nullptr, nullptr, nullptr, nullptr},
    {"Unit", 10011, 0, nullptr, nullptr, nullptr, nullptr},
    {"Player", 10030, 0, nullptr, nullptr, nullptr, nullptr},
    {"VoxelTerrain", 10012, 0, nullptr, nullptr, nullptr, nullptr},
    {"Character", 10013, 0, nullptr, nullptr, nullptr, nullptr},
};

class CallbackArgsTest : public ScriptManagerTest {
protected:
  void startWithKinds(bool bHost) {
    start(bHost);
    for (const LuaUserdataType& kind : kKinds)
      m_pManager->vm().registerUserdataType(kind, nullptr, nullptr);
  }
  const LuaCallbackDescriptor& callback(uint8_t uClass, const char* szName) {
    return *LuaClassCallbacks::find(uClass, szName);
  }
};

TEST_F(CallbackArgsTest, ProjectileShooterIsAUnitOnlyOnTheHost) {
  for (bool bHost : {true, false}) {
    SCOPED_TRACE(bHost);
    startWithKinds(bHost);
    const int32_t iRef = create(LuaScriptClassId::Shape, 1, "HitProbe", kFile);
    LuaProjectileHitArgs args{};
    args.szProjectileName = "potato";
    args.uShooterKind = static_cast<uint8_t>(CallbackObjectKind::Unit);
    args.iShooterId = 5;
    args.iDamage = 20;
    m_pManager->pushCallback(callback(LuaScriptClassId::Shape, "client_onProjectile"), iRef, sizeof(args),
                             &args);
    m_pManager->update();
    EXPECT_EQ(field(iRef, "projectile"), bHost ? "Vec3,number,Vec3,string,Unit,number,nil,Vec3,Uuid"
                                               : "Vec3,number,Vec3,string,nil,number,nil,Vec3,Uuid");
    m_pManager.reset();
    m_vecTypePointers.clear();
  }
}

TEST_F(CallbackArgsTest, ObjectSlotsAcceptOnlyTheirKinds) {
  startWithKinds(true);
  const int32_t iRef = create(LuaScriptClassId::Shape, 1, "HitProbe", kFile);
  const std::pair<CallbackObjectKind, const char*> cases[] = {
      {CallbackObjectKind::None, "nil"},
      {CallbackObjectKind::Terrain, "nil"},
      {CallbackObjectKind::Player, "nil"},
      {CallbackObjectKind::Shape, "Shape"},
      {CallbackObjectKind::Character, "Character"},
  };
  for (const auto& [eKind, szPushed] : cases) {
    LuaCollisionArgs args{};
    args.uOtherKind = static_cast<uint8_t>(eKind);
    args.iOtherId = 3;
    m_pManager->pushCallback(callback(LuaScriptClassId::Shape, "client_onCollision"), iRef, sizeof(args),
                             &args);
    m_pManager->update();
    EXPECT_EQ(field(iRef, "collision"), std::string(szPushed) + ",Vec3,Vec3,Vec3,Vec3");
  }
  // A record shorter than its layout is never read.
  LuaCollisionArgs args{};
  m_pManager->pushCallback(callback(LuaScriptClassId::Shape, "client_onCollision"), iRef, 8, &args);
  m_pManager->update();
  EXPECT_TRUE(m_log.contains("Lua call buffer - failed to call callback 'client_onCollision'"));
}

TEST_F(CallbackArgsTest, ColourRecordsMustHaveTheirSize) {
  startWithKinds(true);
  const int32_t iRef = create(LuaScriptClassId::Unit, 1, "HitProbe", kFile);
  const Color colour{1.0f, 0.0f, 0.0f, 1.0f};
  m_pManager->pushCallback(callback(LuaScriptClassId::Unit, "server_onCharacterChangedColor"), iRef, 12,
                           &colour);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "colour"), "");
  EXPECT_EQ(m_log.assertCount("call.header.dataSize == sizeof( T )"), 1u);
  m_pManager->pushCallback(callback(LuaScriptClassId::Unit, "server_onCharacterChangedColor"), iRef,
                           sizeof(colour), &colour);
  m_pManager->update();
  EXPECT_EQ(field(iRef, "colour"), "Color");
}

TEST_F(CallbackArgsTest, ResultDispatchersLeaveTheResultsForTheProducer) {
  startWithKinds(true);
  const int32_t iRef = create(LuaScriptClassId::Tool, 1, "HitProbe", kFile);
  ThreadContextScope scope(ThreadContext::Logic);
  const uint8_t bOff = 0;
  ASSERT_TRUE(
      m_pManager->instantCallback(callback(LuaScriptClassId::Tool, "client_onToggle"), iRef, 1, &bOff));
  EXPECT_TRUE(m_pManager->vm().SoftPop<bool>(false));
  // A class without the method: false, stack unchanged, producer keeps its default.
  EXPECT_FALSE(
      m_pManager->instantCallback(callback(LuaScriptClassId::Tool, "client_canEquip"), iRef, 0, nullptr));
  EXPECT_EQ(lua_gettop(L), 0);
}

} // namespace
