#pragma once
// The data widgets: a grid, a combo with a multi-column drop-down table, and
// a drop-down list that a grid column opens.
//
// Each keeps its rows itself (add-item mode, data mode 0) or, in unbound
// mode (data mode 1), holds only a row count and asks its owner for the rows
// it shows through the unbound read event, for a move through the unbound
// position event, and hands an edited row back through the unbound write
// event. A bookmark is a 4-byte integer variant holding the row number; a
// null variant stands for no row. Rows pass as tab-separated text.
//
// Registered for dialog tables (ControlKind::Custom) under the class names
// "SSDataWidgets.SSDBGrid", "SSDataWidgets.SSDBCombo" and
// "SSDataWidgets.SSDBDropDown".

#include <QVariant>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QTableView;
class QLineEdit;

namespace platform::ui {

class CSSDataWidget;
class CSSDBDropDown;

// The rows that a read event fills or a write event hands over.
class CSSRowBuffer {
 public:
  CSSRowBuffer(int rows, int columns, short readType = 0);
  long GetRowCount() const { return rowCount_; }
  // The control reads only the first rows that the owner reports.
  void SetRowCount(long rows);
  short GetReadType() const { return readType_; }
  void SetBookmark(long row, const QVariant& bookmark);
  QVariant GetBookmark(long row) const;
  QVariant GetValue(long row, short column) const;
  void SetValue(long row, short column, const QVariant& value);
  int Columns() const { return columns_; }

 private:
  long rowCount_;
  int capacity_, columns_;
  short readType_;
  std::vector<QVariant> bookmarks_, values_;
};

// One column of a control (a handle: valid while the column exists).
class CSSColumn {
 public:
  CSSColumn(CSSDataWidget* owner, int index) : owner_(owner), index_(index) {}
  bool IsValid() const;
  std::string GetCaption() const;
  void SetCaption(const std::string& caption);
  short GetFieldLen() const;
  void SetFieldLen(short length);
  bool GetLocked() const;
  void SetLocked(bool locked);
  // The column's text in the current row.
  std::string GetText() const;
  void SetText(const std::string& text);
  bool GetVisible() const;
  void SetVisible(bool visible);
  float GetWidth() const;
  void SetWidth(float width);
  short GetDataType() const;
  void SetDataType(short type);
  long GetStyle() const;
  void SetStyle(long style);
  // The drop-down list that the column's cells open (null for none).
  CSSDBDropDown* GetDropDownHwnd() const;
  void SetDropDownHwnd(CSSDBDropDown* dropDown);
  std::string CellText(const QVariant& bookmark) const;
  // The column's own value list (style 3 cells choose from it).
  void AddItem(const std::string& text, const QVariant& index = {});
  void RemoveAll();
  std::vector<std::string> ListItems() const;
  // Whether the column's text in the current row fits its data type.
  bool CellValid() const;

 private:
  CSSDataWidget* owner_;
  int index_;
};

class CSSColumns {
 public:
  explicit CSSColumns(CSSDataWidget* owner) : owner_(owner) {}
  CSSColumn Item(int index) const { return CSSColumn(owner_, index); }
  short GetCount() const;
  void Remove(int index);
  // Inserts a column at the index (clamped to the count); the column.
  CSSColumn Add(short index);
  void RemoveAll();

 private:
  CSSDataWidget* owner_;
};

// The selected rows' bookmarks, in the order they were selected.
class CSSSelBookmarks {
 public:
  explicit CSSSelBookmarks(CSSDataWidget* owner) : owner_(owner) {}
  QVariant Item(long position) const;
  long GetCount() const;
  void Add(const QVariant& bookmark);
  void Remove(long position);
  void RemoveAll();

 private:
  CSSDataWidget* owner_;
};

class CSSActiveCell {
 public:
  explicit CSSActiveCell(CSSDataWidget* owner) : owner_(owner) {}
  std::string GetText() const;
  void SetText(const std::string& text);

 private:
  CSSDataWidget* owner_;
};

// What the three controls share: rows, columns, bookmark, selection, events.
class CSSDataWidget : public QWidget {
  Q_OBJECT

 public:
  enum DataMode : short { AddItemMode = 0, UnboundMode = 1 };
  ~CSSDataWidget() override;

  short GetDataMode() const;
  void SetDataMode(short mode);
  long GetRows() const;
  void SetRows(long rows);
  short GetCols() const;
  CSSColumns GetColumns() { return CSSColumns(this); }
  CSSSelBookmarks GetSelBookmarks() { return CSSSelBookmarks(this); }
  CSSActiveCell ActiveCell() { return CSSActiveCell(this); }

  // Add-item mode: the row at the row number (-1 or beyond: the end).
  void AddItem(const std::string& rowText, const QVariant& row = {});
  void RemoveItem(long row);
  QVariant AddItemBookmark(long row) const;
  long AddItemRowIndex(const QVariant& bookmark) const;
  // The current row's bookmark; null when there is none.
  QVariant GetBookmark() const;
  void SetBookmark(const QVariant& bookmark);
  // Painting stays off until redraw is switched on again.
  void SetRedraw(bool redraw);
  bool GetRedraw() const;
  // Forgets every row read and asks the owner again.
  void ReBind();
  // Repaints the rows, reading them again.
  void Refresh();
  // The current row moves to the last row, or by count rows (through the
  // position event in unbound mode).
  void MoveLast();
  void MoveRecords(long count);
  // The column whose cells span x (client coordinates); -1 over none.
  short ColContaining(float x, const QVariant& y = {}) const;
  int GetCol() const;
  // The current cell moves to the column in the current row.
  void SetCol(int column);
  // The cell's text in a row (as the control shows it).
  std::string CellText(long row, int column) const;
  void SetCellText(long row, int column, const std::string& text);

  // The table that shows the rows (for a combo, its drop-down).
  QTableView* Table() const;
  struct State;
  State& S() const { return *d_; }

 signals:
  // startLocation: the bookmark of the row before the first wanted (after,
  // for prior rows), null for the first (last) row; the handler fills the
  // buffer and sets its row count to the rows delivered.
  void UnboundReadData(CSSRowBuffer* rowBuffer, QVariant* startLocation, bool readPriorRows);
  void UnboundPositionData(QVariant* startLocation, long numberOfRowsToMove, QVariant* newLocation);
  // The edited row: changed cells hold their text, the others are null.
  void UnboundWriteData(CSSRowBuffer* rowBuffer, QVariant* writeLocation);
  // The current row changed.
  void RowColChange();
  // The current cell moved: to another row, another column or both, by the
  // user or through SetBookmark or SetCol.
  void CurrentCellChange();

 protected:
  explicit CSSDataWidget(QWidget* parent);
  virtual void CurrentRowShown() {}
  // The columns were fitted to their contents.
  virtual void ColumnsFitted() {}

 private:
  // Tells the row and cell changes the table made since the last telling.
  void TellCurrentChange();
  friend class CSSColumn;
  friend class CSSColumns;
  friend class CSSSelBookmarks;
  friend class CSSActiveCell;
  friend class DataWidgetModel;
  std::unique_ptr<State> d_;
};

// What a grid print puts at the top and the bottom of every page; the texts
// may carry "<date>", "<time>" and "<page number>".
class CSSPrintInfo {
 public:
  std::string GetPageHeader() const { return header_; }
  void SetPageHeader(const std::string& header) { header_ = header; }
  std::string GetPageFooter() const { return footer_; }
  void SetPageFooter(const std::string& footer) { footer_ = footer; }

 private:
  std::string header_, footer_;
};

class CSSDBGrid : public CSSDataWidget {
  Q_OBJECT

 public:
  enum PrintRange : short { PrintAllRows = 0, PrintSelectedRows = 1, PrintCurrentPage = 2 };
  explicit CSSDBGrid(QWidget* parent = nullptr);
  // Prints the rows of the range with the visible columns' captions above
  // them. Before printing, PrintBegin lets the owner set the page header and
  // footer. With an output file set, the pages go to that PDF file and no
  // dialog is shown; otherwise to the printer the user chooses. 1 printed, 0 not.
  int PrintData(short printRange, bool showSetupDialog, bool showPrintDialog);
  void SetPrintOutputFile(const std::string& pdfPath) { printFile_ = pdfPath; }
  // Writes the visible columns' captions and the rows as tab-delimited text;
  // 1 written, 0 when the file cannot be written.
  int Export(short type, long flags, const std::string& fileName);
  // The columns' captions, widths, visibility, lock and style, one column a
  // line; LoadLayout makes the grid's columns those of the file. 1 done, 0 not.
  int SaveLayout(const std::string& fileName, long flags = 0);
  int LoadLayout(const std::string& fileName);

 signals:
  void PrintBegin(CSSPrintInfo* printInfo);

 private:
  std::string printFile_;
};

// A grid column with a drop-down opens its rows (the first column) as the
// cell's choices; a locked column lets the user only choose from them.
class CSSDBDropDown : public CSSDataWidget {
  Q_OBJECT

 public:
  explicit CSSDBDropDown(QWidget* parent = nullptr);

 signals:
  // The user chose a row in a cell's list; it is the current row now, and the
  // cell already holds its text.
  void Click();
};

class CSSDBCombo : public CSSDataWidget {
  Q_OBJECT

 public:
  explicit CSSDBCombo(QWidget* parent = nullptr);
  ~CSSDBCombo() override;
  std::string GetText() const;
  void SetText(const std::string& text);
  void SetSelStart(long start);
  void SetSelLength(long length);
  // "Column n": the column whose cell of the chosen row the text box shows.
  std::string GetDataFieldList() const;
  void SetDataFieldList(const std::string& list);
  bool GetListAutoValidate() const;
  void SetListAutoValidate(bool validate);
  void DropDown();
  void CloseUp();
  bool IsDroppedDown() const;
  QLineEdit* Edit() const;

 signals:
  void TextChanged();

 protected:
  void CurrentRowShown() override;
  void ColumnsFitted() override;
  // A scanner ends its barcode with Enter, which must not press the
  // dialog's default button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int DisplayColumn() const;
  void FitPopup();
  QLineEdit* edit_;
  QWidget* popup_;
  std::string dataFieldList_ = "Column 0";
  bool autoValidate_ = true;
};

// Makes the three controls known to dialog tables; done once by the library.
void RegisterDataWidgets();

}  // namespace platform::ui
