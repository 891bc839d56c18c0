// The GUI layer's item lookups, filled at start-up: which content an item comes from (its icon
// set), its title, the picture the item windows draw of it, and the content a shape's uuid names
// in the "INVALID_SHAPE_ID" message.
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/ItemIcons.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/PopUpManager.h"
#include "network/GameInfo.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "ugc/ContentIconSet.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

namespace {

// The icon set flag of a data root: the game's, the challenge's and survival's own data, or a
// content's folder.
uint32_t iconFlagsOfRoot(uint32_t uRoot) {
  if (uRoot & 0x1) return 0x01;
  if (uRoot & 0x2) return 0x02;
  if (uRoot & 0x4) return 0x04;
  if (uRoot & 0x8) return 0x20;
  return 0;
}

} // namespace

std::string shapeContentName(const std::string& sShapeUuid) {
  Uuid shape;
  if (!Uuid::tryParse(sShapeUuid, shape)) shape = Uuid();
  if (g_rigworkShapeManager == nullptr || g_rigworkUgcManager == nullptr) return std::string();
  const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(shape);
  UgcIdPair content;
  content.m_localId = pShape != nullptr ? pShape->m_contentUuid : Uuid();
  const std::shared_ptr<UgcBase> pContent =
      content.m_localId.isNil() ? nullptr : g_rigworkUgcManager->getContent(content);
  return pContent ? pContent->getDescriptionString("name") : std::string();
}

void registerItemIconServices() {
  GuiHelpersCommon::ItemIconSource source;
  source.fnFindItem = [](const Uuid& item, uint32_t& uFlags, Uuid& contentUuid) {
    if (g_rigworkShapeManager != nullptr)
      if (const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(item)) {
        uFlags = iconFlagsOfRoot(pShape->m_uDataRootFlags);
        contentUuid = pShape->m_contentUuid;
        // A data root's icon atlas is read the first time one of its items shows its icon.
        loadBuiltInIconSet(uFlags);
        return uFlags != 0;
      }
    if (g_rigworkToolManager != nullptr)
      if (const ToolDefinition* pTool = g_rigworkToolManager->findToolDefinition(item)) {
        uFlags = iconFlagsOfRoot(pTool->uRoot);
        contentUuid = pTool->contentUuid;
        loadBuiltInIconSet(uFlags);
        return uFlags != 0;
      }
    return false;
  };
  source.fnContentIconSet = [](const Uuid& contentUuid) {
    UgcIdPair pair;
    pair.m_localId = contentUuid;
    const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager != nullptr && !contentUuid.isNil()
                                                  ? g_rigworkUgcManager->getContent(pair)
                                                  : nullptr;
    if (!pContent) return std::string();
    // A content's icon set is read the first time one of its items shows its icon.
    pContent->loadIconSet();
    return pContent->getIconSetName();
  };
  source.fnItemTitle = [](const Uuid& item) { return itemTitle(item); };
  source.fnItemTexture = [](const Uuid& item) {
    return ShapeGridGui::iconSource() ? ShapeGridGui::iconSource()(item) : std::string();
  };
  GuiHelpersCommon::setItemIconSource(std::move(source));
  PopUpManager::setShapeContentNameLookup(shapeContentName);
}
