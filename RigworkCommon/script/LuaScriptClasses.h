/*
 * Ties callback names to flags by position: entry i of a record's kCallbacks is answered by entry
 * i of its arrHas. The loadClass functions receive a record by non-const reference together with a
 * script path and a class name, and classHasCallback later reads the record by name. The other
 * fields carry defaults that hold until something overwrites them. A record must be loaded before
 * its flags are asked, because a fresh one reports no callbacks.
 */
#pragma once
// The class records of the scripted object kinds: fields a script class declares to configure its
// object, and one presence flag per callback the engine may raise for that kind, so that producers
// skip callbacks a class does not define. Loaded once when the owner creates the object.
#include "core/math/MathTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// A forward declaration is enough because lua_State is used here by pointer alone, which spares
// including files the Lua headers.
struct lua_State;

struct ShapeScriptClass {
  // The written count has to match the names. One name too many does not compile, but one too few
  // leaves a null pointer at the end, and classHasCallback would build a string_view from it,
  // which is undefined.
  static constexpr std::array<const char*, 21> kCallbacks = {"client_onInteract",
                                                             "client_onTinker",
                                                             "client_canTinker",
                                                             "client_onInteractThroughJoint",
                                                             "client_canInteract",
                                                             "client_canInteractThroughJoint",
                                                             "client_getAvailableParentConnectionCount",
                                                             "client_getAvailableChildConnectionCount",
                                                             "client_onProjectile",
                                                             "server_onProjectile",
                                                             "server_onSledgehammer",
                                                             "server_onMelee",
                                                             "client_onMelee",
                                                             "server_onExplosion",
                                                             "client_onCollision",
                                                             "server_onCollision",
                                                             "server_onUnload",
                                                             "client_onAction",
                                                             "server_canErase",
                                                             "client_canErase",
                                                             "client_canCarry"};
  int32_t iMaxParentCount = 0;
  int32_t iMaxChildCount = 0;
  int32_t iConnectionInput = 0;
  int32_t iConnectionOutput = 0;
  Color colorNormal{0.5f, 0.5f, 0.5f, 1.0f};
  Color colorHighlight{1.0f, 1.0f, 1.0f, 1.0f};
  int32_t iPoseWeightCount = 0;
  // Value-initialised to zeros, so an unloaded record answers false for every name. It takes its
  // size from the list above, so the two cannot drift apart: here there are 21 flags, and
  // arrHas[3] belongs to client_onInteractThroughJoint.
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

struct WorldScriptSettings {
  // Positions differ between records: server_onProjectile is entry 7 here but entry 9 in
  // ShapeScriptClass, so an index found in one record must not be used on another.
  static constexpr std::array<const char*, 13> kCallbacks = {"server_onCellCreated",
                                                             "server_onCellLoaded",
                                                             "server_onCellUnloaded",
                                                             "client_onCellLoaded",
                                                             "client_onCellUnloaded",
                                                             "server_onInteractableCreated",
                                                             "server_onInteractableDestroyed",
                                                             "server_onProjectile",
                                                             "server_onMelee",
                                                             "server_onExplosion",
                                                             "server_onCollision",
                                                             "client_onCollision",
                                                             "server_onProjectileFire"};
  // The largest int32_t marks a cell bound that was not set, which leaves 0 and negative
  // coordinates usable as real bounds. Compare with it before doing arithmetic, since adding 1 to
  // it overflows.
  static constexpr int32_t kNotGiven = 2147483647;
  std::string sTerrainScript;
  std::string sGroundMaterialSet;
  std::string sRenderMode;
  // These start at 1, so a feature has to be switched off explicitly; bIsIndoor and bIsStatic
  // below start at 0 and work the other way round.
  uint8_t bEnableSurface = 1, bEnableAssets = 1, bEnableClutter = 1, bEnableNodes = 1, bEnableCreations = 1,
          bEnableHarvestables = 1, bEnableKinematics = 1;
  uint8_t bIsIndoor = 0;
  uint8_t bIsStatic = 0;
  // The four bounds carry the marker independently, so one may be set while the others are still
  // kNotGiven; test each one separately.
  int32_t iCellMinX = kNotGiven, iCellMaxX = kNotGiven, iCellMinY = kNotGiven, iCellMaxY = kNotGiven;
  uint8_t bWorldBorder = 1;
  // bIsStatic alone cannot tell a declared false from a missing declaration, as both are 0; this
  // second flag has room for that difference.
  uint8_t bIsStaticGiven = 0;
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

struct GameScriptClass {
  static constexpr std::array<const char*, 9> kCallbacks = {
      "server_onPlayerJoined", "server_onPlayerLeft",          "server_onReset",
      "server_onRestart",      "server_onSaveLevel",           "server_onTestLevel",
      "server_onStopTest",     "client_onLoadingScreenLifted", "client_onLanguageChange"};
  // bEnableAggro is the one switch here that starts on; the other five start at 0.
  uint8_t bEnableLimitedInventory = 0, bEnableRestrictions = 0, bEnableFuelConsumption = 0,
          bEnableAmmoConsumption = 0, bEnableUpgrade = 0, bEnableAggro = 1;
  int32_t iDefaultInventorySize = 40;
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

struct CharacterScriptClass {
  static constexpr std::array<const char*, 7> kCallbacks = {
      "client_onGraphicsLoaded", "client_onGraphicsUnloaded", "client_canInteract",
      "client_onInteract",       "client_onProjectile",       "client_onMelee",
      "client_onCollision"};
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

struct HarvestableScriptClass {
  static constexpr std::array<const char*, 15> kCallbacks = {
      "client_onInteract",  "client_canInteract",     "client_onProjectile", "server_onProjectile",
      "server_onMelee",     "client_onMelee",         "server_onExplosion",  "client_onCollision",
      "server_onCollision", "server_onReceiveUpdate", "server_onUnload",     "server_onRemoved",
      "server_canErase",    "client_canErase",        "client_onAction"};
  int32_t iPoseWeightCount = 0;
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

struct PlayerScriptClass {
  static constexpr std::array<const char*, 10> kCallbacks = {
      "client_onInteract",  "server_onProjectile",     "server_onExplosion",    "server_onMelee",
      "server_onCollision", "server_onCollisionCrush", "server_onShapeRemoved", "server_onInventoryChanges",
      "client_onCancel",    "client_onReload"};
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

struct UnitScriptClass {
  static constexpr std::array<const char*, 7> kCallbacks = {"server_onUnitUpdate",
                                                            "server_onProjectile",
                                                            "server_onMelee",
                                                            "server_onExplosion",
                                                            "server_onCollision",
                                                            "server_onCollisionCrush",
                                                            "server_onCharacterChangedColor"};
  // Starts at 1, unlike the presence flags below, which start at 0.
  uint8_t bIsSaveObject = 1;
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

struct ToolScriptClass {
  static constexpr std::array<const char*, 6> kCallbacks = {"client_onEquippedUpdate", "client_onToggle",
                                                            "client_onReload",         "client_onEquip",
                                                            "client_onUnequip",        "client_canEquip"};
  std::array<uint8_t, kCallbacks.size()> arrHas{};
};

// The presence flag of a callback in a record; false for a name the record does not list.
template <typename Record> bool classHasCallback(const Record& record, std::string_view sName) {
  // A linear scan by text, at most 21 comparisons for the longest list here. Asking a
  // UnitScriptClass for "server_onMelee" stops at i = 2 and returns arrHas[2] != 0. A type with a
  // static kCallbacks and a matching arrHas can serve as Record.
  for (size_t i = 0; i < Record::kCallbacks.size(); ++i)
    if (sName == Record::kCallbacks[i]) return record.arrHas[i] != 0;
  // An unlisted name and an undefined callback give the same answer, so a misspelt name reads as
  // absent without a message.
  return false;
}

namespace LuaShapeScript {
// The loaders share one shape and differ in the record type, with one namespace per kind. The
// record belongs to the caller, who keeps it for later classHasCallback queries.
bool loadClass(ShapeScriptClass& record, const std::string& sScriptPath, const std::string& sClassName);
}
namespace LuaWorldScript {
bool loadClass(WorldScriptSettings& record, const std::string& sScriptPath, const std::string& sClassName);
}
namespace LuaGameScript {
bool loadClass(GameScriptClass& record, const std::string& sScriptPath, const std::string& sClassName);
}
namespace LuaCharacterScript {
bool loadClass(CharacterScriptClass& record, const std::string& sScriptPath, const std::string& sClassName);
}
namespace LuaHarvestableScript {
bool loadClass(HarvestableScriptClass& record, const std::string& sScriptPath, const std::string& sClassName);
}
namespace LuaPlayerScript {
bool loadClass(PlayerScriptClass& record, const std::string& sScriptPath, const std::string& sClassName);
}
namespace LuaToolScript {
bool loadClass(ToolScriptClass& record, const std::string& sScriptPath, const std::string& sClassName);
}
namespace LuaUnitScript {
bool loadClass(UnitScriptClass& record, const std::string& sScriptPath, const std::string& sClassName);
}

// Reads a boolean class field strictly (absent: false, nothing logged; another type: the bad-value
// message, false), with the class table on top of the stack. For owners without a class record.
bool readClassBooleanField(lua_State* L, const std::string& sClassName, const char* szField, uint8_t& uOut);
