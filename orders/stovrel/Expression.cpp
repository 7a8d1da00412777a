// Expression orders (type 10, "F"): the order row of tblExpressionOrder, the
// chosen nodes (tblExpressionNode) with their look-ups in the expression
// database, and the query object that browses and searches its trees.
//
// The nodes of an order are written on the order's own connection inside
// its database transaction (their ids come from the counter row that the
// transaction already holds), so a save never waits on its own lock and a
// failed node leaves no row behind.

#include "orders/stovrel/Orders.h"

namespace stovrel {

namespace {

constexpr TransactionKind kExpressionOrder{"F", 10, 1, 1, IExpressionTrans::kIIDText.data()};

// The slides filed under the published nodes of the offered trees, counted
// per node label in one grouped pass (a node's count is that of its label).
constexpr const char* kFiledPerLabel =
    "(select OTN2.nodelabel, count(distinct kiv.numericId) KivCount from Expression.dbo.tblObjectTreeNode OTN2 "
    "inner join Expression.dbo.tblObjectTree OT2 on (OT2.numericId = OTN2.treeId and OT2.tag > 1) "
    "inner join Expression.dbo.tblObjectTreeNodeStats OTNS2 on (OTN2.numericId = OTNS2.numericId and "
    "OTNS2.currentrelease is not null) "
    "inner join Expression.dbo.tblObjectTreeNodeDtls Dtls on (Dtls.nodeid = OTN2.numericId and Dtls.ObjectType = 2) "
    "inner join Expression.dbo.tblKiv kiv on (kiv.numericId = Dtls.objectid) group by OTN2.nodelabel) Filed "
    "on (Filed.nodelabel = OTN.nodelabel)";

// The published nodes of the trees offered (tag above 1).
constexpr const char* kPublishedNodes =
    "from Expression.dbo.tblObjectTreeNode OTN inner join Expression.dbo.tblObjectTreeNodeStats OTNS on "
    "(OTN.numericId = OTNS.numericId and OTNS.currentRelease Is  Not Null) inner join Expression.dbo.tblObjectTree OT "
    "on (OTN.treeId = OT.numericId and OT.tag > 1) left outer join ";

// Characters, not bytes, of a UTF-8 text.
size_t CharacterCount(const std::string& text) {
  // UTF-8 continuation bytes have the bit form 10xxxxxx, so masking with 0xC0 gives 0x80 and they
  // add nothing; each other byte starts a character. "é" (C3 A9) therefore counts as 1. The
  // callers compare the result with 1 to tell a tree code from a longer node path, which a byte
  // count would get wrong for a non-ASCII code.
  size_t n = 0;
  for (unsigned char c : text) n += (c & 0xC0) != 0x80 ? 1 : 0;
  return n;
}

// Opens the expression database of a data source the installation names;
// 0 for any other.
int OpenExpressionDatabase(shared::CDatabase& db, const std::string& dataSource) {
  // The connect string is empty for a data source that is not configured, and the function then
  // returns before any connection is tried. After a result of 1 the caller has to close the
  // database.
  const std::string connect = GetExpressionConnect(dataSource);
  if (connect.empty()) return 0;
  return OpenRelvoDatabase(db, connect);
}

}  // namespace

// GetTabs reads these columns by position (0 type, 1 numericid, 2 name), so their order here must
// not change alone.
const char* const kTreesSql =
    "select type,numericid,name from  Expression.dbo.tblObjectTree where tag > 1 order by type";
// Highest release id first, which is the order in which GetReleases hands the rows out.
const char* const kReleasesSql =
    "select releaseid,label from Expression.dbo.tblExpressionRelease order by releaseid desc";

// kPublishedNodes ends in an open "left outer join" that kFiledPerLabel completes, so the two must
// stay adjacent. The null test then keeps just the nodes whose label has no slide filed. GetTabs
// appends rows in this column order and GetResults reads it by number: 0 treeId, 1 barcode, 2
// nodelabel, 3 fullnodelabel, 4 description.
std::string TabsSql() {
  return std::string("select OTN.treeId,OTN.barcode,OTN.nodelabel,OTN.fullnodelabel,OTN.description ") +
         kPublishedNodes + kFiledPerLabel + " where Filed.nodelabel is null order by OTN.fullNodeLabel";
}

// --- ExpressionNode ---

ExpressionNode::ExpressionNode() {
  // A fresh node starts with the tag that WriteRow writes for every row; ReadRow replaces it with
  // the stored one.
  marks_.tag = 1;
  using I = IExpressionNode;
  // The numbers are dispatch ids. A late-bound client may keep an id after looking it up, and an
  // early-bound one has it built in, so existing ids must keep their members.
  au::DispatchTable& t = Members();
  t.Property("TransactionID", 1, Getter(this, &I::get_TransactionID), Putter(this, &I::put_TransactionID));
  t.Property("FullNodeLabel", 2, Getter(this, &I::get_FullNodeLabel), Putter(this, &I::put_FullNodeLabel));
  t.Property("Tag", 3, Getter(this, &I::get_Tag), Putter(this, &I::put_Tag));
  t.Property("IsNew", 4, Getter(this, &I::get_IsNew), Putter(this, &I::put_IsNew));
  t.Property("ID", 5, Getter(this, &I::get_ID), Putter(this, &I::put_ID));
  t.Method("Update", 6, OutMethod(this, &I::Update));
  t.Method("Save", 7, OutMethod(this, &I::Save));
  // Remove has no out parameter to pass back, hence a plain lambda that ignores the arguments and
  // the result instead of OutMethod.
  t.Method("Remove", 8, [this](std::vector<au::Variant>&, au::Variant*) { return Remove(); });
  t.Property("Description", 9, Getter(this, &I::get_Description), Putter(this, &I::put_Description));
  t.Property("KivCount", 10, Getter(this, &I::get_KivCount), Putter(this, &I::put_KivCount));
  t.Property("NodeLabel", 11, Getter(this, &I::get_NodeLabel), Putter(this, &I::put_NodeLabel));
  t.Property("Barcode", 12, Getter(this, &I::get_Barcode), Putter(this, &I::put_Barcode));
  t.Property("ExpressionDSN", 13, Getter(this, &I::get_ExpressionDSN), Putter(this, &I::put_ExpressionDSN));
}

HRESULT ExpressionNode::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<IExpressionNode>() ? au::S_OK : au::S_FALSE;
}

// Writes the node on the caller's connection and neither opens, commits nor closes anything, so
// the row shares the fate of the caller's transaction. Returns 1 when the row was written or
// nothing needed writing, and 0 on a closed connection, a missing id or a failed statement.
int ExpressionNode::WriteRow(shared::CDatabase& db) {
  if (!db.IsOpen()) return 0;
  const std::string barcode = SqlValue(barcode_), fullNodeLabel = SqlValue(fullNodeLabel_),
                    nodeLabel = SqlValue(nodeLabel_);
  // A literal of fewer than eight characters is no barcode (NULL or under six).
  const bool withBarcode = barcode.size() >= 8;
  std::int32_t id = marks_.id;
  std::string sql;
  if (marks_.isNew) {
    // The new id stays in the local variable until the INSERT has succeeded. After a failure the
    // node is still marked as new and the next attempt draws another id.
    id = GetNextID("NumExpressionNodes", db);
    if (id < 1) return 0;
    sql = withBarcode ? stovrel::Sql(
                            "INSERT INTO KIVRelvo.dbo.tblExpressionNode(Tag,NumericID,TransactionID,Barcode,"
                            "NodeLabel,FullNodeLabel) VALUES(%d,%d,%d,%s,%s,%s)",
                            1, id, marks_.transactionId, barcode.c_str(), nodeLabel.c_str(), fullNodeLabel.c_str())
                      : stovrel::Sql(
                            "INSERT INTO KIVRelvo.dbo.tblExpressionNode(Tag,NumericID,TransactionID,"
                            "NodeLabel,FullNodeLabel) VALUES(%d,%d,%d,%s,%s)",
                            1, id, marks_.transactionId, nodeLabel.c_str(), fullNodeLabel.c_str());
  } else if (marks_.modified) {
    // The UPDATE finds its row by this id alone, so a node without a positive id cannot be
    // updated.
    if (id < 1) return 0;
    // The fragment brings its own trailing comma, so leaving it empty still gives a valid SET
    // list. Without a usable barcode the column is not mentioned, and the row keeps the barcode it
    // has.
    const std::string barcodeSet = withBarcode ? "Barcode=" + barcode + "," : "";
    sql = stovrel::Sql(
        "UPDATE KIVRelvo.dbo.tblExpressionNode SET Tag=%d,TransactionID=%d,%sNodeLabel=%s,FullNodeLabel=%s WHERE "
        "NumericID = %d",
        1, marks_.transactionId, barcodeSet.c_str(), nodeLabel.c_str(), fullNodeLabel.c_str(), id);
  } else {
    // An unchanged node counts as success; a 0 here would look like a failed write to the caller.
    return 1;
  }
  // The marks follow the database: MarkWritten is reached only once the statement has gone
  // through.
  if (!db.ExecuteSQL(sql)) return 0;
  MarkWritten(id);
  return 1;
}

// Saves a single node over a connection of its own, unlike WriteRow, which works on one that is
// handed in. The outcome is in *ok (1 or 0); the HRESULT is S_OK even when the connection or the
// write failed, and E_POINTER only for a null argument.
HRESULT ExpressionNode::Save(std::int32_t* ok) {
  if (!ok) return au::E_POINTER;
  *ok = 0;
  shared::CDatabase db;
  if (OpenRelvoDatabase(db, GetSourceConnect(Source()))) {
    *ok = WriteRow(db);
    CloseDatabase(db);
  }
  return au::S_OK;
}

int ExpressionNode::RemoveRow() {
  // Without a transaction id the node belongs to no stored order, so there is nothing to delete
  // and the removal counts as done.
  if (marks_.transactionId < 1) return 1;
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(Source()))) return 0;
  // Deletes by the node's own id, so the other nodes of the order stay. The marks in memory are
  // not changed here.
  const bool ok = db.ExecuteSQL(stovrel::Sql("DELETE KIVRelvo.dbo.tblExpressionNode  WHERE NumericID = %d", marks_.id));
  CloseDatabase(db);
  return ok ? 1 : 0;
}

// Reads by position and so depends on the column order of the SELECT in LoadOrder: NumericID,
// TransactionID, Barcode, Nodelabel, FullNodeLabel, Tag. With both marks cleared at the end,
// WriteRow has nothing to do for a loaded node until it is modified.
void ExpressionNode::ReadRow(shared::CRecordset& rs) {
  marks_.id = LongColumn(rs, 0);
  marks_.transactionId = LongColumn(rs, 1);
  barcode_ = TextColumn(rs, 2);
  nodeLabel_ = TextColumn(rs, 3);
  fullNodeLabel_ = TextColumn(rs, 4);
  marks_.tag = LongColumn(rs, 5);
  marks_.isNew = false;
  marks_.modified = false;
}

// Looks the text up on first use and keeps it. If the database cannot be opened, the query fails
// or no row matches, descriptionLoaded_ stays false: the caller gets the present text with S_OK,
// and the next call tries again.
HRESULT ExpressionNode::get_Description(std::string* v) {
  if (!v) return au::E_POINTER;
  if (!descriptionLoaded_) {
    // "0" must be tested before the length, because it is one character long too and would
    // otherwise be looked up as a tree type.
    if (fullNodeLabel_ == "0") {
      description_ = "Calvexa RNA";
      descriptionLoaded_ = true;
    } else if (!fullNodeLabel_.empty()) {
      shared::CDatabase db;
      if (OpenExpressionDatabase(db, expressionDsn_)) {
        const std::string label = QuotedLiteral(fullNodeLabel_);
        // A label of one character is a tree code and yields the tree's name; a longer one is a
        // node path and yields the node's description.
        const std::string sql =
            CharacterCount(fullNodeLabel_) == 1
                ? "SELECT name FROM Expression.dbo.tblObjectTree WHERE type = " + label
                : "SELECT description FROM Expression.dbo.tblObjectTreeNode WHERE fullnodelabel = " + label;
        shared::CRecordset rs(&db);
        if (OpenQuery(rs, sql) == 1 && !rs.IsEOF()) {
          description_ = TextColumn(rs, 0);
          descriptionLoaded_ = true;
        }
        // The result set works on db, so it is closed before the connection.
        CloseQuery(rs);
        CloseDatabase(db);
      }
    }
  }
  *v = description_;
  return au::S_OK;
}

// Counts on first use and keeps the number. -1 tells the caller that the database could not be
// opened or queried; it is never stored in kivCount_, so a later call asks again. A node without a
// full label returns the stored number without a query.
HRESULT ExpressionNode::get_KivCount(std::int32_t* v) {
  if (!v) return au::E_POINTER;
  if (countLoaded_ || fullNodeLabel_.empty()) {
    *v = kivCount_;
    return au::S_OK;
  }
  shared::CDatabase db;
  if (!OpenExpressionDatabase(db, expressionDsn_)) {
    *v = -1;
    return au::S_OK;
  }
  std::string sql;
  // The whole database is counted directly, with no join to the trees, so slides that are filed
  // under no node are included.
  if (fullNodeLabel_ == "0") {
    sql =
        "select count(kiv.barcode)  from Expression.dbo.tblkiv kiv inner join Expression.dbo.tblkivstats stats on "
        "(kiv.numericId = stats.numericId and currentrelease is not null and initialrelease is not null)";
  } else {
    const std::string label = QuotedLiteral(fullNodeLabel_);
    // This text goes at the very end of the statement, so it may be either one more join (tree
    // code: all nodes of that tree) or a WHERE clause (node path). CHARINDEX = 1 demands that the
    // full label begins with the path, which brings in the nodes below it.
    const std::string nodes =
        CharacterCount(fullNodeLabel_) == 1
            ? "inner join Expression.dbo.tblObjectTree OT on (OT.numericId = OTN.treeId and OT.type = " + label + ")"
            : "where CHARINDEX(" + label + ", OTN.fullnodelabel) = 1";
    // DISTINCT is needed because a slide filed under several of the matching nodes comes out of
    // the joins once for each of them.
    sql =
        "select count(distinct kiv.numericId) from Expression.dbo.tblKiv kiv inner join Expression.dbo.tblKivStats "
        "stats on (kiv.numericId = stats.numericId and stats.currentrelease is not null and stats.initialrelease is "
        "not null) inner join Expression.dbo.tblObjectTreeNodeDtls Dtls on (Dtls.objectid = kiv.numericId and "
        "Dtls.ObjectType = 2) inner join Expression.dbo.tblObjectTreeNode OTN on (OTN.numericId = Dtls.nodeid) inner "
        "join Expression.dbo.tblObjectTreeNodeStats OTNS on (OTNS.numericId = OTN.numericId and OTNS.currentrelease "
        "is not null and OTNS.initialrelease is not null) " +
        nodes;
  }
  shared::CRecordset rs(&db);
  const int opened = OpenQuery(rs, sql);
  if (opened == 1) {
    if (!rs.IsEOF()) {
      kivCount_ = LongColumn(rs, 0);
      countLoaded_ = true;
    }
    *v = kivCount_;
  } else {
    *v = -1;
  }
  CloseQuery(rs);
  CloseDatabase(db);
  return au::S_OK;
}

// --- ExpressionTrans ---

ExpressionTrans::ExpressionTrans() : WithoutErrorInfo(kExpressionOrder) {
  // Source 1 is the expression-side data source, the same one that ReadOrderRow and LoadOrder ask
  // for by number.
  SetDataSource(1);
  using I = IExpressionTrans;
  au::DispatchTable& t = Members();
  // Read-only: the value comes from ID() when the order is saved, or from the stored row.
  t.Property("TransactionID", 1, Getter(this, &I::get_TransactionID));
  t.Property("Instance", 2, Getter(this, &I::get_Instance), Putter(this, &I::put_Instance));
  t.Property("Options", 3, Getter(this, &I::get_Options), Putter(this, &I::put_Options));
  t.Property("Collaborator", 4, Getter(this, &I::get_Collaborator), Putter(this, &I::put_Collaborator));
  t.Property("Dataset", 5, Getter(this, &I::get_Dataset), Putter(this, &I::put_Dataset));
  t.Property("Description", 6, Getter(this, &I::get_Description), Putter(this, &I::put_Description));
  t.Property("ReferenceID", 7, Getter(this, &I::get_ReferenceID), Putter(this, &I::put_ReferenceID));
  t.Property("ReleaseID", 8, Getter(this, &I::get_ReleaseID), Putter(this, &I::put_ReleaseID));
  t.Property("ExportType", 9, Getter(this, &I::get_ExportType), Putter(this, &I::put_ExportType));
  t.Property("Database", 10, Getter(this, &I::get_Database), Putter(this, &I::put_Database));
  // The type library's last member: the order's tag again (by name, Tag
  // finds dispatch id 103 first).
  t.Property("Tag", 11, Getter(this, &I::get_Tag), Putter(this, &I::put_Tag));
}

// Accepts just 16-bit and 32-bit integers and strings as an index and leaves the look-up to the
// base class. The type is judged after dereferencing, so a by-reference variant holding a long
// passes. Any other type returns S_FALSE and *item is not written.
HRESULT ExpressionTrans::Item(const au::Variant& index, au::IDispatch** item) {
  if (!item) return au::E_POINTER;
  const std::uint16_t type = Dereferenced(index).Type();
  if (type != au::VT_I2 && type != au::VT_I4 && type != au::VT_BSTR) return au::S_FALSE;
  return WithoutErrorInfo::Item(index, item);
}

// Fills the order fields by column position. There is no result: if the connection or query fails,
// or no row exists, the fields keep their previous values.
void ExpressionTrans::ReadOrderRow() {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(1))) return;
  shared::CRecordset rs(&db);
  if (OpenQuery(rs, stovrel::Sql("SELECT TransactionID, Instance, Options, DatabaseName, SatelliteID, Dataset, "
                                 "ReferenceID, Description, ReleaseID, ExportType, Tag FROM "
                                 "KIVRelvo.dbo.tblExpressionOrder WHERE TransactionID = %d",
                                 ID())) == 1 &&
      !rs.IsEOF()) {
    orderTransactionId_ = LongColumn(rs, 0);
    instance_ = LongColumn(rs, 1);
    options_ = LongColumn(rs, 2);
    database_ = TextColumn(rs, 3);
    collaborator_ = LongColumn(rs, 4);
    dataset_ = TextColumn(rs, 5);
    referenceId_ = TextColumn(rs, 6);
    description_ = TextColumn(rs, 7);
    releaseId_ = LongColumn(rs, 8);
    exportType_ = LongColumn(rs, 9);
    orderTag_ = LongColumn(rs, 10);
  }
  CloseQuery(rs);
  CloseDatabase(db);
}

bool ExpressionTrans::LoadOrder() {
  ReadOrderRow();
  // A loaded order is no longer new, so SaveDetail will choose the UPDATE, and that only after a
  // modification.
  orderIsNew_ = false;
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(1))) return false;
  shared::CRecordset rs(&db);
  // Only this query decides the result. An order without nodes loads successfully with nothing
  // added, while a failed or cancelled query (0 or -1) returns false.
  const bool opened = OpenQuery(rs, stovrel::Sql("SELECT NumericID, TransactionID, Barcode, Nodelabel, FullNodeLabel, "
                                                 "Tag FROM KIVRelvo.dbo.tblExpressionNode WHERE TransactionID = %d",
                                                 ID())) == 1;
  if (opened) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      au::ComPtr<ExpressionNode> node = au::MakeObject<ExpressionNode>();
      node->ReadRow(rs);
      // Nodes are appended and the list is not emptied first, so loading into a filled list would
      // hold them twice.
      Items().push_back(node);
    }
  }
  CloseQuery(rs);
  CloseDatabase(db);
  return opened;
}

// Writes the order row on the connection of the caller's transaction. ID() must already be final,
// since it becomes the key of the row. An order that is neither new nor modified returns 1 without
// a statement.
int ExpressionTrans::SaveDetail(shared::CDatabase& db) {
  orderTransactionId_ = ID();
  const std::string database = SqlValue(database_), dataset = SqlValue(dataset_), description = SqlValue(description_),
                    referenceId = SqlValue(referenceId_);
  std::string sql;
  if (orderIsNew_) {
    sql = stovrel::Sql(
        "INSERT INTO KIVRelvo.dbo.tblExpressionOrder (TransactionID,Instance,ReleaseID,DatabaseName,Options,"
        "SatelliteID,Dataset,Description,ReferenceID,ExportType,Tag) VALUES (%d,%d,%d,%s,%d,%d,%s,%s,%s,%d,%d)",
        orderTransactionId_, instance_, releaseId_, database.c_str(), options_, collaborator_, dataset.c_str(),
        description.c_str(), referenceId.c_str(), exportType_, 1);
  } else if (orderModified_) {
    sql = stovrel::Sql(
        "UPDATE KIVRelvo.dbo.tblExpressionOrder SET Instance=%d,ReleaseID=%d,DatabaseName=%s,Options=%d,"
        "SatelliteID=%d,Dataset=%s,Description=%s,ReferenceID=%s, ExportType=%d, Tag=%d WHERE TransactionID = %d",
        instance_, releaseId_, database.c_str(), options_, collaborator_, dataset.c_str(), description.c_str(),
        referenceId.c_str(), exportType_, 1, orderTransactionId_);
  } else {
    return 1;
  }
  if (!db.ExecuteSQL(sql)) return 0;
  // The marks change only after the statement succeeded, yet the transaction around it may still
  // be rolled back; GiveBackDetailMarks exists for that case.
  orderIsNew_ = false;
  orderModified_ = false;
  orderTag_ = 1;
  return 1;
}

// Has to run before SaveDetail, which overwrites all four values, the transaction id even when its
// statement fails.
void ExpressionTrans::TakeDetailMarks() {
  before_ = {orderIsNew_, orderModified_, orderTag_, orderTransactionId_};
}

// Restores what TakeDetailMarks kept. Suppose a new order was inserted and then rolled back: with
// orderIsNew_ left false, the next save would send an UPDATE for a row that does not exist, or
// nothing at all.
void ExpressionTrans::GiveBackDetailMarks() {
  orderIsNew_ = before_.isNew;
  orderModified_ = before_.modified;
  orderTag_ = before_.tag;
  orderTransactionId_ = before_.transactionId;
}

// --- ExpressionQuery ---

ExpressionQuery::ExpressionQuery() {
  using I = IExpressionQuery;
  au::DispatchTable& t = Members();
  // Wraps a method that returns a set through an out pointer as a dispatch handler. Handed has
  // already detached one reference for the receiver, so the variant adopts it instead of adding
  // another.
  auto setMethod = [this](HRESULT (ExpressionQuery::*get)(au::IDispatch**)) {
    return [this, get](std::vector<au::Variant>&, au::Variant* result) {
      au::IDispatch* set = nullptr;
      const HRESULT hr = (this->*get)(&set);
      if (hr == au::S_OK && result) *result = au::Variant(au::ComPtr<au::IDispatch>::Adopt(set));
      return hr;
    };
  };
  t.Method("GetTabs", 1, setMethod(&ExpressionQuery::GetTabs));
  t.Method("GetResults", 2, setMethod(&ExpressionQuery::GetResults));
  t.Property("Keyword", 3, Getter(this, &I::get_Keyword), Putter(this, &I::put_Keyword));
  t.Property("Type", 4, Getter(this, &I::get_Type), Putter(this, &I::put_Type));
  t.Property("SearchTab", 5, Getter(this, &I::get_SearchTab), Putter(this, &I::put_SearchTab));
  t.Method("GetReleases", 6, setMethod(&ExpressionQuery::GetReleases));
  t.Property("ExpressionDSN", 7, Getter(this, &I::get_ExpressionDSN), Putter(this, &I::put_ExpressionDSN));
}

HRESULT ExpressionQuery::InterfaceSupportsErrorInfo(const au::IID& iid) {
  return iid == au::IidOf<IExpressionQuery>() ? au::S_OK : au::S_FALSE;
}

// Setting the same name again keeps the cached sets. A different name drops all three, since they
// came from the old database; GetTabs must then be called again before GetResults.
HRESULT ExpressionQuery::put_ExpressionDSN(const std::string& v) {
  if (v != expressionDsn_) {
    changed_ = true;
    releases_.Reset();
    results_.Reset();
    tabs_.Reset();
  }
  expressionDsn_ = v;
  return au::S_OK;
}

namespace {

// The columns as the statement names them (treeId, KivCount).
void NameColumns(au::RecordSet& set, const std::string& sql) {
  // Changes names only; the positions that GetTabs and GetResults use stay valid.
  for (size_t c = 0; c < set.ColumnCount(); ++c) set.SetColumnName(c, SpelledAsWritten(set.ColumnName(c), sql));
}

// Returns the cached object itself, not a copy, with a reference that the receiver must release.
// The cursor goes back to the first row because an earlier receiver may have moved it; an empty
// set has no row to move to.
au::IDispatch* Handed(const au::ComPtr<au::RecordSet>& set) {
  if (set->RowCount() > 0) set->MoveFirst();
  return au::ComPtr<au::IDispatch>(static_cast<au::IRecordSet*>(set.Get())).Detach();
}

}  // namespace

// The tabs are the published nodes without filed slides, followed by one row for each offered
// tree. The set is built once and kept until the data source changes. On failure nothing is cached
// and *set stays null.
HRESULT ExpressionQuery::GetTabs(au::IDispatch** set) {
  if (!set) return au::E_POINTER;
  *set = nullptr;
  if (!tabs_) {
    shared::CDatabase db;
    if (!OpenExpressionDatabase(db, expressionDsn_)) return au::E_FAIL;
    au::ComPtr<au::RecordSet> tabs = au::MakeObject<au::RecordSet>();
    au::ComPtr<au::RecordSet> trees = au::MakeObject<au::RecordSet>();
    const std::string sql = TabsSql();
    // Both sets are opened before the connection is closed; from then on their rows are used
    // without it.
    const bool ok = tabs->Open(db.hdbc(), sql) && trees->Open(db.hdbc(), kTreesSql);
    CloseDatabase(db);
    if (!ok) return au::E_FAIL;
    NameColumns(*tabs, sql);
    for (size_t row = 0; row < trees->RowCount(); ++row) {
      const au::Variant& type = trees->Value(row, 0);
      // Puts the tree into the column order of TabsSql. A tree with type "A", id 7 and name
      // "Organs" becomes treeId 7, then "A" as barcode, nodelabel and fullnodelabel, then "Organs"
      // as description.
      tabs->AppendRow({au::Variant(trees->Value(row, 1).ToInt32()), type, type, type, trees->Value(row, 2)});
    }
    tabs_ = tabs;
  }
  *set = Handed(tabs_);
  return au::S_OK;
}

std::string ExpressionQuery::SearchSql() const {
  // A tree code limits the search to its tree, a node path to the nodes
  // below it; "0" is the whole database.
  std::string prefix;
  if (searchTab_.empty() || searchTab_ == "0") {
    prefix.clear();
  } else if (CharacterCount(searchTab_) == 1) {
    prefix = searchTab_;
  } else {
    // The dot keeps the match to whole path steps: "A.3" becomes "A.3.", which finds "A.3.1" but
    // neither "A.30" nor "A.3" itself.
    prefix = searchTab_ + ".";
  }
  // The condition that is always true lets each further one be added with " and ", whether or not
  // there is a prefix.
  std::string where = " where 1 = 1";
  if (!prefix.empty()) {
    where += " and CHARINDEX(" + QuotedLiteral(prefix) + ", OTN.fullnodelabel) = 1";
  }
  // An empty keyword gives '%%', which matches every text that is not NULL. Quotes are doubled, so
  // O'B becomes '%O''B%'; a % or _ in the keyword works as a LIKE wildcard.
  const std::string pattern = QuotedLiteral("%" + keyword_ + "%");
  // Type 2 searches the names of both probes of the filed slides, type 3 the names of the slides,
  // any other value the node descriptions. EXISTS is used instead of a join so that a node with
  // several matching slides still appears once.
  switch (type_) {
    case 2:
      where +=
          " and exists (select * from Expression.dbo.tblObjectTreeNodeDtls D inner join Expression.dbo.tblKiv K on "
          "(K.numericId = D.objectid) inner join Expression.dbo.tblProbe P on (P.numericId = K.probe1id or "
          "P.numericId = K.probe2id) where D.nodeid = OTN.numericId and D.ObjectType = 2 and P.name like " +
          pattern + ")";
      break;
    case 3:
      where +=
          " and exists (select * from Expression.dbo.tblObjectTreeNodeDtls D inner join Expression.dbo.tblKiv K on "
          "(K.numericId = D.objectid) where D.nodeid = OTN.numericId and D.ObjectType = 2 and K.name like " +
          pattern + ")";
      break;
    default:
      where += " and OTN.description like " + pattern;
      break;
  }
  // The outer join leaves KivCount NULL for a label without filed slides, which coalesce turns
  // into 0.
  return std::string(
             "select OTN.barcode,OTN.nodelabel,OTN.fullnodelabel,OTN.description,OTN.treeId,"
             "coalesce(Filed.KivCount, 0) KivCount ") +
         kPublishedNodes + kFiledPerLabel + where + " order by OTN.fullNodeLabel";
}

// Needs a successful GetTabs beforehand and fails with E_FAIL otherwise. The search runs again
// only after a change or when no result is kept. results_ and changed_ are set at the very end, so
// after a failure the next call searches anew.
HRESULT ExpressionQuery::GetResults(au::IDispatch** set) {
  if (!set) return au::E_POINTER;
  *set = nullptr;
  if (changed_ || !results_) {
    if (!tabs_) return au::E_FAIL;  // the tabs are merged into the results
    shared::CDatabase db;
    if (!OpenExpressionDatabase(db, expressionDsn_)) return au::E_FAIL;
    au::ComPtr<au::RecordSet> results = au::MakeObject<au::RecordSet>();
    const std::string sql = SearchSql();
    const bool ok = results->Open(db.hdbc(), sql);
    CloseDatabase(db);
    if (!ok) return au::E_FAIL;
    NameColumns(*results, sql);
    // Every tab that the search did not find is a result of its own.
    const int barcode = results->ColumnIndex("barcode"), nodeLabel = results->ColumnIndex("nodelabel"),
              fullNodeLabel = results->ColumnIndex("fullnodelabel"), description = results->ColumnIndex("description"),
              treeId = results->ColumnIndex("treeId");
    // The two sets order their columns differently (barcode comes first in the results, treeId in
    // the tabs). The results' columns are therefore found by name, while the tabs' columns are the
    // fixed positions of TabsSql.
    for (size_t tab = 0; tab < tabs_->RowCount(); ++tab) {
      std::string label = TrimText(tabs_->Value(tab, 3).ToString());
      // The label goes into a quoted filter text, where a single quote inside it would end the
      // literal early.
      DoubleQuotes(label);
      if (results->put_Filter(au::Variant("fullnodelabel = '" + label + "'")) != au::S_OK) {
        results->put_Filter(au::Variant(std::int32_t{0}));
        return au::E_FAIL;
      }
      std::int32_t found = 0;
      results->get_RecordCount(&found);
      // The filter value 0 removes the filter. This must happen on every round, the error path
      // included, or the set would go on showing just the rows that match this one label.
      results->put_Filter(au::Variant(std::int32_t{0}));
      if (found > 0) continue;
      results->AddNew();
      // The index is passed as a number, so the column is addressed by position. KivCount is not
      // among the columns filled for a merged tab.
      results->put_Collect(au::Variant(std::int32_t{treeId}), au::Variant(tabs_->Value(tab, 0).ToInt32()));
      results->put_Collect(au::Variant(std::int32_t{nodeLabel}), tabs_->Value(tab, 2));
      results->put_Collect(au::Variant(std::int32_t{fullNodeLabel}), tabs_->Value(tab, 3));
      results->put_Collect(au::Variant(std::int32_t{description}), tabs_->Value(tab, 4));
      // A tab without a barcode leaves the column as AddNew created it.
      if (tabs_->Value(tab, 1).Type() != au::VT_NULL) {
        results->put_Collect(au::Variant(std::int32_t{barcode}), tabs_->Value(tab, 1));
      }
    }
    // The tabs were walked to their end.
    tabs_->MoveLast();
    // This moves the cursor of the same object that GetTabs handed out, so a client still holding
    // it finds it past the last row. The next GetTabs call puts it back on the first.
    tabs_->MoveNext();
    results_ = results;
    changed_ = false;
  }
  *set = Handed(results_);
  return au::S_OK;
}

// Independent of the other two sets, so it can be called at any time once the data source is set.
// The list is kept until that changes. The column names are written in lower case in the
// statement, so they need no NameColumns.
HRESULT ExpressionQuery::GetReleases(au::IDispatch** set) {
  if (!set) return au::E_POINTER;
  *set = nullptr;
  if (!releases_) {
    shared::CDatabase db;
    if (!OpenExpressionDatabase(db, expressionDsn_)) return au::E_FAIL;
    au::ComPtr<au::RecordSet> releases = au::MakeObject<au::RecordSet>();
    const bool ok = releases->Open(db.hdbc(), kReleasesSql);
    CloseDatabase(db);
    if (!ok) return au::E_FAIL;
    releases_ = releases;
  }
  *set = Handed(releases_);
  return au::S_OK;
}

}  // namespace stovrel
