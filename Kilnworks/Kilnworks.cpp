/*
 * Turns the parsed options into content processes and runs them one after another on the calling
 * thread. run picks the first matching work and hands each process to runPlanned, which adds its
 * failures and refusals to this object's totals. The icon processes reach back through
 * g_rigworkKilnworks: they copy the icon options from it and report their progress through frame.
 * The options must therefore be stored before the first process is created, as run does.
 */
#include "Kilnworks/Kilnworks.h"

#include "Kilnworks/ItemIconUtil.h"
#include "bootstrap/CommandLineUtil.h"
#include "bootstrap/RigworkBootstrap.h"
#include "core/Log.h"
#include "core/RigworkException.h"
#include "core/memory/FrameAllocator.h"
#include "editor/DataLibrary.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "platform/window/Window.h"
#include "renderer/Renderer.h"
#include "renderer/dx11/d3d11_device.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <cstdlib>
#include <ctime>
#include <thread>

Kilnworks* g_rigworkKilnworks = nullptr;

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

std::string optionText(const cxxopts::ParseResult& result, const char* szName) {
  return CommandLineUtil::cleanPathArgument(result[szName].as<std::string>());
}

} // namespace

Kilnworks::Kilnworks(RigworkBootstrap* pBootstrap)
    : m_pBootstrap(pBootstrap), m_lastFrameTime(std::chrono::steady_clock::now()) {
  g_rigworkKilnworks = this;
}

Kilnworks::~Kilnworks() {
  // A newer object may have taken the global over, and its pointer must outlast this one's
  // destruction.
  if (g_rigworkKilnworks == this) g_rigworkKilnworks = nullptr;
}

// The elapsed time includes the work on the item, not just the drawing. At 10 ms elapsed 6.67 ms
// remain, cut down to 6; at 20 ms the result is 0, so it is never negative.
int64_t Kilnworks::paceSleepMilliseconds(double fElapsedSeconds) {
  if (fElapsedSeconds >= kFrameSeconds) return 0;
  return int64_t(1000.0 / 60.0 - fElapsedSeconds * 1000.0);
}

// Failures add up and a refusal sticks, but neither stops the processes planned after this one. An
// empty m_fnRunner means the real runProcess.
void Kilnworks::runPlanned(const PlannedProcess& planned) {
  const ProcessRunResult result =
      m_fnRunner ? m_fnRunner(planned) : runProcess(planned.eKind, planned.sPath, planned.sArgument);
  m_uFailures += result.uFailures;
  if (result.bRefused) m_bRefused = true;
}

bool Kilnworks::run(const cxxopts::ParseResult& result) {
  m_lastFrameTime = std::chrono::steady_clock::now();
  m_bHighRes = result.count("highres") > 0;
  m_bDontOverwriteIcons = result.count("dont-overwrite-icons") > 0;
  // The order of the tests decides when several options are given: atlas, ugc, customization, the
  // single kinds, cache, then the built-in shape icons. With --prefab and --cache only prefab
  // icons are made; --cache joins other work only under --ugc. Refused work can still return true,
  // so a caller needs hasRefusedWork as well.
  if (result.count("create-atlas") > 0) {
    if (result.count("input") == 0) {
      RW_LOG_ERROR("Missing --input folder argument");
      m_bRefused = true;
    } else if (result.count("output") == 0) {
      RW_LOG_ERROR("Missing --output path argument");
      m_bRefused = true;
    } else {
      size_t uFailures = 0;
      frame("Creating Icon Atlas", optionText(result, "input"), 0, 1);
      m_bRefused = !ItemIconUtil::createAtlasFromFolder(optionText(result, "input"),
                                                        optionText(result, "output"), uFailures);
      m_uFailures += uFailures;
      frame("Creating Icon Atlas", optionText(result, "output"), 1, 1);
    }
    return true;
  }
  if (result.count("ugc") > 0) return runUgc(result);
  if (result.count("customization") > 0) {
    if (result.count("output") == 0) {
      RW_LOG_ERROR("Missing --output path argument");
      m_bRefused = true;
    } else {
      runPlanned({ContentProcessKind::CustomizationIcons, optionText(result, "output"), ""});
    }
    return true;
  }
  // The first option found in this order ends the run: --asset with --node makes asset icons only.
  // The empty path passed on stands for the built-in data, as in PrefabIconProcess::init.
  static constexpr std::pair<const char*, ContentProcessKind> kSingleKinds[] = {
      {"prefab", ContentProcessKind::PrefabIcons},
      {"blueprint", ContentProcessKind::BlueprintIcons},
      {"asset", ContentProcessKind::AssetIcons},
      {"node", ContentProcessKind::NodeIcons},
      {"harvestable", ContentProcessKind::HarvestableIcons},
      {"voxelmesh", ContentProcessKind::VoxelMeshIcons}};
  for (const auto& [szOption, eKind] : kSingleKinds)
    if (result.count(szOption) > 0) {
      runPlanned({eKind, "", ""});
      return true;
    }
  // The caches of the built-in data, which the game reads at every start.
  if (result.count("cache") > 0) {
    runPlanned({ContentProcessKind::Cache, "", ""});
    return true;
  }
  // One process per root, because ShapeIconProcess derives a single icon set from its path. The
  // argument names the atlas and is part of the stage title, so each root gets a progress bar of
  // its own.
  runPlanned({ContentProcessKind::ShapeIcons, "$GAME_DATA", "IconMap"});
  runPlanned({ContentProcessKind::ShapeIcons, "$CHALLENGE_DATA", "IconMapChallenge"});
  runPlanned({ContentProcessKind::ShapeIcons, "$SURVIVAL_DATA", "IconMapSurvival"});
  return true;
}

bool Kilnworks::runUgc(const cxxopts::ParseResult& result) {
  UTILS::logText("Setting up UGC manager..", UTILS::LogColour::Progress, UTILS::LogFlag::Default);
  if (g_rigworkUgcManager == nullptr) return true;
  const std::string sFolder = optionText(result, "ugc");
  const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->addContentItem(sFolder, 0);
  if (!pContent) {
    // The program ends right after this run, so the message goes to the log rather than a pop-up
    // that no frame would draw.
    RW_LOG_ERROR("Could not find user content: '", sFolder, "'");
    m_bRefused = true;
    return false;
  }
  const bool bCache = result.count("cache") > 0;
  std::vector<PlannedProcess> vecPlan;
  // The kind of content decides the plan, and the list order is the run order. A kind not listed
  // leaves the plan empty, and then --cache adds nothing either; otherwise the cache comes last,
  // after the icons.
  switch (pContent->m_uKind) {
  case UgcContentType::BlocksAndPartsMod:
    vecPlan = {{ContentProcessKind::ShapeIcons, sFolder, "IconMap"}};
    break;
  case UgcContentType::TerrainAssetsMod:
    vecPlan = {{ContentProcessKind::AssetIcons, sFolder, ""},
               {ContentProcessKind::HarvestableIcons, sFolder, ""}};
    break;
  case UgcContentType::CustomGameMod:
    vecPlan = {{ContentProcessKind::AssetIcons, sFolder, ""},
               {ContentProcessKind::HarvestableIcons, sFolder, ""},
               {ContentProcessKind::NodeIcons, sFolder, ""},
               {ContentProcessKind::PrefabIcons, sFolder, ""},
               {ContentProcessKind::BlueprintIcons, sFolder, ""},
               {ContentProcessKind::ShapeIcons, sFolder, "IconMap"}};
    break;
  default:
    break;
  }
  if (bCache && !vecPlan.empty()) vecPlan.push_back({ContentProcessKind::Cache, sFolder, ""});
  for (const PlannedProcess& planned : vecPlan)
    runPlanned(planned);
  return true;
}

void Kilnworks::setContentRoots(bool bBuiltInRoots, bool bUserContentRoots) {
  DataLibrary* pLibrary = m_pBootstrap != nullptr ? m_pBootstrap->getDataLibrary() : nullptr;
  // The first call that finds a library settles the roots, and later calls change nothing. A call
  // without a library does not use up that one chance.
  if (pLibrary == nullptr || m_bContentRootsSet) return;
  m_bContentRootsSet = true;
  std::vector<std::string> vecRoots;
  if (bBuiltInRoots) vecRoots = {"$GAME_DATA", "$CHALLENGE_DATA", "$SURVIVAL_DATA"};
  // Only the first active custom game contributes its folders; the loop ends there even if both of
  // them are empty.
  if (bUserContentRoots && g_rigworkUgcManager != nullptr)
    for (const std::shared_ptr<UgcBase>& pContent : g_rigworkUgcManager->getActiveContents())
      if (pContent && pContent->m_uKind == UgcContentType::CustomGameMod) {
        if (!pContent->m_sBlueprintsFolder.empty()) vecRoots.push_back(pContent->m_sBlueprintsFolder);
        if (!pContent->m_sPrefabsFolder.empty()) vecRoots.push_back(pContent->m_sPrefabsFolder);
        break;
      }
  pLibrary->loadAsync(vecRoots);
}

void Kilnworks::frame(const std::string& sTitle, const std::string& sDetail, uint64_t uIndex,
                      uint64_t uCount) {
  // Stored before the title is compared, because the pop-up's callback reads these members and not
  // copies: later frames of the same stage move the bar without posting a new one. The callback
  // holds a plain this, so it may be called only while this object lives.
  m_sDetail = sDetail;
  m_uIndex = uIndex;
  m_uCount = uCount;
  if (sTitle != m_sLastTitle) {
    UTILS::logText("-----------------------" + sTitle + "-----------------------", 13,
                   UTILS::LogFlag::Default);
    if (g_rigworkPopUpManager != nullptr)
      g_rigworkPopUpManager->postLoadingBar(
          sTitle, sDetail, [this, sTitle](uint64_t& uTotal, uint64_t& uCurrent, std::string& sText) {
            uTotal = m_uCount;
            uCurrent = m_uIndex;
            sText = m_sDetail;
            return sTitle == m_sLastTitle;
          });
    // From here on the former stage's callback returns false, as its captured title no longer
    // matches.
    m_sLastTitle = sTitle;
  }
  drawFrame();
  FrameAllocator::resetAll();
  std::this_thread::yield();
  const auto now = std::chrono::steady_clock::now();
  const int64_t iSleep = paceSleepMilliseconds(std::chrono::duration<double>(now - m_lastFrameTime).count());
  if (iSleep > 0) std::this_thread::sleep_for(std::chrono::milliseconds(iSleep));
  // Taken after the sleep, so that the sleep does not count as work of the next frame.
  m_lastFrameTime = std::chrono::steady_clock::now();
}

void Kilnworks::drawFrame() {
  ToolWindowRecord* pWindow = m_pBootstrap != nullptr ? m_pBootstrap->getWindow() : nullptr;
  if (pWindow == nullptr || !pWindow->pWindow) return;
  // Messages are pumped before the device is looked up, so the window is served even when there is
  // nothing to draw with.
  if (!pWindow->pWindow->pumpMessages()) {
    // Closing the window ends the work at once: what was written so far stays.
    UTILS::logText("Kilnworks was closed while working", UTILS::LogColour::Warning, UTILS::LogFlag::Default);
    std::exit(-1);
  }
  rend::Renderer* pRenderer = m_pBootstrap->getRenderer();
  rend::D3D11Device* pDevice = pRenderer != nullptr ? pRenderer->getDevice() : nullptr;
  if (pDevice == nullptr) return;
  pDevice->bindBackBuffer();
  pRenderer->setViewport(0.0f, 0.0f, float(pWindow->iClientWidth), float(pWindow->iClientHeight));
  GuiSystemManager* pGui = m_pBootstrap->getGuiSystemManager();
  if (pGui != nullptr && pGui->isCreated()) pGui->render();
  m_pBootstrap->present();
  // Counts presented frames only; calls that returned earlier are not in it.
  ++m_uFrames;
  pRenderer->setViewport(0.0f, 0.0f, float(pWindow->iClientWidth), float(pWindow->iClientHeight));
  if (g_rigworkPopUpManager != nullptr) g_rigworkPopUpManager->update();
}
