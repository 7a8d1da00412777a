// The manager "Brontel.Relvo.1" as the receiving library and the dialog
// library call it, late-bound, against the order-service schema.

#include <latch>
#include <set>
#include <thread>

#include "orders/tests/manager/Fixture.h"

namespace stovrel::testing {
namespace {

// Drives the manager mostly by late-bound calls, and through its interface where a test looks at
// the out parameters themselves, against real tables. Tests that need rows insert them with fixed
// ids by Exec; then the manager is called, and the HRESULT, the out values and the tables read
// back as text by Query are compared. Reserve makes the reservation call that the two label tests
// share and returns the first number of the run, with the HRESULT on request. The expected numbers
// assume that no earlier rows exist for the same ids and customers.
std::int32_t Reserve(au::IDispatch* relvo, std::int32_t count, const std::string& customer, au::HRESULT* hr = nullptr) {
  Variant start;
  const au::HRESULT result =
      au::CallMethod(relvo, "ReserveShipmentLabels", {Variant(count), Variant(customer)}, &start);
  if (hr) *hr = result;
  return start.ToInt32();
}

// MaxLabel is the last number handed out to a customer, so a run starts at MaxLabel + 1 and moves
// it on by the count: 5 labels are 1 to 5, the next 3 are 6 to 8.
TEST_F(ManagerTest, ShippingLabelsAreReservedInConsecutiveRuns) {
  EXPECT_EQ(Reserve(Late(), 5, "AB"), 1);
  EXPECT_EQ(Query("SELECT MaxLabel FROM kivrelvo.tblLabels WHERE BrontelID = 'AB'"), "5");
  EXPECT_EQ(Reserve(Late(), 3, "AB"), 6);
  EXPECT_EQ(Query("SELECT MaxLabel FROM kivrelvo.tblLabels WHERE BrontelID = 'AB'"), "8");
  // Nothing asked, nothing touched; another customer counts on its own.
  au::HRESULT hr = au::E_FAIL;
  // hr was set to E_FAIL, so the S_OK must come from this call. A count of 0 succeeds without
  // creating a row for the customer.
  Reserve(Late(), 0, "CD", &hr);
  EXPECT_EQ(hr, au::S_OK);
  EXPECT_EQ(Query("SELECT count(*) FROM kivrelvo.tblLabels WHERE BrontelID = 'CD'"), "0");
  // The apostrophe would end the SQL literal if it were not doubled; a start of 1 shows that the
  // id arrived as plain text.
  EXPECT_EQ(Reserve(Late(), 2, "C'"), 1);
  // The labels are made from the numbers.
  Variant barcode;
  ASSERT_EQ(
      au::CallMethod(Late(), "GenerateBarcode", {Variant(std::int32_t{35}), Variant("A"), Variant("AB")}, &barcode),
      au::S_OK);
  // The expected text comes from the shared builder, so this checks that the late-bound call hands
  // on number, type and company in the right order.
  EXPECT_EQ(barcode.ToString(), MakeBarcode(35, "A", "AB"));
  // A customer id too long for its column is a failed reservation.
  Reserve(Late(), 2, "TOOLONG", &hr);
  // S_FALSE is a success code in COM, so a caller that tests only for failure codes would take
  // this for a reservation; compare with S_OK.
  EXPECT_EQ(hr, au::S_FALSE);
}

// The first reservation is the hard case for two connections: the customer has no row yet, so
// there is none to lock, and both could find nothing and start at 1.
TEST_F(ManagerTest, TwoFirstReservationsAtOnceNeverShareANumber) {
  constexpr int kCustomers = 8;
  struct Run {
    std::int32_t start = 0;
    au::HRESULT hr = au::E_FAIL;
  };
  // Two slots per customer, at 2 * c + which: customer 3 uses 6 and 7. The vector has its full
  // size before the threads start and they write to different slots, so no lock is needed.
  std::vector<Run> runs(2 * kCustomers);
  // Holds both threads until each has its object, so that creation time does not pull the first
  // reservations apart.
  std::latch ready(2);
  auto reserve = [&](int which) {
    ComPtr<au::IDispatch> relvo;  // one object and connection per thread
    ASSERT_EQ(au::CreateObject(kRelvoProgId, &relvo), au::S_OK);
    ready.arrive_and_wait();
    for (int c = 0; c < kCustomers; ++c) {
      Run& run = runs[static_cast<size_t>(2 * c + which)];
      run.start = Reserve(relvo.Get(), 5, "Q" + std::to_string(c), &run.hr);
    }
  };
  std::thread first(reserve, 0), second(reserve, 1);
  // Both joins must come before runs is read: they end the writes and make them visible here.
  first.join();
  second.join();
  for (int c = 0; c < kCustomers; ++c) {
    const Run& a = runs[static_cast<size_t>(2 * c)];
    const Run& b = runs[static_cast<size_t>(2 * c + 1)];
    EXPECT_EQ(a.hr, au::S_OK);
    EXPECT_EQ(b.hr, au::S_OK);
    // Either thread may win, so the starts are compared as a set. Had both got 1, the set would
    // shrink to one element and differ from {1, 6}.
    EXPECT_EQ(std::set<std::int32_t>({a.start, b.start}), std::set<std::int32_t>({1, 6})) << c;
    // Two runs of 5 must add up to 10; a 5 here would mean that one update overwrote the other.
    EXPECT_EQ(Query("SELECT MaxLabel FROM kivrelvo.tblLabels WHERE BrontelID = 'Q" + std::to_string(c) + "'"), "10");
  }
}

// One AddLinkInfo call stores a link as two rows, one from each end, so that a lookup can start
// from either barcode. DeleteLinkInfo has to remove both.
TEST_F(ManagerTest, LinksAreWrittenFollowedAndDeletedInBothDirections) {
  Exec(
      "INSERT INTO kivrelvo.tblTransaction (NumericID, Barcode, TransactionType) VALUES (40, 'ABC10014', 2), "
      "(41, 'ABD20015', 11), (42, 'AB''D3', 11)");
  Variant ok;
  ASSERT_EQ(au::CallMethod(Late(), "AddLinkInfo",
                           {Variant(std::int32_t{40}), Variant(std::int32_t{41}), Variant(std::int32_t{11}),
                            Variant(std::int32_t{2})},
                           &ok),
            au::S_OK);
  EXPECT_EQ(ok.ToInt32(), 1);
  // Each row carries the type of the transaction it points to: 40 to 41 has 11, the type of 41,
  // and the way back has 2, the type of 40.
  EXPECT_EQ(Query("SELECT string_agg(Tag || ':' || TransactionID || '>' || TransactionLink || ':' || TransactionType, "
                  "',' ORDER BY TransactionID) FROM kivrelvo.tblTransactionLink"),
            "1:40>41:11,1:41>40:2");

  struct Case {
    const char* barcode;
    std::int32_t type;
    au::HRESULT hr;
    const char* linked;
  };
  // The type asked for is that of the linked transaction, not of the barcode given. ABC10014 is
  // itself of type 2 and links to an 11, so asking it for 2 finds nothing. AB'D3 exists but has no
  // link.
  const Case cases[] = {
      {"ABC10014", 11, au::S_OK, "ABD20015"}, {"abd20015", 2, au::S_OK, "ABC10014"}, {"ABC10014", 2, au::S_FALSE, ""},
      {"ABC10014", 0, au::S_FALSE, ""},       {"AB'D3", 11, au::S_FALSE, ""},
  };
  for (const Case& c : cases) {
    // Preset so that the empty text expected after a failed lookup must have been written by the
    // method.
    std::string linked = "untouched";
    EXPECT_EQ(Relvo()->GetLinkedTransactionBarcode(c.barcode, c.type, &linked), c.hr) << c.barcode;
    EXPECT_EQ(linked, c.linked) << c.barcode;
  }
  std::string untouched = "untouched";
  // An empty barcode is turned away earlier than an unknown one: the result is S_FALSE too, but
  // the out text keeps its old value.
  EXPECT_EQ(Relvo()->GetLinkedTransactionBarcode("", 11, &untouched), au::S_FALSE);
  EXPECT_EQ(untouched, "untouched");

  // A row with a 0 id is no link: nothing is written.
  std::int32_t success = -1;
  EXPECT_EQ(Relvo()->AddLinkInfo(40, 0, 11, 2, &success), au::S_FALSE);
  EXPECT_EQ(success, 0);
  // The link was added from 40 and is deleted from 41, with ids and types both swapped. The count
  // of 0 below shows that this takes away both rows.
  EXPECT_EQ(Relvo()->DeleteLinkInfo(41, 40, 2, 11, &success), au::S_OK);
  EXPECT_EQ(success, 1);
  EXPECT_EQ(Query("SELECT count(*) FROM kivrelvo.tblTransactionLink"), "0");
}

// A given inventory id decides alone; otherwise reference, quality and the control flag select the
// plate. Either way the plate's transaction must belong to the customer.
TEST_F(ManagerTest, FindPlateSearchesTheCustomersOwnInventory) {
  // Transaction 50 has the lower id but the later creation date, so the cases can tell ordering by
  // id from ordering by date. The blanks around ' first ' show that the name is trimmed on its way
  // out.
  Exec(
      "INSERT INTO kivrelvo.tblTransaction (NumericID, Barcode, TransactionType, CompanyID, DateReceived, DateCreated) "
      "VALUES (50, 'ABC0001E', 2, 'AB', '2001-03-05 09:07:44', '2001-03-01'), "
      "(51, 'ABC0001F', 2, 'AB', NULL, '2001-02-01'), (52, 'CDC0001G', 2, 'CD', NULL, '2000-01-01');"
      "INSERT INTO kivrelvo.tblShipPlate (NumericID, TransactionID, Barcode, ReferenceID, Quality, Name, NumWells, "
      "PlateTypeID, UsageCount, PCRPrimerID, PlateBarcode, Notes) VALUES "
      "(1, 50, 'INV1', 'R7', 2, ' first ', 96, 3, 4, 9, 'PB1', 'n'), (2, 51, 'INV2', 'R7', NULL, 'second', 384, 1, "
      "NULL, -1, NULL, NULL), (3, 51, 'INV3', 'R7', 5, 'third', 96, 1, 0, -1, NULL, NULL), "
      "(4, 50, 'INV4', 'mx12-b', 0, 'control', 96, 1, 0, -1, NULL, NULL), "
      "(5, 52, 'INV5', 'R8', 0, 'other customer', 96, 1, 0, -1, NULL, NULL)");
  struct Case {
    const char* customer;
    const char* reference;
    std::int16_t quality;
    const char* inventory;
    std::int16_t control;
    au::HRESULT hr;
    const char* name;  // of the plate found
  };
  // Quality 0 does not filter: plate 1 has quality 2 and is still found for R7. With 5, plate 1
  // drops out, plates 2 (NULL) and 3 (5) remain, and the lower plate id wins.
  const Case cases[] = {
      {"AB", "", 0, "INV1", 0, au::S_OK, "first"},
      {"AB", "nothing", 9, "inv3", 1, au::S_OK, "third"},  // the inventory id alone decides
      {"AB", "R7", 0, "", 0, au::S_OK, "first"},           // the oldest shipment (lowest id) first
      {"AB", "R7", 2, "", 0, au::S_OK, "first"},
      {"AB", "R7", 5, "", 0, au::S_OK, "second"},  // quality 5, NULL or 0; then by plate id
      {"AB", "R7", 3, "", 0, au::S_OK, "second"},
      {"AB", "X12", 0, "", 1, au::S_OK, "control"},  // begins with M and the id, in any case
      {"AB", "X12", 0, "", 0, au::S_FALSE, nullptr},
      {"AB", "", 0, "INV5", 0, au::S_FALSE, nullptr},  // another customer's plate
      {"CD", "R8", 0, "", 0, au::S_OK, "other customer"},
      {"", "R7", 0, "", 0, au::S_FALSE, nullptr},
      {"AB", "", 0, "", 0, au::S_FALSE, nullptr},
      {"AB", "R7' OR '1'='1", 0, "", 0, au::S_FALSE, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<Variant> args{Variant(c.customer), Variant(c.reference), Variant(c.quality), Variant(c.inventory),
                              Variant(c.control)};
    Variant plate;
    EXPECT_EQ(au::CallMethod(Late(), "FindPlate", args, &plate), c.hr) << c.reference << c.inventory;
    // A null name marks a search that must find nothing. The result then holds no object, so the
    // row ends before the interface is asked for.
    if (!c.name) {
      EXPECT_FALSE(plate.ToDispatch()) << c.reference << c.inventory;
      continue;
    }
    ComPtr<IPlate> found = As<IPlate>(plate);
    ASSERT_TRUE(found);
    std::string name;
    found->get_Name(&name);
    EXPECT_EQ(name, c.name) << c.reference << c.inventory;
  }
  // Every field of the first plate, the receive date as a date.
  au::IDispatch* raw = nullptr;
  ASSERT_EQ(Relvo()->FindPlate("AB", "", 0, "INV1", 0, &raw), au::S_OK);
  ComPtr<IPlate> plate = ComPtr<IPlate>();
  // By the COM rule the out pointer comes with a reference the caller must release. The temporary
  // takes it over, while plate gets its own through As.
  ComPtr<au::IDispatch>::Adopt(raw).As(&plate);
  std::int32_t n = 0;
  std::string text;
  plate->get_ID(&n);
  EXPECT_EQ(n, 1);
  plate->get_Quality(&n);
  EXPECT_EQ(n, 2);
  plate->get_UsageCount(&n);
  EXPECT_EQ(n, 4);
  plate->get_PCRPrimerID(&n);
  EXPECT_EQ(n, 9);
  plate->get_NumWells(&n);
  EXPECT_EQ(n, 96);
  plate->get_RecvDate(&text);
  // The column holds 2001-03-05 09:07:44; the time is dropped, and month and day have no leading
  // zeros.
  EXPECT_EQ(text, "3/5/2001");
  plate->get_Barcode2(&text);
  EXPECT_EQ(text, "PB1");
  plate->get_PlateTypeID(&text);
  EXPECT_EQ(text, "3");
  // An existing row with no pending change: an update writes nothing.
  std::int32_t written = 0;
  // The row is changed behind the loaded object, which still holds the old note 'n'. Had Update
  // written its loaded fields back, 'changed' would be lost.
  Exec("UPDATE kivrelvo.tblShipPlate SET Notes = 'changed' WHERE NumericID = 1");
  EXPECT_EQ(plate->Update(&written), au::S_OK);
  // The out value tells success, not the number of rows: it is 1 although nothing was written.
  EXPECT_EQ(written, 1);
  EXPECT_EQ(Query("SELECT Notes FROM kivrelvo.tblShipPlate WHERE NumericID = 1"), "changed");
}

TEST_F(ManagerTest, TransactionTypesAndTheGettersOfEachKind) {
  // The third character decides, and its case matters: 'C' gives 2 but 'c' gives 0. Texts too
  // short to have one give 0 as well, and the call still returns S_OK.
  const std::pair<const char*, std::int16_t> types[] = {
      {"ABB1", 1},  {"ABC1", 2}, {"ABG1", 3}, {"ABF1", 10}, {"ABD1", 11},
      {"ABE1", 12}, {"ABc1", 0}, {"ABZ1", 0}, {"AB", 0},    {"", 0},
  };
  for (const auto& [barcode, type] : types) {
    Variant v;
    EXPECT_EQ(au::CallMethod(Late(), "GetTransactionType", {Variant(barcode)}, &v), au::S_OK);
    EXPECT_EQ(v.ToInt32(), type) << barcode;
  }

  Exec(
      "INSERT INTO kivrelvo.tblTransaction (NumericID, Barcode, TransactionType) VALUES (40, 'ABB00014', 1), "
      "(41, 'ABC00015', 2), (42, 'ABG00016', 3), (43, 'ABF00017', 10), (44, 'ABD00018', 11)");
  struct Case {
    const char* method;
    const char* barcode;
    au::HRESULT hr;
    bool emptied;  // the VARIANT on S_FALSE
  };
  // The getters differ when they find nothing: those for probe and biomaterial clear the caller's
  // VARIANT, the other three leave it as passed. Clients can see this difference, so it is fixed
  // here for each getter.
  const Case cases[] = {
      {"GetProbeTransaction", "ABB00014", au::S_OK, false},
      {"GetProbeTransaction", "ABC00015", au::S_FALSE, true},
      {"GetPlateTransaction", "ABC00015", au::S_OK, false},
      {"GetPlateTransaction", "ABB00014", au::S_FALSE, false},
      {"GetHybTransaction", "ABD00018", au::S_OK, false},
      {"GetHybTransaction", "NOSUCH", au::S_FALSE, false},
      {"GetBioMaterialTransaction", "ABG00016", au::S_OK, false},
      {"GetBioMaterialTransaction", "ABC00015", au::S_FALSE, true},
      {"GetExpressionTransaction", "ABF00017", au::S_OK, false},
      {"GetExpressionTransaction", "ABC00015", au::S_FALSE, false},
  };
  for (const Case& c : cases) {
    // Starts as a text, so that afterwards VT_BSTR means left alone and VT_EMPTY means cleared.
    Variant result("as passed");
    EXPECT_EQ(au::CallMethod(Late(), c.method, {Variant(c.barcode)}, &result), c.hr) << c.method << c.barcode;
    if (c.hr == au::S_OK) {
      ASSERT_EQ(result.Type(), au::VT_DISPATCH) << c.method;
      Variant id;
      EXPECT_EQ(au::GetProperty(result.ToDispatch().Get(), "ID", &id), au::S_OK);
      // The inserted ids begin at 40 and a new object has ID 0, so this shows that a stored row
      // was loaded.
      EXPECT_GE(id.ToInt32(), 40);
    } else {
      EXPECT_EQ(result.Type(), c.emptied ? au::VT_EMPTY : au::VT_BSTR) << c.method << c.barcode;
    }
  }

  // Creators: new objects of their kind.
  const std::pair<const char*, std::int32_t> creators[] = {
      {"CreateProbeTransaction", 1},       {"CreatePlateTransaction", 2},       {"CreateHybTransaction", 11},
      {"CreateExpressionTransaction", 10}, {"CreateBioMaterialTransaction", 3},
  };
  // The types match those GetTransactionType derives from a barcode. ID 0 marks an object that has
  // no row yet.
  for (const auto& [method, type] : creators) {
    Variant made, v;
    ASSERT_EQ(au::CallMethod(Late(), method, {}, &made), au::S_OK) << method;
    ASSERT_EQ(made.Type(), au::VT_DISPATCH) << method;
    au::GetProperty(made.ToDispatch().Get(), "TransactionType", &v);
    EXPECT_EQ(v.ToInt32(), type) << method;
    au::GetProperty(made.ToDispatch().Get(), "ID", &v);
    EXPECT_EQ(v.ToInt32(), 0) << method;
  }
  Variant query;
  EXPECT_EQ(au::CallMethod(Late(), "GetExpressionQuery", {}, &query), au::S_OK);
  EXPECT_TRUE(As<IExpressionQuery>(query));
  EXPECT_EQ(au::CallMethod(Late(), "GenerateSubscriptionOrders"), au::S_OK);
}

}  // namespace
}  // namespace stovrel::testing
