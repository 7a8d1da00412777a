#pragma once
// The tree menu control: a tree whose nodes are named by 4-byte handles, an
// extra text drawn to the right of a node, tooltips over node icons, a
// "Loading..." text kept beside a node by a worker thread of its own, and
// events for right click, selection, double click and expansion.
//
// Containers create the control by class id (or ProgID) through the
// automation registry, set the properties that shape the window, have the
// control make its window as a child of theirs (CreateControlWindow), and
// connect an event sink through the control's connection point. Everything
// runs on the GUI thread except the indicator's timing.

#include <QPixmap>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Automation.h"

class QWidget;

namespace brisklist {

namespace au = platform::automation;

inline constexpr au::CLSID kBrisklistClass = au::MakeGuid("{A33373F9-20AA-11D5-BEB6-00D0B7213946}");
inline constexpr const char* kBrisklistProgId = "Quorvane.BrisklistCtrl.1";

// Dispatch ids of the control's members.
enum : au::DISPID {
  DISPID_HASBUTTONS = 1,
  DISPID_HASLINES = 2,
  DISPID_LINESATROOT = 3,
  DISPID_BORDER = 4,
  DISPID_SHOWSELECTIONALWAYS = 5,
  DISPID_SCROLL = 6,
  DISPID_TOOLTIPS = 7,
  DISPID_SINGLEEXPAND = 8,
  DISPID_TRACKSELECT = 9,
  DISPID_ADDCHILDNODE = 10,
  DISPID_ADDROOTNODE = 11,
  DISPID_SETIMAGELIST = 12,
  DISPID_GETTREEITEMTEXT = 13,
  DISPID_GETSELECTEDITEM = 14,
  DISPID_STARTPROGRESSDISPLAY = 15,
  DISPID_STOPPROGRESSDISPLAY = 16,
  DISPID_SETITEMEXTRATEXT = 17,
  DISPID_SELECTITEM = 18,
  DISPID_DELETEITEM = 19,
  DISPID_CAPTION = -518,
  DISPID_ENABLED = -514,
  DISPID_BORDERSTYLE = -504,
  DISPID_BACKCOLOR = -501,
  DISPID_FORECOLOR = -513,
  DISPID_READYSTATE = -525,
  DISPID_APPEARANCE = -520,
  DISPID_ABOUTBOX = -552,
};

// Ids of the events.
enum : au::DISPID {
  EVENTID_RCLICK = 1,
  EVENTID_SELCHANGING = 2,
  EVENTID_SELCHANGED = 3,
  EVENTID_DBLCLICK = 4,
  EVENTID_NODEEXPANDING = 5,
  EVENTID_READYSTATECHANGE = -609,
};

// Which image list SetImageList replaces.
enum : std::int32_t { TVSIL_NORMAL = 0, TVSIL_STATE = 2 };

enum : std::int32_t { READYSTATE_LOADING = 1, READYSTATE_COMPLETE = 4 };

// The control's interface. Node handles are 0 for "none"; a handle of a
// node that is gone is answered as the tree answers an unknown node (0,
// false or an empty text). Until the window exists the methods do nothing
// and answer the same.
class DBrisklist : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{A33373F7-20AA-11D5-BEB6-00D0B7213946}";

  // Makes the control's window as a child of parent on the first call,
  // shaped by the properties as they are now (lines, root lines, border,
  // tooltips act only here); later calls answer the same window. The window
  // belongs to the parent; the control lets go of it when it is destroyed.
  virtual au::HRESULT CreateControlWindow(QWidget* parent, QWidget** window) = 0;

  virtual au::HRESULT get_HasButtons(bool* value) = 0;
  virtual au::HRESULT put_HasButtons(bool value) = 0;
  virtual au::HRESULT get_HasLines(bool* value) = 0;
  virtual au::HRESULT put_HasLines(bool value) = 0;
  virtual au::HRESULT get_LinesAtRoot(bool* value) = 0;
  virtual au::HRESULT put_LinesAtRoot(bool value) = 0;
  virtual au::HRESULT get_Border(bool* value) = 0;
  virtual au::HRESULT put_Border(bool value) = 0;
  virtual au::HRESULT get_ShowSelectionAlways(bool* value) = 0;
  virtual au::HRESULT put_ShowSelectionAlways(bool value) = 0;
  virtual au::HRESULT get_Scroll(bool* value) = 0;
  virtual au::HRESULT put_Scroll(bool value) = 0;
  virtual au::HRESULT get_ToolTips(bool* value) = 0;
  virtual au::HRESULT put_ToolTips(bool value) = 0;
  virtual au::HRESULT get_SingleExpand(bool* value) = 0;
  virtual au::HRESULT put_SingleExpand(bool value) = 0;
  virtual au::HRESULT get_TrackSelect(bool* value) = 0;
  virtual au::HRESULT put_TrackSelect(bool value) = 0;

  // A node last under ParentNode (or at the root); the label is cut to 255
  // characters; the images are set only when neither index is -1. *node is
  // the new node, 0 on failure.
  virtual au::HRESULT AddChildNode(std::int32_t ParentNode, const std::string& Label, std::int32_t nImage,
                                   std::int32_t nSelectedImage, std::int32_t* node) = 0;
  virtual au::HRESULT AddRootNode(const std::string& Label, std::int32_t nImage, std::int32_t nSelectedImage,
                                  std::int32_t* node) = 0;
  // For C++ containers (no dispatch id): one node per label, in order, last
  // under ParentNode, as that many AddChildNode calls add them, but taken
  // into the tree at once, so that a folder of thousands of rows costs one
  // insertion. *nodes: the new nodes, empty when the parent is unknown.
  virtual au::HRESULT AddChildNodes(std::int32_t ParentNode, const std::vector<std::string>& Labels,
                                    std::int32_t nImage, std::int32_t nSelectedImage,
                                    std::vector<std::int32_t>* nodes) = 0;
  // nImageListType TVSIL_NORMAL or TVSIL_STATE; oImageList a handle from
  // ImageList_Create, 0 for none. *previous: the list it replaced.
  virtual au::HRESULT SetImageList(std::int32_t nImageListType, std::int32_t oImageList, std::int32_t* previous) = 0;
  virtual au::HRESULT GetTreeItemText(std::int32_t hItem, std::string* text) = 0;
  virtual au::HRESULT GetSelectedItem(std::int32_t* hItem) = 0;
  virtual au::HRESULT StartProgressDisplay(std::int32_t hItem) = 0;
  virtual au::HRESULT StopProgressDisplay() = 0;
  virtual au::HRESULT SetItemExtraText(std::int32_t hItem, const std::string& Label) = 0;
  virtual au::HRESULT SelectItem(std::int32_t hItem, bool* accepted) = 0;
  virtual au::HRESULT DeleteItem(std::int32_t hItem, bool* deleted) = 0;
  virtual au::HRESULT AboutBox() = 0;

 protected:
  ~DBrisklist() = default;
};

// The events as a dispatch interface: a sink answers this interface id and
// is invoked with the event's id (DISPATCH_METHOD) and its arguments in
// call order, all 4-byte integers.
class DBrisklistEvents : public au::IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{A33373F8-20AA-11D5-BEB6-00D0B7213946}";

 protected:
  ~DBrisklistEvents() = default;
};

// A sink for C++ containers: override the events wanted. Connect it with
// the control's connection point for DBrisklistEvents.
class BrisklistEvents : public au::Object<DBrisklistEvents> {
 public:
  // x and y are screen coordinates.
  virtual void RClick(std::int32_t x, std::int32_t y, std::int32_t hRClickedItem);
  virtual void SelChanging(std::int32_t hSelectedItem);
  virtual void SelChanged(std::int32_t hSelectedItem);
  virtual void DblClick(std::int32_t hSelectedItem);
  virtual void NodeExpanding(std::int32_t hItem);
  virtual void ReadyStateChange();

  au::HRESULT GetIDsOfNames(const std::string& name, au::DISPID* id) override;
  au::HRESULT Invoke(au::DISPID id, std::uint16_t flags, std::vector<au::Variant>& args, au::Variant* result) override;
};

// Image lists, named by 4-byte handles as the control's callers pass them
// to SetImageList. A list stays until it is destroyed; a tree keeps showing
// the images it was given. GUI thread.
std::int32_t ImageList_Create(const std::vector<QPixmap>& images);
bool ImageList_Destroy(std::int32_t imageList);

}  // namespace brisklist

// The class entries of the control (class id, ProgID, this library), so that
// containers can create it by ProgID and load the library on first use.
// 0, or SELFREG_E_CLASS when an entry cannot be written.
extern "C" std::int32_t BrisklistRegisterServer();
extern "C" std::int32_t BrisklistUnregisterServer();
