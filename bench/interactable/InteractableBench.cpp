// The controllers' frame (tick, post-tick and frame update of 10,000 mixed parts: switches, logic
// gates, timers and engines with a bearing each), whole and pass by pass, against plain loops over
// structs doing the same work, and their state records against raw bit-stream writes of the same
// fields. Goal: within 2x.
#include <benchmark/benchmark.h>

#include "body/Joint.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerFrame.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"
#include "network/NetObjUtil.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kCount = 10000;

// Groups of ten: a switch feeding four gates, two timers and three engines (one bearing each).
std::vector<std::shared_ptr<ControllerBase>> makeControllers() {
  std::vector<std::shared_ptr<ControllerBase>> vec;
  Json::Value engine;
  Json::Value gear;
  gear["velocity"] = 360.0;
  gear["power"] = 10.0;
  engine["gears"].append(gear);
  uint32_t uId = 1;
  for (uint32_t g = 0; g < kCount / 10; ++g) {
    auto pSwitch = std::make_shared<LeverController>(uId++);
    NetObj::setSelf(pSwitch);
    pSwitch->assignActive((g & 1) != 0);
    vec.push_back(pSwitch);
    std::shared_ptr<LogicController> pLast;
    for (int i = 0; i < 4; ++i) {
      auto pGate = std::make_shared<LogicController>(uId++);
      NetObj::setSelf(pGate);
      pGate->m_uMode = uint8_t(i);
      pSwitch->addChild(pGate);
      vec.push_back(pGate);
      pLast = pGate;
    }
    for (int i = 0; i < 2; ++i) {
      auto pTimer = std::make_shared<TimerController>(uId++);
      NetObj::setSelf(pTimer);
      pTimer->m_uTicks = uint8_t(5 + i);
      pLast->addChild(pTimer);
      vec.push_back(pTimer);
    }
    for (int i = 0; i < 3; ++i) {
      auto pEngine = std::make_shared<ElectricMotor>(uId++);
      NetObj::setSelf(pEngine);
      pEngine->loadDefinition(engine);
      auto pBearing = std::make_shared<RotationalJoint>(100000 + uId, Uuid(), 0u);
      NetObj::setSelf(pBearing);
      pEngine->addChildJoint(pBearing);
      vec.push_back(pEngine);
    }
  }
  return vec;
}

// The whole frame and each of its passes alone (a pass run again and again keeps doing its work:
// the lines move, the gates recombine, the engines command and latch their bearings).
enum class Pass { All, Tick, PostTick, FrameUpdate };

template <Pass ePass> void controllerFrame(benchmark::State& state) {
  NetObjManager host;
  ControllerFrame frame;
  std::vector<std::shared_ptr<ControllerBase>> vec = makeControllers();
  frame.setControllers(vec);
  frame.runTick();
  frame.frameUpdate(1);
  for (auto _ : state) {
    if constexpr (ePass == Pass::All || ePass == Pass::Tick) frame.tick();
    if constexpr (ePass == Pass::All || ePass == Pass::PostTick) frame.postTick();
    if constexpr (ePass == Pass::All || ePass == Pass::FrameUpdate) frame.frameUpdate(1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_ControllerFrame(benchmark::State& state) { controllerFrame<Pass::All>(state); }
BENCHMARK(BM_ControllerFrame);
void BM_ControllerTick(benchmark::State& state) { controllerFrame<Pass::Tick>(state); }
BENCHMARK(BM_ControllerTick);
void BM_ControllerPostTick(benchmark::State& state) { controllerFrame<Pass::PostTick>(state); }
BENCHMARK(BM_ControllerPostTick);
void BM_ControllerFrameUpdate(benchmark::State& state) { controllerFrame<Pass::FrameUpdate>(state); }
BENCHMARK(BM_ControllerFrameUpdate);

// The same work over plain structs: gates combine their parents' outputs in their mode one tick
// late, timers move their lines and work out their ten lights, a new output marks the part for
// sending and drawing, switches look for a pending hit, engines command their bearing (finite
// values only), and at the end of each tick the engines hand over the drive the next tick applies
// and the bearings latch the command and their measured motion; the frame looks only at whether
// an engine has an effect to follow (none here), as an engine's frame update does. A line either shifts its
// 304 bytes each tick or, as the timers do, keeps a ring and moves its head.
struct ShiftedLine {
  uint8_t arrBytes[304] = {};
  void enter(uint32_t d) { arrBytes[d >> 3] |= uint8_t(1u << (d & 7)); }
  bool step() {
    const bool bOut = (arrBytes[0] & 1) != 0;
    for (uint32_t i = 0; i + 1 < 304; ++i)
      arrBytes[i] = uint8_t((arrBytes[i] >> 1) | (arrBytes[i + 1] << 7));
    arrBytes[303] >>= 1;
    return bOut;
  }
  uint64_t firstBits() const {
    uint64_t u = 0;
    std::memcpy(&u, arrBytes, sizeof(u));
    return u;
  }
};
struct RingLine {
  uint64_t arrWords[38] = {};
  uint32_t uHead = 0;
  void enter(uint32_t d) {
    const uint32_t uAt = uHead + d >= 2432 ? uHead + d - 2432 : uHead + d;
    arrWords[uAt >> 6] |= uint64_t(1) << (uAt & 63);
  }
  bool step() {
    uint64_t& uWord = arrWords[uHead >> 6];
    const uint64_t uBit = uint64_t(1) << (uHead & 63);
    const bool bOut = (uWord & uBit) != 0;
    uWord &= ~uBit;
    uHead = uHead + 1 == 2432 ? 0 : uHead + 1;
    return bOut;
  }
  // The 64 places from the head on.
  uint64_t firstBits() const {
    const uint32_t uWord = uHead >> 6, uShift = uHead & 63;
    uint64_t u = arrWords[uWord] >> uShift;
    if (uShift != 0) u |= arrWords[uWord + 1 == 38 ? 0 : uWord + 1] << (64 - uShift);
    return u;
  }
};

// The ten lights over the first d places (d up to 64 here, as in the benchmark's timers).
template <class Line> uint16_t lights(const Line& line, uint32_t d) {
  const uint32_t s = d < 10 ? 1 : d / 10;
  const uint64_t uBits = line.firstBits();
  const uint64_t uSpan = (uint64_t(1) << s) - 1;
  uint16_t uMask = 0;
  for (uint32_t k = 0; k < 10; ++k)
    if ((uBits >> (k * d / 10)) & uSpan) uMask |= uint16_t(1u << (9 - k));
  return uMask;
}

bool combine(uint8_t uMode, uint32_t n, uint32_t k) {
  if (n == 0) return false;
  switch (uMode) {
  case 0:
    return k == n;
  case 1:
    return k > 0;
  case 2:
    return (k & 1) != 0;
  case 3:
    return k != n;
  case 4:
    return k == 0;
  default:
    return (k & 1) == 0;
  }
}

struct Motor {
  double dTargetVelocity = 0.0;
  float fMaxImpulse = 0.0f;
  bool bAngleMode = false;
  double dTargetAngle = 0.0;
};

template <class Line> struct Plain {
  uint8_t uKind = 0; // 0 switch, 1 gate, 2 timer, 3 engine
  uint8_t uMode = 0;
  uint32_t uParent = 0;
  bool bActive = false, bNext = false, bActiveChanged = false, bVisualsChanged = false, bHit = false;
  bool bEffect = false; // an engine's sound and smoke, which its frame update follows
  uint32_t uDelay = 0;
  uint16_t uLights = 0;
  Line line;
  float fThrottle = 0.0f, fTarget = 0.0f, fImpulse = 0.0f, fApplied = 0.0f, fAppliedImpulse = 0.0f;
  // The bearing: its command, the latched copy and its measured motion with the latched copies.
  Motor motor, applied;
  double dAngle = 0.0, dPreviousAngle = 0.0;
  float fVelocity = 0.0f, fPreviousVelocity = 0.0f, fJointImpulse = 0.0f, fPreviousJointImpulse = 0.0f;
};

template <class Line> std::vector<Plain<Line>> makePlain() {
  std::vector<Plain<Line>> vec(kCount);
  for (uint32_t g = 0; g < kCount / 10; ++g) {
    const uint32_t b = g * 10;
    vec[b].bActive = (g & 1) != 0;
    for (uint32_t i = 1; i <= 4; ++i) {
      vec[b + i].uKind = 1;
      vec[b + i].uMode = uint8_t(i - 1);
      vec[b + i].uParent = b;
    }
    for (uint32_t i = 5; i <= 6; ++i) {
      vec[b + i].uKind = 2;
      vec[b + i].uParent = b + 4;
      vec[b + i].uDelay = i;
    }
    for (uint32_t i = 7; i <= 9; ++i)
      vec[b + i].uKind = 3;
  }
  return vec;
}

template <class Line> void plainTick(std::vector<Plain<Line>>& vec) {
  for (Plain<Line>& p : vec) {
    switch (p.uKind) {
    case 1:
      p.bNext = combine(p.uMode, 1, vec[p.uParent].bActive ? 1 : 0);
      break;
    case 2: {
      if (vec[p.uParent].bActive) p.line.enter(p.uDelay);
      p.bNext = p.line.step();
      const uint16_t uLights = lights(p.line, p.uDelay);
      if (uLights != p.uLights) p.bVisualsChanged = true;
      p.uLights = uLights;
      break;
    }
    case 3: {
      p.fThrottle = std::clamp(p.fThrottle + 0.025f, 0.0f, 1.0f);
      p.fTarget = p.fThrottle * 6.2831855f;
      p.fImpulse = 10.0f;
      const double dVelocity = -double(p.fApplied);
      const bool bFinite = std::isfinite(dVelocity) && std::isfinite(p.fAppliedImpulse);
      p.motor.dTargetVelocity = bFinite ? dVelocity : 0.0;
      p.motor.fMaxImpulse = bFinite ? std::max(p.fAppliedImpulse, 0.0f) : 0.0f;
      p.motor.bAngleMode = false;
      break;
    }
    default:
      break;
    }
  }
}

template <class Line> void plainPostTick(std::vector<Plain<Line>>& vec) {
  for (Plain<Line>& p : vec) {
    if (p.uKind == 3) {
      p.fApplied = p.fTarget;
      p.fAppliedImpulse = p.fImpulse;
      continue;
    }
    bool bNext = p.bNext;
    if (p.uKind == 0) {
      if (!p.bHit) continue;
      p.bHit = false;
      bNext = !p.bActive;
    }
    if (bNext != p.bActive) {
      p.bActive = bNext;
      p.bActiveChanged = p.bVisualsChanged = true;
    }
  }
  for (Plain<Line>& p : vec)
    if (p.uKind == 3) {
      p.dPreviousAngle = p.dAngle;
      p.fPreviousVelocity = p.fVelocity;
      p.fPreviousJointImpulse = p.fJointImpulse;
      p.applied = p.motor;
    }
}

template <class Line> void plainFrameUpdate(std::vector<Plain<Line>>& vec) {
  for (Plain<Line>& p : vec)
    if (p.uKind == 3 && p.bEffect) benchmark::DoNotOptimize(p.fApplied);
}

template <class Line, Pass ePass> void plainLoop(benchmark::State& state) {
  std::vector<Plain<Line>> vec = makePlain<Line>();
  for (auto _ : state) {
    if constexpr (ePass == Pass::All || ePass == Pass::Tick) plainTick(vec);
    if constexpr (ePass == Pass::All || ePass == Pass::PostTick) plainPostTick(vec);
    if constexpr (ePass == Pass::All || ePass == Pass::FrameUpdate) plainFrameUpdate(vec);
    benchmark::DoNotOptimize(vec.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_PlainLoop(benchmark::State& state) { plainLoop<ShiftedLine, Pass::All>(state); }
BENCHMARK(BM_PlainLoop);
void BM_PlainLoopRingLine(benchmark::State& state) { plainLoop<RingLine, Pass::All>(state); }
BENCHMARK(BM_PlainLoopRingLine);
void BM_PlainTick(benchmark::State& state) { plainLoop<RingLine, Pass::Tick>(state); }
BENCHMARK(BM_PlainTick);
void BM_PlainPostTick(benchmark::State& state) { plainLoop<RingLine, Pass::PostTick>(state); }
BENCHMARK(BM_PlainPostTick);
void BM_PlainFrameUpdate(benchmark::State& state) { plainLoop<RingLine, Pass::FrameUpdate>(state); }
BENCHMARK(BM_PlainFrameUpdate);

// The state records as the host's update pass now writes them: each record framed (its size, the
// type byte and the id) and the pass's records through the controllers' run writer, kind by kind.
void BM_StateWrites(benchmark::State& state) {
  NetObjManager host;
  std::vector<std::shared_ptr<ControllerBase>> vec = makeControllers();
  std::vector<NetObjUtil::RecordRunEntry> vecRun;
  vecRun.reserve(vec.size());
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    vecRun.clear();
    for (const auto& p : vec)
      vecRun.push_back({p.get(), false, 0});
    ControllerBase::writeRecordRun(NetObjUtil::RecordForm::UpdateState, vecRun, stream);
    benchmark::DoNotOptimize(stream.GetData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_StateWrites);

// The same framed records one at a time, as the update pass wrote them before: a record stream
// reset for each, the frame, one writeNetState call.
void BM_StateRecordsOneByOne(benchmark::State& state) {
  NetObjManager host;
  std::vector<std::shared_ptr<ControllerBase>> vec = makeControllers();
  BitStream record;
  for (auto _ : state) {
    for (const auto& p : vec) {
      record.Reset();
      record.Write(uint16_t(0));
      record.Write(uint8_t(NetObjType::Controller | 3 << 5));
      record.Write(p->getId());
      p->writeNetState(record, false, false, 0);
      writeLengthPrefix(record, 0);
      benchmark::DoNotOptimize(record.GetData());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_StateRecordsOneByOne);

// The bare records, unframed, one writeNetState call each into one stream (the main case before
// the update pass and the save wrote runs).
void BM_StateWritesOneByOne(benchmark::State& state) {
  NetObjManager host;
  std::vector<std::shared_ptr<ControllerBase>> vec = makeControllers();
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    for (const auto& p : vec)
      p->writeNetState(stream, false, false, 0);
    benchmark::DoNotOptimize(stream.GetData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_StateWritesOneByOne);

// The same bytes written field by field.
void BM_RawStateWrites(benchmark::State& state) {
  BitStream stream;
  for (auto _ : state) {
    stream.Reset();
    for (uint32_t g = 0; g < kCount / 10; ++g) {
      const uint32_t b = g * 10 + 1;
      stream.Write(uint8_t(4)); // the switch: four gates
      for (uint32_t i = 0; i < 4; ++i)
        stream.Write(uint32_t(b + 1 + i));
      stream.Write(uint8_t(0));
      stream.WriteBool(false);
      for (uint32_t i = 0; i < 4; ++i) { // gates; the last feeds two timers
        stream.Write(uint8_t(i == 3 ? 2 : 0));
        if (i == 3) {
          stream.Write(uint32_t(b + 5));
          stream.Write(uint32_t(b + 6));
        }
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(i));
      }
      for (uint32_t i = 0; i < 2; ++i) { // timers
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(5 + i));
      }
      for (uint32_t i = 0; i < 3; ++i) { // engines and their bearing's direction
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(1));
        stream.Write(uint32_t(100000 + b + 7 + i));
        stream.WriteBool(false);
        stream.Write(uint8_t(0));
      }
    }
    benchmark::DoNotOptimize(stream.GetData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_RawStateWrites);

// The framed records' bytes written field by field: each record's frame (size, type byte, id),
// its fields, padding to a byte and its size filled in.
void BM_RawStateRecords(benchmark::State& state) {
  BitStream stream;
  uint32_t uStart = 0;
  auto open = [&](uint32_t uId) {
    uStart = stream.GetNumberOfBitsUsed();
    stream.Write(uint16_t(0));
    stream.Write(uint8_t(NetObjType::Controller | 3 << 5));
    stream.Write(uId);
  };
  auto close = [&] {
    stream.AlignWriteToByteBoundary();
    const uint32_t uBytes = (stream.GetNumberOfBitsUsed() - uStart) / 8;
    stream.GetData()[uStart / 8] = uint8_t(uBytes >> 8);
    stream.GetData()[uStart / 8 + 1] = uint8_t(uBytes);
  };
  for (auto _ : state) {
    stream.Reset();
    for (uint32_t g = 0; g < kCount / 10; ++g) {
      const uint32_t b = g * 10 + 1;
      open(b);
      stream.Write(uint8_t(4)); // the switch: four gates
      for (uint32_t i = 0; i < 4; ++i)
        stream.Write(uint32_t(b + 1 + i));
      stream.Write(uint8_t(0));
      stream.WriteBool(false);
      close();
      for (uint32_t i = 0; i < 4; ++i) { // gates; the last feeds two timers
        open(b + 1 + i);
        stream.Write(uint8_t(i == 3 ? 2 : 0));
        if (i == 3) {
          stream.Write(uint32_t(b + 5));
          stream.Write(uint32_t(b + 6));
        }
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(i));
        close();
      }
      for (uint32_t i = 0; i < 2; ++i) { // timers
        open(b + 5 + i);
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(5 + i));
        close();
      }
      for (uint32_t i = 0; i < 3; ++i) { // engines and their bearing's direction
        open(b + 7 + i);
        stream.Write(uint8_t(0));
        stream.Write(uint8_t(1));
        stream.Write(uint32_t(100000 + b + 7 + i));
        stream.WriteBool(false);
        stream.Write(uint8_t(0));
        close();
      }
    }
    benchmark::DoNotOptimize(stream.GetData());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_RawStateRecords);

} // namespace

BENCHMARK_MAIN();
