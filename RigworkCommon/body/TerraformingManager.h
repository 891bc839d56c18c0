#pragma once
// Changes of the ground that tools and scripts make, one entry per change. So far the least of it:
// entries are listed and removed. Main thread only.
#include <cstdint>

class TerraformingManager {
public:
  TerraformingManager();
  ~TerraformingManager();
  TerraformingManager(const TerraformingManager&) = delete;
  TerraformingManager& operator=(const TerraformingManager&) = delete;

  void removeAllEntries() { m_uEntries = 0; }
  uint32_t getEntryCount() const { return m_uEntries; }

private:
  uint32_t m_uEntries = 0;
};

extern TerraformingManager* g_rigworkTerraformingManager;
