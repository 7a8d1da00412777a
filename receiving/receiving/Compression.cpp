// Compression job rows and the compressed plate sets a finished job makes.
// Texts from the job row, the result file and the dialog reach SQL quoted by
// TickDelimString or, for the two numeric edit texts, only once checked as
// numbers; paths from the job row are kept below the server share.

#include "receiving/receiving/Compression.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "common/Ledgerin.h"
#include "platform/core/MessageBox.h"
#include "receiving/receiving/Connections.h"
#include "receiving/receiving/Hybridization.h"
#include "receiving/receiving/PlateSets.h"

namespace receiving {

namespace {

namespace fs = std::filesystem;

// Creates compression jobs, saves their edits, writes the request file that starts one and turns a
// finished result file into new plate sets. A job's number names both its files, so the row is
// inserted before an order can be generated, and the status update later reads the result file
// under that number. Database work runs in a transaction on a connection of its own; the _Db
// helpers that take a connection leave commit and rollback to their caller. Changes are mostly
// built in a copy of the job and handed back once stored, and the job's modified flag decides
// whether a save writes at all.
constexpr const char* kCaption = "Plate Set Compression";
constexpr int kJobTimeout = 300;
// Both folders are stored in the job row without the server's name; ServerShareFile joins them to
// the server path when a file is used.
constexpr const char* kRequestFolder = "\\Arrabel\\Automation\\Compression\\ReadyToCompress\\";
constexpr const char* kResultFolder = "\\Arrabel\\Automation\\Compression\\CompressionComplete\\";

std::string Str(int value) {
  return std::to_string(value);
}

// Reads the connection's last exception, so call it straight after the failed statement and before
// Rollback.
std::string Failure(const std::string& what, const std::string& sql, const shared::CDatabase& db) {
  return what + sql + " Error Description: " + db.LastException().m_strError;
}

// The job's own connection with its long time-out, in a transaction.
bool OpenJobConnection(shared::CDatabase& db, std::string& error) {
  // On failure no transaction has been started, so callers return without a rollback. After true,
  // the caller must end with Commit or Rollback.
  if (!OpenOwnConnection(db)) {
    error = "ERROR: Unable to Open Database using ConnectString '" + ShownConnectString() + "' ";
    return false;
  }
  db.SetQueryTimeout(kJobTimeout);
  db.BeginTrans();
  return true;
}

// Rolls back by itself when the commit fails, after taking the error text, so that a later call on
// the connection can't change what is reported.
bool Commit(shared::CDatabase& db, std::string& error) {
  if (db.CommitTrans()) return true;
  error = "ERROR: " + db.LastException().m_strError;
  db.Rollback();
  return false;
}

// A whole number or a decimal number without sign or exponent: the only
// texts that may stand unquoted in the job's UPDATE.
bool PlainNumber(const std::string& text, bool decimals) {
  if (text.empty()) return false;
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && decimals && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // At least one digit is required: a lone "." is refused, while "5." and ".5" pass.
  return digits;
}

// to_chars ignores the locale, so the decimal sign is a point, as SQL needs: 2.5 gives "2.50". A
// value too long for the buffer gives "0.00".
std::string Fixed2(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  return ec == std::errc() ? std::string(buffer, end) : std::string("0.00");
}

// Month first, 24-hour clock, in the machine's time zone. localtime_r fills the caller's own
// struct, so no static buffer is shared between threads.
std::string LocalTime(std::time_t when) {
  std::tm parts{};
  localtime_r(&when, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%m/%d/%Y %H:%M:%S", &parts);
  return buffer;
}

}  // namespace

// The order of the tests matters: PlainNumber and the length limits come first, so stoi and stod
// can neither throw nor overflow. "04" passes as 4, "005" is refused for its length, and a volume
// of "1.99" is below the range. Blanks around the numbers are ignored.
bool JobNumbersInRange(const std::string& replicates, const std::string& volume, std::string& error) {
  const std::string r = Trimmed(replicates), v = Trimmed(volume);
  if (!PlainNumber(r, false) || r.size() > 2 || std::stoi(r) < 1 || std::stoi(r) > 4) {
    error = "The Number of Plate Replicates must be a whole number from 1 to 4";
    return false;
  }
  if (!PlainNumber(v, true) || v.size() > 10 || std::stod(v) < 2 || std::stod(v) > 15) {
    error = "The Volume to Transfer must be a number from 2 to 15";
    return false;
  }
  return true;
}

bool InsertCompressionJob_Db(const std::string& customerId, int sourceId, CompressionJob& job, std::string& error) {
  shared::CDatabase db;
  if (!OpenJobConnection(db, error)) return false;
  // Drawn on the same connection as the INSERT below, inside its transaction.
  const long number = ledgerin::GetNextIndex(db.hdbc(), "NumCompressionJobs", 1, kProductionDatabase);
  if (number <= 0) {
    db.Rollback();
    error = "ERROR: Unable to RETRIEVE a valid new CompressionJobID from the tblMaxValues table";
    return false;
  }
  // The caller's job is replaced only after the commit; on any failure it keeps its old values.
  CompressionJob fresh;
  fresh.number = static_cast<int>(number);
  fresh.sourceId = sourceId;
  // Job 42 gets 42.ft1 in the request folder and 42.ft3 in the result folder.
  fresh.requestFile = kRequestFolder + Str(fresh.number) + ".ft1";
  fresh.resultFile = kResultFolder + Str(fresh.number) + ".ft3";
  const std::string sql = shared::FormatSQL(
      "INSERT INTO &1.tblCompressionJob (NumericID,CustomerID,SrcPlateSetID,RequestFile,ResultFile) VALUES(" +
          Str(fresh.number) + ",'" + Doubled(customerId) + "'," + Str(sourceId) + "," +
          shared::TickDelimString(fresh.requestFile) + "," + shared::TickDelimString(fresh.resultFile) + ")",
      kProductionDatabase);
  if (!db.ExecuteSQL(sql)) {
    error = Failure(
        "ERROR: Unable to INSERT a new CompressionJob into the tblCompressionJob table - Details: Query "
        "was - ",
        sql, db);
    db.Rollback();
    return false;
  }
  if (!Commit(db, error)) return false;
  // The next save writes the first replicate and volume values.
  fresh.replicates = "1";
  fresh.volume = "5";
  // Without this SaveCompressionJob would return at once and the first values would never reach
  // the row.
  fresh.modified = true;
  job = fresh;
  return true;
}

// Writes all the editable columns of one job, found by number and customer, and leaves commit or
// rollback to the caller. It checks only that the two numbers are well formed; their ranges are
// checked by JobNumbersInRange before an order is generated.
bool UpdateCompressionJob_Db(shared::CDatabase& db, const std::string& customerId, const CompressionJob& job,
                             std::string& error) {
  const std::string replicates = Trimmed(job.replicates), volume = Trimmed(job.volume);
  if (!PlainNumber(replicates, false) || !PlainNumber(volume, true)) {
    error =
        "ERROR: Unable to UPDATE this CompressJob entry in the tblCompressionJob table - Details: the Number of "
        "Replicates '" +
        job.replicates + "' and the Transfer Volume '" + job.volume + "' must be numbers";
    return false;
  }
  // The two numbers stand unquoted here, which the check above makes possible; the trimmed copies
  // are used, not the job's own texts.
  const std::string sql = shared::FormatSQL(
      "UPDATE &1.tblCompressionJob SET SrcPlateSetID = " + Str(job.sourceId) + ", Status = " + Str(job.state) +
          ", Num384WellPlateSets = " + replicates + ",TransferVolume = " + volume + ",RequestFile = " +
          shared::TickDelimString(job.requestFile) + ",ResultFile = " + shared::TickDelimString(job.resultFile) +
          ",Technician = " + shared::TickDelimString(job.technician) + ", StartTime = " +
          shared::TickDelimString(job.startTime) + ",EndTime = " + shared::TickDelimString(job.endTime) +
          ",Machine = " + shared::TickDelimString(job.machine) + ",Notes =" + shared::TickDelimString(job.notes) +
          " WHERE NumericID = " + Str(job.number) + " AND CustomerID = '" + Doubled(customerId) + "'",
      kProductionDatabase);
  if (db.ExecuteSQL(sql)) return true;
  error = Failure(
      "ERROR: Unable to UPDATE this CompressJob entry in the tblCompressionJob table - Details: Query was - ", sql, db);
  return false;
}

// Does nothing and succeeds when no edit is pending, without opening a connection. The flag is
// cleared only after the commit, so a failed save can be tried again.
bool SaveCompressionJob(const std::string& customerId, CompressionJob& job, std::string& error) {
  if (!job.modified) return true;
  shared::CDatabase db;
  if (!OpenJobConnection(db, error)) return false;
  if (!UpdateCompressionJob_Db(db, customerId, job, error)) {
    db.Rollback();
    return false;
  }
  if (!Commit(db, error)) return false;
  job.modified = false;
  return true;
}

// Records which set the new one came from, then copies quality, design and name from the source to
// the new set. The type becomes 4 for a source of type 0 and otherwise the source's type plus 3,
// so 1 gives 4 and 2 gives 5. The new set's row must already exist, since the second statement
// only updates it.
bool LinkCompressedPlateSet_Db(shared::CDatabase& db, const std::string& customerId, int sourceId, int newId,
                               std::string& error) {
  const std::string what =
      "ERROR: Unable to INSERT/UPDATE a new Plate Set Relation into the tblPlateSetRelation/tblPlateSet table - "
      "Details: Query was - ";
  const std::string customer = Doubled(customerId);
  const std::string relation =
      shared::FormatSQL("INSERT INTO &1.tblPlateSetRelation (SourceId, CustomerID, DestinationId) VALUES(" +
                            Str(sourceId) + ",'" + customer + "'," + Str(newId) + ")",
                        kProductionDatabase);
  if (!db.ExecuteSQL(relation)) {
    error = Failure(what, relation, db);
    return false;
  }
  // An update by alias: the stand-in binds ChildPlateSet to its FROM
  // instance, so only this customer's new set changes.
  const std::string child = shared::FormatSQL(
      "UPDATE ChildPlateSet SET Quality =  ParentPlateSet.Quality, PlateSetType = Case ParentPlateSet.PlateSetType "
      "WHEN 0 THEN 4 ELSE ParentPlateSet.PlateSetType + 3 END, DesignID = ParentPlateSet.DesignID, Name = "
      "ParentPlateSet.Name FROM &1.tblPlateSet ChildPlateSet,&1.tblPlateSet ParentPlateSet WHERE "
      "ChildPlateSet.CustomerID = ParentPlateSet.CustomerID AND ChildPlateSet.CustomerID = '" +
          customer + "' AND ParentPlateSet.NumericId = " + Str(sourceId) +
          " AND ChildPlateSet.NumericId = " + Str(newId) + " ",
      kProductionDatabase);
  if (!db.ExecuteSQL(child)) {
    error = Failure(what, child, db);
    return false;
  }
  return true;
}

// Numbers the plates from 1 in the order of the list. It stops at the first failure and leaves the
// rows already written for the caller to roll back.
bool InsertCompressedPlates_Db(shared::CDatabase& db, const std::string& customerId, int newId,
                               const std::vector<std::string>& barcodes, std::string& error) {
  int index = 0;
  for (const std::string& barcode : barcodes) {
    const std::string sql = shared::FormatSQL(
        "INSERT INTO &1.tblPlateSetPlates(PlateSetID, PlateIndex, CustomerID, PlateId, Barcode) VALUES(" + Str(newId) +
            "," + Str(++index) + ",'" + Doubled(customerId) + "',NULL, '" + Doubled(barcode) + "')",
        kProductionDatabase);
    if (!db.ExecuteSQL(sql)) {
      error = Failure("ERROR: Unable to INSERT a new Plate into the tblPlateSetPlates table - Details: Query was - ",
                      sql, db);
      return false;
    }
  }
  return true;
}

// Makes one plate set per replicate and updates the job in a single transaction, so either all of
// it is stored or none. It shows its own messages; a caller needs only the result. On failure
// created is empty and job is unchanged.
bool CreateCompressedPlateSets(const std::string& customerId, int sourceId, const PlateGroupResult& result,
                               CompressionJob& job, std::vector<std::string>& created) {
  created.clear();
  const size_t m = result.barcodes384.size();
  // No replicate cannot share out the plates: refused as a wrong count.
  if (result.replicates < 1 || m % static_cast<size_t>(result.replicates) != 0) {
    shared::Warning("Invalid Number of 384 Well Plates", kCaption);
    return false;
  }
  // The barcodes are cut into equal runs in file order: with 6 barcodes and 2 replicates, the
  // first set takes plates 0 to 2 and the second 3 to 5.
  const size_t r = static_cast<size_t>(result.replicates), share = m / r;
  shared::CDatabase db;
  std::string error;
  if (!OpenJobConnection(db, error)) {
    shared::Warning(error, kCaption);
    return false;
  }
  std::vector<std::string> made;
  bool ok = true;
  for (size_t i = 0; ok && i < r; ++i) {
    int id = 0;
    std::string barcode;
    const std::vector<std::string> plates(result.barcodes384.begin() + static_cast<std::ptrdiff_t>(i * share),
                                          result.barcodes384.begin() + static_cast<std::ptrdiff_t>((i + 1) * share));
    // The order is fixed: InsertPlateSet fills in the id that the other two need, and && skips the
    // rest after a failure so that error keeps the first message.
    ok = InsertPlateSet(db, customerId, 1, id, barcode, kStandardPlateSet, kSetNew, "", "", error) &&
         LinkCompressedPlateSet_Db(db, customerId, sourceId, id, error) &&
         InsertCompressedPlates_Db(db, customerId, id, plates, error);
    if (ok) made.push_back(barcode);
  }
  CompressionJob done = job;
  if (ok) {
    done.state = result.state;
    done.replicates = Str(result.replicates);
    // The volume goes back to text because UpdateCompressionJob_Db checks it again; a negative one
    // fails there on its sign and undoes the new sets as well.
    done.volume = Fixed2(result.volume);
    // The result may list several technicians and machines, but the job keeps just the first of
    // each, or an empty text.
    done.technician = result.technicians.empty() ? "" : result.technicians.front();
    done.machine = result.machines.empty() ? "" : result.machines.front();
    done.notes = result.jobComments;
    ok = UpdateCompressionJob_Db(db, customerId, done, error);
  }
  if (ok) ok = Commit(db, error);
  if (!ok) {
    // The transaction is ended and the connection closed before the warning, so neither stays open
    // while the message is on show.
    db.Rollback();
    db.Close();
    shared::Warning(error, kCaption);
    return false;
  }
  // Told once the sets are stored, not while the transaction could still fail.
  std::string told = "The following compressed Plate Set(s) were created \n";
  for (const std::string& barcode : made) told += barcode + "\n";
  shared::Info(told, kCaption);
  // The update above wrote every pending edit too, so nothing is left to save.
  done.modified = false;
  job = done;
  created = made;
  return true;
}

// Checks the numbers, asks the user, writes the request file and only then stores the started
// state, so a job is never marked as started without its file. Answering no returns false without
// a message.
bool GenerateCompressionOrder(const std::string& customerId, const std::string& serverPath,
                              const CompressionSource& source, CompressionJob& job) {
  std::string error;
  if (!JobNumbersInRange(job.replicates, job.volume, error)) {
    shared::Warning(error, kCaption);
    return false;
  }
  if (shared::YesNo("Do you want to generate a new order for this CompressJob " + Str(job.number) + " ?", kCaption) !=
      platform::IDYES)
    return false;
  // Control plates, those with a class other than 0, appear in both lists. The loop stops at the
  // smaller of plateCount and the rows actually held.
  std::vector<std::string> all, controls;
  for (int row = 0; row < source.plateCount && row < static_cast<int>(source.plates.size()); ++row) {
    all.push_back(source.plates[static_cast<size_t>(row)].barcode);
    if (source.plates[static_cast<size_t>(row)].plateClass != 0)
      controls.push_back(source.plates[static_cast<size_t>(row)].barcode);
  }
  CompressionJob started = job;
  started.startTime = LocalTime(std::time(nullptr));
  const auto path = ServerShareFile(serverPath, job.requestFile);
  // The conversions can't throw, because JobNumbersInRange has accepted the same trimmed texts. A
  // path that ServerShareFile refuses is reported like a failed write, and job stays as it was.
  if (!path || !WritePlateGroupFile(*path, Str(job.number), source.barcode, controls, all,
                                    std::stoi(Trimmed(job.replicates)), std::stod(Trimmed(job.volume)), job.notes)) {
    shared::Error("Unable to start Compression Job: Reason: File Write Failed", kCaption);
    return false;
  }
  started.state = kJobStart;
  // Forces the save even when the user had no edits pending.
  started.modified = true;
  if (!SaveCompressionJob(customerId, started, error)) {
    shared::Warning(error, kCaption);
    job = started;  // the file is written; the job stays modified for the next save
    return false;
  }
  job = started;
  return true;
}

// Returning true with created false means that only the state was refreshed; created is true only
// when the plate sets have been stored.
bool UpdateCompressionStatus(const std::string& customerId, const std::string& serverPath, int sourceId,
                             CompressionJob& job, bool& created) {
  created = false;
  const auto path = ServerShareFile(serverPath, job.resultFile);
  if (!path) {
    shared::Warning("Error opening fluid transfer file " + job.resultFile + " Unable to Open File", kCaption);
    return false;
  }
  PlateGroupResult result;
  if (!ReadPlateGroupResultFile(*path, Str(job.number), result)) return false;
  if (result.state == kJobComplete) {
    CompressionJob finished = job;
    std::error_code ec;
    // The result file's last write time serves as the job's end time. The error_code form doesn't
    // throw; if the time can't be read, the old end time stays.
    const auto written = fs::last_write_time(fs::path(*path).replace_extension("ft3"), ec);
    if (!ec) {
      // The file clock may count from a different epoch, so the time is converted to the system
      // clock before it becomes a time_t.
      const auto system = std::chrono::file_clock::to_sys(written);
      finished.endTime = LocalTime(std::chrono::system_clock::to_time_t(system));
    }
    std::vector<std::string> sets;
    // Any failure has already been shown to the user in there; job keeps its old state, so the
    // update can be tried again.
    if (!CreateCompressedPlateSets(customerId, sourceId, result, finished, sets)) return false;
    job = finished;
    created = true;
    return true;
  }
  // An unfinished result changes the state on show; the record takes it with
  // the next write of pending edits only.
  job.state = result.state;
  std::string error;
  // A failed save leaves the new state in job and the modified flag set, so a later save writes
  // both.
  if (!SaveCompressionJob(customerId, job, error)) {
    shared::Warning(error, kCaption);
    return false;
  }
  return true;
}

}  // namespace receiving
