/*
 * Keeps one maker function per process kind in a table and drives a process through init, process
 * and finish. Start-up code fills the table; the runner that takes a kind looks up the maker,
 * builds the process and hands it to the runner that takes an object.
 */
#include "Kilnworks/ContentProcess.h"

#include "core/Log.h"

#include <array>

namespace {

// Counted from the last enumerator, so a kind added after Cache would index past the table unless
// this line changes too.
constexpr size_t kKindCount = size_t(ContentProcessKind::Cache) + 1;

// The function-local static is built on first use, so a maker registered during another file's
// static initialisation finds the table ready, with null in the unfilled slots.
std::array<ContentProcessMaker, kKindCount>& makers() {
  static std::array<ContentProcessMaker, kKindCount> s_arrMakers{};
  return s_arrMakers;
}

} // namespace

const char* contentProcessName(ContentProcessKind eKind) {
  switch (eKind) {
  case ContentProcessKind::AssetIcons:
    return "AssetIconProcess";
  case ContentProcessKind::HarvestableIcons:
    return "HarvestableIconProcess";
  case ContentProcessKind::NodeIcons:
    return "NodeIconProcess";
  case ContentProcessKind::VoxelMeshIcons:
    return "VoxelMeshProcess";
  case ContentProcessKind::BlueprintIcons:
    return "BlueprintIconProcess";
  case ContentProcessKind::PrefabIcons:
    return "PrefabIconProcess";
  case ContentProcessKind::ShapeIcons:
    return "ShapeIconProcess";
  case ContentProcessKind::CustomizationIcons:
    return "CustomizationIconProcess";
  case ContentProcessKind::Cache:
    return "CacheProcess";
  }
  return "";
}

void registerContentProcess(ContentProcessKind eKind, ContentProcessMaker fnMake) {
  makers()[size_t(eKind)] = fnMake;
}

std::unique_ptr<IContentProcess> makeContentProcess(ContentProcessKind eKind) {
  const ContentProcessMaker fnMake = makers()[size_t(eKind)];
  return fnMake != nullptr ? fnMake() : nullptr;
}

ProcessRunResult runProcess(IContentProcess& process, const std::string& sPath,
                            const std::string& sArgument) {
  ProcessRunResult result;
  result.bMade = true;
  result.bStarted = process.init(sPath);
  if (result.bStarted) process.process(sArgument);
  process.finish();
  // Read after finish, so that failures counted there are included.
  result.uFailures = process.getFailureCount();
  result.bRefused = process.hasRefusedWork();
  return result;
}

ProcessRunResult runProcess(ContentProcessKind eKind, const std::string& sPath,
                            const std::string& sArgument) {
  std::unique_ptr<IContentProcess> pProcess = makeContentProcess(eKind);
  if (!pProcess) {
    RW_LOG_ERROR("Kilnworks cannot make the ", contentProcessName(eKind),
                 " in this build; its work is skipped");
    return {};
  }
  return runProcess(*pProcess, sPath, sArgument);
}
