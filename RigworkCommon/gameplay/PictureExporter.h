#pragma once
// Pictures of a world's creations for challenge content: the challenge's picture and the menu
// pictures of a level. A script queues a job (the world, a heading, the pictures wanted); the game
// instance's update runs every queued job on the main thread and empties the queue. A job frames
// all creations of the world from above at 45 degrees along its heading with an orthographic camera
// fitted to them, and renders each picture offscreen through an icon generator that saves it.
#include "core/math/MathTypes.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class IconGenerator;

// One picture of a job: its size in pixels, the supersampling it renders at and the $-path it is
// saved to (".png", ".jpg" or ".jpeg" chooses the format).
struct PictureRequest {
  int32_t iWidth = 0;
  int32_t iHeight = 0;
  int32_t iScale = 1;
  std::string sPath;
};

// One queued job: the world whose creations are pictured, the horizontal viewing direction in
// radians, and its pictures in order.
struct PictureJob {
  uint16_t uWorldId = 0;
  float fHeading = 0.0f;
  std::vector<PictureRequest> vecRequests;
};

// The game's queue of picture jobs, filled by whoever asks and emptied once a frame by the game
// instance. Any thread may queue; take runs on the main thread.
class PictureExportQueue {
public:
  void push(PictureJob job) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_vecJobs.push_back(std::move(job));
  }
  // Every queued job, oldest first; the queue is left empty.
  std::vector<PictureJob> take() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::exchange(m_vecJobs, {});
  }

private:
  std::mutex m_mutex;
  std::vector<PictureJob> m_vecJobs;
};

// The camera a job sees its creations with: axes from the heading and the creations' bounds in
// camera coordinates (X along right, Y along forward, Z along up).
struct PictureCamera {
  Vec3 forward{0.0f}, right{0.0f}, up{0.0f};
  Vec3 boundsMin{0.0f}, boundsMax{0.0f};
  bool bHasBounds = false;

  explicit PictureCamera(float fHeading);
  void include(const Vec3& worldPoint);
  // The view and orthographic projection of a picture of that size, and its far plane.
  void matrices(int32_t iWidth, int32_t iHeight, Mat4& view, Mat4& projection, float& fFar) const;
};

class PictureExporter {
public:
  // The render queues a picture draws, and its clear colour.
  static constexpr uint64_t kRenderFlags = 0xfffffd8003ffcf63ull;

  explicit PictureExporter(std::shared_ptr<PictureExportQueue> pQueue = nullptr);
  ~PictureExporter();
  PictureExporter(const PictureExporter&) = delete;
  PictureExporter& operator=(const PictureExporter&) = delete;

  // Appends a job holding a copy of the requests.
  void requestPictures(uint16_t uWorldId, float fHeading, const std::vector<PictureRequest>& vecRequests);
  // Runs one job: frames the world's creations and renders every request in order. A picture that
  // cannot be made is logged; the remaining ones still run.
  void exportPictures(uint16_t uWorldId, float fHeading, const std::vector<PictureRequest>& vecRequests);

  // The camera of a job: the world's creations and the effect renderables tagged "ExpandPicture"
  // framed along the heading (a metre round the origin when there is nothing to frame).
  static PictureCamera frameWorld(uint16_t uWorldId, float fHeading);
  // Tags of effect renderables: those that widen the framing, and those left out of the pictures
  // (hidden while each picture renders, shown again after it).
  static constexpr const char* kExpandTag = "ExpandPicture";
  static constexpr const char* kExcludeTag = "ExcludeFromPicture";

  uint32_t getJobCount() const { return m_uJobs; }
  uint32_t getPictureCount() const { return m_uPictures; }

private:
  void renderPicture(const PictureRequest& request);

  std::shared_ptr<PictureExportQueue> m_pQueue;
  // While a job runs: its camera and its generator.
  PictureCamera* m_pCamera = nullptr;
  IconGenerator* m_pGenerator = nullptr;
  uint32_t m_uJobs = 0;
  uint32_t m_uPictures = 0;
};

extern PictureExporter* g_rigworkPictureExporter;
