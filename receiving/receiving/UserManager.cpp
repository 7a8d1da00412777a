// The stand-in of the order service's user manager. The order service keeps
// no names of its own here, so a user is named after the person of the same
// id in the configuration database, or after the session's login when the
// configuration knows no such person. Its satellite records likewise are
// the satellite rows themselves: a record is found for a satellite row of a
// customer that the configuration database knows, and saving one checks it
// and writes nothing, so the caller's transaction over the rows is the only
// one.

#include "receiving/receiving/UserManager.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Exports.h"
#include "receiving/Receiving.h"
#include "receiving/receiving/Connections.h"

namespace receiving::user_manager {

namespace au = platform::automation;

namespace {

std::string PersonName(std::int32_t userId) {
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return {};
  shared::CRecordset rs(&db);
  const std::string sql = shared::FormatSQL(
      "SELECT FName, LName FROM &1.tblPeople WHERE NumericID = " + std::to_string(userId), "KIVConfig");
  if (!rs.Open(shared::CRecordset::forwardOnly, sql) || rs.IsEOF()) return {};
  std::string first, last;
  rs.GetFieldValue(static_cast<short>(0), first);
  rs.GetFieldValue(static_cast<short>(1), last);
  std::string name = shared::Trim(first);
  const std::string family = shared::Trim(last);
  if (!family.empty()) name += (name.empty() ? "" : " ") + family;
  return name;
}

class StandInUser : public au::DispatchObject<au::IDispatch> {
 public:
  explicit StandInUser(std::string name) : name_(std::move(name)) {
    Members().Property("Name", kUserName, [this](au::Variant* value) {
      if (value) *value = au::Variant(name_);
      return au::S_OK;
    });
  }

 private:
  std::string name_;
};

// Whether the configuration database knows the customer (a database of
// that site code) and, for a satellite id above 0, the production database
// that customer's satellite.
bool KnownSatellite(const std::string& customer, std::int32_t satellite) {
  if (customer.empty()) return false;
  shared::CDatabase db;
  if (!OpenOwnConnection(db)) return false;
  const std::string quoted = shared::TickDelimString(customer);
  const std::string sql =
      satellite > 0
          ? shared::FormatSQL("SELECT 1 FROM &1.tblObjects o, &2.tblSatellite s WHERE o.BrontelID = " + quoted +
                                  " AND s.CustomerID = " + quoted + " AND s.SatelliteID = " + std::to_string(satellite),
                              "KIVConfig,KIVProduction")
          : shared::FormatSQL("SELECT 1 FROM &1.tblObjects WHERE BrontelID = " + quoted, "KIVConfig");
  shared::CRecordset rs(&db);
  return rs.Open(shared::CRecordset::forwardOnly, sql) && !rs.IsEOF();
}

// A satellite's record: customer id (1), satellite id (2), name (3) and
// reference id (4); Save (5) gives 1 for a complete record of a known
// customer, else 0.
class StandInSatellite : public au::DispatchObject<au::IDispatch> {
 public:
  StandInSatellite(std::string customer, std::int32_t id) : customer_(std::move(customer)), id_(id) {
    Text("CustomerID", kSatelliteCustomer, customer_);
    Members().Property(
        "SatelliteID", kSatelliteId,
        [this](au::Variant* value) {
          if (value) *value = au::Variant(id_);
          return au::S_OK;
        },
        [this](const au::Variant& value) {
          au::HRESULT hr = au::S_OK;
          const std::int32_t id = value.ToInt32(&hr);
          if (au::SUCCEEDED(hr)) id_ = id;
          return hr;
        });
    Text("Name", kSatelliteName, name_);
    Text("ReferenceID", kSatelliteReference, reference_);
    Members().Method("Save", kSaveSatellite, [this](std::vector<au::Variant>&, au::Variant* result) {
      const bool complete = id_ > 0 && !shared::Trim(name_).empty() && !shared::Trim(reference_).empty();
      if (result) *result = au::Variant(std::int32_t{complete && KnownSatellite(customer_, 0) ? 1 : 0});
      return au::S_OK;
    });
  }

 private:
  void Text(const char* name, au::DISPID id, std::string& field) {
    Members().Property(
        name, id,
        [&field](au::Variant* value) {
          if (value) *value = au::Variant(field);
          return au::S_OK;
        },
        [&field](const au::Variant& value) {
          au::HRESULT hr = au::S_OK;
          std::string text = value.ToString(&hr);
          if (au::SUCCEEDED(hr)) field = std::move(text);
          return hr;
        });
  }
  std::string customer_;
  std::int32_t id_;
  std::string name_, reference_;
};

au::Variant Record(std::string customer, std::int32_t id) {
  return au::Variant(au::ComPtr<au::IDispatch>(au::MakeObject<StandInSatellite>(std::move(customer), id)));
}

class StandInUserManager : public au::DispatchObject<au::IDispatch> {
 public:
  StandInUserManager() {
    Members().Method("NewSatellite", kNewSatellite, [](std::vector<au::Variant>& args, au::Variant* result) {
      if (!args.empty()) return au::DISP_E_BADPARAMCOUNT;
      if (result) *result = Record("", 0);
      return au::S_OK;
    });
    // The record of an existing satellite; none (an empty value) for a
    // satellite that is not there.
    Members().Method("GetSatellite", kGetSatellite, [](std::vector<au::Variant>& args, au::Variant* result) {
      if (args.size() != 2) return au::DISP_E_BADPARAMCOUNT;
      au::HRESULT hr = au::S_OK;
      const std::string customer = args[0].ToString(&hr);
      if (au::FAILED(hr)) return hr;
      const std::string id = args[1].ToString(&hr);
      if (au::FAILED(hr)) return hr;
      const std::int32_t satellite = std::atoi(id.c_str());
      if (!result) return au::S_OK;
      *result = satellite > 0 && KnownSatellite(customer, satellite) ? Record(customer, satellite) : au::Variant();
      return au::S_OK;
    });
    Members().Method("GetUser", kGetUser, [](std::vector<au::Variant>& args, au::Variant* result) {
      if (args.size() != 1) return au::DISP_E_BADPARAMCOUNT;
      au::HRESULT hr = au::S_OK;
      const std::int32_t id = args[0].ToInt32(&hr);
      if (au::FAILED(hr)) return hr;
      std::string name = PersonName(id);
      if (name.empty()) {
        std::string login, full, barcode;
        ledgerin::GetLoginName(login, full, barcode);
        name = login;
      }
      if (result) *result = au::Variant(au::ComPtr<au::IDispatch>(au::MakeObject<StandInUser>(name)));
      return au::S_OK;
    });
  }
};

struct Factory {
  Factory() { au::RegisterClassObject(*au::Guid::Parse(kStandInClsid), au::FactoryOf<StandInUserManager>()); }
} factory;

platform::ExportRegistration registerServer(
    "Receiving", "RegisterUserManager",
    platform::Guarded<&ReceivingRegisterUserManager, platform::automation::E_UNEXPECTED>);

}  // namespace

bool UserName(std::int32_t userId, std::string& name, bool* created) {
  name.clear();
  au::ComPtr<au::IDispatch> manager;
  const bool made = au::SUCCEEDED(au::CreateObject(kProgId, &manager)) && manager;
  if (created) *created = made;
  if (!made) return false;
  std::vector<au::Variant> args{au::Variant(userId)};
  au::Variant user;
  if (au::FAILED(manager->Invoke(kGetUser, au::DISPATCH_METHOD, args, &user))) return false;
  au::ComPtr<au::IDispatch> person = user.ToDispatch();
  if (!person) return false;
  std::vector<au::Variant> none;
  au::Variant value;
  if (au::FAILED(person->Invoke(kUserName, au::DISPATCH_PROPERTYGET, none, &value))) return false;
  name = value.ToString();
  return true;
}

}  // namespace receiving::user_manager

extern "C" std::int32_t ReceivingRegisterUserManager() {
  platform::automation::ClassEntries e;
  e.clsid = *platform::automation::Guid::Parse(receiving::user_manager::kStandInClsid);
  e.description = "Order-service user manager stand-in";
  e.progId = receiving::user_manager::kProgId;
  e.versionIndependentProgId = "Brontel.UserManager";
  e.inprocServer = platform::ModuleFileName(reinterpret_cast<const void*>(&ReceivingRegisterUserManager)).string();
  return platform::automation::RegisterClassEntries(e);
}
