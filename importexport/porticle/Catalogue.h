#pragma once
// The tables that travel in the export file, one class each: its tag, its
// statements by object type code, its columns and the rules by which its
// rows are stored at another site (preInsert). The rules run on the table's
// statement inside the object's transaction; a failing call gives -1 with
// the driver's diagnostics in the error text.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "importexport/porticle/Records.h"

namespace porticle {

// Object type codes: the keys of the selects, the kinds of the directory.
enum ObjectCode : int {
  kArrayCode = 1,
  kPlateCode = 2,
  kProbeCode = 3,
  kBatchCode = 4,
  kArrayGroupCode = 5,
  kGeneGroupCode = 7,
  kGeneCode = 10,
  kDesignCode = 11,
};

struct CatalogueColumn {
  const char* name;
  ColumnType type;
  std::uint32_t size = 0;  // characters of a text column
};

// One table as it travels.
struct TableSpec {
  const char* tag;
  const char* table;     // as the statements name it
  bool production;       // in KIVProduction, keyed by the customer id
  std::vector<std::pair<int, const char*>> selects;  // by object type code
  const char* insert;
  const char* deleteSql;  // a template formatted per row or at construction; may be null
  std::vector<CatalogueColumn> columns;
  const char* bindFailure;
};

// Replaces each "%d", "%ld" and "%s" of a statement template in order with
// the next argument, which the caller gives ready to stand there (numbers
// as digits, texts quote-doubled).
std::string FormatStatement(const char* text, const std::vector<std::string>& arguments);

class CatalogueTable : public DbTable {
 public:
  bool bindParameters(SQLHSTMT statement, DbRow* row) override;
  const TableSpec& spec() const { return spec_; }
  std::int32_t keyId() const { return id_; }
  // The select of the table's key (the existence check's, at an import).
  const std::string& selectText() const { return selectSql(); }
  // The column's index by name (case-insensitive); -1 when absent.
  int column(const char* name) const;

  // The row's integer at its column's width; nullopt for NULL or no row.
  std::optional<std::int32_t> intValue(int row, int column) const;
  // The text of a column, trailing blanks removed; nullopt for NULL.
  std::optional<std::string> textValue(int row, int column) const;

 protected:
  CatalogueTable(const TableSpec& spec, std::int32_t id, int keyCode, const std::string& customerId, bool fromStore);

  // The common rules.
  void setInt(int row, int column, std::int32_t value);
  void negate(const char* name);
  // Sets Tag where it is not NULL; always: a NULL Tag gets the value too.
  void setTag(std::int32_t value, bool always = false);
  void setCustomerId();
  // Executes text; "no data" is success when noDataOk.
  bool execute(const std::string& text, bool noDataOk = true);
  // Executes a select and fetches once: 1 a row, 0 none, -1 failure.
  int fetchOnce(const std::string& text);
  // -2 when the select of the table finds a row, 0 when none, -1 failure.
  int existenceCheck();
  // Executes the template for every row with the row's value of column.
  bool deleteEach(const char* text, const char* name);
  bool siteImport() const { return !fromStore() && !returningToStore(); }
  bool republish() const;

  const TableSpec& spec_;
  std::int32_t id_;
};

// --- Arrays, batches and production tracking ---

class DbTableKIV : public CatalogueTable {
 public:
  DbTableKIV(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
  bool postFetch(SQLHDBC connection);
  std::int32_t getId(int row) const;
  std::optional<std::string> getBarcode(int row) const;
};

class DbTableElement : public CatalogueTable {
 public:
  DbTableElement(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

class DbTableKivGroup : public CatalogueTable {
 public:
  DbTableKivGroup(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

class DbTableKivGroupDtls : public CatalogueTable {
 public:
  DbTableKivGroupDtls(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

class DbTableBatch : public CatalogueTable {
 public:
  DbTableBatch(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
  std::int32_t getId(int row) const;
  std::optional<std::string> getBarcode(int row) const;

 private:
  bool updateExisting(int row, std::optional<std::int32_t> existingTag);
};

class DbTableBatchDtls : public CatalogueTable {
 public:
  DbTableBatchDtls(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

class DbTableBatchType : public CatalogueTable {
 public:
  DbTableBatchType(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

// The production tables: (id, customer id, fromStore). Group A (batches and
// plates) only takes the customer id; group B (arrays and probes) replaces
// the store's rows of an object returning to it.
class ProductionTable : public CatalogueTable {
 public:
  int preInsert(GeneResolutionObject* context) override;

 protected:
  ProductionTable(const TableSpec& spec, std::int32_t id, const std::string& customerId, bool fromStore,
                  bool replacesReturning);

 private:
  bool replacesReturning_;
};

class DbTableBatchProcessing : public ProductionTable {
 public:
  DbTableBatchProcessing(std::int32_t id, const std::string& customerId, bool fromStore);
};
class DbTableBatchProdInfo : public ProductionTable {
 public:
  DbTableBatchProdInfo(std::int32_t id, const std::string& customerId, bool fromStore);
};
class DbTablePlateProcessing : public ProductionTable {
 public:
  DbTablePlateProcessing(std::int32_t id, const std::string& customerId, bool fromStore);
};
class DbTablePlateProdInfo : public ProductionTable {
 public:
  DbTablePlateProdInfo(std::int32_t id, const std::string& customerId, bool fromStore);
};
class DbTableKIVProcessing : public ProductionTable {
 public:
  DbTableKIVProcessing(std::int32_t id, const std::string& customerId, bool fromStore);
};
class DbTableKIVProdInfo : public ProductionTable {
 public:
  DbTableKIVProdInfo(std::int32_t id, const std::string& customerId, bool fromStore);
};
class DbTableProbeProcessing : public ProductionTable {
 public:
  DbTableProbeProcessing(std::int32_t id, const std::string& customerId, bool fromStore);
  bool setId(int row, std::int32_t id);
};
class DbTableProbeProdInfo : public ProductionTable {
 public:
  DbTableProbeProdInfo(std::int32_t id, const std::string& customerId, bool fromStore);
  bool setId(int row, std::int32_t id);
  // Barcode becomes ten zero bytes holding at most ten characters of text.
  bool setBarcode(int row, const std::string& text);
};

// --- Plates, probes and genes ---

class DbTablePlate : public CatalogueTable {
 public:
  DbTablePlate(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
  std::int32_t getId(int row) const;
  std::optional<std::string> getBarcode(int row) const;
};

class DbTableWell : public CatalogueTable {
 public:
  DbTableWell(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
  bool bindParameters(SQLHSTMT statement, DbRow* row) override;
  void setGenesIncluded(bool included) { genesIncluded_ = included; }

 private:
  bool genesIncluded_ = false;
};

class DbTableWellValid : public CatalogueTable {
 public:
  DbTableWellValid(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

// The type of a plate (code 2), a probe (3) or a design (11).
class DbTableObType : public CatalogueTable {
 public:
  DbTableObType(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

class DbTableProbe : public CatalogueTable {
 public:
  DbTableProbe(std::int32_t id, int code, const std::string& customerId, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
  std::int32_t getId(int row) const;
  std::optional<std::string> getBarcode(int row) const;

 private:
  int renumber(int row);
};

class DbTableGene : public CatalogueTable {
 public:
  DbTableGene(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
  std::int32_t getId(int row) const;
};

class DbTableGeneAdvInfo : public CatalogueTable {
 public:
  DbTableGeneAdvInfo(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

class DbTableSource : public CatalogueTable {
 public:
  DbTableSource(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

class DbTableGeneGroup : public CatalogueTable {
 public:
  DbTableGeneGroup(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
  std::int32_t getId(int row) const;
};

class DbTableGeneGroupDtls : public CatalogueTable {
 public:
  DbTableGeneGroupDtls(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

// The sequence hits that travel with a gene.
class DbTableSeqHit : public CatalogueTable {
 public:
  DbTableSeqHit(std::int32_t id, int code, bool fromStore);
  int preInsert(GeneResolutionObject* context) override;
};

// --- Array designs ---

// The six design tables share one rule: from the store the ids negated and
// Tag 1, at a site import Tag -1; with Republish the rows deleted by id
// first; then the existence check.
class DesignTable : public CatalogueTable {
 public:
  int preInsert(GeneResolutionObject* context) override;

 protected:
  DesignTable(const TableSpec& spec, std::int32_t id, int code, bool fromStore, std::vector<const char*> negated,
              const char* deleteKey);

 private:
  std::vector<const char*> negated_;
  const char* deleteKey_;
};

class DbTableKivDesign : public DesignTable {
 public:
  DbTableKivDesign(std::int32_t id, int code, bool fromStore);
  std::int32_t getId(int row) const;
  std::optional<std::string> getBarcode(int row) const;
};
class DbTableKivDesignDtls : public DesignTable {
 public:
  DbTableKivDesignDtls(std::int32_t id, int code, bool fromStore);
};
class DbTableKivDesignElements : public DesignTable {
 public:
  DbTableKivDesignElements(std::int32_t id, int code, bool fromStore);
};
class DbTableKivDesignPlates : public DesignTable {
 public:
  DbTableKivDesignPlates(std::int32_t id, int code, bool fromStore);
};
class DbTableKivDesignPlateSource : public DesignTable {
 public:
  DbTableKivDesignPlateSource(std::int32_t id, int code, bool fromStore);
};
class DbTableKivDesignWell : public DesignTable {
 public:
  DbTableKivDesignWell(std::int32_t id, int code, bool fromStore);
};

// Every table of the catalogue, for checks against the schema.
std::vector<const TableSpec*> CatalogueSpecs();

}  // namespace porticle
