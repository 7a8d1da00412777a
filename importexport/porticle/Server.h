/*
 * Declares the COM object that moves database objects to a file or from it, the direction being
 * set by the read argument of initialize. The run tool sets the file, paths and flags first, then
 * calls initialize, and goes on only if status comes back nonzero. To write, it names objects with
 * the add methods and calls exportDB; to read, it marks listed entries with the select methods and
 * calls importFile. The error text and log messages are fetched at the end.
 */
#pragma once
// The import/export object: its paths and flags, the directory it drives,
// and the late-bound side of IPorticleO by the members' names and dispatch
// ids. It raises no events; it accepts sinks of IPorticleOEvent all the same.

#include <cstdint>
#include <memory>
#include <string>

#include "importexport/Porticle.h"
#include "importexport/porticle/Directory.h"

namespace porticle {

class CPorticleO : public automation::DispatchObject<IPorticleO, automation::IConnectionPointContainer> {
 public:
  CPorticleO();
  ~CPorticleO() override;

  HRESULT get_KIVCount(std::int32_t* pVal) override;
  HRESULT get_plateCount(std::int32_t* pVal) override;
  HRESULT get_probeCount(std::int32_t* pVal) override;
  // The run tool passes 1 in read for listing as well as importing, and its progress function's
  // address as a 64-bit integer in pCallback. The store's site code is the first two characters of
  // the store id: "02KIVStore" gives "02".
  HRESULT initialize(const std::string& customerID, const std::string& dataSourceName, const std::string& databaseName,
                     const std::string& userID, const std::string& password, const std::string& kivStoreID,
                     const automation::Variant& pCallback, std::int16_t read, std::int16_t* status) override;
  // The run tool knows just the id and passes an empty text here and to the other add methods.
  HRESULT addKIVID(std::int32_t kivId, const std::string& kivBarCode) override;
  HRESULT addPlateID(std::int32_t plateId, const std::string& plateBarCode) override;
  HRESULT addProbeID(std::int32_t probeId, const std::string& probeBarCode) override;
  // Success is read from status, nonzero meaning it worked; the run tool does not look at the
  // HRESULT.
  HRESULT importFile(std::int16_t* status) override;
  HRESULT exportDB(std::int16_t* status) override;
  // The run tool takes a result other than S_OK to mean that the id is not in the file, and
  // carries on with the next one.
  HRESULT selectKIV(std::int32_t kivId) override;
  HRESULT selectPlate(std::int32_t plateId) override;
  HRESULT selectProbe(std::int32_t probeId) override;
  HRESULT getErrorString(std::string* errorString) override;
  HRESULT get_exportGenes(std::int16_t* pVal) override;
  HRESULT put_exportGenes(std::int16_t value) override;
  HRESULT put_parPath(const std::string& value) override;
  HRESULT put_importExportPathAndFile(const std::string& value) override;
  // Index counts from 0, so with a count of 3 the valid values are 0 to 2.
  HRESULT getKIVInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode, std::int16_t* pVal) override;
  HRESULT getPlateInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode, std::int16_t* pVal) override;
  HRESULT getProbeInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode, std::int16_t* pVal) override;
  HRESULT getLogMessage(std::int32_t Index, std::string* retString) override;
  HRESULT get_logMessageCount(std::int32_t* pVal) override;
  HRESULT get_exportProduction(std::int16_t* pVal) override;
  HRESULT put_exportProduction(std::int16_t value) override;
  HRESULT addKIVGroupID(std::int32_t kivGroupId, const std::string& kivGroupName) override;
  HRESULT selectKIVGroup(std::int32_t kivGroupId) override;
  HRESULT kivGroupCount(std::int32_t* pVal) override;
  HRESULT getKIVGroupInfo(std::int32_t Index, std::int32_t* numericID, std::string* name,
                          std::int16_t* pStatus) override;
  HRESULT put_pixPath(const std::string& value) override;
  HRESULT getGeneGroupCount(std::int32_t* pVal) override;
  HRESULT addGeneGroupId(std::int32_t geneGroupId, const std::string& geneGroupName) override;
  HRESULT getGeneGroupInfo(std::int32_t Index, std::int32_t* numericID, std::string* name,
                           std::int16_t* pStatus) override;
  HRESULT selectGeneGroup(std::int32_t geneGroupId) override;
  // The flag has no member here: ModuleState holds it for the whole module, so a change reaches
  // the other objects too.
  HRESULT get_Republish(std::int16_t* pVal) override;
  HRESULT put_Republish(std::int16_t value) override;
  HRESULT get_KivDesignCount(std::int32_t* pVal) override;
  HRESULT addKivDesignID(std::int32_t kivdesignId, const std::string& kivdesignBarCode) override;
  HRESULT getKivDesignInfo(std::int32_t Index, std::int32_t* numericID, std::string* barCode,
                           std::int16_t* pVal) override;
  HRESULT selectKIVDesign(std::int32_t nKIVDesignID) override;
  HRESULT get_Canceled(std::int16_t* pVal) override;

  HRESULT FindConnectionPoint(const automation::IID& iid, automation::IConnectionPoint** point) override;

  // Needs directory_ to be set; the reference is good only as long as this object keeps that
  // directory.
  ObjectDirectory& directory() { return *directory_; }

 private:
  void BuildDispatch();
  // This and the next three mirror the public count, add, select and info methods, with the list
  // to work on as an extra argument.
  HRESULT Count(List list, std::int32_t* pVal);
  HRESULT Add(List list, std::int32_t id, const std::string& text);
  HRESULT Select(List list, std::int32_t id);
  HRESULT Info(List list, const char* invalidIndex, std::int32_t Index, std::int32_t* numericID, std::string* text,
               std::int16_t* flag);

  std::string pixPath_;
  std::unique_ptr<ObjectDirectory> directory_;
  // Genes and production data are both included until a client turns them off.
  bool exportGenes_ = true;
  bool exportProduction_ = true;
  bool fileNameSet_ = false;
  std::string importExportPathAndFile_;
  std::string parPath_;
  automation::ComPtr<automation::ConnectionPoint<IPorticleOEvent>> point_;
};

}  // namespace porticle
