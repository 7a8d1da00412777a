#pragma once
// The object kinds of the export file: each moves one laboratory object's
// rows between the database and its record, through the catalogue's tables,
// and names the objects it depends on by their places in the directory's
// lists. Export: construct, fetch, serialize (write). Import: construct,
// serialize (read; the directory has read the record's tag), insert.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importexport/porticle/Catalogue.h"
#include "importexport/porticle/Directory.h"
#include "importexport/porticle/Records.h"

namespace porticle {

// What the kinds share.
namespace kinds {

// Little-endian int32 at the file's position; the reading one fails, with
// the read error in the error text, at the end of the file.
bool ReadInt32(FILE* file, std::int32_t* value);
// Reads an object record's id into the id of this database: a store file's
// ids are negated. An id that has no negative is refused.
bool ReadObjectId(FILE* file, bool fromStore, std::int32_t* id);
bool WriteInt32(FILE* file, std::int32_t value);
bool WriteTag(FILE* file, const char* tag);

// Reads a table record: its tag must be the table's (else mismatchText),
// then the table made by make reads its rows (else readText). The table
// held before is replaced.
template <class Table>
bool ReadTable(FILE* file, std::unique_ptr<Table>& slot, const char* tag, const char* mismatchText,
               const char* readText, const std::function<std::unique_ptr<Table>()>& make);
bool ReadTableTag(FILE* file, const char* tag, const char* mismatchText);

// The entry of id in the list, added unlisted (its text right-trimmed) when
// absent; its index.
std::int32_t RecordDependency(CObCatalog& list, std::int32_t id, const std::string& text);

// A count and that many handles. Each handle must name an entry of the
// list (else failure, with rangeText when given, then failureText); kept
// ones are appended to handles and select their entry unless it is done.
bool ReadHandles(FILE* file, CObCatalog& list, std::vector<std::int32_t>& handles, bool keep,
                 const char* failureText, const char* rangeText = nullptr);
// One handle the same way; allowNone accepts -1 as no object.
bool ReadHandle(FILE* file, CObCatalog& list, std::int32_t* handle, bool allowNone, const char* failureText,
                const char* rangeText = nullptr);
bool WriteHandles(FILE* file, const std::vector<std::int32_t>& handles);

// The object's transaction on the run's connection (left in manual commit).
bool BeginTransaction(SQLHDBC connection);
void RollBack(SQLHDBC connection);
bool Commit(SQLHDBC connection);

}  // namespace kinds

// An array (a slide): its array and element rows and, on request, its
// production rows; it depends on its batch, samples, calibration gene group
// and analysis file. The store takes back only arrays that came from it.
class KIVObject : public BaseStream, public BaseDb {
 public:
  static constexpr char kTag[] = "KIVO";
  static constexpr std::int32_t kTransferLogType = 2;

  // Export.
  KIVObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, CObCatalog& batches,
            CObCatalog& probes, CObCatalog& geneGroups, CObCatalog& parFiles);
  // Import.
  KIVObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& batches, CObCatalog& probes,
            CObCatalog& geneGroups, CObCatalog& parFiles, bool fromStore);
  ~KIVObject() override;

  bool serialize(FILE* file, bool read) override;
  // One transaction: the array, its elements, its production rows and its
  // transfer-log row are stored whole or not at all.
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

  std::int32_t numericId() const { return numericId_; }
  bool returningToStore() const { return returningToStore_; }
  const std::vector<std::int32_t>& batchHandles() const { return batchHandles_; }
  const std::vector<std::int32_t>& probeHandles() const { return probeHandles_; }
  const std::vector<std::int32_t>& geneGroupHandles() const { return geneGroupHandles_; }
  std::int32_t parHandle() const { return parHandle_; }

 private:
  bool write(FILE* file);
  bool read(FILE* file);
  bool atStoreSite() const;

  SQLHDBC connection_;
  bool returningToStore_ = false;
  std::int32_t numericId_ = 0;
  bool exportGenes_ = true;
  bool exportProduction_ = true;
  bool fromStore_ = false;
  std::string siteCode_;
  std::unique_ptr<DbTableKIV> kiv_;
  std::unique_ptr<DbTableElement> elements_;
  std::unique_ptr<DbTableKIVProcessing> processing_;
  std::unique_ptr<DbTableKIVProdInfo> prodInfo_;
  std::vector<std::int32_t> probeHandles_;
  std::vector<std::int32_t> batchHandles_;
  std::vector<std::int32_t> geneGroupHandles_;
  std::int32_t parHandle_ = -1;
  CObCatalog& probes_;
  CObCatalog& batches_;
  CObCatalog& parFiles_;
  CObCatalog& geneGroups_;
};

template <class Table>
bool kinds::ReadTable(FILE* file, std::unique_ptr<Table>& slot, const char* tag, const char* mismatchText,
                      const char* readText, const std::function<std::unique_ptr<Table>()>& make) {
  if (!ReadTableTag(file, tag, mismatchText)) return false;
  slot = make();
  if (!slot->serialize(file, true)) {
    ErrorLog::Add(readText);
    return false;
  }
  return true;
}

}  // namespace porticle
