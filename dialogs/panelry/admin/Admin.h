#pragma once
// The configuration dialogs of the library: object types and their
// selectors, the Sort Builder and the web links.
#include <string>
#include <vector>

#include "dialogs/panelry/core/Core.h"

namespace panelry {

// --- Object types ---

// The types of plates (kind 1), slides (2), samples (3), batches with their
// design (4) and array designs (6) into the cache, synchronously; 1, or 0
// for another kind or a failed query.
int QueryObjectTypes(int kind, hostrel::CDBQueryResults& cache);
// The type selector's rows: "NULL<TAB><To be Assigned>" first, then every
// user type (id above 0) as id and name; with the design, an empty column
// and the type's design id after them.
void FillTypeCombo(hostrel::CDBQueryResults& cache, hostrel::CSSDBCombo* combo, bool withDesign);
// Shows an object's type in its selector. An empty id becomes "NULL" in the
// caller's text; a built-in (negative) type shows its name from the cache,
// or "<Missing Type>"; any other id selects its row, or "<To be Assigned>".
void SelectTypeInCombo(std::string& typeId, hostrel::CDBQueryResults& cache, hostrel::CSSDBCombo* combo);

// Control ids of the Object Types dialog.
enum : int {
  IDC_TYPES_OBJECT = 1001,
  IDC_TYPES_CAPTION = 1002,
  IDC_TYPES_GRID = 1003,
  IDC_TYPES_NEW = 1004,
  IDC_TYPES_DELETE = 1005,
  IDC_TYPES_NAME = 1006,
  IDC_TYPES_NOTES = 1007,
  IDC_TYPES_APPLY = 1008,
};

// Adds, renames, annotates and deletes the user types of slides, plates,
// samples and array designs. Modal; ends with OK.
class CObjectTypesDlg : public hostrel::CBaseDlg {
 public:
  explicit CObjectTypesDlg(QWidget* parent = nullptr);
  ~CObjectTypesDlg() override;

  void SetModified(int modified) override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;
  bool IsModified() const { return modified_; }
  const std::string& CurrentTypeId() const { return currentId_; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override { OnCancel(); }

 private:
  hostrel::CSSDBGrid* Grid() const;
  hostrel::CSSDBCombo* ObjectCombo() const;
  void LoadList();
  void SelectCurrentType();
  bool ReadType(const std::string& id);
  void ShowValues();
  void SetControlStates(long id);
  void OfferToApply();
  void Apply();
  void OnGridClick();
  void OnObjectChosen();
  void OnNewType();
  void OnDeleteType();
  void DeleteType(const std::string& id);

  int kindRow_ = 0;
  std::string currentId_;
  long currentRow_ = -1;
  std::string name_, notes_;
  bool modified_ = false;
  int showing_ = 0;  // >0 while the code fills the edits
  std::string title_;
  std::unique_ptr<hostrel::CDBQueryResults> cache_;
};

// --- Sort Builder ---

// One field that a sort order of element lists may sort by: its display
// name, its expression in the element query, and whether only slide-series
// sorts offer it.
struct SortFieldEntry {
  const char* displayName;
  const char* expression;
  bool seriesOnly;
};
// The 17 fields in the order the Sort Builder offers them.
const std::vector<SortFieldEntry>& SortFieldCatalogue();

// Control ids of the Sort Builder.
enum : int {
  IDC_SORT_LIST = 1001,
  IDC_SORT_DELETE = 1002,
  IDC_SORT_NEW = 1003,
  IDC_SORT_TYPE = 1004,
  IDC_SORT_SHARED = 1005,
  IDC_SORT_AVAILABLE = 1006,
  IDC_SORT_ADD = 1007,
  IDC_SORT_REMOVE = 1008,
  IDC_SORT_SELECTED = 1009,
  IDC_SORT_UP = 1010,
  IDC_SORT_DOWN = 1011,
  IDC_SORT_CLOSE = 1012,
  IDC_SORT_APPLY = 1013,
};

// Defines, shares and deletes the named sort orders of element lists.
// Modal; Escape and the close box end it at once, "&Close" offers to save.
class CSortBuilderDlg : public hostrel::CBaseDlg {
 public:
  explicit CSortBuilderDlg(QWidget* parent = nullptr);

  void SetModified(int modified) override;
  bool IsModified() const { return modified_; }
  // The current sort order's id; empty when there is none.
  const std::string& CurrentId() const { return current_.id; }
  // Stores the current sort order's sharing, kind and fields in one
  // transaction; false when nothing was stored.
  bool Save();

 protected:
  bool OnInitDialog() override;
  void OnOK() override {}

 private:
  struct SortOrder {
    std::string id, name, shared, owner, series;
  };
  hostrel::CSSDBCombo* Combo(int id) const;
  hostrel::CSSDBGrid* Grid(int id) const;
  bool IsEditable() const;
  void LoadList();
  void Reload();
  void LoadFields();
  void FillAvailable();
  void UpdateControlStates();
  void OnNew();
  void OnDelete();
  void OnSortOrderChosen();
  void OnSortTypeChosen();
  void OnAdd();
  void OnClose();

  std::string connect_;
  int userId_ = 0;
  SortOrder current_;
  bool modified_ = false;
  bool changesMade_ = false;
  int filling_ = 0;  // >0 while the code fills the grids
  std::string title_;
};

// --- Web links ---

// One entry of the gene columns that fill a web link's "%s" tokens: the
// display name and the column expression stored in the link.
struct GeneColumnEntry {
  const char* displayName;
  const char* expression;
};
// The 22 entries; the index is the row key in the Web Links dialog.
const std::vector<GeneColumnEntry>& GeneColumnCatalogue();

// Control ids of the Web Links dialog.
enum : int {
  IDC_WEBLINK_LINK = 1001,
  IDC_WEBLINK_DELETE = 1002,
  IDC_WEBLINK_NEW = 1003,
  IDC_WEBLINK_NAME = 1004,
  IDC_WEBLINK_TYPE = 1005,
  IDC_WEBLINK_TYPE_MORE = 1006,
  IDC_WEBLINK_URL = 1007,
  IDC_WEBLINK_PATTERN = 1008,
  IDC_WEBLINK_NOTES = 1009,
  IDC_WEBLINK_ALL = 1010,
  IDC_WEBLINK_ADD = 1011,
  IDC_WEBLINK_REMOVE = 1012,
  IDC_WEBLINK_SELECTED = 1013,
  IDC_WEBLINK_UP = 1014,
  IDC_WEBLINK_DOWN = 1015,
  IDC_WEBLINK_APPLY = 1016,
};

// The modeless Web Links dialog (slot 14) in which users create, edit and
// delete the links that turn a gene's columns into an address. Created in
// its host frame; its effect is the stored rows.
class CWebLinksDlg : public hostrel::CBaseDlg {
 public:
  CWebLinksDlg(QWidget* frameWindow, long frameId);

  void SetModified(int modified) override;
  bool IsModified() const { return modified_; }
  const std::string& CurrentLinkId() const { return currentId_; }
  // Apply: stores the shown link; false when its checks refused it.
  bool Apply();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override {}
  void PostNcDestroy() override;

 private:
  hostrel::CSSDBCombo* Combo(int id) const;
  hostrel::CSSDBGrid* Grid(int id) const;
  void LoadLinkList(const std::string& askedId);
  void LoadLinkTypes();
  void LoadCurrentLink();
  void SelectTypeByName(const std::string& typeName);
  void SetEditing(bool on);
  void ShowTexts();
  void OnPatternChanged();
  void OnLinkChosen();
  void OnNew();
  void OnDelete();
  bool Warn(const std::string& text);

  long frameId_;
  bool readOnly_ = false;
  bool modified_ = false;
  bool newLink_ = false;
  bool saveFailed_ = false;
  int showing_ = 0;
  std::string currentId_;
  std::string name_, pattern_, url_, notes_;
};

}  // namespace panelry
