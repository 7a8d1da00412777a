#pragma once
// Object lists, owners and the connection of objects to an owner and a
// manager. Head to tail is painting order (bottom to top). A list refers to
// the objects in it and holds those handed to it; positions stay valid while
// other entries come and go.

#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shapes/shapery/Objects.h"

class QWidget;

namespace shapery {

class CCVisTool;
class CCVisCreator;

class CCVisObjList {
  using Entries = std::list<CCVisObj*>;

 public:
  class POSITION {
   public:
    POSITION() = default;
    explicit operator bool() const { return valid_; }

   private:
    friend class CCVisObjList;
    POSITION(Entries::iterator it, bool valid) : it_(it), valid_(valid) {}
    Entries::iterator it_{};
    bool valid_ = false;
  };

  CCVisObjList() = default;
  virtual ~CCVisObjList();
  CCVisObjList(const CCVisObjList&) = delete;
  CCVisObjList& operator=(const CCVisObjList&) = delete;

  virtual void Serialize(CArchive& ar);
  virtual void AssertValid() const {}
  // A line feed, then "z_order " and the z-order of every object.
  virtual std::string Dump() const;

  // The framework list.
  int GetCount() const { return static_cast<int>(entries_.size()); }
  bool IsEmpty() const { return entries_.empty(); }
  POSITION GetHeadPosition() { return {entries_.begin(), !entries_.empty()}; }
  POSITION GetTailPosition() { return {entries_.empty() ? entries_.end() : std::prev(entries_.end()), !entries_.empty()}; }
  CCVisObj* GetNext(POSITION& pos);
  CCVisObj* GetPrev(POSITION& pos);
  CCVisObj* GetHead() const { return entries_.empty() ? nullptr : entries_.front(); }
  CCVisObj* GetTail() const { return entries_.empty() ? nullptr : entries_.back(); }
  // Enters an object that another party holds.
  POSITION AddTail(CCVisObj* obj);
  POSITION AddHead(CCVisObj* obj);
  // Enters an object and holds it from now on.
  POSITION AddTail(std::unique_ptr<CCVisObj> obj);
  // Holds an object without entering it.
  void Hold(std::unique_ptr<CCVisObj> obj);
  bool Holds(const CCVisObj* obj) const { return obj && obj->holder_ == this; }
  bool Contains(const CCVisObj* obj) const;
  // Takes the first entry of the object out of the list (holding is kept);
  // false when the list has none.
  bool RemoveOne(CCVisObj* obj);
  // Takes every entry of the object out of the list.
  void RemoveEvery(CCVisObj* obj);
  // Empties the list without ending anything (holding is kept).
  void RemoveAll();
  // The status word: 6 on construction, 1 after CreateObjects failed.
  VALUE Status() const { return status_; }
  template <typename F>
  void ForEach(F f) const {
    for (CCVisObj* o : entries_) f(o);
  }
  // Calls f on every object that was in the list when the walk began and is
  // still there, whatever f ends or takes out on the way.
  template <typename F>
  void Walk(F f) {
    std::vector<CCVisObj*> objects(entries_.begin(), entries_.end());
    ++walking_;
    for (CCVisObj* o : objects)
      if (erasedInWalk_.empty() || !erasedInWalk_.contains(o)) f(o);
    if (--walking_ == 0) erasedInWalk_.clear();
  }
  // The same from the tail to the head; f answers false to stop.
  template <typename F>
  void WalkBack(F f) {
    std::vector<CCVisObj*> objects(entries_.rbegin(), entries_.rend());
    ++walking_;
    for (CCVisObj* o : objects)
      if ((erasedInWalk_.empty() || !erasedInWalk_.contains(o)) && !f(o)) break;
    if (--walking_ == 0) erasedInWalk_.clear();
  }

  CCVisObj* GetAt(int n) const;
  void SetState(VisObjStates n, int v);
  void SetStates(VisObjStates n, int v) { SetState(n, v); }
  void Invalidate();
  int Connecting(CCVisOwner* owner, CCVisMgr* mgr, long layer);
  int Disconnecting();
  void SetParent(CCVisObj* parent);
  void CreateObjects(int count, const CCVisObj& sample);
  void SetGEOM_POS(const std::vector<CPoint>& points, GEOM_POS pos);
  int DestroyAll();
  int DestroyAllSelected();
  int SelectByFrame(CRect r);
  int InvalidateByFrame(CRect r);
  int HighlightByPoint(int mode, CPoint* p);
  int HighlightByFrame(int mode, CRect r);
  int DeSelectAll();
  int SelectAll();
  CCVisObj* SelectedGetTop() const;
  CCVisObj* SelectTopByPoint(CPoint p);
  CCVisObj* PtInList(CPoint* p) const;
  CCVisObj* PtInListOfSelected(CPoint* p) const;
  CRect GetSelectedUnionFrame() const;
  // a: 0 pen width, 2 pen colour, 4 fill colour (CCVis::ATTRIBUTE).
  void SelectedSetAttrib(int a, std::uint32_t value);
  void SelectedOffset(CPoint d);
  void SelectedSetFrame(CRect* r);
  int SelectedHowMany() const;
  void Sort_Z_order();
  int Set_Z_order();
  void MoveSelectedToTail();
  void MoveHighlightedToTail();
  void MoveSelectedToHead();
  void SelectedSetPosition(CPoint p);
  void ReInvalidateSelectedVisuals(CPoint* d, int withOld);

 private:
  friend class CCVisObj;
  void Erase(Entries::iterator it);

  Entries entries_;
  int walking_ = 0;
  std::unordered_set<CCVisObj*> erasedInWalk_;
  std::unordered_map<CCVisObj*, std::unique_ptr<CCVisObj>> held_;
  VALUE status_ = 6;
};

class CCVisOwner {
 public:
  CCVisOwner() = default;
  // A copy starts with an empty list.
  CCVisOwner(const CCVisOwner&) {}
  CCVisOwner& operator=(const CCVisOwner&) = delete;
  virtual ~CCVisOwner() = default;

  virtual void* owcb_f(void* sender, void* a1, void* a2, short msg, short keys, void* point);

  CCVisObjList& List() { return list_; }
  const CCVisObjList& List() const { return list_; }

 protected:
  CCVisObjList list_;
};

class CCVisObjParent {
 public:
  virtual ~CCVisObjParent() = default;
  virtual void Serialize(CArchive& ar) { list_.Serialize(ar); }
  CCVisObjList& List() { return list_; }

 protected:
  CCVisObjList list_;
};

// Ties objects to an owner and a manager on a layer (1 background, 2 middle,
// 3 foreground) and undoes that. Stateless.
class CCVis {
 public:
  enum ATTRIBUTE : int { ATTR_PENWIDTH = 0, ATTR_PENCOLOR = 2, ATTR_FILLCOLOR = 4 };

  // 0 when connected (or obj is null), 1 when the object refused.
  static int Connect(CCVisOwner* owner, CCVisMgr* mgr, CCVisObj* obj, long layer);
  // As above, and the owner's list holds the object from then on; on
  // refusal the object stays with the caller.
  static int Connect(CCVisOwner* owner, CCVisMgr* mgr, std::unique_ptr<CCVisObj>&& obj, long layer);
  static int Disconnect(CCVisObj* obj, int remove);
  static int IsConnected(CCVisOwner* owner, CCVisMgr* mgr, CCVisObj* obj);
  static int DestroyConnected(CCVisOwner* owner);
  static int DisconnectObjs(CCVisOwner* owner);
  static void Invalidate(CCVisOwner* owner, int all);
  static CCVisObj* SetParent(CCVisObj* parent, CCVisObj* child);
  // Clears the child's parent and ends it; a child its parent holds is then
  // freed by the parent.
  static void DeleteChild(CCVisObj* child);
  // Tools: enabling shows the tool's frame in the manager's foreground and
  // makes it the manager's tool; answers the tool's previous frame.
  static CCVisObj* EnableTool(CCVisTool* tool, CCVisMgr* mgr, CCVisObj* frame, int enable);
  static QWidget* GetToolWindow(CCVisTool* tool);
  static void ConnectToolCreator(CCVisTool* tool, CCVisCreator* creator);
  static CCVisTool* SetVisTool(CCVisMgr* mgr, CCVisTool* tool);
};

}  // namespace shapery
