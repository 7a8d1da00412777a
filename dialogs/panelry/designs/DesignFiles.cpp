// The design record's database work: load, the name and plate-type rules of
// a save, the design-plate and gene-layout readers and writers, and the copy
// of design genes onto batch plates. Every number read from a file reaches
// SQL as an integer, every name through the quote-doubling helpers.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataimport/Gathrin.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/designs/Designs.h"
#include "dialogs/panelry/genes/Genes.h"
#include "launch/Launch.h"

namespace panelry {
namespace {

using records::Trimmed;

constexpr const char* kCaption = "Kiv Design Info";
// Load reads this table's time stamp for the design and CheckStamp checks against it, so both must
// name the same table.
constexpr const char* kStats = "tblKivDesignStats";

// Formats in two passes: the first measures, the second writes into a string of that size. The
// arguments go through C varargs, so a std::string has to be passed as c_str() and each type must
// match its conversion, as 0L does for %ld. A format that fails to measure gives an empty string.
template <typename... Args>
std::string Fmt(const char* format, Args... args) {
  const int size = std::snprintf(nullptr, 0, format, args...);
  std::string out(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  // The size passed counts the closing null, which lands on the terminator the string already
  // keeps just past its last character.
  std::snprintf(out.data(), out.size() + 1, format, args...);
  return out;
}

// Statements here write &1 where the database name belongs; they have to pass through this before
// they are run.
std::string Sql(const std::string& text) {
  return shared::FormatSQL(text, Config().database);
}

std::string DriverText(const shared::CDatabase& db) {
  return db.LastException().m_strError;
}

// A whole decimal integer (blanks around it allowed); false for anything else.
bool ParseInt(const std::string& text, int& value) {
  // value is written only on success, so a caller's default survives a failure. The whole text
  // must be consumed: "12" and " 12 " give 12, while "12a" and a blank are refused. The range is
  // symmetric, so -2147483648 is refused as well.
  const std::string t = Trimmed(text);
  if (t.empty()) return false;
  char* end = nullptr;
  const long v = std::strtol(t.c_str(), &end, 10);
  if (*end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  value = static_cast<int>(v);
  return true;
}

// For values where a blank or a non-number may count as 0. Where 0 must differ from bad input, as
// with the clone count of a plate file, ParseInt is called directly.
int IntOf(const std::string& text) {
  int value = 0;
  return ParseInt(text, value) ? value : 0;
}

// The reader gives "NULL" for a field the line does not carry.
std::string FieldText(gathrin::CImportFile& reader, int index) {
  // Turning the marker into an empty string lets the importers catch an absent field and a blank
  // one with the same test.
  std::string value = reader.GetValue(index);
  return value == "NULL" ? std::string() : value;
}

// The first column of every row of a query, keyed by column 0 (both as text).
std::map<std::string, std::string> NameMap(shared::CDatabase& db, const std::string& table) {
  std::map<std::string, std::string> names;
  shared::CRecordset rs(&db);
  // A query that does not open returns the empty map. Callers look ids up with find, so an absent
  // id comes out as a blank name.
  if (!rs.Open(shared::CRecordset::forwardOnly, Sql("SELECT NumericID, Name FROM &1." + table),
               shared::CRecordset::readOnly))
    return names;
  while (!rs.IsEOF()) {
    std::string id, name;
    rs.GetFieldValue(short{0}, id);
    rs.GetFieldValue(short{1}, name);
    // Both sides are trimmed because the export looks up ids it has trimmed itself; padding left
    // on a key would make the look-up miss.
    names[Trimmed(id)] = Trimmed(name);
    if (!rs.MoveNext()) break;
  }
  return names;
}

// An import given up: its transaction rolled back, its connection closed and
// the reason shown and logged (when the log could be opened).
bool Abandon(shared::CDatabase& db, CProgressDlg& progress, gathrin::CImportLog* log, const std::string& text) {
  // The rollback needs the open connection, so it comes before the close. The result is false in
  // each case, so an importer can return this call directly.
  db.Rollback();
  db.Close();
  progress.Close();
  if (log) log->Write(gathrin::kErrFile, text.c_str());
  shared::Error(text, kCaption);
  return false;
}

// An import refused for want of a file name: its transaction rolled back and
// its connection closed before the warning.
bool RefuseBlankFile(shared::CDatabase& db, const std::string& text) {
  // This runs before the importer has created its progress window or log, which is why it takes
  // neither.
  db.Rollback();
  db.Close();
  shared::Warning(text, kCaption);
  return false;
}

// Called from a catch block: abandons the import for the exception being
// handled; `unexpected` names one that is not the reader's own.
bool AbandonForException(shared::CDatabase& db, CProgressDlg& progress, gathrin::CImportLog* log, int designId,
                         int line, const char* unexpected) {
  // The bare throw raises the exception now being handled again so that it can be sorted by type
  // here. Outside a catch block there would be nothing to rethrow and the program would terminate.
  try {
    throw;
  } catch (const gathrin::CImportFileException& e) {
    return Abandon(
        db, progress, log,
        Fmt("ERROR: ImportFileException - %s for DesignID %d at Line %d", e.GetString().c_str(), designId, line));
  } catch (...) {
    return Abandon(db, progress, log,
                   Fmt("ERROR: %s Exception - for DesignID %d at Line %d", unexpected, designId, line));
  }
}

// Opens a tab-separated import file at its header; the names of its columns.
std::vector<std::string> ReadTabHeader(gathrin::CImportFile& reader) {
  // The delimiter has to be set before the header is loaded, because the column names are split by
  // it.
  reader.SetDelimiter('\t');
  reader.LoadHeader();
  std::vector<std::string> names;
  reader.GetFieldNames(names);
  return names;
}

// The gene of a layout's clone in geneId (0 when there is none), read on the
// reading's own connection, inside its transaction, by the statement and with
// the reasons of the gene record's look-up; false, with the reason in error,
// when the clone's values are invalid or the read failed.
bool FindGene(shared::CDatabase& db, const std::string& cloneId, const std::string& cloneSrcId, long& geneId,
              std::string& error) {
  // Cleared first, so that each early return leaves 0. A true result with 0 means the query ran
  // and found no gene, while false comes with a reason in error.
  geneId = 0;
  // The clone source id goes into the statement unquoted: only a number does.
  if (cloneId.empty() || cloneSrcId.empty() || !records::IsIdNumber(cloneSrcId, true)) {
    error = "VerifyGeneExists::Invalid CloneID/CloneSrcID ";
    return false;
  }
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               Sql("SELECT numericid FROM &1.tblGene WHERE CloneID = " + shared::TickDelimString(cloneId) +
                   "AND CloneSrcID = " + Trimmed(cloneSrcId)),
               shared::CRecordset::readOnly)) {
    error = rs.LastException().IsSet() ? "VerifyGeneExists::Database Error: " + rs.LastException().m_strError
                                       : "VerifyGeneExists::Query Failed ";
    return false;
  }
  if (!rs.IsEOF()) {
    std::string id;
    rs.GetFieldValue(short{0}, id);
    geneId = std::strtol(id.c_str(), nullptr, 10);
  }
  return true;
}

}  // namespace

// Splits the connect string at semicolons outside braces and joins the parts again without those
// keyed PWD or PASSWORD, in either case of letters. "DSN=a;PWD={x;y};UID=b" becomes "DSN=a;UID=b":
// the semicolon inside the braces does not end the password part, so no tail of it is left behind.
std::string ConnectStringForDisplay(const std::string& connect) {
  std::string out;
  std::size_t start = 0;
  while (start < connect.size()) {
    // A braced value may hold ';' ("}}" is a brace inside it).
    std::size_t end = start;
    while (end < connect.size() && connect[end] != ';') {
      if (connect[end] == '{') {
        ++end;
        // Steps over a doubled "}}" as a pair and stops at a single closing brace or one that ends
        // the text. In "{a}}b}" the pair after a is skipped and the last brace closes the value.
        while (end < connect.size() && !(connect[end] == '}' && (end + 1 >= connect.size() || connect[end + 1] != '}')))
          end += connect[end] == '}' ? 2 : 1;
      }
      ++end;
    }
    // An unclosed brace runs the inner loop to the end of the text and the increment after it goes
    // one past, so end is brought back before it is used to cut the part.
    end = std::min(end, connect.size());
    const std::string part = connect.substr(start, end - start);
    // A part without "=" is its own key, since find then returns npos and substr takes the whole
    // part. The cast to unsigned char below is needed because toupper is undefined for negative
    // values.
    std::string key = part.substr(0, part.find('='));
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Empty parts are dropped too, so "a=1;;b=2" is shown as "a=1;b=2".
    if (!part.empty() && key != "PWD" && key != "PASSWORD") out += (out.empty() ? "" : ";") + part;
    start = end + 1;
  }
  return out;
}

// The connect string goes through the filter above, because the raw one may carry a password that
// must not appear on screen.
void ShowConnectFailure() {
  shared::Error(
      "ERROR: Unable to Open Database using ConnectString '" + ConnectStringForDisplay(Config().connect) + "' ",
      kCaption);
}

// Fills the record from its row; false when the connection, the query or the row is missing. No
// member is assigned before the row is known to exist, so those failures leave the record as it
// was. The time stamp is fetched last and is the one CheckStamp later passes on.
bool CKivDesign::Load(int designId) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) return false;
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly,
               Sql("SELECT NumericID, Barcode, Name, ShortName, Description, KivDesignTypeID, RowsperSubArray, "
                   "ColsperSubArray, NumTips, PrintsperWell, NumElements, Status, PlateTypeID FROM &1.tblKivDesign "
                   "WHERE NumericID = " +
                   std::to_string(designId)),
               shared::CRecordset::readOnly) ||
      rs.IsEOF())
    return false;
  // Columns are addressed by their place in the SELECT list, where 0 is the id that is already
  // known. A change to the order of that list must be carried into the numbers below.
  auto text = [&rs](short column) {
    std::string value;
    rs.GetFieldValue(column, value);
    return Trimmed(value);
  };
  DesignID = designId;
  Barcode = text(1);
  Name = text(2);
  ShortName = text(3);
  Description = text(4);
  DesignTypeID = IntOf(text(5));
  // The sub-array sizes stay text so that a blank remains distinct from 0; WriteDesign turns a
  // blank back into NULL.
  RowsPerSubArray = text(6);
  ColsPerSubArray = text(7);
  NumTips = text(8);
  PrintsPerWell = IntOf(text(9));
  NumElements = text(10);
  // No status shows as "Pending Review", as the status names read it.
  StatusIndex = text(11).empty() ? 1 : IntOf(text(11)) + 1;
  PlateTypeID = IntOf(text(12));
  db.Close();
  ledgerin::GetTimestamp(Config().database, kStats, std::to_string(designId), Timestamp);
  return true;
}

// Sets PlateTypeID to the plate type that bears the design's name, creating that type when there
// is none. It works on connections of its own, not in a caller's transaction, so a later rollback
// there does not remove a type created here. A blank name returns true and leaves PlateTypeID
// alone.
bool CKivDesign::EnsurePlateType() {
  if (Trimmed(Name).empty()) return true;
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    shared::Error("Error: " + DriverText(db), kCaption);
    return false;
  }
  std::string id;
  if (!QueryScalarString(db, Sql("SELECT NumericID FROM &1.tblPlateType WHERE Name = " + shared::TickDelimString(Name)),
                         id)) {
    shared::Error("Error: " + DriverText(db), kCaption);
    return false;
  }
  db.Close();
  // The query succeeded, so a blank id here means that no type has this name yet.
  if (!Trimmed(id).empty()) {
    PlateTypeID = IntOf(id);
    return true;
  }
  const long created = CreateTypeRecord(Config().database, "NumPlateTypes", "tblPlateType", Trimmed(Name), nullptr);
  // An id of 0 reports that the type was not created. PlateTypeID is cleared with it, and
  // WriteDesign refuses to save a design whose PlateTypeID is 0.
  if (created == 0) {
    PlateTypeID = 0;
    return false;
  }
  PlateTypeID = static_cast<int>(created);
  return true;
}

// True when no other design uses this name or this short name. The record's own row is excluded by
// its id, so an unchanged design passes its own check. A query that fails counts as a clash, and
// the driver's text is added to reason.
bool CKivDesign::CheckNames(shared::CDatabase& db, std::string& reason) {
  const std::string name = shared::TickDelimString(Name), shortName = shared::TickDelimString(ShortName);
  // TickDelimString gives the bare word NULL for a missing text, while a real name comes back in
  // quotes. With either name missing there is no comparison and the check passes.
  if (name == "NULL" || shortName == "NULL") return true;
  const std::string query = Sql("SELECT NumericID FROM &1.tblKIVDesign WHERE (Name = " + name +
                                " OR ShortName = " + shortName + ") AND NumericID <> " + std::to_string(DesignID));
  shared::CRecordset rs(&db);
  std::string queryError;
  if (!rs.Open(shared::CRecordset::forwardOnly, query, shared::CRecordset::readOnly))
    queryError = rs.LastException().IsSet() ? "Error: " + rs.LastException().m_strError + " \n Details: Query " + query
                                            : "ERROR: Unable to Open Recordset using Query : \n" + query;
  if (queryError.empty() && rs.IsEOF()) return true;
  reason =
      "ERROR: A Design Already exists with the same name or short name or there was a Database Error. \n " + queryError;
  return false;
}

// Saves the record with an UPDATE on the caller's connection, so the design row must exist already
// and the commit is left to the caller. The plate type has to be settled beforehand with
// EnsurePlateType, since an id of 0 is refused. Names are checked again here, whatever the caller
// checked earlier.
bool CKivDesign::WriteDesign(shared::CDatabase& db, std::string& reason) {
  if (!CheckNames(db, reason)) return false;
  const std::string name = shared::TickDelimString(Name), shortName = shared::TickDelimString(ShortName);
  if (PlateTypeID == 0) {
    reason = "ERROR: Unable to INSERT/UPDATE the KIV Design ";
    return false;
  }
  std::string tipRows, tipCols;
  // A tip count for which no layout is found is stored with 0 tip rows and 0 tip columns; the save
  // still goes on.
  if (GetTipLayoutStrings(Trimmed(NumTips), tipRows, tipCols) != 1) tipRows = tipCols = "0";
  // A blank becomes NULL and other text goes through IntOf, so " 12 " is written as 12 and text
  // that is no number as 0.
  auto orNull = [](const std::string& text) {
    const std::string t = Trimmed(text);
    return t.empty() ? std::string("NULL") : std::to_string(IntOf(t));
  };
  const std::string statement =
      Sql("UPDATE &1.tblKivDesign SET Name = " + name + ", ShortName = " + shortName +
          ", NumTips = " + std::to_string(IntOf(NumTips)) + ", RowsperSubArray = " + orNull(RowsPerSubArray) +
          ", ColsperSubArray = " + orNull(ColsPerSubArray) + ", PrintsperWell = " + std::to_string(PrintsPerWell) +
          ", TipRows = " + std::to_string(IntOf(tipRows)) + ", TipCols = " + std::to_string(IntOf(tipCols)) +
          ", Description = " + shared::TickDelimString(Description) +
          ", KivDesignTypeID = " + std::to_string(DesignTypeID) + ", RowsOfArrays = 1, ColsOfArrays = 1, Status = " +
          (StatusIndex == 0 ? std::string("NULL") : std::to_string(StatusIndex - 1)) +
          ", PlateTypeID = " + std::to_string(PlateTypeID) + " WHERE NumericID = " + std::to_string(DesignID));
  if (!db.ExecuteSQL(statement)) {
    reason = "ERROR: Unable to INSERT/UPDATE the KIV Design \n Details: Query was - " + statement +
             " Error Description: " + DriverText(db);
    return false;
  }
  return true;
}

// The stamp taken by Load and the caller's connection go to the shared check, and its result is
// returned unchanged. The new stamp comes out in fresh.
int CKivDesign::CheckStamp(shared::CDatabase& db, ledgerin::CTimestamp& fresh) {
  const int result =
      records::CheckUpdateStamp(db, Config().database, kStats, std::to_string(DesignID), Timestamp, fresh,
                                "Update TimeStamp failed, Check table tblKivDesignStats", kCaption);
  return result;
}

// Location of a well printed with four tips, with plate, row, column and result all counted from
// 0. Each tip fills its own block of rows * cols places. With a 4 x 6 sub-array, plate 0, row 1,
// column 3 gives tip 3 and visit 1, so 3 * 24 + 1 = 73. The well in row 7, column 11 gives tip 3
// and visit 23, hence 95, the last of the 96 places. Sizes that are not positive give a warning
// and -1.
int CKivDesign::ComputeElementLocation(int plate, int row, int column) const {
  const int tips = IntOf(NumTips), rows = IntOf(RowsPerSubArray), cols = IntOf(ColsPerSubArray);
  if (tips <= 0 || cols <= 0) {
    shared::Warning("Num of Tips should be > 0 , Num of Cols per SubArray should be > 0", kCaption);
    return -1;
  }
  // Rows are numbered on through the plates, eight to a plate, so row 0 of plate 1 is row 8.
  const int g = row + 8 * plate;
  // The parities of row and column choose the tip, so the four wells of any 2 x 2 square starting
  // at an even row and column belong to four different tips.
  const int tip = (g % 2) * 2 + column % 2;
  // Each pair of rows holds six such squares, so a plate adds 24 visits per tip. The sub-array
  // needs at least that many places per plate, or the blocks of two tips would overlap.
  const int visit = (g / 2) * 6 + column / 2;
  return tip * rows * cols + visit;
}

// Takes a plate index counted from 1 but rows and columns counted from 0, and returns a location
// counted from 1. For tip counts other than 4 the wells simply run row by row through the plates:
// plate 2, row 1, column 0 gives 96 + 12 + 0 + 1 = 109.
int CKivDesign::ElementLocation(int plateIndex, int row, int column) const {
  if (Trimmed(NumTips) == "4") return ComputeElementLocation(plateIndex - 1, row, column) + 1;
  return 96 * (plateIndex - 1) + row * 12 + column + 1;
}

// Looks a plate up by lot number and source. False has two meanings that callers must tell apart:
// with an empty error there is no such plate, with a filled one the query failed.
bool CKivDesign::FindDesignPlate(shared::CDatabase& db, const std::string& lotNo, const std::string& lotSource,
                                 int& plateId, std::string& error) {
  plateId = 0;
  error.clear();
  // PreProcess changes its argument in place, so it works on a copy and the caller's lot number
  // stays as read.
  std::string lot = lotNo;
  shared::PreProcess(lot);
  const std::string query = Sql("SELECT NumericID FROM &1.tblKivDesignPlate KivDesignPlate WHERE LotNo = '" + lot +
                                "' AND PlateSrcID = " + std::to_string(IntOf(lotSource)));
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, query, shared::CRecordset::readOnly)) {
    error = rs.LastException().IsSet() ? "Error: " + rs.LastException().m_strError + "\n Query was " + query
                                       : "ERROR: Unable to Open Recordset using Query :\n" + query;
    return false;
  }
  if (rs.IsEOF()) return false;
  std::string id;
  rs.GetFieldValue(short{0}, id);
  plateId = IntOf(id);
  return true;
}

// Adds one plate to the design inside the caller's transaction. A plate that already exists under
// the same lot and source is reused: its plate and well rows stay as they are, and only the link
// to this design and the 96 element rows are written. A new plate also gets its own row and 96
// well rows.
bool CKivDesign::InsertDesignPlate(shared::CDatabase& db, int plateIndex, const PlateEntry& plate, std::string& error) {
  int plateId = 0;
  const bool found = FindDesignPlate(db, plate.lotNo, plate.lotSource, plateId, error);
  // A failed look-up must not pass for a missing plate, or a second plate with the same lot and
  // source could be inserted.
  if (!found && !error.empty()) return false;
  auto run = [&](const std::string& statement) {
    if (db.ExecuteSQL(statement)) return true;
    error = "Error: " + DriverText(db) + "\n PlateIndex : " + std::to_string(plateIndex) + " Lot No: " + plate.lotNo +
            "\n Query was " + statement;
    return false;
  };
  if (!found) {
    // The id is drawn on this same connection, so the counter row is taken within the import's
    // transaction.
    plateId = static_cast<int>(ledgerin::GetNextIndex(db.hdbc(), "NumKivDesignPlates", 1, Config().database));
    if (plateId == 0) {
      error = "ERROR: Unable to RETRIEVE a new Index for the new DesignPlate";
      return false;
    }
    std::string lot = plate.lotNo;
    shared::PreProcess(lot);
    if (!run(Sql(
            Fmt("INSERT INTO &1.tblKivDesignPlate(NumericID, LotNo, PlateSrcID, Class, NumWells, NumClones, "
                "Tag) values(%d,'",
                plateId) +
            lot +
            Fmt("',%d,%d,%d,%d,%ld) ", IntOf(plate.lotSource), plate.plateClass, plate.numWells, plate.numClones, 0L))))
      return false;
  }
  if (!run(Sql(Fmt("INSERT INTO &1.tblKivDesignDtls(DesignID, PlateIndex, GDPlateID,Tag) values(%d,%d,%d,%ld) ",
                   DesignID, plateIndex, plateId, 0L))))
    return false;
  for (int column = 0; column < 12; ++column) {
    for (int row = 0; row < 8; ++row) {
      // Wells are numbered row by row from 1, whatever the order of the loops: row 1, column 0 is
      // well 13, stored as row 'B' and column 1. ImportGeneLayout computes the same number from
      // the letter and column in its file.
      const int wellId = row * 12 + column + 1;
      if (!found && !run(Sql(Fmt("INSERT INTO &1.tblKivDesignWell(GDPlateID, GDWellID, PlateRow,PlateCol,Tag) "
                                 "values(%d,%d,'%c',%d,%ld) ",
                                 plateId, wellId, 'A' + row, column + 1, 0L))))
        return false;
      const int location = ElementLocation(plateIndex, row, column);
      if (!run(Sql(Fmt("INSERT INTO &1.tblKivDesignElements(DesignID, Location, GDPlateID,GDWellID, PlateIndex,Tag) "
                       "values(%d,%d,%d,%d,%d,%ld) ",
                       DesignID, location, plateId, wellId, plateIndex, 0L))))
        return false;
    }
  }
  return true;
}

// Writes the plates in ascending order of their index and stops at the first failure, leaving the
// rollback to the caller. NumDesignPlates must already hold the new count, as the progress is
// scaled by it.
bool CKivDesign::CreateDesignPlates(shared::CDatabase& db, const std::map<int, PlateEntry>& plates,
                                    std::string& error) {
  CProgressDlg progress(NumDesignPlates, parent_);
  progress.SetCaption("Creating Design Plates, Wells, Elements ...");
  // Percent per plate, rounded: 3 plates give 33. The max keeps a count of 0 from dividing by
  // zero.
  const int step = static_cast<int>(std::lround(100.0 / std::max(1, NumDesignPlates)));
  for (const auto& [index, plate] : plates) {
    progress.SetMessage(Fmt("Currently Processing PlateIndex %d ", index));
    progress.Advance(step);
    if (!InsertDesignPlate(db, index, plate, error)) return false;
  }
  progress.Close();
  return true;
}

// Removes the design's elements and its links to plates, but not the plates or their wells. Other
// designs may refer to those, and a new import finds them again by lot and source.
bool CKivDesign::DeleteDesignLayout(shared::CDatabase& db, std::string& error) {
  const std::string elements = Sql(Fmt("DELETE FROM &1.tblKIVDesignElements WHERE DesignID = %d ", DesignID));
  if (!db.ExecuteSQL(elements)) {
    error = "ERROR: Unable to DELETE old entries for the Design Elements - \n Details: Query was - " + elements +
            " Error Description: " + DriverText(db);
    return false;
  }
  const std::string details = Sql(Fmt("DELETE FROM &1.tblKIVDesignDtls WHERE DesignID = %d ", DesignID));
  if (!db.ExecuteSQL(details)) {
    error = "ERROR: Unable to DELETE old entries for the DesignDtls - \n Details: Query was - " + details +
            " Error Description: " + DriverText(db);
    return false;
  }
  return true;
}

// Counts the element rows in the table itself, so it has to run after the plates are created and
// on the same connection, where the uncommitted rows are visible.
bool CKivDesign::UpdateElementCount(shared::CDatabase& db, std::string& error) {
  const std::string statement = Sql(
      Fmt("UPDATE &1.tblKIVDesign SET NumElements = (select count(*) from &1.tblKivDesignElements where DesignID = %d) "
          "where NumericID = %d ",
          DesignID, DesignID));
  if (db.ExecuteSQL(statement)) return true;
  error = "ERROR: Unable to UPDATE NumElements  - \n Details: Query was - " + statement +
          " Error Description: " + DriverText(db);
  return false;
}

// The transaction is ended before the question is put, so that no locks are held while the user
// decides. The path is quoted because it may contain blanks.
void CKivDesign::FailedImport(shared::CDatabase& db, const std::string& errFile) {
  db.Rollback();
  db.Close();
  if (shared::YesNo("ERROR : Data Errors were found in Input File. \n Do you want to see the Error Log file " + errFile,
                    kCaption) == platform::IDYES)
    ExecuteApplication("Notepad.exe", ("\"" + errFile + "\"").c_str(), 1);
}

// Reads and checks the whole file first, then replaces the design's layout: delete the old rows,
// settle the sub-array size, names and plate type, create the plates, save the record and count
// the elements. On success the transaction is still open and the caller must commit it. On failure
// it has been rolled back and the connection closed.
bool CKivDesign::ImportDesignPlates(shared::CDatabase& db, const std::string& file) {
  if (file.empty()) return RefuseBlankFile(db, "Design Plate FileName cannot be blank");
  CProgressDlg progress(NumDesignPlates, parent_);
  progress.SetCaption("Importing Design Plate File");
  std::map<int, PlateEntry> plates;
  int line = 0;
  std::string errFile;
  std::unique_ptr<gathrin::CImportLog> log;
  bool failed = false;
  try {
    log = std::make_unique<gathrin::CImportLog>(file.c_str());
    errFile = log->GetErrFileName();
    // Notes a fault and lets the reading go on, so that one run can log several bad lines. Once
    // failed is set, nothing more is written to the database.
    auto record = [&](const std::string& text) {
      log->Write(gathrin::kErrFile, text.c_str());
      failed = true;
    };
    gathrin::CImportFile reader(file.c_str(), Config().connect.c_str(), 1, 0);
    const std::vector<std::string> names = ReadTabHeader(reader);
    // The file names the plate source in column 2; with this look-up the reader delivers its
    // NumericID instead, which is what the plate row stores.
    reader.SetFieldLookup(2, "NumericID", "Name", "tblKivDesignPlateSource", Config().database, 1);
    const int step = static_cast<int>(std::lround(100.0 / std::max(1, NumDesignPlates)));
    int elements = 0, count = 0;
    reader.MoveFirst();
    while (reader.MoveNext()) {
      ++line;
      std::string v[6];
      for (int i = 0; i < 6; ++i) {
        v[i] = FieldText(reader, i);
        if (Trimmed(v[i]).empty())
          record(
              Fmt("Error Line %d: Data Value for %s is blank", line + 1, names[static_cast<std::size_t>(i)].c_str()));
      }
      const int index = IntOf(v[0]);
      progress.SetMessage(Fmt("Currently Processing Plate %d ", index));
      progress.Advance(step);
      PlateEntry plate;
      plate.plateClass = IntOf(v[3]);
      int numClones = 0;
      // The checks form one chain, so a line reports at most one fault beyond its blanks. A line
      // with a blank field can still reach the map, but it has already set failed and the map is
      // then not used.
      if (plate.plateClass != 0 && plate.plateClass != 1) {
        record(Fmt("Error Line %d: Data for %s : \n Class can have only values of 0 or 1", line + 1, names[3].c_str()));
      } else if (Trimmed(v[4]) != "96") {
        record(Fmt("Error Line %d: Data for %s : \n Currently only NumWells = %d for NumTips = %s is supported ",
                   line + 1, names[4].c_str(), 96, NumTips.c_str()));
      } else if (!ParseInt(v[5], numClones) || numClones > 96 || numClones < 0) {
        record(
            Fmt("Error Line %d: Data for %s : \n Max NumClones should be <= %d on a Plate \n Also %s should be <= %s ",
                line + 1, names[5].c_str(), 96, names[5].c_str(), names[4].c_str()));
      } else if (plates.count(index)) {
        record(Fmt("Error Line %d: Duplicate data found for Plate %d .", line + 1, index));
      } else {
        plate.lotNo = v[1];
        plate.lotSource = Trimmed(v[2]);
        plate.numWells = 96;
        plate.numClones = numClones;
        plates[index] = plate;
        elements += 96;
        ++count;
      }
    }
    progress.SetMessage("Deleting Old KivDesign Db Entries ..");
    std::string error;
    // The old layout goes only once the whole file has passed its checks.
    if (!failed && !DeleteDesignLayout(db, error))
      record(Fmt("ERROR: DesignID %d - Description %s ", DesignID, error.c_str()));
    progress.Close();
    // These members are set for a rejected file as well; the rollback restores the database, not
    // the record. CreateDesignPlates needs the count.
    NumElements = std::to_string(elements);
    NumDesignPlates = count;
    if (!failed) {
      int tips = IntOf(NumTips), wells = WellsPerPlate, rows = 0, cols = 0;
      if (!ComputeSubarrayDimensions(&count, &tips, &wells, &rows, &cols)) {
        record(
            Fmt("ERROR: Calculated Values based on Num of Plates and Num of Tips is different \n from user Values for "
                "RowsPerSubArray %s and ColsPerSubArray %s",
                RowsPerSubArray.c_str(), ColsPerSubArray.c_str()));
      } else {
        const long user = static_cast<long>(IntOf(RowsPerSubArray)) * IntOf(ColsPerSubArray);
        // Only the number of places is compared, not the shape. If 8 x 6 is computed, a user's 6 x
        // 8 also holds 48 and is kept, while 4 x 6 holds 24 and is too small. Blank sizes count as
        // 0 and are replaced without asking; otherwise the user is asked, and a refusal gives up
        // the import.
        if (user < static_cast<long>(rows) * cols) {
          if (!Trimmed(RowsPerSubArray).empty() && !Trimmed(ColsPerSubArray).empty() &&
              shared::YesNo(Fmt("KIV geometry is not optimal.\n\nArrabel computes %d x %d\nUser requested %s x "
                                "%s\nDo you wish to Apply these new Values?",
                                rows, cols, Trimmed(RowsPerSubArray).c_str(), Trimmed(ColsPerSubArray).c_str()),
                            kCaption) != platform::IDYES)
            failed = true;
          if (!failed) {
            // Must be set before the plates are created, because ElementLocation reads both sizes
            // for four tips.
            RowsPerSubArray = std::to_string(rows);
            ColsPerSubArray = std::to_string(cols);
          }
        }
        // The plate type is settled before the plates take ids from the
        // counter row: its creation runs on another connection, which would
        // wait for that row until the time-out.
        if (!failed && (!CheckNames(db, error) || !EnsurePlateType()))
          record(
              Fmt("ERROR: DesignID %d - Description %s ", DesignID, "ERROR: Unable to INSERT/UPDATE the KIV Design "));
        if (!failed && !CreateDesignPlates(db, plates, error))
          record(Fmt("ERROR: DesignID %d - Description %s ", DesignID, error.c_str()));
      }
    }
    plates.clear();
    if (!failed) {
      if (!WriteDesign(db, error) || !UpdateElementCount(db, error))
        record(Fmt("ERROR: DesignID %d - Description %s ", DesignID, error.c_str()));
    }
    // Returns with the transaction open, for the caller to commit together with its other work.
    if (!failed) return true;
  } catch (...) {
    // log is still null when its own constructor threw, and Abandon then only shows the message.
    return AbandonForException(db, progress, log.get(), DesignID, line, "Unknown");
  }
  // The log is released before FailedImport offers to open its file.
  log.reset();
  progress.Close();
  FailedImport(db, errFile);
  return false;
}

// Writes gene and element type to the collected wells, in the order of the map's keys: by plate,
// then by well. The rows belong to the design plate, so designs that share the plate share these
// genes.
bool CKivDesign::UpdateDesignWells(shared::CDatabase& db, const std::map<long, WellEntry>& wells, std::string& error) {
  CProgressDlg progress(100, parent_);
  progress.SetCaption("Importing Kiv Design -- Genes File");
  progress.SetMessage("Updating Design Wells... ");
  std::size_t done = 0;
  int shown = 0;
  for (const auto& [key, well] : wells) {
    // A blank gene id becomes NULL, a well without a gene, while "0" is stored as an explicit 0.
    const std::string gene = well.geneId.empty() ? std::string("NULL") : std::to_string(IntOf(well.geneId));
    const std::string statement =
        Sql("UPDATE &1.tblKivDesignWell set GeneID = " + gene +
            Fmt(", Class = %d WHERE GDPlateID = %d AND GDWellID = %d", well.elementType, well.plateId, well.wellId));
    if (!db.ExecuteSQL(statement)) {
      error = "Error: " + DriverText(db) + " \n Details: Query:  " + statement;
      return false;
    }
    // Whole percent, moved on only when it grows: with 250 wells the first step comes at the
    // third, 300 / 250 = 1. An empty map never enters the loop, so there is no division by zero.
    const int percent = static_cast<int>(++done * 100 / wells.size());
    if (percent > shown) {
      progress.Advance(percent - shown);
      shown = percent;
    }
  }
  progress.Close();
  return true;
}

// Collects the wells of the file in memory, checking each line against genes and plates in the
// database, and updates them only when no line failed. The plates must exist already, since none
// are created here. As with the plate import, success leaves the transaction open, and failure
// rolls back and closes the connection.
bool CKivDesign::ImportGeneLayout(shared::CDatabase& db, const std::string& file) {
  if (file.empty()) return RefuseBlankFile(db, "Design Genes FileName cannot be blank");
  CProgressDlg progress(NumDesignPlates, parent_);
  progress.SetCaption("Importing Kiv Design -- Genes File");
  std::map<long, WellEntry> wells;
  int line = 0;
  std::string errFile;
  std::unique_ptr<gathrin::CImportLog> log;
  // failed holds for the whole file; lineFailed is cleared for each line, so one bad line does not
  // stop the next from being looked up.
  bool failed = false, lineFailed = false;
  try {
    log = std::make_unique<gathrin::CImportLog>(file.c_str());
    errFile = log->GetErrFileName();
    auto record = [&](const std::string& text) {
      log->Write(gathrin::kErrFile, text.c_str());
      failed = lineFailed = true;
    };
    gathrin::CImportFile reader(file.c_str(), Config().connect.c_str(), 1, 0);
    const std::vector<std::string> names = ReadTabHeader(reader);
    reader.SetFieldLookup(1, "NumericID", "Name", "tblKivDesignPlateSource", Config().database, 1);
    reader.SetFieldLookup(5, "NumericID", "Name", "tblCloneSource", Config().database, 1);
    // A layout of six columns has no element types: all standard elements.
    const bool withTypes = reader.GetFieldCount() >= 7;
    const int step = static_cast<int>(std::lround(100.0 / std::max(1, NumDesignPlates)));
    auto nameOf = [&names](int i) {
      return i < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(i)] : std::string();
    };
    reader.MoveFirst();
    while (reader.MoveNext()) {
      ++line;
      lineFailed = false;
      std::string v[7];
      // Without a type column the seventh value is preset to "0", so that it passes the test for
      // blanks below.
      for (int i = 0; i < 7; ++i) v[i] = i < 6 || withTypes ? Trimmed(FieldText(reader, i)) : std::string("0");
      // The source name as the file has it; v[5] holds the id looked up for it.
      const std::string cloneSourceText = Trimmed(reader.GetLookupKey(5));
      for (int i = 0; i < 7; ++i) {
        if (i == 5) continue;  // read together with the clone id
        if (i == 4) {
          // A clone id and its source belong together: a source without a clone id fails, and so
          // does a clone id without a source id. Both blank is an empty well, and a clone id of
          // "0" needs no source.
          if ((v[4].empty() && !cloneSourceText.empty()) || (!v[4].empty() && v[4] != "0" && v[5].empty()))
            record(Fmt("Error Line %d:Data for (CloneID %s) is invalid. \n CloneID or CloneSrcID cannot be blank.",
                       line + 1, v[4].c_str()));
        } else if (v[i].empty()) {
          record(Fmt("Error Line %d:Data for %s  is blank", line + 1, nameOf(i).c_str()));
        }
      }
      // A row that is not exactly one character becomes '\0', which drives the well number far
      // below 1 and so fails the range check.
      const char rowLetter = v[2].size() == 1 ? v[2][0] : '\0';
      const int column = IntOf(v[3]);
      // Row C, column 5 gives 5 + 2 * 12 = 29, and H12 gives 96. The column needs its own check as
      // well: row B with column 0 would give 12, which looks like a valid well.
      const int wellId = column + (rowLetter - 'A') * 12;
      if (wellId > 96 || wellId < 1 || column < 1 || column > 12) {
        record(
            Fmt("Error Line %d:Data for PlateRow %s PlateCol %d  is Invalid\n There can be only %d Wells on a Design "
                "Plate with NumTips = %s. ",
                line + 1, v[2].c_str(), column, 96, NumTips.c_str()));
        // A position off the plate ends the reading altogether, unlike the other faults, which
        // move on to the next line.
        break;
      }
      // Stays blank for an empty well, "0" for the explicit gene 0, otherwise the id found.
      // UpdateDesignWells relies on the difference.
      std::string geneId;
      if (v[4] == "0") {
        geneId = "0";
      } else if (!v[4].empty() && !lineFailed) {
        long id = 0;
        std::string lookupError;
        if (!FindGene(db, v[4], v[5], id, lookupError) || id == 0) {
          std::string text = Fmt("Error Line %d: Gene doesn't exist in db  -- Data  is invalid \n - CloneID %s ",
                                 line + 1, v[4].c_str());
          if (!lookupError.empty()) text += "Description " + lookupError;
          record(text);
          continue;
        }
        geneId = std::to_string(id);
      }
      // Progress moves on the lines for well A1, so about one step is taken per plate.
      if (wellId == 1) {
        progress.SetMessage(Fmt("Currently Processing Plate Lot: %s ", v[0].c_str()));
        progress.Advance(step);
      }
      int plateId = 0;
      std::string error;
      if (!FindDesignPlate(db, v[0], v[1], plateId, error)) {
        record(
            Fmt("Error Line %d: Plate doesn't Exist in KivDesignPlateSource: Data is invalid \n - LotNo %s "
                "PlateSource %s -- Description %s ",
                line + 1, v[0].c_str(), Trimmed(reader.GetLookupKey(1)).c_str(), error.c_str()));
      } else if (!lineFailed) {
        int elementType = 0;
        // A type that is no number or lies outside 0 to 3 is taken as 0 and does not fail the
        // line.
        if (!ParseInt(v[6], elementType) || elementType < 0 || elementType > 3) elementType = 0;
        // The first line for a well wins.
        wells.emplace(static_cast<long>(plateId - 1) * 96 + wellId, WellEntry{plateId, wellId, geneId, elementType});
      }
    }
    progress.Close();
    if (!failed) {
      std::string error;
      if (!UpdateDesignWells(db, wells, error))
        record(Fmt("Failed to Update the KivDesignWell \n - Description %s ", error.c_str()));
    }
    wells.clear();
    if (!failed) return true;
  } catch (...) {
    return AbandonForException(db, progress, log.get(), DesignID, line, "Unhandled");
  }
  log.reset();
  progress.Close();
  FailedImport(db, errFile);
  return false;
}

// Writes the design's wells in the column order that ImportGeneLayout reads. Rows are gathered in
// memory and written after the last one has arrived, so a read that breaks off leaves no partial
// list of wells.
bool CKivDesign::ExportGeneLayout(const std::string& path) {
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    shared::Error("Cannot Open Kiv Design Gene Export File. " + path, kCaption);
    return false;
  }
  // The seventh column carries the element type and an explicit gene 0 is
  // written as "0", so that the file reads back to the same wells.
  out << "PlateReferenceID\tPlateSource\tPlateRow\tPlateCol\tCloneID\tCloneSource\tClass\n";
  // The outer join on the gene table keeps wells that have no gene. DISTINCT is needed because a
  // plate used at two places in the design would otherwise list its wells twice. GeneID is taken
  // from the well itself so that 0 can be told from NULL.
  const std::string query = Sql(Fmt(
      "SELECT DISTINCT LotNo,GDP.PlateSrcID,PlateRow,PlateCol, Gene.CloneID, Gene.CloneSrcID, GDW.Class, GDW.GeneID "
      "FROM &1.tblKivDesignDtls GDD, &1.tblKivDesignPlate GDP, &1.tblKivDesignWell GDW, &1.tblGene Gene WHERE "
      "DesignID = %d AND GDD.GDPlateID = GDP.Numericid AND GDW.GDPlateID = GDD.GDPlateID AND Gene.Numericid (+)= "
      "GDW.GeneID ORDER BY GDP.PlateSrcID, LotNo, PlateRow ASC, PlateCol ASC ",
      DesignID));
  shared::CDatabase db;
  shared::CRecordset rs(&db);
  if (!db.OpenEx(Config().connect) || !rs.Open(shared::CRecordset::forwardOnly, query, shared::CRecordset::readOnly)) {
    out.close();
    shared::Error("ERROR: Unable to retrieve data using Query : \n " + query, kCaption);
    return false;
  }
  const auto plateSources = NameMap(db, "tblKivDesignPlateSource");
  const auto cloneSources = NameMap(db, "tblCloneSource");
  auto name = [](const std::map<std::string, std::string>& names, const std::string& id) {
    const auto it = names.find(id);
    return it == names.end() ? std::string() : it->second;
  };
  std::string body;
  while (!rs.IsEOF()) {
    std::string v[8];
    for (short i = 0; i < 8; ++i) {
      rs.GetFieldValue(i, v[i]);
      v[i] = Trimmed(v[i]);
    }
    // The import accepts a clone id of "0" without a source, so the source column is left blank
    // for it.
    const std::string cloneId = v[7] == "0" ? std::string("0") : v[4];
    const std::string cloneSource = v[7] == "0" ? std::string() : name(cloneSources, v[5]);
    body += v[0] + "\t" + name(plateSources, v[1]) + "\t" + v[2] + "\t" + v[3] + "\t" + cloneId + "\t" + cloneSource +
            "\t" + (v[6].empty() ? std::string("0") : v[6]) + "\n";
    if (!rs.MoveNext()) break;
  }
  // The loop also ends when a fetch fails; the stored exception tells that from a normal end.
  if (rs.LastException().IsSet()) {
    out.close();
    shared::Error("ERROR: Unable to retrieve data using Query : \n " + query, kCaption);
    return false;
  }
  out << body;
  out.close();
  shared::Info("Kiv Design Gene Data was Successfully Exported to " + path, kCaption);
  return true;
}

// Writes the six columns in the order ImportDesignPlates reads them. NumWells and NumClones are
// counted from the well rows, not taken from the plate row, and count(Gene.Numericid) passes over
// wells whose gene is NULL, so it gives only the filled ones.
bool CKivDesign::ExportDesignPlates(const std::string& path) {
  shared::CDatabase db;
  if (!db.OpenEx(Config().connect)) {
    ShowConnectFailure();
    return false;
  }
  const std::string query = Sql(Fmt(
      "SELECT PlateIndex, LotNo,GDPS.Name as LotSource,GDP.Class, count(GDWellID) as NumWells, count (Gene.Numericid) "
      "as NumClones FROM &1.tblKivDesignDtls GDD, &1.tblKivDesignPlate GDP, &1.tblKivDesignPlateSource GDPS, "
      "&1.tblKivDesignWell GDW, &1.tblGene Gene WHERE DesignID = %d AND GDD.GDPlateID = GDP.Numericid AND "
      "GDPS.Numericid = GDP.PlateSrcID AND GDW.GDPlateID = GDP.NumericID AND Gene.Numericid (+)= GDW.GeneID GROUP BY "
      "PlateIndex, LotNo,GDPS.Name,GDP.Class ORDER BY PlateIndex ASC ",
      DesignID));
  shared::CRecordset rs(&db);
  if (!rs.Open(shared::CRecordset::forwardOnly, query, shared::CRecordset::readOnly)) {
    const bool driver = rs.LastException().IsSet();
    shared::Error(driver ? "Error: " + rs.LastException().m_strError + " \n Details: Query: " + query
                         : "ERROR: Unable to Open Recordset using Query : \n " + query,
                  kCaption);
    return false;
  }
  std::string body;
  while (!rs.IsEOF()) {
    for (short i = 0; i < 6; ++i) {
      std::string value;
      rs.GetFieldValue(i, value);
      body += Trimmed(value) + (i < 5 ? "\t" : "\n");
    }
    if (!rs.MoveNext()) break;
  }
  if (rs.LastException().IsSet()) {
    shared::Error("Error: " + rs.LastException().m_strError + " \n Details: Query: " + query, kCaption);
    return false;
  }
  rs.Close();
  db.Close();
  // The file is opened only when all rows have been read, so a failed query leaves an existing
  // file untouched.
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    shared::Error("Cannot Open Kiv Design Plate Export File. " + path, kCaption);
    return false;
  }
  out << "PlateIndex\tLotNo\tLotSource\tClass\tNumWells\tNumClones\n" << body;
  out.close();
  shared::Info("Kiv Design Plate Data was Successfully Exported to " + path, kCaption);
  return true;
}

// Copies the genes of the design's plates to the wells of batch plates whose batch type uses the
// design, in a transaction of its own. With allBatches set, genes already present are overwritten,
// also by a NULL from the design; without it only wells that have no gene are filled.
bool UpdateBatchWells(int designId, bool allBatches) {
  shared::CDatabase db;
  if (shared::OpenDb(db, Config().connect) != 1) {
    ShowConnectFailure();
    return false;
  }
  // Design plates are matched by lot number among those of source 1 only,
  // the source the plates' reference ids are taken from.
  const std::string statement =
      Sql("UPDATE &1.tblWell SET GeneID = GDW.GeneID FROM &1.tblBatchType BT, &1.tblBatch B, &1.tblBatchDtls BD, "
          "&1.tblPlate Plate, &1.tblWell Well, &1.tblKivDesignPlate GDP, &1.tblKivDesignWell GDW WHERE BT.DesignID = " +
          std::to_string(designId) +
          " AND B.BatchTypeID = BT.Numericid AND BD.BatchID = B.Numericid AND Plate.Numericid = BD.PlateID AND "
          "Well.PlateID = Plate.Numericid AND GDP.PlateSrcID = 1 AND GDP.LotNo = Plate.ReferenceID AND GDW.GDPlateID = "
          "GDP.NumericID AND Well.WellID = GDW.GDWellID " +
          (allBatches ? std::string() : std::string("AND Well.GeneID is NULL ")));
  if (!db.BeginTrans() || !db.ExecuteSQL(statement) || !db.CommitTrans()) {
    // The driver's text is fetched before the rollback and close, which act on the same object and
    // might replace it.
    const std::string text = DriverText(db);
    db.Rollback();
    db.Close();
    shared::Error("Error: " + text + " \n Details: Query: " + statement, kCaption);
    return false;
  }
  db.Close();
  return true;
}

}  // namespace panelry
