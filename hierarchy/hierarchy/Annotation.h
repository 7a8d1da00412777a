#pragma once
// The project annotation dialog (form 198): the annotations of one node,
// newest first, the text of the selected one, and adding, editing and
// deleting them within the user's project privilege.

#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "platform/ui/Dialog.h"

namespace hierarchy {

enum : int {
  IDC_ANNOTATION_PANEL = 1033,
  IDC_ANNOTATION_NODE = 1029,
  IDC_ANNOTATION_FIND = 1027,
  IDC_ANNOTATION_NEW = 1002,
  IDC_ANNOTATION_DELETE = 1005,
  IDC_ANNOTATION_TEXT = 1028,
  IDC_ANNOTATION_LIST = 1123,
  IDC_ANNOTATION_CLOSE = 1085,
  IDC_ANNOTATION_APPLY = 1003,
};

inline constexpr const char* kAnnotationCaption = "Project Annotation";
// Texts are stored in pieces of this many characters.
inline constexpr int kAnnotationPiece = 255;

// The pieces of a text as they are stored: length / 255 + 1 of them, so an
// empty text or one of a multiple of 255 characters ends with an empty one.
std::vector<std::string> AnnotationPieces(const std::string& text);

// The list is an unbound grid on the dialog's query-result cache, filled by
// an asynchronous query; its row count and first annotation come when the
// query ends.
class CProjectAnnotationDlg : public hostrel::CBaseDlg {
 public:
  explicit CProjectAnnotationDlg(QWidget* parent = nullptr);
  void SetNode(const std::string& description, int nodeId, int treeId);

  hostrel::CSSDBGrid* List() const;
  int CurrentAnnotation() const { return current_; }
  bool IsModified() const { return modified_; }
  // As a click on a column heading (1 Date, 2 User).
  void SortBy(int column);
  // As moving to another row of the list.
  void MoveToRow(long row);

  // 1 while both exist; -1 the tree is gone, -2 the node.
  int CheckTreeAndNode();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;

 private:
  void LoadAnnotations();
  // The first row made current and its text shown, once the list is in.
  void ShowFirstAnnotation();
  void ShowAnnotation();
  std::string ReadAnnotationText(int id);
  void SaveAnnotation();
  void CreateAnnotation();
  void DeleteAnnotation();
  void UpdateAnnotationControls();
  void ConfirmApplyAnnotation();
  void NewCommand();
  void DeleteCommand();
  void ApplyCommand();
  void CloseCommand();
  void SetModified(bool modified);
  // Ends the run with a negative result of CheckTreeAndNode; false then.
  bool StillThere();
  long CurrentRow() const;

  std::string description_;
  int nodeId_ = 0, treeId_ = 0;
  std::string connect_, databases_;
  bool noWriteAccess_ = false;
  int privilege_ = 1;
  int current_ = 0;
  int sortColumn_ = 1;
  bool modified_ = false;
  int loading_ = 0;
  hostrel::CDBQueryResults annotations_;
};

}  // namespace hierarchy
