// Version 2.3 gene files: plates with one gene string per well, or a list
// of genes, written into the customer database.

#include <strings.h>

#include <chrono>
#include <map>
#include <thread>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/GeneFiles.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

namespace {

const char* const kCaption = "Import Genes";

// Lengths of the 26 fields of a gene string.
constexpr std::size_t kFieldLengths[26] = {255, 40,  20,  50, 255, 255, 200, 10, 100, 200, 100, 50, 255,
                                           255, 100, 255, 1,  40,  255, 1,   40, 10,  255, 40,  10, 255};
// The stored fields (numbers from 1) and their tblGene columns.
struct StoredField {
  // Zero-based position in GeneRecord::fields, so 0 is the name and 4 the description. Positions 3
  // and 11 are missing from the table because they name the clone source and gene source, which
  // are stored as ids.
  std::size_t index;
  const char* column;
};
constexpr StoredField kStored[] = {{0, "Name"},     {1, "AccessionNum"},  {2, "CloneId"},         {4, "Description"},
                                   {5, "Comments"}, {6, "AlternateName"}, {7, "QuorvaneCloneID"}, {8, "Locus"},
                                   {9, "KeyWords"}, {10, "GeneFamilies"}};

// ParseRecords sets each status except kInsertedBefore, which WriteRecords gives to a new name
// that it has already inserted in the same section. kEmpty covers a blank gene string as well as
// one without a name, and kExported marks a gene whose data must stay as it is.
enum Status { kEmpty = 0, kNew = 1, kExisting = 2, kInsertedBefore = 3, kExported = 4 };

struct GeneRecord {
  std::vector<std::string> fields;
  int status = kEmpty;
  std::string id;
  // Both source ids go into the SQL text without quotes, so the word NULL stores a real null when
  // the record names no source.
  std::string cloneSourceId = "NULL";
  std::string geneSourceId = "NULL";
  // Needs at least one field. A status other than kEmpty guarantees that, so callers test the
  // status first.
  const std::string& Name() const { return fields[0]; }
};

// What one import collects for its log.
struct LeftAlone {
  std::vector<std::string> plates;
  std::vector<std::string> genes;
  bool Empty() const { return plates.empty() && genes.empty(); }
};

// Covers both forms of "no id": the empty text of a failed lookup and the 0 of a failed insert.
bool IsZeroId(const std::string& id) {
  return id.empty() || id == "0";
}

// Reads GENE1... of a section as it stands in the file.
std::vector<std::string> PlateGeneStrings(const std::string& file, const std::string& section, int count) {
  const ProfileSection genes(file, section);
  std::vector<std::string> strings;
  // Adds one string per number, so position i always stands for well i + 1, the link WriteRecords
  // relies on when it assigns genes to wells.
  for (int i = 1; i <= count; ++i) strings.push_back(genes.Value("GENE" + std::to_string(i)));
  return strings;
}

// Splits and cuts every gene string and looks its name up before anything of the section is
// written. A name that occurs twice in one section is therefore found as new both times, and
// WriteRecords has to sort that out. The first malformed string or failed lookup ends the import
// of the section.
bool ParseRecords(const DBInfo* info, const std::vector<std::string>& strings, const std::string& section,
                  bool plateFile, CImportProgressDlg& progress, std::vector<GeneRecord>& records) {
  records.clear();
  const std::string query = shared::FormatSQL("SELECT NumericID, Tag FROM &1.tblGene WHERE Name = ", info->database);
  for (std::size_t i = 0; i < strings.size(); ++i) {
    // Parsing takes three quarters of the progress and WriteRecords the last quarter. For 96 genes
    // that is 24 steps of 3 here and 24 steps of 1 there, 96 in all.
    if (i % 4 == 0) progress.Advance(3);
    GeneRecord record;
    const std::string& text = strings[i];
    if (!text.empty()) {
      if (SplitQuotedList(text, record.fields) < 0) {
        shared::Error((plateFile ? "Incorrect string format for Gene in Plate " + section
                                 : std::string("Incorrect string format for Gene")) +
                          "\n\nGene String: " + text + "\n\n(Unmatched quote string.)",
                      kCaption);
        return false;
      }
      // kFieldLengths has 26 entries, so surplus fields must go before the loop below uses k as an
      // index into it.
      if (record.fields.size() > 26) record.fields.resize(26);
      for (std::size_t k = 0; k < record.fields.size(); ++k)
        record.fields[k] = CutCharacters(record.fields[k], kFieldLengths[k]);
      if (!record.fields.empty()) record.fields[0] = TreatName(record.fields[0]);
      if (!record.fields.empty() && !record.fields[0].empty()) {
        std::string id, tag;
        if (!LookupIdAndTag(info, query, record.Name(), id, tag)) return false;
        record.id = id;
        // The tag is tested first: an exported gene also has an id and would otherwise count as
        // existing and be open to replacement.
        record.status = std::atoi(tag.c_str()) > 0 ? kExported : !IsZeroId(id) ? kExisting : kNew;
      }
    }
    // Empty records are kept too, because dropping one would move all later genes to the wrong
    // wells.
    records.push_back(std::move(record));
  }
  return true;
}

// The id of a clone source or gene source by name, created when missing;
// the empty text or "0" when that failed.
std::string SourceId(const DBInfo* info, const std::string& table, const std::string& name, bool cloneSource) {
  std::string id, tag;
  if (!LookupIdAndTag(info,
                      shared::FormatSQL("SELECT NumericID, Tag FROM &1." + table + " WHERE Name = ", info->database),
                      name, id, tag))
    return {};
  if (!IsZeroId(id)) return id;
  // The clone source is inserted on a connection and in a transaction of its own, so it stays in
  // the database even if the caller's plate is rolled back later.
  const long made = cloneSource ? InsertCloneSource(info, name) : InsertGeneSource(info, {"Name"}, {name});
  return std::to_string(made);
}

bool ResolveSources(const DBInfo* info, CImportProgressDlg& progress, std::vector<GeneRecord>& records) {
  progress.SetMessage("Importing Clone Source...");
  for (auto& record : records) {
    // A record without a source text keeps its NULL and is no error. Only a source that is named
    // but can be neither found nor created stops the import.
    if (record.status == kEmpty || record.fields.size() <= 3 || TrimWhite(record.fields[3]).empty()) continue;
    record.cloneSourceId = SourceId(info, "tblCloneSource", record.fields[3], true);
    if (IsZeroId(record.cloneSourceId)) return false;
  }
  progress.SetMessage("Importing Source...");
  for (auto& record : records) {
    if (record.status == kEmpty || record.fields.size() <= 11 || TrimWhite(record.fields[11]).empty()) continue;
    record.geneSourceId = SourceId(info, "tblGeneSource", record.fields[11], false);
    if (IsZeroId(record.geneSourceId)) return false;
  }
  return true;
}

// Shows two messages on failure, the database's own text and then the caller's plain one. Rolling
// back is left to the caller.
bool RunOrSay(shared::CDatabase& db, const std::string& sql, const char* failure) {
  if (db.ExecuteSQL(sql)) return true;
  shared::Error(db.LastException().m_strError);
  shared::Error(failure, kCaption);
  return false;
}

// The records of one section inside the caller's transaction; plateId is
// empty for a genes-only file.
bool WriteRecords(shared::CDatabase& db, const DBInfo* info, const std::string& section, const std::string& plateId,
                  int policy, CImportProgressDlg& progress, std::vector<GeneRecord>& records, LeftAlone& log) {
  // Maps the names inserted by this call to their new ids, ignoring case. If GENE1 is Abc and
  // GENE5 is ABC, one row is inserted with the data of GENE1, and both wells point to it.
  std::map<std::string, std::string, NoCaseLess> inserted;
  bool firstExported = true;
  for (std::size_t i = 0; i < records.size(); ++i) {
    GeneRecord& record = records[i];
    const int number = static_cast<int>(i) + 1;
    // The status test must come first, since Name() reads fields[0] and an empty record may have
    // no fields.
    if (record.status != kEmpty && !record.Name().empty()) {
      if (record.status == kExported) {
        // The section heading goes into the log once, ahead of its first exported gene, and not at
        // all if there is none.
        if (firstExported) log.genes.push_back("[" + section + "]");
        firstExported = false;
        log.genes.push_back("GENE" + std::to_string(number) + "=" + record.Name());
      } else if (record.status == kNew) {
        if (const auto found = inserted.find(record.Name()); found != inserted.end()) {
          record.id = found->second;
          record.status = kInsertedBefore;
        } else {
          // The number is drawn on the connection that holds the open transaction. An id of 0
          // means that none could be had.
          const long id = ledgerin::GetNextIndex(db.hdbc(), "NumGenes", 1, info->database);
          if (id == 0) {
            shared::Error("Database error: Failed to insert genes.", kCaption);
            return false;
          }
          record.id = std::to_string(id);
          std::string names = "NumericID, SourceID, CloneSrcID";
          std::string values = record.id + ", " + record.geneSourceId + ", " + record.cloneSourceId;
          for (const auto& field : kStored) {
            // A short gene string leaves out the column and its value together, so the two lists
            // stay in step. With three fields only Name, AccessionNum and CloneId are added.
            if (field.index >= record.fields.size()) continue;
            names += std::string(", ") + field.column;
            values += ", " + shared::TickDelimString(record.fields[field.index]);
          }
          if (!RunOrSay(
                  db, shared::FormatSQL("INSERT INTO &1.tblGene(" + names + ") VALUES(" + values + ")", info->database),
                  "Database error: Failed to insert genes."))
            return false;
          inserted.emplace(record.Name(), record.id);
        }
      } else if (record.status == kExisting) {
        // Without a prompt only kReplaceAll updates the gene. A "to all" answer changes policy,
        // which is this call's own copy, and so holds for the rest of the section.
        bool update = policy == kReplaceAll;
        if (policy == kPromptEach) {
          CReplacePromptDlg prompt("Gene:  '" + record.Name() +
                                       "'\nis already in the database.\n\nReplace its data with the new data "
                                       "obtained from the import file?   ",
                                   kCaption);
          const int answer = prompt.DoModal();
          if (answer == CReplacePromptDlg::kAnswerYesToAll) policy = kReplaceAll;
          if (answer == CReplacePromptDlg::kAnswerNoToAll) policy = kDoNotReplace;
          update = answer == CReplacePromptDlg::kAnswerYes || answer == CReplacePromptDlg::kAnswerYesToAll;
        }
        if (update) {
          // Both source ids are set every time, so a record that names no source resets them to
          // NULL, while stored columns missing from a short string keep their old values.
          std::string sets = "SourceID = " + record.geneSourceId + ", CloneSrcID = " + record.cloneSourceId;
          for (const auto& field : kStored) {
            if (field.index >= record.fields.size()) continue;
            sets += std::string(", ") + field.column + "=" + shared::TickDelimString(record.fields[field.index]);
          }
          if (!RunOrSay(db,
                        shared::FormatSQL("UPDATE &1.tblGene SET " + sets + " WHERE NumericID = " + record.id,
                                          info->database),
                        "Database error: Failed to update gene (advanced) information."))
            return false;
        }
      }
      // Runs for new, repeated, existing and exported genes alike: leaving a gene's data alone
      // does not stop the well from pointing to it. Blank gene strings never get here, so their
      // wells keep the gene they had.
      if (!plateId.empty() &&
          !RunOrSay(db,
                    shared::FormatSQL("UPDATE &1.tblWell SET GeneID = " + record.id +
                                          " WHERE WellID = " + std::to_string(number) + " AND PlateID = " + plateId,
                                      info->database),
                    "Database error: Unable to assign genes to wells."))
        return false;
    }
    if (number % 4 == 0) progress.Advance(1);
  }
  return true;
}

// The new name of a plate in tblPlate and, where it has one, its production row.
bool RenamePlate(shared::CDatabase& db, const DBInfo* info, const std::string& plateId, const std::string& name) {
  const std::string quoted = shared::TickDelimString(name);
  if (!db.ExecuteSQL(shared::FormatSQL("UPDATE &1.tblplate SET Name = " + quoted + " WHERE NumericID = " + plateId,
                                       info->database)))
    return false;
  const std::string customer = shared::PreProcess(info->customerId.c_str());
  const std::string condition = "CustomerID = '" + customer + "' AND NumericID = " + plateId;
  // A negative count is a failed query and makes the caller roll back. Zero is normal and means
  // there is no second row to rename.
  const long rows = ledgerin::RecordCount(db, "KIVProduction", "tblPlateProdInfo", condition);
  if (rows < 0) return false;
  if (rows == 0) return true;
  return db.ExecuteSQL(
      shared::FormatSQL("Update &1.tblPlateProdInfo SET Name = " + quoted + " WHERE " + condition, "KIVProduction"));
}

void WriteLog(const std::string& path, const LeftAlone& log) {
  std::string text;
  if (!log.plates.empty()) {
    text += "The genes of the following plates were not imported\n";
    text += "because the plates were exported to the customer:\n";
    // The rule is as long as the longer of the two lines above it, 51 characters here and 49 in
    // the gene part, so a changed wording needs a new number.
    text += std::string(51, '-') + "\n\n";
    text += "[PLATES]\n";
    for (const auto& line : log.plates) text += TrimWhite(line) + "\n";
    text += "\n\n\n";
  }
  if (!log.genes.empty()) {
    text += "The data of the following genes were not imported\n";
    text += "because the genes were exported to the customer:\n";
    text += std::string(49, '-') + "\n\n";
    for (const auto& line : log.genes) text += TrimWhite(line) + "\n";
  }
  if (!WriteTextFile(path, text)) shared::Error("Cannot open LOG File: " + path, kCaption);
}

std::string ChooseGeneFile(const DBInfo* info) {
  return ChooseDataFile(info, "*.gen", "Gene File", "\\Fab\\");
}

}  // namespace

long InsertCloneSource(const DBInfo* info, const std::string& name) {
  return Guarded(0L, [&]() -> long {
    if (!info) return 0;
    shared::CDatabase db;
    if (!shared::OpenDb(db, info->connect)) return 0;
    // Number and row are made in one transaction, so a failed insert is rolled back together with
    // the number drawn for it. The result is the new id, or 0 on failure.
    if (!db.BeginTrans()) return 0;
    const long id = ledgerin::GetNextIndex(db.hdbc(), "NumCloneSources", 1, info->database);
    if (id == 0 || !db.ExecuteSQL(shared::FormatSQL("INSERT INTO &1.tblCloneSource (NumericID, Name) VALUES(" +
                                                        std::to_string(id) + ", " + shared::TickDelimString(name) + ")",
                                                    info->database))) {
      db.Rollback();
      return 0;
    }
    if (!db.CommitTrans()) {
      db.Rollback();
      return 0;
    }
    return id;
  });
}

// Each plate has its own transaction, holding its genes, well assignments and new name. If the
// third plate fails, the first two stay imported, and the function returns 0 without writing the
// log.
int ImportGenFilePlates(const DBInfo* info) {
  return Guarded(0, [&]() -> int {
    platform::WaitCursor wait;
    if (!info) return 0;
    const std::string path = ChooseGeneFile(info);
    if (path.empty()) return 0;
    std::vector<ListedPlate> plates;
    if (!ReadPlateList(info, path, plates)) return 0;
    const int policy = AskReplacePolicy("Genes");
    if (policy == kPolicyCanceled) return 0;
    const int genesPerPlate = WellsPerPlate(path);
    shared::CDatabase db;
    if (!shared::OpenDb(db, info->connect)) return 0;
    const ProfileSection names(path, "PLATENAMES");

    LeftAlone log;
    {
      CImportProgressDlg progress(genesPerPlate * static_cast<int>(plates.size()));
      progress.SetCaption(kCaption);
      progress.SetMessage("Importing Plate Names...");
      for (std::size_t n = 0; n < plates.size(); ++n) {
        const ListedPlate& plate = plates[n];
        // The position in the plate list picks the section: the third plate takes its genes from
        // [PLATE3] and its new name from the PLATE3 entry of [PLATENAMES].
        const std::string section = "PLATE" + std::to_string(n + 1);
        progress.SetMessage("Importing Genes of Plate: " + plate.barcode);
        const std::vector<std::string> strings = PlateGeneStrings(path, section, genesPerPlate);
        if (plate.Exported()) {
          log.plates.push_back(section + "=" + plate.barcode);
          // An exported plate is neither parsed nor renamed, so its whole share of the progress is
          // added at once.
          progress.Advance(genesPerPlate);
          continue;
        }
        std::vector<GeneRecord> records;
        if (!ParseRecords(info, strings, section, true, progress, records)) return 0;
        if (!ResolveSources(info, progress, records)) return 0;
        if (!db.BeginTrans()) return 0;
        if (!WriteRecords(db, info, section, plate.id, policy, progress, records, log)) {
          db.Rollback();
          return 0;
        }
        const std::string name = names.Value(section);
        if (!name.empty() && !RenamePlate(db, info, plate.id, name)) {
          db.Rollback();
          db.Close();
          shared::Error("Database error: Failed to update name of Plate " + shared::TickDelimString(name) + ".",
                        kCaption);
          return 0;
        }
        if (!db.CommitTrans()) {
          shared::Error(db.LastException().m_strError);
          db.Rollback();
          return 0;
        }
      }
      // Keeps the finished progress window up for a moment. The block then ends and removes it
      // before the closing messages appear.
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    db.Close();
    if (!log.Empty()) {
      shared::Warning(
          "One or more genes were not imported.\nFor details, please refer to the log file: \n\n " + path + ".log",
          kCaption);
      WriteLog(path + ".log", log);
    }
    shared::Info("Gene import is complete.", kCaption);
    return 1;
  });
}

// Unlike the plate import, this puts the whole list into one transaction, so either all genes are
// written or none. The empty plate id passed to WriteRecords keeps it away from the wells.
int ImportGenFileGenes(const DBInfo* info) {
  return Guarded(0, [&]() -> int {
    platform::WaitCursor wait;
    if (!info) return 0;
    const std::string path = ChooseGeneFile(info);
    if (path.empty()) return 0;
    const int policy = AskReplacePolicy("Genes");
    if (policy == kPolicyCanceled) return 0;
    shared::CDatabase db;
    if (!shared::OpenDb(db, info->connect)) return 0;
    const std::vector<std::string> strings = ProfileSection(path, "GENES").NumberedList("GENE");
    // Checked before the progress window and the transaction exist, so a file without usable
    // numbering ends here with nothing written.
    if (strings.empty()) {
      shared::Error("There are no valid genes in the file: \n\n" + path +
                        "\n\nGene numbers should be contiguous starting with 1.\nFor example: \n\n[GENES]\n"
                        "GENE1=MyGene1\nGENE2=MyGene2\nGENE3=MyGene3\n\nPlease review the file and try again.",
                    kCaption);
      return 0;
    }
    LeftAlone log;
    {
      CImportProgressDlg progress(static_cast<int>(strings.size()));
      progress.SetCaption(kCaption);
      progress.SetMessage("Processing Import File...");
      std::vector<GeneRecord> records;
      if (!ParseRecords(info, strings, "GENES", false, progress, records)) return 0;
      if (!ResolveSources(info, progress, records)) return 0;
      if (!db.BeginTrans()) return 0;
      if (!WriteRecords(db, info, "GENES", {}, policy, progress, records, log)) {
        db.Rollback();
        return 0;
      }
      if (!db.CommitTrans()) {
        shared::Error(db.LastException().m_strError);
        db.Rollback();
        return 0;
      }
      db.Close();
    }
    // Only genes can be left alone here, since log.plates is never filled in this import.
    if (!log.genes.empty()) {
      shared::Info("One or more genes were not imported.\nPlease refer to the log file \n\n " + path + ".log" +
                       " \n\n for details.",
                   kCaption);
      WriteLog(path + ".log", log);
    }
    shared::Info("Gene import is complete.", kCaption);
    return 1;
  });
}

}  // namespace gathrin
