// Effect set files as a mod ships them (hand-edited, cut short, of the wrong types) through the
// effect manager's set reader into its definitions, parameters, curves, parts and conditions; the
// same bytes are read once more as the mod's effect set list. Nothing may crash, read outside its
// buffers, hang or allocate without bound.
#include "FuzzSupport.h"

#include "effect/EffectManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize > 0x40000) return 0;
  static fuzz::DataRoots roots;
  const std::string sPath = roots.write("Mod/Effects/Database/EffectSets/fuzzed.json", pData, uSize);
  const std::string sContent = std::string("$CONTENT_") + fuzz::DataRoots::kContentUuid;
  EffectManager effects;
  effects.loadEffectSetFile(sContent + "/Effects/Database/EffectSets/fuzzed.json", true, 0);
  effects.loadEffectSetList(sContent + "/Effects/Database/EffectSets/fuzzed.json", "Mod");
  (void)sPath;
  return 0;
}
