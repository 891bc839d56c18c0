#pragma once
// The per-language texts of the inventory items (title and description by item uuid), reloaded
// when the language changes. So far the least of it: the language they were loaded for. Any
// thread may read under the lock.
#include <mutex>
#include <string>

class InventoryItemDescriptions {
public:
  InventoryItemDescriptions();
  ~InventoryItemDescriptions();
  InventoryItemDescriptions(const InventoryItemDescriptions&) = delete;
  InventoryItemDescriptions& operator=(const InventoryItemDescriptions&) = delete;

  void loadLanguage(const std::string& sLanguage);
  std::string getLanguage() const;

private:
  mutable std::mutex m_mutex;
  std::string m_sLanguage;
};

extern InventoryItemDescriptions* g_rigworkInventoryItemDescriptions;
