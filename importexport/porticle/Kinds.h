#pragma once
// The object kinds beside the array: batches and array designs, plates and
// samples, array groups, gene groups and genes. Each stores its rows in one
// transaction, so an object is stored whole or not at all; objects stored
// before it in the run stay committed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importexport/porticle/Objects.h"

namespace porticle {

// What a database-backed kind keeps: the run's connection, the object's id
// and flags, and the site code (the exporting or importing customer's).
class ObjectKind : public BaseStream, public BaseDb {
 public:
  std::int32_t numericId() const { return numericId_; }
  bool exportProduction() const { return exportProduction_; }

 protected:
  ObjectKind(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, bool fromStore);
  bool atStoreSite() const;

  // A table record through its reader: a mismatch adds mismatchText, a
  // failed read readerText (when given); either adds objectText after it.
  template <class Table>
  bool readTable(FILE* file, std::unique_ptr<Table>& slot, const char* tag, const char* mismatchText,
                 const char* readerText, const char* objectText, const std::function<std::unique_ptr<Table>()>& make);
  // The flags: two words, or the exportProduction word alone.
  bool readHeader(FILE* file, bool twoFlags);
  bool writeHeader(FILE* file, const char* tag, bool twoFlags);
  // One transaction over the tables in order (null ones skipped); the first
  // failing table adds its text; then the transfer-log row of the object
  // type when logType is not 0; then the commit.
  bool store(GeneResolutionObject* context, const std::vector<std::pair<DbTable*, const char*>>& tables,
             std::int32_t logType, const std::function<bool()>& beforeCommit = {});

  SQLHDBC connection_;
  std::int32_t numericId_;
  bool exportGenes_ = true;
  bool exportProduction_ = true;
  bool fromStore_;
  std::string siteCode_;
};

class BatchObject : public ObjectKind {
 public:
  static constexpr char kTag[] = "BTHO";
  BatchObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, CObCatalog& kivDesigns,
              CObCatalog& plates, CObCatalog& pixFiles);
  BatchObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& kivDesigns, CObCatalog& plates,
              CObCatalog& pixFiles, bool fromStore);
  // Store-kind files carry the batch's design handle.
  void setWithDesign(bool withDesign) { withDesign_ = withDesign; }

  bool serialize(FILE* file, bool read) override;
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

  const std::vector<std::int32_t>& plateHandles() const { return plateHandles_; }
  std::int32_t designHandle() const { return designHandle_; }
  std::int32_t pixHandle() const { return pixHandle_; }

 private:
  bool read(FILE* file);
  bool write(FILE* file);

  std::unique_ptr<DbTableBatch> batch_;
  std::unique_ptr<DbTableBatchDtls> details_;
  std::unique_ptr<DbTableBatchProdInfo> prodInfo_;
  std::unique_ptr<DbTableBatchProcessing> processing_;
  std::unique_ptr<DbTableBatchType> type_;
  std::vector<std::int32_t> plateHandles_;
  std::int32_t designHandle_ = -1;
  std::int32_t pixHandle_ = -1;
  CObCatalog& kivDesigns_;
  CObCatalog& plates_;
  CObCatalog& pixFiles_;
  bool withDesign_ = false;
};

class KivDesignObject : public ObjectKind {
 public:
  static constexpr char kTag[] = "GDOB";
  KivDesignObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode);
  KivDesignObject(SQLHDBC connection, const std::string& siteCode, bool fromStore);

  bool serialize(FILE* file, bool read) override;
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

 private:
  bool read(FILE* file);
  bool write(FILE* file);

  std::unique_ptr<DbTableKivDesign> design_;
  std::unique_ptr<DbTableObType> type_;
  std::unique_ptr<DbTableKivDesignElements> elements_;
  std::unique_ptr<DbTableKivDesignDtls> details_;
  std::unique_ptr<DbTableKivDesignPlates> plates_;
  std::unique_ptr<DbTableKivDesignPlateSource> sources_;
  std::unique_ptr<DbTableKivDesignWell> wells_;
};

class PlateObject : public ObjectKind {
 public:
  static constexpr char kTag[] = "PLTO";
  static constexpr std::int32_t kTransferLogType = 1;
  PlateObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, CObCatalog& genes);
  PlateObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& genes, bool fromStore);

  bool serialize(FILE* file, bool read) override;
  // At the store site nothing is stored: the store keeps its own plates.
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

  bool atStore() const { return atStore_; }
  const std::vector<std::int32_t>& geneHandles() const { return geneHandles_; }

 private:
  bool read(FILE* file);
  bool write(FILE* file);

  bool atStore_ = false;
  std::unique_ptr<DbTableObType> type_;
  std::unique_ptr<DbTablePlate> plate_;
  std::unique_ptr<DbTableWell> wells_;
  std::unique_ptr<DbTableWellValid> validity_;
  std::unique_ptr<DbTablePlateProcessing> processing_;
  std::unique_ptr<DbTablePlateProdInfo> prodInfo_;
  std::vector<std::int32_t> geneHandles_;
  CObCatalog& genes_;
};

class ProbeObject : public ObjectKind {
 public:
  static constexpr char kTag[] = "PRBO";
  static constexpr std::int32_t kTransferLogType = 3;
  ProbeObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode);
  ProbeObject(SQLHDBC connection, const std::string& siteCode, bool fromStore);

  bool serialize(FILE* file, bool read) override;
  // At the store site the sample takes an id of the store's own, and the
  // arrays taken back that name it follow; a failed repointing fails it.
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

  bool atStore() const { return atStore_; }

 private:
  bool read(FILE* file);
  bool write(FILE* file);
  bool followNewId(std::int32_t idAsRead);

  bool atStore_ = false;
  std::unique_ptr<DbTableProbe> probe_;
  std::unique_ptr<DbTableProbeProcessing> processing_;
  std::unique_ptr<DbTableProbeProdInfo> prodInfo_;
  std::unique_ptr<DbTableObType> type_;
};

class KIVGroupObject : public ObjectKind {
 public:
  static constexpr char kTag[] = "GGRB";
  KIVGroupObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, CObCatalog& kivs);
  KIVGroupObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& kivs, bool fromStore);

  bool serialize(FILE* file, bool read) override;
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

  const std::vector<std::int32_t>& kivHandles() const { return kivHandles_; }

 private:
  bool read(FILE* file);
  bool write(FILE* file);

  std::unique_ptr<DbTableKivGroup> group_;
  std::unique_ptr<DbTableKivGroupDtls> details_;
  std::vector<std::int32_t> kivHandles_;
  CObCatalog& kivs_;
};

class GeneGroupObject : public ObjectKind {
 public:
  static constexpr char kTag[] = "GGNB";
  GeneGroupObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, CObCatalog& genes);
  GeneGroupObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& genes, bool fromStore);

  bool serialize(FILE* file, bool read) override;
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

  const std::vector<std::int32_t>& geneHandles() const { return geneHandles_; }

 private:
  bool read(FILE* file);
  bool write(FILE* file);

  std::unique_ptr<DbTableGeneGroup> group_;
  std::unique_ptr<DbTableGeneGroupDtls> details_;
  CObCatalog& genes_;
  std::vector<std::int32_t> geneHandles_;
};

class GeneObject : public ObjectKind {
 public:
  static constexpr char kTag[] = "GNOB";
  GeneObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode);
  GeneObject(SQLHDBC connection, const std::string& siteCode, bool fromStore);

  bool serialize(FILE* file, bool read) override;
  bool insert(GeneResolutionObject* context) override;
  bool fetch(bool exportGenes, bool exportProduction) override;

 private:
  bool read(FILE* file);
  bool write(FILE* file);

  std::unique_ptr<DbTableGene> gene_;
  std::unique_ptr<DbTableGeneAdvInfo> advInfo_;
  std::unique_ptr<DbTableSource> source_;
  std::unique_ptr<DbTableSeqHit> hits_;
};

// A whole file inside the export file: an array's analysis file (".par")
// or a batch's arrayer file (".pix"), named after the object's barcode in
// its folder. A name that is not a plain file name refuses the object, so
// that nothing is read, written or deleted outside the folder; a copy that
// fails leaves no file behind and fails the object.
class FileObject : public BaseStream {
 public:
  bool serialize(FILE* file, bool read) override;
  const std::string& path() const { return path_; }

 protected:
  FileObject(const char* tag, const char* extension, const std::string& folder, const std::string& name);
  // Reading: whether the file on disk is replaced (or, for a length of 0,
  // removed).
  virtual bool replaces(bool exists, std::int32_t length) const = 0;

 private:
  bool write(FILE* file);
  bool read(FILE* file);
  const char* tag_;
  std::string name_;
  std::string folder_;
  std::string path_;
  const char* copyError_;
};

class ParObject : public FileObject {
 public:
  static constexpr char kTag[] = "PARO";
  // replaceExisting at the store site: its copy always yields to the file's.
  ParObject(const std::string& folder, const std::string& name, bool replaceExisting);

 private:
  bool replaces(bool exists, std::int32_t length) const override;
  bool replaceExisting_;
};

class PixObject : public FileObject {
 public:
  static constexpr char kTag[] = "PIXO";
  PixObject(const std::string& folder, const std::string& name);

 private:
  // An arrayer file already there is never replaced.
  bool replaces(bool exists, std::int32_t length) const override { return !exists && length != 0; }
};

template <class Table>
bool ObjectKind::readTable(FILE* file, std::unique_ptr<Table>& slot, const char* tag, const char* mismatchText,
                           const char* readerText, const char* objectText,
                           const std::function<std::unique_ptr<Table>()>& make) {
  bool ok = kinds::ReadTableTag(file, tag, mismatchText);
  if (ok) {
    slot = make();
    ok = slot->serialize(file, true);
    if (!ok && readerText) ErrorLog::Add(readerText);
  }
  if (!ok) ErrorLog::Add(objectText);
  return ok;
}

}  // namespace porticle
