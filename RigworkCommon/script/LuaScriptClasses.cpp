/*
 * Fills C++ records from the Lua class tables of scripts. Each loadClass hands loadClassWith a
 * lambda that reads its own fields; loadClassWith finds the class table, keeps it on top of the
 * stack during the reads, then records which callbacks the class defines and pops the table. The
 * helpers share that stack position, so each must leave the table on top, except for a failed pose
 * weight check, which pops it and ends the load. A field that is absent or of the wrong type keeps
 * the record's earlier value and does not refuse the class.
 */
#include "script/LuaScriptClasses.h"

#include "core/Log.h"
#include "script/LuaManager.h"
#include "script/LuaStackAssert.h"
#include "script/ScriptApi.h"
#include "script/ScriptUtils.h"

#include <lua.hpp>

#include <cstring>

namespace {

// Selects both the accepted Lua type and the C++ type behind readClassField's untyped pointer:
// int32_t, std::string, uint8_t and Color, in this order. The compiler cannot check the pairing,
// so a mismatch at a call would write the wrong number of bytes.
enum class FieldType { Integer, Text, Boolean, Colour };

void logBadValue(const std::string& sText) {
  UTILS::logText(sText, UTILS::LogColour::Error, UTILS::LogFlag::Error | UTILS::LogFlag::Lua);
}

// Reads one class field strictly by type, with the class table on top of the stack. False, and
// the record untouched, when the field is absent or of another type.
bool readClassField(lua_State* L, const std::string& sClassName, const char* szField, FieldType type,
                    void* pOut) {
  lua_getfield(L, -1, szField);
  // An absent field is normal and goes unlogged; only a value of the wrong type is reported. An
  // explicit false is not nil and is read as a value.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    return false;
  }
  // Compares the actual type because Lua's own conversions are lenient: lua_isnumber would accept
  // the string "5", and lua_isstring the number 5.
  const int iType = lua_type(L, -1);
  bool bMatch = false;
  const char* szExpected = "";
  switch (type) {
  case FieldType::Integer:
    szExpected = "integer";
    if ((bMatch = iType == LUA_TNUMBER))
      *static_cast<int32_t*>(pOut) = static_cast<int32_t>(lua_tointeger(L, -1));
    break;
  case FieldType::Text:
    szExpected = "string";
    // Copied into the record while the value is still on the stack, since Lua may free the
    // characters once it is popped.
    if ((bMatch = iType == LUA_TSTRING)) *static_cast<std::string*>(pOut) = lua_tostring(L, -1);
    break;
  case FieldType::Boolean:
    szExpected = "boolean";
    if ((bMatch = iType == LUA_TBOOLEAN)) *static_cast<uint8_t*>(pOut) = lua_toboolean(L, -1) ? 1 : 0;
    break;
  case FieldType::Colour:
    szExpected = "Color";
    // The order matters: the type name is asked only of a userdata, and the size is checked before
    // the copy so that memcpy cannot read past the end of the block.
    if ((bMatch = iType == LUA_TUSERDATA && std::strcmp(ScriptApi::getTypeName(L, -1), "Color") == 0 &&
                  lua_objlen(L, -1) >= sizeof(Color))) {
      std::memcpy(pOut, lua_touserdata(L, -1), sizeof(Color));
    }
    break;
  }
  if (!bMatch) {
    logBadValue("On loading: bad value for '" + sClassName + "." + szField + "' (" + szExpected +
                " expected, got " + ScriptApi::typeNameOf(L, -1) + ")");
  }
  lua_pop(L, 1);
  return bMatch;
}

// Sets arrHas[i] for kCallbacks[i], so the two arrays must stay parallel. The lookup follows
// metatables, so a callback inherited from a base class counts as present; a value that is not a
// function counts as absent.
template <typename Record> void readPresenceFlags(lua_State* L, Record& record) {
  for (size_t i = 0; i < Record::kCallbacks.size(); ++i) {
    lua_getfield(L, -1, Record::kCallbacks[i]);
    record.arrHas[i] = lua_type(L, -1) == LUA_TFUNCTION ? 1 : 0;
    lua_pop(L, 1);
  }
}

// Pose weights index a fixed set of three.
bool checkPoseWeightCount(lua_State* L, const std::string& sClassName, int32_t& iCount) {
  // The unsigned cast checks both ends at once: -1 becomes 4294967295 and fails like 4 does.
  if (static_cast<uint32_t>(iCount) <= 3) return true;
  logBadValue("On loading: bad value for '" + sClassName + ".poseWeightCount' (maximum value 3)");
  iCount = 3;
  // Removes the class table, not a field value, so the caller must neither read from it nor pop it
  // afterwards.
  lua_pop(L, 1);
  return false;
}

// Reads "poseWeightCount"; false when it is out of range, which refuses the class (the presence
// flags are still read first, and bPoseOk records the failed check).
template <typename Record>
bool readPoseWeightCount(lua_State* L, const std::string& sClassName, Record& record, bool& bPoseOk) {
  readClassField(L, sClassName, "poseWeightCount", FieldType::Integer, &record.iPoseWeightCount);
  if (static_cast<uint32_t>(record.iPoseWeightCount) <= 3) return true;
  // Has to come before the check below, which pops the class table these lookups need. With a
  // count of 5 the flags are filled, the count is stored as 3 and the load still returns false.
  readPresenceFlags(L, record);
  bPoseOk = checkPoseWeightCount(L, sClassName, record.iPoseWeightCount);
  return false;
}

// The common frame of the loaders. readFields returns true with the class table still on top, or
// false after popping it; either way the stack ends at the height it started from. Without a
// manager, a VM or the class, the record is left untouched.
template <typename Record, typename ReadFields>
bool loadClassWith(Record& record, const std::string& sScriptPath, const std::string& sClassName,
                   ReadFields readFields) {
  LuaManager* pManager = g_rigworkLuaManager;
  if (!pManager || !pManager->getLuaVM()) return false;
  lua_State* L = pManager->vm().getState();
  RW_LUA_STACK_ASSERT(L, 0);
  if (!ScriptUtils::getClassTable(sScriptPath, sClassName)) return false;
  if (!readFields(L)) return false; // a failing check has popped the class table
  readPresenceFlags(L, record);
  lua_pop(L, 1);
  return true;
}

} // namespace

bool LuaShapeScript::loadClass(ShapeScriptClass& record, const std::string& sScriptPath,
                               const std::string& sClassName) {
  bool bPoseOk = true;
  const bool bLoaded = loadClassWith(record, sScriptPath, sClassName, [&](lua_State* L) {
    readClassField(L, sClassName, "maxParentCount", FieldType::Integer, &record.iMaxParentCount);
    readClassField(L, sClassName, "maxChildCount", FieldType::Integer, &record.iMaxChildCount);
    readClassField(L, sClassName, "connectionInput", FieldType::Integer, &record.iConnectionInput);
    readClassField(L, sClassName, "connectionOutput", FieldType::Integer, &record.iConnectionOutput);
    readClassField(L, sClassName, "colorNormal", FieldType::Colour, &record.colorNormal);
    readClassField(L, sClassName, "colorHighlight", FieldType::Colour, &record.colorHighlight);
    // Must remain the last read: on failure the class table is gone from the stack. The fields
    // above are already stored by then, so a false result can leave a partly filled record.
    return readPoseWeightCount(L, sClassName, record, bPoseOk);
  });
  return bLoaded && bPoseOk;
}

bool LuaWorldScript::loadClass(WorldScriptSettings& record, const std::string& sScriptPath,
                               const std::string& sClassName) {
  return loadClassWith(record, sScriptPath, sClassName, [&](lua_State* L) {
    readClassField(L, sClassName, "terrainScript", FieldType::Text, &record.sTerrainScript);
    readClassField(L, sClassName, "groundMaterialSet", FieldType::Text, &record.sGroundMaterialSet);
    readClassField(L, sClassName, "renderMode", FieldType::Text, &record.sRenderMode);
    readClassField(L, sClassName, "enableSurface", FieldType::Boolean, &record.bEnableSurface);
    readClassField(L, sClassName, "enableAssets", FieldType::Boolean, &record.bEnableAssets);
    readClassField(L, sClassName, "enableClutter", FieldType::Boolean, &record.bEnableClutter);
    readClassField(L, sClassName, "enableNodes", FieldType::Boolean, &record.bEnableNodes);
    readClassField(L, sClassName, "enableCreations", FieldType::Boolean, &record.bEnableCreations);
    readClassField(L, sClassName, "enableHarvestables", FieldType::Boolean, &record.bEnableHarvestables);
    readClassField(L, sClassName, "enableKinematics", FieldType::Boolean, &record.bEnableKinematics);
    readClassField(L, sClassName, "isIndoor", FieldType::Boolean, &record.bIsIndoor);
    // Keeps "not given" apart from "given as false": isStatic = false stores 0 with the flag at 1,
    // while an absent or mistyped field leaves bIsStatic alone and sets the flag to 0.
    record.bIsStaticGiven =
        readClassField(L, sClassName, "isStatic", FieldType::Boolean, &record.bIsStatic) ? 1 : 0;
    readClassField(L, sClassName, "cellMinX", FieldType::Integer, &record.iCellMinX);
    readClassField(L, sClassName, "cellMaxX", FieldType::Integer, &record.iCellMaxX);
    readClassField(L, sClassName, "cellMinY", FieldType::Integer, &record.iCellMinY);
    readClassField(L, sClassName, "cellMaxY", FieldType::Integer, &record.iCellMaxY);
    readClassField(L, sClassName, "worldBorder", FieldType::Boolean, &record.bWorldBorder);
    return true;
  });
}

bool LuaGameScript::loadClass(GameScriptClass& record, const std::string& sScriptPath,
                              const std::string& sClassName) {
  return loadClassWith(record, sScriptPath, sClassName, [&](lua_State* L) {
    readClassField(L, sClassName, "enableLimitedInventory", FieldType::Boolean,
                   &record.bEnableLimitedInventory);
    readClassField(L, sClassName, "enableRestrictions", FieldType::Boolean, &record.bEnableRestrictions);
    readClassField(L, sClassName, "enableFuelConsumption", FieldType::Boolean,
                   &record.bEnableFuelConsumption);
    readClassField(L, sClassName, "enableAmmoConsumption", FieldType::Boolean,
                   &record.bEnableAmmoConsumption);
    readClassField(L, sClassName, "enableUpgrade", FieldType::Boolean, &record.bEnableUpgrade);
    readClassField(L, sClassName, "enableAggro", FieldType::Boolean, &record.bEnableAggro);
    readClassField(L, sClassName, "defaultInventorySize", FieldType::Integer, &record.iDefaultInventorySize);
    return true;
  });
}

bool LuaCharacterScript::loadClass(CharacterScriptClass& record, const std::string& sScriptPath,
                                   const std::string& sClassName) {
  // No fields to read here, so the callback flags are all that gets filled.
  return loadClassWith(record, sScriptPath, sClassName, [](lua_State*) { return true; });
}

bool LuaHarvestableScript::loadClass(HarvestableScriptClass& record, const std::string& sScriptPath,
                                     const std::string& sClassName) {
  bool bPoseOk = true;
  const bool bLoaded = loadClassWith(record, sScriptPath, sClassName, [&](lua_State* L) {
    return readPoseWeightCount(L, sClassName, record, bPoseOk);
  });
  return bLoaded && bPoseOk;
}

bool LuaPlayerScript::loadClass(PlayerScriptClass& record, const std::string& sScriptPath,
                                const std::string& sClassName) {
  return loadClassWith(record, sScriptPath, sClassName, [](lua_State*) { return true; });
}

bool LuaToolScript::loadClass(ToolScriptClass& record, const std::string& sScriptPath,
                              const std::string& sClassName) {
  return loadClassWith(record, sScriptPath, sClassName, [](lua_State*) { return true; });
}

bool LuaUnitScript::loadClass(UnitScriptClass& record, const std::string& sScriptPath,
                              const std::string& sClassName) {
  return loadClassWith(record, sScriptPath, sClassName, [&](lua_State* L) {
    readClassField(L, sClassName, "isSaveObject", FieldType::Boolean, &record.bIsSaveObject);
    return true;
  });
}

// Expects the class table on top of the stack and leaves it there. The result tells whether a
// boolean was found, not its value: a field set to false returns true with uOut at 0.
bool readClassBooleanField(lua_State* L, const std::string& sClassName, const char* szField, uint8_t& uOut) {
  return readClassField(L, sClassName, szField, FieldType::Boolean, &uOut);
}
