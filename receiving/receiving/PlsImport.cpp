// The plate set file import. Barcodes from the file reach SQL quote-doubled;
// positions the design does not have and quality names the system does not
// know are logged as line errors like the others, so a bad file never
// writes anything.

#include "receiving/receiving/PlsImport.h"

#include <cstdlib>
#include <memory>

#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "launch/Launch.h"
#include "platform/core/MessageBox.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"

namespace receiving {

namespace {

// Imports a tab-delimited plate set file into the grid and the database as one unit.
// ImportPlateSetFile checks every line against the design and the customer's plates, using
// FindPlateByBarcode, and collects the good ones in a map keyed by position. Only when no line
// failed does it carry the map into the grid with ApplyImportedPlates, store the plate qualities,
// derive the set's quality and commit. Lookups and writes share one connection and one
// transaction, and a copy of the grid taken at the start is put back when the import fails.
std::string Str(int value) {
  return std::to_string(value);
}

// A field the line does not have reads as the reader's "NULL".
std::string Field(gathrin::CImportFile& reader, int index) {
  if (index >= reader.GetFieldCount()) return {};
  std::string value = Trimmed(reader.GetValue(index));
  return value == "NULL" ? std::string() : value;
}

// The name look-up reads an unknown name as "Pending Review"; the file's
// names are checked first, so a misspelt "Failed" never passes silently.
bool KnownQuality(const std::string& name) {
  for (const char* known : panelry::ProductionPlateQualityNames)
    if (name == known) return true;
  return false;
}

}  // namespace

// False has two meanings that callers tell apart by error: empty when no usable plate has the
// barcode, filled when the lookup itself failed. The plate needs a production entry for this
// customer, and plates of quality 1, failed, are passed over, while a NULL quality counts as 0 and
// is accepted. If several plates share the barcode, the lowest number wins.
bool FindPlateByBarcode(shared::CDatabase& db, const std::string& customerDatabase, const std::string& customerId,
                        const std::string& barcode, int& plateId, int& plateClass, std::string& reference,
                        std::string& error) {
  error.clear();
  if (!db.IsOpen()) {
    error = "ERROR: DB is Not Open";
    return false;
  }
  const std::string sql = shared::FormatSQL(
      "SELECT Plate.NumericID, Plate.Class, Plate.ReferenceID FROM &1.tblPlate Plate INNER JOIN &2.tblPlateProdInfo "
      "PlateProdInfo ON PlateProdInfo.NumericID = Plate.NumericID AND PlateProdInfo.CustomerID = '" +
          Doubled(customerId) + "' WHERE Plate.Barcode = " + shared::TickDelimString(barcode) +
          " AND IsNull(PlateProdInfo.Quality, 0) != 1 ORDER BY Plate.NumericID",
      customerDatabase + "," + kProductionDatabase);
  // The database list runs the other way round from the one in PlateSets.cpp: here &1 is the
  // customer's database and &2 the production one.
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, sql)) {
    error = "ERROR: Unable to Open Recordset using Query " + sql;
    return false;
  }
  if (rs.IsEOF()) return false;
  std::string values[3];
  for (short i = 0; i < 3; ++i) {
    if (!rs.GetFieldValue(i, values[i])) {
      error = "ERROR: " + rs.LastException().m_strError + " Details: Query " + sql;
      return false;
    }
  }
  plateId = std::atoi(values[0].c_str());
  plateClass = values[1].empty() ? 0 : std::atoi(values[1].c_str());
  reference = Trimmed(values[2]);
  return true;
}

// Positions count from 1, so index 5 is positions[4]. An empty row takes over the whole plate, a
// row with the same barcode only the quality, and a row with another barcode is left alone and
// reported. The loop goes on after a mismatch to report them all, so positions can be partly
// changed when the result is false, and the caller must restore them.
bool ApplyImportedPlates(const PlateSetPlateMap& map, PlatePositions& positions, std::vector<int>& changed,
                         std::string& message) {
  message.clear();
  changed.clear();
  for (const auto& [index, plate] : map) {
    if (index < 1 || index > static_cast<int>(positions.size())) continue;
    PlatePosition& row = positions[static_cast<size_t>(index - 1)];
    if (row.barcode.empty()) {
      row.barcode = plate.barcode;
      row.plateId = plate.plateId;
      row.quality = plate.qualityName;
    } else if (row.barcode == plate.barcode) {
      row.quality = plate.qualityName;
    } else {
      message += "PlateIndex:  " + Str(index) + " with Barcode: " + plate.barcode +
                 " doesn't match Plate Set Plate: " + row.barcode + "\n";
      continue;
    }
    changed.push_back(index);
  }
  return message.empty();
}

bool ImportPlateSetFile(const FillContext& context, PlateSetRecord& record, bool loadPlates, PlatePositions& positions,
                        PlsImportOutcome& outcome) {
  outcome = PlsImportOutcome{};
  const char* title = context.title.c_str();
  std::string path = "*.pls";
  // Cancelling the file dialog ends the import before the grid or the database is touched.
  if (!shared::BrowseForFile("*.pls", "Plate Files (*.pls) | *.pls||", "Import Plate Set File", path)) return false;
  if (context.designPlateCount == 0) return false;
  panelry::CProgressDlg progress(context.designPlateCount, context.window);
  progress.SetCaption("Verifying Plate File Data");
  shared::CDatabase db;
  int line = 1;
  const PlatePositions before = positions;
  // The log outlives the reading, so that an error the reader raises is
  // written beside the file as well as shown.
  std::unique_ptr<gathrin::CImportLog> opened;
  // Serves both catch blocks, which is why db, before and opened are declared outside the try. An
  // exception may arrive before the connection or the log exists, so each is tested before use.
  const auto failure = [&](const std::string& text) {
    if (db.IsOpen()) db.Rollback();
    positions = before;
    if (opened) opened->Write(gathrin::kErrFile, text.c_str());
    shared::Error(text, title);
  };
  try {
    // The log is made before the reader, so that an error raised while the file is being opened
    // can already be written to it.
    opened = std::make_unique<gathrin::CImportLog>(path.c_str());
    gathrin::CImportLog& log = *opened;
    gathrin::CImportFile reader(path.c_str(), 1, 0);
    if (!OpenOwnConnection(db)) {
      progress.Close();
      shared::Warning("ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ", title);
      return false;
    }
    db.BeginTrans();
    reader.SetDelimiter('\t');
    reader.LoadHeader();
    std::vector<std::string> names;
    reader.GetFieldNames(names);
    bool failed = false;
    // Notes the error and lets the loop run on, so one import lists all the bad lines. The flag
    // then keeps the plates and the grid from being written.
    auto fail = [&](const std::string& text) {
      log.Write(gathrin::kErrFile, text.c_str());
      failed = true;
    };
    auto columnName = [&names](int column) {
      return column < static_cast<int>(names.size()) ? names[static_cast<size_t>(column)] : std::string();
    };
    PlateSetPlateMap map;
    for (;;) {
      // Counted before the read, so that an error the reader raises names the line it was reading.
      ++line;
      if (!reader.MoveNext()) {
        // The end of the file is not a line, so the count is taken back; errors after the loop
        // then name the last line read.
        --line;
        break;
      }
      progress.SetMessage("Processing Line: " + Str(line) + " of a Possible " + Str(context.designPlateCount + 1));
      progress.Advance(1);
      const std::string indexText = Field(reader, 0), barcode = Field(reader, 1);
      std::string quality = Field(reader, 2);
      bool blank = false;
      for (int column = 0; column < 2; ++column) {
        if ((column == 0 ? indexText : barcode).empty()) {
          fail("ERROR: " + columnName(column) + " Data on Line " + Str(line) + " in the input file is invalid/blank");
          blank = true;
        }
      }
      if (blank) continue;
      // A missing quality means pending. It is filled in before the name check, which would
      // otherwise reject the blank.
      if (quality.empty()) quality = panelry::ProductionPlateQualityNames[kPlatePending];
      // Text that does not start with a number reads as 0 and is caught by the range check below.
      const int index = std::atoi(indexText.c_str());
      // A position outside the design has no grid row to take the plate.
      if (index < 1 || index > static_cast<int>(positions.size())) {
        fail("ERROR: " + columnName(0) + " Data on Line " + Str(line) + " in the input file is invalid/blank");
        continue;
      }
      if (!KnownQuality(quality)) {
        fail("ERROR: Plate " + barcode + " with PlateIndex " + Str(index) + " has the Quality " + quality +
             ", which is not a Production Plate Quality");
        continue;
      }
      // The first accepted line for a position stays in the map and the later one is logged. Lines
      // rejected earlier are not in the map and do not count as duplicates.
      if (map.count(index) != 0) {
        fail("ERROR: Duplicate Data found for PlateIndex " + Str(index) + " at Line " + Str(line) + " ");
        continue;
      }
      int plateId = 0, plateClass = 0;
      std::string reference, error;
      if (!FindPlateByBarcode(db, context.customerDatabase, context.customerId, barcode, plateId, plateClass, reference,
                              error)) {
        fail("ERROR: Plate " + barcode + " with PlateIndex " + Str(index) +
             " does not exist or may exist with a Failed Quality " + (error.empty() ? "" : "Description: " + error));
        continue;
      }
      const PlatePosition& position = positions[static_cast<size_t>(index - 1)];
      // Only being a control, class 1, has to agree; other classes are not told apart.
      if ((plateClass == 1) != (position.plateClass == 1)) {
        fail("ERROR: Plate " + barcode + " with PlateIndex " + Str(index) +
             " does not match the Design's Plate Class (Control?)");
        continue;
      }
      // The plate's reference must equal the design's lot number. A control may instead start with
      // M and that number: for lot 123, M123 and M123-2 both pass.
      const bool referenceOk =
          reference == position.lotNo || (plateClass == 1 && reference.rfind("M" + position.lotNo, 0) == 0);
      if (!referenceOk) {
        fail("ERROR: Plate " + barcode + " with PlateIndex " + Str(index) + " ReferenceID " + reference +
             " does not match the Design Plate's LotNo " + position.lotNo);
        continue;
      }
      map[index] = {barcode, quality, plateId};
    }
    progress.SetCaption("Updating Database");
    std::string error;
    // Without loadPlates the set's plate rows stay as they are, but the grid and the plate
    // qualities are still updated below.
    if (loadPlates && !failed && !UpdatePlateSetPlates_Db(db, record.id, context.customerId, map, error))
      fail("ERROR: Unable to UPDATE the PlateSetPlates for Plate Set " + record.barcode + "\nDescription " + error +
           " ");
    progress.Close();
    if (!failed) {
      std::vector<int> changed;
      std::string mismatch;
      if (!ApplyImportedPlates(map, positions, changed, mismatch))
        fail("ERROR: Unable to UPDATE the Plate Set " + record.barcode + "\n" + mismatch +
             "\nThe Plate Set may only be Partially Updated with the Correct Plates\n");
      for (int index : changed) {
        const PlatePosition& row = positions[static_cast<size_t>(index - 1)];
        // A row without a plate number has no production entry to update.
        if (row.plateId == 0) continue;
        // The name was checked while reading, so the conversion cannot quietly turn an unknown one
        // into pending.
        if (!UpdatePlateQuality_Db(db, context.customerId, row.plateId,
                                   panelry::GetProdnPlateQualityValue(row.quality.c_str()), error)) {
          fail("ERROR: Unable to UPDATE the ProdnPlates for Plate Set " + record.barcode + "\nDescription " + error +
               " ");
          break;
        }
      }
    }
    outcome.recordModified = names.size() == 3;
    if (failed) {
      // Rolled back before the question is shown, so the transaction is not held open while the
      // user decides.
      db.Rollback();
      outcome.errorFile = log.GetErrFileName();
      log.Close();
      positions = before;
      if (shared::YesNo("ERROR : Data Errors were found in Input File. \nDo you want to see the Error Log file " +
                            outcome.errorFile + "\n Plate Set will revert to previous state.",
                        title) == platform::IDYES)
        ExecuteApplication("Notepad.exe", ("\"" + outcome.errorFile + "\"").c_str(), 1);
      return false;
    }
    int quality = record.quality;
    // Runs on the same connection, so it sees the plates and qualities written above although they
    // are not yet committed. Passing the present quality lets an active set stay active.
    if (!ComputePlateSetQuality(db, context.customerDatabase, context.customerId, record.id, record.designId,
                                context.designPlateCount, record.quality, quality, error)) {
      db.Rollback();
      positions = before;
      shared::Warning("ERROR: Unable to Get Quality of the Production Plates for Plate Set " + record.barcode + " -- " +
                          error + " ",
                      title);
      return false;
    }
    // A design without positions gives -1, and the set then keeps the quality it had.
    if (quality >= 0) record.quality = quality;
    if (!UpdatePlateSet(db, record.name, record.quality, record.notes, record.designId, record.type, record.id,
                        context.customerId, error) ||
        !db.CommitTrans()) {
      // A failed update has already filled error; it is still empty only when the commit failed,
      // and then the connection's message is used.
      if (error.empty()) error = "ERROR: " + db.LastException().m_strError;
      db.Rollback();
      positions = before;
      log.Write(gathrin::kErrFile, error.c_str());
      shared::Warning(error, title);
      return false;
    }
    return true;
  } catch (const gathrin::CImportFileException& e) {
    failure("ERROR: ImportFileException - " + e.GetString() + " for PlateSet " + record.barcode + " at Line " +
            Str(line));
  } catch (...) {
    failure("ERROR: Miscellaneous Exception - for PlateSet " + record.barcode + " at Line " + Str(line));
  }
  return false;
}

}  // namespace receiving
