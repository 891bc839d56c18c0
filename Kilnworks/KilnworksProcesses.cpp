#include "Kilnworks/KilnworksProcesses.h"

#include "Kilnworks/CacheProcess.h"
#include "Kilnworks/ContentProcess.h"
#include "Kilnworks/ShapeIconProcess.h"

void registerKilnworksProcesses() {
  registerContentProcess(ContentProcessKind::Cache, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<CacheProcess>();
  });
  registerContentProcess(ContentProcessKind::ShapeIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<ShapeIconProcess>();
  });
}
