// The sample annotation import: descriptive columns of existing samples
// from a comma-separated file keyed by the sample barcode.

#include <iterator>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "dataimport/gathrin/TextFile.h"
#include "platform/core/WaitCursor.h"

namespace gathrin {

namespace {

constexpr const char* kCaption = "Probe Annotation Import";

struct AnnotationColumn {
  const char* name;
  std::size_t length;
};

// Field k of a line goes to column k, cut to its length.
constexpr AnnotationColumn kColumns[] = {
    {"Barcode", 10},     {"Name", 25},         {"FluorescentLabel", 3}, {"ReferenceID", 25},  {"Organ", 30},
    {"ExtrMethod", 100}, {"Sex", 6},           {"MedHistory", 150},     {"Occupation", 30},   {"GeoLocation", 30},
    {"Status", 30},      {"CellType", 100},    {"TissueSource", 150},   {"Race", 25},         {"Treatment", 100},
    {"BloodGroup", 25},  {"Genotype", 50},     {"Species", 50},         {"Disease", 100},     {"Severity", 30},
    {"Medication", 150}, {"CauseOfDeath", 50}, {"SocialHistory", 50},   {"MedicalTest", 100}, {"MedProcedure", 100},
    {"Notes", 255}};

// The first count characters of a UTF-8 text (a length counts characters).
std::string CutCharacters(const std::string& text, std::size_t count) {
  std::size_t at = 0, characters = 0;
  while (at < text.size() && characters < count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    ++characters;
  }
  return text.substr(0, at);
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find_first_of("\r\n", start);
    const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

long CountSamples(const std::string& databases, const std::string& barcodes) {
  std::string connect;
  ledgerin::GetConnectString(connect);
  shared::CDatabase db;
  if (!shared::OpenDb(db, connect)) return -1;
  shared::CRecordset rs(&db);
  long count = -1;
  if (shared::OpenRs(rs, shared::FormatSQL("SELECT count(*) from &1.tblProbe where Barcode in (" + barcodes + ")",
                                           databases)) == 1) {
    std::string value;
    if (rs.IsEOF() || !rs.GetFieldValue(static_cast<short>(0), value)) {
      shared::Error("Database Error: " + rs.LastException().m_strError);
    } else {
      count = std::atol(value.c_str());
    }
    shared::CloseRs(rs);
  }
  shared::CloseDb(db);
  return count;
}

}  // namespace

int ImportSampleAnnotations(DBInfo* info) {
  return Guarded(-1, [info]() -> int {
    if (!info) return -1;
    const std::string path = ChooseDataFile(info, "*.txt", "Sample File", "\\Fab\\");
    if (path.empty()) return -1;
    ledgerin::GetConnectString(info->connect);
    shared::CDatabase db;
    if (!shared::OpenDb(db, info->connect)) return -1;
    TextReader file;
    if (!file.Open(path, nullptr)) {
      shared::Error("Cannot open file " + path, kCaption);
      shared::CloseDb(db);
      return -1;
    }
    platform::WaitCursor wait;
    std::string whole, line;
    while (file.ReadLine(line)) whole += line + "\n";

    std::string barcodes;
    for (const std::string& text : SplitLines(whole)) {
      std::vector<std::string> fields;
      SplitQuotedList(text, fields);
      if (fields.size() <= 1) continue;
      std::string sql = shared::FormatSQL("update &1.tblProbe set ", info->database);
      const std::size_t used = std::min(fields.size(), std::size(kColumns));
      for (std::size_t k = 1; k < used; ++k)
        sql += std::string(kColumns[k].name) + " = " +
               shared::TickDelimString(CutCharacters(fields[k], kColumns[k].length)) + ", ";
      sql[sql.size() - 2] = ' ';
      const std::string barcode = shared::TickDelimString(CutCharacters(fields[0], kColumns[0].length));
      sql += "where Barcode = " + barcode;
      if (!db.ExecuteSQL(sql)) {
        file.Close();
        shared::CloseDb(db);
        return -1;
      }
      if (barcode != "NULL") barcodes += (barcodes.empty() ? "" : ",") + barcode;
    }
    file.Close();
    shared::CloseDb(db);

    const long result = barcodes.empty() ? 0 : CountSamples(info->database, barcodes);
    shared::Info(result < 0 ? std::string("Probe import failed.")
                            : "Probe annotation import completed.  The annotations of " + std::to_string(result) +
                                  " probe(s) were updated.",
                 kCaption);
    return static_cast<int>(result);
  });
}

}  // namespace gathrin
