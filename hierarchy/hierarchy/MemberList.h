#pragma once
// The member list of the project window: one SMemberItem per listed object,
// held by a model whose texts are made on request, shown in four view modes
// (large icons, small icons, list, details) over one selection. A hierarchy
// root with its subfolders lists tens of thousands of members, so the list
// is filled in one step and its duplicate check is a set, not a scan.
// A paste of thousands goes in as one insertion, which the views take in
// one step too.

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QItemSelectionModel;
class QListView;
class QStackedLayout;
class QTreeView;

namespace hierarchy {

struct SMemberItem {
  int ObjectId = 0;
  int ObjectType = 0;  // 1 plate, 2 slide, 3 sample
  std::string Barcode, Type, Description, NodeName;
};

// The item of a type from the four source texts, as the list fill and the
// add commands make it.
SMemberItem MakeMemberItem(int type, const std::string& s0, const std::string& s1, const std::string& s2,
                           const std::string& s3, int id);

enum MemberColumn : int { kBarcodeColumn = 0, kTypeColumn, kDescriptionColumn, kNodeNameColumn, kMemberColumns };

class MemberModel : public QAbstractTableModel {
 public:
  explicit MemberModel(QObject* parent = nullptr);
  ~MemberModel() override;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int Count() const { return static_cast<int>(items_.size()); }
  const SMemberItem& At(int row) const { return *items_[static_cast<std::size_t>(row)]; }
  bool Contains(int id, int type) const;
  // At the top; with the duplicate check a listed (id, type) is refused (false).
  bool Insert(SMemberItem item, bool checkDuplicates);
  // As Insert of each item in turn, the views told once: the last item ends
  // on top, and with the duplicate check an item whose (id, type) is listed
  // or came earlier in items is refused. The number inserted; inserted (when
  // given) says which were.
  int InsertAll(std::vector<SMemberItem> items, bool checkDuplicates, std::vector<bool>* inserted = nullptr);
  // As InsertAll with the duplicate check, of copies of items naming the node
  // nodeName: the items themselves (a clipboard) stay as they are.
  int InsertCopies(const std::vector<SMemberItem>& items, const std::string& nodeName,
                   std::vector<bool>* inserted = nullptr);
  // Which of items the duplicate check of InsertAll would let in.
  std::vector<bool> NewKeys(const std::vector<SMemberItem>& items) const;
  // Replaces the list by items given in the order they were read; each read
  // item goes on top, as Insert would put it.
  void Fill(std::vector<SMemberItem> readOrder);
  void Clear();
  void Remove(int row);
  // By the column's texts, without regard to case, ascending.
  void Sort(int column);

 private:
  static long long KeyOf(int id, int type) {
    return static_cast<long long>(static_cast<unsigned long long>(static_cast<unsigned>(id)) << 32 |
                                  static_cast<unsigned>(type));
  }
  // The listed keys in order, made when first asked for after a fill or a
  // removal: a listing that is only looked at never needs them.
  const std::vector<long long>& Keys() const;
  void AddKeys(const std::vector<SMemberItem>& items, const std::vector<bool>& which);
  // Puts rows (the new top one first) on top, the views told once.
  int InsertTop(std::vector<std::unique_ptr<SMemberItem>> rows);

  std::vector<std::unique_ptr<SMemberItem>> items_;
  mutable std::vector<long long> keys_;
  mutable bool keysMade_ = true;
};

enum ListViewMode : int { kLargeIcons = 0, kSmallIcons = 1, kListView = 2, kDetailsView = 3 };

class MemberListView : public QWidget {
 public:
  explicit MemberListView(QWidget* parent = nullptr);

  MemberModel& Model() { return *model_; }
  QItemSelectionModel* Selection() const { return selection_; }
  void SetViewMode(int mode);
  int ViewMode() const { return mode_; }
  // The column widths of the details view: two sevenths, one, four and two
  // sevenths of the width.
  void SizeColumns();
  QTreeView* Details() const { return details_; }
  QListView* Icons() const { return icons_; }

  // Called on a double-click on an item and on a change of the selection.
  std::function<void(int row)> onDoubleClick;
  std::function<void()> onSelectionChanged;
  std::function<void()> onPressed;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  MemberModel* model_;
  QItemSelectionModel* selection_;
  QStackedLayout* stack_;
  QTreeView* details_;
  QListView* icons_;
  int mode_ = kDetailsView;
};

// The three list helpers of the windows.
int GetSelectedListItems(MemberListView& list, std::vector<int>& rows);
int CountSelectedListItems(MemberListView& list);
int DeleteListItems(MemberListView& list, std::vector<int>& rows);

// The control class of the list in dialog tables.
inline constexpr const char* kMemberListClass = "hierarchy.MemberList";
void RegisterMemberListClass();

}  // namespace hierarchy
