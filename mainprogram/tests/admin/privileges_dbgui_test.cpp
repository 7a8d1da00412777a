// The Privileges tab: the marks of Add, Remove, Apply and Cancel, Apply to
// several users (an object a user holds is not granted again), no user
// selected, removing all answered No, and leaving the tab with marks.

#include "AdminFixture.h"

namespace admintest {
namespace {

namespace tp = tessaly::tabPriveleges;

class Privileges : public AdminTest {
 protected:
  static GridControl& Users() { return Control<GridControl>("sgrdPPAllUsers"); }
  static GridControl& Available() { return Control<GridControl>("sgrdPPAvailPriveleges"); }
  static GridControl& Granted() { return Control<GridControl>("sgrdPPGrantedPriveleges"); }

  static std::string State(const std::string& object) {
    GridControl& a = Available();
    for (long r = 0; r < a.GetRows(); ++r)
      if (tessaly::GetRowCellValue(a, "Name", r) == object) return tessaly::GetRowCellValue(a, "State", r);
    return "<absent>";
  }
  static void Mark(const char* button, GridControl& grid, const std::string& object) {
    ClickRow(grid, "Name", object);
    ASSERT_TRUE(tessaly::HasSelectedRow(grid)) << object;
    Click(tessaly::GetUtilitiesWindow(), button);
  }
  static void Reset(long user, const std::vector<std::string>& held) {
    std::string sql = "DELETE FROM KIVConfig.tblPrivileges WHERE UserID = " + std::to_string(user) + ";";
    for (const std::string& o : held)
      sql += "INSERT INTO KIVConfig.tblPrivileges VALUES (" + std::to_string(user) + ", " +
             std::to_string(objects_.at(o)) + ");";
    Sql(sql);
  }
};

}  // namespace

TEST_F(Privileges, MarksFollowAddRemoveApplyAndCancel) {
  const long company = AddCompany("Priv Co");
  const long fay = AddUser("fay", company, {"Cust01"});
  LogOn("admin");
  Utilities(tessaly::kTabPrivileges);
  struct Action {
    bool add;
    const char* object;
  };
  struct Case {
    std::vector<Action> actions;
    std::map<std::string, std::string> states;  // after the actions
    std::vector<std::string> granted;           // shown after the actions
    bool apply;                                 // else Cancel
    std::set<std::string> held;
  };
  const Case cases[] = {
      {{{true, "Cust02"}, {false, "Cust02"}}, {{"Cust02", "0"}, {"Cust01", "0"}}, {"Cust01"}, true, {"Cust01"}},
      {{{false, "Cust01"}, {true, "Cust01"}}, {{"Cust01", "0"}}, {"Cust01"}, true, {"Cust01"}},
      {{{true, "Cust02"}}, {{"Cust02", "1"}}, {"Cust01", "Cust02"}, true, {"Cust01", "Cust02"}},
      {{{false, "Cust01"}}, {{"Cust01", "2"}}, {}, false, {"Cust01"}},
      {{{true, "Cust02"}, {false, "Cust01"}}, {{"Cust01", "2"}, {"Cust02", "1"}}, {"Cust02"}, true, {"Cust02"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("case " + std::to_string(n++));
    Reset(fay, {"Cust01"});
    // Another user's row first, so that fay's is read again as the user
    // moves back to it.
    Pick(Users(), "NID", "2");
    Pick(Users(), "NID", std::to_string(fay));
    EXPECT_EQ(Column(Granted(), "Name"), (std::vector<std::string>{"Cust01"}));
    for (const Action& a : c.actions) Mark(a.add ? "cmdAdd" : "cmdRemove", a.add ? Available() : Granted(), a.object);
    for (const auto& [object, state] : c.states) EXPECT_EQ(State(object), state) << object;
    EXPECT_EQ(Column(Granted(), "Name"), c.granted);
    EXPECT_TRUE(tp::PrivilegeEditMode);
    EXPECT_FALSE(Users().isEnabled());
    if (n == 3) SaveScreenshot(*tessaly::GetUtilitiesWindow(), "admin_privileges_tab");
    Click(tessaly::GetUtilitiesWindow(), c.apply ? "cmdModifyPriv" : "cmdCancelPrv");
    EXPECT_EQ(Held(fay), c.held);
    EXPECT_FALSE(tp::PrivilegeEditMode);
    EXPECT_TRUE(Users().isEnabled());
    for (const std::string& state : Column(Available(), "State")) EXPECT_EQ(state, "0");
    std::vector<std::string> shown = Column(Granted(), "Name");
    EXPECT_EQ(std::set<std::string>(shown.begin(), shown.end()), c.held);
  }
}

TEST_F(Privileges, ApplyToSeveralUsersGrantsWhatEachLacks) {
  const long company = AddCompany("Multi Co");
  const long gus = AddUser("gus", company, {"Cust03"});
  const long hal = AddUser("hal", company, {});
  LogOn("admin");
  Utilities(tessaly::kTabPrivileges);
  Pick(Users(), "NID", std::to_string(gus));
  ClickRow(Users(), "NID", std::to_string(hal), Qt::ControlModifier);
  EXPECT_TRUE(tessaly::IsGridEmpty(Granted()));
  ClickRow(Available(), "Name", "Transfer");
  ClickRow(Available(), "Name", "Cust03", Qt::ControlModifier);
  Click(tessaly::GetUtilitiesWindow(), "cmdAdd");
  {
    BoxScript boxes;  // no box: nothing refused
    Click(tessaly::GetUtilitiesWindow(), "cmdModifyPriv");
    EXPECT_TRUE(boxes.Shown().empty());
  }
  EXPECT_EQ(Held(gus), (std::set<std::string>{"Cust03", "Transfer"}));
  EXPECT_EQ(Held(hal), (std::set<std::string>{"Cust03", "Transfer"}));
}

TEST_F(Privileges, ApplyRefusedWithoutUsersOrWhenRemovingAllIsNotConfirmed) {
  const long company = AddCompany("Careful Co");
  const long ida = AddUser("ida", company, {"Cust01"});
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabPrivileges);
  Pick(Users(), "NID", std::to_string(ida));
  // Ctrl and a click on the one selected user leave none selected (while
  // marks are pending the users' list takes no clicks).
  ClickRow(Users(), "NID", std::to_string(ida), Qt::ControlModifier);
  ASSERT_FALSE(tessaly::HasSelectedRow(Users()));
  Mark("cmdAdd", Available(), "Cust02");
  {
    BoxScript boxes;
    boxes.Expect("No users are selected");
    Click(&w, "cmdModifyPriv");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Priveleges");
  }
  EXPECT_EQ(State("Cust02"), "1");
  EXPECT_TRUE(tp::PrivilegeEditMode);
  Click(&w, "cmdCancelPrv");

  // A click on the current row changes only the selection: the granted list
  // follows once the click is done.
  Pick(Users(), "NID", std::to_string(ida));
  ASSERT_TRUE(PumpUntil([] { return Column(Granted(), "Name") == std::vector<std::string>{"Cust01"}; }));
  Mark("cmdRemove", Granted(), "Cust01");
  {
    BoxScript boxes;
    boxes.Expect("Are you sure you want to remove all privileges?", platform::IDNO);
    Click(&w, "cmdModifyPriv");
  }
  EXPECT_EQ(Held(ida), (std::set<std::string>{"Cust01"}));
  EXPECT_EQ(State("Cust01"), "2");
  EXPECT_TRUE(tp::PrivilegeEditMode);

  // Leaving the tab asks; No drops the marks.
  {
    BoxScript boxes;
    boxes.Expect("Would you like to save your changes?", platform::IDNO);
    EXPECT_TRUE(arrabel::testing::ClickTab(*w.ssUtilities, tessaly::kTabUsers));
  }
  EXPECT_EQ(w.ssUtilities->currentIndex(), tessaly::kTabUsers);
  EXPECT_FALSE(tp::PrivilegeEditMode);
  EXPECT_EQ(State("Cust01"), "0");
  EXPECT_EQ(Held(ida), (std::set<std::string>{"Cust01"}));
}

// A connection the server refuses: each step of filling the tab says so.
// Refused from the start, the checks hide the tab, so the server refuses
// once the window is open and the user clicks the tab.
TEST_F(Privileges, ARefusedConnectionIsReportedByEachStep) {
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabUsers);
  RefusedAccount account;
  BoxScript boxes;
  boxes.Expect("Error verifying privileges " + kRefused).Expect(kRefused);
  boxes.Expect("Error filling Available Priveleges list: " + kRefused);
  ASSERT_TRUE(arrabel::testing::ClickTab(*w.ssUtilities, tessaly::kTabPrivileges));
  const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
  ASSERT_EQ(shown.size(), 3u);
  // The tab's own: its check, the users' list, the available privileges.
  EXPECT_EQ(shown[0].text.rfind("Error verifying privileges " + kRefused, 0), 0u);
  EXPECT_EQ(shown[1].text.rfind(kRefused, 0), 0u);
  EXPECT_EQ(shown[2].text.rfind("Error filling Available Priveleges list: " + kRefused, 0), 0u);
}

// One user's grant refused by the server: that user keeps what he held, the
// other user's grant is written.
TEST_F(Privileges, AGrantThatFailsLeavesOnlyThatUserAsBefore) {
  const long company = AddCompany("Grant Co");
  const long gil = AddUser("gil_grant", company, {"Cust01"});
  const long hal = AddUser("hal_grant", company, {"Cust01"});
  LogOn("admin");
  Utilities(tessaly::kTabPrivileges);
  ClickRow(Users(), "NID", std::to_string(gil));
  ClickRow(Users(), "NID", std::to_string(hal), Qt::ControlModifier);
  ClickRow(Available(), "Name", "Cust02");
  arrabel::testing::ClickOn(Control("cmdAdd"));
  EXPECT_EQ(State("Cust02"), "1");
  Sql("CREATE FUNCTION KIVConfig.refuse_hal() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.UserID = " +
      std::to_string(hal) +
      " THEN RAISE EXCEPTION 'grant refused for hal'; END IF; RETURN NEW; END$$;"
      "CREATE TRIGGER refuse_hal BEFORE INSERT ON KIVConfig.tblPrivileges "
      "FOR EACH ROW EXECUTE FUNCTION KIVConfig.refuse_hal()");
  {
    BoxScript boxes;
    boxes.Expect("Unable to change the privileges of user " + std::to_string(hal) +
                 "; that user's privileges were left as they were.");
    arrabel::testing::ClickOn(Control("cmdModifyPriv"));
    EXPECT_EQ(boxes.Shown().size(), 1u);
  }
  Sql("DROP TRIGGER refuse_hal ON KIVConfig.tblPrivileges; DROP FUNCTION KIVConfig.refuse_hal()");
  EXPECT_EQ(Held(gil), (std::set<std::string>{"Cust01", "Cust02"}));
  EXPECT_EQ(Held(hal), (std::set<std::string>{"Cust01"}));
}

}  // namespace admintest
