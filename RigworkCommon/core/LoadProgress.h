#pragma once
// The result of a staged set-up step: a status and how far the step has come. Long set-up work is
// split into steps that are called once a frame, so that the loading screen keeps drawing.
#include <cstdint>

struct LoadProgress {
  enum Status : int32_t { Failed = 0, InProgress = 1, Done = 2 };

  Status eStatus = InProgress;
  float fProgress = 0.0f;

  static LoadProgress failed() { return {Failed, 0.0f}; }
  static LoadProgress inProgress(float fProgress) { return {InProgress, fProgress}; }
  static LoadProgress done() { return {Done, 1.0f}; }

  // Maps a step's own progress into the range [fFrom, fTo] of its caller, keeping the status; a
  // failed step stays failed. An empty or reversed range is a programming error.
  static LoadProgress remap(const LoadProgress& progress, float fFrom, float fTo);
};
