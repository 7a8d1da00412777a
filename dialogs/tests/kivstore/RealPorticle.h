#pragma once
// The import/export object as the slide-store dialogs meet it in the
// programs: the Porticle library loaded by name and registered as the set-up
// registers it, an export file written by that object, and the one stand-in
// for a failure the real object cannot be made to give.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "importexport/Porticle.h"
#include "platform/core/Automation.h"
#include "platform/core/Exports.h"

namespace panelry_test {

namespace au = platform::automation;
using porticle::IPorticleO;

// step: "DllRegisterServer" or "DllUnregisterServer".
inline void PorticleRegistration(const char* step) {
  platform::HMODULE module = platform::LoadLibrary("Porticle");
  ASSERT_NE(module, nullptr);
  auto* fn = platform::GetProcAddressAs<std::int32_t()>(module, step);
  ASSERT_NE(fn, nullptr) << step;
  ASSERT_EQ(fn(), 0) << step;
}

inline void RegisterPorticle() {
  PorticleRegistration("DllRegisterServer");
}

inline au::CLSID PorticleClass() {
  au::CLSID clsid{};
  au::CLSIDFromString(porticle::kPorticleClassId, &clsid);
  return clsid;
}

// As on an installation without the library: the class is neither
// registered nor offered by a loaded library.
inline void RemovePorticle(const au::CLSID& clsid = PorticleClass()) {
  PorticleRegistration("DllUnregisterServer");
  au::RevokeClassObject(clsid);
}

// The library's own class factory for the class back in the process's
// table, from its DllGetClassObject, and its classes registered again.
inline void RestorePorticle(const au::CLSID& clsid = PorticleClass()) {
  using GetClassObject = std::int32_t(const au::CLSID*, const au::IID*, void**);
  auto* get = platform::GetProcAddressAs<GetClassObject>(platform::LoadLibrary("Porticle"), "DllGetClassObject");
  ASSERT_NE(get, nullptr);
  au::RegisterClassObject(clsid, [get, clsid](const au::IID& iid, void** object) -> au::HRESULT {
    const au::IID factoryId = au::MakeGuid(porticle::IClassFactory::kIIDText);
    porticle::IClassFactory* factory = nullptr;
    const au::HRESULT hr = get(&clsid, &factoryId, reinterpret_cast<void**>(&factory));
    if (au::FAILED(hr)) return hr;
    const au::HRESULT created = factory->CreateInstance(nullptr, iid, object);
    factory->Release();
    return created;
  });
  RegisterPorticle();
}

// Both sites' data folders made anew with their analysis and arrayer
// folders; the slide's analysis file at the first.
inline void FreshSites(const std::filesystem::path& here, const std::filesystem::path& there,
                       const std::string& slide) {
  for (const std::filesystem::path& site : {here, there}) {
    std::filesystem::remove_all(site);
    std::filesystem::create_directories(site / "Analysis");
    std::filesystem::create_directories(site / "Fab");
  }
  std::ofstream(here / "Analysis" / (slide + ".par")) << "analysis of " << slide;
}

// The slide's export file, written by the object created by its name from
// the database of the site whose data folder is given.
inline void ExportSlide(const std::string& site, const std::string& dataSource, const std::string& database,
                        const std::string& user, const std::filesystem::path& folder, std::int32_t slide,
                        const std::string& barcode, const std::filesystem::path& file) {
  au::CLSID clsid{};
  ASSERT_EQ(au::CLSIDFromProgID(porticle::kPorticleProgId, &clsid), au::S_OK);
  au::ComPtr<IPorticleO> o;
  ASSERT_EQ(au::CoCreateInstance(clsid, au::CLSCTX_INPROC_SERVER, &o), au::S_OK);
  o->put_parPath(folder.string() + "\\Analysis\\");
  o->put_pixPath(folder.string() + "\\Fab\\");
  o->put_importExportPathAndFile(file.string());
  std::int16_t status = 0;
  ASSERT_EQ(o->initialize(site, dataSource, database, user, "", "02", au::Variant(std::int64_t{0}), 0, &status),
            au::S_OK);
  std::string error;
  o->getErrorString(&error);
  ASSERT_EQ(status, 1) << error;
  o->addKIVID(slide, barcode);
  ASSERT_EQ(o->exportDB(&status), au::S_OK);
  o->getErrorString(&error);
  ASSERT_EQ(status, 1) << error;
}

// The real object answers a listed entry's index with its entry; only an
// index past its count is refused, and the import asks for none. This
// stand-in lists one sample and refuses to give it; every other member is
// refused.
class SampleRefusingPorticle : public au::Object<IPorticleO> {
 public:
  using H = au::HRESULT;
  static constexpr H kRefused = au::E_NOTIMPL;
  H GetIDsOfNames(const std::string&, au::DISPID*) override { return au::DISP_E_UNKNOWNNAME; }
  H Invoke(au::DISPID, std::uint16_t, std::vector<au::Variant>&, au::Variant*) override { return kRefused; }
  H put_parPath(const std::string&) override { return au::S_OK; }
  H put_pixPath(const std::string&) override { return au::S_OK; }
  H put_importExportPathAndFile(const std::string&) override { return au::S_OK; }
  H initialize(const std::string&, const std::string&, const std::string&, const std::string&, const std::string&,
               const std::string&, const au::Variant&, std::int16_t, std::int16_t* status) override {
    *status = 1;
    return au::S_OK;
  }
  H get_KIVCount(std::int32_t* n) override { return None(n); }
  H get_plateCount(std::int32_t* n) override { return None(n); }
  H get_probeCount(std::int32_t* n) override {
    *n = 1;
    return au::S_OK;
  }
  H getProbeInfo(std::int32_t, std::int32_t* id, std::string* barcode, std::int16_t* found) override {
    *id = 0;
    barcode->clear();
    *found = 0;
    return au::S_OK;
  }
  H getErrorString(std::string* text) override {
    *text = "no such probe";
    return au::S_OK;
  }
  H get_Canceled(std::int16_t* v) override {
    *v = 0;
    return au::S_OK;
  }
  // Refused.
  H kivGroupCount(std::int32_t*) override { return kRefused; }
  H getGeneGroupCount(std::int32_t*) override { return kRefused; }
  H get_KivDesignCount(std::int32_t*) override { return kRefused; }
  H getKIVInfo(std::int32_t, std::int32_t*, std::string*, std::int16_t*) override { return kRefused; }
  H getPlateInfo(std::int32_t, std::int32_t*, std::string*, std::int16_t*) override { return kRefused; }
  H getKIVGroupInfo(std::int32_t, std::int32_t*, std::string*, std::int16_t*) override { return kRefused; }
  H getGeneGroupInfo(std::int32_t, std::int32_t*, std::string*, std::int16_t*) override { return kRefused; }
  H getKivDesignInfo(std::int32_t, std::int32_t*, std::string*, std::int16_t*) override { return kRefused; }
  H selectKIV(std::int32_t) override { return kRefused; }
  H selectPlate(std::int32_t) override { return kRefused; }
  H selectProbe(std::int32_t) override { return kRefused; }
  H selectKIVGroup(std::int32_t) override { return kRefused; }
  H selectGeneGroup(std::int32_t) override { return kRefused; }
  H selectKIVDesign(std::int32_t) override { return kRefused; }
  H addKIVID(std::int32_t, const std::string&) override { return kRefused; }
  H addPlateID(std::int32_t, const std::string&) override { return kRefused; }
  H addProbeID(std::int32_t, const std::string&) override { return kRefused; }
  H addKIVGroupID(std::int32_t, const std::string&) override { return kRefused; }
  H addGeneGroupId(std::int32_t, const std::string&) override { return kRefused; }
  H addKivDesignID(std::int32_t, const std::string&) override { return kRefused; }
  H importFile(std::int16_t*) override { return kRefused; }
  H exportDB(std::int16_t*) override { return kRefused; }
  H get_exportGenes(std::int16_t*) override { return kRefused; }
  H put_exportGenes(std::int16_t) override { return kRefused; }
  H getLogMessage(std::int32_t, std::string*) override { return kRefused; }
  H get_logMessageCount(std::int32_t*) override { return kRefused; }
  H get_exportProduction(std::int16_t*) override { return kRefused; }
  H put_exportProduction(std::int16_t) override { return kRefused; }
  H get_Republish(std::int16_t*) override { return kRefused; }
  H put_Republish(std::int16_t) override { return kRefused; }

 private:
  static H None(std::int32_t* n) {
    *n = 0;
    return au::S_OK;
  }
};

}  // namespace panelry_test
