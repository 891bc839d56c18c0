// A content item's "description.json" as a workshop download or a mod folder brings it (of any
// kind, hand-edited, cut short, of the wrong types) through the content manager's item reader,
// then the item is removed again. Nothing may crash, read outside its buffers or allocate without
// bound.
#include "FuzzSupport.h"

#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <cstddef>
#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize) {
  fuzz::quietAsserts();
  if (uSize > 0x40000) return 0;
  static fuzz::DataRoots roots;
  static UgcManager s_contents("", "");
  const std::string sFolder = (roots.root() / "Workshop" / "item").string();
  roots.write("Workshop/item/description.json", pData, uSize);
  if (std::shared_ptr<UgcBase> pContent = s_contents.addContentItem(sFolder, 0)) {
    pContent->getDescriptionString("name");
    pContent->getDescriptionBool("allowAdd");
    s_contents.removeContent(pContent->getLocalId());
    s_contents.dispatchRemovedContent();
  }
  return 0;
}
