#pragma once
// Facts about the machine that the graphics presets and their signature depend on. The renderer
// installs a video-memory source once its device exists and removes it when the device goes; until
// then there is no device and the video memory counts as 0 (as software renderers report).
#include <cstdint>
#include <functional>

namespace HardwareInfo {

using VideoMemorySource = std::function<uint64_t()>;

// An empty source means no graphics device.
void setVideoMemorySource(VideoMemorySource source);
bool hasGraphicsDevice();
// Dedicated video memory in bytes; 0 without a device or when the driver does not say.
uint64_t getDedicatedVideoMemory();
// Worker threads the machine offers (at least 1).
uint32_t getProcessorCount();

} // namespace HardwareInfo
