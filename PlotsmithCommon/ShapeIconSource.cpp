/*
 * Installs two lookups in the GUI helpers: one turns an item id into icon set flags and a content
 * id, the other turns a content id into the name of its icon set. Both check their manager on each
 * call, so registration may come before the managers exist.
 */
#include "PlotsmithCommon/ShapeIconSource.h"

#include "gui/GuiHelpersCommon.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/ContentIconSet.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <memory>
#include <string>

namespace plotsmith {

namespace {

// The icon set flag of a data root: the game's, the challenge's and survival's own data, or a
// content's folder.
uint32_t iconFlagsOfRoot(uint32_t uRoot) {
  // The lowest set bit wins: 0x3 gives 0x01. The last case changes value, 0x8 becoming 0x20, so
  // the root flags cannot be passed on as they are.
  if (uRoot & 0x1) return 0x01;
  if (uRoot & 0x2) return 0x02;
  if (uRoot & 0x4) return 0x04;
  if (uRoot & 0x8) return 0x20;
  return 0;
}

} // namespace

void registerShapeIconSource() {
  GuiHelpersCommon::ItemIconSource source;
  source.fnFindItem = [](const Uuid& item, uint32_t& uFlags, Uuid& contentUuid) {
    const ShapeDefinition* pShape =
        g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(item) : nullptr;
    if (pShape == nullptr) return false;
    uFlags = iconFlagsOfRoot(pShape->m_uDataRootFlags);
    contentUuid = pShape->m_contentUuid;
    loadBuiltInIconSet(uFlags);
    // A shape whose root has none of the four bits counts as not found.
    return uFlags != 0;
  };
  source.fnContentIconSet = [](const Uuid& contentUuid) {
    UgcIdPair pair;
    pair.m_localId = contentUuid;
    const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager != nullptr && !contentUuid.isNil()
                                                  ? g_rigworkUgcManager->getContent(pair)
                                                  : nullptr;
    // An empty name stands for a nil id, a missing manager or unknown content.
    if (!pContent) return std::string();
    pContent->loadIconSet();
    return pContent->getIconSetName();
  };
  GuiHelpersCommon::setItemIconSource(std::move(source));
}

bool hasShapeIconSource() { return static_cast<bool>(GuiHelpersCommon::getItemIconSource().fnFindItem); }

} // namespace plotsmith
