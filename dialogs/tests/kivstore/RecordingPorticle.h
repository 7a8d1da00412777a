/*
 * Answers the import/export interface from values a test sets, and records calls as text lines in
 * one shared log. The typed methods pass a kind name to a few helpers, so a line such as "info
 * plate 0" has the same form for the different kinds. initialize has to come before importFile,
 * because it stores the progress function that importFile calls without a test for null. A refused
 * info call, a failed export and a cancelled import come back as status 0 with S_OK, and their
 * text waits in the object for getErrorString.
 */
#pragma once
// A recording import/export object for the slide-store dialogs' tests.

#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dialogs/panelry/kivstore/KivStore.h"
#include "importexport/Porticle.h"
#include "platform/core/Automation.h"
#include "platform/core/Event.h"

namespace panelry_test {

namespace au = platform::automation;
using porticle::IPorticleO;

// Records the calls it gets; what it holds and where it fails are set by
// the test.
class RecordingPorticle : public au::Object<IPorticleO> {
 public:
  // Static, so that a test can set and read these values without holding an object. Nothing here
  // empties them: a test that relies on exact values has to reset them first.
  static inline std::vector<std::string> log;
  static inline int created = 0;
  // The position in a list is the index the info calls take: with contents["probe"] = {11, 12} the
  // count is 2 and info 1 gives id 12.
  static inline std::map<std::string, std::vector<std::int32_t>> contents;  // kind -> ids
  static inline std::string failInfo;      // "plate": its info call gives status 0
  static inline bool cancelInImport = false;
  static inline bool failExport = false;  // exportDB gives status 0

  RecordingPorticle() { ++created; }

  using H = au::HRESULT;
  // Neither names nor dispatch ids lead anywhere here, so a caller gets results only through the
  // typed methods below.
  H GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  H Invoke(au::DISPID, std::uint16_t, std::vector<au::Variant>&, au::Variant*) override { return au::E_NOTIMPL; }
  // operator[] adds an empty list for a kind the test did not set, so its count is 0 and not an
  // error.
  H Count(const char* kind, std::int32_t* n) {
    log.push_back(std::string("count ") + kind);
    *n = static_cast<std::int32_t>(contents[kind].size());
    return au::S_OK;
  }
  // The call is logged before the lookup, and at() throws std::out_of_range for an index outside
  // the list. The id and text are filled in even when the status is 0, so a caller must go by the
  // status.
  H Info(const char* kind, std::int32_t i, std::int32_t* id, std::string* text, std::int16_t* ok) {
    log.push_back(std::string("info ") + kind + " " + std::to_string(i));
    *id = contents[kind].at(static_cast<std::size_t>(i));
    *text = "barcode";
    *ok = failInfo == kind ? 0 : 1;
    if (!*ok) error_ = "no such " + std::string(kind);
    return au::S_OK;
  }
  // Only logs: an id that is not in contents is accepted too.
  H Select(const char* kind, std::int32_t id) {
    log.push_back(std::string("select ") + kind + " " + std::to_string(id));
    return au::S_OK;
  }
  H get_KIVCount(std::int32_t* n) override { return Count("kiv", n); }
  H get_plateCount(std::int32_t* n) override { return Count("plate", n); }
  H get_probeCount(std::int32_t* n) override { return Count("probe", n); }
  H kivGroupCount(std::int32_t* n) override { return Count("kivgroup", n); }
  H getGeneGroupCount(std::int32_t* n) override { return Count("genegroup", n); }
  H getKIVInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override { return Info("kiv", i, id, b, s); }
  H getPlateInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("plate", i, id, b, s);
  }
  H getProbeInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("probe", i, id, b, s);
  }
  H getKIVGroupInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("kivgroup", i, id, b, s);
  }
  H getGeneGroupInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("genegroup", i, id, b, s);
  }
  H selectKIV(std::int32_t id) override { return Select("kiv", id); }
  H selectPlate(std::int32_t id) override { return Select("plate", id); }
  H selectProbe(std::int32_t id) override { return Select("probe", id); }
  H selectKIVGroup(std::int32_t id) override { return Select("kivgroup", id); }
  H selectGeneGroup(std::int32_t id) override { return Select("genegroup", id); }
  H put_parPath(const std::string& v) override { return Put("parPath", v); }
  H put_pixPath(const std::string& v) override { return Put("pixPath", v); }
  H put_importExportPathAndFile(const std::string& v) override {
    // Kept because exportDB writes to this path; importFile does not open it.
    file_ = v;
    return Put("file", v);
  }
  H Put(const char* name, const std::string& v) {
    log.push_back(std::string(name) + "=" + v);
    return au::S_OK;
  }
  H initialize(const std::string& customer, const std::string& dsn, const std::string& db, const std::string& user,
               const std::string& pw, const std::string& store, const au::Variant& cb, std::int16_t read,
               std::int16_t* status) override {
    log.push_back("initialize " + customer + "|" + dsn + "|" + db + "|" + user + "|" + pw + "|" + store + "|" +
                  std::to_string(read));
    // The function pointer travels as a 64-bit integer in the variant and is cast back here. It is
    // left out of the log line above, as an address can differ between runs.
    callback_ = reinterpret_cast<porticle::ProgressFunction*>(cb.ToInt64());
    *status = 1;
    return au::S_OK;
  }
  // Reports its run through the callback; a cancel arrives through the event.
  H importFile(std::int16_t* status) override {
    log.push_back("importFile");
    // The status window sets the event of this name when a cancel is confirmed. A set state left
    // by an earlier run would read as a cancel, hence the reset before the window opens.
    platform::Event cancel = platform::Event::Create(panelry::kKivStoreCancelEvent, true, false);
    cancel.Reset();
    // Operation 0 opens the window, which Current() below needs; operation 2 then gives the total
    // for kind 1, here the number of slides.
    callback_(0, 0, 0);
    callback_(2, 1, static_cast<std::int32_t>(contents["kiv"].size()));
    if (cancelInImport) {
      panelry::CTransferStatusDlg::Current()->ClickItem(panelry::IDC_STATUS_CANCEL);
      // The event decides, not the click: a declined confirmation leaves it unset, and the import
      // runs on to its normal end.
      if (cancel.IsSet()) {
        // With the flag and the text set, a caller that gets status 0 can tell a cancel from
        // another failure. Operation 5 closes the window before the return.
        canceled_ = 1;
        error_ = "Operation cancelled";
        callback_(5, 0, 0);
        *status = 0;
        return au::S_OK;
      }
    }
    // One step of kind 1 for each slide, then kind 10, which closes the window. Three slides give
    // 4/1 three times against the total of 3.
    for (std::size_t i = 0; i < contents["kiv"].size(); ++i) callback_(4, 1, 0);
    callback_(4, 10, 0);
    *status = 1;
    return au::S_OK;
  }
  H get_Canceled(std::int16_t* v) override {
    *v = canceled_;
    return au::S_OK;
  }
  H getErrorString(std::string* text) override {
    *text = error_;
    return au::S_OK;
  }
  H Add(const char* kind, std::int32_t id, const std::string& name) {
    log.push_back(std::string("add ") + kind + " " + std::to_string(id) + " " + name);
    return au::S_OK;
  }
  H addKIVID(std::int32_t id, const std::string& n) override { return Add("kiv", id, n); }
  H addPlateID(std::int32_t id, const std::string& n) override { return Add("plate", id, n); }
  H addProbeID(std::int32_t id, const std::string& n) override { return Add("probe", id, n); }
  H addKIVGroupID(std::int32_t id, const std::string& n) override { return Add("kivgroup", id, n); }
  H addGeneGroupId(std::int32_t id, const std::string& n) override { return Add("genegroup", id, n); }
  // Writes the export file it was given.
  H exportDB(std::int16_t* status) override {
    log.push_back("exportDB");
    if (failExport) {
      error_ = "disk full";
      *status = 0;
      return au::S_OK;
    }
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // status is set.
    std::ofstream(file_) << "exported objects";
    *status = 1;
    return au::S_OK;
  }
  H get_KivDesignCount(std::int32_t* n) override { return Count("design", n); }
  H getKivDesignInfo(std::int32_t i, std::int32_t* id, std::string* b, std::int16_t* s) override {
    return Info("design", i, id, b, s);
  }
  H selectKIVDesign(std::int32_t id) override { return Select("design", id); }
  // Not used.
  H get_exportGenes(std::int16_t*) override { return au::E_NOTIMPL; }
  H put_exportGenes(std::int16_t) override { return au::E_NOTIMPL; }
  H getLogMessage(std::int32_t, std::string*) override { return au::E_NOTIMPL; }
  H get_logMessageCount(std::int32_t*) override { return au::E_NOTIMPL; }
  H get_exportProduction(std::int16_t*) override { return au::E_NOTIMPL; }
  H put_exportProduction(std::int16_t) override { return au::E_NOTIMPL; }
  H get_Republish(std::int16_t*) override { return au::E_NOTIMPL; }
  H put_Republish(std::int16_t) override { return au::E_NOTIMPL; }
  H addKivDesignID(std::int32_t, const std::string&) override { return au::E_NOTIMPL; }

 private:
  porticle::ProgressFunction* callback_ = nullptr;
  std::string file_;
  // importFile does not set this back to 0, so after a cancelled run it takes a new object to read
  // 0 again.
  std::int16_t canceled_ = 0;
  std::string error_;
};

inline au::CLSID PorticleClass() {
  au::CLSID clsid{};
  au::CLSIDFromString(porticle::kPorticleClassId, &clsid);
  return clsid;
}

}  // namespace panelry_test
