// What the object kinds share, and the array object.

#include "importexport/porticle/Objects.h"

#include <cstring>
#include <limits>
#include <type_traits>

#include "importexport/porticle/Logs.h"
#include "importexport/porticle/State.h"
#include "platform/core/Odbc.h"

namespace porticle {

namespace odbc = platform::odbc;

namespace {

// Carries one array's rows between the database and its record in the export file, with small
// helpers for integers, tags, handles and transactions below it. On export, fetch loads the tables
// and enters the objects the array depends on into shared lists, keeping their indexes, and
// serialize writes tables and indexes. On import, serialize rebuilds the tables, checks the
// indexes against the lists and selects the entries they name; insert then stores the rows in one
// transaction. The record holds no offsets, so write and read must go through the same items in
// the same order.
constexpr char kReadError[] = "Error encountered reading exported file\n";
constexpr char kWriteError[] = "Error encountered writing export file\n";

}  // namespace

// --- kinds ---

bool kinds::ReadInt32(FILE* file, std::int32_t* value) {
  // A new cursor for each call picks up the stream at its current position, so these reads can be
  // mixed with table reads, which make cursors of their own.
  FileCursor in(file);
  if (!in.Read(value, sizeof *value)) {
    ErrorLog::Add(kReadError);
    return false;
  }
  return true;
}

bool kinds::ReadObjectId(FILE* file, bool fromStore, std::int32_t* id) {
  std::int32_t value = 0;
  if (!ReadInt32(file, &value)) return false;
  // Negating the lowest int32, -2147483648, would overflow, as 2147483648 does not fit. Other
  // values have a negative: 17 in a store file becomes -17 here. Without fromStore the value
  // passes unchanged.
  if (fromStore && value == std::numeric_limits<std::int32_t>::min()) {
    ErrorLog::AddFormat("Error: object id %d cannot be taken from a store file\n", value);
    return false;
  }
  *id = fromStore ? -value : value;
  return true;
}

bool kinds::WriteInt32(FILE* file, std::int32_t value) {
  // The stream's error flag stays set after a failed write, so testing it also stops the record
  // when an earlier write went wrong.
  if (std::fwrite(&value, 1, sizeof value, file) != sizeof value || std::ferror(file)) {
    ErrorLog::Add(kWriteError);
    return false;
  }
  return true;
}

bool kinds::WriteTag(FILE* file, const char* tag) {
  // Exactly four bytes go out, without a terminator, so tag must point to at least four
  // characters.
  if (std::fwrite(tag, 1, 4, file) != 4 || std::ferror(file)) {
    ErrorLog::Add(kWriteError);
    return false;
  }
  return true;
}

bool kinds::ReadTableTag(FILE* file, const char* tag, const char* mismatchText) {
  FileCursor in(file);
  char read[4];
  if (!in.Read(read, 4)) {
    ErrorLog::Add(kReadError);
    return false;
  }
  // The four bytes read have no terminator, so they are compared by length and not as a string.
  if (std::memcmp(read, tag, 4) != 0) {
    ErrorLog::Add(mismatchText);
    return false;
  }
  return true;
}

std::int32_t kinds::RecordDependency(CObCatalog& list, std::int32_t id, const std::string& text) {
  // An id gets one entry: two arrays of the same batch receive the same index, and the text given
  // first stays.
  const int at = list.indexOf(id);
  if (at >= 0) return at;
  // strchr also matches the terminator of its own list, so trailing NUL bytes are cut along with
  // the blanks.
  std::string trimmed = text;
  while (!trimmed.empty() && std::strchr(" \t\r\n\v\f", trimmed.back())) trimmed.pop_back();
  // New entries go to the end, so indexes handed out earlier stay valid. In a list of four the new
  // entry gets index 4.
  list.append(SObHdr(id, std::move(trimmed), false));
  return list.count() - 1;
}

bool kinds::ReadHandle(FILE* file, CObCatalog& list, std::int32_t* handle, bool allowNone, const char* failureText,
                       const char* rangeText) {
  if (!ReadInt32(file, handle)) {
    ErrorLog::Add(failureText);
    return false;
  }
  // -1 passes only where the caller allows it, and touches no entry. Other negative numbers fall
  // to the range check.
  if (allowNone && *handle == -1) return true;
  if (*handle < 0 || *handle >= list.count()) {
    if (rangeText) ErrorLog::Add(rangeText);
    ErrorLog::Add(failureText);
    return false;
  }
  SObHdr& entry = list.at(*handle);
  // An entry that is done keeps its flags as they are; another gains the selected bit without
  // losing the rest.
  if (!(entry.flags & kDone)) entry.flags |= kSelected;
  return true;
}

bool kinds::ReadHandles(FILE* file, CObCatalog& list, std::vector<std::int32_t>& handles, bool keep,
                        const char* failureText, const char* rangeText) {
  handles.clear();
  std::int32_t count = 0;
  if (!ReadInt32(file, &count)) {
    ErrorLog::Add(failureText);
    return false;
  }
  // Zero is a valid count and leaves handles empty. The count only bounds the loop and sizes no
  // allocation, so a number that is too large ends at the first read or range check that fails.
  if (count < 0) {
    ErrorLog::Add(failureText);
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t handle = 0;
    if (!ReadInt32(file, &handle)) {
      ErrorLog::Add(failureText);
      return false;
    }
    // A handle names an entry of the list the file carries, or nothing.
    if (handle < 0 || handle >= list.count()) {
      if (rangeText) ErrorLog::Add(rangeText);
      ErrorLog::Add(failureText);
      return false;
    }
    // Handles that are not kept are still read and checked, because their bytes must be consumed
    // for the next item to start at the right place.
    if (!keep) continue;
    handles.push_back(handle);
    SObHdr& entry = list.at(handle);
    if (!(entry.flags & kDone)) entry.flags |= kSelected;
  }
  return true;
}

bool kinds::WriteHandles(FILE* file, const std::vector<std::int32_t>& handles) {
  // The count goes first, as ReadHandles expects it; an empty list is a single 0.
  if (!WriteInt32(file, static_cast<std::int32_t>(handles.size()))) return false;
  for (std::int32_t h : handles)
    if (!WriteInt32(file, h)) return false;
  return true;
}

bool kinds::BeginTransaction(SQLHDBC connection) {
  // With autocommit off, the next statement opens a transaction by itself, which lasts until
  // Commit or RollBack ends it.
  if (!odbc::Succeeded(SQLSetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER))) {
    ErrorLog::Add("Error Setting connection option.");
    return false;
  }
  return true;
}

void kinds::RollBack(SQLHDBC connection) {
  SQLEndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK);
}

bool kinds::Commit(SQLHDBC connection) {
  // A commit that fails is rolled back here, so callers need no rollback of their own after it.
  if (!odbc::Succeeded(SQLEndTran(SQL_HANDLE_DBC, connection, SQL_COMMIT))) {
    ErrorLog::Add("Error commiting transaction.");
    RollBack(connection);
    return false;
  }
  return true;
}

// --- KIVObject ---

KIVObject::KIVObject(SQLHDBC connection, std::int32_t numericId, const std::string& siteCode, CObCatalog& batches,
                     CObCatalog& probes, CObCatalog& geneGroups, CObCatalog& parFiles)
    : connection_(connection),
      numericId_(numericId),
      siteCode_(siteCode.substr(0, 2)),
      kiv_(std::make_unique<DbTableKIV>(numericId, kArrayCode, false)),
      elements_(std::make_unique<DbTableElement>(numericId, kArrayCode, false)),
      processing_(std::make_unique<DbTableKIVProcessing>(numericId, siteCode_, false)),
      prodInfo_(std::make_unique<DbTableKIVProdInfo>(numericId, siteCode_, false)),
      probes_(probes),
      batches_(batches),
      parFiles_(parFiles),
      geneGroups_(geneGroups) {}

// The tables stay null until read has taken the id from the record, because their constructors
// need it.
KIVObject::KIVObject(SQLHDBC connection, const std::string& siteCode, CObCatalog& batches, CObCatalog& probes,
                     CObCatalog& geneGroups, CObCatalog& parFiles, bool fromStore)
    : connection_(connection),
      fromStore_(fromStore),
      siteCode_(siteCode.substr(0, 2)),
      probes_(probes),
      batches_(batches),
      parFiles_(parFiles),
      geneGroups_(geneGroups) {}

KIVObject::~KIVObject() = default;

bool KIVObject::atStoreSite() const {
  // Both codes are compared on two characters, the length the constructors cut siteCode_ to. The
  // test for an empty store code keeps an empty siteCode_ from counting as the store.
  const std::string& store = Module().storeSiteCode;
  return !store.empty() && siteCode_ == store.substr(0, 2);
}

bool KIVObject::fetch(bool exportGenes, bool exportProduction) {
  exportGenes_ = exportGenes;
  exportProduction_ = exportProduction;
  // Emptied first, so that a second fetch does not append the same handles again.
  batchHandles_.clear();
  probeHandles_.clear();
  geneGroupHandles_.clear();
  auto fail = [](const char* text) {
    ErrorLog::Add(text);
    return false;
  };
  // The number is the column count the select must deliver; the table's fetch fails on another
  // one.
  if (!kiv_->fetch(connection_, 23)) return fail("KIVTable fetch failed.");
  if (kiv_->rowCount() != 1) return fail("KIVTable RowCount <> 1");
  const auto barcode = kiv_->getBarcode(0);
  if (kiv_->getId(0) == 0 || !barcode) return fail("KIVTable NumericID = 0  or Barcode = '' ");
  // Every exported array brings its analysis file.
  parHandle_ = kinds::RecordDependency(parFiles_, numericId_, *barcode);
  if (!elements_->fetch(connection_, 18)) return fail("ElementTable fetch failed");
  // The production tables exist after the export constructor in either case, but are filled only
  // on request. write tests the same flag.
  if (exportProduction_) {
    if (!prodInfo_->fetch(connection_, 17)) return fail("KIVProdInfoTable fetch failed");
    if (!processing_->fetch(connection_, 4)) return fail("KIVProcessingTable fetch failed");
  }

  // The batch, probe and gene group tables are local: they only supply ids and barcodes for the
  // lists. The array's record carries the resulting handles, not these rows.
  DbTableBatch batch(numericId_, kArrayCode, false);
  if (!batch.fetch(connection_, 16)) return fail("BatchTable fetch failed");
  for (int r = 0; r < batch.rowCount(); ++r) {
    const auto code = batch.getBarcode(r);
    if (batch.getId(r) == 0 || !code) return fail("BatchTable NumericID = 0  or Barcode = '' ");
    batchHandles_.push_back(kinds::RecordDependency(batches_, batch.getId(r), *code));
  }
  DbTableProbe probes(numericId_, kArrayCode, siteCode_, false);
  if (!probes.fetch(connection_, 32)) return fail("ProbeTable fetch failed");
  for (int r = 0; r < probes.rowCount(); ++r) {
    const auto code = probes.getBarcode(r);
    if (probes.getId(r) == 0 || !code) return fail("ProbeTable NumericID = 0  or Barcode = '' ");
    probeHandles_.push_back(kinds::RecordDependency(probes_, probes.getId(r), *code));
  }
  DbTableGeneGroup group(numericId_, kArrayCode, false);
  if (!group.fetch(connection_, 3)) return fail("GeneGroupTable fetch failed");
  for (int r = 0; r < group.rowCount(); ++r) {
    if (group.getId(r) == 0) return fail("GeneGroupTable NumericId = 0");
    // A gene group is entered by id alone, with empty text, so no barcode is required of it.
    geneGroupHandles_.push_back(kinds::RecordDependency(geneGroups_, group.getId(r), ""));
  }
  if (atStoreSite() && !kiv_->postFetch(connection_)) return fail("KIVTable postFetch failed");
  return true;
}

bool KIVObject::serialize(FILE* file, bool read) {
  // The parameter read hides the method of that name, hence this->read.
  return read ? this->read(file) : write(file);
}

bool KIVObject::write(FILE* file) {
  if (!kiv_) {
    ErrorLog::Add("Error: KIV Object not initialized");
    return false;
  }
  using kinds::WriteInt32;
  // The production flag is written ahead of the tables, because read needs it to know whether two
  // more tables follow the elements.
  if (!kinds::WriteTag(file, kTag) || !WriteInt32(file, numericId_) || !WriteInt32(file, exportGenes_ ? 1 : 0) ||
      !WriteInt32(file, exportProduction_ ? 1 : 0))
    return false;
  if (!kiv_->serialize(file, false) || !elements_->serialize(file, false)) return false;
  if (exportProduction_ && (!prodInfo_->serialize(file, false) || !processing_->serialize(file, false))) return false;
  // The analysis file goes out as a count of 1 and one handle, the same shape as the lists before
  // it.
  return kinds::WriteHandles(file, batchHandles_) && kinds::WriteHandles(file, probeHandles_) &&
         kinds::WriteHandles(file, geneGroupHandles_) && WriteInt32(file, 1) && WriteInt32(file, parHandle_);
}

bool KIVObject::read(FILE* file) {
  std::int32_t genes = 0, production = 0;
  if (!kinds::ReadObjectId(file, fromStore_, &numericId_) || !kinds::ReadInt32(file, &genes) ||
      !kinds::ReadInt32(file, &production))
    return false;
  exportGenes_ = genes != 0;
  exportProduction_ = production != 0;
  returningToStore_ = false;

  // make runs only after the tag has matched, so a record of another type leaves the slot as it
  // was. The table's failure line then follows the mismatch line in the error text.
  auto table = [&](auto& slot, const char* tag, const char* mismatch, const char* text, auto make) {
    using Table = typename std::remove_reference_t<decltype(slot)>::element_type;
    if (kinds::ReadTable<Table>(file, slot, tag, mismatch, text, make)) return true;
    ErrorLog::Add(text);
    return false;
  };
  const std::int32_t key = numericId_;
  if (!table(kiv_, "TKIV", "Error: Object found was not of type KIV", "KIVTable read failed",
             [&] { return std::make_unique<DbTableKIV>(key, kArrayCode, fromStore_); }) ||
      !table(elements_, "TELM", "Error: Object found was not of type Element", "ElementTable read failed",
             [&] { return std::make_unique<DbTableElement>(key, kArrayCode, fromStore_); }))
    return false;
  if (exportProduction_ &&
      (!table(prodInfo_, "TGPI", "Error: Object found was not of type KIV ProdInfo", "KIVProdInfoTable read failed",
              [&] { return std::make_unique<DbTableKIVProdInfo>(key, siteCode_, fromStore_); }) ||
       !table(processing_, "TGPC", "Error: Object found was not of type KIV Processing",
              "KIVProcessingTable read failed",
              [&] { return std::make_unique<DbTableKIVProcessing>(key, siteCode_, fromStore_); })))
    return false;

  // This stands between the tables and the handles for a reason: the refusal quotes the barcode
  // from the array row just read, and returningToStore_ decides which handles are kept below.
  if (atStoreSite()) {
    // The store takes back only what came from it: its arrays carry
    // negative ids at the customer.
    if (numericId_ >= 0) {
      // The refusal says which slides the store does take, so that the user
      // knows to send a site's own slides as a transfer package instead.
      ErrorLog::AddFormat(
          "KIV %s may not be sold to KIVStore. KIVStore takes back only the slides that came from it; a slide made "
          "at this site goes to another database as a transfer package (Export).",
          kiv_->getBarcode(0).value_or("").c_str());
      return false;
    }
    returningToStore_ = true;
    kiv_->setReturningToStore(true);
    elements_->setReturningToStore(true);
    if (exportProduction_) {
      prodInfo_->setReturningToStore(true);
      processing_->setReturningToStore(true);
    }
  }
  // For an array returning to the store, batch and gene group handles are consumed but dropped, so
  // this array does not select those entries. Probe handles are kept in both cases.
  if (!kinds::ReadHandles(file, batches_, batchHandles_, !returningToStore_, "BatchObjects read failed") ||
      !kinds::ReadHandles(file, probes_, probeHandles_, true, "ProbeObjects read failed") ||
      !kinds::ReadHandles(file, geneGroups_, geneGroupHandles_, !returningToStore_, "GeneGroupObjects read failed"))
    return false;
  std::int32_t parCount = 0;
  if (!kinds::ReadInt32(file, &parCount)) {
    ErrorLog::Add("ParObjects read failed");
    return false;
  }
  // write puts out a count of 1, so another number means that the record does not have the layout
  // expected here.
  if (parCount != 1) {
    ErrorLog::Add("ParObjects count <> 1");
    return false;
  }
  return kinds::ReadHandle(file, parFiles_, &parHandle_, false, "ParObjects read failed");
}

bool KIVObject::insert(GeneResolutionObject* context) {
  // Checked before the transaction opens, so this refusal leaves nothing to roll back.
  if (!kiv_ || !elements_ || (exportProduction_ && (!prodInfo_ || !processing_))) {
    ErrorLog::Add("Error: KIV Object not initialized");
    return false;
  }
  if (!kinds::BeginTransaction(connection_)) return false;
  // Undoes the rows inserted so far. A null text adds no line of its own.
  auto fail = [&](const char* text) {
    kinds::RollBack(connection_);
    if (text) ErrorLog::Add(text);
    return false;
  };
  if (!kiv_->insert(connection_, context)) return fail("KIVTable insert failed");
  if (!elements_->insert(connection_, context)) return fail("ElementTable insert failed");
  if (exportProduction_) {
    if (!prodInfo_->insert(connection_, context)) return fail("KIVProdInfoTable insert failed");
    if (!processing_->insert(connection_, context)) return fail("KIVProcessingTable insert failed");
  }
  if (!MessageLog::LogObjectTransfer(connection_, fileSiteCode(), siteCode_, numericId_, kTransferLogType, ""))
    return fail(nullptr);
  // Commit does its own rollback on failure, so its result is returned without going through fail.
  return kinds::Commit(connection_);
}

}  // namespace porticle
