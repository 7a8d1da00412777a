// The Companies, Users and Privileges tabs: whether a row is clicked with
// the mouse, reached by the arrow keys or by a letter key, the details, the
// highlighted row and what Edit, Delete, Add and Apply act on are those of
// the row moved to.

#include <QLineEdit>
#include <QTableView>

#include "AdminFixture.h"
#include "mainprogram/CompanyForm.h"
#include "mainprogram/UserForm.h"

namespace admintest {
namespace {

using arrabel::testing::ClickCell;
using arrabel::testing::PressKey;

class CurrentRow : public AdminTest {
 protected:
  static GridControl& GridOf(const char* name) { return Control<GridControl>(name); }
  static std::string Box(const char* name) { return tessaly::TextOf(Control(name)); }
  static long IndexOf(const std::vector<std::string>& rows, const std::string& text) {
    const auto it = std::find(rows.begin(), rows.end(), text);
    EXPECT_NE(it, rows.end()) << text;
    return it == rows.end() ? 0 : static_cast<long>(it - rows.begin());
  }
};

// One user's step: the mouse on a row, an arrow key or a letter key.
struct Step {
  enum Kind { kClick, kUp, kDown, kLetter } kind;
  std::string row;  // the row clicked (kClick)
  char letter = 0;  // the letter typed (kLetter)
};

// Takes the step on the grid and returns the row the user has moved to.
long Take(GridControl& grid, const Step& step, long current, const std::vector<std::string>& rows) {
  QTableView* table = grid.Table();
  long to = current;
  switch (step.kind) {
    case Step::kClick:
      to = static_cast<long>(std::find(rows.begin(), rows.end(), step.row) - rows.begin());
      EXPECT_TRUE(ClickCell(grid, static_cast<int>(to), 1)) << step.row;
      break;
    case Step::kUp:
      PressKey(*table, Qt::Key_Up);
      to = std::max(0L, current - 1);
      break;
    case Step::kDown:
      PressKey(*table, Qt::Key_Down);
      to = std::min(static_cast<long>(rows.size()) - 1, current + 1);
      break;
    case Step::kLetter:
      PressKey(*table, Qt::Key_A + (step.letter - 'A'), std::string(1, static_cast<char>(std::tolower(step.letter))));
      for (std::size_t i = 1; i <= rows.size(); ++i) {
        const long row = static_cast<long>((static_cast<std::size_t>(current) + i) % rows.size());
        if (std::toupper(static_cast<unsigned char>(rows[row][0])) == step.letter) {
          to = row;
          break;
        }
      }
      break;
  }
  QApplication::processEvents();
  return to;
}

}  // namespace

// Companies and Users share their shape: a list, the details of one row,
// and Edit and Delete on the row the details show.
TEST_F(CurrentRow, CompaniesAndUsersShowAndActOnTheRowMovedToByMouseOrKeys) {
  const long company = AddCompany("Qualm Co");
  AddCompany("Quill Co");
  AddCompany("Quorum Co");
  for (const char* login : {"quade", "quinn", "quoyle"}) AddUser(login, company, {});
  struct Case {
    const char* tab;
    int index;
    const char* grid;
    const char* detail;
    // What the details show for a row's text.
    std::function<std::string(const std::string&)> shown;
    std::vector<std::string> mine;  // rows of this test, as listed
    // Opens Edit and returns what the form shows as the edited row.
    std::function<std::string(QWidget&)> edit;
    const char* deleteButton;
  };
  const Case cases[] = {
      {"Companies",
       tessaly::kTabCompanies,
       "sgrdUCCompanies",
       "txtUCName",
       [](const std::string& row) { return row; },
       {"Qualm Co", "Quill Co", "Quorum Co"},
       [](QWidget& w) {
         std::string seen = "<no form>";
         WhileModal<tessaly::CompanyForm>([&] { Click(&w, "cmdCUEdit"); },
                                          [&](tessaly::CompanyForm& f, int) {
                                            seen = tessaly::TextOf(*f.txtName);
                                            EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdCancel));
                                          });
         return seen;
       },
       "cmdCUDelete"},
      {"Users",
       tessaly::kTabUsers,
       "sgrdUPUsers",
       "txtUPLoginName",
       [](const std::string& row) { return row.substr(0, row.find(' ')); },
       {"quade    (A quade)", "quinn    (A quinn)", "quoyle    (A quoyle)"},
       [](QWidget& w) {
         std::string seen = "<no form>";
         WhileModal<tessaly::UserForm>([&] { Click(&w, "cmdUPEdit"); },
                                       [&](tessaly::UserForm& f, int) {
                                         seen = f.txtLogon->text().toStdString();
                                         EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdCancel));
                                       });
         return seen;
       },
       "cmdUPDelete"},
  };
  LogOn("admin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    tessaly::UtilitiesWindow& w = Utilities(c.index);
    GridControl& grid = GridOf(c.grid);
    ASSERT_TRUE(grid.Table()->isVisible());
    const std::vector<std::string> rows = Column(grid, "Name");
    const long first = IndexOf(rows, c.mine[0]);
    const Step steps[] = {
        {Step::kClick, c.mine[2]}, {Step::kUp, ""},           {Step::kUp, ""},   {Step::kDown, ""},
        {Step::kClick, c.mine[0]}, {Step::kLetter, "", 'Q'},  {Step::kDown, ""}, {Step::kClick, c.mine[1]},
        {Step::kLetter, "", 'Q'},  {Step::kClick, c.mine[1]},
    };
    long current = first;
    int n = 0;
    for (const Step& step : steps) {
      SCOPED_TRACE("step " + std::to_string(n++));
      current = Take(grid, step, current, rows);
      EXPECT_EQ(Box(c.detail), c.shown(rows[current]));
      EXPECT_EQ(Selected(grid, "Name"), rows[current]);
      EXPECT_EQ(grid.Table()->selectionModel()->selectedRows().size(), 1);
    }
    ASSERT_EQ(rows[current], c.mine[1]);
    EXPECT_EQ(c.edit(w), c.shown(c.mine[1]));
    {
      BoxScript boxes;
      boxes.Expect("Are you sure that you want to delete " + c.mine[1] + "?", platform::IDNO);
      Click(&w, c.deleteButton);
      EXPECT_EQ(boxes.Shown().size(), 1u);
    }
  }
}

// The Privileges tab lists the granted privileges of the one user selected
// and applies marks to the users selected, however they were chosen.
TEST_F(CurrentRow, PrivilegesShowAndApplyToTheUsersMovedToByMouseOrKeys) {
  const long company = AddCompany("Quest Co");
  const std::vector<std::string> logins = {"qpa", "qpb", "qpc"};
  const std::vector<std::string> grants = {"Cust01", "Cust02", "Cust03"};
  for (std::size_t i = 0; i < logins.size(); ++i) AddUser(logins[i], company, {grants[i]});
  LogOn("admin");
  Utilities(tessaly::kTabPrivileges);
  GridControl& users = GridOf("sgrdPPAllUsers");
  GridControl& granted = GridOf("sgrdPPGrantedPriveleges");
  ASSERT_TRUE(users.Table()->isVisible());
  const std::vector<std::string> rows = Column(users, "Name");
  auto login = [&](long row) { return rows[row].substr(0, rows[row].find(' ')); };
  auto shownGrants = [&] {
    const std::vector<std::string> names = Column(granted, "Name");
    return std::set<std::string>(names.begin(), names.end());
  };
  const Step steps[] = {
      {Step::kClick, "qpc    (A qpc)"}, {Step::kUp, ""},   {Step::kUp, ""},          {Step::kDown, ""},
      {Step::kClick, "qpa    (A qpa)"}, {Step::kDown, ""}, {Step::kLetter, "", 'Q'}, {Step::kClick, "qpb    (A qpb)"},
  };
  long current = IndexOf(rows, "qpa    (A qpa)");
  int n = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(n++));
    current = Take(users, step, current, rows);
    EXPECT_EQ(Selected(users, "Name"), rows[current]);
    EXPECT_EQ(users.Table()->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(shownGrants(), Held(Id(login(current))));
  }
  ASSERT_EQ(login(current), "qpb");

  // A Ctrl+click adds a second user: no one user's privileges are shown.
  ASSERT_TRUE(ClickCell(users, static_cast<int>(IndexOf(rows, "qpc    (A qpc)")), 1, Qt::ControlModifier));
  QApplication::processEvents();
  EXPECT_EQ(users.Table()->selectionModel()->selectedRows().size(), 2);
  EXPECT_TRUE(shownGrants().empty());
  // Back to qpb alone by a click; Transfer is added and applied to qpb only.
  ASSERT_TRUE(ClickCell(users, static_cast<int>(IndexOf(rows, "qpb    (A qpb)")), 1));
  QApplication::processEvents();
  EXPECT_EQ(shownGrants(), (std::set<std::string>{"Cust02"}));
  GridControl& available = GridOf("sgrdPPAvailPriveleges");
  ASSERT_TRUE(ClickCell(available, static_cast<int>(IndexOf(Column(available, "Name"), "Transfer")), 1));
  QApplication::processEvents();
  Click(tessaly::GetUtilitiesWindow(), "cmdAdd");
  Click(tessaly::GetUtilitiesWindow(), "cmdModifyPriv");
  EXPECT_EQ(Held(Id("qpa")), (std::set<std::string>{"Cust01"}));
  EXPECT_EQ(Held(Id("qpb")), (std::set<std::string>{"Cust02", "Transfer"}));
  EXPECT_EQ(Held(Id("qpc")), (std::set<std::string>{"Cust03"}));
}

}  // namespace admintest
