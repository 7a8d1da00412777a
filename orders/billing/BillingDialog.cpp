// The billing dialog and its date dialog: the range asked for first, then
// the shipped slides of the range listed with their totals, sorted by a
// click on a heading and exported as a fixed-width text file.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <fstream>
#include <memory>

#include "orders/Billing.h"
#include "orders/billing/Report.h"
#include "platform/core/Exports.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Odbc.h"
#include "platform/core/WaitCursor.h"
#include "platform/ui/Dialog.h"

namespace billing {

namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;

// The GUI test finds these controls by their literal numbers, so a changed id has to change there
// too. kFrom and kTo sit in the date dialog, the others in the billing dialog.
constexpr int kList = 1000, kExport = 1002, kFrom = 1003, kTo = 1004;
constexpr int kTotalElements = 1006, kTotalBillable = 1007, kTotalNonBillable = 1008;
constexpr int kDateFrom = 1011, kDateTo = 1012, kSlideCount = 1014;

constexpr const char* kNoValidDate = "No Valid Date Entered";

// Digits and slashes only; a paste that holds anything else is refused
// with a box instead of being dropped silently, and a paste that passes
// replaces the whole box. Both ways to paste take this rule: the keys and
// the Paste item of the box's menu.
void PasteDate(QLineEdit& edit) {
  // The pattern needs at least one character, so an empty clipboard is refused as well. "03/31/26"
  // passes, while "3/3l/26" fails on its letter l and leaves the box as it was. Only the
  // characters are checked, not whether they form a date.
  const QString text = QApplication::clipboard()->text();
  static const QRegularExpression kDate("^[0-9/]+$");
  if (kDate.match(text).hasMatch())
    edit.setText(text);
  else
    shared::Error(kNoValidDate);
}

// Takes over both ways to paste before the line edit sees them. Returning true ends the event
// here, so the edit's own paste does not run too; false hands the event on unchanged.
class DateBoxFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit) return false;
    if (event->type() == QEvent::ContextMenu) {
      // The standard menu belongs to the caller, so the pointer deletes it once exec has returned.
      std::unique_ptr<QMenu> menu(edit->createStandardContextMenu());
      for (QAction* item : menu->actions()) {
        // Falls back on the translated label if the object name differs. It compares only the
        // start, because the shortcut may follow the label, as in "&Paste" and then a tab and
        // "Ctrl+V".
        if (item->objectName() != QStringLiteral("edit-paste") && !item->text().startsWith(QLineEdit::tr("&Paste")))
          continue;
        // Drops the built-in paste first; left connected, it would also insert the clipboard at
        // the cursor, past the check in PasteDate.
        item->disconnect();
        QObject::connect(item, &QAction::triggered, edit, [edit] { PasteDate(*edit); });
      }
      menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) return false;
    PasteDate(*edit);
    return true;
  }
};

void MakeDateBox(QLineEdit* edit, QObject* filterParent) {
  // Filters keystrokes as they come: typing "03/a01/26x" leaves "03/01/26". The star lets the box
  // be empty, so a date can be cleared and typed again.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9/]*"), edit));
  // installEventFilter takes no ownership; the parent passed in, here the dialog, deletes the
  // filter.
  edit->installEventFilter(new DateBoxFilter(filterParent));
}

const DialogTemplate kDateTemplate{"Date",
                                   0,
                                   0,
                                   {{platform::ui::IDC_STATIC, ControlKind::Label, "From"},
                                    {kFrom, ControlKind::Edit},
                                    {platform::ui::IDC_STATIC, ControlKind::Label, "To"},
                                    {kTo, ControlKind::Edit},
                                    {platform::IDOK, ControlKind::DefaultButton, "OK"},
                                    {platform::IDCANCEL, ControlKind::PushButton, "Cancel"}}};

class DateDialog : public platform::ui::Dialog {
 public:
  explicit DateDialog(QWidget* parent) : Dialog(kDateTemplate, parent) {
    MakeDateBox(ItemAs<QLineEdit>(kFrom), this);
    MakeDateBox(ItemAs<QLineEdit>(kTo), this);
  }
  // Set by OnOK alone, so they stay empty after a cancel. BillingDialog reads them once DoModal
  // has returned IDOK.
  std::string from, to;

 protected:
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    // Only the end of the range is preset, in the month/day/year form the boxes accept; "From" has
    // to be filled in by the user.
    SetItemText(kTo, QDate::currentDate().toString("MM/dd/yy").toStdString());
    return true;
  }
  void OnOK() override {
    // The texts are copied out as typed, and an empty one is not stopped here:
    // BillingDialog::OnInitDialog checks for that.
    from = ItemText(kFrom);
    to = ItemText(kTo);
    EndDialog(platform::IDOK);
  }
};

const DialogTemplate kBillingTemplate{"Billing Info",
                                      0,
                                      0,
                                      {{kList, ControlKind::Tree},
                                       {platform::ui::IDC_STATIC, ControlKind::Label, "Date From:"},
                                       {kDateFrom, ControlKind::ReadOnlyEdit},
                                       {platform::ui::IDC_STATIC, ControlKind::Label, "Date To:"},
                                       {kDateTo, ControlKind::ReadOnlyEdit},
                                       {platform::ui::IDC_STATIC, ControlKind::Label, "Number of KIVs"},
                                       {kSlideCount, ControlKind::ReadOnlyEdit},
                                       {platform::ui::IDC_STATIC, ControlKind::Label, "Total Elements:"},
                                       {kTotalElements, ControlKind::ReadOnlyEdit},
                                       {platform::ui::IDC_STATIC, ControlKind::Label, "Total Billable:"},
                                       {kTotalBillable, ControlKind::ReadOnlyEdit},
                                       {platform::ui::IDC_STATIC, ControlKind::Label, "Total Non-Billable:"},
                                       {kTotalNonBillable, ControlKind::ReadOnlyEdit},
                                       {kExport, ControlKind::PushButton, "Export"},
                                       {platform::IDOK, ControlKind::DefaultButton, "&Close"}}};

struct Heading {
  const char* text;
  int width;
};
// The entries follow the Column enum from kSlide to kControls. SetUpList indexes this array by
// column number, so a new shown column needs its entry here as well.
constexpr Heading kHeadings[] = {
    {"Kiv ID", 70},
    {"Ship Date", 70},
    {"Probe1 ID", 70},
    {"Description", 80},
    {"Probe2 ID", 70},
    {"Description", 80},
    {"Total Elements", 100},
    {"Billable Elements", 100},
    {"Rejected(Non-Billable)", 100},
    {"Control(Non-Billable)", 100},
};

// A list item owns its slide's record; the list sorts by the record.
class SlideItem : public QTreeWidgetItem {
 public:
  explicit SlideItem(Row row) : row_(std::move(row)) {
    // Reads row_, since the parameter has been moved from by now. The loop ends at kControls,
    // which keeps the eleventh column out of the list.
    for (int i = 0; i <= kControls; ++i) setText(i, QString::fromStdString(row_[i]));
  }
  const Row& row() const { return row_; }
  // Called by the tree while it sorts. The cast holds because Fill adds nothing but SlideItems,
  // and treeWidget() is set because only items already in the tree are compared.
  bool operator<(const QTreeWidgetItem& other) const override {
    return SortsBefore(row_, static_cast<const SlideItem&>(other).row_, treeWidget()->sortColumn());
  }

 private:
  Row row_;
};

class BillingDialog : public platform::ui::Dialog {
 public:
  BillingDialog(std::string dataSource, std::string database, std::string user, std::string password)
      : Dialog(kBillingTemplate),
        dataSource_(std::move(dataSource)),
        database_(std::move(database)),
        user_(std::move(user)),
        password_(std::move(password)) {
    OnCommand(kExport, [this] { Export(); });
  }

 protected:
  // Asks for the range before anything is set up. A cancel ends the billing dialog silently, an
  // empty date ends it after a message, and neither reaches the database.
  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    DateDialog dates(this);
    if (dates.DoModal() != platform::IDOK) {
      EndDialog(platform::IDCANCEL);
      return true;
    }
    from_ = dates.from;
    to_ = dates.to;
    if (from_.empty() || to_.empty()) {
      shared::Error(kNoValidDate);
      EndDialog(platform::IDCANCEL);
      return true;
    }
    // Declared after the date dialog has closed and alive until the function returns, so it spans
    // the query in Fill.
    platform::WaitCursor wait;
    SetTitle(database_);
    SetUpList();
    adjustSize();  // the list's columns set the dialog's width
    Fill();
    return true;
  }

 private:
  QTreeWidget* List() const { return ItemAs<QTreeWidget>(kList); }

  void SetUpList() {
    QTreeWidget* list = List();
    list->setHeaderHidden(false);
    list->setRootIsDecorated(false);
    list->setColumnCount(kControls + 1);
    QStringList labels;
    int width = 0;
    for (const Heading& h : kHeadings) {
      labels << h.text;
      width += h.width;
    }
    list->setHeaderLabels(labels);
    for (int i = 0; i <= kControls; ++i) {
      list->setColumnWidth(i, kHeadings[i].width);
      list->headerItem()->setTextAlignment(i, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The headings add up to 840 pixels, which makes the minimum width 864.
    list->setMinimumWidth(width + 24);
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(false);
    // Sorting runs on a click only, so until then the slides keep the query's barcode order. A
    // second click on the same heading sorts ascending again rather than reversing.
    QObject::connect(list->header(), &QHeaderView::sectionClicked, list,
                     [list](int column) { list->sortItems(column, Qt::AscendingOrder); });
  }

  // Reads everything into memory before touching the list. If connecting or reading fails, the
  // dialog stays open with an empty list and empty boxes.
  void Fill() {
    shared::CDatabase db;
    const std::string connect = platform::odbc::DataSourceConnectString(dataSource_, user_, password_);
    if (!db.OpenEx(connect, shared::CDatabase::openReadOnly | shared::CDatabase::noOdbcDialog)) {
      shared::Error("Unable To Connect to Datasource " + dataSource_);
      return;
    }
    std::vector<Row> rows;
    std::string error;
    const bool read = ReadRows(db, ListStatement(database_, from_, to_), &rows, &totals_, &error);
    // Closed before the result is looked at, so the connection is not held open behind the error
    // box.
    shared::CloseDb(db);
    if (!read) {
      // ReadRows adds to the totals row by row, so a failure halfway leaves a partial sum that a
      // later export would print.
      totals_ = Totals();
      shared::Error("Query Failed: " + error);
      return;
    }
    // The tree takes ownership of each item. Moving the rows out empties the elements but not the
    // vector, so its size is still the slide count below.
    for (Row& row : rows) List()->addTopLevelItem(new SlideItem(std::move(row)));
    slides_ = static_cast<int>(rows.size());
    SetItemInt(kTotalElements, static_cast<int>(totals_.elements));
    SetItemInt(kTotalBillable, static_cast<int>(totals_.billable));
    // Non-billable takes in both rejected elements and controls: 13 elements with 9 billable show
    // 4.
    SetItemInt(kTotalNonBillable, static_cast<int>(totals_.elements - totals_.billable));
    SetItemText(kDateFrom, from_);
    SetItemText(kDateTo, to_);
    SetItemInt(kSlideCount, slides_);
  }

  void Export() {
    if (from_.empty() || to_.empty()) {
      shared::Error(kNoValidDate);
      return;
    }
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.title = "Save As";
    // The default extension is a pattern, so a name typed without one can come back as
    // "march.*.TXT"; WithoutAppendedPattern turns that into "march".
    request.defaultExtension = "*.TXT";
    request.filter = "(*.TXT)|*.TXT|(*.XLS)|*.XLS|All Files (*.*)|*.*||";
    request.flags = platform::OFN_OVERWRITEPROMPT;
    std::string path;
    if (!platform::ShowFileDialog(request, &path)) return;
    path = WithoutAppendedPattern(path);
    std::vector<Row> rows;
    // Collects the rows from the list instead of querying again, so the file has the order the
    // user last sorted by.
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      rows.push_back(static_cast<SlideItem*>(List()->topLevelItem(i))->row());
    }
    // Binary mode keeps the LF line ends of ExportText on platforms that would translate them.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
      shared::Error("Can not open Export File.");
      return;
    }
    file << ExportText(database_, from_, to_, rows, totals_);
    // Closing flushes the buffer, so the check after it also catches a write that fails late, such
    // as on a full disk.
    file.close();
    if (!file) shared::Error("Can not open Export File.");
  }

  std::string dataSource_, database_, user_, password_;
  // The dates as typed; the same texts go into the query, the read-only boxes and the export's
  // heading.
  std::string from_, to_;
  int slides_ = 0;
  Totals totals_;
};

// Callers find the function by these two strings, as the GUI test does through LoadLibrary and
// GetProcAddressAs, so they must stay as they are.
platform::ExportRegistration exportRunBillingApp("Billing", "RunBillingApp", platform::Guarded<&RunBillingApp>);

}  // namespace

int RunBillingApp(const char* dataSource, const char* database, const char* user, const char* password) {
  // A std::string must not be built from a null pointer, so a null argument becomes an empty text.
  // The return value is 1 however the dialog ended.
  BillingDialog dialog(dataSource ? dataSource : "", database ? database : "", user ? user : "",
                       password ? password : "");
  dialog.DoModal();
  return 1;
}

}  // namespace billing
