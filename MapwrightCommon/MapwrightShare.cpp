// Sharing the open world to the workshop: the world must be saved and belong to a world content
// whose world file exists, and every content it depends on must have been shared before; after a
// yes the world is drawn from above into "WorldWorkshopIcon.jpg" in the temporary folder and the
// content is published with that picture, the progress shown until the workshop holds it.
#include "MapwrightCommon/EditorWorld.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/WorldData.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "renderer/IconGenerator.h"
#include "renderer/RenderStateManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcContentKinds.h"
#include "ugc/UgcManager.h"

#include <filesystem>

namespace mw {

namespace {

constexpr const char* kWorkshopIconName = "WorldWorkshopIcon.jpg";

void postMessage(const std::string& sTitle, const std::string& sText) {
  if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->postMessage(sTitle, sText, false, nullptr);
}

// A world content is valid when its world file is there.
bool isValidWorld(const UgcBase& content) {
  if (content.m_uKind != UgcContentType::World) return false;
  const std::string& sWorld = static_cast<const UgcWorld&>(content).getWorldPath();
  std::error_code error;
  return !sWorld.empty() && std::filesystem::is_regular_file(DirectoryManager::resolvePath(sWorld), error);
}

} // namespace

void MapwrightInterface::shareWorld() {
  EditorWorld* pWorld = m_editor.getEditorWorld();
  if (pWorld == nullptr) return;
  if (pWorld->hasUnsavedChanges() || pWorld->getWorldPath().empty()) {
    postMessage("#{MAPWRIGHT_WORLD_UNSAVED}", "Save the world before publishing.");
    return;
  }
  const std::shared_ptr<UgcBase> pContent =
      g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->getContent(pWorld->getWorldId()) : nullptr;
  if (!pContent) {
    postMessage("#{ERRMSG_TITLE_WARNING}", "Error sharing world");
    return;
  }
  if (!isValidWorld(*pContent)) {
    postMessage("#{ERRMSG_TITLE_WARNING}", "Failed to validate");
    return;
  }
  std::vector<UgcIdPair> vecDependencies = pContent->getDependencies();
  if (g_rigworkUgcManager->completeIdPairs(vecDependencies)) pContent->setDependencies(vecDependencies);
  for (const UgcIdPair& dependency : pContent->getDependencies()) {
    if (dependency.m_uFileId != 0) continue;
    const std::shared_ptr<UgcBase> pDependency = g_rigworkUgcManager->getContent(dependency);
    const std::string sName = pDependency ? pDependency->getDescriptionString("name") : std::string();
    postMessage("#{ERRMSG_TITLE_WARNING}", "This world uses content from " + sName +
                                               " which has not been uploaded.\nPlease upload " + sName +
                                               " before sharing this world with the community");
    return;
  }
  if (g_rigworkSteamWorkshopManager == nullptr) {
    postMessage("#{ERRMSG_TITLE_WARNING}", "Error sharing world");
    return;
  }
  // The item the content's description names is published over only when it is this content's
  // own; another content's item is left alone.
  bool bOwn = false;
  const uint64_t uItem = g_rigworkSteamWorkshopManager->findPublishedItem(*pContent, bOwn);
  if (uItem != 0 && !bOwn) {
    RW_LOG_WARNING("The world '", pContent->getDescriptionString("name"), "' names workshop item ", uItem,
                   ", which another content was shared as; nothing is shared");
    postMessage("#{ERRMSG_TITLE_WARNING}", "Error sharing world");
    return;
  }
  confirmShare(pContent);
}

void MapwrightInterface::confirmShare(const std::shared_ptr<UgcBase>& pContent) {
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postYesNo(
      "#{MENU_YN_TITLE_ARE_YOU_SURE}", "#{MENU_YN_MESSAGE_SHARE_WORLD}",
      [this, pContent] { uploadWorld(pContent); }, [] {});
}

void MapwrightInterface::uploadWorld(const std::shared_ptr<UgcBase>& pContent) {
  EditorWorld* pWorld = m_editor.getEditorWorld();
  if (!pContent || pWorld == nullptr || pWorld->getWorldData() == nullptr ||
      g_rigworkSteamWorkshopManager == nullptr)
    return;
  const std::string sPath = g_sTempPath + "/" + kWorkshopIconName;
  const std::string sKeyPath = DirectoryManager::replacePathWithKey(sPath, true);
  const WorldData& data = *pWorld->getWorldData();
  std::error_code error;
  std::filesystem::create_directories(g_sTempPath, error);
  std::filesystem::remove(sPath, error);
  // The picture is the world seen whole at 1920 x 1080; without a renderer the world goes without one.
  if (g_rigworkRenderStateManager != nullptr && !sKeyPath.empty()) {
    IconGenerator generator;
    generator.createWorldIcon(sKeyPath, uint32_t(data.m_endCell.x - data.m_minCell.x),
                              uint32_t(data.m_endCell.y - data.m_minCell.y), false);
  }
  const std::string sImage = std::filesystem::is_regular_file(sPath, error) ? sPath : std::string();
  bool bOwn = false;
  const uint64_t uUpdate = g_rigworkSteamWorkshopManager->findPublishedItem(*pContent, bOwn);
  const uint64_t uHandle = g_rigworkSteamWorkshopManager->publishItem(*pContent, pContent->getDescription(),
                                                                      bOwn ? uUpdate : 0, sImage);
  if (uHandle == 0) {
    postMessage("#{ERRMSG_TITLE_WARNING}", "Error sharing world");
    return;
  }
  RW_LOG(UTILS::LogFlag::UGC, "Sharing the world '", pContent->getDescriptionString("name"),
         "' as workshop item ", uHandle);
  if (g_rigworkPopUpManager == nullptr) return;
  g_rigworkPopUpManager->postLoadingBar("#{STEAM_WORKSHOP_UPLOADING}", "",
                                        [uHandle](uint64_t& uTotal, uint64_t& uDone, std::string&) {
                                          if (g_rigworkSteamWorkshopManager == nullptr) return false;
                                          const SteamWorkshopManager::DownloadState state =
                                              g_rigworkSteamWorkshopManager->getPublishState(uHandle);
                                          uTotal = 100;
                                          uDone = uint64_t(state.fPercent);
                                          return state.uCode == SteamWorkshopManager::Downloading;
                                        });
}

} // namespace mw
