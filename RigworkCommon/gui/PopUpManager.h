#pragma once
// The modal pop-ups of the program: messages, questions with two or three answers, a loading bar
// fed by a progress callback and a one-line text input, shown one at a time over a dimmed backdrop
// from the layouts under "$GAME_DATA/Gui/Layouts/PopUp/". Titles double as keys of the error texts
// ("CONNECTION_LOST", "ERROR_MESSAGE", ...). Posting may happen on any thread (under the manager's
// lock); showing, answering and the callbacks belong to the main thread.
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace MyGUI {
class Widget;
class EditBox;
} // namespace MyGUI

class PopUpManager {
public:
  using Action = std::function<void()>;
  using TextAction = std::function<void(const std::string&)>;
  // (total, done, text) written by the callback; false once the work is over.
  using Progress = std::function<bool(uint64_t&, uint64_t&, std::string&)>;

  enum Kind : int32_t {
    Kind_Message = 0,
    Kind_MessageNoTitle = 1,
    Kind_Dynamic = 2,
    Kind_YesNo = 3,
    Kind_YesNoNoTitle = 4,
    Kind_YesNoCancel = 5,
    Kind_YesNoCancelNoTitle = 6,
    Kind_LoadingBar = 7,
    Kind_TextInput = 8,
    Kind_Count = 9
  };
  static constexpr size_t kMessageLimit = 150; // longer messages show in the growing pop-up
  static constexpr uint64_t kDefaultInputLength = 2048;

  struct PopUpRequest {
    int32_t iKind = Kind_Message;
    std::string sTitle;
    std::string sMessage;
    uint64_t uMaxLength = 0;
    Action onYes;
    Action onNo;
    TextAction onText;
    Progress loadingProgress;
  };

  PopUpManager();
  virtual ~PopUpManager();
  PopUpManager(const PopUpManager&) = delete;
  PopUpManager& operator=(const PopUpManager&) = delete;

  // Builds the nine roots over the GUI area (or 1920 x 1080), hidden.
  virtual void initialize(bool bUseGuiArea);
  virtual void clear();
  virtual void rebuild();
  virtual void destroyWidgets();
  // Once a frame: the posted requests join the display queue, a loading bar is advanced, and the
  // next request shows when none is shown.
  virtual void update();
  virtual bool isActive() const { return m_bActive; }
  virtual void postMessage(const std::string& sTitle, const std::string& sMessage, bool bForceDynamic,
                           Action onYes);
  virtual void postYesNo(const std::string& sTitle, const std::string& sMessage, Action onYes, Action onNo);
  virtual void postYesNoCancel(const std::string& sTitle, const std::string& sMessage, Action onYes,
                               Action onNo);
  virtual void postLoadingBar(const std::string& sTitle, const std::string& sMessage, Progress progress);
  virtual void postInput(const std::string& sTitle, TextAction onText, uint64_t uMaxLength);

  // The answers: each runs its callback, then shows the next request or closes.
  void onYes(MyGUI::Widget* pSender = nullptr);
  void onNo(MyGUI::Widget* pSender = nullptr);
  void onCancel(MyGUI::Widget* pSender = nullptr);
  void onAccept(MyGUI::Widget* pSender = nullptr);
  // Escape while a pop-up shows: the answer its kind gives it (or none); always taken.
  bool onEscape();

  // The request shown, or null; its title and message as posted (before the title keys).
  const PopUpRequest* getShown() const { return m_bActive ? &m_current : nullptr; }
  size_t getQueuedCount() const;
  MyGUI::Widget* getRoot(int32_t iKind) const {
    return iKind >= 0 && iKind < Kind_Count ? m_arrRoots[iKind] : nullptr;
  }
  MyGUI::Widget* getCurrentRoot() const { return m_pCurrentRoot; }
  // The title and message a request shows after the title keys.
  static void resolveTitleKey(const std::string& sTitle, const std::string& sMessage,
                              std::string& sShownTitle, std::string& sShownMessage);
  // The loading bar's position for a bar w pixels wide.
  static int32_t loadingBarPosition(int32_t iWidth, uint64_t uTotal, uint64_t uDone);
  // The text cut, whole characters at a time, until its UTF-8 length is at most uLimit bytes.
  static std::string limitUtf8(const std::string& sText, uint64_t uLimit);

  // The name of the content that defines the shape a uuid text names (empty when unknown); set by
  // the program, for the "INVALID_SHAPE_ID" message.
  static void setShapeContentNameLookup(std::function<std::string(const std::string&)> fnLookup);
  static bool hasShapeContentNameLookup();

  static PopUpManager* ms_pInstance;

private:
  void post(PopUpRequest request);
  void show(PopUpRequest request);
  // Asks the shown loading bar's query for its progress and shows it; closes the bar once the
  // query reports it finished.
  void advanceLoadingBar();
  void closeOrNext();
  void onInputChanged(MyGUI::EditBox* pSender);
  void onInputAccept(MyGUI::EditBox* pSender);

  mutable std::mutex m_mutex;
  std::deque<PopUpRequest> m_deqPending;
  std::deque<PopUpRequest> m_deqDisplay;
  bool m_bActive = false;
  MyGUI::Widget* m_arrRoots[Kind_Count] = {};
  MyGUI::Widget* m_pCurrentRoot = nullptr;
  int32_t m_iDefaultPanelHeight = 0;
  int32_t m_iDefaultMessageHeight = 0;
  int32_t m_iDefaultButtonTop = 0;
  bool m_bUseGuiArea = true;
  PopUpRequest m_current;
};

// The instance (null outside its life).
extern PopUpManager*& g_rigworkPopUpManager;
