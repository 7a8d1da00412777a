// Bio-material shipments, expression orders, PCR primers and the statement
// object, made through the manager and saved against the order-service
// schema with both order-service data sources on the one database.

#include <chrono>

#include "orders/tests/manager/Fixture.h"

namespace stovrel::testing {
namespace {

// Adds an item by name, as a late-bound client would, and returns its typed interface. The
// collection keeps the same item, so what a test sets through the returned pointer is what the
// collection's next Save writes.
template <class I>
ComPtr<I> Added(au::IDispatch* collection) {
  Variant item;
  EXPECT_EQ(au::CallMethod(collection, "Add", {}, &item), au::S_OK);
  return As<I>(item);
}

// Save answers S_OK even when nothing could be stored. The outcome is in the returned value, 1 for
// saved and 0 for failed, so tests must compare that value.
std::int32_t SavedLate(au::IDispatch* object) {
  Variant saved;
  EXPECT_EQ(au::CallMethod(object, "Save", {}, &saved), au::S_OK);
  return saved.ToInt32();
}

ComPtr<IBioMaterialTrans> NewShipment(IRelvo* relvo, const std::vector<std::string>& barcodes) {
  au::IDispatch* raw = nullptr;
  EXPECT_EQ(relvo->CreateBioMaterialTransaction(&raw), au::S_OK);
  ComPtr<IBioMaterialTrans> shipment;
  ComPtr<au::IDispatch>::Adopt(raw).As(&shipment);
  shipment->put_CompanyID("AB");
  for (const std::string& barcode : barcodes) {
    ComPtr<IBioMaterial> item = Added<IBioMaterial>(shipment.Get());
    item->put_Barcode(barcode);
    // The outer blanks must be gone from the stored row, and the apostrophe must reach it
    // unharmed.
    item->put_Name(" Bob's cells ");
    item->put_Amount("2 ml");
    // BM1 gets an empty source and BM2 one of blanks only; both are expected as NULL in the table.
    // Any other barcode gets "SRC", which is stored as it is.
    item->put_BioSourceID(barcode == "BM2" ? "   " : (barcode == "BM1" ? "" : "SRC"));
  }
  return shipment;
}

TEST_F(ManagerTest, NewBioMaterialShipmentSavesWithItsItemsWithoutWaitingOnItself) {
  ComPtr<IBioMaterialTrans> shipment = NewShipment(Relvo(), {"BM1", "BM2", "BM3"});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SavedLate(shipment.Get()), 1);
  // Catches a save whose item inserts wait for a lock held by the shipment's own transaction,
  // provided that the wait ends at all. Four rows need nowhere near ten seconds, even on a slow
  // machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  std::string barcode;
  shipment->get_Barcode(&barcode);
  // The counter starts at 35, so this shipment is number 36; "AB" is the company set in
  // NewShipment.
  EXPECT_EQ(barcode, MakeBarcode(36, "G", "AB"));
  EXPECT_EQ(Query("SELECT NumericID, TransactionType FROM kivrelvo.tblTransaction"), "36|3");
  // The coalesce is needed because || with a NULL gives NULL and string_agg skips it, so BM1 and
  // BM2 would drop out of the list. The first entry reads: item 1 of transaction 36, no source,
  // State 1, Tag 1.
  EXPECT_EQ(Query("SELECT string_agg(NumericID || ':' || TransactionID || ':' || Barcode || ':' || Name || ':' || "
                  "coalesce(BioSourceID, 'NULL') || ':' || State || ':' || Tag, ',' ORDER BY NumericID) FROM "
                  "kivrelvo.tblBioMaterial"),
            "1:36:BM1:Bob's cells:NULL:1:1,2:36:BM2:Bob's cells:NULL:1:1,3:36:BM3:Bob's cells:SRC:1:1");

  // Read back through the manager: items by barcode in any case, Tag not read.
  Variant loaded;
  ASSERT_EQ(Relvo()->GetBioMaterialTransaction(barcode, &loaded), au::S_OK);
  ComPtr<IBioMaterialTrans> again = As<IBioMaterialTrans>(loaded);
  ASSERT_TRUE(again);
  au::IDispatch* raw = nullptr;
  ASSERT_EQ(again->Item(Variant("bm3"), &raw), au::S_OK);
  ComPtr<IBioMaterial> third;
  ComPtr<au::IDispatch>::Adopt(raw).As(&third);
  // The starting values differ from the expected ones, so a getter that leaves its argument alone
  // is noticed. Tag is expected as 0 although the stored row holds 1.
  std::int32_t tag = -1, id = 0, isNew = -1;
  third->get_Tag(&tag);
  third->get_ID(&id);
  third->get_IsNew(&isNew);
  EXPECT_EQ(tag, 0);
  EXPECT_EQ(id, 3);
  EXPECT_EQ(isNew, 0);
  // An item's own save of an unchanged row writes nothing; a changed one is
  // updated; Remove deletes the row and reports it gone.
  std::int32_t ok = -1;
  EXPECT_EQ(third->Save(&ok), au::S_OK);
  EXPECT_EQ(ok, 1);
  third->put_Notes("it's noted");
  EXPECT_EQ(third->Update(&ok), au::S_OK);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(Query("SELECT Notes FROM kivrelvo.tblBioMaterial WHERE NumericID = 3"), "it's noted");
  // The item is third in the shipment and its id is 3 as well, so this call does not show which of
  // the two the number means.
  EXPECT_EQ(again->Remove(3), au::S_OK);
  EXPECT_EQ(Query("SELECT count(*) FROM kivrelvo.tblBioMaterial"), "2");
  // The item is gone by now, and the second call says so with S_FALSE. That is a success code, so
  // a check for failure alone would not tell the two calls apart.
  EXPECT_EQ(again->Remove(3), au::S_FALSE);
  ComPtr<IBioMaterial> never = Create<IBioMaterial>(kBioMaterialProgId);
  EXPECT_EQ(never->Remove(), au::S_FALSE);  // never stored: gone
}

TEST_F(ManagerTest, AFailingBioMaterialLeavesNoRowsAndSavesAfreshWhenMended) {
  // The third barcode, 16 characters long, is the one that makes the save fail. The first two
  // items are valid, which shows that good rows do not survive next to a bad one.
  ComPtr<IBioMaterialTrans> shipment = NewShipment(Relvo(), {"BM1", "BM2", "BARCODE-TOO-LONG"});
  EXPECT_EQ(SavedLate(shipment.Get()), 0);
  EXPECT_EQ(Query("SELECT (SELECT count(*) FROM kivrelvo.tblTransaction) + (SELECT count(*) FROM "
                  "kivrelvo.tblBioMaterial)"),
            "0");
  // The numbers are given back together with the rows. A counter left at 36 or 2 would mean that
  // it was raised outside the transaction that was undone.
  EXPECT_EQ(Query("SELECT NumTransactions, NumBioMaterials FROM kivrelvo.tblMaxValues"), "35|0");
  au::IDispatch* raw = nullptr;
  // No item has an id after the failed save, so 3 can only be a position, counted from 1.
  ASSERT_EQ(shipment->Item(Variant(std::int32_t{3}), &raw), au::S_OK);
  ComPtr<IBioMaterial> last;
  ComPtr<au::IDispatch>::Adopt(raw).As(&last);
  std::int32_t id = 0;
  last->get_ID(&id);
  EXPECT_EQ(id, -1);
  last->put_Barcode("BM3");
  // The same objects are saved again with only the barcode changed. BM1 and BM2 must be inserted
  // once more; had the failed attempt marked them as stored, their rows would be missing here.
  EXPECT_EQ(SavedLate(shipment.Get()), 1);
  EXPECT_EQ(Query("SELECT string_agg(NumericID || ':' || Barcode, ',' ORDER BY NumericID) FROM "
                  "kivrelvo.tblBioMaterial"),
            "1:BM1,2:BM2,3:BM3");
}

TEST_F(ManagerTest, ExpressionOrderIsSavedWithItsNodesAndReadBack) {
  Variant made;
  ASSERT_EQ(au::CallMethod(Late(), "CreateExpressionTransaction", {}, &made), au::S_OK);
  ComPtr<IExpressionTrans> order = As<IExpressionTrans>(made);
  ASSERT_TRUE(order);
  order->put_CompanyID("AB");
  order->put_Description("Liver, all of it");
  // Set by name, while the neighbouring properties go through the typed interface; both ways must
  // reach the same order.
  ASSERT_EQ(au::PutProperty(order.Get(), "ExportType", Variant(std::int32_t{4})), au::S_OK);
  order->put_Database("Cust01");
  order->put_ReleaseID(2);
  for (const char* label : {"A.1", "B.it's"}) {
    ComPtr<IExpressionNode> node = Added<IExpressionNode>(order.Get());
    node->put_FullNodeLabel(label);
    // Drops the tree letter and the dot: "A.1" becomes "1" and "B.it's" becomes "it's".
    node->put_NodeLabel(std::string(label).substr(2));
    node->put_Barcode(std::string(label) == "A.1" ? "NA001" : "NB0001");  // five characters are no barcode
  }
  EXPECT_EQ(SavedLate(order.Get()), 1);
  std::int32_t tag = 0, orderId = 0;
  order->get_Tag(&tag);
  order->get_TransactionID(&orderId);
  EXPECT_EQ(tag, 1);
  EXPECT_EQ(orderId, 36);
  // Instance and Tag are not set by the test, so the closing 0 and 1 come from the order itself.
  EXPECT_EQ(Query("SELECT TransactionID, Description, ExportType, DatabaseName, ReleaseID, Instance, Tag FROM "
                  "kivrelvo.tblExpressionOrder"),
            "36|Liver, all of it|4|Cust01|2|0|1");
  EXPECT_EQ(Query("SELECT string_agg(NumericID || ':' || TransactionID || ':' || coalesce(Barcode, 'NULL') || ':' || "
                  "NodeLabel || ':' || FullNodeLabel || ':' || Tag, ',' ORDER BY NumericID) FROM "
                  "kivrelvo.tblExpressionNode"),
            "1:36:NULL:1:A.1:1,2:36:NB0001:it's:B.it's:1");

  std::string barcode;
  order->get_Barcode(&barcode);
  // Starts as a string, so the conversion below succeeds only if the call has really put an object
  // in its place.
  Variant loaded("as passed");
  ASSERT_EQ(au::CallMethod(Late(), "GetExpressionTransaction", {Variant(barcode)}, &loaded), au::S_OK);
  ComPtr<IExpressionTrans> again = As<IExpressionTrans>(loaded);
  std::string text;
  again->get_Description(&text);
  EXPECT_EQ(text, "Liver, all of it");
  // Nodes by label in any case, or by a number passed by reference.
  au::IDispatch* raw = nullptr;
  ASSERT_EQ(again->Item(Variant("b.IT'S"), &raw), au::S_OK);
  // Only the finding matters here. The adopted pointer is dropped at once, which releases the
  // reference before raw is used again.
  ComPtr<au::IDispatch>::Adopt(raw);
  const Variant two = Variant::FromRaw(au::VT_I4 | au::VT_BYREF, Variant(std::int32_t{2}).Raw());
  ASSERT_EQ(again->Item(two, &raw), au::S_OK);
  ComPtr<IExpressionNode> second;
  ComPtr<au::IDispatch>::Adopt(raw).As(&second);
  second->get_FullNodeLabel(&text);
  EXPECT_EQ(text, "B.it's");
  // A double is not taken as a position, even when it is a whole number that would be in range.
  EXPECT_EQ(again->Item(Variant(2.0), &raw), au::S_FALSE);
  // A changed node and order row are updated; unchanged ones are not.
  second->put_NodeLabel("renamed");
  again->put_ExportType(5);
  // One Save on the order covers both changes, the node's label and the order's own ExportType.
  EXPECT_EQ(SavedLate(again.Get()), 1);
  EXPECT_EQ(Query("SELECT NodeLabel FROM kivrelvo.tblExpressionNode WHERE NumericID = 2"), "renamed");
  EXPECT_EQ(Query("SELECT ExportType FROM kivrelvo.tblExpressionOrder"), "5");
}

TEST_F(ManagerTest, AFailedExpressionOrderLeavesNothingAndInsertsItsRowAgain) {
  Variant made;
  ASSERT_EQ(Relvo()->CreateExpressionTransaction(&made), au::S_OK);
  ComPtr<IExpressionTrans> order = As<IExpressionTrans>(made);
  order->put_CompanyID("AB");
  Added<IExpressionNode>(order.Get())->put_FullNodeLabel("A.1");
  ComPtr<IExpressionNode> bad = Added<IExpressionNode>(order.Get());
  // At 300 characters this label makes the save fail, while the node before it is valid.
  bad->put_FullNodeLabel(std::string(300, 'x'));
  EXPECT_EQ(SavedLate(order.Get()), 0);
  EXPECT_EQ(Query("SELECT (SELECT count(*) FROM kivrelvo.tblTransaction) + (SELECT count(*) FROM "
                  "kivrelvo.tblExpressionOrder) + (SELECT count(*) FROM kivrelvo.tblExpressionNode)"),
            "0");
  EXPECT_EQ(Query("SELECT NumTransactions, NumExpressionNodes FROM kivrelvo.tblMaxValues"), "35|0");
  // Meanwhile another client stores its order under the rolled-back id.
  Exec("INSERT INTO kivrelvo.tblExpressionOrder (TransactionID, Description) VALUES (36, 'someone else')");
  // Moves the counter to the other client's number, so the next one given out is 37. An order that
  // still counted itself as stored under 36 would update that client's row instead of inserting
  // its own.
  Exec("UPDATE kivrelvo.tblMaxValues SET NumTransactions = 36");
  bad->put_FullNodeLabel("A.2");
  EXPECT_EQ(SavedLate(order.Get()), 1);
  EXPECT_EQ(Query("SELECT string_agg(TransactionID || ':' || coalesce(Description, ''), ',' ORDER BY TransactionID) "
                  "FROM kivrelvo.tblExpressionOrder"),
            "36:someone else,37:");
  // Both nodes carry the new number; neither keeps the 36 of the failed attempt.
  EXPECT_EQ(Query("SELECT count(*) FROM kivrelvo.tblExpressionNode WHERE TransactionID = 37"), "2");
}

TEST_F(ManagerTest, PrimersAreFoundByUserCompanyAndGlobalAndSavedTogether) {
  // User 7 belongs to company A' (the quote is doubled for SQL) and user 8 to CD. Primers 2 and 3
  // are both user 8's, but 3 has Type 2: it is expected from the global look-up and not from the
  // one for CD.
  Exec(
      "INSERT INTO kivrelvo.tblPeople (NumericID, CompanyID) VALUES (7, 'A'''), (8, 'CD');"
      "INSERT INTO kivrelvo.tblPCRPrimer (NumericID, Name, UserID, Primer1Name, Type, State, Tag) VALUES "
      "(1, ' Forward ', 7, 'p1', 0, 1, 5), (2, 'Other', 8, 'p2', 0, 1, 1), (3, 'Global', 8, 'g', 2, 1, 1)");
  struct Case {
    const char* method;
    Variant arg;
    au::HRESULT hr;
    // Null marks a call that must answer S_FALSE and leave the caller's variant alone. An empty
    // string is different: for user 9 the call succeeds and returns a collection without primers.
    const char* names;
  };
  const Case cases[] = {
      {"GetPCRPrimersByUser", Variant(std::int32_t{7}), au::S_OK, "Forward"},
      {"GetPCRPrimersByUser", Variant(std::int32_t{9}), au::S_OK, ""},
      {"GetPCRPrimersByUser", Variant(std::int32_t{-1}), au::S_FALSE, nullptr},
      {"GetPCRPrimersByCompany", Variant("A'"), au::S_OK, "Forward"},
      {"GetPCRPrimersByCompany", Variant("cd"), au::S_OK, "Other"},
      {"GetPCRPrimersByCompany", Variant(""), au::S_FALSE, nullptr},
      {"GetGlobalPCRPrimers", Variant(), au::S_OK, "Global"},
  };
  for (const Case& c : cases) {
    std::vector<Variant> args;
    // An empty variant stands for no argument at all, as GetGlobalPCRPrimers is called.
    if (c.arg.Type() != au::VT_EMPTY) args.push_back(c.arg);
    Variant result("as passed");
    EXPECT_EQ(au::CallMethod(Late(), c.method, args, &result), c.hr) << c.method;
    if (!c.names) {
      EXPECT_EQ(result.Type(), au::VT_BSTR) << c.method;
      continue;
    }
    ComPtr<IPCRPrimers> primers = As<IPCRPrimers>(result);
    ASSERT_TRUE(primers);
    std::string names;
    std::int32_t count = 0;
    primers->get_Count(&count);
    for (std::int32_t i = 1; i <= count; ++i) {
      Variant element, name;
      std::vector<Variant> index{Variant(i)};
      au::CallMethod(primers.Get(), "Item", index, &element);
      au::GetProperty(element.ToDispatch().Get(), "Name", &name);
      // Names are joined without a separator, so a second primer in a result would show as a
      // longer string. " Forward " is stored with blanks but expected without them.
      names += name.ToString();
    }
    EXPECT_EQ(names, c.names) << c.method;
  }
  // As the dialog library copies a primer into a plate record: late-bound,
  // every property by name.
  Exec(
      "UPDATE kivrelvo.tblPCRPrimer SET Primer2Name = 'p2', Sequence1 = 'ACGT', Sequence2 = 'TGCA', "
      "ShippingConcentration = '1', MgConcentration = '2', dNTPConcentration = '3', ReactionConcentration = '4', "
      "CycleInfo = '30', DenaturingProfile = '5', AnnealingProfile = '6', ExtensionProfile = '7', Notes = '8' "
      "WHERE NumericID = 1");
  Variant byId;
  ASSERT_EQ(au::CallMethod(Late(), "GetPCRPrimer", {Variant(std::int32_t{1})}, &byId), au::S_OK);
  std::string values;
  for (const char* property : {"Primer1Name", "Primer2Name", "Sequence1", "Sequence2", "ShippingConcentration",
                               "MgConcentration", "dNTPConcentration", "ReactionConcentration", "CycleInfo",
                               "DenaturingProfile", "AnnealingProfile", "ExtensionProfile", "Notes"}) {
    Variant value;
    EXPECT_EQ(au::GetProperty(byId.ToDispatch().Get(), property, &value), au::S_OK) << property;
    values += value.ToString() + " ";
  }
  // The values follow the order of the property list above, each with a blank after it, hence the
  // one at the end.
  EXPECT_EQ(values, "p1 p2 ACGT TGCA 1 2 3 4 30 5 6 7 8 ");
  Variant one;
  ASSERT_EQ(Relvo()->GetPCRPrimer(1, &one), au::S_OK);
  ComPtr<IPCRPrimer> primer = As<IPCRPrimer>(one);
  std::int32_t tag = 0, ok = -1;
  primer->get_Tag(&tag);
  // A primer's Tag is read from its row, unlike that of a bio-material item, which comes back as
  // 0.
  EXPECT_EQ(tag, 5);
  EXPECT_EQ(primer->Save(&ok), au::S_OK);  // unchanged: nothing written
  EXPECT_EQ(ok, 1);
  Variant untouched("as passed");
  EXPECT_EQ(Relvo()->GetPCRPrimer(99, &untouched), au::S_FALSE);
  EXPECT_EQ(Relvo()->GetPCRPrimer(-1, &untouched), au::S_FALSE);
  EXPECT_EQ(untouched.ToString(), "as passed");
}

TEST_F(ManagerTest, AFailedPrimerSaveStoresNoneAndKeepsThemUnstored) {
  Variant made;
  ASSERT_EQ(Relvo()->CreatePCRPrimers(&made), au::S_OK);
  ComPtr<IPCRPrimers> primers = As<IPCRPrimers>(made);
  ComPtr<IPCRPrimer> first = Added<IPCRPrimer>(primers.Get());
  first->put_Name("first");
  first->put_UserID(7);
  ComPtr<IPCRPrimer> second = Added<IPCRPrimer>(primers.Get());
  // The second primer is the one that fails, so the first has no fault of its own when the save is
  // undone.
  second->put_Name(std::string(300, 'n'));
  EXPECT_EQ(SavedLate(primers.Get()), 0);
  EXPECT_EQ(Query("SELECT count(*) FROM kivrelvo.tblPCRPrimer"), "0");
  EXPECT_EQ(Query("SELECT NumPCRPrimers FROM kivrelvo.tblMaxValues"), "0");
  std::int32_t id = -1;
  first->get_ID(&id);
  // An unstored primer has id 0, where an unstored bio-material item has -1. Had it kept a number
  // from the failed attempt, the next save could take it for an existing row.
  EXPECT_EQ(id, 0);  // not taken for stored
  second->put_Name("second");
  EXPECT_EQ(SavedLate(primers.Get()), 1);
  // No UserID was set on the second primer, so it is stored with -1.
  EXPECT_EQ(Query("SELECT string_agg(NumericID || ':' || Name || ':' || UserID || ':' || Tag, ',' ORDER BY "
                  "NumericID) FROM kivrelvo.tblPCRPrimer"),
            "1:first:7:1,2:second:-1:1");
  // By name in any case; a number out of range; removal deletes the row.
  au::IDispatch* raw = reinterpret_cast<au::IDispatch*>(0x1);
  EXPECT_EQ(primers->Item(Variant(std::int32_t{0}), &raw), au::S_FALSE);
  // An unknown name is an error, whereas a position out of range only gives S_FALSE.
  EXPECT_EQ(primers->Item(Variant("nobody"), &raw), au::E_FAIL);
  ASSERT_EQ(primers->Item(Variant("SECOND"), &raw), au::S_OK);
  ComPtr<au::IDispatch>::Adopt(raw);
  EXPECT_EQ(primers->Remove(1), au::S_OK);
  EXPECT_EQ(Query("SELECT string_agg(Name, ',') FROM kivrelvo.tblPCRPrimer"), "second");
}

TEST_F(ManagerTest, StatementResultsAsText) {
  // The third row has a NULL barcode, to tell a row with an empty value from a result without
  // rows.
  Exec("INSERT INTO kivrelvo.tblTransaction (NumericID, Barcode) VALUES (12, 'AB1'), (13, 'AB2'), (14, NULL)");
  ComPtr<ISql> sql = Create<ISql>(kSqlProgId);
  ASSERT_TRUE(sql);
  struct Case {
    const char* text;
    au::HRESULT hr;
    std::string result;  // or its beginning, for the driver's own text
    bool exact;
  };
  // In a result, each value follows a tab and a blank, and each line ends with a newline; the
  // first line holds the column names. For the NULL barcode that leaves "\t \n", while a query
  // without rows gives a fixed sentence and no header.
  const Case cases[] = {
      {"SELECT NumericID, Barcode FROM &1.tblTransaction WHERE NumericID < 14 ORDER BY NumericID", au::S_OK,
       "\t NumericID\t Barcode\n\t 12\t AB1\n\t 13\t AB2\n", true},
      {"SELECT Barcode FROM &1.tblTransaction WHERE NumericID = 14", au::S_OK, "\t Barcode\n\t \n", true},
      {"SELECT Barcode FROM &1.tblTransaction WHERE NumericID = 99", au::S_OK, "Command returned no data", true},
      {"SELECT MaxLabel FROM &1.tblLabels", au::S_OK, "Command returned no data", true},
      {"SELECT x FROM &1.tblNoSuchTable WHERE x LIKE '10%'", au::E_FAIL, "Db Exception: ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(au::CallMethod(sql.Get(), "Execute", {Variant(c.text)}), c.hr) << c.text;
    Variant result;
    // Result is read after a failed Execute too, since the error text is delivered there.
    EXPECT_EQ(au::GetProperty(sql.Get(), "Result", &result), au::S_OK);
    if (c.exact) {
      EXPECT_EQ(result.ToString(), c.result) << c.text;
    } else {
      const std::string text = result.ToString();
      EXPECT_EQ(text.rfind(c.result, 0), 0u) << text;
      // PostgreSQL folds unquoted names to lower case, so this spelling comes from the server's
      // message and not from the statement quoted after it.
      EXPECT_NE(text.find("tblnosuchtable"), std::string::npos) << text;
      // The statement is quoted with &1 already replaced, here by KivRelvo.dbo, and with its own
      // capitals. The per cent sign must come through unchanged.
      const std::string tail = " Details: Query SELECT x FROM KivRelvo.dbo.tblNoSuchTable WHERE x LIKE '10%'";
      // Compares only the end of the text. The min keeps the start position from going below zero
      // when the text is shorter than the tail.
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
    }
  }
}

}  // namespace
}  // namespace stovrel::testing
