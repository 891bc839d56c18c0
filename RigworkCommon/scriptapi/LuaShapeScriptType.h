#pragma once
// The script type of scripted parts (class id 1): the set-up of a new instance table and the
// lookups. The object id is the part's controller id.
#include <cstdint>

class LuaManager;
struct LuaScriptType;

namespace LuaShapeScript {
// Sets self.interactable, shape, network, storage (host), data and params. False when there is no
// such controller or it is not a script controller.
bool setup(LuaManager& manager, int32_t iControllerId, int32_t iScriptRef, int32_t iInstanceNumber);
// -1 when there is no such script controller.
int32_t getScriptRef(int32_t iControllerId);
// The world of the body that carries the part; 0xfffe (no world) when it has none.
uint16_t getWorldId(int32_t iControllerId, uint16_t uDefault);
const LuaScriptType& scriptType();
} // namespace LuaShapeScript
