// The server's classes as other deliverables find them: the entries in the
// classes root, creation by ProgID, the interfaces each object answers and
// its late-bound members by dispatch id.

#include <gtest/gtest.h>

#include "orders/Stovrel.h"
#include "platform/core/Registry.h"

namespace stovrel {
namespace {

using au::ComPtr;
using au::Variant;

// Registers the server and then looks at it from outside: the keys in the classes root, creation
// by ProgID, the interfaces an object answers, and members reached by dispatch id. Value reads one
// registry text and returns a marker for a missing key or value, so that absence can be compared
// like any other text. Each test calls StovrelRegisterServer itself and so does not depend on
// another having run before; repeated registration in one process must therefore keep succeeding.
std::string Value(const std::string& key, const char* name = nullptr) {
  platform::HKEY k;
  if (platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT, key, 0, platform::KEY_READ, &k) != platform::ERROR_SUCCESS)
    return "<no key>";
  std::string v;
  // A missing value turns into a marker instead of an early return, so that the opened key is
  // still closed below.
  if (platform::RegQueryStringValue(k, name, &v) != platform::ERROR_SUCCESS) v = "<no value>";
  platform::RegCloseKey(k);
  return v;
}

TEST(StovrelRegistration, WritesTheEntriesOfBothFamiliesOfClasses) {
  ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
  // A "Brontel." class.
  const std::string probe = "CLSID\\{11575F3B-37A4-11D2-8A17-00A0C94BA4E8}";
  EXPECT_EQ(Value("Brontel.ProbeTrans.1"), "Brontel ProbeTrans Class");
  EXPECT_EQ(Value("Brontel.ProbeTrans.1\\CLSID"), "{11575F3B-37A4-11D2-8A17-00A0C94BA4E8}");
  EXPECT_EQ(Value("Brontel.ProbeTrans"), "Brontel ProbeTrans Class");
  EXPECT_EQ(Value("Brontel.ProbeTrans\\CurVer"), "Brontel.ProbeTrans.1");
  // For this family the name without a version leads on through CurVer alone and has no CLSID key
  // of its own; the Stovrel classes below do have one.
  EXPECT_EQ(Value("Brontel.ProbeTrans\\CLSID"), "<no key>");
  EXPECT_EQ(Value(probe), "Brontel ProbeTrans Class");
  EXPECT_EQ(Value(probe + "\\ProgID"), "Brontel.ProbeTrans.1");
  EXPECT_EQ(Value(probe + "\\VersionIndependentProgID"), "Brontel.ProbeTrans");
  EXPECT_NE(Value(probe + "\\Programmable"), "<no key>");
  EXPECT_NE(Value(probe + "\\InprocServer32"), "<no value>");
  // Apartment tells COM to run the object on the single-threaded apartment that created it, so its
  // methods are not entered by several threads at once.
  EXPECT_EQ(Value(probe + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(Value(probe + "\\TypeLib"), "<no key>");
  // A "Stovrel." class carries the two further entries.
  const std::string sql = "CLSID\\{BA8E9144-3B34-11D4-B4E5-0090270DD290}";
  EXPECT_EQ(Value("Stovrel.Sql"), "Sql Class");
  EXPECT_EQ(Value("Stovrel.Sql\\CLSID"), "{BA8E9144-3B34-11D4-B4E5-0090270DD290}");
  EXPECT_EQ(Value(sql + "\\TypeLib"), kTypeLibId);
}

TEST(StovrelRegistration, EveryClassIsFoundAndCreated) {
  ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
  // Changing a ProgID here breaks clients that create the class by that text, so the names are
  // written out and not taken from the constants.
  const std::pair<const char*, au::HRESULT> classes[] = {
      {"Brontel.Relvo.1", au::S_OK},
      {"Brontel.Probe.1", au::S_OK},
      {"Brontel.ProbeTrans.1", au::S_OK},
      {"Brontel.Plate.1", au::S_OK},
      {"Brontel.PlateTrans", au::S_OK},  // by the version-independent ProgID
      {"Brontel.HybTrans.1", au::S_OK},
      {"Brontel.HybOrder.1", au::S_OK},
      {"Stovrel.PCRPrimer.1", au::S_OK},
      {"Stovrel.PCRPrimers.1", au::S_OK},
      {"Stovrel.ExpressionTrans.1", au::S_OK},
      {"Stovrel.ExpressionNode.1", au::S_OK},
      {"Stovrel.Sql.1", au::S_OK},
      {"Stovrel.ExpressionQuery.1", au::S_OK},
      {"Stovrel.BioMaterialTrans.1", au::S_OK},
      {"Stovrel.BioMaterial.1", au::S_OK},
  };
  for (const auto& [progId, expected] : classes) {
    ComPtr<au::IDispatch> object;
    EXPECT_EQ(au::CreateObject(progId, &object), expected) << progId;
    // The pointer must agree with the HRESULT: set on success, null otherwise.
    EXPECT_EQ(static_cast<bool>(object), expected == au::S_OK) << progId;
  }
}

TEST(StovrelRegistration, ObjectsAnswerTheirOwnInterfaceOnly) {
  ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
  ComPtr<au::IDispatch> trans;
  ASSERT_EQ(au::CreateObject(kHybTransProgId, &trans), au::S_OK);
  ComPtr<IHybTrans> hyb;
  EXPECT_EQ(trans.As(&hyb), au::S_OK);
  ComPtr<ITrans> base;
  // The general interfaces are refused although the object is a transaction; a client has to ask
  // for the specific one.
  EXPECT_EQ(trans.As(&base), au::E_NOINTERFACE);
  ComPtr<IColl> coll;
  EXPECT_EQ(trans.As(&coll), au::E_NOINTERFACE);
  ComPtr<ISupportErrorInfo> errors;
  ASSERT_EQ(trans.As(&errors), au::S_OK);
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(au::IidOf<IHybTrans>()), au::S_OK);
  // The answer depends on the interface asked about: S_OK for the object's own, S_FALSE for one it
  // does not answer.
  EXPECT_EQ(errors->InterfaceSupportsErrorInfo(au::IidOf<ITrans>()), au::S_FALSE);

  ComPtr<au::IDispatch> plate;
  ASSERT_EQ(au::CreateObject(kPlateProgId, &plate), au::S_OK);
  ComPtr<ISupportErrorInfo> none;
  // A plate gives no error info at all, so clients must be ready for E_NOINTERFACE here.
  EXPECT_EQ(plate.As(&none), au::E_NOINTERFACE);

  // Initial values of a new transaction, by dispatch id.
  const std::pair<au::DISPID, Variant> initial[] = {
      {101, Variant(std::int32_t{0})},  {102, Variant(std::int32_t{1})},
      {103, Variant(std::int32_t{1})},  {104, Variant("")},
      {109, Variant(std::int32_t{-1})}, {112, Variant(std::int32_t{-1})},
      {115, Variant(std::int32_t{0})},  {120, Variant(std::int32_t{0})},
      {121, Variant(std::int32_t{-1})}, {122, Variant(std::int32_t{0})},
      {202, Variant(std::int32_t{0})},
  };
  for (const auto& [id, value] : initial) {
    std::vector<Variant> none_args;
    Variant got;
    EXPECT_EQ(trans->Invoke(id, au::DISPATCH_PROPERTYGET, none_args, &got), au::S_OK) << id;
    EXPECT_EQ(got, value) << id;
  }
  // ID, Barcode and TransactionType have no put.
  for (au::DISPID id : {101, 104, 115}) {
    std::vector<Variant> args{Variant(std::int32_t{7})};
    // Any result but S_OK will do: what matters is that the put is refused, not with which code.
    EXPECT_NE(trans->Invoke(id, au::DISPATCH_PROPERTYPUT, args, nullptr), au::S_OK) << id;
  }
}

TEST(SamplePairs, TypeBitsAndTagPutsAsTheirMembersSay) {
  ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
  ComPtr<au::IDispatch> object;
  ASSERT_EQ(au::CreateObject(kProbeProgId, &object), au::S_OK);
  ComPtr<IProbe> pair;
  ASSERT_EQ(object.As(&pair), au::S_OK);
  pair->put_IsNonHuman(au::VARIANT_TRUE);
  pair->put_IsBacterial(au::VARIANT_TRUE);  // HybType 5
  // A third flag is set on top of the other two, and each put must change its own bit and keep the
  // rest.
  pair->put_IsCrossSpecies(au::VARIANT_TRUE);
  std::int16_t bit = 0;
  pair->get_IsCrossSpecies(&bit);
  EXPECT_EQ(bit, au::VARIANT_TRUE);
  // VARIANT_TRUE is -1, so a put of 1 counts as false: the flag set above is cleared, not kept.
  pair->put_IsNonHuman(1);  // only -1 is true
  pair->get_IsNonHuman(&bit);
  EXPECT_EQ(bit, au::VARIANT_FALSE);
  Variant v;
  ASSERT_EQ(au::GetProperty(object.Get(), "IsBacterial", &v), au::S_OK);
  // IsBacterial was set before IsNonHuman was cleared and still reads true, so clearing one bit
  // leaves its neighbour alone.
  EXPECT_EQ(v, Variant(true));

  // A pair whose shipment was never saved is not written.
  std::int32_t written = -1;
  // A second pair without changes, next to the one whose flags were set, so that Update is tried
  // both on an untouched and on a changed object.
  ComPtr<au::IDispatch> fresh;
  ASSERT_EQ(au::CreateObject(kProbeProgId, &fresh), au::S_OK);
  Variant result;
  // Without a reachable data source the Update opens nothing.
  EXPECT_EQ(au::CallMethod(fresh.Get(), "Update", {}, &result), au::S_FALSE);
  pair->Update(&written);
  // written started at -1, so the 0 was set by Update and reports that nothing was saved.
  EXPECT_EQ(written, 0);
}

}  // namespace
}  // namespace stovrel
