/*
 * Implements the Brisklist tree control as an automation object, its event sink base and the
 * process-wide table of image lists. A caller reaches the control through typed interface methods
 * or by name through a dispatch table, whose entries unpack variants and call the same typed
 * methods. These forward to a tree window that exists only after CreateControlWindow; before that
 * they still succeed, with a zero, empty or false result. Window callbacks travel the other way,
 * through Fire, to the connected sinks. Image lists are shared by integer handle under a lock, and
 * the window looks them up by that handle.
 */
#include "dialogmanager/Brisklist.h"

#include <QPointer>
#include <map>
#include <mutex>

#include "dialogmanager/brisklist/BrisklistCtrl.h"
#include "dialogmanager/brisklist/ImageLists.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"

namespace brisklist {

using namespace platform::automation;

// --- Event sinks ---

void BrisklistEvents::RClick(std::int32_t, std::int32_t, std::int32_t) {}
void BrisklistEvents::SelChanging(std::int32_t) {}
void BrisklistEvents::SelChanged(std::int32_t) {}
void BrisklistEvents::DblClick(std::int32_t) {}
void BrisklistEvents::NodeExpanding(std::int32_t) {}
void BrisklistEvents::ReadyStateChange() {}

namespace {

struct EventName {
  const char* name;
  DISPID id;
  size_t arguments;
};

// GetIDsOfNames and Invoke both work from this table. The largest argument count, 3, is also the
// size of the array Invoke converts into, so an event with more arguments needs a larger array
// there. A new event also needs its own case in Invoke's switch, or it ends up in the default
// branch as ReadyStateChange.
constexpr EventName kEvents[] = {
    {"RClick", EVENTID_RCLICK, 3},
    {"SelChanging", EVENTID_SELCHANGING, 1},
    {"SelChanged", EVENTID_SELCHANGED, 1},
    {"DblClick", EVENTID_DBLCLICK, 1},
    {"NodeExpanding", EVENTID_NODEEXPANDING, 1},
    {"ReadyStateChange", EVENTID_READYSTATECHANGE, 0},
};

}  // namespace

// The match ignores case, so "rclick" finds RClick. An unknown name still writes the id, as
// DISPID_UNKNOWN.
HRESULT BrisklistEvents::GetIDsOfNames(const std::string& name, DISPID* id) {
  if (!id) return E_POINTER;
  for (const EventName& e : kEvents) {
    if (QString::fromStdString(name).compare(e.name, Qt::CaseInsensitive) == 0) {
      *id = e.id;
      return S_OK;
    }
  }
  *id = DISPID_UNKNOWN;
  return DISP_E_UNKNOWNNAME;
}

// Turns a late-bound event into a call of the matching handler. Every argument is converted before
// the handler is chosen, so one that fails to convert returns its error and no handler runs.
HRESULT BrisklistEvents::Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant*) {
  if (!(flags & DISPATCH_METHOD)) return DISP_E_MEMBERNOTFOUND;
  const EventName* event = nullptr;
  for (const EventName& e : kEvents) {
    if (e.id == id) event = &e;
  }
  if (!event) return DISP_E_MEMBERNOTFOUND;
  // The exact match keeps the conversion loop inside the three slots of a[]. SelChanged with two
  // arguments is refused here instead of losing the second.
  if (args.size() != event->arguments) return DISP_E_BADPARAMCOUNT;
  HRESULT hr = S_OK;
  std::int32_t a[3] = {};
  for (size_t i = 0; i < args.size(); ++i) {
    a[i] = args[i].ToInt32(&hr);
    if (FAILED(hr)) return hr;
  }
  switch (id) {
    case EVENTID_RCLICK:
      RClick(a[0], a[1], a[2]);
      break;
    case EVENTID_SELCHANGING:
      SelChanging(a[0]);
      break;
    case EVENTID_SELCHANGED:
      SelChanged(a[0]);
      break;
    case EVENTID_DBLCLICK:
      DblClick(a[0]);
      break;
    case EVENTID_NODEEXPANDING:
      NodeExpanding(a[0]);
      break;
    // Ids outside kEvents were turned away above and the other five have cases, so just
    // EVENTID_READYSTATECHANGE arrives here.
    default:
      ReadyStateChange();
      break;
  }
  return S_OK;
}

// --- Image lists ---

namespace {

// The mutex guards both the map and the counter. Each function below holds it for its whole body.
struct ImageListTable {
  std::mutex mutex;
  std::map<std::int32_t, std::vector<QPixmap>> lists;
  std::int32_t last = 0;
};

// A local static is built on first use, and the language makes that initialization thread-safe, so
// a list can be created even while other static objects are still being constructed.
ImageListTable& ImageLists() {
  static ImageListTable table;
  return table;
}

}  // namespace

// Counting up before storing makes the first handle 1, which leaves 0 free to mean no list.
// Handles are not reused: after 1 and 2 are made and 2 is destroyed, the next one is 3.
std::int32_t ImageList_Create(const std::vector<QPixmap>& images) {
  ImageListTable& t = ImageLists();
  std::lock_guard lock(t.mutex);
  t.lists[++t.last] = images;
  return t.last;
}

// False means the handle was unknown or already destroyed. A tree that uses the list keeps the
// icons it has built, but nodes added to it afterwards find no list and get no icon.
bool ImageList_Destroy(std::int32_t imageList) {
  ImageListTable& t = ImageLists();
  std::lock_guard lock(t.mutex);
  return t.lists.erase(imageList) > 0;
}

// Returns a copy, made while the lock is still held, so the caller can go on using the pixmaps
// after another thread destroys the list. An empty list comes back as an empty vector, distinct
// from nullopt for an unknown handle.
std::optional<std::vector<QPixmap>> FindImageList(std::int32_t imageList) {
  ImageListTable& t = ImageLists();
  std::lock_guard lock(t.mutex);
  auto it = t.lists.find(imageList);
  if (it == t.lists.end()) return std::nullopt;
  return it->second;
}

// --- The control ---

namespace {

// Events being raised on this thread: a container may release the control
// from an event handler, while the window is still inside its own handling.
thread_local int firingDepth = 0;

// The arguments of a late-bound call, converted as automation converts them.
class Arguments {
 public:
  // A wrong count is recorded as the first error, and it stops Int and Text from indexing past the
  // end of args_. Callers can therefore read every argument in a row and check Result once, before
  // acting on the values. The vector is held by reference and must outlive this object.
  Arguments(const std::vector<Variant>& args, size_t count) : args_(args) {
    if (args.size() != count) hr_ = DISP_E_BADPARAMCOUNT;
  }
  std::int32_t Int(size_t i) {
    if (FAILED(hr_)) return 0;
    return args_[i].ToInt32(&hr_);
  }
  std::string Text(size_t i) {
    if (FAILED(hr_)) return {};
    return args_[i].ToString(&hr_);
  }
  HRESULT Result() const { return hr_; }

 private:
  const std::vector<Variant>& args_;
  HRESULT hr_ = S_OK;
};

// Reference counted, while its window is a Qt widget that the parent widget may also delete. The
// dispatch entries and window callbacks hold a plain pointer to this object, so it must stay at
// one address and must detach the callbacks before it goes.
class BrisklistControl final : public Object<DBrisklist, IConnectionPointContainer> {
 public:
  // The table is filled in the constructor body, after the member initializers have run, so the
  // entries can capture pointers to members that already hold their defaults.
  BrisklistControl() { BuildTable(); }

  // --- IConnectionPointContainer ---
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
    if (!point) return E_POINTER;
    *point = nullptr;
    if (iid != IidOf<DBrisklistEvents>()) return CONNECT_E_NOCONNECTION;
    return events_->QueryInterface(IidOf<IConnectionPoint>(), reinterpret_cast<void**>(point));
  }

  // --- IDispatch ---
  HRESULT GetIDsOfNames(const std::string& name, DISPID* id) override { return table_.GetIDsOfNames(name, id); }
  HRESULT Invoke(DISPID id, std::uint16_t flags, std::vector<Variant>& args, Variant* result) override {
    return table_.Invoke(id, flags, args, result);
  }

  // --- DBrisklist ---
  HRESULT CreateControlWindow(QWidget* parent, QWidget** window) override {
    if (!window_) {
      CBrisklistCtrl::Style style;
      style.hasLines = Flag(DISPID_HASLINES);
      style.linesAtRoot = Flag(DISPID_LINESATROOT);
      style.border = Flag(DISPID_BORDER);
      style.toolTips = Flag(DISPID_TOOLTIPS);
      window_ = new CBrisklistCtrl(parent, style);
      window_->setEnabled(enabled_);
      window_->SetEvents(Events());
      if (readyState_ != READYSTATE_COMPLETE) {
        // Set before firing, so a handler that reads ReadyState already sees the complete state.
        readyState_ = READYSTATE_COMPLETE;
        Fire(EVENTID_READYSTATECHANGE, {});
      }
    }
    if (window) *window = window_.data();
    // Tested again because a handler of the event just fired may have destroyed the window, which
    // leaves the QPointer null.
    return window_ ? S_OK : E_FAIL;
  }

  HRESULT get_HasButtons(bool* v) override { return GetFlag(DISPID_HASBUTTONS, v); }
  HRESULT put_HasButtons(bool v) override { return PutFlag(DISPID_HASBUTTONS, v); }
  HRESULT get_HasLines(bool* v) override { return GetFlag(DISPID_HASLINES, v); }
  HRESULT put_HasLines(bool v) override { return PutFlag(DISPID_HASLINES, v); }
  HRESULT get_LinesAtRoot(bool* v) override { return GetFlag(DISPID_LINESATROOT, v); }
  HRESULT put_LinesAtRoot(bool v) override { return PutFlag(DISPID_LINESATROOT, v); }
  HRESULT get_Border(bool* v) override { return GetFlag(DISPID_BORDER, v); }
  HRESULT put_Border(bool v) override { return PutFlag(DISPID_BORDER, v); }
  HRESULT get_ShowSelectionAlways(bool* v) override { return GetFlag(DISPID_SHOWSELECTIONALWAYS, v); }
  HRESULT put_ShowSelectionAlways(bool v) override { return PutFlag(DISPID_SHOWSELECTIONALWAYS, v); }
  HRESULT get_Scroll(bool* v) override { return GetFlag(DISPID_SCROLL, v); }
  HRESULT put_Scroll(bool v) override { return PutFlag(DISPID_SCROLL, v); }
  HRESULT get_ToolTips(bool* v) override { return GetFlag(DISPID_TOOLTIPS, v); }
  HRESULT put_ToolTips(bool v) override { return PutFlag(DISPID_TOOLTIPS, v); }
  HRESULT get_SingleExpand(bool* v) override { return GetFlag(DISPID_SINGLEEXPAND, v); }
  HRESULT put_SingleExpand(bool v) override { return PutFlag(DISPID_SINGLEEXPAND, v); }
  HRESULT get_TrackSelect(bool* v) override { return GetFlag(DISPID_TRACKSELECT, v); }
  HRESULT put_TrackSelect(bool v) override { return PutFlag(DISPID_TRACKSELECT, v); }

  // Parent 0 adds at the root. A node of 0 means nothing was added, either because there is no
  // window or because the parent is unknown; the HRESULT is S_OK even then. If either image index
  // is -1, the window uses 0 for both.
  HRESULT AddChildNode(std::int32_t parentNode, const std::string& label, std::int32_t image,
                       std::int32_t selectedImage, std::int32_t* node) override {
    std::int32_t n = window_ ? window_->AddNode(parentNode, label, image, selectedImage) : 0;
    if (node) *node = n;
    return S_OK;
  }
  // Adds all the labels to the view in one insertion, which is cheaper than one call per label.
  // The output vector is replaced, with handles in label order, and is empty if the parent is
  // unknown.
  HRESULT AddChildNodes(std::int32_t parentNode, const std::vector<std::string>& labels, std::int32_t image,
                        std::int32_t selectedImage, std::vector<std::int32_t>* nodes) override {
    std::vector<std::int32_t> n;
    if (window_) n = window_->AddNodes(parentNode, labels, image, selectedImage);
    if (nodes) *nodes = std::move(n);
    return S_OK;
  }
  HRESULT AddRootNode(const std::string& label, std::int32_t image, std::int32_t selectedImage,
                      std::int32_t* node) override {
    if (window_) window_->viewport()->update();
    return AddChildNode(0, label, image, selectedImage, node);
  }
  // Without a window the handle is not remembered, so this must follow CreateControlWindow. The
  // previous list is handed back but not destroyed, which stays the caller's job. A type other
  // than normal or state changes nothing and gives 0.
  HRESULT SetImageList(std::int32_t type, std::int32_t imageList, std::int32_t* previous) override {
    std::int32_t p = window_ ? window_->SetImageList(type, imageList) : 0;
    if (previous) *previous = p;
    return S_OK;
  }
  // An unknown node gives an empty string, which looks the same as a node with an empty label.
  HRESULT GetTreeItemText(std::int32_t item, std::string* text) override {
    if (text) *text = window_ ? window_->ItemText(item) : std::string();
    return S_OK;
  }
  HRESULT GetSelectedItem(std::int32_t* item) override {
    if (item) *item = window_ ? window_->SelectedItem() : 0;
    return S_OK;
  }
  // The place of the display is worked out once, from the node's label at this moment. An unknown
  // node is ignored and leaves a display that is already running as it was.
  HRESULT StartProgressDisplay(std::int32_t item) override {
    if (window_) window_->StartProgressDisplay(item);
    return S_OK;
  }
  HRESULT StopProgressDisplay() override {
    if (window_) window_->StopProgressDisplay();
    return S_OK;
  }
  // Kept by node handle and replaced by the next call for the same node; DeleteItem drops the
  // entry of the node it is given.
  HRESULT SetItemExtraText(std::int32_t item, const std::string& label) override {
    if (window_) window_->SetExtraText(item, label);
    return S_OK;
  }
  // Item 0 clears the selection and counts as accepted, while an unknown node gives false. When
  // the selection moves to another node, SelChanged is fired before this returns.
  HRESULT SelectItem(std::int32_t item, bool* accepted) override {
    bool ok = window_ && window_->Select(item);
    if (accepted) *accepted = ok;
    return S_OK;
  }
  // Removes the node with everything below it. Item 0 is not a node, so it gives false and cannot
  // be used to empty the tree.
  HRESULT DeleteItem(std::int32_t item, bool* deleted) override {
    bool ok = window_ && window_->Delete(item);
    if (deleted) *deleted = ok;
    return S_OK;
  }
  HRESULT AboutBox() override {
    platform::MessageBox("Quorvane Brisklist Control, Version 1.0", "About Quorvane Brisklist Control",
                         platform::MB_OK | platform::MB_APPLMODAL);
    return S_OK;
  }

 protected:
  // The callbacks are cleared first because they point at this object, and the window may outlive
  // it by way of deleteLater. The progress display is stopped in both cases, so no worker keeps
  // posting to a window that is only waiting to be freed.
  ~BrisklistControl() override {
    if (!window_) return;
    window_->SetEvents({});
    window_->StopProgressDisplay();
    // The count covers the whole thread, so an event of another control being raised here also
    // defers the deletion.
    if (firingDepth > 0) {
      // The window is inside its own handling of the event: free it after.
      window_->hide();
      window_->deleteLater();
    } else {
      delete window_.data();
    }
  }

 private:
  // Ids map to slots as id - 1: id 1 is slot 0 and id 9 is slot 8. An id outside 1 to 9 would
  // index beyond the array.
  bool Flag(DISPID id) const { return flags_[static_cast<size_t>(id - 1)]; }
  HRESULT GetFlag(DISPID id, bool* v) const {
    if (!v) return E_POINTER;
    *v = Flag(id);
    return S_OK;
  }
  // The flags shape the window only when it is made.
  HRESULT PutFlag(DISPID id, bool v) {
    flags_[static_cast<size_t>(id - 1)] = v;
    return S_OK;
  }

  // Raises one event to all connected sinks. The inner block matters: if a handler drops the last
  // outside reference, keep releases the object at the closing brace, while firingDepth is still
  // at least 1, and the destructor then defers freeing the window. After that brace the object may
  // be gone, so nothing but the thread's counter may be touched.
  void Fire(DISPID id, std::vector<Variant> args) {
    ++firingDepth;
    {
      ComPtr<BrisklistControl> keep(this);  // a handler may release the container's reference
      events_->Fire([&](DBrisklistEvents* sink) {
        // Invoke takes the arguments by non-const reference, so each sink gets its own copy and
        // cannot change what the next one receives.
        std::vector<Variant> a = args;
        sink->Invoke(id, DISPATCH_METHOD, a, nullptr);
        return S_OK;  // every sink hears every event
      });
    }
    --firingDepth;
  }

  // The callbacks capture this without holding a reference, since a counted one would keep the
  // control alive for as long as its window. The destructor must therefore replace them.
  CBrisklistCtrl::Events Events() {
    CBrisklistCtrl::Events e;
    // x and y are screen coordinates, and node is the one under the pointer; a right click on
    // empty space or on the indent is not reported.
    e.rClick = [this](std::int32_t x, std::int32_t y, std::int32_t node) {
      Fire(EVENTID_RCLICK, {Variant(x), Variant(y), Variant(node)});
    };
    // The window skips this when nothing is selected, so sinks are not told that a selection was
    // cleared.
    e.selChanged = [this](std::int32_t node) { Fire(EVENTID_SELCHANGED, {Variant(node)}); };
    e.dblClick = [this](std::int32_t node) { Fire(EVENTID_DBLCLICK, {Variant(node)}); };
    e.nodeExpanding = [this](std::int32_t node) { Fire(EVENTID_NODEEXPANDING, {Variant(node)}); };
    return e;
  }

  // Fills the table that serves GetIDsOfNames and Invoke. AddChildNodes has no entry, so
  // late-bound callers add nodes one at a time.
  void BuildTable() {
    struct FlagName {
      const char* name;
      DISPID id;
    };
    static constexpr FlagName kFlags[] = {
        {"HasButtons", DISPID_HASBUTTONS},
        {"HasLines", DISPID_HASLINES},
        {"LinesAtRoot", DISPID_LINESATROOT},
        {"Border", DISPID_BORDER},
        {"ShowSelectionAlways", DISPID_SHOWSELECTIONALWAYS},
        {"Scroll", DISPID_SCROLL},
        {"ToolTips", DISPID_TOOLTIPS},
        {"SingleExpand", DISPID_SINGLEEXPAND},
        {"TrackSelect", DISPID_TRACKSELECT},
    };
    for (const FlagName& f : kFlags) {
      // Copied into a local because the getter and setter run long after the loop has ended.
      DISPID id = f.id;
      table_.Property(
          f.name, id,
          [this, id](Variant* v) {
            *v = Variant(Flag(id));
            return S_OK;
          },
          [this, id](const Variant& v) {
            HRESULT hr = S_OK;
            bool b = v.ToBool(&hr);
            return FAILED(hr) ? hr : PutFlag(id, b);
          });
    }
    table_.Method("AddChildNode", DISPID_ADDCHILDNODE, [this](std::vector<Variant>& args, Variant* result) {
      Arguments a(args, 4);
      std::int32_t parent = a.Int(0);
      std::string label = a.Text(1);
      std::int32_t image = a.Int(2), selected = a.Int(3);
      // One check covers the count and all four conversions, and it comes before the tree is
      // touched, so a bad argument cannot leave a half-made node.
      if (FAILED(a.Result())) return a.Result();
      std::int32_t node = 0;
      AddChildNode(parent, label, image, selected, &node);
      *result = Variant(node);
      return S_OK;
    });
    table_.Method("AddRootNode", DISPID_ADDROOTNODE, [this](std::vector<Variant>& args, Variant* result) {
      Arguments a(args, 3);
      std::string label = a.Text(0);
      std::int32_t image = a.Int(1), selected = a.Int(2);
      if (FAILED(a.Result())) return a.Result();
      std::int32_t node = 0;
      AddRootNode(label, image, selected, &node);
      *result = Variant(node);
      return S_OK;
    });
    table_.Method("SetImageList", DISPID_SETIMAGELIST, [this](std::vector<Variant>& args, Variant* result) {
      Arguments a(args, 2);
      std::int32_t type = a.Int(0), list = a.Int(1);
      if (FAILED(a.Result())) return a.Result();
      std::int32_t previous = 0;
      SetImageList(type, list, &previous);
      *result = Variant(previous);
      return S_OK;
    });
    table_.Method("GetTreeItemText", DISPID_GETTREEITEMTEXT, [this](std::vector<Variant>& args, Variant* result) {
      Arguments a(args, 1);
      std::int32_t item = a.Int(0);
      if (FAILED(a.Result())) return a.Result();
      std::string text;
      GetTreeItemText(item, &text);
      *result = Variant(std::move(text));
      return S_OK;
    });
    table_.Method("GetSelectedItem", DISPID_GETSELECTEDITEM, [this](std::vector<Variant>& args, Variant* result) {
      if (!args.empty()) return DISP_E_BADPARAMCOUNT;
      std::int32_t item = 0;
      GetSelectedItem(&item);
      *result = Variant(item);
      return S_OK;
    });
    table_.Method("StartProgressDisplay", DISPID_STARTPROGRESSDISPLAY, [this](std::vector<Variant>& args, Variant*) {
      Arguments a(args, 1);
      std::int32_t item = a.Int(0);
      if (FAILED(a.Result())) return a.Result();
      return StartProgressDisplay(item);
    });
    table_.Method("StopProgressDisplay", DISPID_STOPPROGRESSDISPLAY, [this](std::vector<Variant>& args, Variant*) {
      if (!args.empty()) return DISP_E_BADPARAMCOUNT;
      return StopProgressDisplay();
    });
    table_.Method("SetItemExtraText", DISPID_SETITEMEXTRATEXT, [this](std::vector<Variant>& args, Variant*) {
      Arguments a(args, 2);
      std::int32_t item = a.Int(0);
      std::string label = a.Text(1);
      if (FAILED(a.Result())) return a.Result();
      return SetItemExtraText(item, label);
    });
    table_.Method("SelectItem", DISPID_SELECTITEM, [this](std::vector<Variant>& args, Variant* result) {
      Arguments a(args, 1);
      std::int32_t item = a.Int(0);
      if (FAILED(a.Result())) return a.Result();
      bool ok = false;
      SelectItem(item, &ok);
      *result = Variant(ok);
      return S_OK;
    });
    table_.Method("DeleteItem", DISPID_DELETEITEM, [this](std::vector<Variant>& args, Variant* result) {
      Arguments a(args, 1);
      std::int32_t item = a.Int(0);
      if (FAILED(a.Result())) return a.Result();
      bool ok = false;
      DeleteItem(item, &ok);
      *result = Variant(ok);
      return S_OK;
    });
    table_.Method("AboutBox", DISPID_ABOUTBOX, [this](std::vector<Variant>& args, Variant*) {
      if (!args.empty()) return DISP_E_BADPARAMCOUNT;
      return AboutBox();
    });

    // The stock properties: kept for the container; Enabled reaches the window.
    table_.Property(
        "Caption", DISPID_CAPTION,
        [this](Variant* v) {
          *v = Variant(caption_);
          return S_OK;
        },
        [this](const Variant& v) {
          HRESULT hr = S_OK;
          std::string text = v.ToString(&hr);
          // A value that does not convert leaves the old caption in place.
          if (SUCCEEDED(hr)) caption_ = std::move(text);
          return hr;
        });
    table_.Property(
        "Enabled", DISPID_ENABLED,
        [this](Variant* v) {
          *v = Variant(enabled_);
          return S_OK;
        },
        [this](const Variant& v) {
          HRESULT hr = S_OK;
          bool b = v.ToBool(&hr);
          if (FAILED(hr)) return hr;
          // Stored even without a window; CreateControlWindow applies the stored value to the
          // window it makes.
          enabled_ = b;
          if (window_) window_->setEnabled(b);
          return S_OK;
        });
    IntProperty("BorderStyle", DISPID_BORDERSTYLE, &borderStyle_);
    IntProperty("BackColor", DISPID_BACKCOLOR, &backColor_);
    IntProperty("ForeColor", DISPID_FORECOLOR, &foreColor_);
    IntProperty("Appearance", DISPID_APPEARANCE, &appearance_);
    // Has a getter and no setter: the value changes only in CreateControlWindow.
    table_.Property("ReadyState", DISPID_READYSTATE, [this](Variant* v) {
      *v = Variant(readyState_);
      return S_OK;
    });
  }

  // The entries keep the pointer for the life of the table, so value must point to a member of
  // this object. A failed conversion leaves the member unchanged and causes no repaint.
  void IntProperty(const char* name, DISPID id, std::int32_t* value) {
    table_.Property(
        name, id,
        [value](Variant* v) {
          *v = Variant(*value);
          return S_OK;
        },
        [this, value](const Variant& v) {
          HRESULT hr = S_OK;
          std::int32_t n = v.ToInt32(&hr);
          if (FAILED(hr)) return hr;
          *value = n;
          if (window_) window_->viewport()->update();
          return S_OK;
        });
  }

  DispatchTable table_;
  ComPtr<ConnectionPoint<DBrisklistEvents>> events_ = MakeObject<ConnectionPoint<DBrisklistEvents>>();
  // Becomes null by itself when the parent widget deletes the window, which is why every use tests
  // it first.
  QPointer<CBrisklistCtrl> window_;
  // HasButtons to TrackSelect, by dispatch id.
  bool flags_[9] = {true, true, true, false, true, true, true, true, true};
  std::string caption_;
  bool enabled_ = true;
  std::int32_t borderStyle_ = 0;
  // The cast keeps the bits and makes the number signed: 0x80000005 reads back as -2147483643.
  std::int32_t backColor_ = static_cast<std::int32_t>(0x80000005u);  // the system's window colour
  std::int32_t foreColor_ = static_cast<std::int32_t>(0x80000008u);  // the system's window text colour
  std::int32_t appearance_ = 0;
  std::int32_t readyState_ = READYSTATE_LOADING;
};

ClassRegistration brisklistClass(kBrisklistClass, FactoryOf<BrisklistControl>());

// Registering and unregistering both build their entries here, so what one writes is what the
// other removes.
ClassEntries BrisklistEntries() {
  ClassEntries e;
  e.clsid = kBrisklistClass;
  e.description = "Quorvane Brisklist Control";
  e.progId = kBrisklistProgId;
  e.versionIndependentProgId = "Quorvane.BrisklistCtrl";
  // The address of a function in this module identifies the module, so the path registered is that
  // of the library holding the control, not of the running program.
  e.inprocServer = platform::ModuleFileName(reinterpret_cast<const void*>(&BrisklistRegisterServer)).string();
  // Under this model an object's calls arrive on the thread that created it, as its widget and the
  // per-thread firingDepth need.
  e.threadingModel = "Apartment";
  return e;
}

platform::ExportRegistration registerServer(
    "Brisklist", "DllRegisterServer", platform::Guarded<&BrisklistRegisterServer, platform::automation::E_UNEXPECTED>);
platform::ExportRegistration unregisterServer(
    "Brisklist", "DllUnregisterServer",
    platform::Guarded<&BrisklistUnregisterServer, platform::automation::E_UNEXPECTED>);

}  // namespace

}  // namespace brisklist

// Stands outside the namespace for its C name, yet can still reach BrisklistEntries, since an
// unnamed namespace is visible throughout its own source file.
extern "C" std::int32_t BrisklistRegisterServer() {
  return platform::automation::RegisterClassEntries(brisklist::BrisklistEntries());
}

extern "C" std::int32_t BrisklistUnregisterServer() {
  return platform::automation::UnregisterClassEntries(brisklist::BrisklistEntries());
}
