// The object kinds beside the array.

#include "importexport/porticle/Kinds.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "importexport/porticle/Logs.h"
#include "importexport/porticle/State.h"
#include "platform/core/Odbc.h"
#include "platform/core/Paths.h"

namespace porticle {

namespace odbc = platform::odbc;

namespace {

// Returning false lets a failed check log its text and leave the method in one statement. Only the
// text passed is logged, so details such as ids have to go through ErrorLog::AddFormat instead.
bool Fail(const char* text) {
  ErrorLog::Add(text);
  return false;
}

}  // namespace

// --- ObjectKind ---

ObjectKind::ObjectKind(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, bool fromStore)
    : connection_(connection), numericId_(numericId), fromStore_(fromStore), siteCode_(siteCode.substr(0, 2)) {}

// Only the first two characters count: the constructor cuts siteCode_ to two and the store's code
// is cut here, so a store code "AB7" matches an object whose site was given as "ABX". The test for
// an empty store code keeps an object with an empty site code from matching a module that has no
// store set.
bool ObjectKind::atStoreSite() const {
  const std::string& store = Module().storeSiteCode;
  return !store.empty() && siteCode_ == store.substr(0, 2);
}

// The counterpart of writeHeader(): id, then the genes flag if twoFlags is set, then the
// production flag. Each kind must pass the same twoFlags here as when writing, or the reader takes
// one flag for the other and every later field shifts. With one flag, genes keeps its starting
// value 1, so exportGenes_ ends up true whatever the exporting side had.
bool ObjectKind::readHeader(FILE* file, bool twoFlags) {
  std::int32_t genes = 1, production = 0;
  if (!kinds::ReadObjectId(file, fromStore_, &numericId_)) return false;
  if (twoFlags && !kinds::ReadInt32(file, &genes)) return false;
  if (!kinds::ReadInt32(file, &production)) return false;
  // The flags reach the members only after every read has succeeded, whereas numericId_ is filled
  // directly by the first read. Any nonzero value counts as set, though writeHeader() only writes
  // 1 or 0.
  exportGenes_ = genes != 0;
  exportProduction_ = production != 0;
  return true;
}

// The parts are joined by && and so go out strictly in this order, stopping at the first failed
// write. For id 42 with genes off and production on, a two-flag header is the tag, 42, 0, 1; a
// one-flag header is the tag, 42, 1.
bool ObjectKind::writeHeader(FILE* file, const char* tag, bool twoFlags) {
  return kinds::WriteTag(file, tag) && kinds::WriteInt32(file, numericId_) &&
         (!twoFlags || kinds::WriteInt32(file, exportGenes_ ? 1 : 0)) &&
         kinds::WriteInt32(file, exportProduction_ ? 1 : 0);
}

// Inserts the tables in the order of the list, inside one transaction, so an object is stored
// whole or not at all. The optional beforeCommit and the transfer message run before the commit on
// the same footing as the inserts: if either fails, the rows go too. A logType of 0 means that no
// message is written.
bool ObjectKind::store(GeneResolutionObject* context, const std::vector<std::pair<DbTable*, const char*>>& tables,
                       std::int32_t logType, const std::function<bool()>& beforeCommit) {
  if (!kinds::BeginTransaction(connection_)) return false;
  for (const auto& [table, text] : tables) {
    // A null entry is how the callers leave out a table, for example the production tables of an
    // object exported without them. The matching text is then simply unused.
    if (!table) continue;
    // The first failing insert undoes the ones before it and logs the text paired with that table.
    // The later tables are not tried.
    if (!table->insert(connection_, context)) {
      kinds::RollBack(connection_);
      return Fail(text);
    }
  }
  // beforeCommit runs first, and the message is attempted only if it succeeded. No text is added
  // here for a failure of either, so a beforeCommit callback has to report its own reason.
  if ((beforeCommit && !beforeCommit()) ||
      (logType != 0 &&
       !MessageLog::LogObjectTransfer(connection_, fileSiteCode(), siteCode_, numericId_, logType, ""))) {
    kinds::RollBack(connection_);
    return false;
  }
  // The commit's result is the result of the whole store: until it succeeds, callers can't take
  // the object as stored.
  return kinds::Commit(connection_);
}

// --- BatchObject ---

BatchObject::BatchObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode,
                         CObCatalog& kivDesigns, CObCatalog& plates, CObCatalog& pixFiles)
    : ObjectKind(connection, numericId, siteCode, false),
      batch_(std::make_unique<DbTableBatch>(numericId, kBatchCode, false)),
      details_(std::make_unique<DbTableBatchDtls>(numericId, kBatchCode, false)),
      prodInfo_(std::make_unique<DbTableBatchProdInfo>(numericId, siteCode_, false)),
      processing_(std::make_unique<DbTableBatchProcessing>(numericId, siteCode_, false)),
      type_(std::make_unique<DbTableBatchType>(numericId, kBatchCode, false)),
      kivDesigns_(kivDesigns),
      plates_(plates),
      pixFiles_(pixFiles) {}

// The constructor for reading builds no tables and leaves the id at 0, since both depend on the
// header that read() takes from the file. Until read() has run, write() and insert() refuse
// because batch_ is null. fetch() uses the tables without such a test and so needs an object made
// by the constructor that takes a numeric id. The other kinds follow the same pattern.
BatchObject::BatchObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& kivDesigns, CObCatalog& plates,
                         CObCatalog& pixFiles, bool fromStore)
    : ObjectKind(connection, 0, siteCode, fromStore), kivDesigns_(kivDesigns), plates_(plates), pixFiles_(pixFiles) {}

// Loads the batch's own tables and turns everything it depends on into handles: the arrayer file,
// its plates and, if wanted, its design. The rows of those dependencies are not kept here; the
// batch record carries only the handles, in the order the rows came back.
bool BatchObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  // The handles are cleared first so that a second fetch on the same object does not append the
  // plates again or keep an earlier design.
  plateHandles_.clear();
  designHandle_ = -1;
  if (!batch_->fetch(connection_, 16)) return Fail("BatchTable fetch error\n");
  // The id must name exactly one batch, because everything below relies on row 0 alone. No row and
  // several rows are both refused.
  if (batch_->rowCount() != 1) return Fail("BatchTable row count <> 1\n");
  const auto barcode = batch_->getBarcode(0);
  if (batch_->getId(0) == 0 || !barcode) return Fail("BatchTable NumericID = 0 or Barcode = '' \n");
  // Every exported batch brings its arrayer file, named after its barcode.
  pixHandle_ = kinds::RecordDependency(pixFiles_, numericId_, *barcode);
  if (!details_->fetch(connection_, 4)) return Fail("BatchDtlsTable fetch failed\n");
  if (!type_->fetch(connection_, 5)) return Fail("BatchTypeTable fetch failed\n");
  // The production tables are fetched only on request. write() tests the same flag, so what it
  // serializes has been fetched, and the flag in the header tells read() whether the two tables
  // follow.
  if (exportProduction_) {
    if (!prodInfo_->fetch(connection_, 16)) return Fail("BatchProdInfoTable fetch failed\n");
    if (!processing_->fetch(connection_, 4)) return Fail("BatchProcessingTable fetch failed\n");
  }
  // This table is local because only the ids and barcodes of the batch's plates are needed, to
  // record them in the plates catalog. A batch without plates is valid and gives an empty handle
  // list.
  DbTablePlate plates(numericId_, kBatchCode, false);
  if (!plates.fetch(connection_, 13)) return Fail("PlateTable fetch failed\n");
  for (int r = 0; r < plates.rowCount(); ++r) {
    const auto code = plates.getBarcode(r);
    // One plate without an id or barcode fails the whole export of the batch, since both are what
    // the plate is recorded under. Plates handled earlier in the loop have been passed to the
    // catalog by then.
    if (plates.getId(r) == 0 || !code) return Fail("PlateTable NumericID = 0  or Barcode = '' \n");
    plateHandles_.push_back(kinds::RecordDependency(plates_, plates.getId(r), *code));
  }
  // withDesign_ decides here, in write() and in read() whether a design handle belongs to the
  // batch. It is not part of the header, so the writing and the reading side must be set alike, or
  // the reader expects four bytes more or fewer than there are.
  if (withDesign_) {
    DbTableKivDesign design(numericId_, kBatchCode, false);
    if (!design.fetch(connection_, 18)) return Fail("KivDesignTable fetch failed\n");
    // A batch has at most one design. With none, designHandle_ stays -1, and write() still puts
    // that -1 in the file to keep the record's layout the same.
    if (design.rowCount() > 1) return Fail("KivDesignTable Inconsistency: more than 1 Design in Batch");
    if (design.rowCount() == 1) {
      const auto code = design.getBarcode(0);
      if (design.getId(0) == 0 || !code) return Fail("KivDesignTable NumericID = 0 or Barcode = '' \n");
      designHandle_ = kinds::RecordDependency(kivDesigns_, design.getId(0), *code);
    }
  }
  return true;
}

bool BatchObject::serialize(FILE* file, bool read) {
  // The parameter named read hides the member function of that name, so this-> is needed to call
  // the method. The same holds for serialize() in the other kinds.
  return read ? this->read(file) : write(file);
}

// The record is the header, the batch, details and type tables, the two production tables if
// flagged, then the file handle, the plate handles and the design handle. read() takes the parts
// back by position, so a change of order or a new part has to be made in both methods.
bool BatchObject::write(FILE* file) {
  if (!batch_) return Fail("Error: Batch object is not initialized.");
  if (!writeHeader(file, kTag, true)) return false;
  if (!batch_->serialize(file, false)) return Fail("BatchTable write failed\n");
  if (!details_->serialize(file, false)) return Fail("BatchDtlsTable write failed\n");
  if (!type_->serialize(file, false)) return Fail("BatchTypeTable write failed\n");
  if (exportProduction_) {
    if (!prodInfo_->serialize(file, false)) return Fail("BatchProdInfoTable write failed\n");
    if (!processing_->serialize(file, false)) return Fail("BatchProcessingTable write failed\n");
  }
  // The handles come after all tables. The single file handle goes before the plate list, and the
  // design handle comes last because it is the part that withDesign_ may drop.
  if (!kinds::WriteInt32(file, pixHandle_) || !kinds::WriteHandles(file, plateHandles_)) return false;
  return !withDesign_ || kinds::WriteInt32(file, designHandle_);
}

// Rebuilds the object from a record made by write(). The header must come first: the table
// constructors take the id, so the tables are made by the lambdas only once numericId_ is known.
// The first part that fails ends the read and leaves the object partly filled, so the caller must
// not go on to insert() after a false result.
bool BatchObject::read(FILE* file) {
  if (!readHeader(file, true)) return false;
  const std::int32_t id = numericId_;
  const bool store = fromStore_;
  const std::string site = siteCode_;
  if (!readTable<DbTableBatch>(file, batch_, "TBCH", "Error: Object found was not of type Batch",
                               "BatchTable read failed\n", "BatchTable read failed\n",
                               [&] { return std::make_unique<DbTableBatch>(id, kBatchCode, store); }) ||
      !readTable<DbTableBatchDtls>(file, details_, "TBDT", "Error: Object found was not of type Batch Details",
                                   "BatchDtlsTable read failed\n", "BatchDtlsTable read failed\n",
                                   [&] { return std::make_unique<DbTableBatchDtls>(id, kBatchCode, store); }) ||
      !readTable<DbTableBatchType>(file, type_, "TBTT", "Error: Object found was not of type BatchType", nullptr,
                                   "BatchTypeTable read failed\n",
                                   [&] { return std::make_unique<DbTableBatchType>(id, kBatchCode, store); }))
    return false;
  // exportProduction_ now holds the flag from the file, not a choice of the importing side. If it
  // is off, the next bytes are the handles, and trying to read a production table would take them
  // for a table tag.
  if (exportProduction_ &&
      (!readTable<DbTableBatchProdInfo>(file, prodInfo_, "TBPI", "Error: Object found was not of type BatchProdInfo",
                                        "BatchProdInfoTable read failed\n", "BatchProdInfoTable read failed\n",
                                        [&] { return std::make_unique<DbTableBatchProdInfo>(id, site, store); }) ||
       !readTable<DbTableBatchProcessing>(
           file, processing_, "TBPC", "Error: Object found was not of type BatchProcessing",
           "BatchProcessingTable read failed\n", "BatchProcessingTable read failed\n",
           [&] { return std::make_unique<DbTableBatchProcessing>(id, site, store); })))
    return false;
  // Each handle is read against the catalog of its own kind, in the order in which write() put
  // them: arrayer file, plates, then design.
  if (!kinds::ReadHandle(file, pixFiles_, &pixHandle_, false, "PixObjects read failed\n", " m_nPixObject < 0 \n") ||
      !kinds::ReadHandles(file, plates_, plateHandles_, true, "PlateObjects read failed\n",
                          " m_arPlateObjects.Add()  nHandle < 0 \n"))
    return false;
  // The reset comes before the test so that an object read without a design ends with -1, the same
  // mark for "no design" that fetch() uses.
  designHandle_ = -1;
  return !withDesign_ || kinds::ReadHandle(file, kivDesigns_, &designHandle_, true, "KivDesignObjects read failed\n",
                                           "createKIVDesingObjects(): KIV Design Handle Invalid\n");
}

// Stores only the batch's own rows. The plates, design and arrayer file behind the handles are not
// touched here. The type 0 passed to store() means that a batch leaves no transfer message.
bool BatchObject::insert(GeneResolutionObject* context) {
  if (!batch_ || !details_ || !type_) return Fail("Error: Batch object is not initialized.");
  // The two production tables are stored together or not at all: if the flag is off or either
  // table is absent, both entries become null and store() passes over them.
  const bool production = exportProduction_ && prodInfo_ && processing_;
  return store(context,
               {{batch_.get(), "BatchTable insert failed\n"},
                {details_.get(), "BatchDtlsTable insert failed\n"},
                {type_.get(), "BatchTypeTable insert failed\n"},
                {production ? prodInfo_.get() : nullptr, "BatchProdInfoTable insert failed\n"},
                {production ? processing_.get() : nullptr, "BatchProcessingTable insert failed\n"}},
               0);
}

// --- KivDesignObject ---

KivDesignObject::KivDesignObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode)
    : ObjectKind(connection, numericId, siteCode, false),
      design_(std::make_unique<DbTableKivDesign>(numericId, kDesignCode, false)),
      type_(std::make_unique<DbTableObType>(numericId, kDesignCode, false)),
      elements_(std::make_unique<DbTableKivDesignElements>(numericId, kDesignCode, false)),
      details_(std::make_unique<DbTableKivDesignDtls>(numericId, kDesignCode, false)),
      plates_(std::make_unique<DbTableKivDesignPlates>(numericId, kDesignCode, false)),
      sources_(std::make_unique<DbTableKivDesignPlateSource>(numericId, kDesignCode, false)),
      wells_(std::make_unique<DbTableKivDesignWell>(numericId, kDesignCode, false)) {}

KivDesignObject::KivDesignObject(SQLHDBC connection, const std::string& siteCode, bool fromStore)
    : ObjectKind(connection, 0, siteCode, fromStore) {}

// A design depends on no other object, so unlike the batch there are no handles to reset or
// record. Its seven tables are all needed, and exportProduction changes only the flag in the
// header, not what is fetched.
bool KivDesignObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  if (!design_->fetch(connection_, 18)) return Fail("TableKivDesign fetch failed\n");
  if (!type_->fetch(connection_, 4)) return Fail("TableKivDesignType fetch failed\n");
  if (!elements_->fetch(connection_, 6)) return Fail("KivDesignElements fetch failed\n");
  if (!details_->fetch(connection_, 4)) return Fail("KivDesignDtls fetch failed\n");
  if (!plates_->fetch(connection_, 7)) return Fail("KivDesignPlates fetch failed\n");
  if (!sources_->fetch(connection_, 4)) return Fail("KivDesignPlateSource fetch failed\n");
  if (!wells_->fetch(connection_, 7)) return Fail("KivDesignWell fetch failed\n");
  return true;
}

bool KivDesignObject::serialize(FILE* file, bool read) {
  return read ? this->read(file) : write(file);
}

// The header has one flag here, so the exportGenes choice is not carried in the file. Testing
// design_ is enough for all seven tables in an object made for export, because its constructor
// builds them together.
bool KivDesignObject::write(FILE* file) {
  if (!design_) return Fail("Error: KIV Design Object not initialized");
  if (!writeHeader(file, kTag, false)) return false;
  const std::pair<DbTable*, const char*> tables[] = {{design_.get(), "KivDesignTable write failed\n"},
                                                     {type_.get(), "KivDesignTypeTable write failed\n"},
                                                     {elements_.get(), "KivDesignElementsTable write failed\n"},
                                                     {details_.get(), "KivDesignPlateDtlsTable write failed\n"},
                                                     {plates_.get(), "KivDesignPlatesTable write failed\n"},
                                                     {sources_.get(), "KivDesignPlateSourceTable write failed\n"},
                                                     {wells_.get(), "KivDesignWellTable write failed\n"}};
  // The array fixes the order of the tables in the file, and read() expects exactly this sequence.
  // Keep the pairs aligned with the chain there when adding a table.
  for (const auto& [table, text] : tables)
    if (!table->serialize(file, false)) return Fail(text);
  return true;
}

// The && chain reads the seven tables in the order of the array in write() and stops at the first
// that fails. The tag given for each table tells a misplaced or foreign record from the one
// expected before its rows are used.
bool KivDesignObject::read(FILE* file) {
  if (!readHeader(file, false)) return false;
  const std::int32_t id = numericId_;
  const bool store = fromStore_;
  return readTable<DbTableKivDesign>(file, design_, "TKVD", "Error: Object found was not of type KivDesign",
                                     "TableKivDesign read failed\n", "KivDesignTable read failed\n",
                                     [&] { return std::make_unique<DbTableKivDesign>(id, kDesignCode, store); }) &&
         readTable<DbTableObType>(file, type_, "TGDT", "Error: Object found was not of type KivDesignType",
                                  "KivDesignTypeTable read failed\n", "KivDesignTypeTable read failed\n",
                                  [&] { return std::make_unique<DbTableObType>(id, kDesignCode, store); }) &&
         readTable<DbTableKivDesignElements>(
             file, elements_, "TGDE", "Error: Object found was not of type KivDesignElements",
             "TableKivDesignElements read failed\n", "KivDesignElementsTable read failed\n",
             [&] { return std::make_unique<DbTableKivDesignElements>(id, kDesignCode, store); }) &&
         readTable<DbTableKivDesignDtls>(file, details_, "TGDD", "Error: Object found was not of type KivDesignDtls",
                                         "TableKivDesignDtls read failed\n", "KivDesignDtlsTable read failed\n",
                                         [&] { return std::make_unique<DbTableKivDesignDtls>(id, kDesignCode, store); }) &&
         readTable<DbTableKivDesignPlates>(
             file, plates_, "TGDP", "Error: Object found was not of type KivDesignPlates",
             "TableKivDesignPlates read failed\n", "KivDesignPlatesTable read failed\n",
             [&] { return std::make_unique<DbTableKivDesignPlates>(id, kDesignCode, store); }) &&
         readTable<DbTableKivDesignPlateSource>(
             file, sources_, "TGPS", "Error: Object found was not of type KivDesignPlateSource",
             "TableKivDesignPlateSource read failed\n", "KivDesignPlateSourceTable read failed\n",
             [&] { return std::make_unique<DbTableKivDesignPlateSource>(id, kDesignCode, store); }) &&
         readTable<DbTableKivDesignWell>(file, wells_, "TGDW", "Error: Object found was not of type KivDesignWell",
                                         "TableKivDesignWell read failed\n", "KivDesignWellTable read failed\n",
                                         [&] { return std::make_unique<DbTableKivDesignWell>(id, kDesignCode, store); });
}

bool KivDesignObject::insert(GeneResolutionObject* context) {
  // wells_ is the last table that read() reaches, and the && chain gets there only after the six
  // before it succeeded. Testing the first and the last therefore also catches an object whose
  // read stopped in between.
  if (!design_ || !wells_) return Fail("Error: KIV Design Object not initialized");
  return store(context,
               {{design_.get(), "KivDesignTable insert failed\n"},
                {type_.get(), "KivDesignTypeTable insert failed\n"},
                {elements_.get(), "KivDesignElementsTable insert failed\n"},
                {details_.get(), "KivDesignDtlsTable insert failed\n"},
                {plates_.get(), "KivDesignPlatesTable insert failed\n"},
                {sources_.get(), "KivDesignPlateSourceTable insert failed\n"},
                {wells_.get(), "KivDesignWellTable insert failed\n"}},
               0);
}

// --- PlateObject ---

PlateObject::PlateObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, CObCatalog& genes)
    : ObjectKind(connection, numericId, siteCode, false),
      type_(std::make_unique<DbTableObType>(numericId, kPlateCode, false)),
      plate_(std::make_unique<DbTablePlate>(numericId, kPlateCode, false)),
      wells_(std::make_unique<DbTableWell>(numericId, kPlateCode, false)),
      validity_(std::make_unique<DbTableWellValid>(numericId, kPlateCode, false)),
      processing_(std::make_unique<DbTablePlateProcessing>(numericId, siteCode_, false)),
      prodInfo_(std::make_unique<DbTablePlateProdInfo>(numericId, siteCode_, false)),
      genes_(genes) {}

PlateObject::PlateObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& genes, bool fromStore)
    : ObjectKind(connection, 0, siteCode, fromStore), genes_(genes) {}

// Fetches the plate with its wells and records the genes in them as dependencies. The gene handles
// are collected whatever exportGenes says; that flag travels in the header and takes effect in
// insert(), where it decides how the wells are stored.
bool PlateObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  geneHandles_.clear();
  if (!plate_->fetch(connection_, 13)) return Fail("PlateTable fetch failed\n");
  if (!wells_->fetch(connection_, 7)) return Fail("WellTable fetch failed\n");
  if (!validity_->fetch(connection_, 7)) return Fail("WellValidationTable fetch failed\n");
  if (!type_->fetch(connection_, 4)) return Fail("PlateTypeTable fetch failed\n");
  if (exportProduction_) {
    if (!prodInfo_->fetch(connection_, 16)) return Fail("PlateProdInfoTable fetch failed\n");
    if (!processing_->fetch(connection_, 4)) return Fail("PlateProcessingTable fetch failed\n");
  }
  // Selected by the plate's id and code, this local table supplies only the gene ids. They are
  // recorded with an empty name, as a gene needs no barcode here, and a plate without genes gives
  // an empty list.
  DbTableGene genes(numericId_, kPlateCode, false);
  if (!genes.fetch(connection_, 17)) {
    ErrorLog::AddFormat("GeneTable fetch failed: PlateID: %d\n", numericId_);
    return false;
  }
  for (int r = 0; r < genes.rowCount(); ++r)
    geneHandles_.push_back(kinds::RecordDependency(genes_, genes.getId(r), ""));
  return true;
}

bool PlateObject::serialize(FILE* file, bool read) {
  return read ? this->read(file) : write(file);
}

// The tables go out as plate, wells, validity, type, then production info before processing, and
// the gene handles last. read() relies on this order.
bool PlateObject::write(FILE* file) {
  if (!plate_) return Fail("Error: Plate Object not initialized");
  if (!writeHeader(file, kTag, true) || !plate_->serialize(file, false) || !wells_->serialize(file, false) ||
      !validity_->serialize(file, false) || !type_->serialize(file, false))
    return false;
  if (exportProduction_ && (!prodInfo_->serialize(file, false) || !processing_->serialize(file, false))) return false;
  return kinds::WriteHandles(file, geneHandles_);
}

// Reads the id and both flags itself, in the same layout that writeHeader() gives with twoFlags
// set, so a change to the common header must be repeated here.
bool PlateObject::read(FILE* file) {
  if (!kinds::ReadObjectId(file, fromStore_, &numericId_)) return false;
  // The result is kept for insert(). It rests on the site code alone, and the rest of the record
  // is still read in full, so the file position and the gene handles come out the same for a plate
  // at the store.
  atStore_ = atStoreSite();
  std::int32_t genes = 0, production = 0;
  if (!kinds::ReadInt32(file, &genes) || !kinds::ReadInt32(file, &production)) return false;
  exportGenes_ = genes != 0;
  exportProduction_ = production != 0;
  const std::int32_t key = numericId_;
  const bool store = fromStore_;
  const std::string site = siteCode_;
  if (!readTable<DbTablePlate>(file, plate_, "TPLT", "Error: Object found was not of type Plate",
                               "PlateTable read failed\n", "createPlateTable read failed\n",
                               [&] { return std::make_unique<DbTablePlate>(key, kPlateCode, store); }) ||
      !readTable<DbTableWell>(file, wells_, "TWEL", "Error: Object found was not of type Well",
                              "WellTable read failed\n", "createWellTable read failed\n",
                              [&] { return std::make_unique<DbTableWell>(key, kPlateCode, store); }) ||
      !readTable<DbTableWellValid>(file, validity_, "TWLV", "Error: Object found was not of type WellValid",
                                   "WellValidationTable read failed\n", "createWellValidationTable read failed\n",
                                   [&] { return std::make_unique<DbTableWellValid>(key, kPlateCode, store); }) ||
      !readTable<DbTableObType>(file, type_, "TPLT", "Error: Object found was not of type PlateType",
                                "PlateTypeTable read failed\n", "createPlateTypeTable read failed\n",
                                [&] { return std::make_unique<DbTableObType>(key, kPlateCode, store); }))
    return false;
  // The flag just read says whether these two tables are in the file. Skipping them when it is off
  // leaves the stream at the gene handles, which is where the last step has to start.
  if (exportProduction_ &&
      (!readTable<DbTablePlateProdInfo>(file, prodInfo_, "TPPI", "Error: Object found was not of type PlateProdInfo",
                                        "PlateProdInfoTable read failed\n", "createPlateProdInfoTable read failed\n",
                                        [&] { return std::make_unique<DbTablePlateProdInfo>(key, site, store); }) ||
       !readTable<DbTablePlateProcessing>(
           file, processing_, "TPPC", "Error: Object found was not of type PlateProcessing",
           "PlateProcessingTable read failed\n", "createPlateProcessingTable read failed\n",
           [&] { return std::make_unique<DbTablePlateProcessing>(key, site, store); })))
    return false;
  return kinds::ReadHandles(file, genes_, geneHandles_, true, "createGeneObjects read failed\n");
}

bool PlateObject::insert(GeneResolutionObject* context) {
  // A plate whose site is the store's own counts as done: nothing is inserted, no transaction is
  // opened and no message is logged, yet the result is success so that the import goes on. This
  // comes before the test for missing tables, which therefore does not apply to such a plate.
  if (atStore_) return true;
  if (!plate_ || !wells_ || !validity_ || !type_) return Fail("Error: Plate Object not initialized");
  // Without its genes a plate's wells are stored without gene links.
  wells_->setGenesIncluded(exportGenes_);
  // As with the batch, the production tables are stored as a pair or both left out. Unlike the
  // batch, a plate passes kTransferLogType, so its transfer message is written in the same
  // transaction and is rolled back along with the rows.
  const bool production = exportProduction_ && prodInfo_ && processing_;
  return store(context,
               {{plate_.get(), "PlateTable insert of GeneResolutionObject failed\n"},
                {wells_.get(), "WellTable insert of GeneResolutionObject failed\n"},
                {validity_.get(), "WellValidationTable insert of GeneResolutionObject failed\n"},
                {type_.get(), "PlateTypeTable insert of GeneResolutionObject failed\n"},
                {production ? prodInfo_.get() : nullptr, "PlateProdInfoTable insert of GeneResolutionObject failed\n"},
                {production ? processing_.get() : nullptr,
                 "PlateProcessingTable insert of GeneResolutionObject failed\n"}},
               kTransferLogType);
}

// --- ProbeObject ---

ProbeObject::ProbeObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode)
    : ObjectKind(connection, numericId, siteCode, false),
      probe_(std::make_unique<DbTableProbe>(numericId, kProbeCode, siteCode_, false)),
      processing_(std::make_unique<DbTableProbeProcessing>(numericId, siteCode_, false)),
      prodInfo_(std::make_unique<DbTableProbeProdInfo>(numericId, siteCode_, false)),
      type_(std::make_unique<DbTableObType>(numericId, kProbeCode, false)) {}

ProbeObject::ProbeObject(SQLHDBC connection, const std::string& siteCode, bool fromStore)
    : ObjectKind(connection, 0, siteCode, fromStore) {}

// A probe has no dependencies to record. The sample and its type are always fetched, the two
// production tables only on request, matching what write() will serialize.
bool ProbeObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  if (!probe_->fetch(connection_, 32)) return Fail("Error: ProbeTable fetch failed");
  if (!type_->fetch(connection_, 4)) return Fail("ProbeTypeTable fetch failed\n");
  if (exportProduction_) {
    if (!prodInfo_->fetch(connection_, 16)) return Fail("Error: ProbeProdInfoTable fetch failed");
    if (!processing_->fetch(connection_, 4)) return Fail("Error: ProbeProcessingTable fetch failed");
  }
  return true;
}

bool ProbeObject::serialize(FILE* file, bool read) {
  return read ? this->read(file) : write(file);
}

// The header has one flag. Production info goes out before processing, the order in which read()
// asks for them, while insert() stores them the other way round; only the file order is part of
// the format.
bool ProbeObject::write(FILE* file) {
  if (!probe_) return Fail("Error: Probe Object not initialized");
  if (!writeHeader(file, kTag, false) || !probe_->serialize(file, false) || !type_->serialize(file, false))
    return false;
  return !exportProduction_ || (prodInfo_->serialize(file, false) && processing_->serialize(file, false));
}

// Restores the tables and then, if the sample's site is the store's own, marks them as returning.
// The marking has to happen here at the latest, since insert() works with tables already marked
// and with atStore_ already decided.
bool ProbeObject::read(FILE* file) {
  if (!readHeader(file, false)) return false;
  const std::int32_t key = numericId_;
  const bool store = fromStore_;
  const std::string site = siteCode_;
  if (!kinds::ReadTableTag(file, "TPRO", "Error: Object found was not of type Probe")) return false;
  probe_ = std::make_unique<DbTableProbe>(key, kProbeCode, site, store);
  if (!probe_->serialize(file, true)) return Fail("Error: ProbeTable read failed");
  // A mismatch of these two is reported as their failed read.
  if (!readTable<DbTableObType>(file, type_, "TPRT", "Error: ProbeTypeTable could not be read", nullptr,
                                "Error: ProbeTypeTable could not be read",
                                [&] { return std::make_unique<DbTableObType>(key, kProbeCode, store); }))
    return false;
  if (exportProduction_ &&
      (!readTable<DbTableProbeProdInfo>(file, prodInfo_, "TRPI", "Error: Object found was not of type ProbeProdInfo",
                                        nullptr, "Error: ProbeProdInfo could not be read",
                                        [&] { return std::make_unique<DbTableProbeProdInfo>(key, site, store); }) ||
       !readTable<DbTableProbeProcessing>(
           file, processing_, "TRPC", "ProbeProcessingTable reead failed.", nullptr,
           "ProbeProcessingTable reead failed.",
           [&] { return std::make_unique<DbTableProbeProcessing>(key, site, store); })))
    return false;
  atStore_ = atStoreSite();
  if (atStore_) {
    probe_->setReturningToStore(true);
    // The production tables exist only if the file carried them. Without this test the calls would
    // go through null pointers for a sample exported without production data.
    if (exportProduction_) {
      processing_->setReturningToStore(true);
      prodInfo_->setReturningToStore(true);
    }
  }
  return true;
}

// The production rows and the arrays taken back follow the id the store
// gave the sample. The production tables negate the id of a returning
// object as they store it, so they are handed minus the new id.
bool ProbeObject::followNewId(std::int32_t idAsRead) {
  // The probe table must already have been inserted, because the new id is taken from its first
  // row. insert() calls this right after the probe and type tables and only if there is a row.
  const std::int32_t newId = probe_->getId(0);
  if (exportProduction_ && prodInfo_ && processing_) {
    const std::string barcode = probe_->getBarcode(0).value_or("");
    for (int r = 0; r < prodInfo_->rowCount(); ++r) {
      // If the store gave the sample id 812, the row is handed -812, and the table's own negation
      // stores 812. Setting the positive id here would end as -812 in the database.
      prodInfo_->setId(r, -newId);
      prodInfo_->setBarcode(r, barcode);
    }
    for (int r = 0; r < processing_->rowCount(); ++r) processing_->setId(r, -newId);
  }
  odbc::Handle statement = odbc::AllocStatement(connection_);
  if (!statement) return Fail("Error allocating statement handle");
  // The statement selecting the database is sent by itself ahead of the updates, on the same
  // connection, so that tblKIV is looked up in the module's current database.
  const std::string use = "use " + Module().currentDatabaseName;
  char sql[256];
  // The arrays taken back refer to the sample by the negated id as read. With 57 as read and 812
  // as the new id, rows with Probe1Id = -57 get 812, and the same is done for Probe2Id, because an
  // array can name the sample in either column. Even with ids of eleven characters the text is
  // about 140 long, well inside the buffer.
  std::snprintf(sql, sizeof sql,
                "Update tblKIV Set Probe1Id = %d WHERE Probe1Id = %d\nUpdate tblKIV Set Probe2Id = %d WHERE Probe2Id = "
                "%d\n",
                newId, -idAsRead, newId, -idAsRead);
  for (const std::string& text : {use, std::string(sql)}) {
    // The name is joined into the SQL text without quoting, so it must be a plain name. The test
    // stands before the execution, so a refused name means that neither statement is sent.
    if (!IsPlainDatabaseName(Module().currentDatabaseName)) return Fail("Error: not a database name");
    const SQLRETURN rc = odbc::ExecDirect(statement.get(), text);
    // ODBC answers SQL_NO_DATA when an update matches no row. That is the normal case for a sample
    // no array refers to, so it does not count as an error.
    if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
      ErrorLog::AddSqlError(statement.get());
      return false;
    }
    // Closes any cursor left by the first text so that the same statement handle can run the
    // second.
    SQLFreeStmt(statement.get(), SQL_CLOSE);
  }
  return true;
}

// Does the work of ObjectKind::store() by hand, because a returning sample gets its id while its
// own table is inserted, and the remaining rows have to be changed to that id before they are
// stored. All steps share one transaction, including the updates in followNewId().
bool ProbeObject::insert(GeneResolutionObject* context) {
  if (!probe_ || !type_) return Fail("Error: Probe Object not initialized");
  // Taken before the insert, because the insert may put the store's new id in the same row, and
  // followNewId() needs the old one to find the arrays that refer to it.
  const std::int32_t idAsRead = probe_->getId(0);
  const bool production = exportProduction_ && prodInfo_ && processing_;
  if (!kinds::BeginTransaction(connection_)) return false;
  // Every failure after the transaction has begun must leave through this lambda, or the
  // transaction stays open. A null text rolls back without adding a message, as for followNewId(),
  // which logs its own.
  auto fail = [&](const char* text) {
    kinds::RollBack(connection_);
    if (text) ErrorLog::Add(text);
    return false;
  };
  if (!probe_->insert(connection_, context)) return fail("ProbeTable: Error Inserting GeneResolutionObject.");
  if (!type_->insert(connection_, context)) return fail("ProbeTypeTable: Error Inserting GeneResolutionObject.");
  // Must stay between the probe insert, which supplies the new id, and the production inserts,
  // which store the ids this call rewrites. A sample from elsewhere, or one without rows, keeps
  // its ids as read.
  if (atStore_ && probe_->rowCount() > 0 && !followNewId(idAsRead)) return fail(nullptr);
  if (production) {
    if (!processing_->insert(connection_, context))
      return fail("ProbeProcessingTable: Error Inserting GeneResolutionObject.");
    if (!prodInfo_->insert(connection_, context))
      return fail("ProbeProdInfoTable: Error Inserting GeneResolutionObject.");
  }
  if (!MessageLog::LogObjectTransfer(connection_, fileSiteCode(), siteCode_, numericId_, kTransferLogType, ""))
    return fail(nullptr);
  return kinds::Commit(connection_);
}

// --- KIVGroupObject ---

KIVGroupObject::KIVGroupObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode,
                               CObCatalog& kivs)
    : ObjectKind(connection, numericId, siteCode, false),
      group_(std::make_unique<DbTableKivGroup>(numericId, kArrayGroupCode, false)),
      details_(std::make_unique<DbTableKivGroupDtls>(numericId, kArrayGroupCode, false)),
      kivs_(kivs) {}

KIVGroupObject::KIVGroupObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& kivs, bool fromStore)
    : ObjectKind(connection, 0, siteCode, fromStore), kivs_(kivs) {}

// Loads the group and its details and records each array of the group as a dependency. An array
// row with id 0 fails the export, as there is nothing to refer to it by; a group without arrays is
// allowed.
bool KIVGroupObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  kivHandles_.clear();
  if (!group_->fetch(connection_, 5)) return Fail("KivGroupTable fetch failed\n");
  if (!details_->fetch(connection_, 7)) return Fail("KivGroupDtlsTable fetch failed\n");
  DbTableKIV kivs(numericId_, kArrayGroupCode, false);
  if (!kivs.fetch(connection_, 23)) return Fail("KIVTable fetch failed\n");
  for (int r = 0; r < kivs.rowCount(); ++r) {
    if (kivs.getId(r) == 0) return Fail("KIVTable NumericID = 0 \n");
    kivHandles_.push_back(kinds::RecordDependency(kivs_, kivs.getId(r), ""));
  }
  return true;
}

bool KIVGroupObject::serialize(FILE* file, bool read) {
  return read ? this->read(file) : write(file);
}

// Only handles of the arrays go into the group's record, after its two tables. The header has both
// flags, which read() must ask for in the same way.
bool KIVGroupObject::write(FILE* file) {
  if (!group_) return Fail("Error: Kiv Group object is not initialized.");
  return writeHeader(file, kTag, true) && group_->serialize(file, false) && details_->serialize(file, false) &&
         kinds::WriteHandles(file, kivHandles_);
}

bool KIVGroupObject::read(FILE* file) {
  if (!readHeader(file, true)) return false;
  const std::int32_t key = numericId_;
  const bool store = fromStore_;
  return readTable<DbTableKivGroup>(file, group_, "KVGP", "Error: Object found was not of type Kiv Group",
                                    "KivGroupTable read failed.", "KivGroupTable read failed \n",
                                    [&] { return std::make_unique<DbTableKivGroup>(key, kArrayGroupCode, store); }) &&
         readTable<DbTableKivGroupDtls>(
             file, details_, "KVGD", "Error: Object found was not of type Kiv Group Details ",
             "KivGroupDtlsTable read failed.", "KivGroupDtlsTable read failed \n",
             [&] { return std::make_unique<DbTableKivGroupDtls>(key, kArrayGroupCode, store); }) &&
         kinds::ReadHandles(file, kivs_, kivHandles_, true, "KivObjects read failed \n");
}

// Stores the group's two tables only. kivHandles_ plays no part here, so the arrays themselves
// must be brought in separately.
bool KIVGroupObject::insert(GeneResolutionObject* context) {
  if (!group_ || !details_) return Fail("Error: Kiv Group object is not initialized.");
  return store(context,
               {{group_.get(), "KivGroupTable insert failed \n"}, {details_.get(), "KivGroupDtlsTable insert failed \n"}},
               0);
}

// --- GeneGroupObject ---

GeneGroupObject::GeneGroupObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode,
                                 CObCatalog& genes)
    : ObjectKind(connection, numericId, siteCode, false),
      group_(std::make_unique<DbTableGeneGroup>(numericId, kGeneGroupCode, false)),
      details_(std::make_unique<DbTableGeneGroupDtls>(numericId, kGeneGroupCode, false)),
      genes_(genes) {}

GeneGroupObject::GeneGroupObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& genes, bool fromStore)
    : ObjectKind(connection, 0, siteCode, fromStore), genes_(genes) {}

// Follows the same steps as the array group: two tables of its own, then the ids of its genes as
// dependencies with empty names. Here, unlike for a plate's genes, a gene id of 0 is an error.
bool GeneGroupObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  geneHandles_.clear();
  if (!group_->fetch(connection_, 3)) return Fail("GeneGroupTable fetch failed\n");
  if (!details_->fetch(connection_, 3)) return Fail("GeneGroupDtlsTable fetch failed\n");
  DbTableGene genes(numericId_, kGeneGroupCode, false);
  if (!genes.fetch(connection_, 17)) return Fail("GeneTable fetch failed\n");
  for (int r = 0; r < genes.rowCount(); ++r) {
    if (genes.getId(r) == 0) return Fail("GeneTable NumericID is 0\n");
    geneHandles_.push_back(kinds::RecordDependency(genes_, genes.getId(r), ""));
  }
  return true;
}

bool GeneGroupObject::serialize(FILE* file, bool read) {
  return read ? this->read(file) : write(file);
}

bool GeneGroupObject::write(FILE* file) {
  if (!group_) return Fail("Error: Gene Group object is not initialized.");
  if (!writeHeader(file, kTag, true) || !group_->serialize(file, false) || !details_->serialize(file, false))
    return false;
  // The list is written by hand as a four-byte count followed by the handles, and read() takes it
  // back through kinds::ReadHandles. Three handles thus give the count 3 and then three integers;
  // an empty list is just the count 0.
  const auto count = static_cast<std::int32_t>(geneHandles_.size());
  // With an element size of 1, fwrite returns the number of bytes written, so anything other than
  // 4 is a short write.
  if (std::fwrite(&count, 1, 4, file) != 4 || std::ferror(file))
    return Fail("Error encountered writing export file \n");
  for (std::int32_t h : geneHandles_)
    if (!kinds::WriteInt32(file, h)) return false;
  return true;
}

bool GeneGroupObject::read(FILE* file) {
  if (!readHeader(file, true)) return false;
  const std::int32_t key = numericId_;
  const bool store = fromStore_;
  return readTable<DbTableGeneGroup>(file, group_, "GGRP", "Error: Object found was not of type Gene Group",
                                     "GeneGroupTable read failed\n", "GeneGroupTable read failed\n",
                                     [&] { return std::make_unique<DbTableGeneGroup>(key, kGeneGroupCode, store); }) &&
         readTable<DbTableGeneGroupDtls>(
             file, details_, "GGRD", "Error: Object found was not of type Gene Group Details ",
             "GeneGroupDtlsTable read failed\n", "GeneGroupDtlsTable read failed\n",
             [&] { return std::make_unique<DbTableGeneGroupDtls>(key, kGeneGroupCode, store); }) &&
         kinds::ReadHandles(file, genes_, geneHandles_, true, "GeneObjects read failed\n");
}

bool GeneGroupObject::insert(GeneResolutionObject* context) {
  if (!group_ || !details_) return Fail("Error: Gene Group object is not initialized.");
  return store(context,
               {{group_.get(), "GeneGroupTable insert failed\n"}, {details_.get(), "GeneGroupDtlsTable insert failed\n"}},
               0);
}

// --- GeneObject ---

GeneObject::GeneObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode)
    : ObjectKind(connection, numericId, siteCode, false),
      gene_(std::make_unique<DbTableGene>(numericId, kGeneCode, false)),
      advInfo_(std::make_unique<DbTableGeneAdvInfo>(numericId, kGeneCode, false)),
      source_(std::make_unique<DbTableSource>(numericId, kGeneCode, false)),
      hits_(std::make_unique<DbTableSeqHit>(numericId, kGeneCode, false)) {}

GeneObject::GeneObject(SQLHDBC connection, const std::string& siteCode, bool fromStore)
    : ObjectKind(connection, 0, siteCode, fromStore) {}

// A gene is a leaf: it records no dependency, and its four tables are fetched whatever the two
// flags say. The flags are only kept, and of them just the production flag reaches the file.
bool GeneObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  if (!gene_->fetch(connection_, 17)) return Fail("GeneTable fetch failed\n");
  if (!advInfo_->fetch(connection_, 10)) return Fail("GeneAdvInfoTable fetch failed\n");
  if (!source_->fetch(connection_, 18)) return Fail("GeneSourceTable fetch failed\n");
  if (!hits_->fetch(connection_, 9)) return Fail("SeqHitTable fetch failed\n");
  return true;
}

bool GeneObject::serialize(FILE* file, bool read) {
  return read ? this->read(file) : write(file);
}

bool GeneObject::write(FILE* file) {
  if (!gene_) return Fail("Error: Gene Object not initialized");
  return writeHeader(file, kTag, false) && gene_->serialize(file, false) && advInfo_->serialize(file, false) &&
         source_->serialize(file, false) && hits_->serialize(file, false);
}

// Reads the four tables in the order in which write() lays them down. The gene table is built and
// read in separate steps: its tag is checked first, so that a wrong record is refused before a
// table is created for it.
bool GeneObject::read(FILE* file) {
  if (!readHeader(file, false)) return false;
  const std::int32_t key = numericId_;
  const bool store = fromStore_;
  if (!kinds::ReadTableTag(file, "TGEN", "Error: Object found was not of type Gene")) return false;
  gene_ = std::make_unique<DbTableGene>(key, kGeneCode, store);
  if (!gene_->serialize(file, true)) return Fail("GeneTable read failed\n");
  return readTable<DbTableGeneAdvInfo>(file, advInfo_, "TGAI", "Error: Object found was not of type GeneAdvInfo",
                                       "GeneAdvInfoTable read failed\n", "createGeneAdvInfoTable read failed\n",
                                       [&] { return std::make_unique<DbTableGeneAdvInfo>(key, kGeneCode, store); }) &&
         readTable<DbTableSource>(file, source_, "TGSR", "Error: Object found was not of type GeneSource",
                                  "GeneSourceTable read failed\n", "createSourceTable read failed\n",
                                  [&] { return std::make_unique<DbTableSource>(key, kGeneCode, store); }) &&
         readTable<DbTableSeqHit>(file, hits_, "TSQH", "Error: Object found was not of type SequenceHit",
                                  "SeqHitTable read failed\n", "createSeqHitTable read failed\n",
                                  [&] { return std::make_unique<DbTableSeqHit>(key, kGeneCode, store); });
}

bool GeneObject::insert(GeneResolutionObject* context) {
  // All four tables are required, so an object whose read stopped partway is refused before any
  // transaction begins, rather than having its missing tables passed over by store().
  if (!gene_ || !advInfo_ || !source_ || !hits_) return Fail("Error: Gene Object not initialized");
  return store(context,
               {{gene_.get(), "GeneTable GeneResolutionObject insert failed\n"},
                {advInfo_.get(), "GeneAdvInfoTable GeneResolutionObject insert failed\n"},
                {source_.get(), "GeneSourceTable GeneResolutionObject insert failed\n"},
                {hits_.get(), "SeqHitTable GeneResolutionObject insert failed\n"}},
               0);
}

// --- ParObject and PixObject ---

namespace {

// The size of the buffer for copying file contents, so memory use does not grow with the file. A
// file of 150000 bytes is copied as 65535, 65535 and 18930 bytes.
constexpr std::size_t kChunk = 65535;

// A name that stays inside its folder: no separator, no "." or "..", nothing
// that makes a path of its own.
bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  // Both slashes are refused on every platform, since path_ may be mapped from the system's own
  // form. A colon could start a drive prefix, and a null character would end the C string given to
  // fopen early, so that another file than the one named were opened.
  for (char c : name)
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  return true;
}

}  // namespace

FileObject::FileObject(const char* tag, const char* extension, const std::string& folder, const std::string& name)
    : tag_(tag), name_(name), copyError_(std::string(extension) == ".par" ? "Error encountered writing par file\n"
                                                                             : "Error encountered writing pix file\n") {
  // A refused name leaves path_ empty, which is the object's mark for "unusable". A constructor
  // has no result to return, so the error is reported when serialize() is called.
  if (!IsPlainFileName(name)) return;
  // Callers give the folder as the system writes it ("<data>\Analysis\"):
  // folder, name and extension are one path, mapped as every other path is.
  const bool separated = folder.empty() || folder.back() == '/' || folder.back() == '\\';
  // The folder is resolved separately because write() needs it to tell a missing folder from a
  // missing file.
  folder_ = platform::ResolvePath(folder).string();
  // A slash is added only where the folder does not end in a separator: "Data" and "A1" with
  // ".par" give "Data/A1.par", while "Data/" gives the same path without a doubled slash. An empty
  // folder adds none either, which would otherwise turn the name into a path from the root.
  path_ = platform::ResolvePath(folder + (separated ? "" : "/") + name + extension).string();
}

bool FileObject::serialize(FILE* file, bool read) {
  if (path_.empty()) {
    ErrorLog::AddFormat("Error: \"%.60s\" is not a file name", name_.c_str());
    return false;
  }
  return read ? this->read(file) : write(file);
}

// The record is the tag, a four-byte length and then exactly that many bytes of content. The
// length goes first because nothing marks the end of the content.
bool FileObject::write(FILE* file) {
  if (!kinds::WriteTag(file, tag_)) return false;
  std::error_code error;
  if (!std::filesystem::exists(path_, error)) {
    // A site's array without an analysis file yet travels with an empty
    // record; a folder that is not there names no file at all, and an empty
    // record would pass for the file.
    if (!folder_.empty() && !std::filesystem::is_directory(folder_, error)) {
      ErrorLog::AddFormat("Error: the folder %s does not exist", folder_.c_str());
      return false;
    }
    // The length 0 stands for both a missing file and an empty one, so the reading side can't tell
    // them apart and creates no file for either.
    return kinds::WriteInt32(file, 0);
  }
  const auto size = std::filesystem::file_size(path_, error);
  FILE* in = error ? nullptr : std::fopen(path_.c_str(), "rb");
  // The length field is a signed 32-bit integer, so 2147483647 bytes is the largest file a record
  // can hold. If taking the size failed, the file was never opened, and the null pointer covers
  // that case in the same test.
  if (!in || size > static_cast<std::uintmax_t>(INT32_MAX)) {
    if (in) std::fclose(in);
    ErrorLog::AddFormat("Error: the file %s cannot be read", path_.c_str());
    return false;
  }
  bool ok = kinds::WriteInt32(file, static_cast<std::int32_t>(size));
  std::vector<char> chunk(kChunk);
  // Copies exactly the size announced in the length. If the file has shrunk since it was measured,
  // a read comes up short and the export fails, because a record with fewer bytes than its length
  // would shift everything after it. Bytes added meanwhile are left out.
  for (std::uintmax_t left = size; ok && left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uintmax_t>(left, kChunk));
    if (std::fread(chunk.data(), 1, n, in) != n) {
      ErrorLog::AddFormat("Error: the file %s cannot be read", path_.c_str());
      ok = false;
      break;
    }
    if (std::fwrite(chunk.data(), 1, n, file) != n || std::ferror(file)) {
      ErrorLog::Add("Error encountered writing export file\n");
      ok = false;
    }
    left -= n;
  }
  std::fclose(in);
  return ok;
}

// Takes up the record after its tag, which must already have been consumed, as the first thing
// read is the length. Whether the content then replaces a file on disk is decided by the kind
// through replaces().
bool FileObject::read(FILE* file) {
  std::int32_t length = 0;
  {
    FileCursor cursor(file);
    // The length is checked against what is left in the export file before the disk is touched. A
    // negative or overlong length therefore fails while the existing file is still in place.
    if (!cursor.Read(&length, 4) || length < 0 || length > cursor.Remaining()) {
      ErrorLog::Add("Error encountered reading export file\n");
      return false;
    }
  }
  std::error_code error;
  const bool exists = std::filesystem::exists(path_, error);
  if (!replaces(exists, length)) return true;
  // The old file goes before the new one is written, so from here on a failed copy leaves no file
  // under this name. If it can't be removed, the import of this file ends with the old one kept.
  if (exists && !std::filesystem::remove(path_, error)) {
    ErrorLog::AddFormat("Error: the file %s cannot be replaced", path_.c_str());
    return false;
  }
  // Nothing is created for an empty record. If a file existed and the kind allowed the
  // replacement, it has just been removed, so the disk ends up matching the exporting side.
  if (length == 0) return true;
  FILE* out = std::fopen(path_.c_str(), "wb");
  if (!out) {
    ErrorLog::AddFormat("Error: the file %s cannot be created", path_.c_str());
    return false;
  }
  std::vector<char> chunk(kChunk);
  bool ok = true;
  // A short read from the export file is reported with the text for the kind, par or pix, and a
  // short write with the path of the target. Either one ends the loop through ok, so the
  // subtraction after it has no further effect.
  for (std::int32_t left = length; ok && left > 0;) {
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(left), kChunk);
    if (std::fread(chunk.data(), 1, n, file) != n || std::ferror(file)) {
      ErrorLog::Add(copyError_);
      ok = false;
    } else if (std::fwrite(chunk.data(), 1, n, out) != n) {
      ErrorLog::AddFormat("Error: the file %s cannot be written", path_.c_str());
      ok = false;
    }
    left -= static_cast<std::int32_t>(n);
  }
  // Closing flushes what is still buffered, so a full disk may show up only here. The result
  // counts as part of the copy for that reason, and the file is removed if the close fails.
  if (std::fclose(out) != 0) ok = false;
  // A cut copy is never left in place of a whole file.
  if (!ok) std::filesystem::remove(path_, error);
  return ok;
}

ParObject::ParObject(const std::string& folder, const std::string& name, bool replaceExisting)
    : FileObject(kTag, ".par", folder, name), replaceExisting_(replaceExisting) {}

// An existing file is kept unless replaceExisting_ is set, and an empty record with no file on
// disk needs no action. Everything else is a replacement: content for a missing file creates it,
// and with replaceExisting_ set a length of 0 removes the file that is there.
bool ParObject::replaces(bool exists, std::int32_t length) const {
  if (!replaceExisting_ && exists) return false;
  if (length == 0 && !exists) return false;
  return true;
}

// The extension does double duty: it completes the path, and since it is not ".par" it selects the
// pix wording for copy errors in the base class.
PixObject::PixObject(const std::string& folder, const std::string& name) : FileObject(kTag, ".pix", folder, name) {}

}  // namespace porticle
