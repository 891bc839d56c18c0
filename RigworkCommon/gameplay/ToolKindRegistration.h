#pragma once
// The one way a built-in kind of tool is made on this machine: every tool whose definition names
// the kind gets a new T through the tracked allocation (a failure is logged there and leaves the
// tool without an implementation). Main thread, once the tool sets are read.
#include "core/memory/MemoryManager.h"
#include "gameplay/IToolImpl.h"
#include "gameplay/ToolManagerBase.h"

#include <cstddef>
#include <memory>
#include <string_view>

template <class T> size_t registerBuiltInToolKind(ToolManagerBase& tools, std::string_view kind) {
  return tools.registerKindFactory(kind, []() -> std::shared_ptr<IToolImpl> {
    T* pTool = MemoryManager::allocateSingle<T>(__FILE__, __LINE__);
    return pTool != nullptr ? std::shared_ptr<IToolImpl>(pTool) : nullptr;
  });
}
