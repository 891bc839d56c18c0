#pragma once
// The parallel loops of the physics code. Bullet as packaged is built without thread support
// (its btParallelFor runs on the calling thread and its locks do nothing), so every stage that the
// engine spreads over threads calls these instead, and guards any shared Bullet state itself.
#include <functional>

namespace physics {

// Calls body(begin, end) for chunks of iGrain consecutive indices of [iBegin, iEnd) on worker
// threads and returns when all are done. A range no longer than one chunk runs on the caller.
// Bodies must not block on events.
void parallelRange(int iBegin, int iEnd, int iGrain, const std::function<void(int, int)>& body);

// Runs both jobs, possibly at the same time, and returns when both are done.
void parallelInvoke(const std::function<void()>& first, const std::function<void()>& second);

// The calling thread's slot inside a body of a parallel loop (0 elsewhere).
int workerIndex();

// Installs the engine's task scheduler as Bullet's once per process.
void installTaskScheduler();

} // namespace physics
