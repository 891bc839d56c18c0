#pragma once
// Records the OpenGL calls that a stretch of code makes, with the data they read copied, so that a
// bench can submit exactly those calls again with nothing else in between: the bare baseline of
// what the driver alone does for that code's work. libepoxy reaches every GL function through a
// plain global pointer, so the recorder puts its own function in each pointer it knows and calls
// the driver's from there.
//
// Only calls that can be made again as they were are recorded: state, binds, draws, clears,
// copies, buffer and texture uploads (with their bytes) and buffer maps for writing (the bytes
// written are taken at the unmap). A call that makes or deletes an object, compiles, or reads
// back into memory cannot be replayed in a loop; it is named in `refused()`, and a recording with
// any is not to be replayed. A call to a GL function the recorder does not know is not seen at
// all: the bench checks that the replay draws the same picture.
#include <epoxy/gl.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <tuple>
#include <type_traits>
#include <vector>

namespace glrecord {

struct Call {
  void (*pReplay)(const void* pArgs);
  const void* pArgs;
};

struct Mapping {
  GLuint uBuffer;
  GLintptr iOffset;
  GLsizeiptr iLength;
  GLbitfield uAccess;
  void* pData;
};

struct State {
  std::atomic<bool> bOn{false};
  // Only the recording thread's calls are taken: a loader thread's uploads in its own context are
  // no part of the frame.
  std::thread::id recorder;
  std::deque<std::vector<uint8_t>> dequeKept; // stable addresses for arguments and data
  std::vector<Call> vecCalls;
  std::vector<std::string> vecRefused;
  std::vector<Mapping> vecMapped;

  const void* keep(const void* pData, size_t uBytes) {
    std::vector<uint8_t>& vec = dequeKept.emplace_back(uBytes);
    if (uBytes) std::memcpy(vec.data(), pData, uBytes);
    return vec.data();
  }
};

inline State& state() {
  static State s_state;
  return s_state;
}

enum class Mode { Plain, Refused, Custom };

template <Mode eMode, auto* pPointer, typename Fn = std::remove_cvref_t<decltype(*pPointer)>> struct Hook;

template <Mode eMode, auto* pPointer, typename R, typename... A> struct Hook<eMode, pPointer, R (*)(A...)> {
  using Fn = R (*)(A...);
  using Args = std::tuple<A...>;
  static_assert(eMode != Mode::Plain || (!std::is_pointer_v<A> && ...),
                "a call that reads memory needs its data copied: make it a custom hook");
  static inline Fn s_pDriver = nullptr;
  static inline const char* s_szName = "";
  // A custom hook's recorder: it adds the call with its data kept (or nothing).
  static inline void (*s_pRecord)(A...) = nullptr;

  static void install(const char* szName) {
    s_szName = szName;
    rehook();
  }
  static void uninstall() {
    if (*pPointer == &call) *pPointer = s_pDriver;
  }
  // libepoxy's first call through a pointer resolves the function and writes it into the pointer:
  // take the resolved one and put the hook back.
  static void rehook() {
    if (*pPointer != &call) {
      s_pDriver = *pPointer;
      *pPointer = &call;
    }
  }
  static R call(A... args) {
    State& s = state();
    if (s.bOn && std::this_thread::get_id() == s.recorder) {
      if constexpr (eMode == Mode::Plain)
        add(args...);
      else if constexpr (eMode == Mode::Refused)
        s.vecRefused.emplace_back(s_szName);
      else if (s_pRecord)
        s_pRecord(args...);
    }
    if constexpr (std::is_void_v<R>) {
      s_pDriver(args...);
      rehook();
    } else {
      R result = s_pDriver(args...);
      rehook();
      return result;
    }
  }
  static void replay(const void* pArgs) { std::apply(s_pDriver, *static_cast<const Args*>(pArgs)); }
  static void add(A... args) {
    const Args tuple{args...};
    state().vecCalls.push_back({&replay, state().keep(&tuple, sizeof tuple)});
  }
};

template <auto* pPointer> using Plain = Hook<Mode::Plain, pPointer>;
template <auto* pPointer> using Refused = Hook<Mode::Refused, pPointer>;
template <auto* pPointer> using Custom = Hook<Mode::Custom, pPointer>;

// The calls of a finished recording, once each, in order.
inline void replay() {
  for (const Call& call : state().vecCalls)
    call.pReplay(call.pArgs);
}

// The recorder's hooks go in (install) or come out; start and stop bracket what is recorded.
void install();
void uninstall();
inline void start() {
  State& s = state();
  s.vecCalls.clear();
  s.dequeKept.clear();
  s.vecRefused.clear();
  s.vecMapped.clear();
  s.recorder = std::this_thread::get_id();
  s.bOn = true;
}
inline void stop() { state().bOn = false; }
inline const std::vector<std::string>& refused() { return state().vecRefused; }
inline size_t callCount() { return state().vecCalls.size(); }

} // namespace glrecord
