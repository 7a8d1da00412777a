// The export file's header and directory, and the connection of a run.

#include "importexport/porticle/Directory.h"

#include <cstring>
#include <exception>

#include "importexport/porticle/Kinds.h"
#include "importexport/porticle/State.h"
#include "platform/core/Paths.h"

namespace porticle {
namespace {

namespace odbc = platform::odbc;

// Only the four letters go to the file, without the terminating null. They come straight after the
// four magic bytes, and open checks them before it reads the rest of the header.
constexpr char kDirectoryTag[] = "OBJD";
constexpr char kReadError[] = "Error encountered reading exported file\n";
constexpr char kWriteError[] = "Error encountered writing export file\n";
constexpr char kEntryWriteError[] = "Write to export file failed";
constexpr char kHeaderSeekError[] = "Error writing header to export file.";

// One row ties a list to its two numberings. The constructor fills lists_ in the order of this
// table while list() indexes it by the enum value, so the table and the List enum must keep the
// same order. The array designs must stay last, because a customer file leaves out just the last
// list.
struct ListInfo {
  List list;
  int kind;          // the object type code of the list
  int progressKind;  // the kind the progress function numbers it by
};
// In the order of the file.
constexpr ListInfo kLists[kListCount] = {{List::kivGroups, 5, 6},   {List::geneGroups, 7, 5}, {List::kivs, 1, 1},
                                         {List::batches, 4, 7},     {List::plates, 2, 2},     {List::probes, 3, 3},
                                         {List::genes, 10, 4},      {List::parFiles, 8, 9},   {List::pixFiles, 9, 8},
                                         {List::kivDesigns, 11, 11}};

// A length of zero succeeds, since fwrite then returns 0, so an entry with an empty text can be
// written.
bool WriteBytes(FILE* file, const void* bytes, std::size_t n) {
  return std::fwrite(bytes, 1, n, file) == n && !std::ferror(file);
}

// Four bytes in the machine's own byte order; readDirectory takes them back the same way, without
// conversion.
bool WriteInt(FILE* file, std::int32_t v) {
  return WriteBytes(file, &v, sizeof v);
}

}  // namespace

// One string for the whole process, shared by every directory, so the last header read decides its
// value. It is allocated once and not destroyed, so it stays usable while other static objects are
// torn down.
std::string& fileSiteCode() {
  static auto* code = new std::string;
  return *code;
}

// A text shorter than two characters is compared whole, so a single letter does not match a
// two-letter code.
bool sameAsStoreSite(const std::string& text) {
  return text.substr(0, 2) == Module().storeSiteCode.substr(0, 2);
}

// A listed entry starts with flags 8, another with 0. The offset stays 0 until the export records
// a position or the import reads one.
SObHdr::SObHdr(std::int32_t id, std::string text, bool listed)
    : id(id), barCode(std::move(text)), flags(listed ? kListed : 0) {}

// A linear search that returns the first match, so of several entries with the same id the later
// ones are not found this way; -1 when there is none.
int CObCatalog::indexOf(std::int32_t id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].id == id) return static_cast<int>(i);
  return -1;
}

// No search for duplicates is made: adding the same id twice gives two entries with two positions.
// A null text becomes an empty one, and "AB12 \n" is kept as "AB12".
int CObCatalog::add(std::int32_t id, const char* text) {
  std::string barcode = text ? text : "";
  while (!barcode.empty() && std::strchr(" \t\r\n\v\f", barcode.back())) barcode.pop_back();
  entries_.emplace_back(id, std::move(barcode), true);
  return count() - 1;
}

// Each catalogue sits behind its own pointer, so a reference handed to an object stays valid for
// the life of the directory, whatever is appended to the list.
ObjectDirectory::ObjectDirectory() {
  for (const ListInfo& info : kLists) lists_.push_back(std::make_unique<CObCatalog>(info.kind));
}

// The connection handle disconnects before the environment is freed.
ObjectDirectory::~ObjectDirectory() = default;

// The name is fixed once open has opened an input file, even if that file then proved invalid,
// because fileOpened_ is not cleared again.
bool ObjectDirectory::setFileName(const std::string& path) {
  if (fileOpened_) {
    ErrorLog::Add("Invalid operation.");
    return false;
  }
  fileName_ = path;  // carried whole, however long
  return true;
}

int ObjectDirectory::listedCount(List l) const {
  const CObCatalog& c = *lists_[static_cast<std::size_t>(l)];
  int n = 0;
  for (int i = 0; i < c.count(); ++i) n += (c.at(i).flags & kListed) != 0;
  return n;
}

// The index counts listed entries only, so it differs from the position used by at(). With flags
// 8, 0, 8, index 1 returns the third entry: the first lowers the index to 0, the second is
// skipped, and the third matches.
const SObHdr* ObjectDirectory::listedEntry(List l, int index) const {
  const CObCatalog& c = *lists_[static_cast<std::size_t>(l)];
  if (index < 0) return nullptr;
  for (int i = 0; i < c.count(); ++i) {
    if (!(c.at(i).flags & kListed)) continue;
    if (index-- == 0) return &c.at(i);
  }
  return nullptr;
}

void ObjectDirectory::callBack(std::int32_t operation, std::int32_t kind, std::int32_t value) const {
  if (progressCallback_) progressCallback_(operation, kind, value);
}

// Failures inside return false with their own text; this turns exceptions, such as a failed
// allocation, into the same result, so that callers still close the file and clean up.
bool ObjectDirectory::serialize(FILE* file, bool read) {
  try {
    return read ? readDirectory(file) : writeDirectory(file);
  } catch (const std::exception&) {
    ErrorLog::Add("Unexpected Exception in ObjectDirectory::serialize\n");
    return false;
  }
}

// Expects the file just behind the magic and the tag, at byte 8, and storeFile_ and
// customerPrefix_ already set, since they decide the number of lists and customerIsStore_.
bool ObjectDirectory::readDirectory(FILE* file) {
  auto fail = [] {
    ErrorLog::Add(kReadError);
    return false;
  };
  std::int32_t directoryOffset = 0;
  {
    // This cursor's scope ends before the seek below moves the file; the directory is read through
    // a new one.
    FileCursor in(file);
    std::int32_t genes = 0, production = 0;
    char site[2];
    if (!in.Read(&genes, 4) || !in.Read(&production, 4) || !in.Read(site, 2) || !in.Read(&directoryOffset, 4))
      return fail();
    exportGenes_ = genes != 0;
    exportProduction_ = production != 0;
    fileSiteCode().assign(site, 2);
    // A code shorter than two characters is padded with null bytes in the file. Cutting at the
    // first null turns the bytes 'A', 0 back into "A", so the comparison with the store site's
    // code works.
    fileSiteCode().resize(std::strlen(fileSiteCode().c_str()));
    fileFromStoreSite_ = fileSiteCode() == Module().storeSiteCode;
    if (customerPrefix_ == Module().storeSiteCode) customerIsStore_ = true;
  }
  // An offset beyond the end may pass the seek, which does not check the file's size; reading the
  // first count then fails.
  if (directoryOffset < 0 || std::fseek(file, directoryOffset, SEEK_SET) != 0) return fail();
  FileCursor in(file);
  // A customer file has nine counts and no array designs; that list then gets no entries here.
  const int lists = storeFile_ ? kListCount : kListCount - 1;
  std::int32_t counts[kListCount] = {};
  for (int i = 0; i < lists; ++i)
    if (!in.Read(&counts[i], 4)) return fail();
  for (int i = 0; i < lists; ++i) {
    CObCatalog& c = list(kLists[i].list);
    for (std::int32_t k = 0; k < counts[i]; ++k) {
      std::int32_t id = 0, length = 0, offset = 0;
      std::uint8_t flags = 0;
      if (!in.Read(&id, 4) || !in.Read(&length, 4)) return fail();
      // The unsigned cast lets one test catch both ends: -1 becomes 4294967295 and is refused just
      // as 255 is. It must precede the allocation, which is thereby held to 254 bytes.
      if (static_cast<std::uint32_t>(length) > kMaxDirectoryText) return fail();
      std::string text(static_cast<std::size_t>(length), '\0');
      if (!in.Read(text.data(), text.size()) || !in.Read(&offset, 4) || !in.Read(&flags, 1)) return fail();
      SObHdr entry(id, std::move(text), false);
      entry.offset = offset;
      entry.flags = flags;
      c.append(std::move(entry));
    }
  }
  return true;
}

// Works in three steps: a header with a zero in place of the directory's offset, the object
// records, then the directory itself. The offset is known only after the records, so the header is
// patched before the directory is written.
bool ObjectDirectory::writeDirectory(FILE* file) {
  auto fail = [](const char* text) {
    ErrorLog::Add(text);
    return false;
  };
  // Zero-filled first, so that a prefix of one character or none still takes exactly two bytes.
  char site[2] = {0, 0};
  std::memcpy(site, customerPrefix_.data(), std::min<std::size_t>(2, customerPrefix_.size()));
  if (!WriteBytes(file, kDirectoryTag, 4) || !WriteInt(file, exportGenes_ ? 1 : 0) ||
      !WriteInt(file, exportProduction_ ? 1 : 0) || !WriteBytes(file, site, 2))
    return fail(kWriteError);
  // In an export this is 18: magic 4, tag 4, two flags of 4 each and the site's 2. The offset's
  // own four bytes complete the 22-byte header.
  const long offsetAt = std::ftell(file);
  if (offsetAt < 0 || !WriteInt(file, 0)) return fail(kWriteError);

  const int lists = storeFile_ ? kListCount : kListCount - 1;
  // Without a writer only the header and the directory are written, and entries keep the offsets
  // they already have.
  if (writer_) {
    for (int i = 0; i < lists; ++i) {
      CObCatalog& c = list(kLists[i].list);
      // The count is announced before the list is written, so entries appended to this same list
      // during its pass are not in it.
      callBack(2, kLists[i].progressKind, c.count());
      // Entries that an object appends are written in the same pass.
      for (int k = 0; k < c.count(); ++k) {
        const long at = std::ftell(file);
        if (at < 0 || at > INT32_MAX) return fail(kWriteError);
        // The entry is looked up by position each time and no reference is held across the writer,
        // because an append can move the entries in memory.
        c.at(k).offset = static_cast<std::int32_t>(at);
        if (!writer_(kLists[i].list, k, file)) return false;
        callBack(4, kLists[i].progressKind, 0);
      }
    }
  }

  // Offsets are signed 32-bit numbers in the file, so the directory must start below 2 GiB. The
  // second seek returns to the end, since the directory would otherwise overwrite the first object
  // record.
  const long directoryAt = std::ftell(file);
  if (directoryAt < 0 || directoryAt > INT32_MAX || std::fseek(file, offsetAt, SEEK_SET) != 0)
    return fail(kHeaderSeekError);
  if (!WriteInt(file, static_cast<std::int32_t>(directoryAt))) return fail(kWriteError);
  if (std::fseek(file, directoryAt, SEEK_SET) != 0) return fail(kHeaderSeekError);

  // A longer text cannot be read back; the export fails rather than cutting it.
  for (int i = 0; i < lists; ++i) {
    // Checked only now because objects may append entries while they are written, so the lists are
    // not complete earlier.
    const CObCatalog& c = list(kLists[i].list);
    for (int k = 0; k < c.count(); ++k) {
      if (c.at(k).barCode.size() > kMaxDirectoryText) {
        ErrorLog::AddFormat("Error: the text of object %d (\"%.40s...\") is longer than %zu bytes", c.at(k).id,
                            c.at(k).barCode.c_str(), kMaxDirectoryText);
        return false;
      }
    }
  }
  for (int i = 0; i < lists; ++i)
    if (!WriteInt(file, list(kLists[i].list).count())) return fail(kWriteError);
  for (int i = 0; i < lists; ++i) {
    const CObCatalog& c = list(kLists[i].list);
    for (int k = 0; k < c.count(); ++k) {
      const SObHdr& e = c.at(k);
      // Only the listed flag is kept; selected and done describe the progress of an import and
      // have no meaning in a new file.
      const std::uint8_t flags = e.flags & kListed;
      // The order must match readDirectory: id, length, text, offset, flags. An entry with the
      // text "AB12" takes 4 + 4 + 4 + 4 + 1 = 17 bytes.
      if (!WriteInt(file, e.id) || !WriteInt(file, static_cast<std::int32_t>(e.barCode.size())) ||
          !WriteBytes(file, e.barCode.data(), e.barCode.size()) || !WriteInt(file, e.offset) ||
          !WriteBytes(file, &flags, 1))
        return fail(kEntryWriteError);
    }
  }
  return true;
}

bool ConnectDataSource(odbc::Handle& environment, odbc::Handle& connection, const std::string& dataSource,
                       const std::string& user, const std::string& password) {
  // Any old connection must go before its environment is replaced, as ODBC does not free an
  // environment that still has connections.
  connection.Reset();
  environment = odbc::AllocEnvironment();
  if (!environment) {
    ErrorLog::Add("Unable to allocate Environment Handle");
    return false;
  }
  connection = odbc::AllocConnection(environment.get());
  if (!connection) {
    ErrorLog::Add("Unable to allocate Connnection Handle");
    return false;
  }
  // Values are brace-quoted, so that a ";" in the password adds no attribute;
  // the driver's diagnostics are not copied, since they may repeat the string.
  if (!odbc::Succeeded(
          odbc::DriverConnect(connection.get(), odbc::DataSourceConnectString(dataSource, user, password)))) {
    // The handle is emptied so that a later exportObjects sees there is no connection and refuses
    // to run.
    connection.Reset();
    ErrorLog::AddSqlError(nullptr);
    return false;
  }
  return true;
}

bool ObjectDirectory::open(bool read, const std::string& customerID, const std::string& path,
                           const std::string& dataSourceName, const std::string& databaseName,
                           const std::string& userID, const std::string& password, ProgressFunction* callback) {
  progressCallback_ = callback;
  // Set before the file is read, because readDirectory compares it with the store site's code.
  customerPrefix_ = customerID.substr(0, 2);
  if (!ConnectDataSource(environment_, connection_, dataSourceName, userID, password)) return false;
  // The 90 seconds travel as an integer inside the pointer argument, as ODBC expects for numeric
  // attributes.
  if (!odbc::Succeeded(SQLSetConnectAttr(connection_.get(), SQL_ATTR_CONNECTION_TIMEOUT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(90)), 0))) {
    // The PostgreSQL driver refuses the attribute; its statements keep their
    // own time-outs, so that refusal is harmless.
    bool unsupported = false;
    // One diagnostic with any of these states is enough to carry on; a failure without diagnostics
    // counts as an error.
    for (const odbc::Diagnostic& d : odbc::Diagnostics(SQL_HANDLE_DBC, connection_.get()))
      unsupported = unsupported || d.state == "HY000" || d.state == "HYC00" || d.state == "HY092";
    if (!unsupported) {
      ErrorLog::AddSqlError(nullptr);
      return false;
    }
  }
  Module().currentDatabaseName = databaseName;
  fileName_ = path;
  // For an export the work ends here; the output file is created by exportObjects.
  if (!read) return true;

  FILE* f = std::fopen(platform::ResolvePath(fileName_).c_str(), "rb");
  if (!f) {
    ErrorLog::Add("Error: input file not found");
    return false;
  }
  // From here file_ owns the file, so the error returns below need not close it.
  file_.reset(f);
  fileOpened_ = true;
  std::uint32_t magic = 0;
  if (std::fread(&magic, 1, 4, f) != 4) {
    ErrorLog::Add("Error reading input file");
    return false;
  }
  // The magic decides between ten and nine lists, so it must be settled before serialize reads the
  // counts.
  if (magic == kStoreFileMagic) {
    storeFile_ = true;
  } else if (magic == kCustomerFileMagic) {
    storeFile_ = false;
  } else {
    ErrorLog::Add("Invalid Input File");
    return false;
  }
  char tag[4];
  if (std::fread(tag, 1, 4, f) != 4 || std::memcmp(tag, kDirectoryTag, 4) != 0) {
    ErrorLog::Add("Failed to locate Object Directory");
    return false;
  }
  if (!serialize(f, true)) return false;
  // Set only after the whole directory was read; importObjects requires it and exportObjects
  // refuses when it is set.
  fileRead_ = true;
  return true;
}

// --- The export and import runs ---

bool ObjectDirectory::exportObjects(const std::string& parPath, const std::string& pixPath) {
  // The customer's prefix alone chooses the format: the store site's own code gives a store file
  // with the array designs, any other a customer file.
  std::uint32_t magic = kCustomerFileMagic;
  storeFile_ = false;
  if (customerPrefix_ == Module().storeSiteCode) {
    storeFile_ = true;
    magic = kStoreFileMagic;
  }
  if (fileRead_) {
    ErrorLog::Add("Cannot export 'import' file");
    return false;
  }
  parPath_ = parPath;
  pixPath_ = pixPath;
  // Genes, par files and pix files are not looked at, so entries in those lists alone do not make
  // an export.
  bool nothing = true;
  for (List l :
       {List::kivs, List::batches, List::plates, List::probes, List::kivGroups, List::geneGroups, List::kivDesigns})
    nothing = nothing && list(l).count() == 0;
  if (nothing) {
    ErrorLog::Add("Nothing selected for export");
    return false;
  }
  if (!connection_) {
    ErrorLog::Add("Error: not connected; initialize first");
    return false;
  }
  callBack(0, 1, 0);
  callBack(1, 0, 0);
  // Opening for writing empties an existing file, so every check that can refuse the export comes
  // before it.
  FILE* file = std::fopen(platform::ResolvePath(fileName_).c_str(), "wb");
  if (!file) {
    ErrorLog::Add("Failed to create output file");
    return false;
  }
  bool ok = std::fwrite(&magic, 1, 4, file) == 4 && !std::ferror(file);
  if (!ok) {
    ErrorLog::Add("Error writing to output file");
  } else {
    // Replaces a writer set through setObjectWriter, and is cleared after the run.
    writer_ = [this](List l, int index, FILE* f) { return writeObject(l, index, f); };
    ok = serialize(file, false);
    writer_ = nullptr;
  }
  // Closing flushes the last buffered bytes, so a full disk may show only here. The file is closed
  // in every case, but the message is added only if nothing failed before.
  if (std::fclose(file) != 0 && ok) {
    ErrorLog::Add("Error writing to output file");
    ok = false;
  }
  // A part of a file would read as an export that lost objects.
  if (!ok) std::remove(platform::ResolvePath(fileName_).c_str());
  callBack(4, 10, 0);
  return ok;
}

// The object of a list's entry: made to be written (from the entry's id)
// or to be read; rows is its database side, none for the file kinds.
std::unique_ptr<BaseStream> ObjectDirectory::makeObject(List l, int index, bool read, BaseDb** rows) {
  const std::int32_t id = list(l).at(index).id;
  const std::string text = list(l).at(index).barCode;
  SQLHDBC c = connection_.get();
  const bool store = fileFromStoreSite_;
  std::unique_ptr<BaseStream> object;
  *rows = nullptr;
  // Stores one object under two views: rows is only borrowed and is valid as long as the returned
  // object lives. It must be taken before the move empties made.
  auto keep = [&](auto made) {
    *rows = made.get();
    object = std::move(made);
  };
  const std::string& site = customerPrefix_;
  switch (l) {
    case List::kivGroups:
      read ? keep(std::make_unique<KIVGroupObject>(c, site, list(List::kivs), store))
           : keep(std::make_unique<KIVGroupObject>(c, id, site, list(List::kivs)));
      break;
    case List::geneGroups:
      read ? keep(std::make_unique<GeneGroupObject>(c, site, list(List::genes), store))
           : keep(std::make_unique<GeneGroupObject>(c, id, site, list(List::genes)));
      break;
    case List::kivs:
      read ? keep(std::make_unique<KIVObject>(c, site, list(List::batches), list(List::probes),
                                              list(List::geneGroups), list(List::parFiles), store))
           : keep(std::make_unique<KIVObject>(c, id, site, list(List::batches), list(List::probes),
                                              list(List::geneGroups), list(List::parFiles)));
      break;
    case List::batches: {
      auto batch = read ? std::make_unique<BatchObject>(c, site, list(List::kivDesigns), list(List::plates),
                                                        list(List::pixFiles), store)
                        : std::make_unique<BatchObject>(c, id, site, list(List::kivDesigns), list(List::plates),
                                                        list(List::pixFiles));
      // A store file carries each batch's design handle.
      batch->setWithDesign(storeFile_);
      keep(std::move(batch));
      break;
    }
    case List::plates:
      read ? keep(std::make_unique<PlateObject>(c, site, list(List::genes), store))
           : keep(std::make_unique<PlateObject>(c, id, site, list(List::genes)));
      break;
    case List::probes:
      read ? keep(std::make_unique<ProbeObject>(c, site, store)) : keep(std::make_unique<ProbeObject>(c, id, site));
      break;
    case List::genes:
      read ? keep(std::make_unique<GeneObject>(c, site, store)) : keep(std::make_unique<GeneObject>(c, id, site));
      break;
    case List::kivDesigns:
      read ? keep(std::make_unique<KivDesignObject>(c, site, store))
           : keep(std::make_unique<KivDesignObject>(c, id, site));
      break;
    case List::parFiles:
      // Par and pix objects are found by the entry's text rather than its id, and rows stays null,
      // so callers must test it before use.
      object = std::make_unique<ParObject>(parPath_, text, read && customerIsStore_);
      break;
    case List::pixFiles:
      object = std::make_unique<PixObject>(pixPath_, text);
      break;
  }
  return object;
}

// The rows are fetched from the database first and then written at the file's current position,
// which writeDirectory has just recorded as the entry's offset.
bool ObjectDirectory::writeObject(List l, int index, FILE* file) {
  BaseDb* rows = nullptr;
  std::unique_ptr<BaseStream> object = makeObject(l, index, false, &rows);
  if (rows && !rows->fetch(exportGenes_, exportProduction_)) return false;
  return object->serialize(file, false);
}

bool ObjectDirectory::importObjects(const std::string& parPath, const std::string& pixPath) {
  // Without a file read by open nothing may reach the database.
  if (!fileRead_) {
    ErrorLog::Add("Error: no export file has been read; initialize with read first");
    return false;
  }
  // fileRead_ stays true after a run while the file is closed, which is how a second import is
  // told apart from one without a file.
  if (!file_) {
    ErrorLog::Add("Error: the export file has been imported already; initialize again to import it again");
    return false;
  }
  if (parPath.empty()) {
    ErrorLog::Add("Parsed fileStream path has not been set");
    return false;
  }
  parPath_ = parPath;
  pixPath_ = pixPath;
  // One resolution object serves the whole run and is passed to every insert; a new run starts
  // with a new one.
  geneResolutionObject_ = std::make_unique<GeneResolutionObject>(environment_.get(), connection_.get());
  callBack(0, 0, 0);
  // Not the order of the file: the array designs come right after the batches instead of last.
  // Records are reached by their offsets, so the order here is free of the file's layout.
  constexpr List kOrder[] = {List::kivGroups, List::geneGroups, List::kivs,  List::batches,  List::kivDesigns,
                             List::plates,    List::probes,     List::genes, List::parFiles, List::pixFiles};
  for (List l : kOrder) {
    int progressKind = 0;
    for (const ListInfo& info : kLists)
      if (info.list == l) progressKind = info.progressKind;
    const CObCatalog& c = list(l);
    // Counted only when the list's turn comes, so flags changed while earlier kinds were stored
    // are taken into account.
    int selected = 0;
    for (int i = 0; i < c.count(); ++i) selected += (c.at(i).flags & kSelected) != 0;
    callBack(2, progressKind, selected);
    if (!importList(l, progressKind)) {
      callBack(5, 0, 0);
      file_.reset();
      return false;
    }
  }
  callBack(4, 10, 0);
  file_.reset();
  return true;
}

// Goes through the list once, handling entries that are selected and not yet done; the first
// failure ends the import.
bool ObjectDirectory::importList(List l, int progressKind) {
  struct Kind {
    List list;
    const char* tag;
    const char* mismatch;
  };
  static constexpr Kind kKinds[] = {{List::kivGroups, "GGRB", "Expecting object of type KIVGroup"},
                                    {List::geneGroups, "GGNB", "Expecting object of type GeneGroup"},
                                    {List::kivs, "KIVO", "Expecting object of type KIV"},
                                    {List::batches, "BTHO", "Expecting object of type Batch"},
                                    {List::kivDesigns, "GDOB", "Expecting object of type KIVDesign"},
                                    {List::plates, "PLTO", "Expecting object of type Plate"},
                                    {List::probes, "PRBO", "Expecting object of type Probe"},
                                    {List::genes, "GNOB", "Expecting object of type Gene"},
                                    {List::parFiles, "PARO", "Expecting object of type Par"},
                                    {List::pixFiles, "PIXO", "Expecting object of type Pix"}};
  // The table has a row for every value of List, so the pointer is set when the loop ends.
  const Kind* kind = nullptr;
  for (const Kind& k : kKinds)
    if (k.list == l) kind = &k;
  FILE* file = file_.get();
  const long at = std::ftell(file);
  for (int i = 0; i < list(l).count(); ++i) {
    const std::uint8_t flags = list(l).at(i).flags;
    if (!(flags & kSelected) || (flags & kDone)) continue;
    const std::int32_t offset = list(l).at(i).offset;
    BaseDb* rows = nullptr;
    // A new object for each entry, destroyed at the end of the round, so only one record is held
    // here at a time.
    std::unique_ptr<BaseStream> object = makeObject(l, i, true, &rows);
    char tag[4];
    // The tag is consumed here, so the object's serialize starts reading just behind it.
    if (offset < 0 || std::fseek(file, offset, SEEK_SET) != 0 || std::fread(tag, 1, 4, file) != 4) {
      ErrorLog::Add(kReadError);
      return false;
    }
    // Guards against an offset that leads to a record of another kind, before its bytes are read
    // as this one.
    if (std::memcmp(tag, kind->tag, 4) != 0) {
      ErrorLog::Add(kind->mismatch);
      return false;
    }
    if (!object->serialize(file, true)) return false;
    if (rows) {
      if (!rows->insert(geneResolutionObject_.get())) return false;
      // Marked only after the insert succeeded. File kinds have no rows and so are not marked.
      list(l).at(i).flags |= kDone;
    }
    callBack(4, progressKind, 0);
  }
  std::fseek(file, at, SEEK_SET);
  return true;
}

}  // namespace porticle
