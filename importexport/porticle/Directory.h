#pragma once
// The export file's container: the 22-byte header, the object records list
// by list, and the directory at the end (the ten lists' counts, then their
// entries), which the header's offset points to. In memory the directory
// keeps every list in file order, duplicates included, since an entry's
// position is the handle by which object records name it.

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "importexport/Porticle.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Records.h"
#include "platform/core/Odbc.h"

namespace porticle {

inline constexpr std::uint32_t kCustomerFileMagic = 0xFEFFF0AA;
inline constexpr std::uint32_t kStoreFileMagic = 0xEDCAFACB;
// The longest directory text a reader accepts.
inline constexpr std::size_t kMaxDirectoryText = 254;

enum : std::uint8_t { kListed = 8, kDone = 4, kSelected = 2 };

// A new environment and a connection to the data source, replacing any held
// before; false with the reason in the error text.
bool ConnectDataSource(platform::odbc::Handle& environment, platform::odbc::Handle& connection,
                       const std::string& dataSource, const std::string& user, const std::string& password);

struct SObHdr {
  SObHdr() = default;
  SObHdr(std::int32_t id, std::string text, bool listed);
  std::int32_t id = 0;
  std::string barCode;
  std::int32_t offset = 0;
  std::unique_ptr<BaseStream> object;  // only while the import reads and stores it
  std::uint8_t flags = 0;
};

// One list of the directory.
class CObCatalog {
 public:
  explicit CObCatalog(int kind) : kind_(kind) {}
  int kind() const { return kind_; }
  int indexOf(std::int32_t id) const;
  // The text without trailing white space; the entry listed; its position.
  int add(std::int32_t id, const char* text);
  int count() const { return static_cast<int>(entries_.size()); }
  void append(SObHdr entry) { entries_.push_back(std::move(entry)); }
  SObHdr& at(int i) { return entries_[static_cast<std::size_t>(i)]; }
  const SObHdr& at(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  void removeAll() { entries_.clear(); }

 private:
  std::vector<SObHdr> entries_;
  int kind_;
};

// The lists in the order of the file: array groups, gene groups, arrays,
// batches, plates, probes, genes, par files, pix files, array designs.
enum class List { kivGroups, geneGroups, kivs, batches, plates, probes, genes, parFiles, pixFiles, kivDesigns };
inline constexpr int kListCount = 10;

// The site code read from the last file header (two characters).
std::string& fileSiteCode();
// The first two characters of text equal the store site's code.
bool sameAsStoreSite(const std::string& text);

class ObjectDirectory : public BaseStream {
 public:
  // Writes the records of one list's entry at the file's position; the
  // export run supplies it. False fails the export.
  using ObjectWriter = std::function<bool(List list, int index, FILE* file)>;

  ObjectDirectory();
  ~ObjectDirectory() override;

  bool serialize(FILE* file, bool read) override;

  // Connects, and for read opens the file and reads its directory.
  bool open(bool read, const std::string& customerID, const std::string& path, const std::string& dataSourceName,
            const std::string& databaseName, const std::string& userID, const std::string& password,
            ProgressFunction* callback);

  // Writes every entry of the lists, with the objects they depend on, into
  // a new export file; a failed or cancelled export removes its file.
  bool exportObjects(const std::string& parPath, const std::string& pixPath);
  // Stores the selected entries of the file read by open, kind by kind, and
  // what they depend on; the file is closed afterwards.
  bool importObjects(const std::string& parPath, const std::string& pixPath);

  bool setFileName(const std::string& path);
  void setExportGenes(bool flag) { exportGenes_ = flag; }
  void setExportProduction(bool flag) { exportProduction_ = flag; }
  void setObjectWriter(ObjectWriter writer) { writer_ = std::move(writer); }
  // For a file written elsewhere than by open (the magic already written).
  void setStoreFile(bool store) { storeFile_ = store; }
  void setCustomerPrefix(const std::string& customerID) { customerPrefix_ = customerID.substr(0, 2); }

  CObCatalog& list(List l) { return *lists_[static_cast<std::size_t>(l)]; }
  int listedCount(List l) const;
  // The entry with exactly index listed entries before it; null when none.
  const SObHdr* listedEntry(List l, int index) const;

  bool storeFile() const { return storeFile_; }
  bool customerIsStore() const { return customerIsStore_; }
  bool fileFromStoreSite() const { return fileFromStoreSite_; }
  bool fileRead() const { return fileRead_; }
  bool exportGenes() const { return exportGenes_; }
  bool exportProduction() const { return exportProduction_; }
  const std::string& fileName() const { return fileName_; }
  const std::string& customerPrefix() const { return customerPrefix_; }
  SQLHDBC connection() const { return connection_.get(); }
  SQLHENV environment() const { return environment_.get(); }
  ProgressFunction* progressCallback() const { return progressCallback_; }
  FILE* file() const { return file_.get(); }

 private:
  struct FileCloser {
    void operator()(FILE* f) const {
      if (f) std::fclose(f);
    }
  };
  bool readDirectory(FILE* file);
  bool writeDirectory(FILE* file);
  void callBack(std::int32_t operation, std::int32_t kind, std::int32_t value) const;
  std::unique_ptr<BaseStream> makeObject(List list, int index, bool read, BaseDb** rows);
  bool writeObject(List list, int index, FILE* file);
  bool importList(List list, int progressKind);

  bool storeFile_ = false;
  bool customerIsStore_ = false;
  platform::odbc::Handle environment_;
  platform::odbc::Handle connection_;
  std::string fileName_;
  bool exportGenes_ = true;
  bool exportProduction_ = true;
  std::unique_ptr<FILE, FileCloser> file_;
  bool fileRead_ = false;
  bool fileOpened_ = false;
  std::vector<std::unique_ptr<CObCatalog>> lists_;
  std::unique_ptr<GeneResolutionObject> geneResolutionObject_;
  std::string customerPrefix_;
  bool fileFromStoreSite_ = false;
  ProgressFunction* progressCallback_ = nullptr;
  std::string parPath_;
  std::string pixPath_;
  ObjectWriter writer_;
};

}  // namespace porticle
