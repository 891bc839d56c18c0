// The player's key binding file (hand-edited, left by an older version) through the bindings
// loader, then every table it filled is asked as the input path would. Nothing may crash, read
// outside its buffers or allocate without bound.
#include "FuzzSupport.h"

#include "Boltvale/options/KeyBindings.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize > 0x40000) return 0;
  static fuzz::DataRoots roots;
  const std::string sPath = roots.write("USER_DATA/keybinds.json", pData, uSize);
  KeyBindings bindings(sPath);
  if (!bindings.load()) bindings.setDefaults();
  for (const auto& [sName, iAction] : bindings.m_mapActionIds) {
    int iModifiers = 0, iDirection = 0, iCounter = 0;
    bindings.findScrollBinding(iAction, iModifiers, iDirection, iCounter, 1);
    bindings.getActionName(iAction);
    bindings.getSeatedActionName(iAction);
  }
  return 0;
}
