/*
 * Answers from one replaceable callback and the standard library; the callback runs anew on each
 * memory query.
 */
#include "core/HardwareInfo.h"

#include <thread>
#include <utility>

namespace HardwareInfo {
namespace {
VideoMemorySource s_videoMemorySource;
}

void setVideoMemorySource(VideoMemorySource source) { s_videoMemorySource = std::move(source); }

bool hasGraphicsDevice() { return static_cast<bool>(s_videoMemorySource); }

uint64_t getDedicatedVideoMemory() { return s_videoMemorySource ? s_videoMemorySource() : 0; }

uint32_t getProcessorCount() {
  const unsigned uCount = std::thread::hardware_concurrency();
  // The standard lets hardware_concurrency return 0 when the count is unknown.
  return uCount == 0 ? 1u : static_cast<uint32_t>(uCount);
}

} // namespace HardwareInfo
