/*
 * Rescales a step's progress linearly: 0.5 mapped into 0.2 to 0.6 gives 0.4, status unchanged.
 */
#include "core/LoadProgress.h"

#include "core/Assert.h"

LoadProgress LoadProgress::remap(const LoadProgress& progress, float fFrom, float fTo) {
  const float fDiff = fTo - fFrom;
  if (!(fDiff > 0.0f)) RW_ASSERT_TEXT("fDiff > 0");
  if (progress.eStatus == Failed) return progress;
  return {progress.eStatus, fFrom + fDiff * progress.fProgress};
}
