#pragma once
// Runs part of a test as a user without privileges, so that refusals the file system makes on
// permissions are met even when the suite runs as root (root passes every permission check).
#include <filesystem>
#include <functional>
#include <vector>

// The user and group the step runs as under root: the conventional "nobody".
constexpr unsigned kUnprivilegedId = 65534;

// Runs the step with the test's own assertions. Not as root: here, in this process. As root: the
// files and folders handed over (with everything below them) are given to kUnprivilegedId first,
// then the step runs in a forked child that drops to that user and group, and the child's failed
// assertions (printed by the child) come back as one failure here. The child's changes to the
// process (globals, working folder) stay in the child.
void runUnprivileged(const std::function<void()>& step,
                     const std::vector<std::filesystem::path>& vecHandOver);
