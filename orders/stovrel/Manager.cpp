// The manager object "Brontel.Relvo.1" and the statement object.

#include "orders/stovrel/Orders.h"

namespace stovrel {

namespace {

// The argument of a late-bound call as text, number or short (an empty or
// missing argument reads as empty text or 0).
std::string TextArg(const std::vector<au::Variant>& args, size_t i) {
  // Missing arguments are tolerated, so a text can be left out of a late-bound call; wrappers that
  // need an exact count check the size of the argument list themselves.
  if (i >= args.size()) return "";
  const au::Variant v = Dereferenced(args[i]);
  return v.Type() == au::VT_EMPTY || v.Type() == au::VT_NULL ? "" : v.ToString();
}

std::int32_t LongArg(const std::vector<au::Variant>& args, size_t i, HRESULT* hr) {
  // A missing number gives 0 but also sets hr to an error, and the wrappers in BuildTable return
  // on a failed hr before they call the real method. Callers set hr to S_OK beforehand.
  if (i >= args.size()) {
    *hr = au::DISP_E_BADPARAMCOUNT;
    return 0;
  }
  return Dereferenced(args[i]).ToInt32(hr);
}

template <class T>
HRESULT Created(au::Variant* out) {
  if (!out) return au::E_POINTER;
  au::ComPtr<T> made = au::MakeObject<T>();
  if (!made) return au::E_OUTOFMEMORY;
  *out = au::Variant(made->Dispatch());
  return au::S_OK;
}

template <class T>
HRESULT CreatedTransaction(std::int32_t type, au::ComPtr<au::IDispatch>* out) {
  au::ComPtr<T> made = au::MakeObject<T>();
  if (!made) return au::E_OUTOFMEMORY;
  made->SetTransactionType(type);
  *out = made->Dispatch();
  return au::S_OK;
}

template <class T>
HRESULT CreatedTransaction(std::int32_t type, au::Variant* out) {
  if (!out) return au::E_POINTER;
  au::ComPtr<au::IDispatch> made;
  const HRESULT hr = CreatedTransaction<T>(type, &made);
  if (hr == au::S_OK) *out = au::Variant(made);
  return hr;
}

// A loaded transaction in *out; on S_FALSE *out emptied or left as it was.
template <class T>
HRESULT Loaded(const std::string& barcode, std::int32_t type, au::Variant* out, bool emptyOnFalse) {
  // emptyOnFalse matters only when nothing is found: the bio material and probe getters pass true
  // and hand back an empty variant, while the plate and hybridization getters pass false and leave
  // the caller's variant alone. After an error the variant is untouched in both cases.
  if (!out) return au::E_POINTER;
  au::ComPtr<au::IDispatch> object;
  const HRESULT hr = GetLoadedTransaction<T>(barcode, type, &object);
  if (hr == au::S_OK) {
    *out = au::Variant(object);
  } else if (hr == au::S_FALSE && emptyOnFalse) {
    *out = au::Variant();
  }
  return hr;
}

// One link row on a connection of its own: 1 written (or deleted), else 0.
int LinkRow(bool add, std::int32_t from, std::int32_t to, std::int32_t type) {
  if (from <= 0 || to <= 0 || type <= 0) return 0;
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return 0;
  // A row has a direction, from one transaction to another, and the DELETE matches on all three
  // values, so the row for the opposite direction needs a call of its own.
  const std::string sql =
      add ? stovrel::Sql(
                "INSERT INTO KIVRelvo.dbo.tblTransactionLink(Tag,TransactionID,TransactionLink,"
                "TransactionType)VALUES(%d,%d,%d,%d)",
                1, from, to, type)
          : stovrel::Sql(
                "DELETE KIVRelvo.dbo.tblTransactionLink  WHERE TransactionID = %d AND TransactionLink = %d AND "
                "TransactionType = %d",
                from, to, type);
  const bool ok = db.ExecuteSQL(sql);
  CloseDatabase(db);
  return ok ? 1 : 0;
}

HRESULT BothLinks(bool add, std::int32_t first, std::int32_t second, std::int32_t type1, std::int32_t type2,
                  std::int32_t* success) {
  // A link is kept as two rows so that it can be followed from either side. With first 5, second
  // 9, type1 11 and type2 1 the rows are (5, 9, 11) and (9, 5, 1). The second is tried only if the
  // first succeeded, and success is 1 only if both did.
  if (!success) return au::E_POINTER;
  *success = LinkRow(add, first, second, type1);
  if (*success == 0) return au::S_FALSE;
  *success = LinkRow(add, second, first, type2);
  return *success == 1 ? au::S_OK : au::S_FALSE;
}

}  // namespace

// --- Sql ---

Sql::Sql() {
  // Running and reading are two steps for a caller: Execute leaves its text in result_, and the
  // Result property then hands it out, error messages included.
  au::DispatchTable& t = Members();
  t.Method("Execute", 1, [this](std::vector<au::Variant>& args, au::Variant*) {
    if (args.size() != 1) return au::DISP_E_BADPARAMCOUNT;
    return Execute(TextArg(args, 0));
  });
  t.Property("Result", 2, Getter(this, &ISql::get_Result));
}

HRESULT Sql::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<ISql>() ? au::S_OK : au::S_FALSE;
}

HRESULT Sql::Execute(const std::string& sqlCode) {
  // The previous text is dropped first, so whatever Result gives afterwards belongs to this call;
  // it is empty if the connection could not be opened.
  result_.clear();
  const std::string sql = ExpandOwnerNames(sqlCode, "KivRelvo");
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return au::E_FAIL;
  shared::CRecordset rs(&db);
  // The message is appended instead of replacing the text, so rows collected before the failure
  // stay in front of it. The E_FAIL it returns is meant to be passed straight on, as the
  // connection is closed by then.
  auto exception = [&](const shared::CDBException& e) {
    CloseQuery(rs);
    CloseDatabase(db);
    result_ += "Db Exception: " + e.m_strError + " Details: Query " + sql;
    return au::E_FAIL;
  };
  if (!rs.Open(shared::CRecordset::forwardOnly, sql, shared::CRecordset::readOnly)) {
    const shared::CDBException& e = rs.LastException();
    // A cancelled statement reads as one without rows.
    if (e.m_strState != "HY008") {
      if (e.IsSet()) return exception(e);
      result_ = "ERROR: Relvo Object: Unable to Open Recordset using Query " + sql;
      CloseDatabase(db);
      return au::E_FAIL;
    }
  }
  if (!rs.IsOpen() || rs.IsEOF()) {
    result_ += "Command returned no data";
  } else {
    const short columns = rs.GetODBCFieldCount();
    // Every cell, headings included, is preceded by a tab and a space, and every line ends with a
    // newline. Two columns and three rows thus give four lines of two cells each.
    for (short c = 0; c < columns; ++c) result_ += "\t " + SpelledAsWritten(rs.GetFieldName(c), sql);
    result_ += "\n";
    while (!rs.IsEOF()) {
      for (short c = 0; c < columns; ++c) {
        std::string value;
        if (!rs.GetFieldValue(c, value)) return exception(rs.LastException());
        result_ += "\t " + value;
      }
      result_ += "\n";
      // A false MoveNext alone is not taken as a failure, since it can also mean the end of the
      // data; only a set exception is. At the end, IsEOF stops the loop.
      if (!rs.MoveNext() && rs.LastException().IsSet()) return exception(rs.LastException());
    }
  }
  CloseQuery(rs);
  CloseDatabase(db);
  return au::S_OK;
}

// --- Relvo ---

Relvo::Relvo() {
  BuildTable();
}

HRESULT Relvo::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<IRelvo>() ? au::S_OK : au::S_FALSE;
}

// The inventory id wins over the reference id: when it is given, the customer's plates are matched
// by barcode alone, and reference, quality and control flag are ignored. Only the first matching
// row is returned. S_FALSE with a null plate means that nothing matched or that too few ids were
// given.
HRESULT Relvo::FindPlate(const std::string& brontelId, const std::string& referenceId, std::int16_t quality,
                         const std::string& inventoryId, std::int16_t controlPlate, au::IDispatch** plate) {
  if (!plate) return au::E_POINTER;
  *plate = nullptr;
  if (brontelId.empty() || (referenceId.empty() && inventoryId.empty())) return au::S_FALSE;
  // Only the caller's own inventory: a plate of another customer is no match.
  std::string condition = " Transactiontbl.CompanyID = " + SqlValue(brontelId) + " AND ";
  if (!inventoryId.empty()) {
    condition += stovrel::Sql(" ShipPlate.Barcode = %s ", SqlValue(inventoryId).c_str());
  } else {
    // A control plate is found by the start of its reference id: CHARINDEX equal to 1 means that
    // the text begins with M and the given id, so 123 finds M123 and also M1234. Otherwise the
    // whole id must match.
    const std::string reference =
        controlPlate != 0
            ? stovrel::Sql(" CHARINDEX(%s,ShipPlate.ReferenceID) = 1 ", SqlValue("M" + TrimText(referenceId)).c_str())
            : stovrel::Sql(" ShipPlate.ReferenceID = %s ", SqlValue(referenceId).c_str());
    // A requested quality of 2 accepts plates rated 2 and those without a rating, NULL or 0; a
    // request of 0 leaves quality out of the search.
    const std::string qualityPart =
        quality != 0 ? stovrel::Sql(
                           " AND (ShipPlate.Quality = %d OR ShipPlate.Quality is NULL OR ShipPlate.Quality = "
                           "0) ",
                           quality)
                     : "";
    // As one row is used, this order decides which plate is returned: the one from the transaction
    // with the lowest id.
    condition += stovrel::Sql(
        " %s %s ORDER BY Transactiontbl.NumericID ASC, Transactiontbl.DateCreated ASC, "
        "ShipPlate.NumericID ASC ",
        reference.c_str(), qualityPart.c_str());
  }
  // The condition goes in as a %s argument and not as part of the format, so a percent sign in a
  // caller's id is plain text. ReadInventoryRow reads the row of this SELECT, so column list and
  // reader must change together.
  const std::string sql = ExpandOwnerNames(
      stovrel::Sql(
          "SELECT ShipPlate.Barcode, ShipPlate.Quality, ShipPlate.Name, ShipPlate.NumWells, ShipPlate.PlateTypeID, "
          "Transactiontbl.DateReceived, ShipPlate.SampleState, ShipPlate.UsageCount, ShipPlate.ReferenceID, "
          "ShipPlate.TransactionID, ShipPlate.State, ShipPlate.NumWellsFilled , ShipPlate.Disposition, "
          "ShipPlate.PCRPrimerID, ShipPlate.Notes, ShipPlate.PlateBarcode, ShipPlate.NumericID FROM &1.tblShipPlate "
          "ShipPlate JOIN &1.tblTransaction Transactiontbl ON ShipPlate.TransactionID = Transactiontbl.NumericID WHERE "
          "%s ",
          condition.c_str()),
      "KivRelvo");
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return au::E_FAIL;
  shared::CRecordset rs(&db);
  const int opened = OpenQuery(rs, sql);
  HRESULT hr = au::S_FALSE;
  // OpenQuery giving 0 with an exception set is a database error; 0 without one is treated like no
  // match and stays S_FALSE.
  if (opened == 0 && rs.LastException().IsSet()) {
    hr = au::E_FAIL;
  } else if (opened == 1 && !rs.IsEOF()) {
    // Detach hands the object's reference to the caller through the raw pointer, so the caller has
    // to release it; in late-bound calls dispatchOut takes care of that.
    au::ComPtr<Plate> found = au::MakeObject<Plate>();
    found->ReadInventoryRow(rs);
    *plate = found->Dispatch().Detach();
    hr = au::S_OK;
  }
  CloseQuery(rs);
  CloseDatabase(db);
  return hr;
}

HRESULT Relvo::GetExpressionQuery(au::Variant* query) {
  if (!query) return au::E_POINTER;
  au::ComPtr<ExpressionQuery> made = au::MakeObject<ExpressionQuery>();
  if (!made) return au::E_OUTOFMEMORY;
  *query = au::Variant(au::ComPtr<au::IDispatch>(static_cast<IExpressionQuery*>(made.Get())));
  return au::S_OK;
}

HRESULT Relvo::GetBioMaterialTransaction(const std::string& barcode, au::Variant* trans) {
  return Loaded<BioMaterialTrans>(barcode, 3, trans, true);
}

HRESULT Relvo::CreateBioMaterialTransaction(au::IDispatch** trans) {
  if (!trans) return au::E_POINTER;
  au::ComPtr<au::IDispatch> made;
  const HRESULT hr = CreatedTransaction<BioMaterialTrans>(3, &made);
  if (hr == au::S_OK) *trans = made.Detach();
  return hr;
}

// The third character decides: 12D7, for example, gives 11. A shorter barcode or another letter
// gives type 0 with S_OK, so callers have to test the type and not the result code. Apart from 12,
// the numbers are those that the Get and Create methods here use for their transaction classes.
HRESULT Relvo::GetTransactionType(const std::string& barcode, std::int16_t* type) {
  if (!type) return au::E_POINTER;
  *type = 0;
  if (barcode.size() < 3) return au::S_OK;
  switch (barcode[2]) {
    case 'B':
      *type = 1;
      break;
    case 'C':
      *type = 2;
      break;
    case 'G':
      *type = 3;
      break;
    case 'F':
      *type = 10;
      break;
    case 'D':
      *type = 11;
      break;
    case 'E':
      *type = 12;
      break;
    default:
      break;
  }
  return au::S_OK;
}

HRESULT Relvo::GetProbeTransaction(const std::string& barcode, au::Variant* trans) {
  return Loaded<ProbeTrans>(barcode, 1, trans, true);
}

HRESULT Relvo::CreateProbeTransaction(au::Variant* trans) {
  return CreatedTransaction<ProbeTrans>(1, trans);
}

HRESULT Relvo::GenerateBarcode(std::int32_t index, const std::string& type, const std::string& companyId,
                               std::string* barcode) {
  if (!barcode) return au::E_POINTER;
  *barcode = MakeBarcode(index, type, companyId);
  return au::S_OK;
}

// Hands out a run of label numbers per customer, whose row keeps the highest number given so far.
// With MaxLabel at 100 and a request for 5 it becomes 105 and start is 101, so the caller owns 101
// to 105; a new customer starts at 1. A request of 0 or less returns S_OK without touching start,
// and after S_FALSE start must not be used.
HRESULT Relvo::ReserveShipmentLabels(std::int32_t reserve, const std::string& brontelId, std::int32_t* start) {
  if (!start) return au::E_POINTER;
  if (reserve <= 0) return au::S_OK;
  *start = 1;
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return au::S_FALSE;
  const std::string customer = QuotedLiteral(brontelId);
  // The server adds to the stored value itself, and the changed row stays locked until the commit,
  // so two callers cannot raise from the same old value.
  const std::string raise = stovrel::Sql(
      "UPDATE KIVRelvo.dbo.tblLabels SET MaxLabel = MaxLabel + %d WHERE BrontelID = %s", reserve, customer.c_str());
  // The customer's first reservation creates its row inside the same
  // transaction; when another first reservation created it meanwhile, the
  // insert fails on the key and the raise then finds that row, so two
  // reservations never hand out the same numbers.
  bool ok = db.BeginTrans() && db.ExecuteSQL(raise);
  if (ok && db.LastRowCount() == 0) {
    db.ExecuteSQL(
        stovrel::Sql("INSERT INTO KIVRelvo.dbo.tblLabels (BrontelID, MaxLabel) VALUES (%s, 0)", customer.c_str()));
    // Whether the row came from this insert or from another caller, the raise must now change
    // exactly one row; otherwise the whole reservation is rolled back.
    ok = db.ExecuteSQL(raise) && db.LastRowCount() == 1;
  }
  if (ok) {
    shared::CRecordset rs(&db);
    std::int32_t maxLabel = 0;
    // Read before the commit, while the row still carries this caller's raise and no other caller
    // can have added to it.
    ok = OpenQuery(rs, "SELECT MaxLabel FROM KIVRelvo.dbo.tblLabels WHERE BrontelID = " + customer) == 1;
    if (ok && !rs.IsEOF()) maxLabel = LongColumn(rs, 0);
    CloseQuery(rs);
    *start = maxLabel - reserve + 1;
  }
  if (ok) ok = db.CommitTrans();
  if (!ok) RollbackQuietly(db);
  CloseDatabase(db);
  return ok ? au::S_OK : au::S_FALSE;
}

HRESULT Relvo::GetPlateTransaction(const std::string& barcode, au::Variant* trans) {
  return Loaded<PlateTrans>(barcode, 2, trans, false);
}

HRESULT Relvo::CreatePlateTransaction(au::Variant* trans) {
  return CreatedTransaction<PlateTrans>(2, trans);
}

HRESULT Relvo::GetPCRPrimer(std::int32_t id, au::Variant* primer) {
  if (!primer) return au::E_POINTER;
  if (id < 0) return au::S_FALSE;
  au::ComPtr<PCRPrimer> made = au::MakeObject<PCRPrimer>();
  if (!made) return au::E_OUTOFMEMORY;
  if (made->LoadByID(id) != 1) return au::S_FALSE;
  *primer = au::Variant(made->Dispatch());
  return au::S_OK;
}

HRESULT Relvo::CreatePCRPrimer(au::Variant* primer) {
  return Created<PCRPrimer>(primer);
}

HRESULT Relvo::GetHybTransaction(const std::string& barcode, au::Variant* trans) {
  return Loaded<HybTrans>(barcode, 11, trans, false);
}

HRESULT Relvo::CreateHybTransaction(au::Variant* trans) {
  return CreatedTransaction<HybTrans>(11, trans);
}

// type1 is stored with the row from transaction1 to transaction2 and type2 with the row back.
// GetLinkedTransactionBarcode filters on that stored type, so asking for type1 with the barcode of
// transaction1 leads to transaction2.
HRESULT Relvo::AddLinkInfo(std::int32_t transaction1, std::int32_t transaction2, std::int32_t type1, std::int32_t type2,
                           std::int32_t* success) {
  return BothLinks(true, transaction1, transaction2, type1, type2, success);
}

HRESULT Relvo::DeleteLinkInfo(std::int32_t transactionId, std::int32_t transactionLink, std::int32_t typeFrom,
                              std::int32_t typeTo, std::int32_t* success) {
  return BothLinks(false, transactionId, transactionLink, typeFrom, typeTo, success);
}

HRESULT Relvo::GetLinkedTransactionBarcode(const std::string& barcode, std::int32_t type, std::string* linked) {
  if (!linked) return au::E_POINTER;
  if (barcode.empty()) return au::S_FALSE;
  std::string found;
  shared::CDatabase db;
  // With a type of 0 or less no connection is opened; like a failed connection this ends as not
  // found, with an empty linked and S_FALSE.
  if (type > 0 && OpenRelvoDatabase(db, GetRelvoConnect())) {
    shared::CRecordset rs(&db);
    const std::string sql = stovrel::Sql(
        "SELECT Linked.Barcode FROM KIVRelvo.dbo.tblTransaction Given JOIN KIVRelvo.dbo.tblTransactionLink Link ON "
        "Given.NumericID = Link.TransactionID AND Link.TransactionType = %d JOIN KIVRelvo.dbo.tblTransaction Linked "
        "ON Link.TransactionLink = Linked.NumericID WHERE Given.Barcode = %s",
        type, QuotedLiteral(barcode).c_str());
    if (OpenQuery(rs, sql) == 1 && !rs.IsEOF()) found = TextColumn(rs, 0);
    CloseQuery(rs);
    CloseDatabase(db);
  }
  *linked = found;
  return found.empty() ? au::S_FALSE : au::S_OK;
}

namespace {

template <class Load>
HRESULT LoadedPrimers(au::Variant* out, Load load) {
  if (!out) return au::E_POINTER;
  au::ComPtr<PCRPrimers> made = au::MakeObject<PCRPrimers>();
  if (!made) return au::E_OUTOFMEMORY;
  // load picks which primers are read and has to return 1 for success; otherwise the new list is
  // dropped and out is left as it was.
  if (load(*made) != 1) return au::S_FALSE;
  *out = au::Variant(au::ComPtr<au::IDispatch>(static_cast<IPCRPrimers*>(made.Get())));
  return au::S_OK;
}

}  // namespace

HRESULT Relvo::GetPCRPrimersByUser(std::int32_t id, au::Variant* primers) {
  if (!primers) return au::E_POINTER;
  if (id < 0) return au::S_FALSE;
  return LoadedPrimers(primers, [id](PCRPrimers& p) { return p.LoadByUser(id); });
}

HRESULT Relvo::GetPCRPrimersByCompany(const std::string& companyId, au::Variant* primers) {
  if (!primers) return au::E_POINTER;
  if (companyId.empty()) return au::S_FALSE;
  return LoadedPrimers(primers, [&companyId](PCRPrimers& p) { return p.LoadByCompany(companyId); });
}

HRESULT Relvo::GetGlobalPCRPrimers(au::Variant* primers) {
  return LoadedPrimers(primers, [](PCRPrimers& p) { return p.LoadGlobal(); });
}

HRESULT Relvo::CreatePCRPrimers(au::Variant* primers) {
  if (!primers) return au::E_POINTER;
  au::ComPtr<PCRPrimers> made = au::MakeObject<PCRPrimers>();
  if (!made) return au::E_OUTOFMEMORY;
  *primers = au::Variant(au::ComPtr<au::IDispatch>(static_cast<IPCRPrimers*>(made.Get())));
  return au::S_OK;
}

HRESULT Relvo::CreateExpressionTransaction(au::Variant* trans) {
  return CreatedTransaction<ExpressionTrans>(10, trans);
}

HRESULT Relvo::GetExpressionTransaction(const std::string& barcode, au::Variant* trans) {
  if (!trans) return au::E_POINTER;
  au::ComPtr<ExpressionTrans> made = au::MakeObject<ExpressionTrans>();
  if (!made) return au::E_OUTOFMEMORY;
  std::int32_t type = 0;
  // The order of the tests matters: the barcode load comes first, the type check then turns away
  // other kinds of transaction, and LoadOrder runs last, so it is not called for a barcode of
  // another type.
  if (made->LoadByBarcode(barcode) != 1 || made->get_TransactionType(&type) != au::S_OK || type != 10 ||
      !made->LoadOrder()) {
    return au::S_FALSE;
  }
  *trans = au::Variant(made->Dispatch());
  return au::S_OK;
}

// Maps each name and number to a wrapper that unpacks the late-bound arguments, calls the typed
// method and puts its output into the result variant. Existing numbers must stay as they are, and
// a new method needs one outside 1 to 20 and 100 to 104.
void Relvo::BuildTable() {
  au::DispatchTable& t = Members();
  using Args = std::vector<au::Variant>;
  // The object arrives with a reference owned by the wrapper. Either the result variant adopts it,
  // without adding another, or it is released here, which also covers callers that passed no
  // result.
  auto dispatchOut = [](HRESULT hr, au::IDispatch* object, au::Variant* result) {
    if (hr == au::S_OK && result) {
      *result = au::Variant(au::ComPtr<au::IDispatch>::Adopt(object));
    } else if (object) {
      object->Release();
    }
    return hr;
  };
  t.Method("FindPlate", 100, [this, dispatchOut](Args& a, au::Variant* r) {
    if (a.size() != 5) return au::DISP_E_BADPARAMCOUNT;
    HRESULT hr = au::S_OK;
    const auto quality = static_cast<std::int16_t>(LongArg(a, 2, &hr));
    const auto control = static_cast<std::int16_t>(LongArg(a, 4, &hr));
    if (au::FAILED(hr)) return hr;
    au::IDispatch* plate = nullptr;
    hr = FindPlate(TextArg(a, 0), TextArg(a, 1), quality, TextArg(a, 3), control, &plate);
    // A search without a match gives an object variant holding null rather than an empty variant,
    // so the result is of the object kind whether or not a plate was found.
    if (hr == au::S_FALSE && r) *r = au::Variant(au::ComPtr<au::IDispatch>());
    return dispatchOut(hr, plate, r);
  });
  t.Method("GenerateSubscriptionOrders", 101, [this](Args&, au::Variant*) { return GenerateSubscriptionOrders(); });
  t.Method("GetExpressionQuery", 102, [this](Args&, au::Variant* r) { return GetExpressionQuery(r); });
  t.Method("GetBioMaterialTransaction", 103,
           [this](Args& a, au::Variant* r) { return GetBioMaterialTransaction(TextArg(a, 0), r); });
  t.Method("CreateBioMaterialTransaction", 104, [this, dispatchOut](Args&, au::Variant* r) {
    au::IDispatch* trans = nullptr;
    const HRESULT hr = CreateBioMaterialTransaction(&trans);
    return dispatchOut(hr, trans, r);
  });
  t.Method("GetTransactionType", 1, [this](Args& a, au::Variant* r) {
    std::int16_t type = 0;
    const HRESULT hr = GetTransactionType(TextArg(a, 0), &type);
    if (r) *r = au::Variant(type);
    return hr;
  });
  t.Method("GetProbeTransaction", 2, [this](Args& a, au::Variant* r) { return GetProbeTransaction(TextArg(a, 0), r); });
  t.Method("CreateProbeTransaction", 3, [this](Args&, au::Variant* r) { return CreateProbeTransaction(r); });
  t.Method("GenerateBarcode", 4, [this](Args& a, au::Variant* r) {
    HRESULT hr = au::S_OK;
    const std::int32_t index = LongArg(a, 0, &hr);
    if (au::FAILED(hr)) return hr;
    std::string barcode;
    hr = GenerateBarcode(index, TextArg(a, 1), TextArg(a, 2), &barcode);
    if (r) *r = au::Variant(barcode);
    return hr;
  });
  t.Method("ReserveShipmentLabels", 5, [this](Args& a, au::Variant* r) {
    HRESULT hr = au::S_OK;
    const std::int32_t reserve = LongArg(a, 0, &hr);
    if (au::FAILED(hr)) return hr;
    // Starts at 0 because a reserve of 0 or less returns S_OK without setting it; the caller then
    // reads 0.
    std::int32_t start = 0;
    hr = ReserveShipmentLabels(reserve, TextArg(a, 1), &start);
    if (r) *r = au::Variant(start);
    return hr;
  });
  t.Method("GetPlateTransaction", 6, [this](Args& a, au::Variant* r) { return GetPlateTransaction(TextArg(a, 0), r); });
  t.Method("CreatePlateTransaction", 7, [this](Args&, au::Variant* r) { return CreatePlateTransaction(r); });
  t.Method("GetPCRPrimer", 8, [this](Args& a, au::Variant* r) {
    HRESULT hr = au::S_OK;
    const std::int32_t id = LongArg(a, 0, &hr);
    return au::FAILED(hr) ? hr : GetPCRPrimer(id, r);
  });
  t.Method("CreatePCRPrimer", 9, [this](Args&, au::Variant* r) { return CreatePCRPrimer(r); });
  t.Method("GetHybTransaction", 10, [this](Args& a, au::Variant* r) { return GetHybTransaction(TextArg(a, 0), r); });
  t.Method("CreateHybTransaction", 11, [this](Args&, au::Variant* r) { return CreateHybTransaction(r); });
  auto links = [this](bool add) {
    // The inner lambda is kept in the table after links has returned, so add is captured by value;
    // a reference to it would dangle.
    return [this, add](Args& a, au::Variant* r) {
      if (a.size() != 4) return au::DISP_E_BADPARAMCOUNT;
      HRESULT hr = au::S_OK;
      std::int32_t v[4];
      for (size_t i = 0; i < 4; ++i) v[i] = LongArg(a, i, &hr);
      if (au::FAILED(hr)) return hr;
      std::int32_t success = 0;
      hr = add ? AddLinkInfo(v[0], v[1], v[2], v[3], &success) : DeleteLinkInfo(v[0], v[1], v[2], v[3], &success);
      if (r) *r = au::Variant(success);
      return hr;
    };
  };
  t.Method("AddLinkInfo", 12, links(true));
  t.Method("DeleteLinkInfo", 13, links(false));
  t.Method("GetLinkedTransactionBarcode", 14, [this](Args& a, au::Variant* r) {
    HRESULT hr = au::S_OK;
    const std::int32_t type = LongArg(a, 1, &hr);
    if (au::FAILED(hr)) return hr;
    std::string linked;
    hr = GetLinkedTransactionBarcode(TextArg(a, 0), type, &linked);
    // With an empty barcode the method does not set linked, and the result variant is left alone
    // too; with a barcode that has no link the caller gets an empty text together with S_FALSE.
    if (hr == au::S_OK || !TextArg(a, 0).empty()) {
      if (r) *r = au::Variant(linked);
    }
    return hr;
  });
  t.Method("GetPCRPrimersByUser", 15, [this](Args& a, au::Variant* r) {
    HRESULT hr = au::S_OK;
    const std::int32_t id = LongArg(a, 0, &hr);
    return au::FAILED(hr) ? hr : GetPCRPrimersByUser(id, r);
  });
  t.Method("GetPCRPrimersByCompany", 16,
           [this](Args& a, au::Variant* r) { return GetPCRPrimersByCompany(TextArg(a, 0), r); });
  // The result pointer goes straight to the method here; when the caller passed none, the method
  // answers E_POINTER.
  t.Method("GetGlobalPCRPrimers", 17, [this](Args&, au::Variant* r) { return GetGlobalPCRPrimers(r); });
  t.Method("CreatePCRPrimers", 18, [this](Args&, au::Variant* r) { return CreatePCRPrimers(r); });
  t.Method("CreateExpressionTransaction", 19, [this](Args&, au::Variant* r) { return CreateExpressionTransaction(r); });
  t.Method("GetExpressionTransaction", 20,
           [this](Args& a, au::Variant* r) { return GetExpressionTransaction(TextArg(a, 0), r); });
}

}  // namespace stovrel
