/*
 * Lets Lua scripts create, query and remove builder guides through handles that hold nothing but a
 * guide id. The guides themselves belong to g_rigworkBuilderGuideManager, so a method first turns
 * its handle back into a guide through checkGuide and raises a Lua error when that fails. Creation
 * wraps the given shape in a ShapeAnchor, hands it to the manager and pushes the new id as
 * userdata. A guide is removed either by an explicit destroy or when Lua collects the handle.
 */
#include "scriptapi/ScriptApiBuilderGuide.h"

#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/BuilderGuide.h"
#include "script/LuaUserdataType.h"
#include "script/LuaVM.h"
#include "script/LuaValueTypes.h"
#include "script/ScriptApi.h"
#include "script/ScriptApiMembers.h"
#include "script/ScriptApiPush.h"

#include <lua.hpp>

#include <cstring>
#include <ostream>

namespace {

// Registration, handle checks and the push of a new handle share this one name, so a handle made
// here is the kind checkGuide accepts.
constexpr char kBuilderGuide[] = "BuilderGuide";

// The shape a guide is anchored to, as the guide asks for it; a shape that went leaves the guide
// without a creation.
class ShapeAnchor final : public IBuilderGuideAnchor {
public:
  // Only a weak reference is kept, so a guide never keeps its shape alive. Each getter locks it
  // afresh and has its own fallback: body -1, the identity rotation or the zero position.
  explicit ShapeAnchor(const std::shared_ptr<ChildShape>& pShape) : m_pShape(pShape) {}
  int32_t getParentBodyId() const override {
    const std::shared_ptr<ChildShape> pShape = m_pShape.lock();
    return pShape && pShape->getBody() ? pShape->getParentBodyId() : -1;
  }
  Quat getLocalRotation() const override {
    const std::shared_ptr<ChildShape> pShape = m_pShape.lock();
    return pShape ? pShape->getRotation() : Quat(1, 0, 0, 0);
  }
  Vec3 getGridPosition() const override {
    const std::shared_ptr<ChildShape> pShape = m_pShape.lock();
    return pShape ? Vec3(pShape->getPosition()) : Vec3(0.0f);
  }

private:
  std::weak_ptr<ChildShape> m_pShape;
};

// Does no checking: the caller must already know that the value is a userdata of at least 4 bytes.
// The id is stored signed and cast back bit for bit, so 4294967295 is held as -1 and still reads
// back as 4294967295.
uint32_t idOf(lua_State* L, int iIndex) {
  int32_t iId = 0;
  std::memcpy(&iId, lua_touserdata(L, iIndex), sizeof(iId));
  return uint32_t(iId);
}

// Never returns null, since luaL_error does not return; callers use the result directly. A missing
// manager gives the same error as an unknown id.
std::shared_ptr<BuilderGuide> checkGuide(lua_State* L, int iIndex) {
  const uint32_t uId = uint32_t(ScriptApi::checkHandle(L, iIndex, kBuilderGuide));
  std::shared_ptr<BuilderGuide> pGuide =
      g_rigworkBuilderGuideManager ? g_rigworkBuilderGuideManager->getBuilderGuide(uId) : nullptr;
  if (!pGuide) luaL_error(L, "%s does not exist", kBuilderGuide);
  return pGuide;
}

// Looks at the value on top of the stack and answers false for a foreign value, where checkGuide
// would raise an error.
bool guideExists(lua_State* L) {
  if (lua_type(L, -1) != LUA_TUSERDATA || lua_objlen(L, -1) != 4 || !g_rigworkBuilderGuideManager)
    return false;
  return g_rigworkBuilderGuideManager->getBuilderGuide(idOf(L, -1)) != nullptr;
}

void printGuide(void* pUserdata, std::ostream& out) {
  LuaValueTypes::printHandle(kBuilderGuide, pUserdata, out);
}

// Never written into script data: a copy would outlive the guide its first handle lets go.
const LuaUserdataType s_guideType{kBuilderGuide,
                                  LuaUserdataTypeId::BuilderGuide,
                                  LuaUserdataScope::Everywhere,
                                  printGuide,
                                  guideExists,
                                  nullptr,
                                  nullptr};

// bv.builderGuide.createBuilderGuide(path, shape [, flag]) -> BuilderGuide: the blueprint at the
// path (a file that cannot be read is logged and gives a guide without stages), anchored to the
// shape, compared once.
int createBuilderGuide(lua_State* L) {
  ScriptApi::checkArgumentRange(L, 2, 3);
  const std::string sPath = ScriptApi::checkPathArgument(L, 1);
  const int32_t iShapeId = ScriptApi::checkHandle(L, 2, "Shape");
  const bool bFlag = ScriptApi::optBoolean(L, 3, false);
  const std::shared_ptr<ChildShape> pShape =
      g_rigworkCreationManager ? g_rigworkCreationManager->getChildShape(uint32_t(iShapeId)) : nullptr;
  if (!pShape) return luaL_error(L, "%s does not exist", "Shape");
  if (!g_rigworkBuilderGuideManager) return luaL_error(L, "No builder guide manager");
  const std::shared_ptr<BuilderGuide> pGuide =
      g_rigworkBuilderGuideManager->createBuilderGuide(std::make_shared<ShapeAnchor>(pShape), sPath, bFlag);
  // A refused creation reaches the script as nil, not as an error.
  if (!pGuide) {
    lua_pushnil(L);
    return 1;
  }
  ScriptApi::pushIdUserdata(L, kBuilderGuide, int32_t(pGuide->getId()));
  return 1;
}

int destroy(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  const uint32_t uId = checkGuide(L, 1)->getId();
  // The manager needs no null test here because checkGuide has just found the guide through it.
  // The script's handle remains after this, and its collection asks for the same id to be removed
  // again.
  g_rigworkBuilderGuideManager->removeBuilderGuide(uId);
  return 0;
}

int getId(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushinteger(L, lua_Integer(checkGuide(L, 1)->getId()));
  return 1;
}

// The id member reuses the getId method as its getter and has no setter.
const LuaUserdataMember kMembers[] = {{"id", getId, nullptr}, {nullptr, nullptr, nullptr}};

int isComplete(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushboolean(L, checkGuide(L, 1)->isComplete());
  return 1;
}

int getCurrentStageIndex(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  lua_pushnumber(L, lua_Number(checkGuide(L, 1)->getCurrentStageIndex()));
  return 1;
}

int update(lua_State* L) {
  ScriptApi::checkArgumentCount(L, 1);
  checkGuide(L, 1)->update();
  return 0;
}

// Compares ids without asking the manager, so two handles holding 7 are equal even after guide 7
// was destroyed. The length tests come first because idOf reads 4 bytes unchecked.
int guideEq(lua_State* L) {
  lua_pushboolean(L, lua_touserdata(L, 1) && lua_touserdata(L, 2) && lua_objlen(L, 1) == 4 &&
                         lua_objlen(L, 2) == 4 && idOf(L, 1) == idOf(L, 2));
  return 1;
}

// The guide goes with its handle.
int guideGc(lua_State* L) {
  // A handle can be collected when the manager is already gone; there is then nothing to remove.
  if (g_rigworkBuilderGuideManager && lua_objlen(L, 1) == 4)
    g_rigworkBuilderGuideManager->removeBuilderGuide(idOf(L, 1));
  return 0;
}

} // namespace

namespace ScriptApi {

// Since destroy takes the handle as argument 1, the same function serves as
// bv.builderGuide.destroy(guide) and guide:destroy().
bool registerBuilderGuideNamespace(LuaVM& vm) {
  static const luaL_Reg kFunctions[] = {
      {"createBuilderGuide", createBuilderGuide}, {"destroy", destroy}, {nullptr, nullptr}};
  static const luaL_Reg kMethods[] = {
      {"destroy", destroy},       {"getId", getId},
      {"isComplete", isComplete}, {"getCurrentStageIndex", getCurrentStageIndex},
      {"update", update},         {nullptr, nullptr}};
  static const luaL_Reg kMetaMethods[] = {{"__eq", guideEq},
                                          {"__gc", guideGc},
                                          {"__index", memberIndexOf<kMembers>},
                                          {"__newindex", memberNewIndexOf<kMembers>},
                                          {nullptr, nullptr}};
  vm.registerUserdataType(s_guideType, kMethods, kMetaMethods);
  vm.registerFunctions("bv.builderGuide", kFunctions);
  return true;
}

} // namespace ScriptApi
