// PCR primer records (tblPCRPrimer) and collections of them. A save that is
// rolled back gives every record back the marks and id it had, so that a
// later save writes it again instead of taking it for stored.

#include "orders/stovrel/Orders.h"

namespace stovrel {

namespace {

// ReadRow takes columns by position, so the order here is binding: NumericID is column 0 and Tag
// is column 18. LoadByID and LoadByCompany spell out the same order themselves and must change
// along with it.
constexpr const char* kColumns =
    "NumericID, Name, UserID, Primer1Name, Primer2Name,Sequence1, Sequence2, dNTPConcentration, MgConcentration, "
    "ShippingConcentration, ReactionConcentration, CycleInfo, AnnealingProfile, DenaturingProfile, ExtensionProfile, "
    "Notes, State, Type, Tag";

// The element of a collection that a VARIANT index names: 1-based, or 0 for
// a number out of range; -1 for an index that names nothing (E_FAIL).
template <class Key>
std::int64_t Position(const au::Variant& index, size_t count, Key key) {
  const au::Variant v = Dereferenced(index);
  // Only the two integer types count as numbers; an index of another type, such as a double, goes
  // on to the text test and ends as -1. With three elements, 3 gives 3, while 0, 4 and -1 all give
  // 0.
  if (v.Type() == au::VT_I2 || v.Type() == au::VT_I4) {
    const std::int64_t n = v.ToInt64();
    return n >= 1 && n <= static_cast<std::int64_t>(count) ? n : 0;
  }
  if (v.Type() != au::VT_BSTR) return -1;
  const std::string wanted = v.ToString();
  // Stops an empty text from matching an element that has no name yet.
  if (wanted.empty()) return -1;
  for (size_t i = 0; i < count; ++i) {
    // The first match wins, so of two elements with the same name the later one can be reached
    // only by number. Adding 1 puts a hit by name on the same 1-based scale as a hit by number.
    if (shared::_StringCompare(key(i), wanted, false)) return static_cast<std::int64_t>(i) + 1;
  }
  return -1;
}

}  // namespace

PCRPrimer::PCRPrimer() {
  using I = IPCRPrimer;
  au::DispatchTable& t = Members();
  t.Method("Save", 1, OutMethod(this, &I::Save));
  // Has no putter: the id comes from GetNextID on an insert or from the table on a read.
  t.Property("ID", 2, Getter(this, &I::get_ID));
  t.Property("Name", 3, Getter(this, &I::get_Name), Putter(this, &I::put_Name));
  t.Property("UserID", 4, Getter(this, &I::get_UserID), Putter(this, &I::put_UserID));
  t.Property("dNTPConcentration", 5, Getter(this, &I::get_dNTPConcentration), Putter(this, &I::put_dNTPConcentration));
  t.Property("MgConcentration", 6, Getter(this, &I::get_MgConcentration), Putter(this, &I::put_MgConcentration));
  t.Property("ReactionConcentration", 7, Getter(this, &I::get_ReactionConcentration),
             Putter(this, &I::put_ReactionConcentration));
  t.Property("ShippingConcentration", 8, Getter(this, &I::get_ShippingConcentration),
             Putter(this, &I::put_ShippingConcentration));
  t.Property("CycleInfo", 9, Getter(this, &I::get_CycleInfo), Putter(this, &I::put_CycleInfo));
  t.Property("AnnealingProfile", 10, Getter(this, &I::get_AnnealingProfile), Putter(this, &I::put_AnnealingProfile));
  t.Property("Notes", 11, Getter(this, &I::get_Notes), Putter(this, &I::put_Notes));
  t.Property("DenaturingProfile", 12, Getter(this, &I::get_DenaturingProfile), Putter(this, &I::put_DenaturingProfile));
  t.Property("ExtensionProfile", 13, Getter(this, &I::get_ExtensionProfile), Putter(this, &I::put_ExtensionProfile));
  t.Property("Primer1Name", 14, Getter(this, &I::get_Primer1Name), Putter(this, &I::put_Primer1Name));
  t.Property("Primer2Name", 15, Getter(this, &I::get_Primer2Name), Putter(this, &I::put_Primer2Name));
  t.Property("Sequence1", 16, Getter(this, &I::get_Sequence1), Putter(this, &I::put_Sequence1));
  t.Property("Sequence2", 17, Getter(this, &I::get_Sequence2), Putter(this, &I::put_Sequence2));
  t.Property("Tag", 18, Getter(this, &I::get_Tag), Putter(this, &I::put_Tag));
  t.Property("State", 19, Getter(this, &I::get_State), Putter(this, &I::put_State));
  t.Property("Type", 20, Getter(this, &I::get_Type), Putter(this, &I::put_Type));
}

// Picks one of three ways: INSERT for a new record, UPDATE for a modified one, nothing for the
// rest. It opens no transaction of its own; Save and SaveEach supply the connection and decide on
// commit or rollback. Returns 1 when the row is stored or needs no write, 0 on failure.
int PCRPrimer::WriteRow(shared::CDatabase& db) {
  if (!db.IsOpen()) return 0;
  // The statements place these texts with a bare %s and no quotes around it, so each must already
  // be a complete SQL literal. Keeping them in named strings also keeps the c_str() pointers valid
  // while the statement is formatted.
  const std::string name = SqlValue(name_), p1 = SqlValue(primer1Name_), p2 = SqlValue(primer2Name_),
                    s1 = SqlValue(sequence1_), s2 = SqlValue(sequence2_), dntp = SqlValue(dntp_), mg = SqlValue(mg_),
                    shipping = SqlValue(shipping_), reaction = SqlValue(reaction_), cycle = SqlValue(cycleInfo_),
                    annealing = SqlValue(annealing_), denaturing = SqlValue(denaturing_),
                    extension = SqlValue(extension_), notes = SqlValue(notes_);
  // Works on a copy, so a failed statement leaves id_ as it was.
  std::int32_t id = id_;
  std::string sql;
  // Tested before modified_, because a new record whose fields were changed still needs an INSERT;
  // an UPDATE would find no row for it.
  if (isNew_) {
    id = GetNextID("NumPCRPrimers", db);
    // 0 means that no number could be drawn, and the record stays new.
    if (id == 0) return 0;
    sql = stovrel::Sql(
        "INSERT INTO KIVRelvo.dbo.tblPCRPrimer(NumericID,Name,UserID,Primer1Name,Primer2Name,Sequence1,Sequence2,"
        "dNTPConcentration,MgConcentration,ShippingConcentration,ReactionConcentration,CycleInfo,AnnealingProfile,"
        "DenaturingProfile,ExtensionProfile,Notes,State,Type,Tag) VALUES "
        "(%d,%s,%d,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%d,%d,%d)",
        id, name.c_str(), userId_, p1.c_str(), p2.c_str(), s1.c_str(), s2.c_str(), dntp.c_str(), mg.c_str(),
        shipping.c_str(), reaction.c_str(), cycle.c_str(), annealing.c_str(), denaturing.c_str(), extension.c_str(),
        notes.c_str(), state_, type_, 1);
  } else if (modified_) {
    sql = stovrel::Sql(
        "UPDATE KIVRelvo.dbo.tblPCRPrimer SET Name=%s,UserID=%d,Primer1Name=%s,Primer2Name=%s,Sequence1=%s,"
        "Sequence2=%s,dNTPConcentration=%s,MgConcentration=%s,ShippingConcentration=%s,ReactionConcentration=%s,"
        "CycleInfo=%s,AnnealingProfile=%s,DenaturingProfile=%s,ExtensionProfile=%s,Notes=%s, State=%d, Type=%d,"
        "Tag=%d WHERE NumericID = %d",
        name.c_str(), userId_, p1.c_str(), p2.c_str(), s1.c_str(), s2.c_str(), dntp.c_str(), mg.c_str(),
        shipping.c_str(), reaction.c_str(), cycle.c_str(), annealing.c_str(), denaturing.c_str(), extension.c_str(),
        notes.c_str(), state_, type_, 1, id);
  } else {
    // Counts as success, so SaveEach passes over unchanged records instead of rolling back because
    // of them.
    return 1;
  }
  if (!db.ExecuteSQL(sql)) return 0;
  // The object now describes a row that is not committed yet. That is why both callers take the
  // marks before this method runs and give them back if the commit fails.
  id_ = id;
  isNew_ = false;
  modified_ = false;
  tag_ = 1;
  return 1;
}

// The HRESULT tells only whether the attempt was made: S_FALSE if the database did not open, S_OK
// otherwise, even after a rollback. Whether the record is stored is told by ok alone.
HRESULT PCRPrimer::Save(std::int32_t* ok) {
  if (!ok) return au::E_POINTER;
  *ok = 0;
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return au::S_FALSE;
  // Has to come before WriteRow, which overwrites the id and both marks. If WriteRow draws id 57
  // and the commit fails, GiveBack removes the 57 and makes the record new again, so the next Save
  // draws a fresh id and inserts.
  const Marks before = TakeMarks();
  if (db.BeginTrans()) {
    *ok = WriteRow(db);
    // A failed commit is turned into 0 so that it takes the same way back as a failed statement.
    if (*ok == 1 && !db.CommitTrans()) *ok = 0;
    if (*ok == 0) {
      RollbackQuietly(db);
      GiveBack(before);
    }
  }
  CloseDatabase(db);
  return au::S_OK;
}

int PCRPrimer::DeleteRow() {
  // Reported as success, which lets PCRPrimers::Remove drop an element that has no row.
  if (id_ <= 0) return 1;  // never stored
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return 0;
  const bool ok = db.ExecuteSQL(stovrel::Sql("DELETE KIVRelvo.dbo.tblPCRPrimer WHERE NumericID = %d", id_));
  CloseDatabase(db);
  return ok ? 1 : 0;
}

// Needs a query that selects all nineteen columns in the order of kColumns, with the recordset
// standing on a row.
void PCRPrimer::ReadRow(shared::CRecordset& rs) {
  id_ = LongColumn(rs, 0);
  name_ = TextColumn(rs, 1);
  userId_ = LongColumn(rs, 2);
  primer1Name_ = TextColumn(rs, 3);
  primer2Name_ = TextColumn(rs, 4);
  sequence1_ = TextColumn(rs, 5);
  sequence2_ = TextColumn(rs, 6);
  dntp_ = TextColumn(rs, 7);
  mg_ = TextColumn(rs, 8);
  shipping_ = TextColumn(rs, 9);
  reaction_ = TextColumn(rs, 10);
  cycleInfo_ = TextColumn(rs, 11);
  annealing_ = TextColumn(rs, 12);
  denaturing_ = TextColumn(rs, 13);
  extension_ = TextColumn(rs, 14);
  notes_ = TextColumn(rs, 15);
  state_ = LongColumn(rs, 16);
  type_ = LongColumn(rs, 17);
  tag_ = LongColumn(rs, 18);
  // With both marks cleared, a WriteRow straight after a read sends no statement and returns 1.
  isNew_ = false;
  modified_ = false;
}

// Returns 1 only if a row was read. An unknown id and a failed query both give 0, and the fields
// then keep their earlier values.
int PCRPrimer::LoadByID(std::int32_t id) {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return 0;
  shared::CRecordset rs(&db);
  int loaded = 0;
  if (OpenQuery(rs, stovrel::Sql("SELECT NumericID, Name, UserID,Primer1Name, Primer2Name, Sequence1, Sequence2, "
                                 "dNTPConcentration,MgConcentration,ShippingConcentration,ReactionConcentration, "
                                 "CycleInfo, AnnealingProfile, DenaturingProfile, ExtensionProfile, Notes, State, "
                                 "Type, Tag FROM KIVRelvo.dbo.tblPCRPrimer WHERE NumericID = %d",
                                 id)) == 1 &&
      !rs.IsEOF()) {
    ReadRow(rs);
    loaded = 1;
  }
  // The recordset works on the connection, so it is closed first.
  CloseQuery(rs);
  CloseDatabase(db);
  return loaded;
}

PCRPrimers::PCRPrimers() {
  using I = IPCRPrimers;
  au::DispatchTable& t = Members();
  // Number 4 is missing from this list because Save takes it below.
  AddCollectionMembers(t, static_cast<I*>(this), CollectionIds{0, 2, 3, 5});
  t.Method("Save", 4, OutMethod(this, &I::Save));
}

// The element is set only together with S_OK. With three elements, index 2 gives elements_[1],
// index 4 gives S_FALSE and an unknown name gives E_FAIL. Detach hands a reference to the caller,
// who has to release it.
HRESULT PCRPrimers::Item(const au::Variant& index, au::IDispatch** element) {
  if (!element) return au::E_POINTER;
  const std::int64_t n = Position(index, elements_.size(), [this](size_t i) { return elements_[i]->Name(); });
  if (n < 0) return au::E_FAIL;
  if (n == 0) return au::S_FALSE;
  *element = elements_[static_cast<size_t>(n - 1)]->Dispatch().Detach();
  return au::S_OK;
}

HRESULT PCRPrimers::get_Count(std::int32_t* count) {
  return GetField<std::int32_t>(count, static_cast<std::int32_t>(elements_.size()));
}

// The collection and the caller hold the same object, so values set through the returned reference
// are what a later Save writes. No row exists until then.
HRESULT PCRPrimers::Add(au::Variant* element) {
  if (!element) return au::E_POINTER;
  au::ComPtr<PCRPrimer> made = au::MakeObject<PCRPrimer>();
  if (!made) return au::E_OUTOFMEMORY;
  elements_.push_back(made);
  *element = au::Variant(made->Dispatch());
  return au::S_OK;
}

// Unlike PCRPrimer::Save, this returns S_OK even when the database does not open; ok is then 0.
HRESULT PCRPrimers::Save(std::int32_t* ok) {
  if (!ok) return au::E_POINTER;
  *ok = SaveEach();
  return au::S_OK;
}

HRESULT PCRPrimers::Remove(std::int32_t index) {
  if (index < 1 || index > static_cast<std::int32_t>(elements_.size())) return au::S_FALSE;
  // The row goes first and the element only after that succeeded, so a failed delete keeps the
  // record in the collection. The delete takes effect at once and does not wait for Save.
  if (elements_[static_cast<size_t>(index - 1)]->DeleteRow() != 1) return au::S_FALSE;
  elements_.erase(elements_.begin() + (index - 1));
  return au::S_OK;
}

HRESULT PCRPrimers::get__NewEnum(au::IUnknown** enumerator) {
  return EnumerateItems(elements_, enumerator);
}

// Appends to whatever the collection already holds. The query must deliver its columns in the
// order that ReadRow expects. After a failure midway the records read so far stay in the
// collection, although the result is 0.
int PCRPrimers::Load(const std::string& sql) {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return 0;
  shared::CRecordset rs(&db);
  int result = 0;
  if (OpenQuery(rs, sql) == 1) {
    // Set as soon as the query is open, so a query without rows is a success that adds nothing.
    result = 1;
    for (; !rs.IsEOF();) {
      au::ComPtr<PCRPrimer> primer = au::MakeObject<PCRPrimer>();
      primer->ReadRow(rs);
      elements_.push_back(primer);
      // A false from MoveNext counts as a failure only when an exception is recorded; otherwise
      // the IsEOF test of the loop decides whether to go on.
      if (!rs.MoveNext() && rs.LastException().IsSet()) {
        result = 0;
        break;
      }
    }
  }
  CloseQuery(rs);
  CloseDatabase(db);
  return result;
}

// Selects by Type 2 alone, whoever the UserID of the record names.
int PCRPrimers::LoadGlobal() {
  return Load(stovrel::Sql("SELECT %s FROM KIVRelvo.dbo.tblPCRPrimer WHERE Type = %d", kColumns, 2));
}

// Restricted to Type 0, so the records that LoadGlobal finds are left out even if they carry this
// user's id.
int PCRPrimers::LoadByUser(std::int32_t userId) {
  return Load(
      stovrel::Sql("SELECT %s From KIVRelvo.dbo.tblPcrPrimer WHERE UserID = %d AND Type = %d ", kColumns, userId, 0));
}

// A primer row holds a user id but no company, so the company is found through the people table.
// The column names need their prefix because both tables have a NumericID.
int PCRPrimers::LoadByCompany(const std::string& companyId) {
  return Load(stovrel::Sql(
      "SELECT PCRPrimer.NumericID, PCRPrimer.Name, PCRPrimer.UserID, PCRPrimer.Primer1Name, PCRPrimer.Primer2Name, "
      "PCRPrimer.Sequence1, PCRPrimer.Sequence2, PCRPrimer.dNTPConcentration, PCRPrimer.MgConcentration, "
      "PCRPrimer.ShippingConcentration, PCRPrimer.ReactionConcentration, PCRPrimer.CycleInfo, "
      "PCRPrimer.AnnealingProfile, PCRPrimer.DenaturingProfile, PCRPrimer.ExtensionProfile, PCRPrimer.Notes, "
      "PCRPrimer.State, PCRPrimer.Type, PCRPrimer.Tag FROM KIVRelvo.dbo.tblPeople People JOIN "
      "KIVRelvo.dbo.tblPCRPrimer PCRPrimer ON People.NumericID = PCRPrimer.UserID WHERE People.CompanyID = %s AND "
      "PCRPrimer.Type = %d",
      QuotedLiteral(companyId).c_str(), 0));
}

// Stores all elements in one transaction or none of them. An empty collection begins and commits a
// transaction without a statement and gives 1 if both succeed.
int PCRPrimers::SaveEach() {
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetRelvoConnect())) return 0;
  std::vector<PCRPrimer::Marks> before;
  before.reserve(elements_.size());
  // Taken for all elements before the first write, in the order of elements_, so that before[i]
  // belongs to elements_[i] when they are given back.
  for (const auto& e : elements_) before.push_back(e->TakeMarks());
  bool ok = db.BeginTrans();
  // Stops at the first failure. If the second of three records fails, the third is not tried, and
  // the rollback also undoes the row of the first.
  for (size_t i = 0; ok && i < elements_.size(); ++i) ok = elements_[i]->WriteRow(db) == 1;
  if (ok) ok = db.CommitTrans();
  if (!ok) {
    RollbackQuietly(db);
    // Covers the elements that were never reached as well; their marks have not changed, so giving
    // them back alters nothing.
    for (size_t i = 0; i < elements_.size(); ++i) elements_[i]->GiveBack(before[i]);
  }
  CloseDatabase(db);
  return ok ? 1 : 0;
}

}  // namespace stovrel
