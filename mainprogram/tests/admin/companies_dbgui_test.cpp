// The Companies tab and the company form: new, edit, the refused duplicate,
// a name with a quote, delete of a company that has users, and Edit with an
// empty list.

#include <QLineEdit>
#include <QPlainTextEdit>

#include "AdminFixture.h"
#include "mainprogram/CompanyForm.h"

namespace admintest {
namespace {

// Drives the Companies tab and its form as a user would, then compares the row stored in the
// database with the grid selection and the detail boxes. The tests prepare companies and users
// first, then log on, open the tab and press its buttons. Forms are answered from inside
// WhileModal, whose return value tells how often a form was handled, and message boxes are matched
// against a BoxScript that is in force for one block. The helpers look controls up by name on
// every call, so no reference to a control is stored in the fixture.
class Companies : public AdminTest {
 protected:
  static GridControl& Grid() { return Control<GridControl>("sgrdUCCompanies"); }
  static std::string Box(const char* name) { return tessaly::TextOf(Control(name)); }
  static void Type(tessaly::CompanyForm& form, const char* name, const std::string& text) {
    tessaly::SetTextOf(tessaly::FormControl<QWidget>(&form, name), text);
  }
  // Both arguments are pasted into the SQL as they are. A quote in the name must therefore be
  // doubled by the caller, as in O''Brien, while columns may be any select expression: count(*)
  // gives "1" or "0" to show whether the row exists.
  static std::string Row(const std::string& name, const std::string& columns) {
    return Sql("SELECT " + columns + " FROM KIVConfig.tblCompany WHERE CompanyName = '" + name + "'");
  }
};

}  // namespace

// The steps build on each other: the O'Brien company created first is the one edited at the end,
// and Acme Corp, added before logging on, is the name that the duplicate collides with.
TEST_F(Companies, NewEditAndDuplicateNameThroughTheForm) {
  AddCompany("Acme Corp");
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabCompanies);
  // Company 1 is not listed; the first company is selected and shown.
  std::vector<std::string> names = Column(Grid(), "Name");
  EXPECT_EQ(std::count(names.begin(), names.end(), "Home Lab"), 0);
  // at(0) throws on an empty list, so a tab that loaded nothing fails the test here instead of
  // reading past the end.
  EXPECT_EQ(Selected(Grid(), "Name"), names.at(0));
  EXPECT_EQ(Box("txtUCName"), names.at(0));

  // A name with a quote, saved as typed.
  int steps = WhileModal<tessaly::CompanyForm>([&] { Click(&w, "cmdCUNew"); },
                                               [](tessaly::CompanyForm& f, int) {
                                                 EXPECT_EQ(f.windowTitle().toStdString(), "New Company");
                                                 Type(f, "txtName", "O'Brien & Sons");
                                                 Type(f, "txtPhone", "555-0100");
                                                 Type(f, "txtNotes", "Ships on Fridays; \"fragile\"");
                                                 EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdOK));
                                               });
  EXPECT_EQ(steps, 1);
  // The name is doubled for SQL only; the grid check below uses the single quote that was typed.
  // Joining the columns with '|' lets one string check both fields.
  EXPECT_EQ(Row("O''Brien & Sons", "Phone || '|' || Notes"), "555-0100|Ships on Fridays; \"fragile\"");
  EXPECT_EQ(Selected(Grid(), "Name"), "O'Brien & Sons");
  EXPECT_EQ(Box("txtUCPhone"), "555-0100");

  // Blank name, then a name the database refuses, then one it takes.
  {
    BoxScript boxes;
    boxes.Expect("Company name was not specified.")
        .Expect("")  // the database layer's own report of the refused row
        .Expect("Company was not Created.  Check that the name is unique.");
    steps = WhileModal<tessaly::CompanyForm>(
        [&] { Click(&w, "cmdCUNew"); },
        [](tessaly::CompanyForm& f, int step) {
          // Step 0 enters only spaces and gets the first box. Step 1 differs from Acme Corp in
          // case alone and gets the other two, so uniqueness must ignore case. Step 2 is accepted
          // without a box, which makes three steps and three boxes, though not one box per step.
          Type(f, "txtName", step == 0 ? "   " : step == 1 ? "acme corp" : "Acme West");
          EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdOK));
        });
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(boxes.Shown().size(), 3u);
  }
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblCompany WHERE CompanyName = 'Acme Corp'"), "1");
  EXPECT_EQ(Row("Acme West", "count(*)"), "1");
  EXPECT_EQ(Selected(Grid(), "Name"), "Acme West");

  // Edit: the name stays, the other fields are saved as typed, also emptied.
  Pick(Grid(), "Name", "O'Brien & Sons");
  steps = WhileModal<tessaly::CompanyForm>([&] { Click(&w, "cmdCUEdit"); },
                                           [](tessaly::CompanyForm& f, int) {
                                             EXPECT_EQ(f.windowTitle().toStdString(), "Edit Company");
                                             EXPECT_FALSE(f.txtName->isEnabled());
                                             EXPECT_EQ(tessaly::TextOf(*f.txtName), "O'Brien & Sons");
                                             SaveScreenshot(f, "admin_company_form");
                                             // Tries to change the name although its box is
                                             // disabled. The row is read below under the old name,
                                             // which shows that this text never reached the table.
                                             Type(f, "txtName", "Renamed");
                                             Type(f, "txtPhone", "555-0199");
                                             Type(f, "txtNotes", "");
                                             EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdOK));
                                           });
  EXPECT_EQ(steps, 1);
  // In SQL, joining NULL to a string gives NULL, so coalesce lets emptied notes pass whether they
  // are stored as NULL or as an empty string. Either way the result is "555-0199|".
  EXPECT_EQ(Row("O''Brien & Sons", "Phone || '|' || coalesce(Notes, '')"), "555-0199|");
  EXPECT_EQ(Box("txtUCPhone"), "555-0199");
  SaveScreenshot(w, "admin_companies_tab");
}

TEST_F(Companies, DeleteOfACompanyWithUsersIsRefusedAndNoDeletesNothing) {
  // The id is kept because the user added below must belong to this company; Aardvark Ltd gets no
  // user and can be deleted.
  const long busy = AddCompany("Busy Bees");
  AddCompany("Aardvark Ltd");
  AddUser("bee", busy, {});
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabCompanies);
  Pick(Grid(), "Name", "Busy Bees");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete Busy Bees?", platform::IDYES)
        .Expect("This company still contains active users.");
    Click(&w, "cmdCUDelete");
  }
  EXPECT_EQ(Row("Busy Bees", "count(*)"), "1");
  // After the refusal the first row of the list is expected to be selected and shown, whichever
  // company that is.
  EXPECT_EQ(Selected(Grid(), "Name"), Column(Grid(), "Name").at(0));
  EXPECT_EQ(Box("txtUCName"), Column(Grid(), "Name").at(0));

  Pick(Grid(), "Name", "Aardvark Ltd");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete Aardvark Ltd?", platform::IDNO);
    Click(&w, "cmdCUDelete");
  }
  EXPECT_EQ(Row("Aardvark Ltd", "count(*)"), "1");
  // Picked again so that the second attempt does not depend on what is selected after answering
  // No.
  Pick(Grid(), "Name", "Aardvark Ltd");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure that you want to delete Aardvark Ltd?", platform::IDYES);
    Click(&w, "cmdCUDelete");
  }
  EXPECT_EQ(Row("Aardvark Ltd", "count(*)"), "0");
  std::vector<std::string> names;
  names = Column(Grid(), "Name");
  EXPECT_EQ(std::count(names.begin(), names.end(), "Aardvark Ltd"), 0);
}

// The other companies are set aside in a second table before the tab is opened and put back at the
// end. The checks in between are EXPECTs, which let the test run on to that last statement after a
// failure; an ASSERT would return before it.
TEST_F(Companies, EditWithAnEmptyListOpensNoForm) {
  // Only company 1 left for the moment.
  Sql("CREATE TABLE KIVConfig.held_companies AS SELECT * FROM KIVConfig.tblCompany WHERE NumericID <> 1;"
      "DELETE FROM KIVConfig.tblCompany WHERE NumericID <> 1");
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabCompanies);
  EXPECT_TRUE(tessaly::IsGridEmpty(Grid()));
  EXPECT_EQ(Box("txtUCName"), "");
  const std::string before = Sql("SELECT count(*) FROM KIVConfig.tblCompany");
  const int steps = WhileModal<tessaly::CompanyForm>(
      [&] { Click(&w, "cmdCUEdit"); },
      [](tessaly::CompanyForm& f, int) { EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdOK)); });
  // Zero means the handler never ran. Had a form opened, the handler would have clicked OK, and
  // the row count below would reveal a company added that way.
  EXPECT_EQ(steps, 0);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblCompany"), before);
  // The rows must be copied back before the holding table is dropped. SELECT * fits because that
  // table was created from the same columns in the same order.
  Sql("INSERT INTO KIVConfig.tblCompany SELECT * FROM KIVConfig.held_companies; DROP TABLE KIVConfig.held_companies");
}

}  // namespace admintest
