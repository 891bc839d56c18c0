#pragma once
// A render queue set's reset empties only the buckets marked as written, so a writer that fills a
// bucket without marking it leaves its lists to the next frame. The suites of the writers check
// each set they fill with this.
#include "renderer/RenderQueue.h"

#include <cstdint>

// Whether a bucket holds anything a reset would empty: entries, static instances, list counts,
// shape records, vertices or merged draw calls.
inline bool bucketHoldsAnything(const rend::RenderQueueBucket& bucket) {
  const rend::ShapeQueueStreams& s = bucket.shapes;
  return !bucket.isEmpty() || !bucket.vecStaticDraws.empty() || s.uBlockVertexTotal != 0 ||
         s.blockDataBuffer.uBytes != 0 || !s.vecBlockDrawCalls.empty() || !s.vecPartInstances.empty() ||
         !s.vecPartDrawCalls.empty() || !s.lineDataBuffer.vecInstances.empty() ||
         !s.vecLineDrawCalls.empty() || !s.vecSlantInstances.empty() || !s.vecSlantDrawCalls.empty();
}

// The queues whose bucket holds something while the set does not list it as written.
inline uint64_t unmarkedFilledBuckets(const rend::RenderQueueSet& set) {
  uint64_t uUnmarked = 0;
  for (uint32_t q = 0; q < rend::kRenderQueueCount; ++q)
    if (bucketHoldsAnything(set.bucket(q)) && !(set.writtenBuckets() >> q & 1)) uUnmarked |= uint64_t(1) << q;
  return uUnmarked;
}
