// The controllers' frame (tick, post-tick and frame update of 10,000 mixed parts: switches, logic
// gates, timers and engines with a bearing each) against a plain loop over structs doing the same
// work, and their state records against raw bit-stream writes of the same fields. Goal: within 2x.
#include <benchmark/benchmark.h>

#include "body/Joint.h"
#include "core/io/BitStream.h"
#include "interactable/ControllerFrame.h"
#include "interactable/PartControllers.h"
#include "network/NetObjManager.h"

#include <json/value.h>

#include <algorithm>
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
    pSwitch->m_bActive = (g & 1) != 0;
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

void BM_ControllerFrame(benchmark::State& state) {
  NetObjManager host;
  ControllerFrame frame;
  std::vector<std::shared_ptr<ControllerBase>> vec = makeControllers();
  frame.setControllers(vec);
  for (auto _ : state) {
    frame.runTick();
    frame.frameUpdate(1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}
BENCHMARK(BM_ControllerFrame);

// The same work over plain structs: gates combine their switch's output one tick late, timers
// move their lines, engines ramp a throttle and command their bearing. A line either shifts its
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
};

template <class Line> struct Plain {
  uint8_t uKind = 0; // 0 switch, 1 gate, 2 timer, 3 engine
  uint8_t uMode = 0;
  uint32_t uParent = 0;
  bool bActive = false, bNext = false;
  uint32_t uDelay = 0;
  Line line;
  float fThrottle = 0.0f, fTarget = 0.0f, fApplied = 0.0f;
  RotationalJoint::MotorState motor, applied;
};

template <class Line> void plainLoop(benchmark::State& state) {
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
  for (auto _ : state) {
    for (Plain<Line>& p : vec) {
      switch (p.uKind) {
      case 1: {
        const bool a = vec[p.uParent].bActive;
        p.bNext = p.uMode == 0 || p.uMode == 1 || p.uMode == 2 ? a : !a;
        break;
      }
      case 2: {
        if (vec[p.uParent].bActive) p.line.enter(p.uDelay);
        p.bNext = p.line.step();
        break;
      }
      case 3:
        p.fThrottle = std::clamp(p.fThrottle + 0.025f, 0.0f, 1.0f);
        p.fTarget = p.fThrottle * 6.2831855f;
        p.motor.dTargetVelocity = -p.fApplied;
        p.motor.fMaxImpulse = 10.0f;
        break;
      default:
        break;
      }
    }
    for (Plain<Line>& p : vec) {
      if (p.uKind == 1 || p.uKind == 2) p.bActive = p.bNext;
      if (p.uKind == 3) p.applied = p.motor;
    }
    for (Plain<Line>& p : vec)
      if (p.uKind == 3) p.fApplied = p.fTarget;
    benchmark::DoNotOptimize(vec.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kCount);
}

void BM_PlainLoop(benchmark::State& state) { plainLoop<ShiftedLine>(state); }
BENCHMARK(BM_PlainLoop);
void BM_PlainLoopRingLine(benchmark::State& state) { plainLoop<RingLine>(state); }
BENCHMARK(BM_PlainLoopRingLine);

void BM_StateWrites(benchmark::State& state) {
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
BENCHMARK(BM_StateWrites);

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

} // namespace

BENCHMARK_MAIN();
