#pragma once
// Item icons for the item grids and the HUD hotbar: each shape's icon is drawn once from the
// shape itself (its cell extent seen from above a front corner, its faces shaded from its own
// colour over a clear ground), kept as a GUI texture named after the item and reused by every
// cell that shows it. Items without a shape (tools) have no icon; their cells show the name. Main
// thread (the GUI's textures).
#include "core/Uuid.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class ItemIcons {
public:
  static constexpr uint32_t kSize = 64;

  ItemIcons() = default;
  ~ItemIcons();
  ItemIcons(const ItemIcons&) = delete;
  ItemIcons& operator=(const ItemIcons&) = delete;

  // The GUI texture of the item's icon, made at the first ask; empty for an item without a shape
  // or without a GUI.
  std::string textureFor(const Uuid& item);
  // Destroys the textures made (the GUI goes, or a game ends).
  void clear();
  size_t size() const { return m_mapTextures.size(); }

  // The icon's texels, kSize x kSize, four bytes each in blue, green, red, alpha order: a box of
  // the extent (cells along x, y, z) whose top face shows the colour (red in the low byte, as the
  // shape database keeps it) and whose two front faces are darker shades of it.
  static std::vector<uint8_t> drawBox(uint32_t uColor, int32_t iX, int32_t iY, int32_t iZ);

private:
  std::unordered_map<Uuid, std::string> m_mapTextures;
};
