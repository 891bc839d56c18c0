#pragma once
// Pictures of blueprints and levels that the challenge builder asks for, one queued request at a
// time. So far the least of it: requests are counted as they are handled. Main thread only.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// One queued picture request: its kind, a value and a list (what to picture).
struct PictureRequest {
  uint16_t uKind = 0;
  float fValue = 0.0f;
  std::vector<std::string> vecItems;
};

// The game's queue of picture requests, filled by whoever asks and handed to the exporter once a
// frame by the game instance. Any thread may queue; take runs on the main thread.
class PictureExportQueue {
public:
  void push(PictureRequest request) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecRequests.push_back(std::move(request));
  }
  // Every queued request, oldest first; the queue is left empty.
  std::vector<PictureRequest> take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_vecRequests, {});
  }

private:
  std::mutex m_mutex;
  std::vector<PictureRequest> m_vecRequests;
};

class PictureExporter {
public:
  PictureExporter();
  ~PictureExporter();
  PictureExporter(const PictureExporter&) = delete;
  PictureExporter& operator=(const PictureExporter&) = delete;

  void handleRequest(uint16_t /*uKind*/, float /*fValue*/, const std::vector<std::string>& /*vecItems*/) {
    ++m_uHandled;
  }
  uint32_t getHandledCount() const { return m_uHandled; }

private:
  uint32_t m_uHandled = 0;
};

extern PictureExporter* g_rigworkPictureExporter;
