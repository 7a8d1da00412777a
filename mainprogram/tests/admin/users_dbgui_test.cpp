// The Users tab and the user form: a new user with privileges, edits that
// keep or replace the password, privileges replaced as a whole and kept
// when a grant fails, a failed save, deleting oneself, the default database
// written at once, and the barcode label through the real label printer
// object to a printer on a pseudo-terminal.

#include <QLineEdit>
#include <algorithm>

#include "AdminFixture.h"
#include "mainprogram/UserForm.h"
#include "platform/core/Automation.h"
#include "platform/ui/grid/DataWidgets.h"
#include "printers/labelwright/tests/RealLabelPrinter.h"

namespace admintest {
namespace {

namespace au = platform::automation;

// Works the users tab and its modal form with simulated clicks and typing, then compares what the
// tab shows with what SQL, the grants and a real logon report. Each test logs on and opens the tab
// before it touches a control. Submit runs the form for an entry that closes it with one OK; tests
// that need a second step, such as Cancel after a refusal, call WhileModal themselves. BoxScript
// objects are set up before the click that raises their boxes. Triggers planted to make the server
// refuse a write live in the database, so the test drops them itself before it goes on.
class Users : public AdminTest {
 protected:
  static GridControl& Grid() { return Control<GridControl>("sgrdUPUsers"); }
  static std::string Box(const char* name) { return tessaly::TextOf(Control(name)); }

  // Fills the form the way a user types; empty texts leave a box as it is.
  struct Entry {
    // Entries are written by position, so the order of these fields matters: in an edit with six
    // empty texts and then "555-0001", the seventh is the phone. A new text field put in between
    // would shift the later ones without a compile error.
    std::string login, password1, password2, first, last, company, phone;
    // The last two braces of an entry: {"Cust03"} and {} add one privilege and remove none.
    std::vector<std::string> add, remove;
  };
  // Removals are done before additions. The ASSERT macros need a void function and end only this
  // helper, not the test that called it.
  static void Fill(tessaly::UserForm& f, const Entry& e) {
    // Since an empty text returns early, an entry cannot blank a box; on an edit the box keeps the
    // value the form loaded.
    auto set = [](QLineEdit* box, const std::string& text) {
      if (text.empty()) return;
      EXPECT_TRUE(arrabel::testing::TypeOver(*box, text));
    };
    set(f.txtLogon, e.login);
    set(f.txtPasswd1, e.password1);
    set(f.txtPasswd2, e.password2);
    set(f.txtFName, e.first);
    set(f.txtLName, e.last);
    set(f.txtPhone, e.phone);
    if (!e.company.empty()) {
      // The combo is picked by row, so the company's position in the "Name" column becomes the row
      // number: the third name gives row 2.
      const std::vector<std::string> names = Column(*f.scmbCompany, "Name");
      const auto at = std::find(names.begin(), names.end(), e.company);
      ASSERT_NE(at, names.end()) << e.company;
      ASSERT_TRUE(arrabel::testing::PickComboRow(*f.scmbCompany, static_cast<int>(at - names.begin()), 1));
    }
    // One privilege clicked and removed at a time; those to add clicked
    // together, Ctrl held after the first.
    for (const std::string& name : e.remove) {
      // The row is looked up by name for each removal, so it does not matter how the earlier ones
      // shifted the rows.
      ClickRow(*f.sgrdGrantedPriveleges, "Priveleges", name);
      EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdRemove));
    }
    // The plain first click starts a new selection and the Ctrl clicks extend it: for Transfer,
    // Cust03 and Cust02 all three are selected when cmdAdd is clicked once.
    for (size_t i = 0; i < e.add.size(); ++i)
      ClickRow(*f.sgrdAllPriveleges, "Priveleges", e.add[i], i == 0 ? Qt::NoModifier : Qt::ControlModifier);
    if (!e.add.empty()) {
      EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdAdd));
    }
  }

  // Opens the form with the button and submits the entry once.
  static void Submit(const char* button, const Entry& e, const std::string& screenshot = "") {
    tessaly::UtilitiesWindow* w = tessaly::GetUtilitiesWindow();
    // The first function opens the form, the second is called with it while it is open, with step
    // counting from 0.
    const int steps = WhileModal<tessaly::UserForm>([&] { Click(w, button); },
                                                    [&](tessaly::UserForm& f, int step) {
                                                      if (step > 0) return;
                                                      Fill(f, e);
                                                      // Taken between filling and OK, because OK closes
                                                      // the form.
                                                      if (!screenshot.empty()) SaveScreenshot(f, screenshot);
                                                      EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdOK));
                                                    });
    // One step means the form closed on the first OK. That holds for saves that fail later too,
    // such as a login that exists; an entry the form itself refuses would need another step.
    EXPECT_EQ(steps, 1);
  }

  // Types into the opened form key by key; the company is picked in the
  // combo's list by its name, an empty name picks none.
  static void Type(tessaly::UserForm& f, const std::string& login, const std::string& password,
                   const std::string& first, const std::string& last, const std::string& company) {
    namespace t = arrabel::testing;
    // The one password goes into both boxes, so a mismatch can never be the reason an entry is
    // refused. A text of blanks is not empty and is typed, which the case with a blank first name
    // needs.
    for (auto [box, text] :
         {std::pair{f.txtLogon, login}, std::pair{f.txtPasswd1, password}, std::pair{f.txtPasswd2, password},
          std::pair{f.txtFName, first}, std::pair{f.txtLName, last}})
      if (!text.empty()) t::TypeInto(*box, text);
    // Leaves the combo untouched, which is how the "no company picked" case gets its missing
    // field.
    if (company.empty()) return;
    const std::vector<std::string> names = Column(*f.scmbCompany, "Name");
    const auto at = std::find(names.begin(), names.end(), company);
    ASSERT_NE(at, names.end()) << company;
    ASSERT_TRUE(t::PickComboRow(*f.scmbCompany, static_cast<int>(at - names.begin()), 1));
  }

  // Reads one column of a person as text, so ids compare with std::to_string and NULL comes back
  // as an empty string. The column name goes into the SQL as it stands: pass a literal.
  static std::string Stored(long userId, const std::string& column) {
    return Sql("SELECT coalesce(" + column +
               "::text, '') FROM KIVConfig.tblPeople WHERE NumericID = " + std::to_string(userId));
  }
};

}  // namespace

// Creates dave through the form, then tries the same login again in capitals. The second half
// depends on the first having stored him.
TEST_F(Users, NewUserGetsItsPrivilegesAndTheFirstGrantedDatabaseAsDefault) {
  AddCompany("Bayside Labs");
  LogOn("admin");
  Utilities(tessaly::kTabUsers);
  // The logged-on user's row; user 1 is not listed.
  EXPECT_EQ(Selected(Grid(), "NID"), "2");
  EXPECT_EQ(Box("txtUPLoginName"), "admin");
  std::vector<std::string> ids = Column(Grid(), "NID");
  // The list is searched for user 1 rather than compared as a whole, so other users in the
  // database do not matter.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "1"), 0);

  // Passwords that differ only in blanks are the same, trimmed.
  Submit("cmdUPNew",
         {"dave",
          " Dave-Pw-1",
          "Dave-Pw-1 ",
          "Dave",
          "Diaz",
          "Bayside Labs",
          "555-0142",
          {"Transfer", "Cust03", "Cust02"},
          {}},
         "admin_user_form");
  const long dave = Id("dave");
  // Id gives 0 for a login that does not exist, so the checks below would read the wrong rows if
  // this went on.
  ASSERT_GT(dave, 0);
  EXPECT_EQ(Held(dave), (std::set<std::string>{"Cust02", "Cust03", "Transfer"}));
  EXPECT_EQ(Stored(dave, "CompanyID"),
            Sql("SELECT NumericID FROM KIVConfig.tblCompany WHERE CompanyName = 'Bayside Labs'"));
  // Cust02 was clicked last, after Transfer and Cust03, and is still the default: the order of the
  // clicks does not decide it.
  EXPECT_EQ(Stored(dave, "DatabaseID"), std::to_string(objects_["Cust02"]));
  // The boxes held a leading blank in one and a trailing blank in the other; logging on without
  // either shows that the trimmed text was stored.
  EXPECT_TRUE(PasswordLogsOn("dave", "Dave-Pw-1"));
  // After the form closes the tab moves to the new user, and its boxes and combo follow.
  EXPECT_EQ(Selected(Grid(), "NID"), std::to_string(dave));
  EXPECT_EQ(Box("txtUPFirstName"), "Dave");
  EXPECT_EQ(Selected(Control<platform::ui::CSSDBCombo>("scmbUPDefaultDatabase"), "Name"), "Cust02");

  // A login that exists: the layer's warning, no user and no grants for id 0.
  {
    BoxScript boxes;
    // "DAVE" meets the stored "dave", so the check for an existing login ignores case.
    boxes.Expect("User Already Exists");
    Submit("cmdUPNew", {"DAVE", "x1", "x1", "Other", "Dave", "Bayside Labs", "", {"Transfer"}, {}});
  }
  EXPECT_FALSE(tessaly::UserCreated);
  // The refused entry asked for Transfer; a row here would mean the grants were written although
  // no user was made.
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPrivileges WHERE UserID <= 0"), "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPeople WHERE LoginName = 'dave'"), "1");
  SaveScreenshot(*tessaly::GetUtilitiesWindow(), "admin_users_tab");
}

// The steps build on each other: the grants go from Cust01 and Cust02 to Cust02, then to Cust03
// and Transfer, and must stay there through the two refused writes. The phone goes to 555-0001,
// then 555-0002, and never to 555-0003.
TEST_F(Users, EditsKeepOrReplaceThePasswordAndReplaceThePrivileges) {
  const long acme = AddCompany("Edit Corp");
  const long ann = AddUser("ann", acme, {"Cust01", "Cust02"}, "Cust01", "Ann", "Archer");
  LogOn("admin");
  Utilities(tessaly::kTabUsers);
  Pick(Grid(), "NID", std::to_string(ann));

  // Both boxes empty: the stored password stays; the other fields change.
  Submit("cmdUPEdit", {"", "", "", "", "", "", "555-0001", {}, {"Cust01"}});
  EXPECT_TRUE(tessaly::UserChanged);
  EXPECT_EQ(Stored(ann, "Phone"), "555-0001");
  EXPECT_TRUE(PasswordLogsOn("ann", kPassword));
  // Only Cust01 was removed and nothing added, so Cust02 has to survive the rewriting of the
  // grants.
  EXPECT_EQ(Held(ann), (std::set<std::string>{"Cust02"}));

  // A new password typed twice replaces it; the grants are replaced as a whole.
  Pick(Grid(), "NID", std::to_string(ann));
  Submit("cmdUPEdit", {"", "Ann-New-2", "Ann-New-2", "", "", "", "", {"Cust03", "Transfer"}, {"Cust02"}});
  EXPECT_TRUE(PasswordLogsOn("ann", "Ann-New-2"));
  // Without this check a save that left the old password working would go unnoticed.
  EXPECT_FALSE(PasswordLogsOn("ann", kPassword));
  EXPECT_EQ(Held(ann), (std::set<std::string>{"Cust03", "Transfer"}));

  // Two different passwords: refused before anything else.
  Pick(Grid(), "NID", std::to_string(ann));
  {
    BoxScript boxes;
    boxes.Expect("Passwords do not match. Please re-enter.");
    // Submit does not fit here: the refused OK leaves the form open, so step 0 clicks OK and step
    // 1 has to cancel.
    int steps = WhileModal<tessaly::UserForm>([&] { Click(tessaly::GetUtilitiesWindow(), "cmdUPEdit"); },
                                              [&](tessaly::UserForm& f, int step) {
                                                if (step == 0) {
                                                  EXPECT_TRUE(arrabel::testing::TypeOver(*f.txtPasswd1, "one"));
                                                  EXPECT_TRUE(arrabel::testing::TypeOver(*f.txtPasswd2, "two"));
                                                  EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdOK));
                                                } else {
                                                  EXPECT_TRUE(arrabel::testing::ClickOn(*f.cmdCancel));
                                                }
                                              });
    EXPECT_EQ(steps, 2);
  }
  EXPECT_TRUE(PasswordLogsOn("ann", "Ann-New-2"));

  // A grant that fails: the privileges held before stay, all of them.
  Sql("CREATE FUNCTION KIVConfig.refuse_grant() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN IF NEW.ObjectID = " +
      std::to_string(objects_["Cust01"]) +
      " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END$$;"
      "CREATE TRIGGER refuse_grant BEFORE INSERT ON KIVConfig.tblPrivileges "
      "FOR EACH ROW EXECUTE FUNCTION KIVConfig.refuse_grant()");
  Pick(Grid(), "NID", std::to_string(ann));
  {
    BoxScript boxes;
    boxes.Expect("Error modifying user: The privileges could not be saved");
    Submit("cmdUPEdit", {"", "", "", "", "", "", "555-0002", {"Cust01"}, {"Transfer"}});
  }
  // Dropped before the next edit, which must meet only the trigger planted for it.
  Sql("DROP TRIGGER refuse_grant ON KIVConfig.tblPrivileges; DROP FUNCTION KIVConfig.refuse_grant()");
  // The edit took Transfer away and added Cust01. Since Transfer is still held, the removal was
  // undone together with the failed grant; a half-done save would have left Cust03 without it.
  EXPECT_EQ(Held(ann), (std::set<std::string>{"Cust03", "Transfer"}));
  // The person's row is saved apart from the grants, so the new phone stays even though the grants
  // failed.
  EXPECT_EQ(Stored(ann, "Phone"), "555-0002");

  // The user's row refused: the failure is reported, the grants are left
  // alone and the edit does not count as saved.
  Sql("CREATE FUNCTION KIVConfig.refuse_people() RETURNS trigger LANGUAGE plpgsql AS "
      "$$BEGIN RAISE EXCEPTION 'refused'; END$$;"
      "CREATE TRIGGER refuse_people BEFORE UPDATE ON KIVConfig.tblPeople "
      "FOR EACH ROW EXECUTE FUNCTION KIVConfig.refuse_people()");
  Pick(Grid(), "NID", std::to_string(ann));
  {
    BoxScript boxes;
    // One failed update raises two boxes, the first naming ModifyUserInfo and the second telling
    // the user that the information was not saved.
    boxes.Expect("ModifyUserInfo").Expect("Error modifying user: The user's information was not saved.");
    Submit("cmdUPEdit", {"", "", "", "", "", "", "555-0003", {}, {"Transfer"}});
  }
  Sql("DROP TRIGGER refuse_people ON KIVConfig.tblPeople; DROP FUNCTION KIVConfig.refuse_people()");
  // The first edit set this flag to true, so false here is not just its starting value.
  EXPECT_FALSE(tessaly::UserChanged);
  // The entry also removed Transfer; finding it still held shows that the grants were not touched
  // after the person's row failed.
  EXPECT_EQ(Held(ann), (std::set<std::string>{"Cust03", "Transfer"}));
  EXPECT_EQ(Stored(ann, "Phone"), "555-0002");
}

// Erin needs two databases, so that there is another default to choose, and a barcode for the
// label. Fred exists only to be deleted.
TEST_F(Users, DeleteDefaultDatabaseAndBarcodeLabel) {
  const long company = AddCompany("Label Works");
  const long erin = AddUser("erin", company, {"Cust01", "Cust02"}, "Cust01", "Erin", "Example");
  const long fred = AddUser("fred", company, {}, "", "Fred", "Fox");
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabUsers);

  // User 2 is admin, who is logged on here, so this row is the one that may not be deleted.
  Pick(Grid(), "NID", "2");
  {
    BoxScript boxes;
    boxes.Expect("You cannot delete yourself.", platform::IDOK);
    Click(&w, "cmdUPDelete");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].caption, "Remove User");
  }
  EXPECT_EQ(Id("admin"), 2);

  Pick(Grid(), "NID", std::to_string(fred));
  {
    BoxScript boxes;
    // The question is built from the selected row: the login, then first and last name in
    // brackets.
    boxes.Expect("Are you sure that you want to delete fred    (Fred Fox)?", platform::IDYES);
    Click(&w, "cmdUPDelete");
  }
  // 0 means that no such login is left.
  EXPECT_EQ(Id("fred"), 0);

  // A database chosen in the combo is the default at once.
  Pick(Grid(), "NID", std::to_string(erin));
  auto& combo = Control<platform::ui::CSSDBCombo>("scmbUPDefaultDatabase");
  EXPECT_EQ(combo.GetText(), "Cust01");
  // The combo offers just the databases erin holds.
  EXPECT_EQ(Column(combo, "Name"), (std::vector<std::string>{"Cust01", "Cust02"}));
  // Rows count from 0, so row 1 is Cust02. No button is clicked afterwards: the value read below
  // was written by the pick itself.
  ASSERT_TRUE(arrabel::testing::PickComboRow(combo, 1, 1));
  EXPECT_EQ(combo.GetText(), "Cust02");
  EXPECT_EQ(Stored(erin, "DatabaseID"), std::to_string(objects_["Cust02"]));

  // The label: the user's barcode with first and last name as its note,
  // through the real label object to a Unimark 570 on the port.
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  const std::string barcode = Stored(erin, "Barcode");
  // Stored turns a NULL barcode into an empty text, so the length check also rules out a user
  // without one.
  ASSERT_EQ(barcode.size(), 11u);
  EXPECT_EQ(Box("txtUPBarcode"), barcode);
  {
    // Each fake printer has its own block, so this one is gone before the silent one is made.
    labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
    ASSERT_TRUE(printer.Ok());
    Click(&w, "cmdPrintUserBarcode");
    // Comparing the whole list also proves that exactly one label was printed.
    EXPECT_EQ(labelwright::testing::PrintedUnimarkLabels(printer.Received()),
              (std::vector<labelwright::testing::LabelTexts>{{barcode, "Erin Example", ""}}));
  }
  {
    labelwright::testing::FakePrinter silent(labelwright::testing::NoPrinter());
    ASSERT_TRUE(silent.Ok());
    BoxScript boxes;
    boxes.Expect("No barcode printer detected. UniMark and Intermec printers are supported.");
    Click(&w, "cmdPrintUserBarcode");
    // Only the two printers' status requests went out.
    EXPECT_EQ(silent.Received().find("1e11"), std::string::npos);
  }
  // From here on the label object cannot be created, which the last block relies on; the order of
  // the three printing blocks therefore matters.
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary(true));

  // No object to create: said so.
  {
    BoxScript boxes;
    boxes.Expect("Not able to create the barcode printer object.  Exiting...");
    Click(&w, "cmdPrintUserBarcode");
  }
}

// The form keeps its size and has no minimise or maximise button.
TEST_F(Users, TheUserFormHasAFixedBorder) {
  LogOn("admin");
  tessaly::UtilitiesWindow& w = Utilities(tessaly::kTabUsers);
  const int steps = WhileModal<tessaly::UserForm>([&] { arrabel::testing::ClickOn(Control("cmdUPNew")); },
                                                  [&](tessaly::UserForm& f, int step) {
                                                    if (step > 0) return;
                                                    // Equal minimum and maximum sizes leave the window
                                                    // no other size to take.
                                                    EXPECT_EQ(f.minimumSize(), f.maximumSize());
                                                    EXPECT_FALSE(f.windowFlags() & Qt::WindowMaximizeButtonHint);
                                                    EXPECT_FALSE(f.windowFlags() & Qt::WindowMinimizeButtonHint);
                                                    // Without this the modal form would stay open and
                                                    // the click that opened it would not return.
                                                    arrabel::testing::ClickOn(*f.cmdCancel);
                                                  });
  EXPECT_EQ(steps, 1);
  EXPECT_FALSE(tessaly::UserCreated);
  (void)w;
}

// Each refused entry names what is missing, keeps the form open and writes
// no user.
TEST_F(Users, AnEntryWithoutTheRequiredFieldsIsRefused) {
  AddCompany("Form Check Lab");
  LogOn("admin");
  Utilities(tessaly::kTabUsers);
  const std::string logonText = "You must supply a valid logon name and password.";
  const std::string requiredText = "First name, last name, and company name are required fields.";
  // Each case leaves out or blanks one required thing and fills in the rest, so the message can be
  // tied to that one field.
  const struct {
    const char* what;
    std::string login, password, first, last, company;
    // A reference to one of the two texts above, which must therefore outlive the table.
    const std::string& message;
  } cases[] = {
      {"empty logon", "", "Pw-1", "Fay", "Field", "Form Check Lab", logonText},
      {"no password for a new user", "nopass", "", "Fay", "Field", "Form Check Lab", logonText},
      {"no company picked", "nocompany", "Pw-1", "Fay", "Field", "", requiredText},
      {"first name of blanks", "blankfirst", "Pw-1", "   ", "Field", "Form Check Lab", requiredText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Counted anew for each case, so a row written by one case is not blamed on the next.
    const std::string before = Sql("SELECT count(*) FROM KIVConfig.tblPeople");
    BoxScript boxes;
    boxes.Expect(c.message);
    const int steps = WhileModal<tessaly::UserForm>([&] { arrabel::testing::ClickOn(Control("cmdUPNew")); },
                                                    [&](tessaly::UserForm& f, int step) {
                                                      if (step == 0) {
                                                        Type(f, c.login, c.password, c.first, c.last, c.company);
                                                        arrabel::testing::ClickOn(*f.cmdOK);
                                                      } else {
                                                        arrabel::testing::ClickOn(*f.cmdCancel);
                                                      }
                                                    });
    // The refused OK keeps the form open for a second step, where it is cancelled.
    EXPECT_EQ(steps, 2);
    // Checked before the box is read by index; a second box would be a failure too.
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text, c.message);
    EXPECT_FALSE(tessaly::UserCreated);
    EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPeople"), before);
  }
}

// A connection the server refuses: the form says which step failed.
TEST_F(Users, TheUserFormSaysWhatARefusedConnectionStopped) {
  AddCompany("Refused Lab");
  LogOn("admin");
  Utilities(tessaly::kTabUsers);
  const std::string& refused = kRefused;
  {
    // Connections are refused for as long as this object lives. It is made before the form opens
    // so that filling the lists fails, and ends with the block so that the count below can be
    // read.
    RefusedAccount account;
    BoxScript boxes;
    boxes.Expect("Error filling Available Priveleges list: " + refused);
    boxes.Expect("Error filling companies list: " + refused);
    WhileModal<tessaly::UserForm>([&] { arrabel::testing::ClickOn(Control("cmdUPNew")); },
                                  [&](tessaly::UserForm& f, int step) {
                                    if (step == 0) arrabel::testing::ClickOn(*f.cmdCancel);
                                  });
    ASSERT_GE(boxes.Shown().size(), 1u);
    // rfind from position 0 can match only at the start, so this is a prefix test: the server may
    // add more text after the expected words.
    EXPECT_EQ(boxes.Shown()[0].text.rfind("Error filling Available Priveleges list: " + refused, 0), 0u);
  }
  const std::string before = Sql("SELECT count(*) FROM KIVConfig.tblPeople");
  BoxScript boxes;
  boxes.Expect("Error creating user: " + refused);
  WhileModal<tessaly::UserForm>([&] { arrabel::testing::ClickOn(Control("cmdUPNew")); },
                                [&](tessaly::UserForm& f, int step) {
                                  if (step > 0) return;
                                  // Typed while the server still answers, because the company has
                                  // to be in the combo's list to be picked.
                                  Type(f, "refused", "Pw-1", "Rae", "Refused", "Refused Lab");
                                  // Made only now, so that the save is the first thing refused; it
                                  // ends when this step returns.
                                  RefusedAccount account;
                                  arrabel::testing::ClickOn(*f.cmdOK);
                                });
  ASSERT_EQ(boxes.Shown().size(), 1u);
  EXPECT_EQ(boxes.Shown()[0].text.rfind("Error creating user: " + refused, 0), 0u);
  EXPECT_FALSE(tessaly::UserCreated);
  EXPECT_EQ(Sql("SELECT count(*) FROM KIVConfig.tblPeople"), before);
}

// A privilege check that cannot reach the server leaves New and Delete off.
TEST_F(Users, AFailedPrivilegeCheckLeavesNewAndDeleteOff) {
  LogOn("admin");
  const std::string& refused = kRefused;
  {
    RefusedAccount account;
    BoxScript boxes;
    // Opening the window raises a box for each step that fails, so they are all queued before
    // Utilities is called.
    ExpectRefusedOpening(boxes);
    Utilities(tessaly::kTabUsers);
    const std::vector<arrabel::testing::ShownBox> shown = boxes.Shown();
    // Guards the indexes 0 and 6 below; only the first and last of the seven boxes are compared
    // here.
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].text.rfind("Error verifying privileges " + refused, 0), 0u);
    EXPECT_EQ(shown[6].text.rfind(refused, 0), 0u);
  }
  // The connection works again by now, yet the buttons stay as the failed check left them.
  EXPECT_FALSE(Control("cmdUPNew").isEnabled());
  EXPECT_FALSE(Control("cmdUPDelete").isEnabled());
  // A failed check is not the same as a missing privilege: a user without "Create User" has these
  // two off as well.
  EXPECT_TRUE(Control("cmdUPEdit").isEnabled());
  EXPECT_TRUE(Control("scmbUPDefaultDatabase").isEnabled());
}

// Without "Create User" the tab lists and shows, and changes nothing; a user
// without a barcode gets no label.
TEST_F(Users, WithoutCreateUserTheTabOnlyShows) {
  const long company = AddCompany("Viewing Lab");
  // Vera holds Cust01 and nothing else, so she can log on but lacks "Create User".
  const long vera = AddUser("vera_viewer", 1, {"Cust01"}, "Cust01", "Vera", "Viewer");
  const long gus = AddUser("gus_nobarcode", company, {}, "", "Gus", "Gray");
  // Cleared before the tab is opened, so that the tab loads the row without a barcode.
  Sql("UPDATE KIVConfig.tblPeople SET Barcode = NULL WHERE NumericID = " + std::to_string(gus));
  LogOn("vera_viewer");
  Utilities(tessaly::kTabUsers);
  const std::vector<std::string> ids = Column(Grid(), "NID");
  // Vera belongs to company 1 and gus to another, so the list is not limited to her own company.
  for (long id : {2L, vera, gus}) EXPECT_NE(std::find(ids.begin(), ids.end(), std::to_string(id)), ids.end()) << id;
  EXPECT_EQ(Box("txtUPLoginName"), "vera_viewer");
  EXPECT_EQ(Box("txtUPFirstName"), "Vera");
  for (const char* name : {"cmdUPNew", "cmdUPEdit", "cmdUPDelete", "scmbUPDefaultDatabase"})
    EXPECT_FALSE(Control(name).isEnabled()) << name;

  // Selecting another row still works for her, and the boxes follow it.
  ClickRow(Grid(), "NID", std::to_string(gus));
  EXPECT_EQ(Box("txtUPLoginName"), "gus_nobarcode");
  EXPECT_EQ(Box("txtUPBarcode"), "");
  // The label library and a printer that answers are both in place, so only the missing barcode
  // can stop the label.
  ASSERT_TRUE(labelwright::testing::RegisterLabelLibrary());
  labelwright::testing::FakePrinter printer(labelwright::testing::UnimarkPrinter());
  ASSERT_TRUE(printer.Ok());
  {
    BoxScript boxes;
    boxes.Expect("No barcode assigned to this user.");
    arrabel::testing::ClickOn(Control("cmdPrintUserBarcode"));
    ASSERT_EQ(boxes.Shown().size(), 1u);
  }
  // Nothing at all was sent, not even a status request: the barcode is checked before the printer
  // is looked for.
  EXPECT_EQ(printer.Received(), "");
}

}  // namespace admintest
