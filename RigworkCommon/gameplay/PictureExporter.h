#pragma once
// Pictures of blueprints and levels that the challenge builder asks for, one queued request at a
// time. So far the least of it: requests are counted as they are handled. Main thread only.
#include <cstdint>

class PictureExporter {
public:
  PictureExporter();
  ~PictureExporter();
  PictureExporter(const PictureExporter&) = delete;
  PictureExporter& operator=(const PictureExporter&) = delete;

  void handleRequest(uint16_t /*uKind*/, float /*fValue*/) { ++m_uHandled; }
  uint32_t getHandledCount() const { return m_uHandled; }

private:
  uint32_t m_uHandled = 0;
};

extern PictureExporter* g_rigworkPictureExporter;
