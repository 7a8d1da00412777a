// The server's two classes as callers find them: their entries in the
// classes root, creation by ProgID, and the late-bound members by name and
// dispatch id with the types callers pass.

#include <gtest/gtest.h>

#include "orders/Marrowen.h"
#include "orders/Stovrel.h"
#include "platform/core/Registry.h"

namespace marrowen {
namespace {

using au::ComPtr;
using au::Variant;

// Hands failures back as marker texts, so a table row can assert that something is absent: "<no
// key>" when the key cannot be opened, "<no value>" when it opens but the value cannot be read. A
// null name asks for the key's default value.
std::string Value(const std::string& key, const char* name = nullptr) {
  platform::HKEY k;
  if (platform::RegOpenKeyEx(platform::HKEY_CLASSES_ROOT, key, 0, platform::KEY_READ, &k) != platform::ERROR_SUCCESS)
    return "<no key>";
  std::string v;
  if (platform::RegQueryStringValue(k, name, &v) != platform::ERROR_SUCCESS) v = "<no value>";
  platform::RegCloseKey(k);
  return v;
}

TEST(MarrowenRegistration, WritesTheEntriesOfBothClasses) {
  // Each test registers for itself, so neither depends on the other having run first.
  ASSERT_EQ(MarrowenRegisterServer(), au::S_OK);
  const std::string kiv = std::string("CLSID\\") + kKivStatusClsid, relvo = std::string("CLSID\\") + kRelvoClsid;
  // The "<no key>" rows matter as much as the others: they pin that Relvo gets no CurVer,
  // Programmable or TypeLib key, though KivStatus has all three. Writing both classes through one
  // uniform routine would break them.
  const std::pair<std::string, std::string> entries[] = {
      {"Marrowen.KivStatus.1", "KivStatus Class"},
      {"Marrowen.KivStatus.1\\CLSID", kKivStatusClsid},
      {"Marrowen.KivStatus\\CLSID", kKivStatusClsid},
      {"Marrowen.KivStatus\\CurVer", kKivStatusProgId},
      {kiv, "KivStatus Class"},
      {kiv + "\\ProgID", kKivStatusProgId},
      {kiv + "\\VersionIndependentProgID", "Marrowen.KivStatus"},
      {kiv + "\\TypeLib", kTypeLibId},
      {"Marrowen.Relvo.1\\CLSID", kRelvoClsid},
      {"Marrowen.Relvo", "Relvo Class"},
      {"Marrowen.Relvo\\CLSID", kRelvoClsid},
      {"Marrowen.Relvo\\CurVer", "<no key>"},
      {relvo + "\\VersionIndependentProgID", "Marrowen.Relvo"},
      {relvo + "\\Programmable", "<no key>"},
      {relvo + "\\TypeLib", "<no key>"},
  };
  for (const auto& [key, value] : entries) EXPECT_EQ(Value(key), value) << key;
  // Only the presence of the key is pinned; with or without a default value it passes.
  EXPECT_NE(Value(kiv + "\\Programmable"), "<no key>");
  EXPECT_EQ(Value(kiv + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_EQ(Value(relvo + "\\InprocServer32", "ThreadingModel"), "both");
  EXPECT_NE(Value(relvo + "\\InprocServer32"), "<no value>");
}

TEST(MarrowenRegistration, LateBoundMembersKeepTheirIdsAndTypes) {
  ASSERT_EQ(MarrowenRegisterServer(), au::S_OK);
  ComPtr<au::IDispatch> status;
  ASSERT_EQ(au::CreateObject("Marrowen.KivStatus", &status), au::S_OK);
  // Late-bound clients may keep these numbers, so a changed id breaks them even if the name still
  // resolves. "billamount" here and "BillAmount" below also pin that lookup ignores case.
  const std::pair<const char*, au::DISPID> ids[] = {{"billamount", 1},
                                                    {"Transfer", 15},
                                                    {"SetBillingValues", 18},
                                                    {"ExpressionApprovalId", 20},
                                                    {"SetBatchQualityValues", 28},
                                                    {"BatchQcNote", 30}};
  for (const auto& [name, id] : ids) {
    // 0 is none of the expected ids, so a lookup that reports success without writing the id still
    // fails.
    au::DISPID got = 0;
    EXPECT_EQ(status->GetIDsOfNames(name, &got), au::S_OK) << name;
    EXPECT_EQ(got, id) << name;
  }
  // Initial values, and the 16-bit and currency members as callers see them.
  Variant code, review, amount;
  EXPECT_EQ(au::GetProperty(status.Get(), "ExportCode", &code), au::S_OK);
  EXPECT_EQ(code.Type(), au::VT_I2);
  EXPECT_EQ(code.ToInt32(), -1);
  EXPECT_EQ(au::GetProperty(status.Get(), "BatchReviewId", &review), au::S_OK);
  EXPECT_EQ(review.ToInt32(), -1);
  // A double goes in and currency comes out. VT_CY is a 64-bit integer scaled by 10,000, so 12.5
  // is held as 125000.
  EXPECT_EQ(au::PutProperty(status.Get(), "BillAmount", Variant(12.5)), au::S_OK);
  EXPECT_EQ(au::GetProperty(status.Get(), "BillAmount", &amount), au::S_OK);
  EXPECT_EQ(amount.Type(), au::VT_CY);
  EXPECT_EQ(std::get<std::int64_t>(amount.Raw()), 125000);
  // 70000 is above 32767, the 16-bit maximum. The put must refuse it, not wrap it to 70000 - 65536
  // = 4464.
  EXPECT_EQ(au::PutProperty(status.Get(), "BillCode", Variant(std::int32_t{70000})), au::DISP_E_OVERFLOW);
  Variant text;
  // Blanks at both ends go, the two between the words stay.
  EXPECT_EQ(au::PutProperty(status.Get(), "Comment", Variant("  two  words ")), au::S_OK);
  EXPECT_EQ(au::GetProperty(status.Get(), "Comment", &text), au::S_OK);
  EXPECT_EQ(text.ToString(), "two  words");

  ComPtr<au::IDispatch> relvo;
  ASSERT_EQ(au::CreateObject(kRelvoProgId, &relvo), au::S_OK);
  EXPECT_NE(au::PutProperty(relvo.Get(), "Message", Variant("x")), au::S_OK);  // get only
  EXPECT_EQ(au::PutProperty(relvo.Get(), "KivBarcode", Variant(" K1 ")), au::S_OK);
  EXPECT_EQ(au::GetProperty(relvo.Get(), "KivBarcode", &text), au::S_OK);
  EXPECT_EQ(text.ToString(), " K1 ");  // stored untrimmed

  // Each class answers error info for its own interface only.
  ComPtr<stovrel::ISupportErrorInfo> info;
  ASSERT_EQ(status.As(&info), au::S_OK);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(au::IidOf<IKivStatus>()), au::S_OK);
  // S_FALSE is a success code, so only an exact comparison tells it from S_OK; a SUCCEEDED test
  // would accept both answers.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(au::IidOf<IRelvo>()), au::S_FALSE);
}

}  // namespace
}  // namespace marrowen
