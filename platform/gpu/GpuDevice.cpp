/*
 * Runs an OpenGL 4.5 core device on an SDL window and makes and destroys the GL objects behind it.
 * create and createHeadless both go through init, which builds the GL context, loader contexts,
 * adapter data, fixed GL state, immediate context and back buffer in that order. Creation calls
 * with a GL object behind them check their input and hand the object out once GL has accepted it.
 * Objects released on another thread wait in a list until present or the destructor deletes them.
 * Drawing goes to a back-buffer texture that present copies into the window; a recorded device
 * loss stops later presents and buffer, texture and view creation.
 */
#include "platform/gpu/GpuDevice.h"

#include "core/Assert.h"
#include "core/Log.h"
#include "platform/gpu/GpuContext.h"
#include "platform/gpu/internal/GlBlockDecode.h"
#include "platform/gpu/internal/GlFormats.h"
#include "platform/gpu/internal/GlUpload.h"
#include "platform/window/Window.h"
#include "platform/window/internal/SdlWindow.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace gpu {

// The switch has no default case, so that a compiler can warn when a new Result value is left out;
// the strings are literals and need no freeing.
const char* resultName(Result eResult) {
  switch (eResult) {
  case Result::Ok:
    return "Ok";
  case Result::Fail:
    return "Fail";
  case Result::InvalidArg:
    return "InvalidArg";
  case Result::OutOfMemory:
    return "OutOfMemory";
  case Result::Unsupported:
    return "Unsupported";
  case Result::InvalidCall:
    return "InvalidCall";
  case Result::NotFound:
    return "NotFound";
  case Result::DeviceRemoved:
    return "DeviceRemoved";
  case Result::DeviceHung:
    return "DeviceHung";
  case Result::DeviceReset:
    return "DeviceReset";
  case Result::DriverInternalError:
    return "DriverInternalError";
  }
  // Reached by a value outside the cases above, such as an integer cast to Result.
  return "Unknown";
}

// All state of one device. The GL members belong to the owner's thread; the two mutexes guard what
// other threads also reach: vecDeferred under deferredMutex, the loader lists under loaderMutex.
struct Device::Impl {
  // Not owned: it points at the caller's window, or at pOwnWindow for a headless device, and is
  // used up to the end of the device's destructor.
  platform::Window* pWindow = nullptr;
  std::unique_ptr<platform::Window> pOwnWindow; // headless devices
  SDL_GLContext glContext = nullptr;
  std::unique_ptr<Context> pContext;
  AdapterInfo adapter;
  SwapChainDesc swapChain;
  Texture2DPtr pBackBuffer;
  uint32_t uPresentFramebuffer = 0;
  // The interval last given to SDL; -1 equals no small request, so the first present sets it.
  int iSwapInterval = -1;
  // True when the context was made with reset notification. present asks for the reset status only
  // then, and loader contexts copy the setting.
  bool bRobust = false;
  // Ok while the device works. Once it holds anything else, present and the buffer, texture and
  // view creations answer DeviceRemoved, and nothing here sets it back.
  Result eLostReason = Result::Ok;
  // Counted up for each texture and not reused, unlike GL names, so a serial still tells a new
  // texture from a deleted one whose name it got.
  uint64_t uNextSerial = 1;
  // The thread that constructs the Device. GL deletes happen at once on this thread and are put
  // off on others.
  std::thread::id ownerThread = std::this_thread::get_id();
  std::mutex deferredMutex;
  std::vector<Object*> vecDeferred; // released on other threads, destroyed on the owner's
  // Loader contexts in the device's share group, each on a hidden window of its own (a context is
  // current on one thread at a time, and so is a window's surface); the free ones wait in
  // vecFreeLoaders.
  struct Loader {
    SDL_Window* pWindow = nullptr;
    SDL_GLContext context = nullptr;
  };
  std::vector<Loader> vecLoaders; // grows on the owner's thread only, under loaderMutex
  // Follows vecLoaders.size() so that other threads can read the count without taking loaderMutex.
  std::atomic<size_t> uLoaderCount{0};
  std::mutex loaderMutex;
  std::condition_variable loaderFreed;
  std::vector<Loader> vecFreeLoaders;
};

namespace {

// A process's loader contexts unless its owner asks for more: each is a context of the driver
// (a software rasteriser starts its own threads for every one) and each compiles at once, so the
// count is held low where many GL processes run side by side.
constexpr size_t kDefaultLoaderContexts = 4;
// Upper bound for the environment setting and for addLoaderContexts alike.
constexpr int kMostLoaderContexts = 32;

// RIGWORK_GL_LOADER_CONTEXTS=N, when set: the count, and the most any request may make.
int loaderContextSetting() {
  // Gives -1 when the variable is unset or empty, which callers tell apart from 0, a request for
  // no loader contexts. "100" becomes 32, "-3" becomes 0, and text that is no number becomes 0 as
  // well, since atoi returns 0 for it.
  const char* szCount = std::getenv("RIGWORK_GL_LOADER_CONTEXTS");
  if (szCount == nullptr || *szCount == '\0') return -1;
  return std::clamp(std::atoi(szCount), 0, kMostLoaderContexts);
}

// A setting from the environment replaces the processor rule entirely, so it may also exceed
// kDefaultLoaderContexts.
size_t defaultLoaderContexts() {
  if (const int iSetting = loaderContextSetting(); iSetting >= 0) return size_t(iSetting);
  // Half the processors: the rest keep the loading screen's frames and the other loading work going.
  const size_t uProcessors = std::max(1u, std::thread::hardware_concurrency());
  // The outer limits matter at both ends: 1 processor gives 1/2 = 0, raised to 1; 6 give 3; 16
  // give 8, cut to 4. hardware_concurrency may return 0 when it does not know, which the max above
  // turns into 1.
  return std::clamp<size_t>(uProcessors / 2, 1, kDefaultLoaderContexts);
}

// Made on the owner's thread with the device's context current and with its attributes, so that
// they share its objects and its reset notification (contexts of one share group must agree on
// it). A loader the driver will not make current is dropped, and no more are tried.
void createLoaderContexts(Device::Impl& impl, SDL_Window* pSdlWindow, size_t uWanted) {
  // uWanted is a total, not an increase: with 4 contexts present and 6 wanted the loop makes 2,
  // and with 4 wanted it makes none.
  if (impl.vecLoaders.size() >= uWanted) return;
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, impl.bRobust ? SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG : 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, impl.bRobust ? SDL_GL_CONTEXT_RESET_LOSE_CONTEXT
                                                                      : SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
  // SDL shares with whatever context is current at creation, which is why the loop below makes the
  // device's context current again at the start of each round.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
  while (impl.vecLoaders.size() < uWanted) {
    SDL_GL_MakeCurrent(pSdlWindow, impl.glContext);
    Device::Impl::Loader loader;
    loader.pWindow = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (loader.pWindow != nullptr) loader.context = SDL_GL_CreateContext(loader.pWindow);
    // Creation alone proves little, so the context is made current and asked for its version
    // string; glGetString returns null when no usable context is current.
    const bool bWorks = loader.context != nullptr &&
                        SDL_GL_MakeCurrent(loader.pWindow, loader.context) == 0 &&
                        glGetString(GL_VERSION) != nullptr;
    // Context and window may each be missing here, depending on which step failed. The context
    // goes before the window it was made on.
    if (!bWorks) {
      if (loader.context != nullptr) SDL_GL_DeleteContext(loader.context);
      if (loader.pWindow != nullptr) SDL_DestroyWindow(loader.pWindow);
      break;
    }
    // Released from this thread, because a context current here could not be made current on the
    // worker that takes it later.
    SDL_GL_MakeCurrent(loader.pWindow, nullptr);
    // Workers may already be waiting in runOnLoaderContext when contexts are added later, so both
    // lists and the count change under the lock and one waiter is woken for each new context.
    std::lock_guard<std::mutex> lock(impl.loaderMutex);
    impl.vecLoaders.push_back(loader);
    impl.vecFreeLoaders.push_back(loader);
    impl.uLoaderCount = impl.vecLoaders.size();
    impl.loaderFreed.notify_one();
  }
  // SDL keeps attributes for later context creations, so sharing is switched off again.
  SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
  // The loop ends with a loader's context released or dropped; the GL calls that follow on this
  // thread need the device's own context current.
  SDL_GL_MakeCurrent(pSdlWindow, impl.glContext);
  if (impl.vecLoaders.size() < uWanted)
    RW_LOG(UTILS::LogFlag::Render, "Shader compiles use ", impl.vecLoaders.size(), " loader contexts (",
           uWanted, " wanted): ", SDL_GetError());
}

// SDL records for each thread which window and context are current there, in memory it frees by
// itself only for the threads it started. A thread of ours that has made a loader context current
// hands that memory back when it ends: the pools' threads come and go with their schedulers.
void releaseSdlThreadMemoryAtThreadEnd() {
  struct SdlThreadMemory {
    // Runs at thread exit through the thread_local below.
    ~SdlThreadMemory() { SDL_TLSCleanup(); }
  };
  // Constructed when a thread first passes this line, which registers its destructor for that
  // thread; later calls on the same thread do nothing more.
  thread_local SdlThreadMemory t_memory;
  (void)t_memory;
}

} // namespace

size_t Device::getLoaderContextCount() const { return m_pImpl->uLoaderCount.load(); }

// Raises the number of loader contexts to uWanted, within the limits, and returns the number there
// is afterwards, which may be lower if the driver refuses one. It does not shrink the set. On a
// thread other than the owner's it just reports the count, since creation needs the device's
// context current.
size_t Device::addLoaderContexts(size_t uWanted) {
  Impl& impl = *m_pImpl;
  if (std::this_thread::get_id() != impl.ownerThread || impl.glContext == nullptr)
    return getLoaderContextCount();
  // The environment setting caps the request here and does not raise it: with a setting of 2, a
  // request for 8 becomes 2 and a request for 1 stays 1.
  if (const int iSetting = loaderContextSetting(); iSetting >= 0)
    uWanted = std::min(uWanted, size_t(iSetting));
  createLoaderContexts(impl, sdlWindowOf(*impl.pWindow), std::min(uWanted, size_t(kMostLoaderContexts)));
  return getLoaderContextCount();
}

// Runs fnWork on the calling thread with a borrowed loader context current, blocking until one is
// free. False means fnWork was not run: there are no loaders, the call came from the owner's
// thread, or the context could not be made current. The caller then has to do the work another
// way.
bool Device::runOnLoaderContext(const std::function<void()>& fnWork) {
  Impl& impl = *m_pImpl;
  // The owner's thread is turned away because the device's own context is current there and would
  // be displaced. With a count of zero the wait below would have nobody to wake it.
  if (impl.uLoaderCount.load() == 0 || std::this_thread::get_id() == impl.ownerThread) return false;
  Impl::Loader loader;
  {
    std::unique_lock<std::mutex> lock(impl.loaderMutex);
    // The predicate is checked again after each wake-up, which covers spurious wakes and a context
    // taken by another thread in between.
    impl.loaderFreed.wait(lock, [&] { return !impl.vecFreeLoaders.empty(); });
    loader = impl.vecFreeLoaders.back();
    impl.vecFreeLoaders.pop_back();
  }
  // Called before the first SDL_GL_MakeCurrent on this thread, the call that may make SDL allocate
  // its per-thread record.
  releaseSdlThreadMemoryAtThreadEnd();
  const bool bCurrent = SDL_GL_MakeCurrent(loader.pWindow, loader.context) == 0;
  if (bCurrent) {
    fnWork();
    // Must come before the loader returns to the free list: the next borrower is likely on another
    // thread, and a context can be current on one thread at a time.
    SDL_GL_MakeCurrent(loader.pWindow, nullptr);
  }
  {
    std::lock_guard<std::mutex> lock(impl.loaderMutex);
    // Put back even when it could not be made current, so the number of contexts in circulation
    // stays the same and waiters are not starved.
    impl.vecFreeLoaders.push_back(loader);
  }
  impl.loaderFreed.notify_one();
  return bCurrent;
}

// Deletes at once on the owner's thread, where the GL context is current. Elsewhere the
// destructor's GL calls would lack that context, so the pointer is queued for
// destroyDeferredObjects. Null is ignored.
void Device::destroyObject(Object* pObject) {
  if (!pObject) return;
  Impl& impl = *m_pImpl;
  if (std::this_thread::get_id() == impl.ownerThread) {
    delete pObject;
    return;
  }
  std::lock_guard<std::mutex> lock(impl.deferredMutex);
  impl.vecDeferred.push_back(pObject);
}

// Must run with the device's context current and while the immediate context exists, because the
// destructors call both GL and Context::forget.
void Device::destroyDeferredObjects() {
  std::vector<Object*> vecObjects;
  {
    std::lock_guard<std::mutex> lock(m_pImpl->deferredMutex);
    // Swapping the list out keeps the lock short: threads releasing objects wait for the swap and
    // not for the GL deletes. What they queue meanwhile is left for the next call.
    vecObjects.swap(m_pImpl->vecDeferred);
  }
  for (Object* pObject : vecObjects)
    delete pObject;
}

size_t Device::getDeferredObjectCount() const {
  std::lock_guard<std::mutex> lock(m_pImpl->deferredMutex);
  return m_pImpl->vecDeferred.size();
}

namespace {

// Clears stale errors so that the next check sees only the call it follows.
void clearGlErrors() {
  // GL can hold several error flags, and each glGetError call takes one. The limit of 16 ends the
  // loop on a context that goes on reporting errors.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// Turns the GL error state into a Result and leaves it empty. Callers that want the outcome of
// particular calls run clearGlErrors first, or an older error would be blamed on them. Anything
// but out of memory counts as InvalidArg.
Result glFailure() {
  const GLenum eError = glGetError();
  clearGlErrors();
  if (eError == GL_NO_ERROR) return Result::Ok;
  if (eError == GL_OUT_OF_MEMORY) return Result::OutOfMemory;
  return Result::InvalidArg;
}

// Levels down to 1x1, set by the longer side: 1024x512 needs ten halvings of 1024 and so has 11
// levels; 5x3 goes 5, 2, 1 and has 3.
uint32_t fullMipCount(uint32_t uWidth, uint32_t uHeight) {
  uint32_t uLevels = 1;
  for (uint32_t uSize = std::max(uWidth, uHeight); uSize > 1; uSize >>= 1)
    ++uLevels;
  return uLevels;
}

// Maps the vendor string to a PCI vendor id, or 0 when no known name occurs in it.
uint32_t vendorIdOf(const std::string& sVendor) {
  std::string sLower = sVendor;
  std::transform(sLower.begin(), sLower.end(), sLower.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  if (sLower.find("intel") != std::string::npos) return 0x8086;
  if (sLower.find("nvidia") != std::string::npos) return 0x10DE;
  // The space after "ati" matters: without it the word "corporation", common in vendor strings,
  // would match.
  if (sLower.find("amd") != std::string::npos || sLower.find("ati ") != std::string::npos) return 0x1002;
  return 0;
}

// Receives driver messages when debug output is on. Errors pass whatever their severity, other
// kinds only at high severity, which keeps the drivers' routine notices out of the log.
void GLAPIENTRY onGlMessage(GLenum, GLenum eType, GLuint, GLenum eSeverity, GLsizei, const GLchar* pMessage,
                            const void*) {
  if (eType == GL_DEBUG_TYPE_ERROR || eSeverity == GL_DEBUG_SEVERITY_HIGH) {
    std::fprintf(stderr, "GL: %s\n", pMessage);
    RW_LOG_WARNING("GL: ", pMessage);
  }
}

const char* glText(GLenum eName) {
  const GLubyte* p = glGetString(eName);
  // glGetString returns null on failure, and a std::string must not be built from null.
  return p ? reinterpret_cast<const char*>(p) : "";
}

// The renderer strings of the drivers that draw on the CPU ("llvmpipe (LLVM 15.0.7, 256 bits)",
// and the same name under a layered driver).
bool isSoftwareRasterizer(const std::string& sRenderer) {
  for (const char* szName : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
    if (sRenderer.find(szName) != std::string::npos) return true;
  return false;
}

} // namespace

// Each level halves and rounds down but keeps at least one texel: at level 5 a 300x20 texture is 9
// wide (300 >> 5) and 1 high (20 >> 5 is 0, raised to 1).
uint32_t Texture2D::getMipWidth(uint32_t uMip) const { return std::max(m_desc.uWidth >> uMip, 1u); }
uint32_t Texture2D::getMipHeight(uint32_t uMip) const { return std::max(m_desc.uHeight >> uMip, 1u); }

Object::~Object() = default;

// The context lets go of the buffer before its name is deleted, because GL may give the same name
// to the next buffer. The zero test covers a buffer dropped before GL made its name.
Buffer::~Buffer() {
  m_pDevice->getImmediateContext().forget(this);
  if (m_uName) glDeleteBuffers(1, &m_uName);
}

// Two clean-ups are needed: forget drops binds of this object, and invalidateFramebuffers drops
// cached framebuffers with the texture attached, found by serial. Both come before the name is
// freed.
Texture2D::~Texture2D() {
  Context& context = m_pDevice->getImmediateContext();
  context.forget(this);
  context.invalidateFramebuffers(m_uSerial);
  if (m_uName) glDeleteTextures(1, &m_uName);
}

RenderTargetView::~RenderTargetView() {
  Context& context = m_pDevice->getImmediateContext();
  context.forget(this);
  // Set when the view reads the texel memory in another format than the texture's. Without it the
  // framebuffers hold the texture itself, and the texture's destructor drops them.
  if (m_uFormatView) {
    // Framebuffers name the view's own texture, whose name GL may hand out again.
    if (m_pTexture) context.invalidateFramebuffers(m_pTexture->getSerial());
    glDeleteTextures(1, &m_uFormatView);
  }
}
DepthStencilView::~DepthStencilView() { m_pDevice->getImmediateContext().forget(this); }

ShaderResourceView::~ShaderResourceView() {
  m_pDevice->getImmediateContext().forget(this);
  // Deletes just the view's name. In GL the texel storage lives on as long as the texture or
  // another view of it does.
  if (m_uViewName) glDeleteTextures(1, &m_uViewName);
}

// Pipelines are cached by program name, so they go before glDeleteProgram frees that name. A
// shader whose creation failed arrives here with program 0, for which nothing is deleted.
Shader::~Shader() {
  Context& context = m_pDevice->getImmediateContext();
  context.forget(this);
  context.forgetProgram(m_uProgram);
  if (m_uProgram) glDeleteProgram(m_uProgram);
}

InputLayout::~InputLayout() {
  m_pDevice->getImmediateContext().forget(this);
  if (m_uVertexArray) glDeleteVertexArrays(1, &m_uVertexArray);
}

// Translates the descriptor to GL enums once, so that applying the state needs no translation.
// Without bIndependentBlend each slot takes the settings of target 0.
void resolveBlendTargets(const BlendDesc& desc, GlBlendTarget (&arrTargets)[kRenderTargetSlots]) {
  for (uint32_t i = 0; i < kRenderTargetSlots; ++i) {
    const RenderTargetBlendDesc& rt = desc.arrTargets[desc.bIndependentBlend ? i : 0];
    GlBlendTarget& target = arrTargets[i];
    target.bEnable = rt.bBlendEnable;
    // The positions are the layout of GlBlendTarget::arrFuncs: source and destination factor for
    // colour, the same pair for alpha, then the colour and the alpha equation. The flag passed to
    // blendFactor marks the alpha pair.
    const uint32_t arrFuncs[6] = {
        gl::blendFactor(rt.eSrcBlend, false),     gl::blendFactor(rt.eDestBlend, false),
        gl::blendFactor(rt.eSrcBlendAlpha, true), gl::blendFactor(rt.eDestBlendAlpha, true),
        gl::blendEquation(rt.eBlendOp),           gl::blendEquation(rt.eBlendOpAlpha)};
    for (uint32_t f = 0; f < 6; ++f) {
      // The enums are stored in 16 bits; the assertion catches one that the cast below would cut
      // short.
      RW_ASSERT(arrFuncs[f] <= 0xFFFFu);
      target.arrFuncs[f] = static_cast<uint16_t>(arrFuncs[f]);
    }
    target.uWriteMask = rt.uWriteMask;
  }
}

BlendState::BlendState(Device& device, const BlendDesc& desc) : Object(device), m_desc(desc) {
  resolveBlendTargets(m_desc, m_arrGlTargets);
  // True when all slots resolved to the same bytes as slot 0, so that one setting can stand for
  // all of them. It compares the resolved form, so independent targets with equal settings count
  // as uniform too.
  m_bUniformTargets =
      std::all_of(std::begin(m_arrGlTargets), std::end(m_arrGlTargets), [&](const GlBlendTarget& target) {
        return std::memcmp(&target, &m_arrGlTargets[0], sizeof(target)) == 0;
      });
}

BlendState::~BlendState() { m_pDevice->getImmediateContext().forget(this); }
DepthStencilState::~DepthStencilState() { m_pDevice->getImmediateContext().forget(this); }
RasterizerState::~RasterizerState() { m_pDevice->getImmediateContext().forget(this); }

SamplerState::~SamplerState() {
  m_pDevice->getImmediateContext().forget(this);
  if (m_uSampler) glDeleteSamplers(1, &m_uSampler);
}

Device::Device() : m_pImpl(std::make_unique<Impl>()) {}

// Takes the device down in the reverse order of need: objects first, then the immediate context
// their destructors call, then the loader contexts, the main context and last the headless window.
// It also serves a device whose init stopped half-way, hence the null tests.
Device::~Device() {
  Impl& impl = *m_pImpl;
  // The deletes below need the device's context current on this thread, and another may have been
  // made current since.
  if (impl.glContext) SDL_GL_MakeCurrent(sdlWindowOf(*impl.pWindow), impl.glContext);
  // The back buffer and the deferred objects go while pContext is still alive: ~Texture2D and the
  // other destructors reach it through getImmediateContext.
  impl.pBackBuffer.reset();
  destroyDeferredObjects();
  if (impl.uPresentFramebuffer) glDeleteFramebuffers(1, &impl.uPresentFramebuffer);
  impl.pContext.reset();
  m_pContext = nullptr;
  // Their users are the device's own jobs, which its owner has waited for by now.
  for (const Impl::Loader& loader : impl.vecLoaders) {
    SDL_GL_DeleteContext(loader.context);
    SDL_DestroyWindow(loader.pWindow);
  }
  impl.vecLoaders.clear();
  impl.vecFreeLoaders.clear();
  impl.uLoaderCount = 0;
  if (impl.glContext) {
    // Made current again after the loader contexts and their windows are gone, before the context
    // itself is deleted.
    SDL_GL_MakeCurrent(sdlWindowOf(*impl.pWindow), impl.glContext);
    SDL_GL_DeleteContext(impl.glContext);
  }
  // Empty for a device on a caller's window, which stays the caller's. A window of our own must
  // outlast the GL context made on it.
  impl.pOwnWindow.reset();
}

// Returns null on failure and puts the reason in pResult, which may be null. A device that failed
// in init is cleaned up by its destructor on the way out.
std::unique_ptr<Device> Device::create(platform::Window& window, const SwapChainDesc& desc, Result* pResult) {
  std::unique_ptr<Device> pDevice(new Device());
  const Result eResult = pDevice->init(window, desc);
  if (pResult) *pResult = eResult;
  if (eResult != Result::Ok) return nullptr;
  return pDevice;
}

std::unique_ptr<Device> Device::createHeadless(const SwapChainDesc& desc, Result* pResult) {
  platform::WindowDesc windowDesc;
  windowDesc.sTitle = "Boltvale (headless)";
  // A window needs at least one pixel each way, so zero is raised to 1 here. The back buffer is
  // still asked for with the size in desc, and a zero there fails init with InvalidArg.
  windowDesc.iClientWidth = static_cast<int32_t>(std::max(desc.uWidth, 1u));
  windowDesc.iClientHeight = static_cast<int32_t>(std::max(desc.uHeight, 1u));
  windowDesc.bHidden = true;
  std::unique_ptr<platform::Window> pWindow = platform::Window::create(windowDesc);
  if (!pWindow) {
    if (pResult) *pResult = Result::Fail;
    return nullptr;
  }
  std::unique_ptr<Device> pDevice(new Device());
  // Handed over before init: isHeadless tests this pointer, and the device must own the window
  // that init makes its context on.
  pDevice->m_pImpl->pOwnWindow = std::move(pWindow);
  const Result eResult = pDevice->init(*pDevice->m_pImpl->pOwnWindow, desc);
  if (pResult) *pResult = eResult;
  if (eResult != Result::Ok) return nullptr;
  return pDevice;
}

// Any early return leaves what was made so far in Impl for the destructor. The order is binding:
// SDL attributes before the context, the context before any GL call, the immediate context before
// the first texture.
Result Device::init(platform::Window& window, const SwapChainDesc& desc) {
  Impl& impl = *m_pImpl;
  impl.pWindow = &window;
  impl.swapChain = desc;
  SDL_Window* pSdlWindow = platform::sdlWindowOf(window);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  // A robust context tells a lost device apart; drivers without it still give a plain one.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, SDL_GL_CONTEXT_ROBUST_ACCESS_FLAG);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_LOSE_CONTEXT);
  impl.glContext = SDL_GL_CreateContext(pSdlWindow);
  // The flag records that the first, robust attempt succeeded; the plain context made below leaves
  // it false.
  impl.bRobust = impl.glContext != nullptr;
  if (!impl.glContext) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_RESET_NOTIFICATION, SDL_GL_CONTEXT_RESET_NO_NOTIFICATION);
    impl.glContext = SDL_GL_CreateContext(pSdlWindow);
  }
  if (!impl.glContext) {
    RW_LOG_ERROR("OpenGL 4.5 core context creation failed: ", SDL_GetError());
    return Result::Unsupported;
  }
  SDL_GL_MakeCurrent(pSdlWindow, impl.glContext);
  // epoxy gives the version as major times ten plus minor, so 4.5 reads as 45.
  if (epoxy_gl_version() < 45) {
    RW_LOG_ERROR("The driver gives OpenGL ", epoxy_gl_version(), ", 4.5 is needed");
    return Result::Unsupported;
  }
  // Returns with the device's context current again, which the queries below rely on.
  createLoaderContexts(impl, pSdlWindow, defaultLoaderContexts());

  AdapterInfo& adapter = impl.adapter;
  adapter.sDescription = glText(GL_RENDERER);
  adapter.sVendor = glText(GL_VENDOR);
  adapter.sVersion = glText(GL_VERSION);
  adapter.uVendorId = vendorIdOf(adapter.sVendor);
  adapter.bSoftwareRasterizer = isSoftwareRasterizer(adapter.sDescription);
  // Without this extension uDedicatedVideoMemory keeps its default, so a reader cannot take that
  // value for a measured size.
  if (epoxy_has_gl_extension("GL_NVX_gpu_memory_info")) {
    GLint iKib = 0;
    glGetIntegerv(0x9047 /* dedicated video memory, KiB */, &iKib);
    // Widened to 64 bits before multiplying: 8 GiB is reported as 8388608 KiB, and times 1024 that
    // is 8589934592, too large for 32 bits. A negative answer counts as 0.
    adapter.uDedicatedVideoMemory = static_cast<uint64_t>(std::max(iKib, 0)) * 1024u;
  }

  // RIGWORK_GL_DEBUG=1 reports the driver's errors as warnings.
  if (const char* pDebug = std::getenv("RIGWORK_GL_DEBUG"); pDebug && *pDebug == '1') {
    glEnable(GL_DEBUG_OUTPUT);
    // Synchronous output calls onGlMessage inside the GL call that caused the message, so a
    // breakpoint there shows the offending caller.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    glDebugMessageCallback(onGlMessage, nullptr);
  }

  // Clip space as the renderer's projections write it: depth 0..1.
  glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  // Filters across the edges of cube faces, so that no seams show where two faces meet.
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
  // Writes to sRGB targets are encoded from linear; targets of other formats are unaffected.
  // present switches this off for its copy and on again.
  glEnable(GL_FRAMEBUFFER_SRGB);
  // The largest index of the index type (0xFFFF for 16 bits, 0xFFFFFFFF for 32) ends a strip and
  // starts the next one; it cannot serve as a vertex number.
  glEnable(GL_PRIMITIVE_RESTART_FIXED_INDEX);
  clearGlErrors();

  impl.pContext = std::make_unique<Context>(*this);
  // A plain pointer to the object pContext owns. It has to be set before createBackBuffer, because
  // a texture that fails half-way is destroyed at once and asks for the context.
  m_pContext = impl.pContext.get();
  // Made before createBackBuffer, which attaches the new texture to it.
  glCreateFramebuffers(1, &impl.uPresentFramebuffer);
  const Result eResult = createBackBuffer(desc.uWidth, desc.uHeight);
  if (eResult != Result::Ok) return eResult;
  return Result::Ok;
}

const AdapterInfo& Device::getAdapterInfo() const { return m_pImpl->adapter; }
bool Device::isHeadless() const { return m_pImpl->pOwnWindow != nullptr; }

// Makes the texture drawn into and attaches it to the framebuffer present copies from. Size and
// pointer change only after the texture exists, so a failure leaves the old swap chain description
// intact. The size goes through createTexture2D's checks.
Result Device::createBackBuffer(uint32_t uWidth, uint32_t uHeight) {
  Impl& impl = *m_pImpl;
  Texture2DDesc desc;
  desc.uWidth = uWidth;
  desc.uHeight = uHeight;
  desc.eFormat = impl.swapChain.eFormat;
  desc.uBindFlags = BindFlag::RenderTarget | BindFlag::ShaderResource;
  Texture2DPtr pTexture;
  const Result eResult = createTexture2D(desc, nullptr, pTexture);
  if (eResult != Result::Ok) return eResult;
  impl.pBackBuffer = pTexture;
  impl.swapChain.uWidth = uWidth;
  impl.swapChain.uHeight = uHeight;
  glNamedFramebufferTexture(impl.uPresentFramebuffer, GL_COLOR_ATTACHMENT0, pTexture->m_uName, 0);
  return Result::Ok;
}

Texture2DPtr Device::getBackBuffer() const { return m_pImpl->pBackBuffer; }

// Replaces the back buffer by one of the new size. Callers must first release their references to
// the old one, including views that hold it, or they get InvalidCall.
Result Device::resizeBuffers(uint32_t uWidth, uint32_t uHeight) {
  Impl& impl = *m_pImpl;
  if (uWidth == 0 || uHeight == 0 || uWidth > 16384 || uHeight > 16384) return Result::InvalidArg;
  // The device itself holds one reference, so a count above 1 means someone else still holds the
  // texture.
  if (impl.pBackBuffer && impl.pBackBuffer.use_count() > 1) {
    RW_LOG_ERROR("ResizeBuffers while the back buffer is still referenced");
    return Result::InvalidCall;
  }
  // Kept until the new buffer exists, so that a failure can put it back; for that moment both
  // textures take up memory.
  Texture2DPtr pOld = std::move(impl.pBackBuffer);
  const Result eResult = createBackBuffer(uWidth, uHeight);
  if (eResult != Result::Ok) impl.pBackBuffer = std::move(pOld);
  return eResult;
}

Result Device::getDeviceRemovedReason() const { return m_pImpl->eLostReason; }

void Device::reportDeviceLost(Result eReason) {
  // Ok would mean that nothing is lost, so a report carrying it is stored as DeviceRemoved.
  m_pImpl->eLostReason = eReason == Result::Ok ? Result::DeviceRemoved : eReason;
}

// Ends a frame: frees deferred objects, copies the back buffer to the window, swaps, then looks
// for a reset or lack of memory. Any loss returns DeviceRemoved, and getDeviceRemovedReason tells
// which kind it was.
Result Device::present(uint32_t uSyncInterval) {
  Impl& impl = *m_pImpl;
  // Comes before the loss check, so that objects released on other threads are still freed while a
  // lost device goes on being presented.
  destroyDeferredObjects();
  if (impl.eLostReason != Result::Ok) return Result::DeviceRemoved;
  SDL_Window* pSdlWindow = platform::sdlWindowOf(*impl.pWindow);
  if (impl.iSwapInterval != static_cast<int>(uSyncInterval)) {
    // Any non-zero interval becomes 1: an interval of 2 waits for one refresh, not two.
    SDL_GL_SetSwapInterval(uSyncInterval ? 1 : 0);
    impl.iSwapInterval = static_cast<int>(uSyncInterval);
  }
  // The copy into the window is a full-screen pass, on a software rasteriser most of a GUI frame's
  // cost: a window that no screen shows gets none. The back buffer itself is complete either way.
  if (platform::windowsShowPicture()) {
    int iWidth = 0, iHeight = 0;
    SDL_GL_GetDrawableSize(pSdlWindow, &iWidth, &iHeight);
    // A blit is clipped by the scissor test, so a rectangle left from the last draw would cut the
    // picture. It is not switched back on here; invalidateAppliedState below has the context apply
    // its state again.
    glDisable(GL_SCISSOR_TEST);
    // Off for the copy, so that the blit does not encode the colours for sRGB on the way to the
    // window.
    glDisable(GL_FRAMEBUFFER_SRGB);
    // Equal sizes copy texel for texel. When they differ, as when a 1280x720 back buffer goes to a
    // 2560x1440 drawable, linear filtering smooths the scaling.
    const GLenum eFilter = (static_cast<uint32_t>(iWidth) == impl.swapChain.uWidth &&
                            static_cast<uint32_t>(iHeight) == impl.swapChain.uHeight)
                               ? GL_NEAREST
                               : GL_LINEAR;
    // Framebuffer 0 is the window's own. The call names both framebuffers, so it leaves the bound
    // ones alone.
    glBlitNamedFramebuffer(impl.uPresentFramebuffer, 0, 0, 0, static_cast<GLint>(impl.swapChain.uWidth),
                           static_cast<GLint>(impl.swapChain.uHeight), 0, 0, iWidth, iHeight,
                           GL_COLOR_BUFFER_BIT, eFilter);
    glEnable(GL_FRAMEBUFFER_SRGB);
  }
  impl.pContext->invalidateAppliedState();
  SDL_GL_SwapWindow(pSdlWindow);
  // Without reset notification there is no useful status to ask for, so loss is then known only
  // through reportDeviceLost.
  if (impl.bRobust) {
    switch (glGetGraphicsResetStatus()) {
    case GL_GUILTY_CONTEXT_RESET:
      impl.eLostReason = Result::DeviceHung;
      break;
    case GL_INNOCENT_CONTEXT_RESET:
      impl.eLostReason = Result::DeviceReset;
      break;
    case GL_UNKNOWN_CONTEXT_RESET:
      impl.eLostReason = Result::DeviceRemoved;
      break;
    default:
      break;
    }
    if (impl.eLostReason != Result::Ok) return Result::DeviceRemoved;
  }
  // An allocation that failed during the frame shows up here, since GL reports errors on request
  // and not at the failing call. The rest is cleared so that it does not reach a later check.
  if (glGetError() == GL_OUT_OF_MEMORY) {
    clearGlErrors();
    return Result::OutOfMemory;
  }
  return Result::Ok;
}

Result Device::setFullscreenState(bool bFullscreen) {
  if (isHeadless()) return Result::Unsupported;
  return m_pImpl->pWindow->setFullscreen(bFullscreen) ? Result::Ok : Result::Fail;
}

Result Device::getFullscreenState(bool& bFullscreen) const {
  // A headless device has no visible window and so reports false without asking it.
  bFullscreen = !m_pImpl->pOwnWindow && m_pImpl->pWindow->isFullscreen();
  return Result::Ok;
}

// ---- buffers and textures --------------------------------------------------------------------

Result Device::createBuffer(const BufferDesc& desc, const SubresourceData* pInitialData, BufferPtr& pBuffer) {
  pBuffer.reset();
  // A lost device makes nothing more, as a removed native device refuses every creation.
  if (m_pImpl->eLostReason != Result::Ok) return Result::DeviceRemoved;
  if (desc.uByteWidth == 0) return Result::InvalidArg;
  // Constant buffers are made of 16-byte registers: 20 bytes are refused, 32 are accepted.
  if ((desc.uBindFlags & BindFlag::ConstantBuffer) && (desc.uByteWidth % 16) != 0) return Result::InvalidArg;
  // Immutable contents cannot be written later, so they have to come with the creation.
  if (desc.eUsage == Usage::Immutable && (!pInitialData || !pInitialData->pData)) return Result::InvalidArg;
  if (desc.eUsage == Usage::Dynamic && !(desc.uCpuAccessFlags & CpuAccess::Write)) return Result::InvalidArg;
  GLbitfield uFlags = 0;
  // The storage flags are fixed for the buffer's life. Without this one GL refuses later
  // glNamedBufferSubData writes, as is wanted for immutable buffers.
  if (desc.eUsage != Usage::Immutable) uFlags |= GL_DYNAMIC_STORAGE_BIT;
  if (desc.uCpuAccessFlags & CpuAccess::Write) uFlags |= GL_MAP_WRITE_BIT;
  if (desc.uCpuAccessFlags & CpuAccess::Read) uFlags |= GL_MAP_READ_BIT;
  auto pNew = makeObject<Buffer>(*this, desc);
  clearGlErrors();
  glCreateBuffers(1, &pNew->m_uName);
  glNamedBufferStorage(pNew->m_uName, desc.uByteWidth, pInitialData ? pInitialData->pData : nullptr, uFlags);
  const Result eResult = glFailure();
  // Returning here drops pNew, whose destructor deletes the GL name; pBuffer stays null.
  if (eResult != Result::Ok) return eResult;
  pBuffer = std::move(pNew);
  return Result::Ok;
}

namespace {

// Uploads one subresource region; rows are repacked when the caller's pitch is not GL's. The blocks
// of a texture kept decoded are decoded here, whole blocks, of which GL takes the region's texels
// (a mip smaller than a block takes part of one).
void uploadRegion(const Texture2D& texture, uint32_t uName, uint32_t uTarget, uint32_t uMip, uint32_t uLayer,
                  uint32_t uX, uint32_t uY, uint32_t uWidth, uint32_t uHeight, const void* pData,
                  uint32_t uRowPitch) {
  // Takes one of three ways: decode blocks to texels, repack rows to the tight pitch, or pass the
  // caller's bytes straight on. A row pitch of 0 stands for tightly packed rows. For compressed
  // formats a row is a row of blocks, not of texels.
  const Format eFormat = texture.getDesc().eFormat;
  const gl::FormatInfo info =
      gl::textureFormat(eFormat, (texture.getDesc().uBindFlags & BindFlag::DepthStencil) != 0);
  const uint32_t uTight = gl::rowPitch(info, uWidth);
  const uint32_t uRows = gl::rowCount(info, uHeight);
  std::vector<uint8_t> vecPacked;
  const uint8_t* pBytes = static_cast<const uint8_t*>(pData);
  // Tight rows need not be a multiple of four bytes long; GL's default alignment of 4 would skip
  // bytes after a row of three one-byte texels.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  if (texture.storesDecodedBlocks()) {
    const uint32_t uBlocksWide = (uWidth + 3) / 4;
    // Room for whole 4x4 blocks: a 2x2 mip has (2 + 3) / 4 = 1 block and needs 4x4 decoded texels.
    vecPacked.resize(size_t(uBlocksWide) * 4 * uRows * 4 * gl::decodedTexelBytes(eFormat));
    gl::decodeBlocks(eFormat, pBytes, uRowPitch != 0 ? uRowPitch : uTight, uBlocksWide, uRows,
                     vecPacked.data());
    const gl::FormatInfo decoded = gl::decodedTextureFormat(eFormat);
    // The decoded rows are as long as the whole blocks. For the 2x2 mip GL thus steps 4 texels
    // from row to row and takes the first 2 of each.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(uBlocksWide * 4));
    if (uTarget == GL_TEXTURE_2D)
      glTextureSubImage2D(uName, uMip, uX, uY, uWidth, uHeight, decoded.uFormat, decoded.uType,
                          vecPacked.data());
    else
      glTextureSubImage3D(uName, uMip, uX, uY, uLayer, uWidth, uHeight, 1, decoded.uFormat, decoded.uType,
                          vecPacked.data());
    // Pixel-store settings are context state, so the length goes back to 0, meaning rows as wide
    // as the upload.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    return;
  }
  // GL counts row length in texels and cannot express every byte pitch, so the rows are closed up:
  // with 12 tight bytes and a pitch of 256, the row at source byte 256 lands at 12.
  if (uRowPitch != 0 && uRowPitch != uTight) {
    vecPacked.resize(size_t(uTight) * uRows);
    for (uint32_t uRow = 0; uRow < uRows; ++uRow)
      std::memcpy(vecPacked.data() + size_t(uRow) * uTight, pBytes + size_t(uRow) * uRowPitch, uTight);
    pBytes = vecPacked.data();
  }
  const GLsizei iBytes = static_cast<GLsizei>(size_t(uTight) * uRows);
  if (uTarget == GL_TEXTURE_2D) {
    if (info.uBlockBytes)
      glCompressedTextureSubImage2D(uName, uMip, uX, uY, uWidth, uHeight, info.uInternalFormat, iBytes,
                                    pBytes);
    else
      glTextureSubImage2D(uName, uMip, uX, uY, uWidth, uHeight, info.uFormat, info.uType, pBytes);
  } else {
    // Cube maps take this way too: the named-texture calls treat the six faces as layers 0 to 5,
    // so uLayer serves as the z offset.
    if (info.uBlockBytes)
      glCompressedTextureSubImage3D(uName, uMip, uX, uY, uLayer, uWidth, uHeight, 1, info.uInternalFormat,
                                    iBytes, pBytes);
    else
      glTextureSubImage3D(uName, uMip, uX, uY, uLayer, uWidth, uHeight, 1, info.uFormat, info.uType, pBytes);
  }
}

// The most texel memory a block-compressed texture is kept decoded in: four to eight times its
// blocks' size.
constexpr uint64_t kMaxDecodedTextureBytes = 64ull << 20;

// Texels of all levels, times layers, times the decoded texel size. 256x256 with two levels has
// 65536 + 16384 = 81920 texels per layer. The sum is 64-bit so that large arrays do not wrap
// before the comparison with the limit.
uint64_t decodedBytes(const Texture2DDesc& desc) {
  uint64_t uTexels = 0;
  for (uint32_t uMip = 0; uMip < desc.uMipLevels; ++uMip)
    uTexels += uint64_t(std::max(desc.uWidth >> uMip, 1u)) * std::max(desc.uHeight >> uMip, 1u);
  return uTexels * desc.uArraySize * gl::decodedTexelBytes(desc.eFormat);
}

} // namespace

// The format the GL storage really has, which differs from the descriptor's when blocks are kept
// decoded. Views and storage creation must ask here and not translate eFormat themselves.
gl::FormatInfo storageFormat(const Texture2D& texture) {
  const Texture2DDesc& desc = texture.getDesc();
  if (texture.storesDecodedBlocks()) return gl::decodedTextureFormat(desc.eFormat);
  return gl::textureFormat(desc.eFormat, (desc.uBindFlags & BindFlag::DepthStencil) != 0);
}

void uploadTextureRegion(const Texture2D& texture, uint32_t uMip, uint32_t uLayer, uint32_t uX, uint32_t uY,
                         uint32_t uWidth, uint32_t uHeight, const void* pData, uint32_t uRowPitch) {
  uploadRegion(texture, texture.getNativeName(), texture.getTarget(), uMip, uLayer, uX, uY, uWidth, uHeight,
               pData, uRowPitch);
}

// Checks the descriptor, picks the GL target, allocates all levels at once and uploads what
// initial data there is. pInitialData, when given, must have uArraySize * level-count entries.
// pTexture stays null on any failure.
Result Device::createTexture2D(const Texture2DDesc& descIn, const SubresourceData* pInitialData,
                               Texture2DPtr& pTexture) {
  pTexture.reset();
  if (m_pImpl->eLostReason != Result::Ok) return Result::DeviceRemoved;
  Texture2DDesc desc = descIn;
  if (desc.uWidth == 0 || desc.uHeight == 0 || desc.uWidth > 16384 || desc.uHeight > 16384)
    return Result::InvalidArg;
  if (desc.uArraySize == 0 || desc.uArraySize > 2048) return Result::InvalidArg;
  if (desc.uSampleCount > 1) return Result::Unsupported;
  const bool bCube = (desc.uMiscFlags & ResourceMisc::TextureCube) != 0;
  // A cube has six faces, so 6 and 12 layers pass and 8 is refused.
  if (bCube && (desc.uArraySize % 6) != 0) return Result::InvalidArg;
  const uint32_t uFull = fullMipCount(desc.uWidth, desc.uHeight);
  // Zero levels asks for the full chain. The filled-in copy is what the texture keeps, so getDesc
  // reports the real count.
  if (desc.uMipLevels == 0) desc.uMipLevels = uFull;
  if (desc.uMipLevels > uFull) return Result::InvalidArg;
  const bool bDepth = (desc.uBindFlags & BindFlag::DepthStencil) != 0;
  const gl::FormatInfo info = gl::textureFormat(desc.eFormat, bDepth);
  if (info.uInternalFormat == 0) return Result::InvalidArg;
  if (bDepth && !info.bDepth) return Result::InvalidArg;
  if (desc.eUsage == Usage::Immutable && (!pInitialData || !pInitialData->pData)) return Result::InvalidArg;

  auto pNew = makeObject<Texture2D>(*this, desc);
  pNew->m_uSerial = m_pImpl->uNextSerial++;
  // A single cube and a single layer get the plain targets, more of either the array targets;
  // uploadRegion chooses its GL calls by this value.
  pNew->m_uTarget = bCube ? (desc.uArraySize == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_CUBE_MAP_ARRAY)
                          : (desc.uArraySize == 1 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY);
  // Blocks the CPU never reads back are decoded once here rather than on every fetch: the
  // compressed bytes of a readable texture are kept as written, and so are the blocks of a texture
  // whose texels would take more than kMaxDecodedTextureBytes (the impostors' picture arrays, a
  // quarter of a GiB each decoded, few of whose texels a frame samples).
  pNew->m_bDecodedBlocks =
      m_pImpl->adapter.bSoftwareRasterizer && gl::decodedTextureFormat(desc.eFormat).uInternalFormat != 0 &&
      !(desc.uCpuAccessFlags & CpuAccess::Read) && decodedBytes(desc) <= kMaxDecodedTextureBytes;
  // storageFormat asks the new object whether it keeps decoded blocks, so m_bDecodedBlocks is
  // settled before this line.
  const uint32_t uStorage = storageFormat(*pNew).uInternalFormat;
  clearGlErrors();
  glCreateTextures(pNew->m_uTarget, 1, &pNew->m_uName);
  // For a cube map the two-dimensional call allocates all six faces; the array targets need the
  // layer count as depth.
  if (pNew->m_uTarget == GL_TEXTURE_2D || pNew->m_uTarget == GL_TEXTURE_CUBE_MAP)
    glTextureStorage2D(pNew->m_uName, desc.uMipLevels, uStorage, desc.uWidth, desc.uHeight);
  else
    glTextureStorage3D(pNew->m_uName, desc.uMipLevels, uStorage, desc.uWidth, desc.uHeight, desc.uArraySize);
  Result eResult = glFailure();
  if (eResult != Result::Ok) return eResult;

  if (pInitialData) {
    for (uint32_t uSlice = 0; uSlice < desc.uArraySize; ++uSlice) {
      for (uint32_t uMip = 0; uMip < desc.uMipLevels; ++uMip) {
        // All levels of one slice come before the next slice: with 3 levels, slice 2 level 1 is
        // entry 2 * 3 + 1 = 7.
        const SubresourceData& data = pInitialData[uSlice * desc.uMipLevels + uMip];
        // An entry without data leaves that level's contents undefined until something writes it.
        if (!data.pData) continue;
        uploadRegion(*pNew, pNew->m_uName, pNew->m_uTarget, uMip, uSlice, 0, 0, pNew->getMipWidth(uMip),
                     pNew->getMipHeight(uMip), data.pData, data.uRowPitch);
      }
    }
    eResult = glFailure();
    if (eResult != Result::Ok) return eResult;
  }
  pTexture = std::move(pNew);
  return Result::Ok;
}

// ---- views -------------------------------------------------------------------------------------

Result Device::createRenderTargetView(const Texture2DPtr& pTexture, const RenderTargetViewDesc* pDesc,
                                      RenderTargetViewPtr& pView) {
  pView.reset();
  if (m_pImpl->eLostReason != Result::Ok) return Result::DeviceRemoved;
  if (!pTexture || !(pTexture->m_desc.uBindFlags & BindFlag::RenderTarget)) return Result::InvalidArg;
  const RenderTargetViewDesc desc = pDesc ? *pDesc : RenderTargetViewDesc{};
  if (desc.uMipSlice >= pTexture->m_desc.uMipLevels || desc.uFirstArraySlice >= pTexture->m_desc.uArraySize)
    return Result::InvalidArg;
  auto pNew = makeObject<RenderTargetView>(*this, pTexture, desc);
  if (desc.eFormat != Format::Unknown) {
    const gl::FormatInfo storage = gl::textureFormat(pTexture->m_desc.eFormat, false);
    const gl::FormatInfo viewed = gl::textureFormat(desc.eFormat, false);
    if (viewed.uInternalFormat == 0 || viewed.bDepth) return Result::InvalidArg;
    // A texture view is made only when the formats really differ; otherwise framebuffers attach
    // the texture itself.
    if (viewed.uInternalFormat != storage.uInternalFormat) {
      clearGlErrors();
      // glGenTextures and not glCreateTextures: glTextureView wants a name that has no target yet.
      // The view covers one level of one layer, and GL refuses formats that are not compatible
      // with the storage, which ends as InvalidArg.
      glGenTextures(1, &pNew->m_uFormatView);
      glTextureView(pNew->m_uFormatView, GL_TEXTURE_2D, pTexture->m_uName, viewed.uInternalFormat,
                    desc.uMipSlice, 1, desc.uFirstArraySlice, 1);
      const Result eResult = glFailure();
      if (eResult != Result::Ok) return eResult;
    }
  }
  pView = std::move(pNew);
  return Result::Ok;
}

Result Device::createDepthStencilView(const Texture2DPtr& pTexture, const DepthStencilViewDesc* pDesc,
                                      DepthStencilViewPtr& pView) {
  pView.reset();
  if (m_pImpl->eLostReason != Result::Ok) return Result::DeviceRemoved;
  if (!pTexture || !(pTexture->m_desc.uBindFlags & BindFlag::DepthStencil)) return Result::InvalidArg;
  const DepthStencilViewDesc desc = pDesc ? *pDesc : DepthStencilViewDesc{};
  if (desc.uMipSlice >= pTexture->m_desc.uMipLevels || desc.uFirstArraySlice >= pTexture->m_desc.uArraySize)
    return Result::InvalidArg;
  // Makes no GL object: the view just records the texture with the level and slice to attach.
  pView = makeObject<DepthStencilView>(*this, pTexture, desc);
  return Result::Ok;
}

Result Device::createShaderResourceView(const Texture2DPtr& pTexture, const ShaderResourceViewDesc* pDesc,
                                        ShaderResourceViewPtr& pView) {
  pView.reset();
  if (m_pImpl->eLostReason != Result::Ok) return Result::DeviceRemoved;
  if (!pTexture || !(pTexture->m_desc.uBindFlags & BindFlag::ShaderResource)) return Result::InvalidArg;
  const Texture2DDesc& tex = pTexture->m_desc;
  ShaderResourceViewDesc desc;
  if (pDesc) {
    desc = *pDesc;
  } else {
    const bool bCube = (tex.uMiscFlags & ResourceMisc::TextureCube) != 0;
    // Without a descriptor the dimension follows the texture: 6 cube layers give one cube, more a
    // cube array, and plain textures go by whether they have one layer.
    desc.eDimension =
        bCube ? (tex.uArraySize == 6 ? ViewDimension::TextureCube : ViewDimension::TextureCubeArray)
              : (tex.uArraySize == 1 ? ViewDimension::Texture2D : ViewDimension::Texture2DArray);
  }
  if (desc.uMostDetailedMip >= tex.uMipLevels) return Result::InvalidArg;
  // A count larger than what is left is cut to the rest of the chain: with 10 levels, starting at
  // 3, at most 7. The check above keeps this subtraction from wrapping.
  const uint32_t uMips = std::min(desc.uMipLevels, tex.uMipLevels - desc.uMostDetailedMip);
  uint32_t uTarget = GL_TEXTURE_2D;
  uint32_t uLayers = 1;
  // Layers from the first slice to the end. The min keeps a first slice past the end from
  // wrapping: 8 in a texture of 6 layers gives 0, not a huge number.
  const uint32_t uAvailable = tex.uArraySize - std::min(desc.uFirstArraySlice, tex.uArraySize);
  switch (desc.eDimension) {
  case ViewDimension::Texture2D:
    uTarget = GL_TEXTURE_2D;
    uLayers = 1;
    break;
  case ViewDimension::Texture2DArray:
    uTarget = GL_TEXTURE_2D_ARRAY;
    uLayers = std::min(desc.uArraySize, uAvailable);
    break;
  case ViewDimension::TextureCube:
    uTarget = GL_TEXTURE_CUBE_MAP;
    uLayers = 6;
    break;
  case ViewDimension::TextureCubeArray:
    uTarget = GL_TEXTURE_CUBE_MAP_ARRAY;
    // All ones asks for the rest of the array in whole cubes: 14 layers left give 14 - 2 = 12. Any
    // other value counts cubes, so 2 means 12 layers.
    uLayers = desc.uArraySize == 0xFFFFFFFFu ? uAvailable - uAvailable % 6 : desc.uArraySize * 6;
    break;
  default:
    return Result::InvalidArg;
  }
  // Catches an empty range, and for the dimensions that do not clamp, a range past the last layer,
  // such as a cube starting at layer 3 of 6.
  if (uLayers == 0 || desc.uFirstArraySlice + uLayers > tex.uArraySize) return Result::InvalidArg;
  const gl::FormatInfo texInfo = storageFormat(*pTexture);
  uint32_t uInternal = texInfo.uInternalFormat;
  // Depth textures ignore the view's format and keep that of their storage, and Unknown does the
  // same for colour.
  if (!texInfo.bDepth && desc.eFormat != Format::Unknown) {
    // Decoded blocks are viewed in the decoded form of the view's format (an sRGB view of them).
    const gl::FormatInfo viewInfo = pTexture->storesDecodedBlocks() ? gl::decodedTextureFormat(desc.eFormat)
                                                                    : gl::textureFormat(desc.eFormat, false);
    if (viewInfo.uInternalFormat == 0) return Result::InvalidArg;
    uInternal = viewInfo.uInternalFormat;
  }
  auto pNew = makeObject<ShaderResourceView>(*this, pTexture, desc);
  clearGlErrors();
  glGenTextures(1, &pNew->m_uViewName);
  glTextureView(pNew->m_uViewName, uTarget, pTexture->m_uName, uInternal, desc.uMostDetailedMip, uMips,
                desc.uFirstArraySlice, uLayers);
  const Result eResult = glFailure();
  if (eResult != Result::Ok) return eResult;
  pView = std::move(pNew);
  return Result::Ok;
}

// ---- shaders and input layouts -----------------------------------------------------------------

namespace {

// Program objects are made here and in the compiler; blocks of the pixel stage move up by this
// much so that the two stages' constant-buffer slots never meet.
constexpr uint32_t kPixelUniformBase = 16;

// Links one stage into a separable program, from the stored binary when the driver takes it,
// otherwise from the GLSL source. Returns 0 when both fail; the caller owns the program.
uint32_t programFromBlob(const ShaderBlob& blob) {
  const GLuint uProgram = glCreateProgram();
  // Has to be set before linking. It lets a program of one stage be combined with another in a
  // program pipeline.
  glProgramParameteri(uProgram, GL_PROGRAM_SEPARABLE, GL_TRUE);
  GLint iLinked = GL_FALSE;
  // A driver may refuse a binary made by another driver or version, which shows in the link
  // status. An empty binary leaves iLinked false and goes straight to the source.
  if (!blob.vecBinary.empty()) {
    glProgramBinary(uProgram, blob.uBinaryFormat, blob.vecBinary.data(),
                    static_cast<GLsizei>(blob.vecBinary.size()));
    glGetProgramiv(uProgram, GL_LINK_STATUS, &iLinked);
  }
  if (iLinked != GL_TRUE) {
    // A refused binary leaves a GL error behind, which must not be taken for a failure of the
    // calls that follow.
    clearGlErrors();
    const GLuint uShader =
        glCreateShader(blob.eStage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const char* pSource = blob.sSource.c_str();
    glShaderSource(uShader, 1, &pSource, nullptr);
    glCompileShader(uShader);
    glAttachShader(uProgram, uShader);
    glLinkProgram(uProgram);
    // A linked program no longer needs its shader object; detaching lets the delete free it now
    // and not together with the program.
    glDetachShader(uProgram, uShader);
    glDeleteShader(uShader);
    glGetProgramiv(uProgram, GL_LINK_STATUS, &iLinked);
  }
  if (iLinked != GL_TRUE) {
    glDeleteProgram(uProgram);
    return 0;
  }
  return uProgram;
}

} // namespace

// The part both stages share: gets the program, moves the pixel stage's uniform blocks, and fills
// in reflection and texture-sampler pairs. The outputs are untouched on failure, so the new shader
// object keeps program 0.
static Result createShader(Device& device, const ShaderBlob& blob, Shader& shader, uint32_t& uProgramOut,
                           ShaderReflection& reflectionOut,
                           std::vector<std::pair<uint32_t, uint32_t>>& vecSamplersOut) {
  (void)device;
  (void)shader;
  const uint32_t uProgram = programFromBlob(blob);
  if (!uProgram) {
    RW_LOG_ERROR("Shader program creation failed");
    return Result::InvalidArg;
  }
  if (blob.eStage == ShaderStage::Pixel) {
    GLint iBlocks = 0;
    glGetProgramInterfaceiv(uProgram, GL_UNIFORM_BLOCK, GL_ACTIVE_RESOURCES, &iBlocks);
    for (GLint i = 0; i < iBlocks; ++i) {
      const GLenum eProp = GL_BUFFER_BINDING;
      GLint iBinding = 0;
      glGetProgramResourceiv(uProgram, GL_UNIFORM_BLOCK, static_cast<GLuint>(i), 1, &eProp, 1, nullptr,
                             &iBinding);
      // Reads the binding the program was linked with and adds the base: pixel slot 3 becomes GL
      // binding 19, while the vertex stage's slot 3 stays 3.
      glUniformBlockBinding(uProgram, static_cast<GLuint>(i),
                            static_cast<GLuint>(iBinding) + kPixelUniformBase);
    }
  }
  uProgramOut = uProgram;
  reflectionOut = blob.reflection;
  vecSamplersOut.clear();
  // Lists a (texture slot, sampler slot) pair for each texture of an array: a binding at slot 4
  // with count 3 and sampler 1 gives (4,1), (5,1) and (6,1).
  for (const ResourceBindingInfo& binding : blob.reflection.vecBindings)
    if (binding.eKind == BindingKind::Texture)
      for (uint32_t u = 0; u < binding.uBindCount; ++u)
        vecSamplersOut.emplace_back(binding.uBindPoint + u, binding.uSamplerSlot);
  return Result::Ok;
}

namespace {
// A bit for each texture slot the shader reads: slots 0 and 3 give 1 + 8 = 9. Slots from
// kShaderResourceSlots on get no bit.
uint32_t readResourceSlots(const std::vector<std::pair<uint32_t, uint32_t>>& vecSamplers) {
  uint32_t uSlots = 0;
  for (const auto& [uUnit, uSampler] : vecSamplers)
    if (uUnit < kShaderResourceSlots) uSlots |= 1u << uUnit;
  return uSlots;
}
} // namespace

Result Device::createVertexShader(const ShaderBlob& blob, VertexShaderPtr& pShader) {
  pShader.reset();
  if (blob.eStage != ShaderStage::Vertex) return Result::InvalidArg;
  auto pNew = makeObject<VertexShader>(*this);
  const Result eResult =
      createShader(*this, blob, *pNew, pNew->m_uProgram, pNew->m_reflection, pNew->m_vecTextureSamplers);
  // Computed even after a failure, when the list is empty and the result 0; the object is then
  // dropped.
  pNew->m_uReadResourceSlots = readResourceSlots(pNew->m_vecTextureSamplers);
  if (eResult == Result::Ok) pShader = std::move(pNew);
  return eResult;
}

Result Device::createPixelShader(const ShaderBlob& blob, PixelShaderPtr& pShader) {
  pShader.reset();
  if (blob.eStage != ShaderStage::Pixel) return Result::InvalidArg;
  auto pNew = makeObject<PixelShader>(*this);
  const Result eResult =
      createShader(*this, blob, *pNew, pNew->m_uProgram, pNew->m_reflection, pNew->m_vecTextureSamplers);
  pNew->m_uReadResourceSlots = readResourceSlots(pNew->m_vecTextureSamplers);
  if (eResult == Result::Ok) pShader = std::move(pNew);
  return eResult;
}

namespace {
// Compares without regard to case, provided sUpper is upper case already, since only pName is
// converted: "POSITION" matches "Position", but a lower-case sUpper matches nothing.
bool sameSemantic(const std::string& sUpper, const char* pName) {
  const size_t uLength = std::strlen(pName);
  if (sUpper.size() != uLength) return false;
  for (size_t i = 0; i < uLength; ++i)
    if (sUpper[i] != std::toupper(static_cast<unsigned char>(pName[i]))) return false;
  return true;
}
} // namespace

// Builds a vertex array from the elements, matching them to the vertex shader's inputs by semantic
// name and index. The layout is tied to the input locations of that shader's reflection. Buffers
// are not attached here, just formats, offsets and slots.
Result Device::createInputLayout(const InputElementDesc* pElements, uint32_t uCount,
                                 const ShaderBlob& vertexShader, InputLayoutPtr& pLayout) {
  pLayout.reset();
  if (vertexShader.eStage != ShaderStage::Vertex || uCount > 32 || (uCount && !pElements))
    return Result::InvalidArg;
  auto pNew = makeObject<InputLayout>(*this);
  glCreateVertexArrays(1, &pNew->m_uVertexArray);
  const GLuint uVao = pNew->m_uVertexArray;
  // Runs separately for each buffer slot, so elements of different slots can be interleaved in the
  // list.
  uint32_t arrNextOffset[kVertexBufferSlots] = {};
  std::vector<bool> vecFed(vertexShader.reflection.vecInputs.size(), false);
  for (uint32_t i = 0; i < uCount; ++i) {
    const InputElementDesc& element = pElements[i];
    const gl::VertexFormatInfo format = gl::vertexFormat(element.eFormat);
    if (format.uComponents == 0 || element.uInputSlot >= kVertexBufferSlots) {
      RW_LOG_ERROR("Input layout element ", element.pSemanticName, element.uSemanticIndex,
                   " has an unusable format or slot");
      return Result::InvalidArg;
    }
    // An appended element starts at the next offset aligned to its size, at most 4 bytes (a byte
    // pair after a 16-bit value packs, four bytes after three start on the next word).
    const uint32_t uAlign = std::min<uint32_t>(format.uBytes, 4);
    const uint32_t uOffset = element.uAlignedByteOffset == kAppendAlignedElement
                                 ? (arrNextOffset[element.uInputSlot] + uAlign - 1) / uAlign * uAlign
                                 : element.uAlignedByteOffset;
    // Advanced for explicit offsets and for elements no input uses as well, so later appended
    // elements land behind them. Three floats at 0 end at 12; four appended colour bytes then
    // start at 12, and the next element at 16.
    arrNextOffset[element.uInputSlot] = uOffset + format.uBytes;
    pNew->m_uUsedSlots |= 1u << element.uInputSlot;
    // GL keeps the step rate per slot, so elements sharing a slot should agree on it, as the last
    // one wins. Zero means advance per vertex, so an instance rate of 0 is raised to 1.
    glVertexArrayBindingDivisor(uVao, element.uInputSlot,
                                element.bPerInstance ? std::max(element.uInstanceStepRate, 1u) : 0u);
    const auto& vecInputs = vertexShader.reflection.vecInputs;
    for (size_t k = 0; k < vecInputs.size(); ++k) {
      const InputParameterInfo& input = vecInputs[k];
      // An element without a matching input is passed over and is no error; one buffer layout can
      // therefore serve shaders that read only part of it.
      if (input.uSemanticIndex != element.uSemanticIndex ||
          !sameSemantic(input.sSemanticName, element.pSemanticName))
        continue;
      vecFed[k] = true;
      glEnableVertexArrayAttrib(uVao, input.uLocation);
      if (format.bInteger)
        glVertexArrayAttribIFormat(uVao, input.uLocation, static_cast<GLint>(format.uComponents),
                                   format.uType, uOffset);
      else
        glVertexArrayAttribFormat(uVao, input.uLocation, static_cast<GLint>(format.uComponents), format.uType,
                                  format.bNormalized ? GL_TRUE : GL_FALSE, uOffset);
      glVertexArrayAttribBinding(uVao, input.uLocation, element.uInputSlot);
    }
  }
  // The opposite case is an error: an input no element feeds would read a constant in place of
  // vertex data, so the layout is refused by name.
  for (size_t k = 0; k < vecFed.size(); ++k) {
    if (!vecFed[k]) {
      const InputParameterInfo& input = vertexShader.reflection.vecInputs[k];
      RW_LOG_ERROR("Input layout does not feed the vertex input ", input.sSemanticName, input.uSemanticIndex);
      return Result::InvalidArg;
    }
  }
  const Result eResult = glFailure();
  if (eResult != Result::Ok) return eResult;
  pLayout = std::move(pNew);
  return Result::Ok;
}

// ---- states ------------------------------------------------------------------------------------

Result Device::createBlendState(const BlendDesc& desc, BlendStatePtr& pState) {
  // The BlendState constructor does the translation to GL enums; no GL object is made.
  pState = makeObject<BlendState>(*this, desc);
  return Result::Ok;
}

Result Device::createDepthStencilState(const DepthStencilDesc& desc, DepthStencilStatePtr& pState) {
  pState = makeObject<DepthStencilState>(*this, desc);
  return Result::Ok;
}

Result Device::createRasterizerState(const RasterizerDesc& desc, RasterizerStatePtr& pState) {
  pState.reset();
  // Values outside the named enumerators, such as those of a zeroed or wrongly cast descriptor,
  // are refused here and not when a draw applies the state.
  if (desc.eFillMode != FillMode::Solid && desc.eFillMode != FillMode::Wireframe) return Result::InvalidArg;
  if (desc.eCullMode != CullMode::None && desc.eCullMode != CullMode::Front &&
      desc.eCullMode != CullMode::Back)
    return Result::InvalidArg;
  pState = makeObject<RasterizerState>(*this, desc);
  return Result::Ok;
}

Result Device::createSamplerState(const SamplerDesc& desc, SamplerStatePtr& pState) {
  pState.reset();
  if (desc.uMaxAnisotropy > 16) return Result::InvalidArg;
  auto pNew = makeObject<SamplerState>(*this, desc);
  glCreateSamplers(1, &pNew->m_uSampler);
  const GLuint uSampler = pNew->m_uSampler;
  // uFilter is a set of bits: 0x01 linear between mips, 0x04 linear magnification, 0x10 linear
  // minification, 0x40 anisotropic, 0x80 comparison. 0x14 filters linearly within a level and
  // takes the nearest mip, GL_LINEAR_MIPMAP_NEAREST; 0x15 is linear throughout.
  const bool bAnisotropic = (desc.uFilter & 0x40) != 0;
  const bool bMinLinear = bAnisotropic || (desc.uFilter & 0x10) != 0;
  const bool bMagLinear = bAnisotropic || (desc.uFilter & 0x04) != 0;
  const bool bMipLinear = bAnisotropic || (desc.uFilter & 0x01) != 0;
  const GLenum eMin = bMipLinear ? (bMinLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR)
                                 : (bMinLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(uSampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(eMin));
  glSamplerParameteri(uSampler, GL_TEXTURE_MAG_FILTER, bMagLinear ? GL_LINEAR : GL_NEAREST);
  // Without the extension an anisotropic sampler falls back to plain trilinear filtering. GL
  // accepts no anisotropy below 1, so 0 is raised.
  if (bAnisotropic && epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic"))
    glSamplerParameterf(uSampler, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        static_cast<float>(std::max(desc.uMaxAnisotropy, 1u)));
  // Makes a lookup return the outcome of comparing the reference with the stored depth. Without
  // the bit eComparison is ignored.
  if (desc.uFilter & 0x80) {
    glSamplerParameteri(uSampler, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(uSampler, GL_TEXTURE_COMPARE_FUNC,
                        static_cast<GLint>(gl::comparison(desc.eComparison)));
  }
  glSamplerParameteri(uSampler, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl::addressMode(desc.eAddressU)));
  glSamplerParameteri(uSampler, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl::addressMode(desc.eAddressV)));
  glSamplerParameteri(uSampler, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl::addressMode(desc.eAddressW)));
  glSamplerParameterf(uSampler, GL_TEXTURE_LOD_BIAS, desc.fMipLodBias);
  glSamplerParameterf(uSampler, GL_TEXTURE_MIN_LOD, desc.fMinLod);
  glSamplerParameterf(uSampler, GL_TEXTURE_MAX_LOD, desc.fMaxLod);
  glSamplerParameterfv(uSampler, GL_TEXTURE_BORDER_COLOR, desc.arrBorderColor);
  const Result eResult = glFailure();
  if (eResult != Result::Ok) return eResult;
  pState = std::move(pNew);
  return Result::Ok;
}

} // namespace gpu
