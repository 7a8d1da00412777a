/*
 * Before a test runs, the fixture registers the server, writes the settings and empties the order
 * tables, and then creates the manager object that the test drives. Tests call it through its
 * typed interface or by name through IDispatch, and check the result with psql, so a stored row is
 * not judged by the objects that wrote it. The helpers mostly record a failure and carry on,
 * returning an empty pointer where an object could not be had.
 */
#pragma once
// What the manager's database tests share: the installation's order-service
// and expression settings pointed at the harness's database (both
// order-service data sources on it), objects created by ProgID, and psql for
// looking at the rows outside the code under test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "orders/Stovrel.h"
#include "orders/stovrel/Database.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"

namespace stovrel::testing {

namespace t = arrabel::testing;
using au::ComPtr;
using au::Variant;

inline std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(t::Psql(sql, &out), 0) << sql << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline void Exec(const std::string& sql) {
  Query(sql);
}

inline void WriteAccount(const char* name) {
  const auto file = platform::ArrabelRoot() / name;
  std::filesystem::create_directories(file.parent_path());
  // The stream is a temporary, so the file is written and closed before its mode is changed. It
  // holds the user name and an empty second line.
  std::ofstream(file) << t::TheServer().user << "\n\n";
  ::chmod(file.c_str(), 0600);
}

inline void PointSettingsAtTheTestDatabase() {
  platform::HKEY key;
  ASSERT_EQ(
      platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kRelvoSettingsKey, 0, platform::KEY_ALL_ACCESS, &key),
      platform::ERROR_SUCCESS);
  platform::RegSetStringValue(key, "DataSource", t::Dsn());
  platform::RegSetStringValue(key, "ExpressDataSource", t::Dsn());
  // The test database stands second, behind a semicolon and a space, so look-ups on it depend on
  // the list being read past its first entry.
  platform::RegSetStringValue(key, "ExpressionDataSources", "Elsewhere; " + t::Dsn());
  platform::RegCloseKey(key);
  WriteAccount(kRelvoAccountFile);
  WriteAccount(kExpressionAccountFile);
}

template <class I>
ComPtr<I> Create(const char* progId) {
  ComPtr<au::IDispatch> object;
  EXPECT_EQ(au::CreateObject(progId, &object), au::S_OK) << progId;
  ComPtr<I> typed;
  if (object) {
    EXPECT_EQ(object.As(&typed), au::S_OK) << progId;
  }
  return typed;
}

template <class I>
ComPtr<I> As(const Variant& v) {
  ComPtr<I> typed;
  EXPECT_EQ(v.Type(), au::VT_DISPATCH);
  if (v.Type() == au::VT_DISPATCH) {
    EXPECT_EQ(v.ToDispatch().As(&typed), au::S_OK);
  }
  return typed;
}

class ManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
    PointSettingsAtTheTestDatabase();
    // The counters hold the last number given out: with 35 the first transaction saved becomes 36,
    // and with 0 the first item becomes 1. tblMaxValues is updated, not refilled, so its row must
    // already exist.
    Exec(
        "DELETE FROM kivrelvo.tblTransaction; DELETE FROM kivrelvo.tblTransactionLink; DELETE FROM "
        "kivrelvo.tblLabels; DELETE FROM kivrelvo.tblShipPlate; DELETE FROM kivrelvo.tblBioMaterial; DELETE FROM "
        "kivrelvo.tblPCRPrimer; DELETE FROM kivrelvo.tblPeople; DELETE FROM kivrelvo.tblExpressionOrder; DELETE FROM "
        "kivrelvo.tblExpressionNode; UPDATE kivrelvo.tblMaxValues SET NumTransactions = 35, NumShipPlates = 0, "
        "NumBioMaterials = 0, NumPCRPrimers = 0, NumExpressionNodes = 0");
    relvo_ = Create<IRelvo>(kRelvoProgId);
    ASSERT_TRUE(relvo_);
  }

  IRelvo* Relvo() { return relvo_.Get(); }
  au::IDispatch* Late() { return static_cast<au::IDispatch*>(relvo_.Get()); }

 private:
  ComPtr<IRelvo> relvo_;
};

}  // namespace stovrel::testing
