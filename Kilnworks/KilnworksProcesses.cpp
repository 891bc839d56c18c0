/*
 * Binds each content process kind listed here to a function that creates its process class. The
 * runner's table is filled by this one call, so it has to come before the first process is run.
 */
#include "Kilnworks/KilnworksProcesses.h"

#include "Kilnworks/BlueprintIconProcess.h"
#include "Kilnworks/CacheProcess.h"
#include "Kilnworks/ContentProcess.h"
#include "Kilnworks/CustomizationIconProcess.h"
#include "Kilnworks/EntityIconProcesses.h"
#include "Kilnworks/PrefabIconProcess.h"
#include "Kilnworks/ShapeIconProcess.h"

// A new process class needs an entry here under its kind. The lambdas capture nothing and build a
// new object on each call, so no state passes from one process to the next through them.
void registerKilnworksProcesses() {
  // The return type is spelled out because make_unique yields a pointer to the derived class,
  // while the lambda has to return one to the interface.
  registerContentProcess(ContentProcessKind::Cache, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<CacheProcess>();
  });
  registerContentProcess(ContentProcessKind::AssetIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<AssetIconProcess>();
  });
  registerContentProcess(ContentProcessKind::HarvestableIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<HarvestableIconProcess>();
  });
  registerContentProcess(ContentProcessKind::NodeIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<NodeIconProcess>();
  });
  registerContentProcess(ContentProcessKind::VoxelMeshIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<VoxelMeshProcess>();
  });
  registerContentProcess(ContentProcessKind::BlueprintIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<BlueprintIconProcess>();
  });
  registerContentProcess(ContentProcessKind::PrefabIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<PrefabIconProcess>();
  });
  registerContentProcess(ContentProcessKind::CustomizationIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<CustomizationIconProcess>();
  });
  registerContentProcess(ContentProcessKind::ShapeIcons, []() -> std::unique_ptr<IContentProcess> {
    return std::make_unique<ShapeIconProcess>();
  });
}
