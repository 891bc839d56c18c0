/*
 * Supplies the ordered list of functions that set up the engine's script API in a VM, together
 * with a table of handle kinds. registerEngineKinds is itself the fifth entry of that list: it
 * walks the kind table, picks the methods and metamethods for each row by type id, and hands all
 * three to the VM. Those function tables mostly come from the files of the single kinds, while
 * name, side, printer and stream form are fixed here. findEngineKind searches the same table and
 * needs no VM. Both tables are constant and shared by all VMs.
 */
#include "scriptapi/ScriptApiKinds.h"
#include "scriptapi/ScriptApiCharacter.h"

#include "script/ScriptApiMembers.h"
#include "scriptapi/ScriptApiAreaTrigger.h"
#include "scriptapi/ScriptApiBody.h"
#include "scriptapi/ScriptApiBuilderGuide.h"
#include "scriptapi/ScriptApiCell.h"
#include "scriptapi/ScriptApiChallenge.h"
#include "scriptapi/ScriptApiConstruction.h"
#include "scriptapi/ScriptApiContainer.h"
#include "scriptapi/ScriptApiCreation.h"
#include "scriptapi/ScriptApiCullSphereGroup.h"
#include "scriptapi/ScriptApiDebugDraw.h"
#include "scriptapi/ScriptApiEffect.h"
#include "scriptapi/ScriptApiEvent.h"
#include "scriptapi/ScriptApiGame.h"
#include "scriptapi/ScriptApiHandles.h"
#include "scriptapi/ScriptApiHarvestable.h"
#include "scriptapi/ScriptApiItem.h"
#include "scriptapi/ScriptApiJoint.h"
#include "scriptapi/ScriptApiLift.h"
#include "scriptapi/ScriptApiMelee.h"
#include "scriptapi/ScriptApiNetwork.h"
#include "scriptapi/ScriptApiParts.h"
#include "scriptapi/ScriptApiPathfinder.h"
#include "scriptapi/ScriptApiPhysics.h"
#include "scriptapi/ScriptApiPlayer.h"
#include "scriptapi/ScriptApiPortal.h"
#include "scriptapi/ScriptApiProjectile.h"
#include "scriptapi/ScriptApiRaycastResult.h"
#include "scriptapi/ScriptApiScriptableObject.h"
#include "scriptapi/ScriptApiShape.h"
#include "scriptapi/ScriptApiStorage.h"
#include "scriptapi/ScriptApiUnit.h"
#include "scriptapi/ScriptApiWorld.h"

#include "gameplay/Tool.h"
#include "gameplay/ToolManagerBase.h"
#include "script/LuaUserdataType.h"
#include "script/LuaValueTypes.h"

#include <lua.hpp>

#include <cstring>
#include <ostream>

namespace {

using LuaValueTypes::deserializeHandle;
using LuaValueTypes::serializeHandle;

// The record stores a plain function pointer that receives no name, so the name is a template
// argument and each kind gets its own instance, such as printHandle<kWorld>.
template <const char* szName> void printHandle(void* pUserdata, std::ostream& out) {
  LuaValueTypes::printHandle(szName, pUserdata, out);
}

// A handle kind: 4 bytes holding the id, the id as its stream form, bv.exists looking it up.
template <const char* szName>
constexpr LuaUserdataType handle(int32_t iTypeId, int32_t iScope, bool (*fnExists)(lua_State*)) {
  // Both stream slots are filled here without a choice, so a kind that must stay out of script
  // data, like Network, is written out in s_arrKinds with two nulls instead.
  return {szName, iTypeId, iScope, printHandle<szName>, fnExists, serializeHandle, deserializeHandle};
}

// Looks the tool up anew on each call, because the handle holds just an id and can outlast its
// tool. Without a tool manager the answer is false.
bool toolExists(lua_State* L) {
  int32_t iId = 0;
  // For a value that is not userdata lua_touserdata gives null, and the id keeps its 0 instead of
  // being read from nowhere.
  if (lua_touserdata(L, 1)) std::memcpy(&iId, lua_touserdata(L, 1), sizeof(iId));
  return g_rigworkToolManager && g_rigworkToolManager->getToolById(iId) != nullptr;
}

// The names must be arrays with static storage: a string literal cannot be a template argument.
// One array gives both the record's name and the printed name, so the two cannot drift apart.
constexpr char kInteractable[] = "Interactable";
constexpr char kContainer[] = "Container";
constexpr char kHarvestable[] = "Harvestable";
constexpr char kNetwork[] = "Network";
constexpr char kWorld[] = "World";
constexpr char kStorage[] = "Storage";
constexpr char kTool[] = "Tool";
constexpr char kAiState[] = "AiState";

namespace Id = LuaUserdataTypeId;
constexpr int32_t kShared = LuaUserdataScope::Everywhere;
constexpr int32_t kHostOnly = LuaUserdataScope::HostOnly;

// Kinds without members: methods by name, anything else an unknown member.
const luaL_Reg s_arrPlainMetaMethods[] = {
    {"__index", ScriptApi::plainIndex}, {"__newindex", ScriptApi::plainNewIndex}, {nullptr, nullptr}};

// The functions below find a row by its typeId, not by its position. A new row also needs a branch
// in both chains of registerEngineKinds; without one it is registered with null tables, as Tool
// is.
const LuaUserdataType s_arrKinds[] = {
    handle<kInteractable>(Id::Interactable, kShared, ScriptApi::interactableExists),
    {kContainer, Id::Container, kShared, printHandle<kContainer>, ScriptApi::containerExists, serializeHandle,
     deserializeHandle},
    {kHarvestable, Id::Harvestable, kShared, printHandle<kHarvestable>, ScriptApi::harvestableExists,
     serializeHandle, deserializeHandle},
    handle<kWorld>(Id::World, kShared, ScriptApi::worldExists),
    handle<kTool>(Id::Tool, kShared, toolExists),
    // A script instance's own channel and storage: they name the instance, not an object of the
    // world, and are never written into script data.
    {kNetwork, Id::Network, kShared, printHandle<kNetwork>, LuaValueTypes::alwaysExists, nullptr, nullptr},
    {kStorage, Id::Storage, kHostOnly, printHandle<kStorage>, LuaValueTypes::alwaysExists, nullptr, nullptr},
    // A state of a unit's AI: {state id, unit id}, never written into script data.
    {kAiState, Id::AiState, kHostOnly, ScriptApi::printAiState, ScriptApi::aiStateExists, nullptr, nullptr},
};

// In the order of the script API: physics, RaycastResult, LoadCellHandle, shape, body,
// interactable, joint, network, projectile, melee, creation, cell, container, ai, character, player,
// area trigger, game, world, event, item, challenge, menu creation, portal, harvestable, lift,
// voxel terrain, construction, scriptable object, builder guide, cull sphere group, effect,
// debris, debug draw, storage, unit, AI state, pathfinder, path node.
const LuaRegistrationFn s_arrRegistrations[] = {ScriptApi::registerPhysicsServices,
                                                ScriptApi::registerRaycastResultKind,
                                                ScriptApi::registerCellHandleKind,
                                                ScriptApi::registerShapeApi,
                                                ScriptApi::registerEngineKinds,
                                                ScriptApi::registerBodyApi,
                                                ScriptApi::registerPhysicsQueries,
                                                ScriptApi::registerInteractableNamespace,
                                                ScriptApi::registerJointApi,
                                                ScriptApi::registerProjectileApi,
                                                ScriptApi::registerMeleeNamespace,
                                                ScriptApi::registerCreationNamespace,
                                                ScriptApi::registerCellNamespace,
                                                ScriptApi::registerContainerNamespace,
                                                ScriptApi::registerAreaTriggerNamespace,
                                                ScriptApi::registerGameServices,
                                                ScriptApi::registerItemNamespace,
                                                ScriptApi::registerEventNamespace,
                                                ScriptApi::registerHarvestableNamespace,
                                                ScriptApi::registerLiftApi,
                                                ScriptApi::registerVoxelTerrainApi,
                                                ScriptApi::registerConstructionApi,
                                                ScriptApi::registerPortalApi,
                                                ScriptApi::registerScriptableObjectApi,
                                                ScriptApi::registerBuilderGuideNamespace,
                                                ScriptApi::registerCullSphereGroupApi,
                                                ScriptApi::registerEffectApi,
                                                ScriptApi::registerDebugDrawApi,
                                                ScriptApi::registerStorageNamespace,
                                                ScriptApi::registerChallengeNamespace,
                                                ScriptApi::registerCharacterApi,
                                                ScriptApi::registerPlayerApi,
                                                ScriptApi::registerUnitApi,
                                                ScriptApi::registerPathfinderApi,
                                                nullptr};

} // namespace

namespace ScriptApi {

// The array has static storage, so the pointer stays valid for the whole run. No count goes with
// it: a new entry must stand before the closing nullptr.
const LuaRegistrationFn* getEngineRegistrations() { return s_arrRegistrations; }

// The record has no place for methods, so they are matched to it here, at registration.
bool registerEngineKinds(LuaVM& vm) {
  for (const LuaUserdataType& kind : s_arrKinds) {
    // The first matching type id decides. Storage fails the tests for Interactable and Harvestable
    // and gets getStorageMethods() from the third; Tool fails all seven and gets nullptr.
    const luaL_Reg* pMethods = kind.typeId == Id::Interactable  ? getInteractableMethods()
                               : kind.typeId == Id::Harvestable ? getHarvestableMethods()
                               : kind.typeId == Id::Storage     ? getStorageMethods()
                               : kind.typeId == Id::World       ? getWorldMethods()
                               : kind.typeId == Id::AiState     ? getAiStateMethods()
                               : kind.typeId == Id::Container   ? getContainerMethods()
                               : kind.typeId == Id::Network     ? getNetworkMethods()
                                                                : nullptr;
    // Chosen apart from the methods because the two do not always come from the same place:
    // Storage has its own methods but no members, so it takes the plain metamethods of this file.
    const luaL_Reg* pMetaMethods = kind.typeId == Id::World          ? getWorldMetaMethods()
                                   : kind.typeId == Id::Interactable ? getInteractableMetaMethods()
                                   : kind.typeId == Id::Harvestable  ? getHarvestableMetaMethods()
                                   : kind.typeId == Id::AiState      ? getAiStateMetaMethods()
                                   : kind.typeId == Id::Network      ? getNetworkMetaMethods()
                                   : kind.typeId == Id::Container    ? getContainerMetaMethods()
                                   : kind.typeId == Id::Storage      ? s_arrPlainMetaMethods
                                                                     : nullptr;
    vm.registerUserdataType(kind, pMethods, pMetaMethods);
  }
  // Nothing above reports a failure, so the result is true in every case.
  return true;
}

// Knows just the rows of s_arrKinds, not each kind the registration list sets up: Lift keeps its
// record in its own file, so its type id gives null here. The result points into the static table
// and is not the caller's to free.
const LuaUserdataType* findEngineKind(int32_t iTypeId) {
  // The loop variable has to be a reference: the address of a copy would dangle once the function
  // returns.
  for (const LuaUserdataType& kind : s_arrKinds)
    if (kind.typeId == iTypeId) return &kind;
  return nullptr;
}

} // namespace ScriptApi
