// The download client against the loopback transfer server: the logon and
// its codes, an expired password, a proxy asking for credentials, and the
// download of plain and encrypted files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "TransferServerStub.h"
#include "platform/ui/Dialog.h"
#include "testing/TestingUi.h"
#include "transfer/Quillent.h"
#include "transfer/quillent/DownloadDlg.h"
#include "transfer/quillent/Logon.h"
#include "transfer/quillent/tests/ServerEncryption.h"

namespace {

using namespace quillent_test;
using platform::ui::Dialog;

// Built at the first call and kept until the program ends, so the certificates and processes are
// made once. The tests therefore share its folder, log and configuration, and each one sets a
// configuration of its own.
Stub& TheStub() {
  static Stub stub;
  return stub;
}

Dialog* ModalTitled(const std::string& title) {
  // Null stands for no modal dialog, one of another class, one not yet visible or one with another
  // title. A step can then answer false and look again at the next tick.
  auto* d = qobject_cast<Dialog*>(QApplication::activeModalWidget());
  return d && d->isVisible() && d->Title() == title ? d : nullptr;
}

// Runs run() (which shows modal dialogs) while step() drives them; step
// answers true when it is done.
int Driven(const std::function<int()>& run, const std::function<bool()>& step, bool mustFinish = true) {
  // run() blocks in the event loop of a modal dialog, and the timer fires inside that loop. So
  // step() works on the dialogs while run() is still on the stack, and the captured locals stay
  // valid.
  bool done = false;
  QTimer driver;
  QElapsedTimer clock;
  clock.start();
  QObject::connect(&driver, &QTimer::timeout, [&] {
    // After step() has answered true it is not called again, though the timer ticks on until run()
    // returns.
    if (!done) done = step();
    // A dialog that never comes must not hang the run.
    if (!done && clock.elapsed() > 60000) {
      ADD_FAILURE() << "the dialogs did not reach the end of the script";
      done = true;
      // Each pass closes the innermost modal dialog, which brings the one below it to the front;
      // five passes cover the nesting, and the loop stops early when none is left.
      for (int i = 0; i < 5; ++i) {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) break;
        // The qualified call is not virtual, so an override of done() in a dialog's class cannot
        // keep the dialog open.
        d->QDialog::done(platform::IDCANCEL);
      }
    }
  });
  // Started before run(), which does not return until its dialogs have closed.
  driver.start(20);
  const int result = run();
  driver.stop();
  // A caller passes false when run() may return before step() has had the chance to see the end.
  if (mustFinish) {
    EXPECT_TRUE(done);
  }
  return result;
}

// An answer of the logon page for one login and one P1 value. p1 is the decoded password: the rule
// for pa&ss=1 serves a query that carries pa%26ss%3D1.
QJsonObject Rule(const char* user, const char* p1, const std::string& body, int status = 200) {
  return QJsonObject{{"user", user}, {"p1", p1}, {"body", QString::fromStdString(body)}, {"status", status}};
}

// The shared user and password repeat what SetSite writes to transfer-server-account; a change in
// one place needs the same change in the other.
QJsonObject Logins(const std::string& webUser, const char* webPassword) {
  return QJsonObject{{"KivRemote", "sh4red-Pw"}, {QString::fromStdString(webUser), webPassword}};
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // Goes back to account 07 without a satellite, since another test may have left North in the
    // registry.
    TheStub().SetSite();
    // Discards what earlier tests left in the log, so a test counts its own requests only.
    TheStub().Requests();
  }
  // Left in place, the variable would send the next test's requests through the proxy too.
  void TearDown() override { unsetenv("https_proxy"); }
};

TEST_F(Download, LogonCodesAndReplies) {
  // The & and = would split the query if they were sent unencoded, so this password also checks
  // the encoding of P1.
  const char* password = "pa&ss=1";
  // first answers the request with the shared login and second the one with the site's own login,
  // which follows only after a code 0. closed says that the dialog ended by itself with IDOK; this
  // holds for an expired password as well, and the expired flag tells the two apart.
  const struct {
    const char* name;
    std::string first;
    std::string second;  // empty: no second request
    bool closed;
    bool expired;
    const char* status;
    // False takes the shared login out of the server's list, so the request is turned away before
    // any code is read.
    bool sharedLoginKnown = true;
  } cases[] = {
      {"accepted", "<html><body><p>0:KivRemote:</p></body></html>", "0:Web07:welcome", true, false, ""},
      {"second refused", "0:KivRemote:", "1:Web07:", false, false, "Password is not valid"},
      {"second other", "0:KivRemote:", "4:Web07:", false, false, "Unexpected response code."},
      {"expired", "1:KivRemote:", "", true, true, ""},
      {"disabled", "2:KivRemote:", "", false, false, "Your account has been disabled.  Contact system administrator."},
      {"locked", "3:KivRemote:", "", false, false, "Your account has been locked.  Contact system administrator."},
      {"other", "8:KivRemote:", "", false, false, "Unexpected response code.  Contact system administrator."},
      {"wrong prefix", "<body>0:Web07:not for this login</body>", "", false, false, "0:Web07:not for this login"},
      {"refused login", "0:KivRemote:", "", false, false, "Access denied.\n\nAccount or password not valid.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QJsonArray rules{Rule("KivRemote", password, c.first)};
    // The cases without a second reply expect the dialog to stop after one request, which the
    // count below confirms.
    if (!c.second.empty()) rules.append(Rule("Web07", password, c.second));
    QJsonObject logins = Logins("Web07", password);
    if (!c.sharedLoginKnown) logins.remove("KivRemote");
    TheStub().Configure(QJsonObject{{"logins", logins}, {"connect", rules}});
    quillent::SiteSettings site = quillent::ReadSiteSettings();
    quillent::ProxyPrompt proxy;
    quillent::CLogonDlg logon(site, &proxy);
    std::string status;
    const int result =
        Driven([&] { return logon.DoModal(); },
               [&] {
                 Dialog* d = ModalTitled("Connect to Web Server");
                 if (!d) return false;
                 EXPECT_FALSE(d->IsItemEnabled(platform::IDOK));
                 EXPECT_EQ(d->ItemText(quillent::IDC_ACCOUNT), "07");
                 // The blanks around the password are there to be trimmed: what is typed as two
                 // blanks, pa&ss=1 and a blank must read back as pa&ss=1.
                 EXPECT_TRUE(t::TypeInto(*d, quillent::IDC_PASSWORD, std::string("  ") + password + " "));
                 EXPECT_EQ(d->ItemText(quillent::IDC_PASSWORD), password);
                 EXPECT_TRUE(t::ClickOn(*d, platform::IDOK));
                 // The exchange runs inside the click, so its outcome is known here. A dialog
                 // still visible was refused, and has to be cancelled or run() would not return.
                 if (d->isVisible()) {
                   status = d->ItemText(quillent::IDC_STATUS);
                   EXPECT_TRUE(d->IsItemEnabled(platform::IDOK));
                   EXPECT_TRUE(d->IsItemEnabled(platform::IDCANCEL));
                   EXPECT_TRUE(t::ClickOn(*d, platform::IDCANCEL));
                 }
                 return true;
               });
    EXPECT_EQ(result, c.closed ? platform::IDOK : platform::IDCANCEL);
    EXPECT_EQ(logon.expired, c.expired);
    if (*c.status) {
      EXPECT_NE(status.find(c.status), std::string::npos) << status;
    }
    const auto requests = TheStub().Requests();
    // Stops the test before requests[0] is read from an empty list.
    ASSERT_GE(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"].toString(), "/Transfer/Connect.asp");
    EXPECT_EQ(requests[0]["rawquery"].toString(), "ID=07&P1=pa%26ss%3D1");
    EXPECT_EQ(requests[0]["user"].toString(), "KivRemote");
    // Accepted makes two requests, KivRemote and then Web07; expired makes one, since code 1 ends
    // the logon at the first reply.
    EXPECT_EQ(requests.size(), c.second.empty() ? 1u : 2u);
    if (requests.size() == 2) {
      EXPECT_EQ(requests[1]["user"].toString(), "Web07");
    }
  }
}

TEST_F(Download, AnExpiredPasswordIsRenewedAndTheLogonRepeatsItself) {
  // The satellite turns the account into 07-North and the site's login into Web07-North, which the
  // logins, replies and queries below all have to carry.
  TheStub().SetSite("North");
  TheStub().Configure(QJsonObject{
      {"logins", Logins("Web07-North", "new-pw22")},
      {"connect",
       QJsonArray{Rule("KivRemote", "old-pw1", "1:KivRemote:"),
                  QJsonObject{{"user", "KivRemote"}, {"p1", "old-pw1"}, {"p2", "new-pw22"}, {"body", "0:KivRemote:"}},
                  Rule("KivRemote", "new-pw22", "0:KivRemote:"), Rule("Web07-North", "new-pw22", "0:Web07-North:")}},
      {"list", "<Files/>"}});
  // Three stages follow the loop of DownloadFiles: logon with the old password, the change, then
  // the download dialog. The second logon needs no stage because it submits itself.
  int stage = 0;
  const int result =
      Driven([] { return quillent::DownloadFiles("/nowhere"); },
             [&] {
               if (stage == 0) {
                 Dialog* d = ModalTitled("Connect to Web Server");
                 if (!d) return false;
                 EXPECT_EQ(d->ItemText(quillent::IDC_ACCOUNT), "07-North");
                 EXPECT_TRUE(t::TypeInto(*d, quillent::IDC_PASSWORD, "old-pw1"));
                 EXPECT_TRUE(t::ClickOn(*d, platform::IDOK));
                 // The click ends the logon, but DoModal returns and the next dialog opens only
                 // after this step has returned, so the rest waits for a later tick.
                 stage = 1;
                 return false;
               }
               if (stage == 1) {
                 Dialog* d = ModalTitled("Change Password");
                 if (!d) return false;
                 EXPECT_EQ(d->ItemText(quillent::IDC_PASSWORD), "old-pw1");
                 EXPECT_NE(d->ItemText(quillent::IDC_STATUS).find("expired"), std::string::npos);
                 EXPECT_TRUE(t::TypeInto(*d, quillent::IDC_NEW_PASSWORD, "new-pw22"));
                 // The confirmation is still empty and does not match the new password, so OK has
                 // to stay disabled until the next field is filled.
                 EXPECT_FALSE(d->IsItemEnabled(platform::IDOK));
                 EXPECT_TRUE(t::TypeInto(*d, quillent::IDC_CONFIRM_PASSWORD, "new-pw22"));
                 EXPECT_TRUE(d->IsItemEnabled(platform::IDOK));
                 EXPECT_TRUE(t::ClickOn(*d, platform::IDOK));
                 stage = 2;
                 return false;
               }
               // The logon submits itself; then the download dialog opens.
               Dialog* d = ModalTitled("Download From Internet");
               if (!d) return false;
               // The dialog is visible before its list has arrived. The empty Files element gives
               // a count of 0, and that text marks the arrival.
               if (!arrabel::testing::PumpUntil([&] { return d->ItemText(quillent::IDC_AVAILABLE) == "0"; }))
                 return false;
               EXPECT_FALSE(d->IsItemEnabled(quillent::IDC_SELECT_ALL));
               EXPECT_EQ(d->ItemText(quillent::IDC_CUSTOMER_ID), "07-North");
               EXPECT_TRUE(t::ClickOn(*d, platform::IDCANCEL));
               return true;
             });
  // DownloadFiles hands on the result of the download dialog, which was cancelled above.
  EXPECT_EQ(result, platform::IDCANCEL);
  const auto requests = TheStub().Requests();
  std::vector<std::string> seen;
  for (const auto& r : requests)
    seen.push_back(r["user"].toString().toStdString() + " " + r["rawquery"].toString().toStdString());
  // The order is the point: the expired logon, the change with P2, the repeated logon with the new
  // password under both logins, and last the list, fetched as the site's own user.
  const std::vector<std::string> expected = {
      "KivRemote ID=07-North&P1=old-pw1", "KivRemote ID=07-North&P1=old-pw1&P2=new-pw22",
      "KivRemote ID=07-North&P1=new-pw22", "Web07-North ID=07-North&P1=new-pw22", "Web07-North CustomerId=07-North"};
  EXPECT_EQ(seen, expected);
}

TEST_F(Download, AProxyAsksForCredentialsOnce) {
  setenv("https_proxy", TheStub().ProxyUrl().c_str(), 1);
  TheStub().Configure(QJsonObject{
      {"logins", Logins("Web07", "secret7")},
      {"connect", QJsonArray{Rule("KivRemote", "secret7", "0:KivRemote:"), Rule("Web07", "secret7", "0:Web07:")}}});
  // The prompt object is new in each round, so nothing entered in one round can answer for the
  // other.
  for (bool give : {false, true}) {
    SCOPED_TRACE(give ? "credentials given" : "cancelled");
    quillent::SiteSettings site = quillent::ReadSiteSettings();
    quillent::ProxyPrompt proxy;
    quillent::CLogonDlg logon(site, &proxy);
    int stage = 0, prompts = 0;
    std::string status;
    const int result = Driven([&] { return logon.DoModal(); },
                              [&] {
                                // Looked for first, because while it is open it is the active
                                // modal dialog and the logon dialog beneath it would not be found.
                                if (Dialog* p = ModalTitled("Proxy Authentication")) {
                                  ++prompts;
                                  if (!give) {
                                    EXPECT_TRUE(t::ClickOn(*p, platform::IDCANCEL));
                                    // The step goes on after cancelling: the logon dialog comes
                                    // back to the front with the error text that is read below.
                                    return false;
                                  }
                                  EXPECT_FALSE(p->IsItemEnabled(platform::IDOK));
                                  EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_PROXY_USER, "scout"));
                                  EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_PASSWORD, "hedge"));
                                  EXPECT_TRUE(t::ClickOn(*p, platform::IDOK));
                                  return false;
                                }
                                Dialog* d = ModalTitled("Connect to Web Server");
                                // Before the click a missing logon dialog has not opened yet;
                                // after it, the dialog has closed as accepted and the script is
                                // done.
                                if (!d) return stage == 1;
                                if (stage == 0) {
                                  // Set before the click is queued, so a tick during the exchange
                                  // does not type the password again.
                                  stage = 1;
                                  EXPECT_TRUE(t::TypeInto(*d, quillent::IDC_PASSWORD, "secret7"));
                                  // The exchange, and the proxy dialog, run inside the click.
                                  QTimer::singleShot(0, d, [d] { EXPECT_TRUE(t::ClickOn(*d, platform::IDOK)); });
                                  return false;
                                }
                                // Cancel is disabled while the exchange is under way; once
                                // enabled, the status holds the final text.
                                if (!d->IsItemEnabled(platform::IDCANCEL)) return false;
                                status = d->ItemText(quillent::IDC_STATUS);
                                EXPECT_TRUE(t::ClickOn(*d, platform::IDCANCEL));
                                return true;
                              },
                              false);
    // One prompt has to serve the whole logon. With credentials given, the logon makes two page
    // requests, and the second must use those already entered.
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(result, give ? platform::IDOK : platform::IDCANCEL);
    if (!give) {
      EXPECT_NE(status.find("407 Proxy Authentication Required"), std::string::npos) << status;
    }
    // Records with a connect entry come from the proxy. With credentials there are three: the
    // first try without a user, its repeat as scout, and the tunnel of the Web07 request. After a
    // cancel only the first try remains.
    std::vector<std::string> tunnels;
    for (const auto& r : TheStub().Requests())
      if (r.contains("connect")) tunnels.push_back(r["user"].toString().toStdString());
    const std::vector<std::string> expected =
        give ? std::vector<std::string>{"", "scout", "scout"} : std::vector<std::string>{""};
    EXPECT_EQ(tunnels, expected);
  }
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  // The generator's sequence is fixed by the C++ standard, so the same size and seed give the same
  // bytes again. Tests can rebuild the expected content instead of keeping it.
  std::mt19937 random(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(random());
  return s;
}

std::string Encrypt(const std::string& plain, bool enhanced) {
  // The key comes from the pass phrase followed by the account, so 07 has to match the account
  // that SetSite stores.
  return EncryptWithTool(plain, std::string(Stub::kPassPhrase) + "07", enhanced);
}

std::string Triple(const std::string& name, std::size_t size) {
  // The elements stand in the order the client demands: Name, Date, Size. The date counts days
  // with the time as a fraction, so 46007.5 is shown as 16-Dec-2025 12:00. The size is what the
  // list claims and may differ from the file served.
  return "<File><Name>" + name + "</Name><Date>46007.5</Date><Size>" + std::to_string(size) + "</Size></File>";
}

// A click on a column heading, at its middle.
bool ClickHeading(QTreeWidget* list, int column) {
  QHeaderView* header = list->header();
  // The point is relative to the header's viewport: a section that starts at 100 and is 80 wide is
  // clicked at 140.
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  return t::ClickAt(*header->viewport(), at);
}

// The login of a recorded request's basic authorization, "user:password".
std::string BasicLogin(const QJsonObject& request) {
  const QString value = request["headers"].toObject()["Authorization"].toString();
  // An absent header gives an empty string and ends here too, as does any other scheme.
  if (!value.startsWith("Basic ")) return {};
  // Skips the six characters of the scheme and its blank, then decodes the rest.
  return QByteArray::fromBase64(value.mid(6).toLatin1()).toStdString();
}

std::vector<std::string> ListedNames(QTreeWidget* list) {
  std::vector<std::string> names;
  for (int i = 0; i < list->topLevelItemCount(); ++i) names.push_back(list->topLevelItem(i)->text(0).toStdString());
  return names;
}

TEST_F(Download, HeadingsSortByNameDateAndSizeAndTheChosenRowIsTheFileFetched) {
  // A folder of its own keeps files of other tests out of the checks on what arrived.
  const fs::path data = TheStub().Dir() / "customer3";
  fs::create_directories(data / "Transfer");
  // Shown texts sort otherwise: "01-Feb" before "08-Jan", "     100K" before "       9K".
  const struct {
    const char* name;
    const char* date;
    std::size_t size;
  } listed[] = {{"Gamma.dat", "46040", 20000}, {"alpha.dat", "46054", 9000}, {"Beta.dat", "46030", 100000}};
  std::string list = "<Files>";
  QJsonObject files;
  for (const auto& f : listed) {
    list += "<File><Name>" + std::string(f.name) + "</Name><Date>" + f.date + "</Date><Size>" + std::to_string(f.size) +
            "</Size></File>";
    // The size is also the seed, so the expected content of Gamma.dat can be rebuilt as
    // RandomBytes(20000, 20000).
    WriteFile(TheStub().Dir() / f.name, RandomBytes(f.size, static_cast<unsigned>(f.size)));
    files[f.name] = QJsonObject{{"path", (TheStub().Dir() / f.name).c_str()}};
  }
  TheStub().Configure(QJsonObject{
      {"logins", Logins("Web07", "pw1234")}, {"list", QString::fromStdString(list + "</Files>")}, {"files", files}});
  quillent::ProxyPrompt proxy;
  // The dialog is opened directly, without a logon, so its login has to be one the configured
  // logins contain.
  quillent::CDownloadDlg dlg(&proxy, data.string(), "Web07", "pw1234");
  int stage = 0;
  Driven([&] { return dlg.DoModal(); },
         [&] {
           QTreeWidget* list = dlg.FileList();
           if (stage == 0) {
             if (!dlg.isVisible() || list->topLevelItemCount() < 3) return false;
             // Until a heading is clicked the rows keep the order of the server's list.
             EXPECT_EQ(ListedNames(list), (std::vector<std::string>{"Gamma.dat", "alpha.dat", "Beta.dat"}));
             // The names sort without regard to case; by character codes Beta.dat and Gamma.dat
             // would come before alpha.dat. The dates run 46030, 46040, 46054 and the sizes 9000,
             // 20000, 100000.
             const struct {
               int column;
               std::vector<std::string> order;
             } sorts[] = {{0, {"alpha.dat", "Beta.dat", "Gamma.dat"}},
                          {1, {"Beta.dat", "Gamma.dat", "alpha.dat"}},
                          {2, {"alpha.dat", "Gamma.dat", "Beta.dat"}}};
             for (const auto& s : sorts) {
               EXPECT_TRUE(ClickHeading(list, s.column));
               EXPECT_EQ(ListedNames(list), s.order) << "column " << s.column;
             }
             // The middle row by size: each row keeps its own entry.
             EXPECT_TRUE(t::ClickRow(*list, 1));
             // Row 1 is now Gamma.dat with its 20000 bytes. In the server's order row 1 is
             // alpha.dat, so a lookup by position would show 9K.
             EXPECT_EQ(dlg.Summary()->topLevelItem(1)->text(3).toStdString(), "      20K");
             stage = 1;
             // Queued, not clicked here: the download runs inside the click, and this step has to
             // return for the driver to go on.
             QTimer::singleShot(0, &dlg, [&] { EXPECT_TRUE(t::ClickOn(dlg, platform::IDOK)); });
             return false;
           }
           // The run state alone does not tell a finished run from one that has not begun; the
           // error count is filled in by the run, so an empty text means wait.
           if (dlg.RunState() != 0 || dlg.ItemText(quillent::IDC_ERRORS).empty()) return false;
           EXPECT_TRUE(t::ClickOn(dlg, platform::IDCANCEL));
           return true;
         });
  std::vector<int> states;
  for (const auto& e : dlg.Entries()) states.push_back(e.state);
  // Entries keep the server's order whatever the list shows, so Gamma.dat is entry 0. State 1 is a
  // file that arrived and 0 one that was not asked for.
  EXPECT_EQ(states, (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(dlg.ItemText(quillent::IDC_ERRORS), "0");
  EXPECT_EQ(ReadFile(data / "Transfer" / "Gamma.dat"), RandomBytes(20000, 20000));
  // This is the file a mix-up of sorted and original rows would have fetched.
  EXPECT_FALSE(fs::exists(data / "Transfer" / "alpha.dat"));
}

// Change Password inside the download dialog: the password page with the
// shared login and no old password filled in; the password the server
// accepted is the one later downloads log on with, a refused one changes
// nothing.
TEST_F(Download, ChangePasswordInTheDownloadDialog) {
  const fs::path data = TheStub().Dir() / "customer4";
  fs::create_directories(data / "Transfer");
  WriteFile(TheStub().Dir() / "four.src", "four\n");
  const struct {
    const char* reply;
    const char* status;  // left in the password dialog; empty when it closed
    // The one password the server accepts for the download after the dialog: the new one after
    // code 0, the old one after the refusal.
    const char* loginAfter;
  } cases[] = {{"0:KivRemote:", "", "new-pw22"}, {"1:KivRemote:", "Password is not valid", "pw1234"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    // Not constant, because the script replaces the logins once the password dialog has closed.
    QJsonObject config{
        {"logins", Logins("Web07", "pw1234")},
        {"connect",
         QJsonArray{QJsonObject{{"user", "KivRemote"}, {"p1", "pw1234"}, {"p2", "new-pw22"}, {"body", c.reply}}}},
        {"list", QString::fromStdString("<Files>" + Triple("four.txt", 5) + "</Files>")},
        {"files", QJsonObject{{"four.txt", QJsonObject{{"path", (TheStub().Dir() / "four.src").c_str()}}}}}};
    TheStub().Configure(config);
    quillent::ProxyPrompt proxy;
    quillent::CDownloadDlg dlg(&proxy, data.string(), "Web07", "pw1234");
    int stage = 0;
    std::string status;
    std::vector<QJsonObject> asked;
    const int result =
        Driven([&] { return dlg.DoModal(); },
               [&] {
                 if (stage == 0) {
                   if (!dlg.isVisible() || dlg.FileList()->topLevelItemCount() < 1) return false;
                   stage = 1;
                   // The password dialog opens inside this click and blocks it, so the click is
                   // queued to let the step return and the driver find that dialog.
                   QTimer::singleShot(0, &dlg, [&] { EXPECT_TRUE(t::ClickOn(dlg, quillent::IDC_CHANGE_PASSWORD)); });
                   return false;
                 }
                 if (stage == 1) {
                   Dialog* p = ModalTitled("Change Password");
                   if (!p) return false;
                   stage = 2;
                   EXPECT_EQ(p->ItemText(quillent::IDC_ACCOUNT), "07");
                   // Unlike after an expired logon, the old password has to be typed here.
                   EXPECT_EQ(p->ItemText(quillent::IDC_PASSWORD), "");
                   EXPECT_NE(p->ItemText(quillent::IDC_STATUS).find("A new password must be"), std::string::npos);
                   EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_PASSWORD, "pw1234"));
                   EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_NEW_PASSWORD, "new-pw22"));
                   EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_CONFIRM_PASSWORD, "new-pw22"));
                   EXPECT_TRUE(p->IsItemEnabled(platform::IDOK));
                   EXPECT_TRUE(t::ClickOn(*p, platform::IDOK));
                   // As the page is asked inside the click, a dialog still visible was refused.
                   // Its status is kept before the cancel, since the dialog is gone afterwards.
                   if (p->isVisible()) {
                     status = p->ItemText(quillent::IDC_STATUS);
                     EXPECT_TRUE(t::ClickOn(*p, platform::IDCANCEL));
                   }
                   return false;
                 }
                 if (stage == 2) {
                   // Waits until the password dialog has closed and the download dialog is in
                   // front again.
                   if (QApplication::activeModalWidget() != &dlg) return false;
                   // The server now knows only the password it kept.
                   config["logins"] = Logins("Web07", c.loginAfter);
                   TheStub().Configure(config);
                   // Takes the list and password requests out of the log, so the next reading
                   // starts with the download itself.
                   asked = TheStub().Requests();
                   EXPECT_TRUE(t::ClickRow(*dlg.FileList(), 0));
                   stage = 3;
                   QTimer::singleShot(0, &dlg, [&] { EXPECT_TRUE(t::ClickOn(dlg, platform::IDOK)); });
                   return false;
                 }
                 // State 0 means the file has not been dealt with, run state 1 that the download
                 // is still going on. Both are tested, since the queued click may not have started
                 // yet.
                 if (dlg.Entries()[0].state == 0 || dlg.RunState() == 1) return false;
                 // State 3 is reached when every entry has arrived.
                 EXPECT_EQ(dlg.RunState(), 3);
                 EXPECT_TRUE(t::ClickOn(dlg, platform::IDCANCEL));
                 return true;
               });
    EXPECT_EQ(result, platform::IDCANCEL);
    EXPECT_EQ(status, c.status);
    ASSERT_EQ(asked.size(), 2u);  // the list, the password page
    EXPECT_EQ(asked[1]["path"].toString(), "/Transfer/Connect.asp");
    EXPECT_EQ(asked[1]["user"].toString(), "KivRemote");
    EXPECT_EQ(asked[1]["rawquery"].toString(), "ID=07&P1=pw1234&P2=new-pw22");
    // The file arrives in both cases, which shows that the dialog kept the right password: the
    // server had just been told to accept no other for Web07.
    EXPECT_EQ(dlg.Entries()[0].state, 1);
    EXPECT_EQ(ReadFile(data / "Transfer" / "four.txt"), "four\n");
    const auto requests = TheStub().Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0]["path"].toString(), "/Transfer/Shuttle.dll");
    EXPECT_EQ(requests[0]["user"].toString(), "Web07");
  }
}

TEST_F(Download, FilesArriveDecryptedAndIncompleteOnesFail) {
  const fs::path data = TheStub().Dir() / "customer";
  fs::create_directories(data / "Transfer");
  // Different seeds give each file its own content, so files swapped under the wrong name would
  // show in the comparisons.
  const std::string plain = RandomBytes(70001, 1), enhanced = RandomBytes(40000, 2), standard = RandomBytes(33000, 3),
                    shortOne = RandomBytes(1000, 4);
  const fs::path files = TheStub().Dir();
  WriteFile(files / "plain.src", plain);
  // The ending tells the client the strength: T0701.128 is made with the full key and T0702.40
  // with the shortened one. Both are stored under the ending cab once decrypted.
  WriteFile(files / "enh.src", Encrypt(enhanced, true));
  WriteFile(files / "std.src", Encrypt(standard, false));
  WriteFile(files / "short.src", shortOne);
  // Two entries are meant to fail: short.dat is listed with 1001 bytes but holds 1000, and ../x is
  // no plain file name. They come last, so the three good files show that decryption works before
  // any failure.
  TheStub().Configure(QJsonObject{
      {"logins", Logins("Web07", "pw1234")},
      {"list", QString::fromStdString("<Files>" + Triple("plain.dat", plain.size()) +
                                      Triple("T0701.128", enhanced.size()) + Triple("T0702.40", standard.size()) +
                                      Triple("short.dat", 1001) + Triple("../x", 10) + "</Files>")},
      {"files", QJsonObject{{"plain.dat", QJsonObject{{"path", (files / "plain.src").c_str()}}},
                            {"T0701.128", QJsonObject{{"path", (files / "enh.src").c_str()}}},
                            {"T0702.40", QJsonObject{{"path", (files / "std.src").c_str()}}},
                            {"short.dat", QJsonObject{{"path", (files / "short.src").c_str()}}},
                            {"../x", QJsonObject{{"path", (files / "short.src").c_str()}}}}}});
  t::BoxScript boxes;
  // The boxes are named in the order of the list, and before the run, because they appear inside
  // the click on Download.
  boxes.Expect("File \"short.dat\"\n\nExpected 1001 bytes, received 1000.");
  boxes.Expect("GetWebFile, invalid file name, ../x");
  quillent::ProxyPrompt proxy;
  quillent::CDownloadDlg dlg(&proxy, data.string(), "Web07", "pw1234");
  Driven([&] { return dlg.DoModal(); },
         [&] {
           if (!dlg.isVisible() || dlg.FileList()->topLevelItemCount() < 5) return false;
           EXPECT_EQ(dlg.ItemText(quillent::IDC_AVAILABLE), "5");
           EXPECT_EQ(dlg.FileList()->topLevelItem(1)->text(1).toStdString(), "16-Dec-2025 12:00");
           // Sizes are rounded up to thousands: 70001 bytes are shown as 71K.
           EXPECT_EQ(dlg.FileList()->topLevelItem(0)->text(2).toStdString(), "      71K");
           EXPECT_TRUE(t::ClickOn(dlg, quillent::IDC_SELECT_ALL));
           EXPECT_EQ(dlg.Summary()->topLevelItem(0)->text(3).toStdString(), "        5");
           EXPECT_TRUE(dlg.IsItemEnabled(platform::IDOK));
           // Clicked directly, since the box script answers the messages and the driver is not
           // needed meanwhile. The click returns when the run is over, so the dialog can be closed
           // right after.
           EXPECT_TRUE(t::ClickOn(dlg, platform::IDOK));
           t::SaveScreenshot(dlg, "quillent_download_after_run");
           EXPECT_TRUE(t::ClickOn(dlg, platform::IDCANCEL));
           return true;
         });
  std::vector<int> states;
  for (const auto& e : dlg.Entries()) states.push_back(e.state);
  // State 2 marks a failed file. One failure does not stop the run: ../x is still tried after
  // short.dat.
  EXPECT_EQ(states, (std::vector<int>{1, 1, 1, 2, 2}));
  EXPECT_EQ(dlg.ItemText(quillent::IDC_ERRORS), "2");
  // The button turns to Close only when everything has arrived; with two failures it stays as it
  // was.
  EXPECT_EQ(dlg.ItemText(platform::IDOK), "Download");
  EXPECT_EQ(ReadFile(data / "Transfer" / "plain.dat"), plain);
  EXPECT_EQ(ReadFile(data / "Transfer" / "T0701.cab"), enhanced);
  EXPECT_EQ(ReadFile(data / "Transfer" / "T0702.cab"), standard);
  // From the Transfer folder the name ../x would lead to this path.
  EXPECT_FALSE(fs::exists(data / "x"));
  std::vector<std::string> asked;
  for (const auto& r : TheStub().Requests()) {
    const QString path = r["path"].toString();
    if (path == "/Transfer/Shuttle.dll") {
      const QJsonObject h = r["headers"].toObject();
      EXPECT_EQ(h["Command"].toString(), "Download");
      EXPECT_EQ(h["FilePath"].toString(), "07");
      asked.push_back("get " + h["FileName"].toString().toStdString());
    } else if (path == "/Transfer/Confirm.asp") {
      asked.push_back("confirm " + r["query"].toObject()["File"].toString().toStdString() + " " +
                      r["query"].toObject()["ID"].toString().toStdString());
    }
  }
  // Each good file is confirmed before the next one is fetched. The short file is fetched but not
  // confirmed, and ../x does not appear because its name is refused before any request.
  const std::vector<std::string> expected = {"get plain.dat",        "confirm plain.dat 07", "get T0701.128",
                                             "confirm T0701.128 07", "get T0702.40",         "confirm T0702.40 07",
                                             "get short.dat"};
  EXPECT_EQ(asked, expected);
}

TEST_F(Download, CloseAfterEverythingArrivedAndAListOutOfOrderEndsEarly) {
  const fs::path data = TheStub().Dir() / "customer2";
  fs::create_directories(data / "Transfer");
  WriteFile(TheStub().Dir() / "one.src", "one file\n");
  // The second entry has Size before Date. Reading the list stops there with a box, but the entry
  // read before it stays, which leaves one row.
  TheStub().Configure(QJsonObject{
      {"logins", Logins("Web07", "pw1234")},
      {"list", QString::fromStdString("<Files>" + Triple("one.txt", 9) +
                                      "<File><Name>two.txt</Name><Size>1</Size><Date>1</Date></File></Files>")},
      {"files", QJsonObject{{"one.txt", QJsonObject{{"path", (TheStub().Dir() / "one.src").c_str()}}}}}});
  t::BoxScript boxes;
  boxes.Expect("Expected name Date, found name Size");
  quillent::ProxyPrompt proxy;
  quillent::CDownloadDlg dlg(&proxy, data.string(), "Web07", "pw1234");
  const int result = Driven([&] { return dlg.DoModal(); },
                            [&] {
                              if (!dlg.isVisible() || dlg.FileList()->topLevelItemCount() < 1) return false;
                              EXPECT_EQ(dlg.FileList()->topLevelItemCount(), 1);
                              EXPECT_TRUE(t::ClickRow(*dlg.FileList(), 0));
                              // A single small file without a box needs no driver, so the click
                              // may block this step until the download is over.
                              EXPECT_TRUE(t::ClickOn(dlg, platform::IDOK));
                              EXPECT_EQ(dlg.ItemText(platform::IDOK), "Close");
                              EXPECT_EQ(dlg.RunState(), 3);
                              // A completed entry cannot be chosen again.
                              QTreeWidget* list = dlg.FileList();
                              EXPECT_TRUE(t::ClickRow(*list, 0));
                              EXPECT_TRUE(list->selectedItems().isEmpty());
                              // The button now reads Close, and this second click ends the dialog
                              // with IDOK where the other tests leave by Cancel.
                              EXPECT_TRUE(t::ClickOn(dlg, platform::IDOK));
                              return true;
                            });
  EXPECT_EQ(result, platform::IDOK);
  EXPECT_EQ(ReadFile(data / "Transfer" / "one.txt"), "one file\n");
}

// "Change Password" stays at hand while files arrive: the password changed
// during a download is the one the next file is fetched with.
TEST_F(Download, ChangePasswordWhileFilesArrive) {
  const fs::path data = TheStub().Dir() / "customer5";
  fs::create_directories(data / "Transfer");
  WriteFile(TheStub().Dir() / "held.src", "held\n");
  WriteFile(TheStub().Dir() / "next.src", "next\n");
  const fs::path gate = TheStub().Dir() / "held.gate";
  // A gate left by an earlier run would release the held file at once, and the password could not
  // be changed in time.
  fs::remove(gate);
  // The hold entry makes the server keep back held.txt until the gate file exists, which gives the
  // script a download that is surely still running.
  QJsonObject config{
      {"logins", Logins("Web07", "pw1234")},
      {"connect",
       QJsonArray{QJsonObject{{"user", "KivRemote"}, {"p1", "pw1234"}, {"p2", "new-pw22"}, {"body", "0:KivRemote:"}}}},
      {"list", QString::fromStdString("<Files>" + Triple("held.txt", 5) + Triple("next.txt", 5) + "</Files>")},
      {"files",
       QJsonObject{{"held.txt", QJsonObject{{"path", (TheStub().Dir() / "held.src").c_str()}, {"hold", gate.c_str()}}},
                   {"next.txt", QJsonObject{{"path", (TheStub().Dir() / "next.src").c_str()}}}}}};
  TheStub().Configure(config);
  quillent::ProxyPrompt proxy;
  quillent::CDownloadDlg dlg(&proxy, data.string(), "Web07", "pw1234");
  int stage = 0;
  bool offered = false;
  Driven([&] { return dlg.DoModal(); },
         [&] {
           if (stage == 0) {
             if (!dlg.isVisible() || dlg.FileList()->topLevelItemCount() < 2) return false;
             EXPECT_TRUE(t::ClickOn(dlg, quillent::IDC_SELECT_ALL));
             EXPECT_EQ(dlg.FileList()->selectedItems().size(), 2);
             stage = 1;
             // The whole download runs inside this click; only a queued one lets the later stages
             // act during it.
             QTimer::singleShot(0, &dlg, [&] { EXPECT_TRUE(t::ClickOn(dlg, platform::IDOK)); });
             return false;
           }
           if (stage == 1) {
             // Waits until the held file is the current one, so the change falls between the start
             // of the first file and the request for the second.
             if (dlg.RunState() != 1 || dlg.ItemText(quillent::IDC_CURRENT_FILE) != "held.txt") return false;
             offered = dlg.IsItemEnabled(quillent::IDC_CHANGE_PASSWORD);
             // Without the button the script opens the gate and goes straight to the last stage.
             // The test then fails on offered below and does not wait for the time limit.
             if (!offered) {
               WriteFile(gate, "");
               stage = 4;
               return false;
             }
             stage = 2;
             QTimer::singleShot(0, &dlg, [&] { EXPECT_TRUE(t::ClickOn(dlg, quillent::IDC_CHANGE_PASSWORD)); });
             return false;
           }
           if (stage == 2) {
             Dialog* p = ModalTitled("Change Password");
             if (!p) return false;
             EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_PASSWORD, "pw1234"));
             EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_NEW_PASSWORD, "new-pw22"));
             EXPECT_TRUE(t::TypeInto(*p, quillent::IDC_CONFIRM_PASSWORD, "new-pw22"));
             // Set before the click, as the exchange runs inside it.
             stage = 3;
             EXPECT_TRUE(t::ClickOn(*p, platform::IDOK));
             return false;
           }
           if (stage == 3) {
             if (QApplication::activeModalWidget() != &dlg) return false;
             // The server now knows the new password only; the held file goes on.
             config["logins"] = Logins("Web07", "new-pw22");
             TheStub().Configure(config);
             WriteFile(gate, "");
             stage = 4;
             return false;
           }
           // Entry 1 is next.txt, the last to be fetched, so its state shows that the run got to
           // the end.
           if (dlg.RunState() == 1 || dlg.Entries()[1].state == 0) return false;
           EXPECT_TRUE(t::ClickOn(dlg, platform::IDCANCEL));
           return true;
         });
  EXPECT_TRUE(offered);
  std::vector<int> states;
  for (const auto& e : dlg.Entries()) states.push_back(e.state);
  EXPECT_EQ(states, (std::vector<int>{1, 1}));
  std::string nextLogin;
  for (const QJsonObject& r : TheStub().Requests())
    if (r["path"].toString() == "/Transfer/Shuttle.dll" && r["headers"].toObject()["FileName"].toString() == "next.txt")
      nextLogin = BasicLogin(r);
  // The recorded authorization shows the password really sent, which the user name alone would
  // not.
  EXPECT_EQ(nextLogin, "Web07:new-pw22");
  EXPECT_EQ(ReadFile(data / "Transfer" / "next.txt"), "next\n");
}

// A target the file system refuses: its path, the system message and the
// code in one box; the file fails and is counted.
TEST_F(Download, ATargetThatCannotBeOpenedFailsTheFile) {
  const fs::path data = TheStub().Dir() / "customer6";
  // A folder that bears the file's name makes the target impossible to open for writing, and the
  // system reports EISDIR.
  fs::create_directories(data / "Transfer" / "blocked.txt");
  WriteFile(TheStub().Dir() / "blocked.src", "blocked\n");
  TheStub().Configure(QJsonObject{
      {"logins", Logins("Web07", "pw1234")},
      {"list", QString::fromStdString("<Files>" + Triple("blocked.txt", 8) + "</Files>")},
      {"files", QJsonObject{{"blocked.txt", QJsonObject{{"path", (TheStub().Dir() / "blocked.src").c_str()}}}}}});
  // The message shows the path with backslashes below the data folder, whose own part stays as it
  // was passed in.
  const std::string target = data.string() + "\\Transfer\\blocked.txt";
  char code[64];
  // The code appears in both notations; an EISDIR of 21 gives hex=15, dec=21.
  std::snprintf(code, sizeof code, " (hex=%X, dec=%d)\n", EISDIR, EISDIR);
  t::BoxScript boxes;
  // Only the start of the message is matched here; the full text with path, system message and
  // code is compared after the run.
  boxes.Expect("GetWebFile, cannot open target, ");
  quillent::ProxyPrompt proxy;
  quillent::CDownloadDlg dlg(&proxy, data.string(), "Web07", "pw1234");
  int stage = 0;
  Driven([&] { return dlg.DoModal(); },
         [&] {
           if (stage == 0) {
             if (!dlg.isVisible() || dlg.FileList()->topLevelItemCount() < 1) return false;
             EXPECT_TRUE(t::ClickRow(*dlg.FileList(), 0));
             EXPECT_TRUE(dlg.IsItemEnabled(platform::IDOK));
             stage = 1;
             // Queued like the other downloads, so the driver goes on ticking and can cancel the
             // dialog once the entry has a state.
             QTimer::singleShot(0, &dlg, [&] { EXPECT_TRUE(t::ClickOn(dlg, platform::IDOK)); });
             return false;
           }
           if (dlg.RunState() == 1 || dlg.Entries()[0].state == 0) return false;
           EXPECT_TRUE(t::ClickOn(dlg, platform::IDCANCEL));
           return true;
         });
  const std::vector<t::ShownBox> shown = boxes.Shown();
  // One box has to hold path, message and code together. The assertion also guards the access to
  // the first element.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "A Windows function call failed");
  EXPECT_EQ(shown[0].text, "GetWebFile, cannot open target, " + target + ", " + std::strerror(EISDIR) + code);
  EXPECT_EQ(dlg.ItemText(quillent::IDC_ERRORS), "1");
  // The refused target marks the entry as failed, just as a short file does, and the dialog stays
  // usable so that it can be cancelled.
  EXPECT_EQ(dlg.Entries()[0].state, 2);
}

}  // namespace
