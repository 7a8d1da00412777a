// The parts of the transaction design that do not depend on the item class.

#include "orders/stovrel/Transaction.h"

namespace stovrel {

int OrderRow::RemoveRow() {
  // Success, because there is no row to delete; the database is not even opened.
  if (marks_.id < 1) return 1;  // never stored
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(Source()))) return 0;
  const bool ok = db.ExecuteSQL(Sql("DELETE KIVRelvo.dbo.%s  WHERE NumericID = %d", Table(), marks_.id));
  CloseDatabase(db);
  return ok ? 1 : 0;
}

// S_OK means only that the database was reached; written holds the result of WriteRow.
HRESULT OrderRow::UpdateInto(std::int32_t* written) {
  if (!written) return au::E_POINTER;
  *written = 0;
  shared::CDatabase db;
  if (!OpenRelvoDatabase(db, GetSourceConnect(Source()))) return au::S_FALSE;
  *written = WriteRow(db);
  CloseDatabase(db);
  return au::S_OK;
}

HRESULT OrderRow::RemoveInto(std::int32_t* removed) {
  if (!removed) return au::E_POINTER;
  *removed = RemoveRow();
  return au::S_OK;
}

HRESULT VariantEnumerator::Next(std::uint32_t count, au::Variant* items, std::uint32_t* fetched) {
  if (!items && count > 0) return au::E_POINTER;
  std::uint32_t n = 0;
  // With five items, position 3 and a count of 4, two items are copied, fetched becomes 2 and the
  // result is S_FALSE.
  for (; n < count && position_ < items_.size(); ++n) items[n] = items_[position_++];
  if (fetched) *fetched = n;
  return n == count ? au::S_OK : au::S_FALSE;
}

HRESULT VariantEnumerator::Skip(std::uint32_t count) {
  const size_t left = items_.size() - position_;
  // Goes no further than the end, so the subtraction above cannot wrap around on a later call.
  position_ += std::min<size_t>(count, left);
  return count <= left ? au::S_OK : au::S_FALSE;
}

HRESULT VariantEnumerator::Reset() {
  position_ = 0;
  return au::S_OK;
}

// The copy starts at the current position and then moves independently of this enumerator.
HRESULT VariantEnumerator::Clone(IEnumVARIANT** copy) {
  if (!copy) return au::E_POINTER;
  *copy = au::MakeObject<VariantEnumerator>(items_, position_).Detach();
  return au::S_OK;
}

}  // namespace stovrel
