#pragma once
// The view renderer of the tile editor's camera window: while open it holds a cutscene preview
// listed with the render state manager, sets its camera every frame (the window's own camera, or the selected
// camera entity's angle and planes), mirrors the window's visibility into it, outlines the preview's view
// with the debug drawer while shown, and hands out the preview's result texture to show. At most
// one preview per window: opening an open window or closing a closed one is reported and changes
// nothing. Main thread.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>

class CutscenePreviewRenderer;
class TextureResource;

namespace plotsmith {

class CameraViewRenderer {
public:
  // The camera of one frame: where it stands and looks, and its vertical angle and planes.
  struct View {
    Vec3 position{0.0f};
    Quat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    float fFov = 60.0f;
    float fNear = 0.01f;
    float fFar = 1000.0f;
  };

  CameraViewRenderer();
  ~CameraViewRenderer();
  CameraViewRenderer(const CameraViewRenderer&) = delete;
  CameraViewRenderer& operator=(const CameraViewRenderer&) = delete;

  // Makes the preview at the window's size and lists it with the render state manager.
  void open(uint32_t uWidth, uint32_t uHeight);
  // Takes the preview out of the list and destroys it.
  void close();
  // Once a frame, before the render state manager's frame.
  void update(const View& view, bool bVisible);
  // The size the window now has (the preview's targets follow it).
  void resize(uint32_t uWidth, uint32_t uHeight);

  bool isOpen() const { return m_pRenderer != nullptr; }
  TextureResource* getResultTexture() const;
  const CutscenePreviewRenderer* getRenderer() const { return m_pRenderer.get(); }

private:
  std::unique_ptr<CutscenePreviewRenderer> m_pRenderer;
};

} // namespace plotsmith
