// Which interfaces the classes of the manager's side answer, created by
// ProgID as clients create them.

#include <gtest/gtest.h>

#include "orders/Stovrel.h"

namespace stovrel {
namespace {

using au::ComPtr;

// Creates the manager's classes by ProgID and asks each object for interfaces, expecting its own
// and refusing the two general ones, ITrans and IColl. Check does this for one class, using
// Answers for each question; the expression query's range and error results are tested separately.
// Registration has to come first, since creation looks the ProgID up.
template <class I>
bool Answers(au::IDispatch* object) {
  ComPtr<I> typed;
  return ComPtr<au::IDispatch>(object).As(&typed) == au::S_OK && typed;
}

template <class I>
void Check(const char* progId, bool errorInfo) {
  ComPtr<au::IDispatch> object;
  ASSERT_EQ(au::CreateObject(progId, &object), au::S_OK) << progId;
  EXPECT_TRUE(Answers<I>(object.Get())) << progId;
  EXPECT_FALSE(Answers<ITrans>(object.Get())) << progId;
  EXPECT_FALSE(Answers<IColl>(object.Get())) << progId;
  EXPECT_EQ(Answers<ISupportErrorInfo>(object.Get()), errorInfo) << progId;
  // Classes without error info end here, because info would stay null and the calls below go
  // through it.
  if (!errorInfo) return;
  ComPtr<ISupportErrorInfo> info;
  object.As(&info);
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(au::IidOf<I>()), au::S_OK) << progId;
  // Error info is promised for the class's own interface alone; even IDispatch, through which the
  // object was created, gets S_FALSE.
  EXPECT_EQ(info->InterfaceSupportsErrorInfo(au::IidOf<au::IDispatch>()), au::S_FALSE) << progId;
}

TEST(ManagerClasses, AnswerTheirOwnInterfaceAndErrorInfoWhereTheyHaveIt) {
  ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
  Check<IRelvo>(kRelvoProgId, true);
  Check<ISql>(kSqlProgId, true);
  Check<IExpressionNode>(kExpressionNodeProgId, true);
  Check<IExpressionQuery>(kExpressionQueryProgId, true);
  Check<IBioMaterial>(kBioMaterialProgId, true);
  Check<IBioMaterialTrans>(kBioMaterialTransProgId, false);
  Check<IExpressionTrans>(kExpressionTransProgId, false);
  Check<IPCRPrimer>(kPCRPrimerProgId, false);
  Check<IPCRPrimers>(kPCRPrimersProgId, false);
}

TEST(ManagerClasses, QueryTypeIsKeptInRangeAndResultsNeedTheTabs) {
  ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
  ComPtr<au::IDispatch> object;
  ASSERT_EQ(au::CreateObject(kExpressionQueryProgId, &object), au::S_OK);
  ComPtr<IExpressionQuery> query;
  object.As(&query);
  // A type outside 1 to 3 becomes 1 and is not moved to the nearest limit: 4 is stored as 1, not
  // 3.
  const std::pair<std::int32_t, std::int32_t> types[] = {{1, 1}, {2, 2}, {3, 3}, {0, 1}, {4, 1}, {-3, 1}};
  for (const auto& [given, stored] : types) {
    std::int32_t type = 0;
    query->put_Type(given);
    query->get_Type(&type);
    EXPECT_EQ(type, stored) << given;
  }
  // Without a configured data source nothing is read, and the results need
  // the tabs first.
  au::IDispatch* set = reinterpret_cast<au::IDispatch*>(0x1);
  EXPECT_EQ(query->GetResults(&set), au::E_FAIL);
  EXPECT_EQ(set, nullptr);
  EXPECT_EQ(query->GetTabs(nullptr), au::E_POINTER);
}

}  // namespace
}  // namespace stovrel
