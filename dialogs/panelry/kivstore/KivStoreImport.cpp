// The import of a whole export file of the import/export object, for the
// transfer import's slide-store member: everything the file lists is
// selected and imported, with the status window reporting the run.

#include <cstdio>
#include <filesystem>
#include <string>

#include "dialogs/panelry/kivstore/KivStore.h"
#include "importexport/Porticle.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"
#include "platform/core/Paths.h"

namespace panelry {

namespace au = platform::automation;
using porticle::IPorticleO;

namespace {

constexpr const char* kCaption = "KivStore Import";

// The object's progress function has no result; the callback has one.
void StatusTrampoline(std::int32_t operation, std::int32_t kind, std::int32_t value) {
  KivStoreStatusCallback(operation, kind, value);
}

// One import run: the constructor keeps the seven texts, Run creates object_ and drives it, and
// Fail reads the reason for a failure back from that same object.
class CKivStoreImport {
 public:
  // A null text becomes an empty string here, because building a std::string from a null pointer
  // is undefined.
  CKivStoreImport(const char* const (&texts)[7]) {
    for (int i = 0; i < 7; ++i) texts_[i] = texts[i] ? texts[i] : "";
  }

  // The paths are put first, then initialize opens the run, then each listed object is selected,
  // and only then does importFile work on that selection.
  int Run() {
    std::error_code ec;
    if (!std::filesystem::exists(platform::ResolvePath(texts_[6]), ec)) return 0;
    au::CLSID clsid{};
    au::CLSIDFromString(porticle::kPorticleClassId, &clsid);
    const au::HRESULT created = au::CoCreateInstance(clsid, au::CLSCTX_INPROC_SERVER, &object_);
    // Fail cannot be used yet since it calls into object_, so this step shows its own message with
    // the HRESULT.
    if (au::FAILED(created) || !object_) {
      char text[96];
      std::snprintf(text, sizeof text, "Could not create Porticle object; HRESULT=%8X", static_cast<unsigned>(created));
      platform::MessageBox(text, kCaption, platform::MB_OK | platform::MB_ICONERROR);
      return 1;
    }
    if (au::FAILED(object_->put_parPath(texts_[5] + "\\Analysis\\"))) return Fail("put_parPath");
    if (au::FAILED(object_->put_pixPath(texts_[5] + "\\Fab\\"))) return Fail("put_pixPath");
    if (au::FAILED(object_->put_importExportPathAndFile(texts_[6]))) return Fail("put_importExportPathAndFile");
    std::int16_t status = 0;
    // The callback travels as a plain integer holding the function's address. A free function has
    // no lifetime to manage, so the address stays valid for the whole run.
    const au::Variant callback(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&StatusTrampoline)));
    // The argument order differs from that of texts_: customer id, data source, database, user,
    // password. The 1 marks an import; the export in the transfer dialog passes 0.
    if (au::FAILED(object_->initialize(texts_[3], texts_[0], texts_[4], texts_[1], texts_[2], "02", callback, 1,
                                       &status)) ||
        status == 0)
      return Fail("initialize");

    using Count = au::HRESULT (IPorticleO::*)(std::int32_t*);
    using Info = au::HRESULT (IPorticleO::*)(std::int32_t, std::int32_t*, std::string*, std::int16_t*);
    using Select = au::HRESULT (IPorticleO::*)(std::int32_t);
    // Each row holds the three member functions that walk one kind, plus the step names Fail
    // reports, so a further kind needs only a further row.
    const struct {
      Count count;
      Info info;
      Select select;
      const char* infoStep;
      const char* selectStep;
    } kinds[] = {
        {&IPorticleO::get_KIVCount, &IPorticleO::getKIVInfo, &IPorticleO::selectKIV, "getKIVInfo.", "selectKIV."},
        {&IPorticleO::get_plateCount, &IPorticleO::getPlateInfo, &IPorticleO::selectPlate, "getPlateInfo.",
         "selectPlate."},
        {&IPorticleO::get_probeCount, &IPorticleO::getProbeInfo, &IPorticleO::selectProbe, "getProbeInfo.",
         "selectProbe."},
        {&IPorticleO::kivGroupCount, &IPorticleO::getKIVGroupInfo, &IPorticleO::selectKIVGroup, "getKIVGroupInfo.",
         "selectKIVGroup."},
        {&IPorticleO::getGeneGroupCount, &IPorticleO::getGeneGroupInfo, &IPorticleO::selectGeneGroup,
         "getGeneGroupInfo.", "selectGeneGroup."},
    };
    IPorticleO* o = object_.Get();
    for (const auto& k : kinds) {
      std::int32_t count = 0;
      (o->*k.count)(&count);
      // The info call turns the position i into the object's id, and select takes that id, not the
      // position.
      for (std::int32_t i = 0; i < count; ++i) {
        std::int32_t id = 0;
        std::string barcode;
        std::int16_t found = 0;
        if (au::FAILED((o->*k.info)(i, &id, &barcode, &found)) || found == 0) return Fail(k.infoStep);
        if (au::FAILED((o->*k.select)(id))) return Fail(k.selectStep);
      }
    }
    // Cleared because initialize left a nonzero value here, which would pass for success if
    // importFile did not write its own.
    status = 0;
    if (au::FAILED(o->importFile(&status)) || status == 0) return Fail("importFile.");
    return 0;
  }

 private:
  // Needs a created object_. A cancelled run is checked first, so the user's own cancel returns 1
  // without an error message.
  int Fail(const char* step) {
    std::int16_t cancelled = 0;
    object_->get_Canceled(&cancelled);
    if (cancelled == 1) return 1;
    std::string text = std::string("Porticle error: ") + step;
    std::string error;
    object_->getErrorString(&error);
    if (!error.empty()) text += " " + error;
    platform::MessageBox(text, kCaption, platform::MB_OK | platform::MB_ICONERROR);
    return 1;
  }

  std::string texts_[7];
  au::ComPtr<IPorticleO> object_;
};

}  // namespace

}  // namespace panelry

extern "C" int ImportKivStore(const char* dataSource, const char* user, const char* password, const char* customerId,
                              const char* database, const char* dataFolder, const char* file) {
  // Run reads these by index, 5 being the data folder and 6 the file, so the order here must not
  // change alone.
  const char* const texts[7] = {dataSource, user, password, customerId, database, dataFolder, file};
  panelry::CKivStoreImport worker(texts);
  return worker.Run();
}

namespace {
const platform::ExportRegistration kImportKivStore("Panelry", "ImportKivStore", platform::Guarded<&ImportKivStore>,
                                                   43);
const platform::ExportRegistration kStatusCallback("Panelry", "KivStoreStatusCallback",
                                                   platform::Guarded<&KivStoreStatusCallback>);
}  // namespace
