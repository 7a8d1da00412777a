// The bulk write of the computed element values: one transaction on a
// connection of its own, the values sent as bound integers in multi-row
// UPDATE statements of 100 elements (one round trip per block instead of per
// element), the progress window advanced and events pumped once per block.
// A cancel during the pumping is noticed before the next element.

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysislib/Elements.h"
#include "analysislib/elements/Internal.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "platform/core/Odbc.h"
#include "platform/core/ProgressWindow.h"

namespace elements {

namespace {

namespace odbc = platform::odbc;

constexpr int kBlock = 100;
constexpr int kColumns = 5;
// The progress bar's range is a signed 16-bit value.
constexpr std::size_t kBarLimit = 32767;

struct Row {
  SQLINTEGER P2CalibSignal = 0;
  SQLINTEGER DiffExpr = 0;
  SQLINTEGER CalibDiffExpr = 0;
  SQLINTEGER Type = 0;
  SQLINTEGER Location = 0;
  SQLLEN ratioIndicator = 0;
};

// The block statement: one UPDATE joins the element rows to a VALUES list of
// the block's elements.
std::string BlockText(const std::string& database, int slideId, int rows) {
  std::string values;
  for (int r = 0; r < rows; ++r)
    values += std::string(r == 0 ? "" : ", ") +
              "(CAST(? AS integer), CAST(? AS integer), CAST(? AS integer), CAST(? AS integer), CAST(? AS integer))";
  return shared::FormatSQL(
      " UPDATE &1.tblElement  SET P2CalibSignal = V.P2CalibSignal, DiffExpr = V.DiffExpr,  CalibDiffExpr = "
      "V.CalibDiffExpr, Type = V.Type FROM (VALUES " +
          values + ") AS V (Loc, P2CalibSignal, DiffExpr, CalibDiffExpr, Type) WHERE KIVID = " +
          std::to_string(slideId) + " AND Location = V.Loc",
      database);
}

// A statement of `rows` elements bound to the first rows of the buffer.
odbc::Handle PrepareBlock(SQLHDBC dbc, const std::string& sql, std::vector<Row>& buffer, int rows) {
  odbc::Handle st = odbc::AllocStatement(dbc);
  if (!st) return {};
  if (!odbc::Succeeded(odbc::Prepare(st.get(), sql))) return {};
  SQLUSMALLINT number = 0;
  for (int r = 0; r < rows; ++r) {
    Row& row = buffer[static_cast<std::size_t>(r)];
    SQLINTEGER* values[kColumns] = {&row.Location, &row.P2CalibSignal, &row.DiffExpr, &row.CalibDiffExpr, &row.Type};
    for (int c = 0; c < kColumns; ++c) {
      const bool ratio = c == 2 || c == 3;
      if (!odbc::Succeeded(SQLBindParameter(st.get(), ++number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                                            values[c], 0, ratio ? &row.ratioIndicator : nullptr)))
        return {};
    }
  }
  return st;
}

// The computed values as they stand: both ratios NULL when DiffExpr is 0,
// otherwise kept whole (the one-channel ratios pass 1000). The columns are
// 16 bits wide, so only a ratio past that limit is held at it; a larger value
// would fail the slide's whole update.
void Fill(Row& row, const SElementInfo& e) {
  auto small = [](int x) { return x < -32768 ? -32768 : x > 32767 ? 32767 : x; };
  row.P2CalibSignal = e.P2CalibSignal;
  row.DiffExpr = small(e.DiffExpr);
  row.CalibDiffExpr = small(e.CalibDiffExpr);
  row.Type = e.Type;
  row.Location = e.Location;
  row.ratioIndicator = e.DiffExpr == 0 ? SQL_NULL_DATA : 0;
}

// The handles of one run, released in the reverse order of their creation.
struct Run {
  std::unique_ptr<platform::ProgressWindow> progress;
  odbc::Handle env;
  odbc::Handle dbc;
  bool connected = false;
  odbc::Handle block;
  odbc::Handle tail;

  ~Run() {
    if (progress) progress->Close();
    tail.Reset();
    block.Reset();
    if (connected) odbc::Disconnect(dbc.get());
    dbc.Reset();
    env.Reset();
  }
};

}  // namespace

int UpdateElements(SKIVInfo& info, WindowHandle owner) {
  std::string dataSource, user, password, database;
  ledgerin::GetConnectionAttributes(dataSource, user, password);
  ledgerin::GetDatabaseName(database);
  ContinueFlag = 1;
  const int slideId = detail::SlideId(info.NumericID);
  // A map without a slide to write it to is not "every element written".
  if (WorkingElementMap.empty() || slideId == 0) {
    ContinueFlag = 0;
    return 0;
  }
  const std::size_t count = WorkingElementMap.size();
  const std::size_t perStep = (count + kBarLimit - 1) / kBarLimit;
  const int range = static_cast<int>((count + perStep - 1) / perStep);

  Run run;
  run.progress = platform::CreateProgressWindow(range, owner);
  run.env = odbc::AllocEnvironment();
  if (!run.env) return 0;
  run.dbc = odbc::AllocConnection(run.env.get());
  if (!run.dbc) return 0;
  SQLHDBC dbc = run.dbc.get();
  if (!odbc::Succeeded(odbc::DriverConnect(dbc, odbc::DataSourceConnectString(dataSource, user, password)))) return 0;
  run.connected = true;
  if (!odbc::Succeeded(SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT,
                                         reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_AUTOCOMMIT_OFF)), 0)))
    return 0;
  std::vector<Row> buffer(kBlock);
  run.block = PrepareBlock(dbc, BlockText(database, slideId, kBlock), buffer, kBlock);
  if (!run.block) return 0;

  if (run.progress) {
    run.progress->SetCaption("KIV Adjustments");
    run.progress->SetMessage("Updating KIV " + info.Barcode);
  }
  std::size_t written = 0;
  int bar = 0;
  auto send = [&](SQLHSTMT st, int rows) {
    const SQLRETURN rc = SQLExecute(st);
    if (!odbc::Succeeded(rc)) {
      ContinueFlag = 0;
      shared::DbShowErrors(run.env.get(), dbc, st, "KIV Adjustments", rc);
      return false;
    }
    written += static_cast<std::size_t>(rows);
    const int now = static_cast<int>(written / perStep) + (written == count && count % perStep ? 1 : 0);
    if (run.progress) run.progress->Advance(now - bar);
    bar = now;
    return true;
  };

  bool ok = true;
  int filled = 0;
  for (const auto& [location, record] : WorkingElementMap) {
    if (ContinueFlag == 0) {
      ok = false;
      break;
    }
    Fill(buffer[static_cast<std::size_t>(filled++)], record);
    if (filled == kBlock) {
      ok = send(run.block.get(), filled);
      filled = 0;
      if (!ok) break;
    }
  }
  if (ok && filled > 0) {
    run.tail = PrepareBlock(dbc, BlockText(database, slideId, filled), buffer, filled);
    ok = run.tail && send(run.tail.get(), filled);
  }
  // A cancel during the last block's pumping still counts.
  if (ok && ContinueFlag == 0) ok = false;
  const SQLRETURN end = SQLEndTran(SQL_HANDLE_DBC, dbc, ok ? SQL_COMMIT : SQL_ROLLBACK);
  if (!odbc::Succeeded(end)) ok = false;
  // The full bar stays in sight for a moment.
  if (run.progress) std::this_thread::sleep_for(std::chrono::milliseconds(500));
  return ok ? 1 : 0;
}

}  // namespace elements
