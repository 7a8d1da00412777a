// The attribute definitions editor, driven offscreen against the harness's
// database: a state's attributes listed with their types, defaults and
// visibility, a new attribute added, typed and stored, and the refusals of
// non-numeric defaults and repeated names.

#include <QTabBar>
#include <string>
#include <vector>

#include "dialogmanager/Hostrel.h"
#include "grading_session.h"
#include "platform/core/Exports.h"
#include "processing/Processing.h"
#include "testing/Testing.h"
#include "testing/TestingUi.h"

using namespace gradingtest;
using arrabel::testing::BoxScript;
using platform::ui::Dialog;
using processing::CEditStatesDlg;

namespace {

// Slide state 7401, before every other slide state, with one group.
void LoadAttributesFixture() {
  Sql("DELETE FROM kivproduction.tblStates WHERE StateID BETWEEN 7400 AND 7499;"
      "DELETE FROM kivproduction.tblStateGroup WHERE StateID BETWEEN 7400 AND 7499;"
      "DELETE FROM kivproduction.tblAttributes WHERE StateID BETWEEN 7400 AND 7499;"
      "INSERT INTO kivproduction.tblStates (StateID, Type, Name, DisplayOrder) VALUES (7401, 2, 'Arrayed', -99999);"
      "INSERT INTO kivproduction.tblStateGroup (StateID, GroupID, Name, DisplayOrder) VALUES (7401, 1, 'Scan', 1);"
      "INSERT INTO kivproduction.tblAttributes (AttributeID, StateID, Name, DataType, Data, Required, ReadOnly,"
      " DisplayOrder, GroupID) VALUES"
      " (7401, 7401, 'Spot Count', 1, '12', 1, 0, 1, 1),"
      " (7402, 7401, 'Printed On', 2, 'stale', 0, 1, 2, NULL),"
      " (7403, 7401, 'Old', 0, NULL, 0, 0, 1000, NULL);");
}

std::vector<std::string> Rows(Dialog& dlg) {
  auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_ATTR_GRID);
  std::vector<std::string> rows;
  for (long row = 0; row < grid->GetRows(); ++row) {
    std::string text;
    for (int c = 0; c < 8; ++c) text += (c ? "|" : "") + grid->CellText(row, c);
    rows.push_back(text);
  }
  return rows;
}

TEST(AttributeEditor, AttributesAreListedAddedTypedCheckedAndStored) {
  ConfigureSession();
  LoadAttributesFixture();
  CEditStatesDlg editor(processing::kSlide);
  WhenShown([&](Dialog& dlg) {
    EXPECT_EQ(dlg.Title(), "Processing");
    EXPECT_EQ(editor.StateOnView(), 7401);
    EXPECT_EQ(Rows(dlg), (std::vector<std::string>{"7401|Spot Count|Number|12|Scan|1|1|0",
                                                   "7402|Printed On|Date|Current date (MM/DD/YY)|<Default>|1|0|1",
                                                   "7403|Old|Text||<Default>|0|0|0"}));
    EXPECT_FALSE(editor.IsModified());
    auto* grid = dlg.ItemAs<hostrel::CSSDBGrid>(processing::IDC_ATTR_GRID);

    // Added after the last shown attribute, as shown Text without group.
    WhenShown([](Dialog& entry) {
      EXPECT_EQ(entry.Title(), "New Attribute");
      entry.SetItemText(processing::IDC_NEW_NAME, " Wash Temp ");
      entry.ClickItem(platform::IDOK);
    });
    dlg.ClickItem(processing::IDC_ATTR_ADD);
    EXPECT_TRUE(editor.IsModified());
    ASSERT_EQ(Rows(dlg).size(), 4u);
    EXPECT_EQ(Rows(dlg)[2], "|Wash Temp|Text||<Default>|1|0|0");
    EXPECT_EQ(hostrel::GetGridRow(grid), 2);

    // A type without stored Data shows its description.
    hostrel::SetCellText(grid, "Date Time", 2, processing::kDefTypeColumn);
    EXPECT_EQ(grid->CellText(2, processing::kDefDataColumn), "Current date time (MM/DD/YY)");
    hostrel::SetCellText(grid, "Number", 2, processing::kDefTypeColumn);
    EXPECT_EQ(grid->CellText(2, processing::kDefDataColumn), "");
    hostrel::SetCellText(grid, "warm", 2, processing::kDefDataColumn);
    {
      BoxScript boxes;
      boxes.Expect("Please enter a number.");
      EXPECT_FALSE(editor.Apply());
      EXPECT_EQ(hostrel::GetGridRow(grid), 2);
      EXPECT_EQ(grid->GetCol(), processing::kDefDataColumn);
    }
    hostrel::SetCellText(grid, "-3.5", 2, processing::kDefDataColumn);
    hostrel::SetCellText(grid, " spot COUNT", 3, processing::kDefNameColumn);
    {
      BoxScript boxes;
      boxes.Expect("Attribute name must be unique.");
      EXPECT_FALSE(editor.Apply());
      EXPECT_EQ(hostrel::GetGridRow(grid), 3);
    }
    hostrel::SetCellText(grid, "O'Old", 3, processing::kDefNameColumn);
    hostrel::SetCellText(grid, "<Default>", 0, processing::kDefGroupColumn);
    arrabel::testing::SaveScreenshot(dlg, "edit-attributes");
    EXPECT_TRUE(editor.Apply());
    EXPECT_FALSE(editor.IsModified());
    EXPECT_FALSE(grid->CellText(2, processing::kDefIdColumn).empty());
    dlg.ClickItem(processing::IDC_ATTR_CLOSE);
  });
  EXPECT_EQ(editor.DoModal(), 0);
  EXPECT_EQ(Sql("SELECT Name || ':' || DataType || ':' || coalesce(Data, '-') || ':' || DisplayOrder || ':' ||"
                " coalesce(GroupID::text, '-') || ':' || Required || ':' || ReadOnly FROM kivproduction.tblAttributes"
                " WHERE StateID = 7401 ORDER BY DisplayOrder"),
            "Spot Count:1:12:1:-:1:0\nPrinted On:2:-:2:-:0:1\nWash Temp:1:-3.5:3:-:0:0\nO'Old:0:-:1000:-:0:0");
}

}  // namespace

TEST(AttributeEditorExport, TheMainProgramFindsTheEditorByNameAndOrdinal) {
  platform::HMODULE module = platform::LoadLibrary("processing");
  ASSERT_NE(module, nullptr);
  EXPECT_NE(platform::GetProcAddress(module, "EditStatesDialog"), nullptr);
  EXPECT_EQ(platform::GetProcAddress(module, "EditStatesDialog"), platform::GetProcAddress(module, 14u));
}

TEST(ProcessingExports, EachExportIsFoundByItsNameAndOrdinal) {
  platform::HMODULE module = platform::LoadLibrary("processing");
  ASSERT_NE(module, nullptr);
  const std::pair<const char*, unsigned> exports[] = {
      {"DeleteProdDBObj", 1},   {"GetAttributeList", 2},  {"GetAttributes", 3},     {"GetGroupList", 4},
      {"GetObjectInfo", 5},     {"GetObjectLeadTime", 6}, {"InsertProdDBObj", 7},   {"ProcessKeyPress", 8},
      {"ProcessRowChange", 9},  {"UpdateAttributes", 10}, {"UpdateObjectInfo", 11}, {"EditStatesDialog", 14},
      {"IsObjectOnHold", 15},   {"IssueDialog", 16},      {"IssueDialogEx", 17},    {"PicogreenDialog", 18},
      {"ProcessingDialog", 19},
  };
  for (const auto& [name, ordinal] : exports) {
    SCOPED_TRACE(name);
    EXPECT_NE(platform::GetProcAddress(module, name), nullptr);
    EXPECT_EQ(platform::GetProcAddress(module, name), platform::GetProcAddress(module, ordinal));
  }
  EXPECT_EQ(platform::GetProcAddress(module, "GetAttributeList"),
            reinterpret_cast<platform::FARPROC>(&processing::GetAttributeList));
  EXPECT_EQ(platform::GetProcAddress(module, 4u), reinterpret_cast<platform::FARPROC>(&processing::GetGroupList));
}
