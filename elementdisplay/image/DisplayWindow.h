#pragma once
// The element display window: 21 screen rows of the pending element query,
// read page by page through the pager, with spot pictures, an expression
// graphic the host draws, clickable sorting headers, a colour legend,
// horizontal column scrolling with a frozen difference column and vertical
// paging; the cells keep a selection per column kind for the group and
// validation menus.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QWidget>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "elementdisplay/image/ElementImage.h"
#include "elementdisplay/image/Pager.h"
#include "elementdisplay/image/Query.h"

namespace image {

class CElementDisplayDlg;
class CDisplayOptionsDlg;
class QuickInfo;

inline constexpr int kScreenRows = 21;
inline constexpr int kRowCells = 13;
inline constexpr int kVisibleWidth = 776;
inline constexpr int kRowHeight = 21;

// The element information of one screen row.
struct SQuickInfo {
  std::string kivId, barcode, geneId, geneName, accession, calibDiffExpr, diffExpr, p1Stb, p2Stb, p1Coverage,
      p2Coverage, p1Signal, p2CalibSignal, p2Signal, wellId, wellPosition, plateId, plateBarcode;
  std::int32_t location = 0;
  std::int32_t elementType = 0;
  std::int32_t reserved = 0;
  std::int32_t rowNumber = 0;
  std::int32_t balancedFirst = 0;
  std::int32_t falseColour = 0;
};

// The selectable column kinds of the cells.
enum CellKind : int { kKindElements = 0, kKindGenes = 1, kKindTime = 2, kKindProbe1 = 3, kKindProbe2 = 4, kKindSlides = 5 };

// A read-only text cell of a screen row that knows its row and its kind.
class CElementCell : public QLineEdit {
 public:
  enum Command : int { kNewGroup = 32771, kAddToGroup = 32772, kInvalidate = 32780, kValidate = 32781 };
  CElementCell(CElementDisplayDlg* window, int row, int kind);
  int Row() const { return row_; }
  int Kind() const { return kind_; }
  // Recolours for the selection and the active cell.
  void Recolour();
  // The right-button menu as it applies now; null for kinds without one.
  std::unique_ptr<QMenu> BuildMenu();
  void OnCommand(int command);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void Validate(int valid);
  CElementDisplayDlg* window_;
  int row_;
  int kind_;
};

// The expression graphic of a row: painted by the host through callback code 3.
class CElementGraphicCell : public QWidget {
 public:
  explicit CElementGraphicCell(QWidget* parent) : QWidget(parent) {}
  int hasElement = 0;
  std::int32_t probe1Signal = 0;
  std::int32_t probe2Signal = 0;
  float difference = 0;
  // Host callback 3 raised by paints so far.
  long hostPaints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A column header: a click on it sorts by its sort name.
class CColumnHeader : public QLabel {
 public:
  CColumnHeader(CElementDisplayDlg* window, const QString& text, QColor brush, std::string sortName);
  const std::string& SortName() const { return sortName_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  CElementDisplayDlg* window_;
  std::string sortName_;
};

// A legend box: colour A with the flag set, else colour B.
class CColorSwatch : public QWidget {
 public:
  explicit CColorSwatch(QWidget* parent) : QWidget(parent) {}
  QColor colourA, colourB;
  int flag = 1;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

struct CElementRow {
  std::array<CElementCell*, kRowCells> cells{};
  CDisplayElementImage* probe1 = nullptr;
  CDisplayElementImage* probe2 = nullptr;
  CElementGraphicCell* graphic = nullptr;
};

class CElementDisplayDlg : public hostrel::CBaseDlg, public ElementDoubleClickTarget {
 public:
  CElementDisplayDlg(QWidget* frameWindow, long frameId);
  ~CElementDisplayDlg() override;

  long FrameId() const { return frameId_; }
  // The first show: 1 when the first query found elements.
  int FirstShow();
  int Update() override;
  void OnQueryDone(hostrel::CDBQueryResults* results) override;
  int RunQuery(int mode);
  void FillRows();
  void LayOutColumns();
  void ApplyDisplayOptions(int balanced, int colorIndex, int sortDescending, int hideElements);
  void SortByName(const std::string& name);
  void CollectSelection(const std::set<unsigned>& rows, int kind);
  void OpenQuickInfo(int column, int screenRow);
  void OnElementDoubleClick(int row, int cellType) override { OpenQuickInfo(cellType, row); }

  // Vertical scroll codes of the scroll bar and the keys.
  enum Scroll { kLineUp, kLineDown, kPageUp, kPageDown, kThumb, kTop, kBottom, kEndScroll };
  void VerticalScroll(int code, int position = 0);
  enum HScroll { kLineLeft, kLineRight, kPageLeft, kPageRight, kThumbTrack, kEndHScroll };
  void HorizontalScroll(int code, int position = 0);
  // Enter in the row number box.
  void GoToTypedRow();

  // --- What the cells, the dialogs and the tests read ---
  CElementPager& Pager() { return pager_; }
  const PendingQuery& Displayed() const { return displayed_; }
  std::array<int, kDisplayColumns>& ColumnFlags() { return displayed_.columns; }
  long RowCountShown() const { return rowCount_; }
  long TopRow() const { return topRow_; }
  const SQuickInfo& RowRecord(int screenRow) const { return records_[static_cast<std::size_t>(screenRow)]; }
  CElementRow& ScreenRow(int row) { return rows_[static_cast<std::size_t>(row)]; }
  QWidget* ColumnWindow(int column, int row) const;  // row -1: the header
  QComboBox* SortCombo() const { return sortCombo_; }
  QLineEdit* RowBox() const { return rowBox_; }
  QLabel* TotalText() const { return total_; }
  QScrollBar* VerticalBar() const { return vbar_; }
  QScrollBar* HorizontalBar() const { return hbar_; }
  QLabel* ExpressionHeader() const { return expressionHeader_; }
  QLabel* PressFeedback() const { return feedback_; }
  CColorSwatch* Legend(int i) const { return legend_[static_cast<std::size_t>(i)]; }
  CDisplayOptionsDlg* OptionsDialog() const { return options_; }
  int HorizontalPositions() const;
  int HorizontalPosition() const { return hpos_; }
  void ResetColumnLayout();

  // Selection state (Part of the cells).
  std::array<std::set<unsigned>, 6> selections;
  elements::ElementSet elementKeys;
  std::map<int, int> locationRows;
  std::set<int> geneIds, probe1Ids, probe2Ids, slideIds;
  QWidget* activeCell = nullptr;
  int activeRow = -1, activeColumn = -1;
  // The id set of a group kind.
  const std::set<int>& CollectedIds(int kind) const;
  void RepaintKind(int kind);
  void OpenOptions();
  void OpenReport();
  QuickInfo* QuickInformation() const { return quickInfo_.get(); }

 protected:
  bool OnInitDialog() override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void OnCancel() override;
  void PostNcDestroy() override;

 private:
  void BuildRows();
  // The legend boxes paint the colours of the index.
  void ShowLegend(int colorIndex);
  void FillSortCombo();
  void UpdateScrollRange();
  void ChooseSort(int index);
  void LoadSettingsIntoPending(long displayFlags);
  void ComputePositions();
  void PlaceColumns();
  void ClearRow(int screenRow);
  // The record on the quick information page of an edit cell; a re-fill
  // shows a location cell's element page.
  static void ShowOnPage(QuickInfo& info, int column, const SQuickInfo& record, bool refill);

  long frameId_;
  PendingQuery displayed_;
  CElementPager pager_;
  long rowCount_ = 0;
  long topRow_ = 1;
  std::array<CElementRow, kScreenRows> rows_{};
  std::array<SQuickInfo, kScreenRows> records_{};
  std::array<CColumnHeader*, 14> headers_{};
  std::array<QWidget*, kDisplayColumns> columnHeader_{};
  std::array<CColorSwatch*, 16> legend_{};
  QLabel* expressionHeader_ = nullptr;
  QLabel* feedback_ = nullptr;
  QComboBox* sortCombo_ = nullptr;
  CEnterEdit* rowBox_ = nullptr;
  QLabel* total_ = nullptr;
  QScrollBar* vbar_ = nullptr;
  QScrollBar* hbar_ = nullptr;
  std::vector<std::string> sortNames_;
  int hpos_ = 0;
  int hposSeen_ = 0;
  bool positionsValid_ = false;
  bool frozen_ = true;
  int session_ = 0;
  int usedWidth_ = 0;
  CDisplayOptionsDlg* options_ = nullptr;
  std::unique_ptr<QuickInfo> quickInfo_;
};

// The one display window, or null.
CElementDisplayDlg* TheElementDisplay();

}  // namespace image
