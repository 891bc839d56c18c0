#include "gameplay/PictureExporter.h"

#include "core/Assert.h"

PictureExporter* g_rigworkPictureExporter = nullptr;

PictureExporter::PictureExporter() {
  RW_ASSERT(g_rigworkPictureExporter == nullptr);
  g_rigworkPictureExporter = this;
}

PictureExporter::~PictureExporter() {
  RW_ASSERT(g_rigworkPictureExporter);
  if (g_rigworkPictureExporter == this) g_rigworkPictureExporter = nullptr;
}
