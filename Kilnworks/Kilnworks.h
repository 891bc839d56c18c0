#pragma once
// Kilnworks' application object: run reads the parsed command line, chooses the work (an icon
// atlas of a folder, the processes of one user content, or one kind of icon process over the
// built-in data) and does it to the end through the content processes. While a process works it
// calls frame once per item, which keeps the window alive, draws the progress pop-up over the
// back buffer and paces the program to at most 60 frames a second. Main thread only.
#include "Kilnworks/ContentProcess.h"

#include <cxxopts.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class RigworkBootstrap;

class Kilnworks {
public:
  // Sets g_rigworkKilnworks; the destructor clears it. Without a bootstrap (or its window) frame
  // only keeps the progress and the pace.
  explicit Kilnworks(RigworkBootstrap* pBootstrap = nullptr);
  ~Kilnworks();
  Kilnworks(const Kilnworks&) = delete;
  Kilnworks& operator=(const Kilnworks&) = delete;

  // False only when the user content named by "ugc" is not found.
  bool run(const cxxopts::ParseResult& result);

  // One progress frame: the stage title, the item's text, its index and the item count.
  void frame(const std::string& sTitle, const std::string& sDetail, uint64_t uIndex, uint64_t uCount);
  // Gives the data library its folders and starts its load (once per run).
  void setContentRoots(bool bBuiltInRoots, bool bUserContentRoots);

  bool isHighRes() const { return m_bHighRes; }
  bool dontOverwriteIcons() const { return m_bDontOverwriteIcons; }
  // The items that failed in this run's processes (each named in its own error line).
  size_t getFailureCount() const { return m_uFailures; }
  // The work asked for could not be done at all (user content not found, a missing argument, an
  // atlas folder that is missing or empty).
  bool hasRefusedWork() const { return m_bRefused; }
  uint64_t getFrameCount() const { return m_uFrames; }
  // The progress the pop-up shows: the latest frame's detail text, index and count.
  const std::string& getProgressText() const { return m_sDetail; }

  // One planned process of a run, in order.
  struct PlannedProcess {
    ContentProcessKind eKind;
    std::string sPath;
    std::string sArgument;
  };
  // Replaces the runner (tests record the plan instead of running it).
  using Runner = std::function<ProcessRunResult(const PlannedProcess&)>;
  void setRunner(Runner fnRunner) { m_fnRunner = std::move(fnRunner); }

  // The pace of frame: the milliseconds to sleep after a frame that took fElapsedSeconds.
  static int64_t paceSleepMilliseconds(double fElapsedSeconds);

private:
  bool runUgc(const cxxopts::ParseResult& result);
  void runPlanned(const PlannedProcess& planned);
  void drawFrame();

  RigworkBootstrap* m_pBootstrap = nullptr;
  bool m_bHighRes = false;
  bool m_bDontOverwriteIcons = false;
  std::chrono::steady_clock::time_point m_lastFrameTime;
  bool m_bContentRootsSet = false;
  size_t m_uFailures = 0;
  uint64_t m_uFrames = 0;
  bool m_bRefused = false;
  std::string m_sLastTitle;
  std::string m_sDetail;
  uint64_t m_uIndex = 0;
  uint64_t m_uCount = 0;
  Runner m_fnRunner;
};

extern Kilnworks* g_rigworkKilnworks;
