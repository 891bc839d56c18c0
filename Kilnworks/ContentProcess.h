#pragma once
// Kilnworks' units of work on content: one object per job (icons of one kind, the caches of one
// content), told its input, run to the end, finished and destroyed by its runner. The application
// object decides which run, in which order and with which inputs. Main thread; a process may hand
// work to the task manager's workers inside its own steps and waits for them before it returns.
#include <cstddef>
#include <memory>
#include <string>

class IContentProcess {
public:
  virtual ~IContentProcess() = default;
  // Takes the job's input (a content folder, a data-root key, an output path or nothing, by kind);
  // false when the job cannot run.
  virtual bool init(const std::string& sPath) = 0;
  // Does the work; a result, where a process keeps one, is not read by the runner.
  virtual void process(const std::string& sArgument) = 0;
  // Releases what init and process set up; called whether or not process ran.
  virtual void finish() = 0;

  // Items that failed (a picture, mesh or texture that did not load), each named in its own error
  // line as it failed; the program's exit code counts them.
  size_t getFailureCount() const { return m_uFailures; }
  // The job could not be done at all (nothing to work on, a settings file it needs is missing): it
  // made nothing, said why in an error line, and the program's run fails.
  bool hasRefusedWork() const { return m_bRefused; }

protected:
  void countFailure() { ++m_uFailures; }
  void refuseWork() { m_bRefused = true; }

private:
  size_t m_uFailures = 0;
  bool m_bRefused = false;
};

// The kinds of process the application object runs.
enum class ContentProcessKind {
  AssetIcons,
  HarvestableIcons,
  NodeIcons,
  VoxelMeshIcons,
  BlueprintIcons,
  PrefabIcons,
  ShapeIcons,
  CustomizationIcons,
  Cache,
};

const char* contentProcessName(ContentProcessKind eKind);

// Makes the process of a kind; null for a kind this build cannot make. Processes of other folders
// register their makers here at start-up (one each).
using ContentProcessMaker = std::unique_ptr<IContentProcess> (*)();
void registerContentProcess(ContentProcessKind eKind, ContentProcessMaker fnMake);
std::unique_ptr<IContentProcess> makeContentProcess(ContentProcessKind eKind);

struct ProcessRunResult {
  bool bMade = false;    // false: no process of that kind exists in this build (logged)
  bool bStarted = false; // init returned true
  bool bRefused = false; // the process made nothing and said why
  size_t uFailures = 0;
};

// The runner: make, init with the path, process with the argument when init succeeded, finish,
// destroy. An exception thrown inside (a failed present) leaves without finish.
ProcessRunResult runProcess(ContentProcessKind eKind, const std::string& sPath, const std::string& sArgument);
ProcessRunResult runProcess(IContentProcess& process, const std::string& sPath, const std::string& sArgument);
