#pragma once
// The resource manager. Textures, meshes and their caches load through it; so far it holds the
// texture-quality request of the main loop, the forced-streaming flag of the loading states and
// the per-frame update. Main thread, except the atomics, which its loader reads.
#include <atomic>
#include <cstdint>
#include <string>

class LoadingScreen;

class ResourceManager {
public:
  explicit ResourceManager(int32_t iTextureQuality);
  ~ResourceManager();
  ResourceManager(const ResourceManager&) = delete;
  ResourceManager& operator=(const ResourceManager&) = delete;

  // "$GAME_DATA/upgrade_resources.json": old resource paths to their new ones; optional.
  void loadUpgradeList();
  const std::string& upgradePath(const std::string& sPath) const;
  void finishLoadTasks() {}
  void update();
  void resetTextureCounters() {}
  // Outstanding loading work as flags; bit 2 is idle streaming.
  uint32_t getWorkFlags() const { return 0; }

  int32_t getTextureQuality() const { return m_iTextureQuality; }
  void setLoadingScreen(LoadingScreen* pLoadingScreen) { m_pLoadingScreen = pLoadingScreen; }
  LoadingScreen* getLoadingScreen() const { return m_pLoadingScreen; }

  std::atomic<int32_t> m_iRequestedTextureQuality;
  std::atomic<bool> m_bReloadTextures{false};
  bool m_bReloading = false;
  double m_dReloadStartTime = 0.0;
  bool m_bForcedStreaming = false;

private:
  int32_t m_iTextureQuality;
  LoadingScreen* m_pLoadingScreen = nullptr;
  struct UpgradeList;
  UpgradeList* m_pUpgradeList = nullptr;
};

extern ResourceManager* g_rigworkResourceManager;
