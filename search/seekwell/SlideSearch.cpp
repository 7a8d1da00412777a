// The slide search: slides found by slide group, batch, project tree node,
// batch type, a text of the slide, a text of either of its two samples and
// one of its process dates.

#include <QComboBox>
#include <QTableView>

#include "common/Ledgerin.h"
#include "search/Seekwell.h"
#include "search/seekwell/SearchFrame.h"

namespace seekwell {

namespace {

using platform::ui::ControlKind;

// Ids by which SlideTemplate, Wire and the search code address the same control, so a number
// changed here changes in all three places. The two captions and the label of the selected slide
// use ids that come from outside this enum.
enum : int {
  IDC_SEARCH = 4,
  IDC_TYPE = 1000,
  IDC_TREE = 1004,
  IDC_NODE = 1005,
  IDC_CLEAR = 1081,
  IDC_DATE = 1091,
  IDC_GROUP = 1095,
  IDC_BATCH = 1096,
  IDC_KIV_TEXT = 1099,
  IDC_GRID = 1106,
  IDC_SELECTED = 1114,
  IDC_DATE_FIELD = 1146,
  IDC_DATE_RELATION = 1147,
  IDC_PROBE_FIELD = 1148,
  IDC_PROBE_TEXT = 1150,
  IDC_PROBE_LABEL = 1152,
  IDC_KIV_LABEL = 1154,
  IDC_KIV_FIELD = 1155,
};

// Columns by position in the field lists; position 0 is the "all" entry.
const char* const kKivFields[] = {"", "Barcode", "Name", "Notes"};
// The position chosen in the list is the index here, so the order has to match the strings
// SetUpSearch adds: "Reference ID" is item 4 and gives ReferenceID.
const char* const kProbeFields[] = {"", "Barcode", "Name", "Notes", "ReferenceID"};
// The list's wording differs from the column names: "Export Date" at position 2 reads ShipDate.
// Insert or move an entry in both places together.
const char* const kDateFields[] = {"", "AnalyzeDate", "ShipDate", "FabDate", "HybDate", "ScanDate"};

const platform::ui::DialogControl Combo(int id) {
  return {id, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBCombo"};
}

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid for each dialog.
const DialogTemplate& SlideTemplate() {
  static const DialogTemplate t{
      "Find KIV",
      0,
      0,
      {
          {IDC_MODE_CAPTION, ControlKind::Label, "", platform::ui::Hidden | platform::ui::AlignCenter},
          {platform::ui::IDC_STATIC, ControlKind::Label, "KIV"},
          {IDC_KIV_FIELD, ControlKind::DropDownList},
          {IDC_KIV_LABEL, ControlKind::Label, "Enter KIV's search information"},
          {IDC_KIV_TEXT, ControlKind::Edit},
          {platform::ui::IDC_STATIC, ControlKind::Label, "KIV Type"},
          Combo(IDC_TYPE),
          {platform::ui::IDC_STATIC, ControlKind::Label, "KIV Group"},
          Combo(IDC_GROUP),
          {platform::ui::IDC_STATIC, ControlKind::Label, "From Batch"},
          Combo(IDC_BATCH),
          {platform::ui::IDC_STATIC, ControlKind::Label, "Project Tree"},
          Combo(IDC_TREE),
          {platform::ui::IDC_STATIC, ControlKind::Label, "Project Node Name"},
          Combo(IDC_NODE),
          {platform::ui::IDC_STATIC, ControlKind::Label, "Probe applied"},
          {IDC_PROBE_FIELD, ControlKind::DropDownList},
          {IDC_PROBE_LABEL, ControlKind::Label, "Enter Probe's search information"},
          {IDC_PROBE_TEXT, ControlKind::Edit},
          {platform::ui::IDC_STATIC, ControlKind::Label, "Date"},
          {IDC_DATE_FIELD, ControlKind::DropDownList},
          {platform::ui::IDC_STATIC, ControlKind::Label, ""},
          {IDC_DATE_RELATION, ControlKind::DropDownList},
          {platform::ui::IDC_STATIC, ControlKind::Label, ""},
          {IDC_DATE, ControlKind::Edit},
          {IDC_SEARCH, ControlKind::DefaultButton, "&Search"},
          {IDC_GRID_CAPTION, ControlKind::Label, "Found KIVs"},
          {IDC_GRID, ControlKind::Custom, "", 0, 0, {}, "SSDataWidgets.SSDBGrid"},
          {IDC_SELECTED_LABEL, ControlKind::Label, "Selected KIV"},
          {IDC_SELECTED, ControlKind::ReadOnlyEdit},
          {IDC_CLEAR, ControlKind::PushButton, "C&lear", platform::ui::Hidden},
          {platform::IDOK, ControlKind::PushButton, "&OK"},
          {platform::IDCANCEL, ControlKind::PushButton, "&Cancel"},
      }};
  return t;
}

// Takes the text through an integer and back, so that what goes into a statement is a number: "12
// " gives "12", and text that doesn't start with a number gives "0".
std::string Id(const std::string& text) {
  return shared::itos(IdOf(text));
}

// The dialog behind KivSearchDialog. The group, batch and type combos hold their own rows, while
// the tree and node combos show rows kept in trees_ and nodes_. A search reads the current row of
// each combo, adds one condition for each criterion that isn't "all", and hands the statement to
// the base class.
class CSearchKIV : public CSearchFrame {
 public:
  explicit CSearchKIV(QWidget* parent) : CSearchFrame(SlideTemplate(), kSlideSearch, {IDC_GRID, IDC_SELECTED}, parent) {
    Wire();
  }
  // Used when the caller passes a grid and its cache to take several slides; the other constructor
  // serves the choice of one.
  CSearchKIV(CSSDBGrid* grid, CDBQueryResults* cache, QWidget* callerDialog)
      : CSearchFrame(SlideTemplate(), kSlideSearch, {IDC_GRID, IDC_SELECTED}, grid, cache, callerDialog) {
    Wire();
  }
  // The caches are connected to combos owned by the base class. They are reset here, before the
  // members and then the base are destroyed.
  ~CSearchKIV() override {
    trees_.Reset();
    nodes_.Reset();
  }

 protected:
  void SetUpSearch() override;

 private:
  // May be null when the dialog has no such control, which is why Wire tests the result before
  // connecting to it.
  CSSDBCombo* ComboOf(int id) const { return ItemAs<CSSDBCombo>(id); }
  void Wire();
  void FieldChosen(int list, int edit, int label, const char* prefix);
  void LoadNodes();
  void Search();
  // Column c of a combo's current row ("" with none).
  std::string Current(int comboId, int c) const { return hostrel::GetComboText(ComboOf(comboId), c); }

  // Rows behind the tree combo (id, name) and the node combo (id, label, name, full label). A
  // combo's row number is also the row number in its cache, including the "all" row.
  CDBQueryResults trees_, nodes_;
};

void CSearchKIV::Wire() {
  OnCommand(IDC_SEARCH, [this] { Search(); });
  OnCommand(IDC_CLEAR, [this] { ClearChosen(); });
  OnChange(IDC_KIV_FIELD, [this] { FieldChosen(IDC_KIV_FIELD, IDC_KIV_TEXT, IDC_KIV_LABEL, "Enter KIV's "); });
  OnChange(IDC_PROBE_FIELD,
           [this] { FieldChosen(IDC_PROBE_FIELD, IDC_PROBE_TEXT, IDC_PROBE_LABEL, "Enter Probe's "); });
  // Position 0 is "<All Dates>", which needs neither date nor relation. Unlike FieldChosen this
  // leaves the typed date in place, so the preset date is still there when a field is chosen.
  OnChange(IDC_DATE_FIELD, [this] {
    bool chosen = GetCurSel(IDC_DATE_FIELD) > 0;
    EnableItem(IDC_DATE, chosen);
    EnableItem(IDC_DATE_RELATION, chosen);
  });
  // The nodes belong to one tree, so another tree means another node list, with the choice back on
  // its "all" row.
  if (CSSDBCombo* tree = ComboOf(IDC_TREE))
    QObject::connect(tree->Table(), &QTableView::clicked, this, [this] { LoadNodes(); });
  if (CSSDBCombo* batch = ComboOf(IDC_BATCH)) {
    // Each change of the text is checked, and Search stays disabled while a barcode is incomplete.
    QObject::connect(batch, &CSSDBCombo::TextChanged, this,
                     [this, batch] { BatchBarcodeTyped(*this, batch, IDC_SEARCH, kAllBatches, "Find KIV"); });
    // A click takes an existing row, so Search is enabled again after a half-typed barcode had
    // disabled it.
    QObject::connect(batch->Table(), &QTableView::clicked, this, [this] { EnableItem(IDC_SEARCH, true); });
  }
}

// Sets the columns before it fills the lists, since FillUnboundList sizes an empty cache by the
// combo's column count. The disabled edits, the blank labels and the selections at position 0
// together form the state "no criterion chosen".
void CSearchKIV::SetUpSearch() {
  const std::string& dbs = Databases();
  const int user = ledgerin::GetCurrentUserId();

  SetColumns(*ComboOf(IDC_TYPE), {{"ID", false}, {"Name", true}});
  SetColumns(*ComboOf(IDC_GROUP), {{"ID", false}, {"Name", true}});
  SetColumns(*ComboOf(IDC_BATCH), {{"ID", false}, {"Batch Barcode", true}, {"Type", true}});
  // These three hold their rows themselves. The tree and node combos get their click handler and
  // display column from MakeUnboundCombo instead.
  for (int id : {IDC_TYPE, IDC_GROUP, IDC_BATCH}) {
    ComboOf(id)->SetDataFieldList("Column 1");
    ShowChosenRow(ComboOf(id));
  }
  SetColumns(*ComboOf(IDC_TREE), {{"ID", false}, {"Name", true}});
  SetColumns(*ComboOf(IDC_NODE), {{"ID", false}, {"Node Label", false}, {"Node Name", true}, {"FullNodeLabel", false}});
  MakeUnboundCombo(ComboOf(IDC_TREE), trees_, 1);
  MakeUnboundCombo(ComboOf(IDC_NODE), nodes_, 2);
  // Captions follow the select list in Search column by column, nine in each. Column 0 is the
  // slide's id and stays hidden.
  SetColumns(*ResultGrid(), {{"ID", false},
                             {"KIV", true},
                             {"KIV Type", true},
                             {"Probe1", true},
                             {"Probe1 Name", true},
                             {"Probe2", true},
                             {"Probe2 Name", true},
                             {"Plate Group", true},
                             {"Analyze Date", true}});

  for (int id : {IDC_KIV_TEXT, IDC_DATE, IDC_DATE_RELATION, IDC_PROBE_TEXT}) EnableItem(id, false);
  for (const char* item : {"<All KIVs>", "Barcode", "Name", "Notes"}) AddString(IDC_KIV_FIELD, item);
  for (const char* item : {"<All Probes>", "Barcode", "Name", "Notes", "Reference ID"})
    AddString(IDC_PROBE_FIELD, item);
  for (const char* item :
       {"<All Dates>", "Analyze Date", "Export Date", "Fabrication Date", "Hybridization Date", "Scan Date"})
    AddString(IDC_DATE_FIELD, item);
  // The position chosen here goes to DateCondition as the relation, so the order of these strings
  // carries meaning.
  for (const char* item : {"Before", "On", "After"}) AddString(IDC_DATE_RELATION, item);
  SetCurSel(IDC_KIV_FIELD, 0);
  SetCurSel(IDC_PROBE_FIELD, 0);
  SetCurSel(IDC_DATE_FIELD, 0);
  SetCurSel(IDC_DATE_RELATION, 0);
  SetItemText(IDC_DATE, ledgerin::GetCurDate());
  SetItemText(IDC_KIV_LABEL, "");
  SetItemText(IDC_PROBE_LABEL, "");

  // The trees come first: LoadNodes reads the id from the current tree row, which FillUnboundList
  // has just set to the first one.
  FillUnboundList(trees_, ComboOf(IDC_TREE), dbs, shared::FormatSQL(ProjectTreesSql(user), dbs), AllTreesRow());
  LoadNodes();

  shared::CDatabase db;
  if (shared::OpenDb(db, Connect())) {
    const std::string groups =
        "SELECT NumericID, Name FROM &1.tblKIVGroup" + OfferedGroupsCondition(user, true) + " ORDER BY Name";
    // The outer join keeps batches without a type in the list, with an empty type cell.
    const std::string batches =
        "SELECT  Batch.NumericID, Batch.Barcode, BatchType.Name  FROM &1.tblBatch Batch, &1.tblBatchType BatchType  "
        "WHERE BatchType.NumericID (+)= Batch.BatchTypeId   ORDER BY Batch.NumericID ";
    const std::string types = "SELECT NumericID, Name FROM &1.tblBatchType ORDER BY Name";
    // The chain stops at the first list that fails, so one database error isn't reported three
    // times; the lists after it stay unfilled. Each "all" row starts with a tab, which leaves its
    // id cell empty, and IsAllChoice reads that as "all".
    FillComboRows(db, ComboOf(IDC_GROUP), std::string("\t") + kAllGroups, shared::FormatSQL(groups, dbs)) &&
        FillComboRows(db, ComboOf(IDC_BATCH), std::string("\t") + kAllBatches + "\t" + kAllTypes,
                      shared::FormatSQL(batches, dbs)) &&
        FillComboRows(db, ComboOf(IDC_TYPE), std::string("\t") + kAllTypes + "\t" + kAllTypes,
                      shared::FormatSQL(types, dbs));
    shared::CloseDb(db);
  }
  // The search fetches BatchTypeID in column 2, under the caption "KIV Type". This query supplies
  // the pairs of id and name for that column.
  Results().SetLookup(2, shared::FormatSQL("SELECT NumericID, Name from &1.tblBatchType", dbs));
}

// Shared by the slide and probe lists. Position 2 of the slide list sets the label to "Enter KIV's
// Name" and enables the edit, while position 0 blanks the label and disables it. Text typed for
// the former field is dropped in both cases.
void CSearchKIV::FieldChosen(int list, int edit, int label, const char* prefix) {
  int position = GetCurSel(list);
  if (position > 0) {
    SetItemText(label, prefix + GetString(list, position));
    EnableItem(edit, true);
  } else {
    EnableItem(edit, false);
    SetItemText(label, "");
  }
  SetItemText(edit, "");
  FocusItem(edit);
}

void CSearchKIV::LoadNodes() {
  // Column 0 of the cached row is the tree's id. The "all trees" row carries 0, so the statement
  // then asks for the nodes of tree 0.
  const int tree = IdOf(trees_.Get(static_cast<int>(hostrel::GetComboRow(ComboOf(IDC_TREE))), 0));
  FillUnboundList(nodes_, ComboOf(IDC_NODE), Databases(), shared::FormatSQL(ProjectNodesSql(tree), Databases()),
                  AllNodesRow());
}

// Builds the statement from the chosen criteria, joined with AND, and starts it. A missing text or
// date and an invalid date each give a warning and return before StartSearch.
void CSearchKIV::Search() {
  const std::string& dbs = Databases();
  // Takes the count of the previous search off the caption before anything else can return.
  SetItemText(IDC_GRID_CAPTION, Kind().gridCaption);
  // Column 0 is the hidden id, not the text shown in the combo.
  const std::string group = Current(IDC_GROUP, 0);
  const std::string batch = Current(IDC_BATCH, 0);
  const std::string type = Current(IDC_TYPE, 0);
  const int kivField = GetCurSel(IDC_KIV_FIELD);
  const int probeField = GetCurSel(IDC_PROBE_FIELD);
  const int dateField = GetCurSel(IDC_DATE_FIELD);
  const int relation = GetCurSel(IDC_DATE_RELATION);

  // Without a sample criterion the samples are outer-joined, so that slides
  // without samples are found too.
  const char* sampleJoins = probeField > 0 ? "p1.NumericID = kiv.Probe1ID AND p2.NumericID = kiv.Probe2ID"
                                           : "p1.NumericID (+)= kiv.Probe1ID AND p2.NumericID (+)= kiv.Probe2ID";
  // The base text already contains WHERE, so the second argument makes the first Add continue with
  // AND. The column order must stay that of the grid's captions, and column 2 that of the type
  // lookup.
  SearchStatement sql(shared::FormatSQL(std::string("SELECT kiv.NumericID, kiv.Barcode, batch.BatchTypeID, "
                                                    "p1.Barcode, p1.Name, p2.Barcode, p2.Name, batch.barcode, "
                                                    "kiv.AnalyzeDate FROM &1.tblKIV kiv, &1.tblProbe p1, "
                                                    "&1.tblProbe p2, &1.tblbatch batch WHERE ") +
                                            sampleJoins + " AND batch.NumericID = kiv.BatchID",
                                        dbs),
                      true);

  // EXISTS instead of a join keeps a slide to a single row even when the group's details list it
  // more than once.
  if (!IsAllChoice(group))
    sql.Add(
        shared::FormatSQL(" (EXISTS (Select * from &1.tblKivGroupDtls KivGroupDtls where Kiv.NumericID = "
                          "KivGroupDtls.KivID AND KivGroupID = " +
                              Id(group) + "))",
                          dbs));
  if (!IsAllChoice(batch)) sql.Add(" BatchID = " + Id(batch));

  const int tree = IdOf(trees_.Get(static_cast<int>(hostrel::GetComboRow(ComboOf(IDC_TREE))), 0));
  if (tree != 0) {
    // Column 3 is the full node label, matched as a prefix: "1" also takes "1.1" and "1.2". The
    // "all nodes" row holds a blank there, which is trimmed to an empty prefix and so matches any
    // label in the tree.
    const std::string label = nodes_.Get(static_cast<int>(hostrel::GetComboRow(ComboOf(IDC_NODE))), 3);
    std::string ids;
    CollectIds(Connect(), shared::FormatSQL(ProjectNodeIdsSql(tree, label, false), dbs), ids);
    // A failed read and a tree without matching nodes both leave the list empty. "IN ()" is not
    // valid SQL, so the search ends here.
    if (ids.empty()) return;
    sql.Add(shared::FormatSQL(
        " Kiv.NumericID IN (SELECT ObjectId from &1.tblObjectTreeNodeDtls\tWHERE ObjectType = 2 AND NodeId IN (" + ids +
            "))",
        dbs));
  }
  if (!IsAllChoice(type)) sql.Add(" BatchTypeID = " + Id(type));

  if (kivField > 0) {
    const std::string text = TypedSearchText(ItemText(IDC_KIV_TEXT));
    // Text of nothing but spaces counts as empty too. Without this test the pattern would be '%%',
    // which matches any value that isn't null.
    if (text.empty()) {
      Warn("No KIV search criteria was specified.");
      return;
    }
    sql.Add(" " + ContainsCondition(std::string("Kiv.") + kKivFields[kivField], text));
  }
  if (probeField > 0) {
    const std::string text = TypedSearchText(ItemText(IDC_PROBE_TEXT));
    if (text.empty()) {
      Warn("No probe search criteria was specified.");
      return;
    }
    const std::string column = kProbeFields[probeField];
    // Either of the two samples may match. The brackets are needed because AND binds tighter than
    // OR, and a match on p2 would otherwise bypass the other conditions.
    sql.Add("(" + ContainsCondition("p1." + column, text) + " OR " + ContainsCondition("p2." + column, text) + ")");
  }
  if (dateField > 0) {
    std::string date = ItemText(IDC_DATE);
    switch (CheckSearchDate(date)) {
      case DateCheck::Empty:
        Warn("No date was specified.");
        return;
      case DateCheck::Invalid:
        Warn("Date is incorrect format. Please re-enter.");
        return;
      case DateCheck::Valid:
        break;
    }
    // Shows the user the date as it is searched, without spaces around it or a time of day.
    SetItemText(IDC_DATE, date);
    sql.Add(DateCondition(kDateFields[dateField], date, relation, kDayEndMinute));
  }
  // Append, not Add, since Add would put AND in front. It has to follow the last condition.
  sql.Append(" ORDER BY Kiv.NumericID");
  StartSearch(sql.Text());
}

}  // namespace

// The result depends on the mode. With a grid and cache for multiple selection it is DoModal's own
// result; otherwise it is the chosen slide's id, or 0 when the dialog ends with anything but OK.
long KivSearchDialog(QWidget* parent, CSSDBGrid* grid, CDBQueryResults* cache) {
  return RunExport(0L, [&]() -> long {
    if (IsMultipleSelection(grid, cache)) {
      CSearchKIV dialog(grid, cache, parent);
      return dialog.DoModal();
    }
    CSearchKIV dialog(parent);
    return dialog.DoModal() == platform::IDOK ? dialog.ChosenId() : 0;
  });
}

}  // namespace seekwell
