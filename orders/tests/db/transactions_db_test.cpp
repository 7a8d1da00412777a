// Order-service transactions against the order-service schema, as the
// receiving library uses them: objects created by ProgID, their properties
// set and read through the interfaces and late-bound, saved and read back.
// The rows are checked with psql, outside the code under test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "orders/Stovrel.h"
#include "orders/stovrel/Items.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"

namespace stovrel {
namespace {

using au::ComPtr;
using au::Variant;
namespace t = arrabel::testing;

// Runs the statement through psql and strips trailing line ends, so a result compares directly
// with a literal: columns are parted by '|', rows by a newline, and a true boolean reads 't'. A
// psql failure marks the test as failed but does not stop it.
std::string Query(const std::string& sql) {
  std::string out;
  EXPECT_EQ(t::Psql(sql, &out), 0) << sql << "\n" << out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// For statements whose output doesn't matter; a failure still shows, since Query checks psql's
// exit code.
void Exec(const std::string& sql) {
  Query(sql);
}

// Creates the object by ProgID and asks it for interface I. The checks here don't end the test, so
// the result can be null and callers assert on it before use.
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

// Adds an item and returns it typed. The collection keeps a reference to the same object, so what
// a test puts through this pointer is what a later Save writes.
template <class I>
ComPtr<I> Added(ITrans* trans) {
  Variant item;
  EXPECT_EQ(trans->Add(&item), au::S_OK);
  EXPECT_EQ(item.Type(), au::VT_DISPATCH);
  ComPtr<I> typed;
  item.ToDispatch().As(&typed);
  return typed;
}

// Item hands over a reference of its own, which Adopt takes without counting again; wrapping it in
// the usual way would leak one. When nothing is found, item stays null and so does the result.
template <class I>
ComPtr<I> ItemAt(ITrans* trans, Variant index) {
  au::IDispatch* item = nullptr;
  EXPECT_EQ(trans->Item(index, &item), au::S_OK);
  ComPtr<au::IDispatch> owned = ComPtr<au::IDispatch>::Adopt(item);
  ComPtr<I> typed;
  if (owned) owned.As(&typed);
  return typed;
}

// Save answers S_OK even when nothing was stored; the outcome is in the out value, 1 or 0.
// Starting at -1 shows up a Save that never sets it.
std::int32_t Saved(ITrans* trans) {
  std::int32_t saved = -1;
  EXPECT_EQ(trans->Save(&saved), au::S_OK);
  return saved;
}

// Sets the VT_BYREF bit on the type and keeps the raw content: VT_I2 (2) becomes 0x4002. Item has
// to dereference such an index before its type checks can match.
Variant ByRef(Variant v) {
  return Variant::FromRaw(static_cast<std::uint16_t>(v.Type() | au::VT_BYREF), v.Raw());
}

// Gives each test the same start: registered classes, connection settings, emptied tables and
// known counters. Nothing is cleaned up afterwards, so the last test's rows stay in the database
// until the next SetUp.
class OrderTransactions : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the tests create their objects by ProgID. A failed assertion in SetUp
    // also keeps the test body from running.
    ASSERT_EQ(StovrelRegisterServer(), au::S_OK);
    // The installation's settings: the data source of this program's
    // database and the system's account, in its private account file.
    platform::HKEY key;
    ASSERT_EQ(
        platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kRelvoSettingsKey, 0, platform::KEY_ALL_ACCESS, &key),
        platform::ERROR_SUCCESS);
    platform::RegSetStringValue(key, "DataSource", t::Dsn());
    platform::RegCloseKey(key);
    const auto file = platform::ArrabelRoot() / kRelvoAccountFile;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream is closed at the end of this statement, so the content is on file
    // before the mode is narrowed to the owner.
    std::ofstream(file) << t::TheServer().user << "\n\n";
    ::chmod(file.c_str(), 0600);

    // The ids expected below follow from these counters: the next transaction gets 35 + 1 = 36,
    // and the first item of a kind gets 0 + 1 = 1. Changing a start value here means changing
    // those literals. The UPDATE needs the row of tblMaxValues to exist already.
    Exec(
        "DELETE FROM kivrelvo.tblTransaction; DELETE FROM kivrelvo.tblShipProbe; DELETE FROM kivrelvo.tblShipPlate;"
        "DELETE FROM kivrelvo.tblOrderHyb; DELETE FROM kivrelvo.tblProduct; DELETE FROM kivrelvo.tblPCRPrimer;"
        "UPDATE kivrelvo.tblMaxValues SET NumTransactions = 35, NumShipProbes = 0, NumShipPlates = 0, "
        "NumOrderHybs = 0");
  }
};

// Follows a new shipment through its first save, a reload by barcode and a second save, with puts
// made both through the interface and late-bound.
TEST_F(OrderTransactions, NewSampleShipmentTakesTheNextIdAndSavesItsPairsWithIt) {
  ComPtr<IProbeTrans> shipment = Create<IProbeTrans>(kProbeTransProgId);
  ASSERT_TRUE(shipment);
  ASSERT_EQ(au::PutProperty(shipment.Get(), "CompanyID", Variant("AB")), au::S_OK);
  shipment->put_DateCreated("3/5/2001 9:07");
  // -1 stands for no value and is stored as NULL, while the 0 of ReceivedBy on the next line is a
  // real id and is stored as 0; hence 't|0' in the row below.
  shipment->put_CreatedBy(-1);
  shipment->put_ReceivedBy(0);
  shipment->put_Notes("Bob's samples");
  // Has no effect on the stored row: the INSERT writes the constants 1, 1 and 2 for Tag, OMTag and
  // OMState, whatever the properties hold.
  shipment->put_Tag(5);
  ComPtr<IProbe> first = Added<IProbe>(shipment.Get());
  first->put_Barcode("SP1");
  // The blanks are there to be lost: the row below holds 'liver'.
  first->put_Probe1Name(" liver ");
  first->put_IsCrossSpecies(au::VARIANT_TRUE);
  ComPtr<IProbe> second = Added<IProbe>(shipment.Get());
  ASSERT_EQ(au::PutProperty(second.Get(), "Barcode", Variant("SP2")), au::S_OK);
  ASSERT_EQ(au::PutProperty(second.Get(), "OpticalDensity", Variant(1.25)), au::S_OK);

  EXPECT_EQ(Saved(shipment.Get()), 1);
  std::int32_t id = 0;
  std::string barcode;
  shipment->get_ID(&id);
  shipment->get_Barcode(&barcode);
  EXPECT_EQ(id, 36);
  EXPECT_EQ(barcode, MakeBarcode(36, "B", "AB"));
  EXPECT_EQ(Query("SELECT NumericID, Barcode, TransactionType, Tag, OMTag, OMState, CreatedBy IS NULL, ReceivedBy, "
                  "DateCreated, Notes FROM kivrelvo.tblTransaction"),
            "36|" + barcode + "|1|1|1|2|t|0|2001-03-05 09:07:00|Bob's samples");
  // The cross-species flag of the first pair is stored as HybType 2, against 0 for the second. The
  // density that was never set on the first pair is stored as -1.
  EXPECT_EQ(Query("SELECT TransactionID, NumericID, Barcode, Probe1Name, HybType, OpticalDensity, Tag FROM "
                  "kivrelvo.tblShipProbe ORDER BY NumericID"),
            "36|1|SP1|liver|2|-1|1\n36|2|SP2||0|1.25|1");
  // The counters moved in the same database transaction as the rows, one step for the shipment and
  // one for each of its two pairs.
  EXPECT_EQ(Query("SELECT NumTransactions, NumShipProbes FROM kivrelvo.tblMaxValues"), "36|2");

  // Read back by the manager's rule; the date comes back as the text it went
  // in as, and the pairs are found by barcode in any case.
  ComPtr<au::IDispatch> loaded;
  // The 1 must equal the TransactionType in the row, or the loaded object is discarded with
  // S_FALSE.
  ASSERT_EQ(GetLoadedTransaction<ProbeTrans>(barcode, 1, &loaded), au::S_OK);
  ComPtr<IProbeTrans> again;
  ASSERT_EQ(loaded.As(&again), au::S_OK);
  Variant date, count;
  EXPECT_EQ(au::GetProperty(again.Get(), "DateCreated", &date), au::S_OK);
  EXPECT_EQ(date.ToString(), "3/5/2001 9:07");
  EXPECT_EQ(au::GetProperty(again.Get(), "Count", &count), au::S_OK);
  EXPECT_EQ(count.ToInt32(), 2);
  ComPtr<IProbe> pair = ItemAt<IProbe>(again.Get(), Variant("sp2"));
  ASSERT_TRUE(pair);
  float density = 0;
  pair->get_OpticalDensity(&density);
  EXPECT_FLOAT_EQ(density, 1.25f);

  // Saved without a property write: no statement for the row, but the items
  // are saved all the same.
  Exec("UPDATE kivrelvo.tblTransaction SET Notes = 'changed elsewhere'");
  // Marks the pair's row as modified but not the shipment's. SaveRow then returns before its
  // UPDATE, which would have put the notes read earlier back over 'changed elsewhere'.
  pair->put_State(4);
  EXPECT_EQ(Saved(again.Get()), 1);
  EXPECT_EQ(Query("SELECT Notes FROM kivrelvo.tblTransaction"), "changed elsewhere");
  EXPECT_EQ(Query("SELECT State FROM kivrelvo.tblShipProbe WHERE Barcode = 'SP2'"), "4");
}

// The third plate fails after the transaction row and two plates were written, so the rollback has
// real rows and counter steps to undo, and the objects have marks to give back.
TEST_F(OrderTransactions, AFailingItemStoresNothingAndARepeatedSaveInsertsAfresh) {
  ComPtr<IPlateTrans> shipment = Create<IPlateTrans>(kPlateTransProgId);
  ASSERT_TRUE(shipment);
  shipment->put_CompanyID("AB");
  std::vector<ComPtr<IPlate>> plates;
  for (const char* barcode : {"PL1", "PL2", "PL3-TOO-LONG"}) {
    plates.push_back(Added<IPlate>(shipment.Get()));
    plates.back()->put_Barcode(barcode);
  }

  // The failure is reported as 0 in the out value; Saved itself still expects S_OK from the call.
  EXPECT_EQ(Saved(shipment.Get()), 0);
  EXPECT_EQ(Query("SELECT (SELECT count(*) FROM kivrelvo.tblTransaction) + (SELECT count(*) FROM "
                  "kivrelvo.tblShipPlate)"),
            "0");
  // The counter steps are undone too, because the ids were drawn on the connection that was rolled
  // back.
  EXPECT_EQ(Query("SELECT NumTransactions, NumShipPlates FROM kivrelvo.tblMaxValues"), "35|0");
  // The objects are as before the save: new, without ids or barcode.
  std::int32_t id = -2;
  // Filled beforehand, like id, so that the checks fail if a getter leaves its out value alone.
  std::string barcode = "x";
  shipment->get_ID(&id);
  shipment->get_Barcode(&barcode);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(barcode, "");
  // An item without a row has id -1, whereas a transaction without one has 0.
  for (const auto& plate : plates) {
    plate->get_ID(&id);
    EXPECT_EQ(id, -1);
  }

  // Mended, the same objects are inserted (not updated) with fresh ids.
  plates[2]->put_Barcode("PL3");
  // The failed save gave back the new marks, so SaveRow and the plates insert again. An object
  // still marked as stored would have sent an UPDATE for a row that doesn't exist.
  EXPECT_EQ(Saved(shipment.Get()), 1);
  shipment->get_ID(&id);
  EXPECT_EQ(id, 36);
  EXPECT_EQ(Query("SELECT string_agg(NumericID || ':' || Barcode || ':' || TransactionID, ',' ORDER BY NumericID) "
                  "FROM kivrelvo.tblShipPlate"),
            "1:PL1:36,2:PL2:36,3:PL3:36");
}

// Covers Item by position, by text key and by reference, then the enumerator, and last Remove on
// items with and without a stored row.
TEST_F(OrderTransactions, ItemAndRemoveByEveryKindOfIndex) {
  ComPtr<IProbeTrans> shipment = Create<IProbeTrans>(kProbeTransProgId);
  ASSERT_TRUE(shipment);
  for (const char* barcode : {"P1", "P2", "P3"}) Added<IProbe>(shipment.Get())->put_Barcode(barcode);

  // A null barcode means that no item is found and that the out pointer must stay as it was.
  struct Case {
    Variant index;
    HRESULT result;
    const char* barcode;  // of the item found
  };
  // Two kinds of miss are kept apart: a whole number outside 1 to 3 gives S_FALSE, while an
  // unknown key or an index of another type gives E_FAIL. The double 2.0 is not converted to
  // position 2.
  const Case cases[] = {
      {Variant(std::int16_t{2}), au::S_OK, "P2"},
      {Variant(std::int32_t{3}), au::S_OK, "P3"},
      {ByRef(Variant(std::int16_t{1})), au::S_OK, "P1"},
      {ByRef(Variant(std::int32_t{2})), au::S_OK, "P2"},
      {Variant("p3"), au::S_OK, "P3"},
      {ByRef(Variant("P1")), au::S_OK, "P1"},
      {Variant(std::int16_t{4}), au::S_FALSE, nullptr},
      {Variant(std::int32_t{0}), au::S_FALSE, nullptr},
      {Variant(std::int32_t{-1}), au::S_FALSE, nullptr},
      {Variant("P4"), au::E_FAIL, nullptr},
      {Variant(), au::E_FAIL, nullptr},
      {Variant(2.0), au::E_FAIL, nullptr},
  };
  for (const Case& c : cases) {
    // An address that is compared but must never be dereferenced. Unlike null, it shows whether
    // Item wrote to the out pointer on a miss.
    au::IDispatch* sentinel = reinterpret_cast<au::IDispatch*>(0x1);
    au::IDispatch* item = sentinel;
    EXPECT_EQ(shipment->Item(c.index, &item), c.result) << c.index.Type();
    if (c.barcode) {
      ComPtr<au::IDispatch> owned = ComPtr<au::IDispatch>::Adopt(item);
      Variant barcode;
      au::GetProperty(owned.Get(), "Barcode", &barcode);
      EXPECT_EQ(barcode.ToString(), c.barcode);
    } else {
      EXPECT_EQ(item, sentinel) << "left untouched";
    }
  }
  EXPECT_EQ(shipment->Item(Variant(std::int32_t{1}), nullptr), au::E_POINTER);
  // Late-bound, Item is the default member.
  std::vector<Variant> args{Variant(std::int16_t{2})};
  Variant found;
  EXPECT_EQ(au::Invoke(shipment.Get(), "Item", au::DISPATCH_METHOD | au::DISPATCH_PROPERTYGET, args, &found), au::S_OK);
  EXPECT_EQ(found.Type(), au::VT_DISPATCH);

  // The enumerator walks a copy taken at the call.
  ComPtr<au::IUnknown> unknown;
  ASSERT_EQ(shipment->get__NewEnum(unknown.Put()), au::S_OK);
  ComPtr<IEnumVARIANT> walk;
  ASSERT_EQ(unknown.As(&walk), au::S_OK);

  // Removing: a never-saved item goes at once; a position out of range is
  // refused; late-bound indexes convert as a long does.
  EXPECT_EQ(shipment->Remove(1), au::S_OK);
  // Positions close up after a removal: with P1 gone, P2 and P3 are at 1 and 2, so 3 is out of
  // range.
  EXPECT_EQ(shipment->Remove(3), au::S_FALSE);
  EXPECT_EQ(shipment->Remove(0), au::S_FALSE);
  // Position 2 is now P3, so this leaves P2 alone in the collection.
  std::vector<Variant> byRef{ByRef(Variant(std::int16_t{2}))};
  EXPECT_EQ(au::CallMethod(shipment.Get(), "Remove", byRef), au::S_OK);
  // Text that is no number fails in the conversion, before Remove is called, so the collection
  // doesn't change.
  std::vector<Variant> text{Variant("x")};
  EXPECT_EQ(au::CallMethod(shipment.Get(), "Remove", text), au::DISP_E_TYPEMISMATCH);
  std::int32_t count = 0;
  shipment->get_Count(&count);
  EXPECT_EQ(count, 1);
  Variant items[4];
  std::uint32_t fetched = 0;
  // Asking for four of three gives S_FALSE with the count fetched. P1 and P3 still come, since the
  // enumerator took its references before they were removed.
  EXPECT_EQ(walk->Next(4, items, &fetched), au::S_FALSE);
  EXPECT_EQ(fetched, 3u);

  // A stored item's row is deleted at once.
  shipment->put_CompanyID("AB");
  EXPECT_EQ(Saved(shipment.Get()), 1);
  // P1 and P3 were removed before the first save and never reached the table.
  EXPECT_EQ(Query("SELECT Barcode FROM kivrelvo.tblShipProbe"), "P2");
  EXPECT_EQ(shipment->Remove(1), au::S_OK);
  EXPECT_EQ(Query("SELECT count(*) FROM kivrelvo.tblShipProbe"), "0");
}

// A barcode that matches no row and a row of another type give the same answer, S_FALSE with the
// out object left null.
TEST_F(OrderTransactions, UnknownBarcodeOrOtherKindIsNotFound) {
  Exec("INSERT INTO kivrelvo.tblTransaction (NumericID, Barcode, TransactionType) VALUES (40, 'ABC10014', 2)");
  // ABC10014 exists but has type 2, so asking for type 1 fails after the row was read. The quoted
  // text is asked for with type 2 on purpose: if its quotes ended the literal, the OR would match
  // that row and the type check would pass.
  for (const auto& [barcode, type] :
       std::vector<std::pair<std::string, int>>{{"ABB0000Z", 1}, {"ABC10014", 1}, {"x' OR '1'='1", 2}, {"", 2}}) {
    ComPtr<au::IDispatch> object;
    EXPECT_EQ(GetLoadedTransaction<ProbeTrans>(barcode, type, &object), au::S_FALSE) << barcode;
    EXPECT_FALSE(object) << barcode;
  }
  ComPtr<au::IDispatch> plates;
  // The same row is found by its barcode in lower case. It has no plates, and an empty collection
  // is still a successful load.
  EXPECT_EQ(GetLoadedTransaction<PlateTrans>("abc10014", 2, &plates), au::S_OK);
  EXPECT_TRUE(plates);
}

// A plate whose primer id is -1 must survive the reload, and counts set directly in the table must
// survive an update made through the object.
TEST_F(OrderTransactions, PlatesWithoutPrimerReloadAndKeepTheirCounts) {
  Exec("INSERT INTO kivrelvo.tblPCRPrimer (NumericID, Name) VALUES (7, ' Pfu ')");
  ComPtr<IPlateTrans> shipment = Create<IPlateTrans>(kPlateTransProgId);
  ASSERT_TRUE(shipment);
  shipment->put_CompanyID("AB");
  ComPtr<IPlate> bare = Added<IPlate>(shipment.Get());
  bare->put_Barcode("NOPRIMER");
  bare->put_PlateTypeID("384 wells");
  ComPtr<IPlate> primed = Added<IPlate>(shipment.Get());
  primed->put_Barcode("PRIMED");
  primed->put_PCRPrimerID(7);
  primed->put_PlateTypeID("deep");
  ASSERT_EQ(Saved(shipment.Get()), 1);
  // The plate type is stored as the number at the start of its text: '384 wells' gives 384 and
  // 'deep' gives 0. An unset primer is stored as -1, not NULL, while unset counts are NULL.
  EXPECT_EQ(Query("SELECT Barcode, PCRPrimerID, PlateTypeID, UsageCount IS NULL, Quality IS NULL FROM "
                  "kivrelvo.tblShipPlate ORDER BY NumericID"),
            "NOPRIMER|-1|384|t|t\nPRIMED|7|0|t|t");
  // Changed behind the saved objects, so the values 3 and 2 can reach the reloaded plate only
  // through the read.
  Exec("UPDATE kivrelvo.tblShipPlate SET UsageCount = 3, Quality = 2 WHERE Barcode = 'NOPRIMER'");

  std::string barcode;
  shipment->get_Barcode(&barcode);
  ComPtr<au::IDispatch> loaded;
  ASSERT_EQ(GetLoadedTransaction<PlateTrans>(barcode, 2, &loaded), au::S_OK);
  ComPtr<IPlateTrans> again;
  ASSERT_EQ(loaded.As(&again), au::S_OK);
  std::int32_t count = 0;
  again->get_Count(&count);
  ASSERT_EQ(count, 2);
  ComPtr<IPlate> first = ItemAt<IPlate>(again.Get(), Variant(std::int32_t{1}));
  ComPtr<IPlate> second = ItemAt<IPlate>(again.Get(), Variant("primed"));
  std::string name = "x";
  first->get_PCRPrimerName(&name);
  EXPECT_EQ(name, "");
  second->get_PCRPrimerName(&name);
  EXPECT_EQ(name, "Pfu");  // read with the plate, trimmed as every column
  primed->get_PCRPrimerName(&name);
  EXPECT_EQ(name, " Pfu ");  // looked up by itself, as it is stored
  std::int32_t usage = 0, quality = 0;
  first->get_UsageCount(&usage);
  first->get_Quality(&quality);
  EXPECT_EQ(usage, 3);
  EXPECT_EQ(quality, 2);

  // An update of a read plate writes back what it read.
  first->put_Notes("checked");
  std::int32_t written = 0;
  // Writes this one plate on a connection of its own; the shipment's Save is not involved.
  EXPECT_EQ(first->Update(&written), au::S_OK);
  EXPECT_EQ(written, 1);
  EXPECT_EQ(Query("SELECT Notes, UsageCount, Quality FROM kivrelvo.tblShipPlate WHERE Barcode = 'NOPRIMER'"),
            "checked|3|2");
}

// The order, its lines, the pairs and the product are inserted directly, so the test starts from a
// load and not from a save.
TEST_F(OrderTransactions, HybridizationOrderLinesWithAndWithoutProducts) {
  Exec(
      "INSERT INTO kivrelvo.tblShipProbe (NumericID, TransactionID, Barcode, Probe1Name, Probe2Name, Probe1Barcode, "
      "Probe2Barcode, State, Amplification, OpticalDensity) VALUES "
      "(501, 36, 'SHIPA', 'liver', 'kidney', 'PRA1', 'PRA2', 1, 4, 1.5), "
      "(502, 36, 'SHIPB', 'heart', 'lung', 'PRB1', 'PRB2', 1, 0, NULL);"
      "INSERT INTO kivrelvo.tblProduct (NumericID, Name, InternalName, CompanyID) VALUES "
      "(9, 'Human 10K', 'H10K', 'AB');"
      "INSERT INTO kivrelvo.tblTransaction (NumericID, Barcode, TransactionType, State) VALUES "
      "(37, 'ABD10011', 11, 1);"
      "INSERT INTO kivrelvo.tblOrderHyb (NumericID, TransactionID, Probe1ID, Probe2ID, TargetProductID, "
      "CustomBatchBarcode, State, KIVBarcode) VALUES (1, 37, 501, 502, 9, 'LINE1', 1, NULL), "
      "(2, 37, 501, -1, 77, 'LINE2', 1, NULL)");
  ComPtr<au::IDispatch> loaded;
  ASSERT_EQ(GetLoadedTransaction<HybTrans>("ABD10011", 11, &loaded), au::S_OK);
  ComPtr<IHybTrans> order;
  ASSERT_EQ(loaded.As(&order), au::S_OK);
  std::int32_t count = 0;
  order->get_Count(&count);
  ASSERT_EQ(count, 2);

  struct Expected {
    const char* line;
    const char* probe1Name;
    const char* probe2Name;
    const char* probe2AR;
    const char* kivType;
    const char* company;
  };
  // The second pair of a line supplies its own second probe: LINE1 refers to pair 502 and shows
  // 'lung' and 'PRB2', not 'heart' and 'PRB1'.
  const Expected expected[] = {
      {"LINE1", "liver", "lung", "PRB2", "H10K", "AB"},
      {"LINE2", "liver", "", "", "", ""},  // no second pair, no product row
  };
  for (const Expected& e : expected) {
    // A line's text key is its CustomBatchBarcode.
    ComPtr<IHybOrder> line = ItemAt<IHybOrder>(order.Get(), Variant(e.line));
    ASSERT_TRUE(line) << e.line;
    for (const auto& [member, value] : std::vector<std::pair<const char*, const char*>>{{"Probe1Name", e.probe1Name},
                                                                                        {"Probe2Name", e.probe2Name},
                                                                                        {"Probe2ARBarcode", e.probe2AR},
                                                                                        {"KivType", e.kivType},
                                                                                        {"CompanyID", e.company}}) {
      Variant v;
      EXPECT_EQ(au::GetProperty(line.Get(), member, &v), au::S_OK);
      EXPECT_EQ(v.ToString(), value) << e.line << " " << member;
    }
  }

  // A changed product id is looked up by itself, which shows the product's
  // name rather than its internal name.
  ComPtr<IHybOrder> second = ItemAt<IHybOrder>(order.Get(), Variant(std::int32_t{2}));
  second->put_TargetProductID(9);
  std::string kivType;
  second->get_KivType(&kivType);
  EXPECT_EQ(kivType, "Human 10K");

  // A pair of a line keeps its stored amplification and density when updated.
  Variant pair;
  ComPtr<IHybOrder> first = ItemAt<IHybOrder>(order.Get(), Variant(std::int32_t{1}));
  ASSERT_EQ(first->GetProbe1(&pair), au::S_OK);
  ComPtr<IProbe> probe;
  ASSERT_EQ(pair.ToDispatch().As(&probe), au::S_OK);
  probe->put_State(3);
  std::int32_t written = 0;
  EXPECT_EQ(probe->Update(&written), au::S_OK);
  EXPECT_EQ(written, 1);
  // The update wrote the new state and left 4 and 1.5 as they were inserted.
  EXPECT_EQ(Query("SELECT State, Amplification, OpticalDensity FROM kivrelvo.tblShipProbe WHERE NumericID = 501"),
            "3|4|1.5");
  Variant untouched(std::int32_t{5});
  // An id without a row is accepted by the put; the miss shows when the pair is asked for, and the
  // caller's variant then keeps its 5.
  second->put_Probe2ID(999);
  EXPECT_EQ(second->GetProbe2(&untouched), au::S_FALSE);
  EXPECT_EQ(untouched.ToInt32(), 5);

  // Received: the lines and the order are written in one save.
  first->put_KIVBarcode("KV0001");
  first->put_State(2);
  order->put_State(3);
  order->put_DateReceived("12/1/2026 14:30");
  EXPECT_EQ(Saved(order.Get()), 1);
  EXPECT_EQ(Query("SELECT State, DateReceived, Tag FROM kivrelvo.tblTransaction WHERE NumericID = 37"),
            "3|2026-12-01 14:30:00|1");
  EXPECT_EQ(Query("SELECT NumericID, State, KIVBarcode, TargetProductID, Probe2ID FROM kivrelvo.tblOrderHyb "
                  "ORDER BY NumericID"),
            "1|2|KV0001|9|502\n2|1||9|999");
}

}  // namespace
}  // namespace stovrel
