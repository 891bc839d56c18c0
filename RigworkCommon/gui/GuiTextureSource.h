#pragma once
// Where the GUI's image files come from when a higher layer supplies them (the renderer loads them
// as FILE textures through the resource manager, sharing the texture cache). The program hands an
// implementation to the GUI system before it creates the platform; without one the GUI decodes
// the files itself. Main thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace gpu {
class Texture2D;
}

class GuiTextureSource {
public:
  struct Result {
    std::shared_ptr<gpu::Texture2D> pTexture; // drawn now (a placeholder while the image loads)
    int32_t iWidth = 0;
    int32_t iHeight = 0;
    // Set while the image is still loading: the real texture once it is there, else null. The GUI
    // asks each frame and swaps it in.
    std::function<std::shared_ptr<gpu::Texture2D>()> fnPending;
  };
  virtual ~GuiTextureSource() = default;
  virtual Result createTexture(const std::string& sFileName, const std::string& sTextureName) = 0;
  // The image file was rewritten: whatever the source keeps of it is read again, so that the next
  // createTexture of that file gives the new picture. False when it kept nothing of the file.
  virtual bool reloadFile(const std::string& /*sFileName*/) { return false; }
};
