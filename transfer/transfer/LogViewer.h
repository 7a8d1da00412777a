#pragma once
// The log viewer: the exporting site reads a transfer log sent back by the
// importing site beside the package's data file, shows per table how many
// rows were applied and rejected, lists one class of rows a page at a time,
// and "Process Log" writes the outcome into its own rows' Tag.

#include <QWidget>
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"
#include "transfer/Transfer.h"

class QScrollBar;
class QTreeWidget;

namespace transfer {

class CLogViewerDlg;

// A report list that shows one page of a longer list: its scroll bar moves
// through the rows of the class, and the owner fills the page anew.
class CLogListCtrl : public QWidget {
 public:
  explicit CLogListCtrl(QWidget* parent);
  QTreeWidget* List() const { return list_; }
  QScrollBar* Bar() const { return bar_; }
  // Rows that fit the list without scrolling (at least 1).
  int ItemsPerPage() const;
  // A scroll action (QAbstractSlider::SliderAction) at the bar's position.
  void VScroll(int action, int trackPosition = 0);
  void SetScrollRange();

  int m_scrollPos = 0;
  int m_scrollMax = 0;
  CLogViewerDlg* m_owner = nullptr;

 protected:
  // A page holds what fits: a new size fills it anew.
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTreeWidget* list_;
  QScrollBar* bar_;
};

class CLogViewerDlg : public platform::ui::Dialog {
 public:
  enum : int {
    IDC_TABLES = 1017,
    IDC_PRODUCTION_TABLES = 1018,
    IDC_TABLE_LINE = 1032,
    IDC_ROWS = 1019,
    IDC_FAILED = 1024,
    IDC_DUPLICATES = 1023,
    IDC_SUCCESS = 1025,
    IDC_SUCCESS_TOTAL = 1013,
    IDC_DUPLICATE_TOTAL = 1012,
    IDC_FAILURE_TOTAL = 1009,
    IDC_TOTAL = 1014,
    IDC_STATUS = 1031,
    IDC_PROGRESS = 1022,
    IDC_PERCENT = 1028,
    IDC_PROCESS_LOG = 1004,
    IDC_EXPORT = 1002,
  };
  static constexpr unsigned kScrollMessage = platform::ui::WM_USER + 10;

  struct TableRecord {
    std::string database, name, keys;
    int keyCount = 0, firstRow = 0;
    int successes = 0, duplicates = 0, failures = 0, total = 0;
  };
  struct RowRecord {
    int status = 0;
    int id = 0;
    std::vector<std::string> keys;  // the data row's key values, as written there
  };

  CLogViewerDlg();
  ~CLogViewerDlg() override;

  void SetLog(const std::string& logPath, const DBInfo& info);
  const std::vector<TableRecord>& Tables() const { return tables_; }
  CLogListCtrl* RowList() const;
  // Fills the rows list of the selected table and class from the scroll position.
  void FillRowsList();

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  bool Load();
  void FillStatistics();
  void SelectTable();
  void SetClass(int radio);
  void ProcessLog();
  bool CountedOut(int status, int wanted) const;

  std::string logPath_;
  DBInfo info_;
  std::string caption_;
  std::string cabFileName_, customerId_;
  int integrated_ = 0;
  bool currentForm_ = true;
  int transferId_ = 0, rowCount_ = 0;
  std::vector<TableRecord> tables_;
  std::vector<RowRecord> rows_;
  std::string selectedTable_;
  int lastIndex_ = -1;
  int filter_ = IDC_FAILED;
  bool busy_ = false, cancel_ = false;
  bool loaded_ = false;
};

}  // namespace transfer
