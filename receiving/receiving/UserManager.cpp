// The stand-in of the order service's user manager. The order service keeps
// no names of its own here, so a user is named after the person of the same
// id in the configuration database, or after the session's login when the
// configuration knows no such person.

#include "receiving/receiving/UserManager.h"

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

class StandInUserManager : public au::DispatchObject<au::IDispatch> {
 public:
  StandInUserManager() {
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
