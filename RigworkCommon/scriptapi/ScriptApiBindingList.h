#pragma once
// A kind's bindings listed once: each function stands in the kind's metatable (a method), in its
// namespace (where it takes the object as argument 1), or in both. The two registration lists
// come out of the one list, so a function that both hold is named and bound in one place.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ScriptApi {

enum class BindingPlace : uint8_t { Method = 1, Namespace = 2, Both = 3 };

struct KindBinding {
  const char* szName;
  lua_CFunction fn;
  BindingPlace ePlace;
};

// The registration list (ending with the empty pair) of the bindings that stand in ePlace.
template <size_t N>
std::vector<luaL_Reg> bindingsIn(const KindBinding (&arrBindings)[N], BindingPlace ePlace) {
  std::vector<luaL_Reg> vecList;
  vecList.reserve(N + 1);
  for (const KindBinding& binding : arrBindings)
    if ((uint8_t(binding.ePlace) & uint8_t(ePlace)) != 0) vecList.push_back({binding.szName, binding.fn});
  vecList.push_back({nullptr, nullptr});
  return vecList;
}

} // namespace ScriptApi
