#pragma once
// The GUI's platform started over a graphics device: image files through the resource manager
// (the texture source, made here once and outliving the GUI), the layout resolution picked from a
// size and centred in the view, then the toolkit's platform over the view. Used by every program
// that draws a GUI. Main thread.
#include <cstdint>
#include <memory>

class CreateTextureCallback;
class GuiSystemManager;
namespace gpu {
class Device;
}

// False, after the error line "Failed to create the GUI", when the platform cannot be created.
// A null device starts the GUI without images (tests without a window).
bool startGuiPlatform(GuiSystemManager& gui, gpu::Device* pDevice,
                      std::unique_ptr<CreateTextureCallback>& pTextureSource, uint32_t uViewWidth,
                      uint32_t uViewHeight, uint32_t uPickWidth, uint32_t uPickHeight);
