/*
 * Turns the measurements of a slide into stored results and keeps database and parsed file in
 * step. UpdateDB opens the library's connection, computes and sends the element rows one by one,
 * blanks elements of empty wells, updates the slide row and writes the parsed file under a
 * temporary name; then it commits and renames the file. Failures before the commit close the
 * connection with 0, which undoes the transaction. Stand-alone mode does the same calculations but
 * skips the database and writes the parsed file directly. The counters record how far an update
 * came.
 */
#include "imageanalysis/duroviv/UpdateDb.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/QcDb.h"
#include "imageanalysis/duroviv/QcGraphs.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Odbc.h"

namespace duroviv {

namespace {

// The answers UpdateDB returns to its caller after a failure; they equal IDYES and IDNO of the
// Windows message box.
constexpr int kTryAgain = 6, kGiveUp = 7;
constexpr int kDatabasePicture = kStagePictures[kDatabaseRow];

int Ask(bool yes) {
  return yes ? kTryAgain : kGiveUp;
}

// Counts the elements for which an update call was made, whether it succeeded or not; untouched
// entries still hold kUnset.
int Used(const std::vector<int>& list) {
  return static_cast<int>(std::count_if(list.begin(), list.end(), [](int v) { return v != kUnset; }));
}

// Restores the library's bulk mode on every way out.
struct BulkGuard {
  // Read when the guard is constructed, so the guard must be declared before the first
  // SetBulkState of the update.
  bool saved = spotline::GetBulkState();
  ~BulkGuard() { spotline::SetBulkState(saved ? 1 : 0); }
};

// The ratio (mean + bg) / bg in tenths, rounded: mean 300 on background 100 gives (400 * 100 / 100
// + 5) / 10 = 40, that is 4.0. An element without a background of its own takes the slide's mean,
// and if that is 0 too the result is 0 instead of a division by zero.
int SignalToBackground(int mean, int bg, double slideBackground) {
  if (bg == 0) bg = static_cast<int>(slideBackground);
  if (bg == 0) return 0;
  return static_cast<int>(((static_cast<long long>(mean) + bg) * 100 / bg + 5) / 10);
}

spotline::SLayoutPosition PositionOf(const ElementMeasurement& e) {
  spotline::SLayoutPosition p;
  p.Pixel = e.position;
  p.PlateIndex = e.plateIndex;
  // The precision limits the copy to what PlateID can hold with its terminator; a longer id is
  // cut.
  std::snprintf(p.PlateID, sizeof p.PlateID, "%.*s", static_cast<int>(sizeof p.PlateID - 1), e.plateId);
  p.Sample = e.sample;
  p.PlateRow = e.plateRow;
  p.PlateCol = e.plateColumn;
  p.Location = e.elementIndex;
  p.State = e.layoutStatus;
  return p;
}

// The element statement's diagnostic text, empty without a statement.
std::string StatementMessage() {
  std::string text;
  GetStatementErrorText(spotline::GetHandleStmt(), text);
  return text;
}

}  // namespace

std::string FormatCounters(const UpdateCounters& c) {
  // snprintf cuts the report at the buffer's size, and since sMsg comes last, a long driver
  // message loses its end before any counter is lost. A value of -999 marks a step that was not
  // reached.
  char text[2048];
  std::snprintf(
      text, sizeof text,
      "\nnGetSize\t= %i \nnPDCOpenCon\t= %i \nnConstructKIV\t= %i \nnPrepElemStmt\t= %i \nnCloseElemtStmt1\t= %i "
      "\nnPDCCloseConn1\t= %i \nnElvalid\t= %i \nbCalcToBeDel\t= %i \nnCloseElemtStmt2\t= %i \nnPDCCloseConn2\t= "
      "%i \nnCloseElemtStmt3\t= %i \nnPDCCloseConn3\t= %i \ndbPDCGetConn\t= %i \nbBlankEmptyElem\t= %i "
      "\nnSavePar1\t= %i \nnUpdateKIV\t= %i \nnSavePar2\t= %i \nnPDCCloseConn4\t= %i \nnPDCCloseConn5\t= %i "
      "\nnPDCCloseConn6\t= %i \nnPDCCloseConn7\t= %i \nUpdateElem1 Size\t= %i\tOf %i\nUpdateElem2 Size\t= "
      "%i\tOf %i\nsMsg\t= %s\n",
      c.nGetSize, c.nPDCOpenCon, c.nConstructKIV, c.nPrepElemStmt, c.nCloseElemtStmt1, c.nPDCCloseConn1, c.nElvalid,
      c.bCalcToBeDel, c.nCloseElemtStmt2, c.nPDCCloseConn2, c.nCloseElemtStmt3, c.nPDCCloseConn3, c.dbPDCGetConn,
      c.bBlankEmptyElem, c.nSavePar1, c.nUpdateKIV, c.nSavePar2, c.nPDCCloseConn4, c.nPDCCloseConn5, c.nPDCCloseConn6,
      c.nPDCCloseConn7, Used(c.UpdateElem1), c.nGetSize, Used(c.UpdateElem2), c.nGetSize, c.sMsg.c_str());
  return text;
}

int ExpressionDifference(int a, int b) {
  if (a == 0 && b == 0) return 0;
  // A level of 0 has no ratio, so the other level is coded beyond the thousand: a = 0 and b = 500
  // give -1050, the reverse gives 1050.
  if (a == 0) return -1000 - b / 10;
  if (b == 0) return 1000 + a / 10;
  // The larger level is divided by the smaller, and the sign tells which one was larger: 300
  // against 200 gives (150 + 5) / 10 = 15, or 1.5, and 200 against 300 gives -15. Equal levels
  // give 10. The product is formed in 64 bits so that large levels do not overflow.
  const long long r =
      a >= b ? (static_cast<long long>(a) * 100 / b + 5) / 10 : -((static_cast<long long>(b) * 100 / a + 5) / 10);
  return static_cast<int>(std::clamp<long long>(r, -1000, 1000));
}

float CalibrationFactor(const std::vector<ElementMeasurement>& elements) {
  long long t = 0, u = 0;
  for (const auto& e : elements) {
    // Elements with these layout statuses get no measured values in UpdateDB either, so they must
    // not weigh on the factor.
    if (e.layoutStatus == 2 || e.layoutStatus == 3) continue;
    if (e.fgCount1) t += e.fgSum1 / e.fgCount1;
    if (e.fgCount2) u += e.fgSum2 / e.fgCount2;
  }
  // No channel-2 signal: the channels are taken as balanced.
  if (u == 0) return 1.0f;
  // Printing and reading back rounds to two decimals, so the calculation uses the same factor a
  // two-decimal display shows: sums of 3000 and 2000 give 1.50.
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(t) / static_cast<double>(u));
  return std::strtof(text, nullptr);
}

// Answers whether there are rows, not how many, despite its name. A closed connection counts as no
// rows.
int CountKivElements(shared::CDatabase* db, int kivId, const std::string& databases) {
  if (!db || !db->IsOpen()) return 0;
  shared::CRecordset rs(db);
  std::string count;
  if (!rs.Open(
          shared::CRecordset::forwardOnly,
          shared::FormatSQL("SELECT count(*) FROM &1.tblElement WHERE KivID = " + std::to_string(kivId), databases)) ||
      rs.IsEOF() || !rs.GetFieldValue(static_cast<short>(0), count) || count.empty())
    return 0;
  return std::stol(count) > 0 ? 1 : 0;
}

bool BlankEmptyWellElements(EmptyWellElements& list, shared::CDatabase* db, const std::string& databases) {
  if (!db || !db->IsOpen()) return false;
  const std::string kiv = std::to_string(list.kivId);
  {
    // The inner block ends the recordset before the connection is used for the update below.
    shared::CRecordset rs(db);
    const std::string sql = shared::FormatSQL(
        "SELECT location FROM &1.tblElement element, &1.tblWell well WHERE KIVID=" + kiv +
            " AND element.PlateID = well.PlateID AND element.WellID = well.WellID AND Well.GeneID=0 ORDER BY location",
        databases);
    if (!rs.Open(shared::CRecordset::forwardOnly, sql)) return false;
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::string v;
      // Rows with a null or empty location are passed over. A text that is no number makes stoi
      // throw, which the catch in UpdateDB turns into a rollback.
      if (rs.GetFieldValue(static_cast<short>(0), v) && !v.empty()) list.locations.push_back(std::stoi(v));
    }
  }
  // Without such elements there is nothing to send, and an empty IN list would be invalid SQL.
  if (list.locations.empty()) return false;
  std::string set;
  // Locations 3 and 17 become "3, 17".
  for (std::size_t i = 0; i < list.locations.size(); ++i) set += (i ? ", " : "") + std::to_string(list.locations[i]);
  // Under a savepoint: a failed update must not abort the transaction it runs in.
  db->ExecuteSQL("SAVEPOINT blank_empty_wells");
  if (!db->ExecuteSQL(shared::FormatSQL(
          "UPDATE &1.tblElement SET DiffExpr=NULL, CalibDiffExpr=NULL, P1Signal=0, P1STB=0, P1Coverage=0, "
          "P2Signal=0, P2CalibSignal=0, P2STB=0, P2Coverage=0, Type=3 WHERE KIVID=" +
              kiv + " AND LOCATION IN ( " + set + ")",
          databases))) {
    // The failure is only logged and the function still returns true; the locations stay in the
    // list, which UpdateDB hands to SavePar.
    LogChannel log("Duroviv");
    log.Add("BlankEmptyWellElements: " + db->LastException().m_strError);
    log.EndLine();
    db->ExecuteSQL("ROLLBACK TO SAVEPOINT blank_empty_wells");
  }
  // Rolling back to a savepoint leaves it defined, so the release fits both outcomes.
  db->ExecuteSQL("RELEASE SAVEPOINT blank_empty_wells");
  return true;
}

int UpdateDB(const std::string& parPath, UpdateInput& in, UpdateCounters& counters) {
  BulkGuard bulk;
  // With Oracle the element statement is prepared with bulk mode off. The saved mode returns right
  // after the preparation, before any row is sent.
  if (shared::gbOracle.load()) spotline::SetBulkState(0);
  std::vector<ElementMeasurement>& elements = *in.elements;
  const int n = static_cast<int>(elements.size());
  counters.nGetSize = n;
  // Nothing has been opened at this point, so there is nothing to undo.
  if (n == 0) return kGiveUp;
  counters.UpdateElem1.assign(n, kUnset);
  counters.UpdateElem2.assign(n, kUnset);
  const bool standAlone = Modes().standAlone;
  // The parsed file is written beside its place and moved there once the
  // transaction is committed, so a rolled-back update leaves no new file.
  const std::string pending = parPath + ".pending";
  // Closes the connection without committing and records the result in the counter of the step
  // that failed. It may run before the pending file exists, as std::remove then merely reports an
  // error.
  auto fail = [&](int& counter) {
    counter = spotline::PDCCloseConnection(0);
    std::remove(pending.c_str());
  };
  try {
    if (!standAlone) {
      counters.nPDCOpenCon = spotline::PDCOpenConnection(in.dataSource, in.databases, in.kivId);
      if (!counters.nPDCOpenCon)
        return Ask(AskYesNo("Could not establish the database connection for updating.\n\nDo you want to try again?"));
      // The library resolves the plates of its layout: the records' layout parts.
      spotline::elements.clear();
      // One entry is added for each record, including those skipped later, because the update loop
      // passes spotline::elements[i] along with elements[i].
      for (const auto& e : elements) {
        spotline::SLayoutElement le;
        // Assigning through the base type fills just the layout part; the other members keep their
        // initial values.
        static_cast<spotline::SLayoutPosition&>(le) = PositionOf(e);
        spotline::elements.push_back(le);
      }
      counters.nConstructKIV = spotline::ConstructKIV(in.batchName);
      if (!counters.nConstructKIV) {
        spotline::PDCCloseConnection(0);
        return Ask(
            AskYesNo("Failed to prepare KIV %s for database update.\n\nDo you want to try again?", in.kivName.c_str()));
      }
    }
    ProgressDialog& progress = ProgressDialog::Instance();
    progress.StartStage(kDatabasePicture, n, kDatabaseRow);
    // The factor needs the sums of the whole slide, so it is found before the first row is
    // written. It is also published for use outside the update.
    const float factor = CalibrationFactor(elements);
    ChannelCalibrationFactor() = factor;
    if (!standAlone) {
      if (shared::gbOracle.load()) spotline::SetBulkState(0);
      counters.nPrepElemStmt = spotline::PrepareElementStmt();
      spotline::SetBulkState(bulk.saved ? 1 : 0);
    }
    for (int i = 0; i < n; ++i) {
      ElementMeasurement& e = elements[i];
      // These elements get no row and no values; their counters stay at kUnset.
      if (e.layoutStatus == 2) continue;
      spotline::SElementValues v;
      v.KivID = in.kivId;
      v.Location = e.elementIndex;
      // The statement is closed before its connection. Each caller passes its own pair of
      // counters, so the report tells which of the two update calls failed.
      const auto failedRow = [&](int& closeStmt, int& closeConn) {
        closeStmt = spotline::CloseElementStmt();
        fail(closeConn);
        return Ask(AskYesNo(
            "The database update of element (%d,%d) in subarray %d failed.\nAll changes were undone.\n\nDo you want "
            "to try again?",
            e.row + 1, e.column + 1, e.subarray + 1));
      };
      // An element with this status is stored as type 3 and not valid, without measured values,
      // whatever its record holds.
      if (e.layoutStatus == 3) {
        v.Type = 3;
        v.Valid = 0;
        if (!standAlone) {
          counters.UpdateElem1[i] = spotline::UpdateElement(v, &spotline::elements[i]);
          if (!counters.UpdateElem1[i]) return failedRow(counters.nCloseElemtStmt1, counters.nPDCCloseConn1);
        }
        continue;
      }
      // Both ratios are in tenths, which is why the threshold is multiplied by 10 further down.
      e.stb1 = SignalToBackground(e.fgMean1, e.bg1, in.backgroundMean1);
      e.stb2 = SignalToBackground(e.fgMean2, e.bg2, in.backgroundMean2);
      // A standard area of 0 (no element found) leaves the coverage 0.
      e.coverage1 = in.standardArea ? e.coverCount1 * 100 / in.standardArea : 0;
      e.coverage2 = in.standardArea ? e.coverCount2 * 100 / in.standardArea : 0;
      // Adding 0.5 before the cast rounds to the nearest whole level: 101 * 1.25 = 126.25 gives
      // 126.
      const int calibrated = static_cast<int>(e.fgMean2 * factor + 0.5);
      e.calibratedSignal2 = in.elementBalancing ? std::trunc(e.fgMean2Real) : calibrated;
      bool valid = true;
      // With element balancing the type already in the record is kept and the element counts as
      // valid.
      if (!in.elementBalancing) {
        // A channel passes when both its ratio and its coverage reach their limits. With the
        // default 2.5 and 40, a ratio of 25 tenths at 40 percent just passes.
        const bool c1 = e.stb1 >= 10 * in.stbThreshold && e.coverage1 >= in.coverageThreshold;
        const bool c2 = e.stb2 >= 10 * in.stbThreshold && e.coverage2 >= in.coverageThreshold;
        // Type 2 means both channels pass, 0 channel 1 alone, 1 channel 2 alone, and 3 neither.
        e.type = c1 && c2 ? 2 : c1 ? 0 : c2 ? 1 : 3;
        valid = e.type >= 0 && e.type <= 2;
        counters.nElvalid = valid;
        counters.bCalcToBeDel = c1 || c2;
        // The validity read from the type must agree with the channel tests. The check guards the
        // mapping above: a change that breaks the agreement ends the update with 0 and a rollback
        // instead of storing wrong types.
        if (valid != (c1 || c2)) {
          ShowMessage("Bug in the Element Type #2");
          if (!standAlone) {
            spotline::CloseElementStmt();
            fail(counters.nPDCCloseConn2);
          }
          return 0;
        }
      }
      // An element in which neither channel passed gets 0, a value that no ratio of two positive
      // levels can give.
      e.diffExpr = valid ? ExpressionDifference(e.fgMean1, e.fgMean2) : 0;
      e.calibDiffExpr = valid ? ExpressionDifference(e.fgMean1, calibrated) : 0;
      progress.AdvanceStage(1);
      v.P1STB = e.stb1;
      v.P1Signal = e.fgMean1;
      v.P1Coverage = e.coverage1;
      v.P2STB = e.stb2;
      v.P2Signal = e.fgMean2;
      v.P2Coverage = e.coverage2;
      v.P2CalibSignal = static_cast<int>(e.calibratedSignal2);
      v.DiffExpr = static_cast<int>(e.diffExpr);
      v.CalibDiffExpr = static_cast<int>(e.calibDiffExpr);
      v.Type = e.type;
      v.Valid = 1;
      if (!standAlone) {
        counters.UpdateElem2[i] = spotline::UpdateElement(v, &spotline::elements[i]);
        if (!counters.UpdateElem2[i]) return failedRow(counters.nCloseElemtStmt2, counters.nPDCCloseConn2);
      }
    }
    EmptyWellElements blanks;
    blanks.kivId = in.kivId;
    // Read while the statement is still open, since closing it may discard its diagnostics.
    counters.sMsg = StatementMessage();
    // There is no transaction to wait for, so the parsed file goes straight to its final name. The
    // list of blanked elements is empty here, as only the database query fills it.
    if (standAlone) {
      progress.SetStageState(kDatabasePicture, 2);
      counters.nSavePar1 = SavePar(parPath, blanks, in.par);
      if (!counters.nSavePar1)
        return Ask(
            AskYesNo("Unable to save the parsed file for KIV '%s'.\nAll changes were undone.\n\nDo you want to "
                     "try again?",
                     in.kivName.c_str()));
      return 1;
    }
    // In bulk mode the last block is sent on closing, so a failed row may first show here. The
    // close must also come before the blanking, or late rows would overwrite the blanked values.
    counters.nCloseElemtStmt3 = spotline::CloseElementStmt();
    if (!counters.nCloseElemtStmt3) {
      fail(counters.nPDCCloseConn3);
      return Ask(AskYesNo("The database update of elements failed.\nBulk updated failed in the last block"));
    }
    // A message raised by the closing replaces the earlier one; an empty text leaves it.
    if (std::string again = StatementMessage(); !again.empty()) counters.sMsg = again;
    shared::CDatabase* db = spotline::PDCGetConnection();
    counters.dbPDCGetConn = db && db->IsOpen() ? 1 : 0;
    // The outcome is only recorded: 0 is also the normal result for a slide without empty wells,
    // so it does not stop the update.
    counters.bBlankEmptyElem = BlankEmptyWellElements(blanks, db, in.databases) ? 1 : 0;
    spotline::SKivUpdate kiv;
    kiv.KivID = in.kivId;
    kiv.AvgElementSize = in.standardArea;
    // Balanced signals were stored without the factor, so the slide row records 1.0 for them.
    kiv.CalibCoeff = in.elementBalancing ? 1.0f : factor;
    kiv.MinSTB = in.stbThreshold;
    kiv.MinCoverage = in.coverageThreshold;
    counters.nUpdateKIV = spotline::UpdateKIV(kiv);
    if (!counters.nUpdateKIV) {
      fail(counters.nPDCCloseConn5);
      // The shared question box, titled with the product. An unattended run
      // gives up without it: a modal box would hold the queued run with
      // nobody there to answer it.
      return Ask(!Modes().unattended &&
                 shared::YesNo("Updating the KIV information failed.\nAll changes were undone.\n\nDo you want to try "
                               "again?") == platform::IDYES);
    }
    progress.EndStage(kDatabasePicture, kStageTimes[kDatabaseRow]);
    // Written before the commit, so that a full disk or a missing folder can still roll the
    // database back.
    counters.nSavePar2 = SavePar(pending, blanks, in.par);
    if (!counters.nSavePar2) {
      fail(counters.nPDCCloseConn6);
      return Ask(AskYesNo(
          "Unable to save the parsed file for KIV '%s'.\nAll changes were undone.\n\nDo you want to try again?",
          in.kivName.c_str()));
    }
    // The argument 1 commits. If that fails there is no question; the pending file is removed and
    // the update given up.
    counters.nPDCCloseConn7 = spotline::PDCCloseConnection(1);
    if (!counters.nPDCCloseConn7) {
      std::remove(pending.c_str());
      return kGiveUp;
    }
    std::error_code ec;
    // The pending name lies in the same folder as the final one, so this is a plain rename and not
    // a copy.
    std::filesystem::rename(pending, parPath, ec);
    if (ec) {
      ShowMessage("ViewPar: Unable to to open parsed file %s", parPath.c_str());
      return kGiveUp;
    }
    return 1;
  } catch (...) {
    // The bulk guard stands outside the try block, so the library's mode is restored after this
    // handler as well.
    spotline::PDCCloseConnection(0);
    std::remove(pending.c_str());
    ShowMessage("Execution interrupted !!! Error in UpdateDB()");
    return kGiveUp;
  }
}

}  // namespace duroviv
