#include "scriptapi/ScriptApiAreaTrigger.h"

#include "body/PhysicsProxy.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"

namespace {

// The script type of an object inside a trigger, by its proxy kind; 0 for a kind scripts do not see.
int32_t scriptTypeOf(uint8_t uKind) {
  switch (PhysicsProxyType(uKind)) {
  case PhysicsProxyType::Body:
    return LuaUserdataTypeId::Body;
  case PhysicsProxyType::Lift:
    return LuaUserdataTypeId::Lift;
  case PhysicsProxyType::Character:
    return LuaUserdataTypeId::Character;
  case PhysicsProxyType::Harvestable:
    return LuaUserdataTypeId::Harvestable;
  case PhysicsProxyType::AreaTrigger:
    return LuaUserdataTypeId::AreaTrigger;
  default:
    return 0;
  }
}

} // namespace

namespace ScriptApi {

void writeAreaTriggerArguments(BitStream& stream, const AreaTrigger& trigger,
                               const std::vector<AreaTriggerContent>& vecObjects) {
  LuaObjectSerializer::writeHeader(stream);
  LuaObjectSerializer::writeWeakScriptRef(stream, trigger.m_iScriptRef, trigger.m_uScriptRefGeneration);
  LuaObjectSerializer::writeTableHeader(stream, uint32_t(vecObjects.size()), true);
  for (const AreaTriggerContent& object : vecObjects) {
    const int32_t iTypeId = scriptTypeOf(object.first);
    if (iTypeId == 0) {
      RW_LOG_ERROR("An AreaTrigger is colliding with an unsupported type!");
      LuaObjectSerializer::writeNil(stream);
      continue;
    }
    LuaObjectSerializer::writeUserdataHeader(stream, iTypeId);
    stream.Write<int32_t>(object.second);
  }
}

void queueAreaTriggerCallback(const AreaTrigger& trigger, AreaTriggerEvent /*eEvent*/,
                              const AreaTriggerBinding& binding,
                              const std::vector<AreaTriggerContent>& vecObjects) {
  if (!g_rigworkLuaManager) return;
  BitStream stream;
  writeAreaTriggerArguments(stream, trigger, vecObjects);
  g_rigworkLuaManager->pushGenericCallback(binding.sMethod, binding.iScriptRef, stream.GetNumberOfBytesUsed(),
                                           stream.GetData(), SharedCore::isServer());
}

} // namespace ScriptApi
