/*
 * Tests the automation layer from registration to release: class entries in the registry, objects
 * created by ProgID or CLSID, calls by member name, event sinks and Variant conversion. The
 * creation tests first write a class with RegisterClassEntries and then create it. LabelPrinter
 * lives in this program, the probe in a library loaded on demand, and the counter in a server
 * process of its own. The registry entries and the loaded modules outlast a single step, so the
 * order of steps within a test matters.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/core/Automation.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"
#include "platform/tests/support/AutomationTestClasses.h"
#include "platform/tests/unit/TestPrograms.h"

using namespace platform;
using namespace platform::automation;

namespace {

// A label printer object in the manner of the system's: a C++ interface
// whose members are also reachable by name.
class ILabelPrinter : public IDispatch {
 public:
  static constexpr std::string_view kIIDText = "{D2A41F60-8E1B-4C7A-9B3E-2F10C5A7E901}";
  virtual HRESULT get_LabelSize(std::int16_t* size) = 0;

 protected:
  ~ILabelPrinter() = default;
};

constexpr CLSID kLabelPrinterClass = MakeGuid("{D2A41F61-8E1B-4C7A-9B3E-2F10C5A7E901}");

class LabelPrinter : public DispatchObject<ILabelPrinter> {
 public:
  LabelPrinter() {
    Members()
        .Property("LabelSize", 1, [this](Variant* v) { return *v = Variant(size_), S_OK; })
        .Method("SetDefaultLabelSize", 2, [this](std::vector<Variant>& args, Variant* result) {
          if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
          HRESULT hr = S_OK;
          // Converts as well as checks: the text "4" becomes 4, while "four" sets hr, and the
          // return below then leaves size_ as it was.
          std::int32_t size = args[0].ToInt32(&hr);
          if (FAILED(hr)) return hr;
          // Another number than 0 to 3 is not a call error: 2 answers true and is stored, 4
          // answers false and puts size_ back to 0, both with S_OK. The check comes before the
          // narrowing to 16 bits, where 65537 would turn into 1.
          bool ok = size >= 0 && size <= 3;
          size_ = static_cast<std::int16_t>(ok ? size : 0);
          *result = Variant(ok);
          return S_OK;
        });
  }
  HRESULT get_LabelSize(std::int16_t* size) override { return *size = size_, S_OK; }

 private:
  std::int16_t size_ = 0;
};

ClassRegistration labelPrinter(kLabelPrinterClass, FactoryOf<LabelPrinter>());

// Names the module this code is compiled into as the in-process server, found from a function's
// address. Callers get their own copy and may add to it.
ClassEntries LabelPrinterEntries() {
  ClassEntries e;
  e.clsid = kLabelPrinterClass;
  e.description = "LabelPrinter Class";
  e.progId = "ArrabelTests.LabelPrinter.1";
  e.versionIndependentProgId = "ArrabelTests.LabelPrinter";
  e.inprocServer = ModuleFileName(reinterpret_cast<const void*>(&LabelPrinterEntries)).string();
  return e;
}

// Reads a text below HKEY_CLASSES_ROOT; a null value name means the key's default value. A key
// that cannot be opened gives "<missing>", so the comparison shows what went wrong.
std::string DefaultOf(const std::string& key, const char* value = nullptr) {
  HKEY k;
  std::string text = "<missing>";
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &k) == ERROR_SUCCESS) RegQueryStringValue(k, value, &text);
  return text;
}

}  // namespace

TEST(Automation, SelfRegistrationWritesTheClassEntries) {
  ClassEntries e = LabelPrinterEntries();
  e.typeLib = "{11575F25-37A4-11D2-8A17-00A0C94BA4E8}";
  ASSERT_EQ(RegisterClassEntries(e), S_OK);
  std::string clsid = "CLSID\\{D2A41F61-8E1B-4C7A-9B3E-2F10C5A7E901}";
  EXPECT_EQ(DefaultOf("ArrabelTests.LabelPrinter.1"), "LabelPrinter Class");
  EXPECT_EQ(DefaultOf("ArrabelTests.LabelPrinter.1\\CLSID"), "{D2A41F61-8E1B-4C7A-9B3E-2F10C5A7E901}");
  EXPECT_EQ(DefaultOf("ArrabelTests.LabelPrinter\\CurVer"), "ArrabelTests.LabelPrinter.1");
  EXPECT_EQ(DefaultOf(clsid), "LabelPrinter Class");
  EXPECT_EQ(DefaultOf(clsid + "\\ProgID"), "ArrabelTests.LabelPrinter.1");
  EXPECT_EQ(DefaultOf(clsid + "\\VersionIndependentProgID"), "ArrabelTests.LabelPrinter");
  EXPECT_EQ(DefaultOf(clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(DefaultOf(clsid + "\\TypeLib"), "{11575F25-37A4-11D2-8A17-00A0C94BA4E8}");
  HKEY k;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, clsid + "\\Programmable", 0, KEY_READ, &k), ERROR_SUCCESS);

  ASSERT_EQ(UnregisterClassEntries(e), S_OK);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, clsid, 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "ArrabelTests.LabelPrinter", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_READ, &k), ERROR_SUCCESS);  // the root stays
}

TEST(Automation, ObjectsCreatedByProgIdAnswerCallsByNameAndThroughTheirInterface) {
  ASSERT_EQ(RegisterClassEntries(LabelPrinterEntries()), S_OK);
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID("arrabeltests.labelprinter", &clsid), S_OK);  // through CurVer
  EXPECT_EQ(clsid, kLabelPrinterClass);
  EXPECT_EQ(CLSIDFromProgID("ArrabelTests.Nothing", &clsid), CO_E_CLASSSTRING);

  ComPtr<IDispatch> printer;
  ASSERT_EQ(CreateObject("ArrabelTests.LabelPrinter.1", &printer), S_OK);
  Variant result;
  EXPECT_EQ(CallMethod(printer.Get(), "setdefaultlabelsize", {Variant(std::int16_t{2})}, &result), S_OK);
  EXPECT_EQ(result, Variant(true));
  EXPECT_EQ(GetProperty(printer.Get(), "LabelSize", &result), S_OK);
  EXPECT_EQ(result.ToInt32(), 2);
  // 4 is out of range, so the call succeeds, answers false and drops the size from 2 to 0. The
  // failing calls after it return without touching size_, and the typed read below still finds 0.
  EXPECT_EQ(CallMethod(printer.Get(), "SetDefaultLabelSize", {Variant("4")}, &result), S_OK);
  EXPECT_EQ(result.ToBool(), false);
  EXPECT_EQ(CallMethod(printer.Get(), "SetDefaultLabelSize", {Variant("four")}, &result), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(CallMethod(printer.Get(), "SetDefaultLabelSize", {}, &result), DISP_E_BADPARAMCOUNT);
  EXPECT_EQ(CallMethod(printer.Get(), "PrintLabels", {}, &result), DISP_E_UNKNOWNNAME);
  EXPECT_EQ(PutProperty(printer.Get(), "LabelSize", Variant(1)), DISP_E_MEMBERNOTFOUND);  // read-only

  ComPtr<ILabelPrinter> typed;
  ASSERT_EQ(printer.As(&typed), S_OK);
  // Starts at -1 so that the 0 expected below can come only from the call.
  std::int16_t size = -1;
  EXPECT_EQ(typed->get_LabelSize(&size), S_OK);
  EXPECT_EQ(size, 0);
  ComPtr<IConnectionPointContainer> none;
  EXPECT_EQ(printer.As(&none), E_NOINTERFACE);
  UnregisterClassEntries(LabelPrinterEntries());
}

TEST(Automation, AnInProcessServerIsLoadedWhenItsClassIsFirstCreated) {
  ClassEntries e;
  e.clsid = kProbeClass;
  e.description = "Probe Class";
  e.progId = "ArrabelTests.Probe.1";
  e.inprocServer = "C:\\Program Files\\Arrabel\\AutomationProbe.dll";  // found by its module name
  ASSERT_EQ(RegisterClassEntries(e), S_OK);
  // Must run before the object is created, and holds only if nothing earlier in this process
  // loaded the library. The same question after creation shows that CreateObject did the loading.
  EXPECT_EQ(GetModuleHandle("AutomationProbe"), nullptr);
  ComPtr<IDispatch> probe;
  ASSERT_EQ(CreateObject("ArrabelTests.Probe.1", &probe), S_OK);
  EXPECT_NE(GetModuleHandle("AutomationProbe"), nullptr);
  Variant answer;
  EXPECT_EQ(GetProperty(probe.Get(), "Answer", &answer), S_OK);
  EXPECT_EQ(answer.ToInt32(), 42);
  EXPECT_EQ(CoCreateInstance(MakeGuid("{00000000-1111-2222-3333-444444444444}"), CLSCTX_INPROC_SERVER, &probe),
            REGDB_E_CLASSNOTREG);
}

namespace {

class IProgressSink : public IUnknown {
 public:
  static constexpr std::string_view kIIDText = "{9B3B0961-7019-11D1-8181-00A0C95A07E8}";
  virtual HRESULT Action(const std::string& description) = 0;

 protected:
  ~IProgressSink() = default;
};

// Records each call as name:text and gives back a fixed answer, so a test can read the call order
// and choose who declines. The log is borrowed and must outlive the sink.
class Sink : public Object<IProgressSink> {
 public:
  Sink(std::vector<std::string>* log, std::string name, HRESULT answer)
      : log_(log), name_(std::move(name)), answer_(answer) {}
  HRESULT Action(const std::string& description) override {
    log_->push_back(name_ + ":" + description);
    return answer_;
  }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  HRESULT answer_;
};

class Transfer : public Object<IConnectionPointContainer> {
 public:
  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** point) override {
    if (iid != IidOf<IProgressSink>()) return CONNECT_E_NOCONNECTION;
    // QueryInterface rather than a plain pointer copy, so the caller receives a counted reference
    // of its own, which it has to release.
    return point_->QueryInterface(IidOf<IConnectionPoint>(), reinterpret_cast<void**>(point));
  }
  HRESULT Fire(const std::string& text) {
    // A sink's answer decides whether the next one is called: S_OK goes on, S_FALSE ends the round
    // and becomes the result of Fire.
    return point_->Fire([&](IProgressSink* s) { return s->Action(text); });
  }

 private:
  ComPtr<ConnectionPoint<IProgressSink>> point_ = MakeObject<ConnectionPoint<IProgressSink>>();
};

}  // namespace

TEST(Automation, EventSinksAreCalledInSlotOrderUntilOneDeclines) {
  std::vector<std::string> log;
  ComPtr<Transfer> transfer = MakeObject<Transfer>();
  ComPtr<IConnectionPointContainer> container;
  ASSERT_EQ(transfer.As(&container), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(IidOf<IProgressSink>(), point.Put()), S_OK);
  EXPECT_EQ(container->FindConnectionPoint(IidOf<IDispatch>(), point.Put()), CONNECT_E_NOCONNECTION);
  // Fetched again after the failed lookup, so that the rest of the test does not depend on what
  // that lookup left in point.
  ASSERT_EQ(container->FindConnectionPoint(IidOf<IProgressSink>(), point.Put()), S_OK);

  auto a = MakeObject<Sink>(&log, "a", S_OK);
  auto b = MakeObject<Sink>(&log, "b", S_FALSE);
  auto c = MakeObject<Sink>(&log, "c", S_OK);
  std::uint32_t ca = 0, cb = 0, cc = 0;
  ASSERT_EQ(point->Advise(a.Get(), &ca), S_OK);
  ASSERT_EQ(point->Advise(b.Get(), &cb), S_OK);
  ASSERT_EQ(point->Advise(c.Get(), &cc), S_OK);
  EXPECT_EQ(transfer->Fire("Reading"), S_FALSE);
  EXPECT_EQ(log, (std::vector<std::string>{"a:Reading", "b:Reading"}));

  log.clear();
  // With b gone the round gets through to c. A cookie is good for one Unadvise; the second one
  // finds nothing connected under it.
  ASSERT_EQ(point->Unadvise(cb), S_OK);
  EXPECT_EQ(point->Unadvise(cb), CONNECT_E_NOCONNECTION);
  EXPECT_EQ(transfer->Fire("Writing"), S_OK);
  EXPECT_EQ(log, (std::vector<std::string>{"a:Writing", "c:Writing"}));

  std::uint32_t again = 0;
  ASSERT_EQ(point->Advise(b.Get(), &again), S_OK);
  EXPECT_EQ(again, cb);  // the freed slot is used again
  ComPtr<IDispatch> notASink = MakeObject<LabelPrinter>();
  std::uint32_t cookie = 0;
  EXPECT_EQ(point->Advise(notASink.Get(), &cookie), CONNECT_E_CANNOTCONNECT);
}

TEST(Automation, VariantsConvertAsAutomationDoes) {
  struct Case {
    Variant v;
    std::int32_t i;
    std::string s;
    bool b;
  } cases[] = {
      {Variant(std::int16_t{-3}), -3, "-3", true},
      {Variant(2.5), 2, "2.5", true},  // halves go to the even number
      {Variant(3.5), 4, "3.5", true},
      {Variant(true), -1, "True", true},
      {Variant(" 17 "), 17, " 17 ", true},
      {Variant("False"), 0, "False", false},
      {Variant(), 0, "", false},
      {Variant::Currency(123456), 12, "12.3456", true},
  };
  // The other fields are the results expected from v. True becomes -1, as VARIANT_TRUE is; blanks
  // around digits are ignored for the number but kept in the text; Currency counts
  // ten-thousandths, so 123456 reads 12.3456 and converts to 12.
  for (const Case& c : cases) {
    EXPECT_EQ(c.v.ToInt32(), c.i) << c.s;
    EXPECT_EQ(c.v.ToString(), c.s);
    EXPECT_EQ(c.v.ToBool(), c.b) << c.s;
  }
  HRESULT hr = S_OK;
  Variant("12x").ToInt32(&hr);
  EXPECT_EQ(hr, DISP_E_TYPEMISMATCH);
  // hr still holds the mismatch from the conversion before, so the check below passes only if this
  // one writes its own code.
  Variant(1e12).ToInt32(&hr);
  EXPECT_EQ(hr, DISP_E_OVERFLOW);
  Variant out;
  EXPECT_EQ(Variant(40000).ChangeType(VT_I2, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(Variant("40").ChangeType(VT_I2, &out), S_OK);
  EXPECT_EQ(out.Type(), VT_I2);
  EXPECT_EQ(kCounterClass.ToString(), "{6B1A0C52-2F4E-4C1D-9E55-0A1B2C3D4E5F}");
  EXPECT_FALSE(Guid::Parse("{6B1A0C52-2F4E-4C1D-9E55-0A1B2C3D4E5}"));
}

namespace {

// ASSERT_EQ needs a void function, and a failure here returns from this helper only; the calling
// test carries on.
void RegisterCounterServer() {
  ClassEntries e;
  e.clsid = kCounterClass;
  e.description = "Counter Class";
  e.progId = "ArrabelTests.Counter.1";
  e.versionIndependentProgId = "ArrabelTests.Counter";
  e.programmable = false;
  e.localServer = "\"" + TestServerProgram().string() + "\"";
  ASSERT_EQ(RegisterClassEntries(e), S_OK);
}

// Polls for about 5 seconds at most (500 times 10 ms). Signal 0 is not delivered and just asks
// whether the process exists. An ended child that nobody has waited for still counts as existing,
// so the server must also be reaped before this returns true.
bool ProcessEnds(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (kill(pid, 0) != 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

TEST(Automation, OutOfProcessObjectsStartTheirServerAndRoundTrip) {
  RegisterCounterServer();
  ComPtr<IDispatch> counter;
  ASSERT_EQ(CreateObject("ArrabelTests.Counter", &counter), S_OK);
  Variant result;
  ASSERT_EQ(CallMethod(counter.Get(), "Add", {Variant(5)}, &result), S_OK);
  ASSERT_EQ(CallMethod(counter.Get(), "add", {Variant("7")}, &result), S_OK);
  EXPECT_EQ(result, Variant(12));
  ASSERT_EQ(PutProperty(counter.Get(), "Name", Variant("plates")), S_OK);
  ASSERT_EQ(GetProperty(counter.Get(), "Name", &result), S_OK);
  EXPECT_EQ(result.ToString(), "plates");
  EXPECT_EQ(CallMethod(counter.Get(), "Nothing", {}, &result), DISP_E_UNKNOWNNAME);

  // By-reference arguments come back changed.
  std::vector<Variant> args = {Variant("KIV"), Variant(1.25)};
  // Invoke works on the caller's own vector, so the changes can be read back from it afterwards:
  // "KIV" returns as "KIV!" and 1.25 as 2.5.
  ASSERT_EQ(Invoke(counter.Get(), "Describe", DISPATCH_METHOD, args, &result), S_OK);
  EXPECT_EQ(args[0].ToString(), "KIV!");
  EXPECT_EQ(args[1].ToDouble(), 2.5);
  EXPECT_EQ(result.ToString(), "KIV!:2.5");

  // Objects handed out by the server, and handed back to it.
  ASSERT_EQ(CallMethod(counter.Get(), "Child", {}, &result), S_OK);
  ComPtr<IDispatch> child = result.ToDispatch();
  ASSERT_TRUE(child);
  ASSERT_EQ(CallMethod(child.Get(), "Add", {Variant(30)}, &result), S_OK);
  // The child goes back to the process that made it and is accepted there as an object: 12 in
  // counter and 30 in child make 42. The LabelPrinter below, an object of this process, is
  // refused.
  ASSERT_EQ(CallMethod(counter.Get(), "Combine", {Variant(child)}, &result), S_OK);
  EXPECT_EQ(result.ToInt32(), 42);
  ComPtr<IDispatch> local = MakeObject<LabelPrinter>();
  EXPECT_EQ(CallMethod(counter.Get(), "Combine", {Variant(local)}, &result), DISP_E_TYPEMISMATCH);

  // A second client is served by the running server.
  Variant pid, pid2;
  ASSERT_EQ(GetProperty(counter.Get(), "ProcessId", &pid), S_OK);
  ComPtr<IDispatch> second;
  ASSERT_EQ(CoCreateInstance(kCounterClass, CLSCTX_LOCAL_SERVER, &second), S_OK);
  ASSERT_EQ(GetProperty(second.Get(), "ProcessId", &pid2), S_OK);
  EXPECT_EQ(pid.ToInt32(), pid2.ToInt32());
  EXPECT_NE(pid.ToInt32(), getpid());

  // Released by all its clients, the server ends.
  counter.Reset();
  child.Reset();
  second.Reset();
  // A Variant can hold an object reference too; one left in result or args could keep the server
  // running until ProcessEnds gives up.
  result = Variant();
  args.clear();
  EXPECT_TRUE(ProcessEnds(pid.ToInt32()));
}

TEST(Automation, ADeadServerIsReportedAndReplacedByTheNextCreation) {
  RegisterCounterServer();
  ComPtr<IDispatch> counter;
  ASSERT_EQ(CoCreateInstance(kCounterClass, CLSCTX_LOCAL_SERVER, &counter), S_OK);
  Variant pid, result;
  ASSERT_EQ(GetProperty(counter.Get(), "ProcessId", &pid), S_OK);
  // The server dies before it can answer, so even the call that brings it down reports the lost
  // connection, and the same object stays unusable for the next call.
  EXPECT_EQ(CallMethod(counter.Get(), "Crash", {}, &result), RPC_E_DISCONNECTED);
  EXPECT_EQ(CallMethod(counter.Get(), "Add", {Variant(1)}, &result), RPC_E_DISCONNECTED);
  counter.Reset();
  EXPECT_TRUE(ProcessEnds(pid.ToInt32()));

  // Creation must not hand out the dead server again but start a new process, which the different
  // process id confirms.
  ASSERT_EQ(CoCreateInstance(kCounterClass, CLSCTX_LOCAL_SERVER, &counter), S_OK);
  Variant pid2;
  ASSERT_EQ(GetProperty(counter.Get(), "ProcessId", &pid2), S_OK);
  EXPECT_NE(pid.ToInt32(), pid2.ToInt32());
  counter.Reset();
  EXPECT_TRUE(ProcessEnds(pid2.ToInt32()));
}

TEST(Automation, UnregisteredOrMissingServersFailToCreate) {
  ComPtr<IDispatch> object;
  EXPECT_EQ(CoCreateInstance(MakeGuid("{12345678-1111-2222-3333-444444444444}"), CLSCTX_LOCAL_SERVER, &object),
            REGDB_E_CLASSNOTREG);
  // Here the class is registered but its program does not exist, so the failure comes from
  // starting the server and carries a different code from the unregistered class above.
  ClassEntries e;
  e.clsid = MakeGuid("{12345678-1111-2222-3333-555555555555}");
  e.localServer = "C:\\Arrabel\\NoSuchServer.exe";
  ASSERT_EQ(RegisterClassEntries(e), S_OK);
  EXPECT_EQ(CoCreateInstance(e.clsid, CLSCTX_LOCAL_SERVER, &object), CO_E_SERVER_EXEC_FAILURE);
  UnregisterClassEntries(e);
}
