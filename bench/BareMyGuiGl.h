/*
 * Implements the back-end interfaces MyGUI draws and loads through. Vertices and texels are kept
 * in main memory, where MyGUI writes them between lock and unlock, and unlock sends them to
 * OpenGL. Textures find their image files through the data manager, so that must exist before one
 * is loaded. setViewSize has to run before the first useful frame; after that drawOneFrame sets
 * the GL state, lets MyGUI's layers call doRender for their batches and unbinds again.
 */
#pragma once
// MyGUI over raw OpenGL for the benchmarks' baselines: a data manager that finds files by bare name
// below given folders, vertex buffers and textures as plain GL objects (PNG and TGA read with
// stb_image), and a render manager that draws the toolkit's batches with one small program. Each
// benchmark program includes it once; a GL context must be current.
#include <MyGUI.h>
#include <MyGUI_DataFileStream.h>
#include <epoxy/gl.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wconversion"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wuseless-cast"
#pragma GCC diagnostic ignored "-Wold-style-cast"
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <fnmatch.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

// Files by bare name below the given folders (the first of a name wins).
class BareDataManager : public MyGUI::DataManager {
public:
  // Calls add up, and emplace keeps an entry that is already there: with skin.png in two folders,
  // the one added first supplies the path. Within one folder tree the winner depends on the
  // directory order, which is unspecified. A folder that cannot be opened adds nothing, because
  // the iterator reports through the error code and starts at its end.
  void addFolder(const fs::path& folder, bool bRecursive) {
    std::error_code error;
    auto add = [&](const fs::directory_entry& entry) {
      if (entry.is_regular_file(error))
        m_mapFiles.emplace(entry.path().filename().string(), entry.path().string());
    };
    if (bRecursive) {
      for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder, error))
        add(entry);
    } else {
      for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        add(entry);
    }
  }
  MyGUI::IDataStream* getData(const std::string& sName) const override {
    const std::string& sPath = getDataPath(sName);
    if (sPath.empty()) return nullptr;
    // Allocated on the heap because DataFileStream takes ownership and deletes it; the caller
    // gives the wrapper back through freeData.
    auto* pStream = new std::ifstream(sPath, std::ios::binary);
    if (!*pStream) {
      delete pStream;
      return nullptr;
    }
    return new MyGUI::DataFileStream(pStream);
  }
  void freeData(MyGUI::IDataStream* pData) override { delete pData; }
  bool isDataExist(const std::string& sName) const override { return m_mapFiles.count(sName) != 0; }
  // The pattern is matched against bare names, but full paths are returned. The list is a member
  // that the next call refills, so a caller that needs it longer must copy it.
  const MyGUI::VectorString& getDataListNames(const std::string& sPattern) const override {
    m_vecNames.clear();
    for (const auto& [sName, sPath] : m_mapFiles)
      if (fnmatch(sPattern.c_str(), sName.c_str(), 0) == 0) m_vecNames.push_back(sPath);
    return m_vecNames;
  }
  const std::string& getDataPath(const std::string& sName) const override {
    // A miss still has to return a reference, so it gets a static empty string; getData and
    // loadFromFile take an empty path as not found.
    static const std::string s_sNone;
    const auto it = m_mapFiles.find(sName);
    return it == m_mapFiles.end() ? s_sNone : it->second;
  }

private:
  std::map<std::string, std::string> m_mapFiles;
  mutable MyGUI::VectorString m_vecNames;
};

class BareVertexBuffer : public MyGUI::IVertexBuffer {
public:
  BareVertexBuffer() {
    glGenVertexArrays(1, &m_uArray);
    glGenBuffers(1, &m_uBuffer);
    glBindVertexArray(m_uArray);
    // Must be bound before the attribute pointers are set: the vertex array records the buffer
    // bound at each of those calls, which is why drawing later needs the array alone.
    glBindBuffer(GL_ARRAY_BUFFER, m_uBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MyGUI::Vertex),
                          reinterpret_cast<const void*>(offsetof(MyGUI::Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(MyGUI::Vertex),
                          reinterpret_cast<const void*>(offsetof(MyGUI::Vertex, u)));
    glEnableVertexAttribArray(2);
    // Normalised, so a colour byte of 255 reaches the shader as 1.0 and 128 as about 0.502.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MyGUI::Vertex),
                          reinterpret_cast<const void*>(offsetof(MyGUI::Vertex, colour)));
    glBindVertexArray(0);
  }
  ~BareVertexBuffer() override {
    glDeleteBuffers(1, &m_uBuffer);
    glDeleteVertexArrays(1, &m_uArray);
  }
  // Resizing may move the storage, so a pointer from an earlier lock must not be used afterwards.
  void setVertexCount(size_t uCount) override { m_vecVertices.resize(uCount); }
  size_t getVertexCount() const override { return m_vecVertices.size(); }
  MyGUI::Vertex* lock() override { return m_vecVertices.data(); }
  void unlock() override {
    glBindBuffer(GL_ARRAY_BUFFER, m_uBuffer);
    // Replaces the whole buffer store, so a changed vertex count needs no handling of its own.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_vecVertices.size() * sizeof(MyGUI::Vertex)),
                 m_vecVertices.data(), GL_DYNAMIC_DRAW);
  }
  GLuint getArray() const { return m_uArray; }

private:
  GLuint m_uArray = 0;
  GLuint m_uBuffer = 0;
  std::vector<MyGUI::Vertex> m_vecVertices;
};

// Holds four bytes per texel in main memory beside the GL texture. Texels written by MyGUI are
// uploaded as BGRA and decoded files as RGBA; GL stores both as RGBA8.
class BareTexture : public MyGUI::ITexture {
public:
  explicit BareTexture(std::string sName) : m_sName(std::move(sName)) {}
  ~BareTexture() override { destroy(); }
  const std::string& getName() const override { return m_sName; }
  void createManual(int iWidth, int iHeight, MyGUI::TextureUsage usage, MyGUI::PixelFormat format) override {
    destroy();
    m_iWidth = iWidth;
    m_iHeight = iHeight;
    m_usage = usage;
    m_format = format;
    // Zeroed texels are fully transparent until something is written. A 256 by 128 texture takes
    // 131072 bytes.
    m_vecTexels.assign(size_t(iWidth) * size_t(iHeight) * 4, 0);
    upload(GL_BGRA);
  }
  void loadFromFile(const std::string& sFileName) override {
    destroy();
    const std::string& sPath = MyGUI::DataManager::getInstance().getDataPath(sFileName);
    int iChannels = 0;
    stbi_uc* pPixels =
        sPath.empty() ? nullptr : stbi_load(sPath.c_str(), &m_iWidth, &m_iHeight, &iChannels, 4);
    if (pPixels == nullptr) return;
    m_vecTexels.assign(pPixels, pPixels + size_t(m_iWidth) * size_t(m_iHeight) * 4);
    stbi_image_free(pPixels);
    m_format = MyGUI::PixelFormat::R8G8B8A8;
    upload(GL_RGBA);
  }
  void saveToFile(const std::string& /*sFileName*/) override {}
  void setShader(const std::string& /*sShaderName*/) override {}
  void destroy() override {
    if (m_uTexture != 0) glDeleteTextures(1, &m_uTexture);
    // Zeroing the name makes a second destroy harmless and has the next upload generate a new
    // texture.
    m_uTexture = 0;
  }
  // The earlier texels are still in the buffer, so a caller may rewrite just a part of them.
  void* lock(MyGUI::TextureUsage /*access*/) override { return m_vecTexels.data(); }
  void unlock() override { upload(GL_BGRA); }
  bool isLocked() const override { return false; }
  int getWidth() const override { return m_iWidth; }
  int getHeight() const override { return m_iHeight; }
  MyGUI::PixelFormat getFormat() const override { return m_format; }
  MyGUI::TextureUsage getUsage() const override { return m_usage; }
  size_t getNumElemBytes() const override { return 4; }
  GLuint getId() const { return m_uTexture; }

private:
  void upload(GLenum eSourceFormat) {
    if (m_iWidth <= 0 || m_iHeight <= 0) return;
    if (m_uTexture == 0) glGenTextures(1, &m_uTexture);
    glBindTexture(GL_TEXTURE_2D, m_uTexture);
    // The default minifying filter expects mipmaps. Only level 0 is uploaded, so without this the
    // texture would be incomplete and sample as black.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, m_iWidth, m_iHeight, 0, eSourceFormat, GL_UNSIGNED_BYTE,
                 m_vecTexels.data());
  }
  std::string m_sName;
  int m_iWidth = 0;
  int m_iHeight = 0;
  MyGUI::TextureUsage m_usage = MyGUI::TextureUsage::Default;
  MyGUI::PixelFormat m_format = MyGUI::PixelFormat::R8G8B8A8;
  std::vector<uint8_t> m_vecTexels;
  GLuint m_uTexture = 0;
};

// Positions pass through as clip coordinates, because MyGUI has already scaled pixels to the range
// -1 to 1. Their depth is dropped, so overlap is decided by drawing order alone.
inline GLuint compileProgram() {
  static const char* const kVertex = R"(#version 450
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColour;
out vec2 vUv;
out vec4 vColour;
void main() { vUv = aUv; vColour = aColour; gl_Position = vec4(aPosition.xy, 0.0, 1.0); })";
  static const char* const kFragment = R"(#version 450
layout(binding = 0) uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColour;
out vec4 outColour;
void main() { outColour = texture(uTexture, vUv) * vColour; })";
  const GLuint uProgram = glCreateProgram();
  for (const auto& [eStage, szSource] :
       {std::pair{GLenum(GL_VERTEX_SHADER), kVertex}, std::pair{GLenum(GL_FRAGMENT_SHADER), kFragment}}) {
    const GLuint uShader = glCreateShader(eStage);
    glShaderSource(uShader, 1, &szSource, nullptr);
    glCompileShader(uShader);
    glAttachShader(uProgram, uShader);
    // A shader that is still attached is only marked here; GL frees it when the program is
    // deleted.
    glDeleteShader(uShader);
  }
  glLinkProgram(uProgram);
  return uProgram;
}

// Acts as the manager and as its own render target. It owns the textures in its map, while vertex
// buffers live until MyGUI hands them to destroyVertexBuffer.
class BareRenderManager : public MyGUI::RenderManager, public MyGUI::IRenderTarget {
public:
  BareRenderManager() : m_uProgram(compileProgram()) {}
  ~BareRenderManager() override {
    for (auto& [sName, pTexture] : m_mapTextures)
      delete pTexture;
    glDeleteProgram(m_uProgram);
  }
  MyGUI::IVertexBuffer* createVertexBuffer() override { return new BareVertexBuffer(); }
  void destroyVertexBuffer(MyGUI::IVertexBuffer* pBuffer) override { delete pBuffer; }
  MyGUI::ITexture* createTexture(const std::string& sName) override {
    // Creating a name again deletes its earlier texture, so old pointers to it become invalid; for
    // a new name getTexture gives null, which destroyTexture ignores.
    destroyTexture(getTexture(sName));
    auto* pTexture = new BareTexture(sName);
    m_mapTextures[sName] = pTexture;
    return pTexture;
  }
  void destroyTexture(MyGUI::ITexture* pTexture) override {
    if (pTexture == nullptr) return;
    // Erased before the delete, since the key is read from the texture itself.
    m_mapTextures.erase(pTexture->getName());
    delete pTexture;
  }
  MyGUI::ITexture* getTexture(const std::string& sName) override {
    const auto it = m_mapTextures.find(sName);
    return it == m_mapTextures.end() ? nullptr : it->second;
  }
  const MyGUI::IntSize& getViewSize() const override { return m_viewSize; }
  // ABGR names the packed value from its high byte down; on a little-endian machine the bytes lie
  // as R, G, B, A, the order in which the colour attribute reads them.
  MyGUI::VertexColourType getVertexFormat() const override { return MyGUI::VertexColourType::ColourABGR; }
  bool isFormatSupported(MyGUI::PixelFormat format, MyGUI::TextureUsage /*usage*/) override {
    return format == MyGUI::PixelFormat::R8G8B8A8;
  }
  void setViewSize(int iWidth, int iHeight) override {
    m_viewSize.set(iWidth, iHeight);
    m_info.maximumDepth = 0.0f;
    m_info.hOffset = 0.0f;
    m_info.vOffset = 0.0f;
    // Both sizes must be above zero, as they are divisors. MyGUI places vertices with these
    // scales: at 1920 wide, pixel 480 becomes 480 / 1920 * 2 - 1 = -0.5.
    m_info.aspectCoef = float(iHeight) / float(iWidth);
    m_info.pixScaleX = 1.0f / float(iWidth);
    m_info.pixScaleY = 1.0f / float(iHeight);
    onResizeView(m_viewSize);
    // Makes the next frame tell the layers to rebuild their vertices, which were computed for the
    // old size.
    m_bUpdate = true;
  }
  void registerShader(const std::string&, const std::string&, const std::string&) override {}

  void begin() override {
    glViewport(0, 0, m_viewSize.width, m_viewSize.height);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that coverage accumulates: 0.5 drawn over 0.5 gives 0.5 + 0.5 *
    // 0.5 = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(m_uProgram);
    glActiveTexture(GL_TEXTURE0);
  }
  void end() override { glBindVertexArray(0); }
  void doRender(MyGUI::IVertexBuffer* pBuffer, MyGUI::ITexture* pTexture, size_t uCount) override {
    if (pBuffer == nullptr || pTexture == nullptr || uCount == 0) return;
    // The casts hold because this manager's create methods make no other texture or buffer types.
    glBindTexture(GL_TEXTURE_2D, static_cast<BareTexture*>(pTexture)->getId());
    glBindVertexArray(static_cast<BareVertexBuffer*>(pBuffer)->getArray());
    // The count is in vertices: a rectangle of two triangles takes 6.
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(uCount));
    ++m_uDrawCount;
  }
  const MyGUI::RenderTargetInfo& getInfo() const override { return m_info; }

  void drawOneFrame(float fDt) {
    // Raised before drawing, so changes made by its listeners show in this same frame.
    onFrameEvent(fDt);
    begin();
    onRenderToTarget(this, m_bUpdate);
    end();
    // Cleared only after the layers have been passed the flag; it starts true, so the first frame
    // builds everything.
    m_bUpdate = false;
  }
  // A running total that no frame resets; readings of 120 and 150 around one frame mean 30
  // batches.
  uint32_t getDrawCount() const { return m_uDrawCount; }

private:
  GLuint m_uProgram = 0;
  std::map<std::string, MyGUI::ITexture*> m_mapTextures;
  MyGUI::IntSize m_viewSize;
  MyGUI::RenderTargetInfo m_info;
  bool m_bUpdate = true;
  uint32_t m_uDrawCount = 0;
};

} // namespace bench
