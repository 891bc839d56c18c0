#pragma once
// Thick 3D line segments with one material, drawn as one instanced renderable: each segment is one
// 28-byte instance record in a growable instance buffer, and "CB_LINE" carries the line style.
// Filled and submitted every frame by its owner; main thread.
#include <cstdint>
#include <string>
#include <vector>

class BufferResource;
namespace rend {
class Renderable;
}
using Renderable = rend::Renderable;
class TextureResource;

class LineBatch {
public:
  // The instance layout of the line material.
  struct Line {
    float m_arrStart[3];
    float m_arrEnd[3];
    uint32_t m_uValue; // read by the line material
  };
  static_assert(sizeof(Line) == 28, "line records are 28 bytes");

  // Records are never held or drawn past 128 MiB.
  static constexpr uint64_t s_uMaxBytes = 134217728;
  static constexpr uint64_t s_uMaxLines = s_uMaxBytes / sizeof(Line);
  static constexpr uint64_t s_uInitialCapacity = 64;

  LineBatch() = default;
  ~LineBatch();
  LineBatch(const LineBatch&) = delete;
  LineBatch& operator=(const LineBatch&) = delete;

  // The buffers, the material of the line category by name and the hidden renderable.
  void create(const std::string& sMaterial, uint64_t uMask, TextureResource* pTexture, float fLineWidth,
              float fStyle);
  // Dropped once the batch holds as many lines as fit in 128 MiB.
  void addLine(const Line& line);
  // Uploads the lines and shows the batch; hides it when there are none or they cannot fit.
  void submit();
  // Drops the lines and hides the batch.
  void clear();
  // Releases the renderable and both buffers; must come before destruction.
  void destroy();

  uint64_t getCapacity() const { return m_uCapacity; }
  size_t getLineCount() const { return m_vecLines.size(); }
  // The lines added since the last clear, in order.
  const std::vector<Line>& getLines() const { return m_vecLines; }
  Renderable* getRenderable() const { return m_pRenderable; }
  BufferResource* getLineBuffer() const { return m_pLineBuffer; }
  BufferResource* getCustomBuffer() const { return m_pCustomBuffer; }

private:
  void hide();

  uint64_t m_uCapacity = 0;
  BufferResource* m_pLineBuffer = nullptr;
  BufferResource* m_pCustomBuffer = nullptr;
  Renderable* m_pRenderable = nullptr; // owned
  std::vector<Line> m_vecLines;
};
