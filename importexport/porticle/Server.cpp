// The import/export object's members and their late-bound side.

#include "importexport/porticle/Server.h"

#include <vector>

#include "importexport/porticle/Logs.h"
#include "importexport/porticle/State.h"

namespace porticle {
namespace {

using automation::ComPtr;
using automation::S_FALSE;
using automation::S_OK;
using automation::Variant;

// Implements the import/export object for direct callers and, through a dispatch table, for
// late-bound ones. Small helpers serve the lists of objects, and the public members pick a list
// and pass their arguments on; the import and the export themselves run in the ObjectDirectory
// that the object owns. The late-bound side converts variants, calls the same public members and
// converts the results back. The file name must be set before initialize opens an import, and
// initialize comes before the run. Failures of a run show as status 0 with a text in the shared
// error log, while the HRESULT stays S_OK.
automation::Variant Plain(const Variant& v) {
  if (!(v.Type() & automation::VT_BYREF)) return v;
  // Here the raw content is the value itself even when the by-reference flag is set, as Out shows,
  // so clearing the flag is enough and nothing has to be dereferenced.
  return Variant::FromRaw(static_cast<std::uint16_t>(v.Type() & ~automation::VT_BYREF), v.Raw());
}

// out is assigned even when the conversion fails, so the caller has to test the result before it
// uses the value.
HRESULT In(const Variant& v, std::int32_t* out) {
  HRESULT hr = S_OK;
  *out = Plain(v).ToInt32(&hr);
  return hr;
}

HRESULT In(const Variant& v, std::int16_t* out) {
  HRESULT hr = S_OK;
  const std::int32_t value = Plain(v).ToInt32(&hr);
  if (automation::FAILED(hr)) return hr;
  // Refuses a value that does not fit instead of cutting it: 40000 would otherwise arrive as
  // -25536. out is left as it was on this path and after a failed conversion.
  if (value < INT16_MIN || value > INT16_MAX) return automation::DISP_E_OVERFLOW;
  *out = static_cast<std::int16_t>(value);
  return S_OK;
}

HRESULT In(const Variant& v, std::string* out) {
  HRESULT hr = S_OK;
  *out = Plain(v).ToString(&hr);
  return hr;
}

// A by-reference argument keeps its flag when the member writes it.
void Out(Variant& arg, const Variant& value) {
  arg = (arg.Type() & automation::VT_BYREF)
            ? Variant::FromRaw(static_cast<std::uint16_t>(value.Type() | automation::VT_BYREF), value.Raw())
            : value;
}

// The members' booleans are 1 or 0, not VARIANT_TRUE.
Variant Flag(std::int16_t v) {
  return Variant::FromRaw(automation::VT_BOOL, std::int64_t{v});
}

// The work has been done by the time this is called, since ok is an argument. A null status
// therefore loses the answer and not the run.
HRESULT Status(std::int16_t* status, bool ok) {
  if (status) *status = ok ? 1 : 0;
  return S_OK;
}

}  // namespace

CPorticleO::CPorticleO()
    : directory_(std::make_unique<ObjectDirectory>()),
      point_(automation::MakeObject<automation::ConnectionPoint<IPorticleOEvent>>()) {
  // The directory is told both settings here, and the put members later change the object's copy
  // and the directory's together.
  directory_->setExportGenes(true);
  directory_->setExportProduction(true);
  CancelEvent();
  ObjectCreated();
  BuildDispatch();
}

CPorticleO::~CPorticleO() {
  ObjectDestroyed();
}

// Clears the out pointer before the interface is compared, so a caller that asks for another one
// gets null with the error. On success the added reference belongs to the caller.
HRESULT CPorticleO::FindConnectionPoint(const automation::IID& iid, automation::IConnectionPoint** point) {
  if (!point) return automation::E_POINTER;
  *point = nullptr;
  if (iid != automation::IidOf<IPorticleOEvent>()) return automation::CONNECT_E_NOCONNECTION;
  point_->AddRef();
  *point = point_.Get();
  return S_OK;
}

HRESULT CPorticleO::Count(List list, std::int32_t* pVal) {
  if (!pVal) return automation::E_POINTER;
  *pVal = directory_->listedCount(list);
  return S_OK;
}

// Appends at the end of the chosen list. Select can find the entry afterwards by its id, and Count
// and Info report on the same list by position.
HRESULT CPorticleO::Add(List list, std::int32_t id, const std::string& text) {
  directory_->list(list).append(SObHdr(id, text, true));
  return S_OK;
}

HRESULT CPorticleO::Select(List list, std::int32_t id) {
  CObCatalog& c = directory_->list(list);
  const int at = c.indexOf(id);
  // An unknown id is not logged as an error. S_FALSE is a success code, so a caller that tests
  // just for failure does not notice that nothing was selected.
  if (at < 0) return S_FALSE;
  // Sets one bit and leaves the entry's other flags alone, so selecting the same id twice changes
  // nothing more.
  c.at(at).flags |= kSelected;
  return S_OK;
}

// Looks an entry up by its position in the list and not by its id. Each of the three out pointers
// may be null, and a caller can leave out what it does not need.
HRESULT CPorticleO::Info(List list, const char* invalidIndex, std::int32_t Index, std::int32_t* numericID,
                         std::string* text, std::int16_t* flag) {
  // The outputs are emptied first, so a wrong index gives id 0, an empty text and flag 0 instead
  // of what the caller's variables held before.
  if (numericID) *numericID = 0;
  if (text) text->clear();
  if (flag) *flag = 0;
  const SObHdr* entry = directory_->listedEntry(list, Index);
  if (!entry) {
    // A wrong index still answers S_OK. The flag of 0 and this text, which names the kind of list,
    // are the signs of it.
    ErrorLog::Add(invalidIndex);
    return S_OK;
  }
  if (numericID) *numericID = entry->id;
  if (text) *text = entry->barCode;
  if (flag) *flag = 1;
  return S_OK;
}

// The six count members differ just in the list they name. The null test and the counting are in
// Count.
HRESULT CPorticleO::get_KIVCount(std::int32_t* pVal) {
  return Count(List::kivs, pVal);
}
HRESULT CPorticleO::get_plateCount(std::int32_t* pVal) {
  return Count(List::plates, pVal);
}
HRESULT CPorticleO::get_probeCount(std::int32_t* pVal) {
  return Count(List::probes, pVal);
}
HRESULT CPorticleO::kivGroupCount(std::int32_t* pVal) {
  return Count(List::kivGroups, pVal);
}
HRESULT CPorticleO::getGeneGroupCount(std::int32_t* pVal) {
  return Count(List::geneGroups, pVal);
}
HRESULT CPorticleO::get_KivDesignCount(std::int32_t* pVal) {
  return Count(List::kivDesigns, pVal);
}

// Prepares a run in a fixed order: leftovers of the last run are cleared, the callback and the
// site code are taken, and then the directory is opened. A non-zero read means import.
HRESULT CPorticleO::initialize(const std::string& customerID, const std::string& dataSourceName,
                               const std::string& databaseName, const std::string& userID, const std::string& password,
                               const std::string& kivStoreID, const automation::Variant& pCallback, std::int16_t read,
                               std::int16_t* status) {
  // A cancel request left from an earlier run would otherwise still be set when the new one
  // starts. The event may be missing, so it is tested first.
  if (platform::Event* event = CancelEvent()) event->Reset();
  ErrorLog::Clear();
  HRESULT hr = S_OK;
  // The callback comes as a number that holds a function's address. A value that does not convert,
  // or 0, means that no callback is wanted and is not an error. Any other value must be the
  // address of a ProgressFunction in this process that stays valid while the directory uses it.
  const std::int64_t address = Plain(pCallback).ToInt64(&hr);
  ProgressFunction* callback =
      automation::SUCCEEDED(hr) && address != 0 ? reinterpret_cast<ProgressFunction*>(address) : nullptr;
  // Takes the first two characters, so "AB123" gives "AB"; a shorter or empty id is taken whole.
  // The value is kept for the whole module and changes even when the call is refused just below.
  Module().storeSiteCode = kivStoreID.substr(0, 2);
  // An import needs its file from the start, so the name has to be set before this call. An export
  // is let through here without one.
  if (read != 0 && !fileNameSet_) {
    ErrorLog::Add("Exported file-name not currently set");
    return Status(status, false);
  }
  // open takes the arguments in another order than this member does, and several neighbours are
  // strings, so a swapped pair would compile without a complaint.
  return Status(status, directory_->open(read != 0, customerID, importExportPathAndFile_, dataSourceName, databaseName,
                                         userID, password, callback));
}

HRESULT CPorticleO::addKIVID(std::int32_t kivId, const std::string& kivBarCode) {
  // The id is padded with zeros to eight digits, so 42 is logged as 00000042. The text goes
  // through a C-style format and has to be passed as c_str().
  MessageLog::Add("Adding KivID: %8.8d, BarCode: %s\n", kivId, kivBarCode.c_str());
  return Add(List::kivs, kivId, kivBarCode);
}
HRESULT CPorticleO::addPlateID(std::int32_t plateId, const std::string& plateBarCode) {
  return Add(List::plates, plateId, plateBarCode);
}
HRESULT CPorticleO::addProbeID(std::int32_t probeId, const std::string& probeBarCode) {
  return Add(List::probes, probeId, probeBarCode);
}
HRESULT CPorticleO::addKIVGroupID(std::int32_t kivGroupId, const std::string& kivGroupName) {
  return Add(List::kivGroups, kivGroupId, kivGroupName);
}
HRESULT CPorticleO::addGeneGroupId(std::int32_t geneGroupId, const std::string& geneGroupName) {
  return Add(List::geneGroups, geneGroupId, geneGroupName);
}
HRESULT CPorticleO::addKivDesignID(std::int32_t kivdesignId, const std::string& kivdesignBarCode) {
  MessageLog::Add("Adding KivdesignID: %8.8d, BarCode: %s\n", kivdesignId, kivdesignBarCode.c_str());
  return Add(List::kivDesigns, kivdesignId, kivdesignBarCode);
}

// The two paths are read at the moment of the call, so put_parPath and put_pixPath have to come
// first; setting them later has no effect on a run that has started.
HRESULT CPorticleO::importFile(std::int16_t* status) {
  return Status(status, directory_->importObjects(parPath_, pixPath_));
}

HRESULT CPorticleO::exportDB(std::int16_t* status) {
  return Status(status, directory_->exportObjects(parPath_, pixPath_));
}

// The select members name the list and leave the rest to Select, so they share its answer of
// S_FALSE for an id that was never added.
HRESULT CPorticleO::selectKIV(std::int32_t kivId) {
  return Select(List::kivs, kivId);
}
HRESULT CPorticleO::selectPlate(std::int32_t plateId) {
  return Select(List::plates, plateId);
}
HRESULT CPorticleO::selectProbe(std::int32_t probeId) {
  return Select(List::probes, probeId);
}
HRESULT CPorticleO::selectKIVGroup(std::int32_t kivGroupId) {
  return Select(List::kivGroups, kivGroupId);
}
HRESULT CPorticleO::selectGeneGroup(std::int32_t geneGroupId) {
  return Select(List::geneGroups, geneGroupId);
}
HRESULT CPorticleO::selectKIVDesign(std::int32_t nKIVDesignID) {
  return Select(List::kivDesigns, nKIVDesignID);
}

// Reads the shared log, which initialize clears, so the text can hold more than one message since
// then.
HRESULT CPorticleO::getErrorString(std::string* errorString) {
  if (!errorString) return automation::E_POINTER;
  *errorString = ErrorLog::GetText();
  return S_OK;
}

HRESULT CPorticleO::get_exportGenes(std::int16_t* pVal) {
  if (!pVal) return automation::E_POINTER;
  *pVal = exportGenes_ ? 1 : 0;
  return S_OK;
}
// Any non-zero value counts as true, so both 1 and VARIANT_TRUE, which is -1, switch it on. The
// directory holds a copy of its own and has to be told as well, or the getter and the export would
// disagree.
HRESULT CPorticleO::put_exportGenes(std::int16_t value) {
  exportGenes_ = value != 0;
  directory_->setExportGenes(exportGenes_);
  return S_OK;
}
HRESULT CPorticleO::get_exportProduction(std::int16_t* pVal) {
  if (!pVal) return automation::E_POINTER;
  *pVal = exportProduction_ ? 1 : 0;
  return S_OK;
}
HRESULT CPorticleO::put_exportProduction(std::int16_t value) {
  exportProduction_ = value != 0;
  directory_->setExportProduction(exportProduction_);
  return S_OK;
}

HRESULT CPorticleO::put_parPath(const std::string& value) {
  parPath_ = value;
  return S_OK;
}
HRESULT CPorticleO::put_pixPath(const std::string& value) {
  pixPath_ = value;
  return S_OK;
}
HRESULT CPorticleO::put_importExportPathAndFile(const std::string& value) {
  importExportPathAndFile_ = value;
  // Just the first name goes straight to the directory. If "a" is set and then "b", the directory
  // hears of "b" when initialize passes the stored name to open.
  if (!fileNameSet_) {
    directory_->setFileName(value);
    fileNameSet_ = true;
  }
  return S_OK;
}

// The info members add the list and the error text, and Info does the lookup. The text is the one
// part of a failure that tells the caller which kind of index was wrong.
HRESULT CPorticleO::getKIVInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode, std::int16_t* pVal) {
  return Info(List::kivs, "Invalid index for KIV information", Index, numericID, barCode, pVal);
}
HRESULT CPorticleO::getPlateInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode,
                                 std::int16_t* pVal) {
  return Info(List::plates, "Invalid index for Plate information", Index, numericID, barCode, pVal);
}
HRESULT CPorticleO::getProbeInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode,
                                 std::int16_t* pVal) {
  return Info(List::probes, "Invalid index for Probe information", Index, numericID, barCode, pVal);
}
HRESULT CPorticleO::getKIVGroupInfo(std::int32_t Index, std::int32_t* numericID, std::string* name,
                                    std::int16_t* pStatus) {
  return Info(List::kivGroups, "Invalid index for KIV group information", Index, numericID, name, pStatus);
}
HRESULT CPorticleO::getGeneGroupInfo(std::int32_t Index, std::int32_t* numericID, std::string* name,
                                     std::int16_t* pStatus) {
  return Info(List::geneGroups, "Invalid index for GeneGroup information", Index, numericID, name, pStatus);
}
HRESULT CPorticleO::getKivDesignInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode,
                                     std::int16_t* pVal) {
  return Info(List::kivDesigns, "Invalid index for KIVDesign information", Index, numericID, barCode, pVal);
}

HRESULT CPorticleO::getLogMessage(std::int32_t Index, std::string* retString) {
  if (!retString) return automation::E_POINTER;
  *retString = MessageLog::GetAt(Index);
  return S_OK;
}

HRESULT CPorticleO::get_logMessageCount(std::int32_t* pVal) {
  if (!pVal) return automation::E_POINTER;
  *pVal = MessageLog::GetCount();
  return S_OK;
}

// The setting belongs to the module and not to this object, so a change made through one object is
// seen by the others in the process.
HRESULT CPorticleO::get_Republish(std::int16_t* pVal) {
  if (!pVal) return automation::E_POINTER;
  *pVal = Module().republish;
  return S_OK;
}
HRESULT CPorticleO::put_Republish(std::int16_t value) {
  // Stored as 1 or 0 whatever the caller passed, so the getter can hand it back without converting
  // it.
  Module().republish = value != 0 ? 1 : 0;
  return S_OK;
}

HRESULT CPorticleO::get_Canceled(std::int16_t* pVal) {
  if (!pVal) return automation::E_POINTER;
  *pVal = CancelRequested() ? 1 : 0;
  return S_OK;
}

// Builds small adapters, one kind for each shape of member, and registers the members with them.
// An adapter checks the number of arguments and converts the inputs before the member runs, so a
// bad argument changes nothing.
void CPorticleO::BuildDispatch() {
  using Args = std::vector<Variant>;
  auto& m = Members();
  auto count = [this](HRESULT (CPorticleO::*get)(std::int32_t*)) {
    // Copies this and the member pointer, because the adapter outlives the parameter get and the
    // other locals of BuildDispatch.
    return [this, get](Variant* v) {
      std::int32_t n = 0;
      const HRESULT hr = (this->*get)(&n);
      *v = Variant(n);
      return hr;
    };
  };
  auto flagGet = [this](HRESULT (CPorticleO::*get)(std::int16_t*)) {
    return [this, get](Variant* v) {
      std::int16_t n = 0;
      const HRESULT hr = (this->*get)(&n);
      *v = Flag(n);
      return hr;
    };
  };
  auto shortPut = [this](HRESULT (CPorticleO::*put)(std::int16_t)) {
    return [this, put](const Variant& v) {
      // The conversion goes through the 16-bit In, so a number out of range is refused before the
      // setter is called.
      std::int16_t n = 0;
      const HRESULT hr = In(v, &n);
      return automation::FAILED(hr) ? hr : (this->*put)(n);
    };
  };
  auto textPut = [this](HRESULT (CPorticleO::*put)(const std::string&)) {
    return [this, put](const Variant& v) {
      std::string text;
      const HRESULT hr = In(v, &text);
      return automation::FAILED(hr) ? hr : (this->*put)(text);
    };
  };
  auto add = [this](HRESULT (CPorticleO::*member)(std::int32_t, const std::string&)) {
    return [this, member](Args& a, Variant*) -> HRESULT {
      if (a.size() != 2) return automation::DISP_E_BADPARAMCOUNT;
      std::int32_t id = 0;
      std::string text;
      // The text is converted just when the id was good, so hr holds the first error, and the list
      // is not touched unless both succeed.
      HRESULT hr = In(a[0], &id);
      if (automation::SUCCEEDED(hr)) hr = In(a[1], &text);
      return automation::FAILED(hr) ? hr : (this->*member)(id, text);
    };
  };
  auto select = [this](HRESULT (CPorticleO::*member)(std::int32_t)) {
    return [this, member](Args& a, Variant*) -> HRESULT {
      if (a.size() != 1) return automation::DISP_E_BADPARAMCOUNT;
      std::int32_t id = 0;
      const HRESULT hr = In(a[0], &id);
      return automation::FAILED(hr) ? hr : (this->*member)(id);
    };
  };
  auto status = [this](HRESULT (CPorticleO::*member)(std::int16_t*)) {
    return [this, member](Args& a, Variant* result) -> HRESULT {
      if (!a.empty()) return automation::DISP_E_BADPARAMCOUNT;
      std::int16_t s = 0;
      const HRESULT hr = (this->*member)(&s);
      *result = Flag(s);
      return hr;
    };
  };
  // Index, id and text by reference; the flag as the value.
  auto info = [this](HRESULT (CPorticleO::*member)(std::int32_t, std::int32_t*, std::string*, std::int16_t*)) {
    return [this, member](Args& a, Variant* result) -> HRESULT {
      if (a.size() != 3) return automation::DISP_E_BADPARAMCOUNT;
      std::int32_t index = 0, id = 0;
      std::int16_t flag = 0;
      std::string text;
      // If the index cannot be read, the method leaves before the outputs are written, and the
      // caller's arguments stay as they were.
      const HRESULT in = In(a[0], &index);
      if (automation::FAILED(in)) return in;
      const HRESULT hr = (this->*member)(index, &id, &text, &flag);
      // Written back even when the index was not found. The caller then sees id 0 and an empty
      // text, with the flag as the returned value.
      Out(a[1], Variant(id));
      Out(a[2], Variant(text));
      *result = Flag(flag);
      return hr;
    };
  };
  // The group members without directions: every pointer is an out argument.
  auto groupInfo = [this](HRESULT (CPorticleO::*member)(std::int32_t, std::int32_t*, std::string*, std::int16_t*)) {
    return [this, member](Args& a, Variant*) -> HRESULT {
      if (a.size() != 4) return automation::DISP_E_BADPARAMCOUNT;
      std::int32_t index = 0, id = 0;
      std::int16_t flag = 0;
      std::string text;
      const HRESULT in = In(a[0], &index);
      if (automation::FAILED(in)) return in;
      const HRESULT hr = (this->*member)(index, &id, &text, &flag);
      Out(a[1], Variant(id));
      Out(a[2], Variant(text));
      // The flag goes into the fourth argument and the returned value is not set, which is the
      // difference from the info adapter with its three arguments.
      Out(a[3], Flag(flag));
      return hr;
    };
  };
  auto groupCount = [this](HRESULT (CPorticleO::*member)(std::int32_t*)) {
    return [this, member](Args& a, Variant*) -> HRESULT {
      if (a.size() != 1) return automation::DISP_E_BADPARAMCOUNT;
      std::int32_t n = 0;
      const HRESULT hr = (this->*member)(&n);
      // The number comes back in the one argument. That is why kivGroupCount and getGeneGroupCount
      // are registered as methods, while the other counts are properties.
      Out(a[0], Variant(n));
      return hr;
    };
  };

  // Name, number and adapter have to fit the member's shape. The numbers run from 1 to 38 and
  // leave out 24, so a new member should not be numbered by counting the entries. A nullptr in the
  // getter's place marks a property that can just be set.
  m.Property("KIVCount", 1, count(&CPorticleO::get_KIVCount))
      .Property("plateCount", 2, count(&CPorticleO::get_plateCount))
      .Property("probeCount", 3, count(&CPorticleO::get_probeCount))
      .Method("initialize", 4,
              [this](Args& a, Variant* result) -> HRESULT {
                // Six texts, then the callback in the seventh place and the read flag in the
                // eighth. The first one that fails to convert ends the call before anything is
                // opened or cleared.
                if (a.size() != 8) return automation::DISP_E_BADPARAMCOUNT;
                std::string text[6];
                for (int i = 0; i < 6; ++i) {
                  const HRESULT hr = In(a[static_cast<std::size_t>(i)], &text[i]);
                  if (automation::FAILED(hr)) return hr;
                }
                HRESULT hr = S_OK;
                const bool read = Plain(a[7]).ToBool(&hr);
                if (automation::FAILED(hr)) return hr;
                std::int16_t s = 0;
                // The callback stays a variant because initialize itself decides what an unusable
                // one means. It removes the by-reference flag again there, which changes nothing
                // on a plain value.
                hr = initialize(text[0], text[1], text[2], text[3], text[4], text[5], Plain(a[6]), read ? 1 : 0, &s);
                *result = Flag(s);
                return hr;
              })
      .Method("addKIVID", 5, add(&CPorticleO::addKIVID))
      .Method("addPlateID", 6, add(&CPorticleO::addPlateID))
      .Method("addProbeID", 7, add(&CPorticleO::addProbeID))
      .Method("importFile", 8, status(&CPorticleO::importFile))
      .Method("exportDB", 9, status(&CPorticleO::exportDB))
      .Method("selectKIV", 10, select(&CPorticleO::selectKIV))
      .Method("selectPlate", 11, select(&CPorticleO::selectPlate))
      .Method("selectProbe", 12, select(&CPorticleO::selectProbe))
      .Method("getErrorString", 13,
              [this](Args&, Variant* result) {
                std::string text;
                const HRESULT hr = getErrorString(&text);
                *result = Variant(text);
                return hr;
              })
      .Property("exportGenes", 14, flagGet(&CPorticleO::get_exportGenes), shortPut(&CPorticleO::put_exportGenes))
      .Property("parPath", 15, nullptr, textPut(&CPorticleO::put_parPath))
      .Property("importExportPathAndFile", 16, nullptr, textPut(&CPorticleO::put_importExportPathAndFile))
      .Method("getKIVInfo", 17, info(&CPorticleO::getKIVInfo))
      .Method("getPlateInfo", 18, info(&CPorticleO::getPlateInfo))
      .Method("getProbeInfo", 19, info(&CPorticleO::getProbeInfo))
      .Method("getLogMessage", 20,
              [this](Args& a, Variant* result) -> HRESULT {
                // The message is the returned value here, so the index is the sole argument,
                // unlike the info methods, which write their texts back into the arguments.
                if (a.size() != 1) return automation::DISP_E_BADPARAMCOUNT;
                std::int32_t index = 0;
                const HRESULT in = In(a[0], &index);
                if (automation::FAILED(in)) return in;
                std::string text;
                const HRESULT hr = getLogMessage(index, &text);
                *result = Variant(text);
                return hr;
              })
      .Property("logMessageCount", 21, count(&CPorticleO::get_logMessageCount))
      .Property("exportProduction", 22, flagGet(&CPorticleO::get_exportProduction),
                shortPut(&CPorticleO::put_exportProduction))
      .Method("addKIVGroupID", 23, add(&CPorticleO::addKIVGroupID))
      .Method("selectKIVGroup", 25, select(&CPorticleO::selectKIVGroup))
      .Method("kivGroupCount", 26, groupCount(&CPorticleO::kivGroupCount))
      .Method("getKIVGroupInfo", 27, groupInfo(&CPorticleO::getKIVGroupInfo))
      .Property("pixPath", 28, nullptr, textPut(&CPorticleO::put_pixPath))
      .Method("getGeneGroupCount", 29, groupCount(&CPorticleO::getGeneGroupCount))
      .Method("addGeneGroupId", 30, add(&CPorticleO::addGeneGroupId))
      .Method("getGeneGroupInfo", 31, groupInfo(&CPorticleO::getGeneGroupInfo))
      .Method("selectGeneGroup", 32, select(&CPorticleO::selectGeneGroup))
      .Property(
          "Republish", 33,
          [this](Variant* v) {
            // Does not use the common flag adapter: the value is returned as a 16-bit number and
            // not as a boolean, so a late-bound caller sees 1 where exportGenes gives a boolean.
            std::int16_t n = 0;
            const HRESULT hr = get_Republish(&n);
            *v = Variant(n);
            return hr;
          },
          shortPut(&CPorticleO::put_Republish))
      .Property("KivDesignCount", 34, count(&CPorticleO::get_KivDesignCount))
      .Method("addKivDesignID", 35, add(&CPorticleO::addKivDesignID))
      .Method("getKivDesignInfo", 36, info(&CPorticleO::getKivDesignInfo))
      .Method("selectKIVDesign", 37, select(&CPorticleO::selectKIVDesign))
      .Property("Canceled", 38, flagGet(&CPorticleO::get_Canceled));
}

}  // namespace porticle
