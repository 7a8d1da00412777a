// The QC commands of the script console: the report printed page by page
// from a script, and the control elements located on the test server.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "../pipeline_db/PsqlQuery.h"
#include "common/Ledgerin.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/QcPdf.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/ScriptCommands.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace duroviv {
namespace {

namespace fs = std::filesystem;
namespace t = arrabel::testing;

// Runs the command through the shell and returns its standard output. The exit status is dropped,
// so a tool that is missing or fails shows up as empty or short text, which the callers' searches
// then report.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // fread returns 0 at the end of the output or on an error, and either ends the loop. The count
    // n is needed because the buffer has no terminator.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// Runs script lines in the console's interpreter and compares the Tcl status and result text. The
// database rows are written once for the suite, while the modes and QC results are reset for each
// test.
class QcCommands : public testing::Test {
 protected:
  // Deletes its rows before inserting them, so the suite can be repeated on the same server. They
  // form one chain: slide 3840 belongs to batch 3840, whose type 384 names design 3840, which puts
  // well 5 of design plate 3840 at location 900. The batch also has two real plates, at index 1
  // and 2.
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(t::TheServer().user, "");
    Query(
        "DELETE FROM cust01.tblBatchDtls WHERE BatchID = 3840;"
        "DELETE FROM cust01.tblBatch WHERE NumericID = 3840;"
        "DELETE FROM cust01.tblPlate WHERE NumericID BETWEEN 3840 AND 3841;"
        "DELETE FROM cust01.tblPlateType WHERE NumericID BETWEEN 385 AND 386;"
        "INSERT INTO cust01.tblPlateType (NumericID, Name) VALUES (385, 'Control Plate V2.0'), (386, 'Clones');"
        "DELETE FROM cust01.tblKIV WHERE NumericID = 3840;"
        "DELETE FROM cust01.tblBatchType WHERE NumericID = 384;"
        "DELETE FROM cust01.tblKivDesign WHERE NumericID = 3840;"
        "DELETE FROM cust01.tblKivDesignElements WHERE DesignID = 3840;"
        "DELETE FROM cust01.tblKivDesignPlate WHERE NumericID = 3840;"
        "DELETE FROM cust01.tblKivDesignWell WHERE GDPlateID = 3840;"
        "INSERT INTO cust01.tblBatchType (NumericID, Name, DesignID) VALUES (384, 'script type', 3840);"
        "INSERT INTO cust01.tblKivDesign (NumericID, Name) VALUES (3840, 'script design');"
        "INSERT INTO cust01.tblKivDesignPlate (NumericID, Class) VALUES (3840, 0);"
        "INSERT INTO cust01.tblKivDesignWell (GDPlateID, GDWellID, Class) VALUES (3840, 5, 4);"
        "INSERT INTO cust01.tblKivDesignElements (DesignID, Location, GDPlateID, GDWellID, PlateIndex)"
        " VALUES (3840, 900, 3840, 5, 3);"
        "INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID) VALUES (3840, 'BA3840', 'script', 384);"
        "INSERT INTO cust01.tblKIV (NumericID, Barcode, BatchID, Tag) VALUES (3840, 'K3840', 3840, 0);"
        "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Class, PlateTypeID) VALUES"
        " (3840, 'PC3840', 'controls', 1, 385), (3841, 'PX3841', 'extra', 3, 386);"
        "INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, PlateID) VALUES (3840, 1, 3840), (3840, 2, 3841)");
  }
  void SetUp() override {
    interp_ = ScriptInterpreter();
    RegisterScriptCommands(interp_);
    Modes() = RunModes();
    Modes().unattended = true;
    Qc() = QcResults();
    Qc().info.barcode = "K3840";
    Qc().arrays.resize(3);
  }
  // The report is a single shared object, so a test that stops early could leave its document open
  // for the next one.
  void TearDown() override {
    QcReport& report = QcReport::Instance();
    if (report.documentOpen) report.CloseReportDocument();
    Modes() = RunModes();
    Analysis().elements.clear();
  }
  // A length of -1 lets Tcl take the script up to its terminating zero. The result text belongs to
  // the interpreter and is replaced by the next Eval, so Result() has to be read before that.
  int Eval(const std::string& script) { return Tcl_EvalEx(interp_, script.c_str(), -1, 0); }
  std::string Result() const { return Tcl_GetStringResult(interp_); }
  Tcl_Interp* interp_ = nullptr;
};

TEST_F(QcCommands, PagesPrintedFromAScript) {
  // No document is open yet: printing is an error in that state, whereas closing is accepted.
  EXPECT_EQ(Eval("qc.report.images.print"), TCL_ERROR);
  EXPECT_EQ(Result(), "");
  ASSERT_EQ(Eval("qc.report.close"), TCL_OK);
  EXPECT_EQ(Result(), "Printer closed.");

  // The process id keeps test runs going on at the same time from sharing a file.
  const fs::path pdf = platform::TempDirectory() / ("script-pages-" + std::to_string(::getpid()) + ".pdf");
  fs::remove(pdf);
  ASSERT_EQ(Eval("qc.report.open " + pdf.string()), TCL_OK);
  EXPECT_EQ(Result(), "Printer opened.");
  // A second open keeps the document.
  ASSERT_EQ(Eval("qc.report.open " + pdf.string() + ".other"), TCL_OK);
  EXPECT_EQ(Result(), "Printer opened.");
  EXPECT_FALSE(fs::exists(pdf.string() + ".other"));
  // Each command adds one page, which is what the page count of 3 further down relies on.
  for (const char* page : {"qc.report.images.print", "qc.report.cplate.print", "qc.report.graphs.print"})
    EXPECT_EQ(Eval(page), TCL_OK) << page;
  ASSERT_EQ(Eval("qc.report.close"), TCL_OK);
  EXPECT_EQ(Result(), "Printer closed.");
  // Read only after the close, when the PDF is complete. The final dash sends the text to standard
  // output, where Output collects it.
  const std::string text = Output("pdftotext '" + pdf.string() + "' -");
  // SetUp leaves just a barcode and three empty arrays in Qc(), so the control plate and
  // coefficient pages carry their "not found" and "not available" texts.
  for (const char* expected : {"K3840", "Array Image", "Control Plate Image", "No Control Plate V2.0 Found.",
                               "Element Signal Scatterplot", "Balancing Coefficients are not available yet"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  const std::string info = Output("pdfinfo '" + pdf.string() + "'");
  const auto pages = info.find("Pages:");
  ASSERT_NE(pages, std::string::npos) << info;
  // "Pages:" has 6 characters, so atoi starts right behind it, skips the blanks and stops at the
  // end of the number.
  EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 3) << info;
  fs::remove(pdf);

  // No name: the fixed test path, inside the installation's own folders.
  const fs::path fixed = platform::MapPath("C:\\Temp\\PDF.pdf");
  // Removed first, so that the file found afterwards must come from this run.
  fs::remove(fixed);
  ASSERT_EQ(Eval("qc.report.open"), TCL_OK);
  ASSERT_EQ(Eval("qc.report.images.print"), TCL_OK);
  ASSERT_EQ(Eval("qc.report.close"), TCL_OK);
  EXPECT_TRUE(fs::exists(fixed));
  // A match at position 0 means that the path begins with the root folder.
  EXPECT_EQ(fixed.string().rfind(platform::ArrabelRoot().string(), 0), 0u) << fixed;
}

TEST_F(QcCommands, ControlsFromTheDatabase) {
  Modes().standAlone = true;
  EXPECT_EQ(Eval("qc.controls.get"), TCL_ERROR);
  EXPECT_EQ(Result(), "It does not work in stand alone mode");
  Modes().standAlone = false;

  RunDb() = {t::Dsn(), "Cust01", 3840};
  Document().batchName = "BA3840";
  std::vector<ElementMeasurement>& elements = Analysis().elements;
  // Positions 200 to 203 get plate index 1, and 204 and 205 get plate index 2, so 200 and 204 are
  // the first elements of their plates.
  for (int i = 0; i < 6; ++i) {
    ElementMeasurement e;
    e.position = 200 + i, e.plateIndex = i < 4 ? 1 : 2, e.elementIndex = i + 1;
    elements.push_back(e);
  }
  // Without -Design the console still reads the design's control wells.
  Document().design = false;
  ASSERT_EQ(Eval("qc.controls.get"), TCL_OK);
  const ScriptControls& located = LocatedControls();
  ASSERT_EQ(located.controls.count(900), 1u);
  // The class comes from the design's well row and the plate index from its element row. Location
  // 900 is found although no measured element has that position.
  EXPECT_EQ(located.controls.at(900).WellClass, 4);
  EXPECT_EQ(located.controls.at(900).PlateIndex, 3);
  EXPECT_EQ(located.plates.size(), 2u);
  EXPECT_EQ(located.controls.count(200), 1u);
  // The plate row itself stores class 1; the 2 expected here goes with its plate type, "Control
  // Plate V2.0".
  EXPECT_EQ(located.controls.at(200).PlateClass, 2);  // on the version-2 control plate
  // An explicit plate index: the elements of the second plate.
  ASSERT_EQ(Eval("qc.controls.get 2"), TCL_OK);
  EXPECT_EQ(LocatedControls().controls.count(204), 1u);
  // The fixture resets neither the run database nor the batch name, so both are put back here.
  RunDb() = RunDatabase();
  Document().batchName.clear();
}

}  // namespace
}  // namespace duroviv
