// The import/export object as its clients meet it: created by ProgID after
// registration, called directly and late bound, its error text, message
// list, lists and the cancel event shared with other processes.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "importexport/Porticle.h"
#include "importexport/porticle/Common.h"
#include "importexport/porticle/Logs.h"
#include "importexport/porticle/Server.h"
#include "platform/core/Event.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"

namespace {

namespace au = platform::automation;
using au::ComPtr;
using au::Variant;
using porticle::ErrorLog;
using porticle::IPorticleO;

// Reads one string from the registry's classes. A null name asks for the key's default value. A
// missing key or value comes back as a marker text, so a table of expected values can also say
// that something must be absent.
std::string Value(const std::string& key, const char* name = nullptr) {
  platform::HKEY k;
  if (platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT, key, 0, platform::KEY_READ, &k) != platform::ERROR_SUCCESS)
    return "<no key>";
  std::string v;
  if (platform::RegQueryStringValue(k, name, &v) != platform::ERROR_SUCCESS) v = "<no value>";
  platform::RegCloseKey(k);
  return v;
}

ComPtr<au::IDispatch> Create() {
  // Registering before each creation lets every test that uses this run on its own.
  EXPECT_EQ(PorticleRegisterServer(), au::S_OK);
  ComPtr<au::IDispatch> object;
  EXPECT_EQ(au::CreateObject(porticle::kPorticleProgId, &object), au::S_OK);
  return object;
}

ComPtr<IPorticleO> Direct(const ComPtr<au::IDispatch>& object) {
  ComPtr<IPorticleO> direct;
  // This asks the same object for its direct interface, so calls made through either pointer act
  // on the same lists and state.
  EXPECT_EQ(object.As(&direct), au::S_OK);
  return direct;
}

TEST(PorticleServer, RegistrationWritesBothClassesAndCreatesByProgId) {
  ASSERT_EQ(PorticleRegisterServer(), au::S_OK);
  const std::string porticle = "CLSID\\" + std::string(porticle::kPorticleClassId);
  const std::string sequence = "CLSID\\" + std::string(porticle::kSequenceClassId);
  // The two classes are registered differently: the sequence class has no CurVer and no
  // Programmable key, and the table expects both to be missing.
  const std::pair<std::string, std::string> entries[] = {
      {"PorticleO.PorticleO.3", "PorticleO Class"},
      {"PorticleO.PorticleO.3\\CLSID", std::string(porticle::kPorticleClassId)},
      {"PorticleO.PorticleO\\CurVer", "PorticleO.PorticleO.3"},
      {porticle + "\\ProgID", "PorticleO.PorticleO.3"},
      {porticle + "\\VersionIndependentProgID", "PorticleO.PorticleO"},
      {"Porticle.Sequence.1", "Sequence Class"},
      {"Porticle.Sequence\\CLSID", std::string(porticle::kSequenceClassId)},
      {"Porticle.Sequence\\CurVer", "<no key>"},
      {sequence + "\\Programmable", "<no key>"},
  };
  for (const auto& [key, value] : entries) EXPECT_EQ(Value(key), value) << key;
  // Only the key's presence counts here; it may have no default value.
  EXPECT_NE(Value(porticle + "\\Programmable"), "<no key>");
  EXPECT_EQ(Value(porticle + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(Value(sequence + "\\InprocServer32", "ThreadingModel"), "both");

  ComPtr<au::IDispatch> object;
  ASSERT_EQ(au::CreateObject("PorticleO.PorticleO", &object), au::S_OK);
  ComPtr<au::IConnectionPointContainer> container;
  ASSERT_EQ(object.As(&container), au::S_OK);
  ComPtr<au::IConnectionPoint> point;
  EXPECT_EQ(container->FindConnectionPoint(au::IidOf<porticle::IPorticleOEvent>(), point.Put()), au::S_OK);

  // The four entry points by name, as the set-up program finds them.
  platform::HMODULE module = platform::GetModuleHandle("Porticle");
  ASSERT_NE(module, nullptr);
  for (const char* name : {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"})
    EXPECT_NE(platform::GetProcAddress(module, name), nullptr) << name;
  // S_FALSE means the library must stay loaded.
  EXPECT_EQ(PorticleCanUnloadNow(), au::S_FALSE);  // the object above is alive
  const au::CLSID clsid = au::MakeGuid(porticle::kPorticleClassId);
  const au::IID factoryIid = au::IidOf<porticle::IClassFactory>();
  // The factory is held by a raw pointer, so the reference it came with has to be given back by
  // hand below.
  porticle::IClassFactory* factory = nullptr;
  ASSERT_EQ(PorticleGetClassObject(&clsid, &factoryIid, reinterpret_cast<void**>(&factory)), au::S_OK);
  ComPtr<IPorticleO> made;
  EXPECT_EQ(factory->CreateInstance(nullptr, au::IidOf<IPorticleO>(), made.PutVoid()), au::S_OK);
  factory->Release();
}

TEST(PorticleServer, LateBoundMembersKeepTheirIds) {
  ComPtr<au::IDispatch> object = Create();
  // A late bound client may keep these numbers after looking them up once, so a member must not
  // change its id.
  const std::pair<const char*, au::DISPID> ids[] = {
      {"KIVCount", 1},         {"initialize", 4},     {"getErrorString", 13}, {"importExportPathAndFile", 16},
      {"logMessageCount", 21}, {"addKIVGroupID", 23}, {"selectKIVGroup", 25}, {"getGeneGroupInfo", 31},
      {"Republish", 33},       {"Canceled", 38}};
  for (const auto& [name, id] : ids) {
    au::DISPID got = 0;
    EXPECT_EQ(object->GetIDsOfNames(name, &got), au::S_OK) << name;
    EXPECT_EQ(got, id) << name;
  }
  au::DISPID none = 0;
  EXPECT_EQ(object->GetIDsOfNames("noSuchMember", &none), au::DISP_E_UNKNOWNNAME);
}

TEST(PorticleServer, ReadingWithoutAFileNameFailsBeforeConnecting) {
  ComPtr<au::IDispatch> object = Create();
  // This line must be gone from the text compared below, which shows that initialize starts with
  // an empty error text.
  ErrorLog::Add("left from before");
  Variant status;
  // The call itself succeeds with S_OK. The failure is told by the returned false and by the error
  // text, so a client has to look at both.
  ASSERT_EQ(au::CallMethod(object.Get(), "initialize",
                           {Variant("05"), Variant("NoSuchSource"), Variant("Cust01"), Variant("u"), Variant("p"),
                            Variant("02"), Variant(std::int64_t{0}), Variant(true)},
                           &status),
            au::S_OK);
  EXPECT_EQ(status.Type(), au::VT_BOOL);
  EXPECT_EQ(std::get<std::int64_t>(status.Raw()), 0);
  Variant text;
  ASSERT_EQ(au::CallMethod(object.Get(), "getErrorString", {}, &text), au::S_OK);
  EXPECT_EQ(text.ToString(), "\nExported file-name not currently set");
  // The cast to the implementing class gives access to the directory. Its null connection shows
  // that the missing file name was noticed before the data source was tried.
  auto* server = static_cast<porticle::CPorticleO*>(Direct(object).Get());
  EXPECT_EQ(server->directory().connection(), nullptr);
  // The value starts at 1, so the 0 expected below must have been written by the call.
  std::int16_t imported = 1;
  Direct(object)->importFile(&imported);
  EXPECT_EQ(imported, 0);
}

TEST(PorticleServer, ListsCountInfoAndSelectWhatTheClientAdded) {
  ComPtr<au::IDispatch> object = Create();
  ComPtr<IPorticleO> o = Direct(object);
  // The message list may already hold lines from earlier tests, so positions are taken relative to
  // its present length.
  const int messages = porticle::MessageLog::GetCount();
  o->addKIVID(7, "K0007 ");
  o->addKIVID(7, "K0007 ");
  o->addKivDesignID(3, "D3");
  EXPECT_EQ(porticle::MessageLog::GetCount(), messages + 3);
  // The id is padded to eight digits, and the barcode keeps its trailing blank.
  EXPECT_EQ(porticle::MessageLog::GetAt(messages), "Adding KivID: 00000007, BarCode: K0007 \n");
  EXPECT_EQ(porticle::MessageLog::GetAt(messages + 2), "Adding KivdesignID: 00000003, BarCode: D3\n");
  // An index outside the message list gives an empty text.
  EXPECT_EQ(porticle::MessageLog::GetAt(-1), "");

  Variant count;
  ASSERT_EQ(au::GetProperty(object.Get(), "KIVCount", &count), au::S_OK);
  EXPECT_EQ(count.ToInt32(), 2);  // an entry added twice stands twice
  std::int32_t id = 0;
  std::string barcode;
  std::int16_t flag = 0;
  o->getKIVInfo(1, &id, &barcode, &flag);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(barcode, "K0007 ");  // not trimmed
  EXPECT_EQ(flag, 1);

  // Outside the list: S_OK, zeroes and the list's text, late bound by reference.
  for (std::int32_t index : {-1, 2}) {
    ErrorLog::Clear();
    // The arguments start as 99 and "x", so finding 0 and an empty text proves that the call wrote
    // them. The by-reference type must survive the call as well.
    std::vector<Variant> args = {Variant(index), Variant::FromRaw(au::VT_I4 | au::VT_BYREF, std::int64_t{99}),
                                 Variant::FromRaw(au::VT_BSTR | au::VT_BYREF, std::string("x"))};
    Variant result;
    ASSERT_EQ(au::Invoke(object.Get(), "getKIVInfo", au::DISPATCH_METHOD, args, &result), au::S_OK);
    EXPECT_EQ(args[1].ToInt32(), 0);
    EXPECT_EQ(args[1].Type(), au::VT_I4 | au::VT_BYREF);
    EXPECT_EQ(args[2].ToString(), "");
    EXPECT_EQ(std::get<std::int64_t>(result.Raw()), 0);
    EXPECT_EQ(ErrorLog::GetText(), "\nInvalid index for KIV information");
  }

  o->addGeneGroupId(40, "Liver");
  // This argument is a plain value, not a reference, and the count still comes back in it.
  std::vector<Variant> args = {Variant(std::int32_t{0})};
  ASSERT_EQ(au::Invoke(object.Get(), "getGeneGroupCount", au::DISPATCH_METHOD, args), au::S_OK);
  EXPECT_EQ(args[0].ToInt32(), 1);
  // The arguments are index, id, name and flag; the last three are filled in by the call.
  std::vector<Variant> info = {Variant(std::int32_t{0}), Variant(std::int32_t{0}), Variant(""), Variant(false)};
  ASSERT_EQ(au::Invoke(object.Get(), "getGeneGroupInfo", au::DISPATCH_METHOD, info), au::S_OK);
  EXPECT_EQ(info[1].ToInt32(), 40);
  EXPECT_EQ(info[2].ToString(), "Liver");
  EXPECT_EQ(std::get<std::int64_t>(info[3].Raw()), 1);

  // Selecting an id that was not added gives S_FALSE, and the empty plate list below shows that it
  // does not add one.
  EXPECT_EQ(o->selectPlate(123), au::S_FALSE);
  EXPECT_EQ(au::CallMethod(object.Get(), "selectKIV", {Variant(std::int32_t{7})}), au::S_OK);
  auto* server = static_cast<porticle::CPorticleO*>(o.Get());
  // Id 7 stands in the list twice, and only its first entry becomes selected.
  EXPECT_EQ(server->directory().list(porticle::List::kivs).at(0).flags, porticle::kListed | porticle::kSelected);
  EXPECT_EQ(server->directory().list(porticle::List::kivs).at(1).flags, porticle::kListed);
  EXPECT_EQ(server->directory().list(porticle::List::plates).count(), 0);

  std::int16_t exported = 1;
  ErrorLog::Clear();
  // A new object has lists of its own, so nothing added above counts for this export.
  ComPtr<IPorticleO> empty = Direct(Create());
  empty->exportDB(&exported);
  EXPECT_EQ(exported, 0);
  EXPECT_EQ(ErrorLog::GetText(), "\nNothing selected for export");
}

TEST(PorticleServer, FlagsAndRepublishReadBackAsOneOrZero) {
  ComPtr<au::IDispatch> object = Create();
  // Any non-zero number put in reads back as 1: 5 does, and so does -1, the usual automation value
  // for true.
  const struct {
    const char* member;
    std::int32_t put;
    std::int64_t expected;
  } cases[] = {{"Republish", 5, 1}, {"Republish", 0, 0}, {"exportGenes", -1, 1}, {"exportProduction", 0, 0}};
  for (const auto& c : cases) {
    ASSERT_EQ(au::PutProperty(object.Get(), c.member, Variant(static_cast<std::int16_t>(c.put))), au::S_OK);
    Variant v;
    ASSERT_EQ(au::GetProperty(object.Get(), c.member, &v), au::S_OK);
    EXPECT_EQ(std::get<std::int64_t>(v.Raw()), c.expected) << c.member << " " << c.put;
  }
  // The loop's last put left Republish at 0; this one leaves it at 1.
  EXPECT_EQ(au::PutProperty(object.Get(), "Republish", Variant(std::int16_t{1})), au::S_OK);
}

TEST(PorticleServer, CanceledFollowsAnotherProcessUntilInitializeResetsIt) {
  ComPtr<au::IDispatch> object = Create();
  ComPtr<IPorticleO> o = Direct(object);
  // Both start at 1, so a 0 read from canceled must have been written by the getter.
  std::int16_t canceled = 1, status = 1;
  o->initialize("05", "", "", "", "", "02", Variant(std::int64_t{0}), 1, &status);
  o->get_Canceled(&canceled);
  EXPECT_EQ(canceled, 0);
  const pid_t child = fork();
  if (child == 0) {
    // The child opens the event by name, as an unrelated process would, instead of using an object
    // it inherited.
    platform::Event cancel = platform::Event::Open(porticle::kCancelEventName);
    // _exit ends the child without running the exit handlers or flushing the output buffers it
    // copied from the test program. Its exit code tells whether the event was opened and set.
    _exit(cancel.IsValid() && cancel.Set() ? 0 : 1);
  }
  int exit = -1;
  // Waiting for the child makes sure the event has been set before the parent asks for Canceled.
  waitpid(child, &exit, 0);
  ASSERT_TRUE(WIFEXITED(exit) && WEXITSTATUS(exit) == 0);
  Variant v;
  ASSERT_EQ(au::GetProperty(object.Get(), "Canceled", &v), au::S_OK);
  EXPECT_EQ(std::get<std::int64_t>(v.Raw()), 1);
  // The event stays set after the child has gone; this second initialize clears it for the next
  // run.
  o->initialize("05", "", "", "", "", "02", Variant(std::int64_t{0}), 1, &status);
  o->get_Canceled(&canceled);
  EXPECT_EQ(canceled, 0);
}

TEST(PorticleLogs, ErrorTextLinesAndDiagnosticsWithoutAStatement) {
  ErrorLog::Clear();
  ErrorLog::Add("first");
  ErrorLog::AddFormat("second %d", 2);
  // Each added line brings its own line break in front, so the text starts with one.
  EXPECT_EQ(ErrorLog::GetText(), "\nfirst\nsecond 2");
  ErrorLog::Clear();
  // Without a statement there is nothing to ask for diagnostics: one fixed line is added and the
  // diagnostic count stays 0.
  ErrorLog::AddSqlError(nullptr);
  EXPECT_EQ(ErrorLog::GetText(), "\nNo SQL error information could be obtained");
  EXPECT_EQ(ErrorLog::DiagnosticCount(), 0);
}

TEST(PorticleLogs, BarcodesPastTheLastNumberGoToTheErrorText) {
  ErrorLog::Clear();
  // A number past the last gives an empty barcode and two error lines. The negative number below
  // also gives an empty barcode.
  EXPECT_EQ(porticle::Common::BuildBarcode("05", 1223056, "2"), "");
  EXPECT_EQ(ErrorLog::GetText(),
            "\nMaximum number of barcodes reached.\nPlease contact System Administrator. Common::BuildBarcode");
  EXPECT_EQ(porticle::Common::BuildBarcode("05", -3, "2"), "");
  // The site code is put in capitals and followed by the "2" passed in. 10000 no longer fits four
  // digits, so the number part goes on with a letter, as A000. The character at index 3 is left
  // out of both comparisons.
  EXPECT_EQ(porticle::Common::BuildBarcode("ab", 10000, "2").substr(0, 3), "AB2");
  EXPECT_EQ(porticle::Common::BuildBarcode("ab", 10000, "2").substr(4), "A000");
}

TEST(PorticleLogs, TheEventWrapperForwardsOnlyToAnAttachedSequence) {
  // The recorder turns each event into a letter and its arguments, so one string shows which
  // events arrived and in what order.
  struct Recorder : porticle::SequenceEvents {
    std::string seen;
    void Fire_Begin(std::int32_t a, std::int32_t b) override { seen += "B" + std::to_string(a) + std::to_string(b); }
    void Fire_ObjectTransfer(std::int32_t t, std::int32_t i, std::int32_t n) override {
      seen += "O" + std::to_string(t) + std::to_string(i) + std::to_string(n);
    }
    void Fire_Action(const std::string& text) override { seen += "A" + text; }
    void Fire_End() override { seen += "E"; }
  } recorder;
  porticle::CQelEvent wrapper;
  // No sequence is attached yet, so these two events go nowhere and must not appear in the
  // recorded text.
  wrapper.Begin(1, 2);
  wrapper.Action("lost");
  // The wrapper is handed the recorder's address. The recorder is declared first and so outlives
  // the wrapper.
  wrapper.AttachSequence(&recorder);
  wrapper.Begin(1, 2);
  wrapper.ObjectTransfer(6, 1, 3);
  wrapper.Action("x");
  wrapper.End();
  // B12 is Begin(1, 2), O613 is ObjectTransfer(6, 1, 3), Ax is the action and E the end; "lost" is
  // missing.
  EXPECT_EQ(recorder.seen, "B12O613AxE");
}

}  // namespace
