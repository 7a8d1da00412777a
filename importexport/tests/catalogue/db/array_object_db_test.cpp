// The array object between three sites: its record byte for byte, the
// three ways into a database, the store's refusal, failures that leave
// nothing, and the catalogue's columns against the schema.

#include <cctype>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "importexport/porticle/Catalogue.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"

namespace {

using namespace catalogue_testing;
using porticle_testing::DataFile;
using porticle_testing::ReadAll;
using porticle_testing::TempPath;
using porticle_testing::WriteAll;

constexpr char kKivColumns[] =
    "NumericID, Barcode, BatchID, Probe1ID, Probe2ID, NumElements, ValidElements, AvgElementSize, CalibCoeff, "
    "CalibGeneGroupID, FabDate, HybDate, ScanDate, AnalyzeDate, ShipDate, ShipState, Class, Active, Notes, MinSTB, "
    "MinCoverage, STBMultiplier, Tag";
constexpr char kElementColumns[] =
    "Location, PlateID, PlateIndex, WellID, P1Signal, P1STB, P1Coverage, P2Signal, P2CalibSignal, P2STB, "
    "P2Coverage, DiffExpr, CalibDiffExpr, Valid, Type, Tag, Position";
constexpr char kProdColumns[] =
    "Barcode, Name, CurState, ReqState, Deadline, Priority, Received, Complete, SequenceId, Done, Notes, Tag, "
    "RecState, Quality, Location";

using ArrayObject = CatalogueTest;

TEST_F(ArrayObject, TheRecordOfASeededSlideIsTheFormatsBytes) {
  SeedSlide("cust01", 101, "01");
  Lists lists;
  const std::string path = TempPath("kivo.bin");
  ASSERT_TRUE(Export("Cust01", "01", 101, lists, path)) << ErrorLog::GetText();
  EXPECT_EQ(ReadAll(path), DataFile("kivo_record.bin"));
  // Its dependencies were listed unlisted: they travel because the array does.
  ASSERT_EQ(lists.batches.count(), 1);
  EXPECT_EQ(lists.batches.at(0).barCode, "B0000007");
  EXPECT_EQ(lists.batches.at(0).flags, 0);
  ASSERT_EQ(lists.probes.count(), 2);
  EXPECT_EQ(lists.geneGroups.count(), 0);
  ASSERT_EQ(lists.parFiles.count(), 1);
  EXPECT_EQ(lists.parFiles.at(0).id, 101);
  EXPECT_EQ(lists.parFiles.at(0).barCode, "K0000101");

  // A second array of the same batch and samples points at the same entries.
  SeedSlide("cust01", 102, "01");
  ASSERT_TRUE(Export("Cust01", "01", 102, lists, TempPath("kivo2.bin"))) << ErrorLog::GetText();
  EXPECT_EQ(lists.batches.count(), 1);
  EXPECT_EQ(lists.probes.count(), 2);
  EXPECT_EQ(lists.parFiles.count(), 2);
}

TEST_F(ArrayObject, ASiteImportTagsTheSlideAndASecondImportAddsNothing) {
  SeedSlide("cust01", 101, "01");
  Lists lists;
  const std::string path = TempPath("site.bin");
  ASSERT_TRUE(Export("Cust01", "01", 101, lists, path)) << ErrorLog::GetText();
  auto read = lists.AsRead();
  ASSERT_TRUE(Import("Cust02", "03", "01", *read, path)) << ErrorLog::GetText();
  // Dependencies selected for the run's later steps.
  EXPECT_EQ(read->batches.at(0).flags & porticle::kSelected, porticle::kSelected);
  EXPECT_EQ(read->probes.at(1).flags & porticle::kSelected, porticle::kSelected);
  EXPECT_EQ(read->parFiles.at(0).flags & porticle::kSelected, porticle::kSelected);

  const std::string kiv = std::string("SELECT ") + kKivColumns + " FROM ";
  EXPECT_EQ(Sql(kiv + "cust02.tblKIV"),
            "101|K0000101|7|11|12|2|2|100|1.25||2026-03-05 10:20:30|2026-03-06 00:00:00||||1|1|1|slide notes|2.5|50|"
            "1.5|-1\n");
  const std::string elements = std::string("SELECT KivID, ") + kElementColumns + " FROM ";
  EXPECT_EQ(Sql("(" + elements + "cust01.tblElement EXCEPT " + elements + "cust02.tblElement) UNION ALL (" +
                elements + "cust02.tblElement EXCEPT " + elements + "cust01.tblElement)"),
            "");
  // Production rows take the importing site's customer id.
  const std::string prod = std::string("SELECT NumericID, CustomerID, ") + kProdColumns +
                           " FROM kivproduction.tblKIVProdInfo WHERE CustomerID = ";
  EXPECT_EQ(Sql(prod + "'03'"),
            "101|03|K0000101|slide one|3|4|2026-04-01 12:00:00|2|2026-03-07 08:30:00||1|0|prod notes|5|1|7|9\n");
  EXPECT_EQ(Sql("SELECT NumericID, CustomerID, AttributeID, Value FROM kivproduction.tblKIVProcessing WHERE "
                "CustomerID = '03' ORDER BY AttributeID"),
            "101|03|1|value one\n101|03|2|value two\n");
  // Not from the store: no transfer-log row.
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVStore"), "0\n");

  auto again = lists.AsRead();
  ASSERT_TRUE(Import("Cust02", "03", "01", *again, path)) << ErrorLog::GetText();
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust02.tblKIV), (SELECT count(*) FROM cust02.tblElement), "
                "(SELECT count(*) FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '03'), "
                "(SELECT count(*) FROM kivproduction.tblKIVProcessing WHERE CustomerID = '03')"),
            "1|2|1|2\n");
}

TEST_F(ArrayObject, AStoreFileArrivesUnderNegatedIdsAndIsLogged) {
  SeedSlide("kivstore", 201, "02");
  Lists lists;
  const std::string path = TempPath("store.bin");
  ASSERT_TRUE(Export("KIVStore", "02", 201, lists, path)) << ErrorLog::GetText();
  auto read = lists.AsRead();
  ASSERT_TRUE(Import("Cust02", "03", "02", *read, path)) << ErrorLog::GetText();
  EXPECT_EQ(imported_->numericId(), -201);
  // Class 1 becomes 0; the Tag stays as the store had it.
  EXPECT_EQ(Sql("SELECT NumericID, Barcode, BatchID, Probe1ID, Probe2ID, CalibGeneGroupID, Class, Tag FROM "
                "cust02.tblKIV"),
            "-201|K0000201|-7|-11|-12||0|0\n");
  EXPECT_EQ(Sql("SELECT KivID, Location, PlateID FROM cust02.tblElement ORDER BY Location"),
            "-201|1|-5\n-201|2|-5\n");
  EXPECT_EQ(Sql("SELECT NumericID, CustomerID FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '03'"),
            "-201|03\n");
  EXPECT_EQ(Sql("SELECT NumericID, ObjectType, CustomerID, Notes FROM kivproduction.tblKIVStore"), "-201|2|03|\n");
}

TEST_F(ArrayObject, TheStoreTakesBackItsOwnSlideAndRefusesAnother) {
  // The store's slide 201 went to site 03 as -201, where its notes changed.
  SeedSlide("kivstore", 201, "02");
  {
    Lists lists;
    ASSERT_TRUE(Export("KIVStore", "02", 201, lists, TempPath("out.bin"))) << ErrorLog::GetText();
    auto read = lists.AsRead();
    ASSERT_TRUE(Import("Cust02", "03", "02", *read, TempPath("out.bin"))) << ErrorLog::GetText();
  }
  Sql("UPDATE cust02.tblKIV SET Notes = 'graded at 03'; UPDATE cust02.tblElement SET P1Signal = 7 WHERE Location = 1;"
      "UPDATE kivproduction.tblKIVProdInfo SET Name = 'seen at 03' WHERE CustomerID = '03'");
  Sql("DELETE FROM kivproduction.tblKIVStore;"
      "INSERT INTO cust02.tblBatch (NumericID, Barcode, Tag) VALUES (-7, 'B0000007', 0);"
      "INSERT INTO cust02.tblProbe (NumericID, Barcode, Tag) VALUES (-11, 'P0000011', 0), (-12, 'P0000012', 0)");

  Lists lists;
  const std::string path = TempPath("back.bin");
  ASSERT_TRUE(Export("Cust02", "03", -201, lists, path)) << ErrorLog::GetText();
  auto read = lists.AsRead();
  ASSERT_TRUE(Import("KIVStore", "02", "03", *read, path)) << ErrorLog::GetText();
  EXPECT_TRUE(imported_->returningToStore());
  // Its old rows replaced under the store's ids, with Tag -10.
  EXPECT_EQ(Sql("SELECT NumericID, BatchID, Probe1ID, Probe2ID, Notes, Tag FROM kivstore.tblKIV"),
            "201|7|11|12|graded at 03|-10\n");
  EXPECT_EQ(Sql("SELECT KivID, Location, PlateID, P1Signal FROM kivstore.tblElement ORDER BY Location"),
            "201|1|5|7\n201|2|5|1500\n");
  EXPECT_EQ(Sql("SELECT NumericID, CustomerID, Name FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '02'"),
            "201|02|seen at 03\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProcessing WHERE CustomerID = '02'"), "2\n");
  // Its samples are selected, its batch is not.
  EXPECT_EQ(read->probes.at(0).flags & porticle::kSelected, porticle::kSelected);
  EXPECT_EQ(read->batches.at(0).flags & porticle::kSelected, 0);
  EXPECT_TRUE(imported_->batchHandles().empty());
  EXPECT_EQ(imported_->probeHandles().size(), 2u);

  // A site's own slide (a positive id) is refused before anything is written.
  SeedSlide("cust02", 301, "03");
  Lists own;
  ASSERT_TRUE(Export("Cust02", "03", 301, own, TempPath("own.bin"))) << ErrorLog::GetText();
  ErrorLog::Clear();
  auto ownRead = own.AsRead();
  EXPECT_FALSE(Import("KIVStore", "02", "03", *ownRead, TempPath("own.bin")));
  EXPECT_EQ(ErrorLog::GetText(),
            "\nKIV K0000301 may not be sold to KIVStore. KIVStore takes back only the slides that came from it; a "
            "slide made at this site goes to another database as a transfer package (Export).");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblKIV WHERE NumericID = 301"), "0\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblElement WHERE KivID = 301"), "0\n");
  EXPECT_EQ(ownRead->probes.at(0).flags & porticle::kSelected, 0);
}

TEST_F(ArrayObject, ASlideReturningWithASitesOwnCalibrationGroupIsRefused) {
  SeedSlide("cust02", -202, "03");
  Sql("UPDATE cust02.tblKIV SET CalibGeneGroupID = 4");
  Sql("INSERT INTO cust02.tblGeneGroup (NumericID, Name, Tag) VALUES (4, 'controls', 0)");
  Lists lists;
  const std::string path = TempPath("calib.bin");
  ASSERT_TRUE(Export("Cust02", "03", -202, lists, path)) << ErrorLog::GetText();
  ASSERT_EQ(lists.geneGroups.count(), 1);
  auto read = lists.AsRead();
  ErrorLog::Clear();
  EXPECT_FALSE(Import("KIVStore", "02", "03", *read, path));
  EXPECT_EQ(ErrorLog::GetText(), "\nKIV K0000-202 cannot be sold to KIVStore.\nKIVTable insert failed");
  EXPECT_EQ(Sql("SELECT count(*) FROM kivstore.tblKIV"), "0\n");
}

TEST_F(ArrayObject, AFailingElementInsertLeavesNothingOfTheSlide) {
  SeedSlide("cust01", 101, "01");
  Lists lists;
  const std::string path = TempPath("fails.bin");
  ASSERT_TRUE(Export("Cust01", "01", 101, lists, path)) << ErrorLog::GetText();
  Sql("CREATE FUNCTION cust02.refuse_location_2() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF NEW.Location = 2 THEN RAISE EXCEPTION 'no room for location 2'; END IF; RETURN NEW; END $$;"
      "CREATE TRIGGER refuse_location_2 BEFORE INSERT ON cust02.tblElement FOR EACH ROW "
      "EXECUTE FUNCTION cust02.refuse_location_2()");
  auto read = lists.AsRead();
  const bool stored = Import("Cust02", "03", "01", *read, path);
  Sql("DROP TRIGGER refuse_location_2 ON cust02.tblElement; DROP FUNCTION cust02.refuse_location_2()");
  EXPECT_FALSE(stored);
  const std::string text = ErrorLog::GetText();
  EXPECT_NE(text.find("no room for location 2"), std::string::npos) << text;
  EXPECT_NE(text.find("\nElementTable insert failed"), std::string::npos) << text;
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM cust02.tblKIV), (SELECT count(*) FROM cust02.tblElement), "
                "(SELECT count(*) FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '03')"),
            "0|0|0\n");
}

TEST_F(ArrayObject, FetchAndReadFailuresNameTheirPart) {
  Lists lists;
  EXPECT_FALSE(Export("Cust01", "01", 999, lists, TempPath("none.bin")));
  EXPECT_EQ(ErrorLog::GetText(), "\nKIVTable RowCount <> 1");

  SeedSlide("cust01", 101, "01");
  Lists good;
  const std::string path = TempPath("good.bin");
  ASSERT_TRUE(Export("Cust01", "01", 101, good, path)) << ErrorLog::GetText();
  const std::string bytes = ReadAll(path);
  auto patched = [&](std::size_t fromEnd, std::int32_t value) {
    std::string b = bytes;
    std::memcpy(b.data() + b.size() - fromEnd, &value, 4);
    const std::string p = TempPath("patched.bin");
    WriteAll(p, b);
    return p;
  };
  struct Case {
    std::size_t fromEnd;
    std::int32_t value;
    const char* text;
  };
  // From the end: the analysis file's handle and count, the gene groups'
  // count, the second sample's handle, ..., the batch's handle.
  for (const Case& c : {Case{8, 2, "ParObjects count <> 1"}, Case{4, 1, "ParObjects read failed"},
                        Case{12, 1, "GeneGroupObjects read failed"}, Case{16, 2, "ProbeObjects read failed"},
                        Case{28, 5, "BatchObjects read failed"}}) {
    ErrorLog::Clear();
    auto read = good.AsRead();
    EXPECT_FALSE(Import("Cust02", "03", "01", *read, patched(c.fromEnd, c.value))) << c.text;
    EXPECT_NE(ErrorLog::GetText().find(c.text), std::string::npos) << ErrorLog::GetText();
  }
  // A record cut short fails the read.
  ErrorLog::Clear();
  WriteAll(TempPath("short.bin"), bytes.substr(0, bytes.size() - 2));
  auto read = good.AsRead();
  EXPECT_FALSE(Import("Cust02", "03", "01", *read, TempPath("short.bin")));
  EXPECT_NE(ErrorLog::GetText().find("Error encountered reading exported file\n"), std::string::npos);
  EXPECT_EQ(Sql("SELECT count(*) FROM cust02.tblKIV"), "0\n");

  // A table record of another kind where the array's stands.
  std::string wrongTag = bytes;
  wrongTag.replace(16, 4, "TELM");
  WriteAll(TempPath("tag.bin"), wrongTag);
  ErrorLog::Clear();
  auto tagRead = good.AsRead();
  EXPECT_FALSE(Import("Cust02", "03", "01", *tagRead, TempPath("tag.bin")));
  EXPECT_EQ(ErrorLog::GetText(), "\nError: Object found was not of type KIV\nKIVTable read failed");
}

TEST_F(ArrayObject, WithoutProductionNoProductionTableTravels) {
  SeedSlide("cust01", 101, "01");
  Lists lists;
  const std::string path = TempPath("noprod.bin");
  ASSERT_TRUE(Export("Cust01", "01", 101, lists, path, false)) << ErrorLog::GetText();
  const std::string bytes = ReadAll(path);
  EXPECT_EQ(bytes.find("TGPI"), std::string::npos);
  EXPECT_EQ(bytes.find("TGPC"), std::string::npos);
  auto read = lists.AsRead();
  ASSERT_TRUE(Import("Cust02", "03", "01", *read, path)) << ErrorLog::GetText();
  EXPECT_EQ(Sql("SELECT count(*) FROM kivproduction.tblKIVProdInfo WHERE CustomerID = '03'"), "0\n");
  EXPECT_EQ(Sql("SELECT count(*) FROM cust02.tblElement"), "2\n");
}

// Every catalogue column exists with a type that holds what is bound to it.
TEST_F(ArrayObject, EveryCatalogueColumnFitsItsSchemaColumn) {
  auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  // schema.table.column -> type, and schema.table -> its check constraints.
  std::map<std::string, std::string> types, checks;
  std::istringstream columns(Sql("SELECT table_schema || '.' || table_name || '.' || column_name, udt_name FROM "
                                 "information_schema.columns WHERE table_schema IN ('cust02', 'kivproduction')"));
  for (std::string line; std::getline(columns, line);)
    types[line.substr(0, line.find('|'))] = line.substr(line.find('|') + 1);
  std::istringstream constraints(
      Sql("SELECT n.nspname || '.' || c.relname, pg_get_constraintdef(k.oid) FROM pg_constraint k JOIN pg_class c ON "
          "c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE k.contype = 'c' AND n.nspname IN "
          "('cust02', 'kivproduction')"));
  for (std::string line; std::getline(constraints, line);)
    checks[line.substr(0, line.find('|'))] += line.substr(line.find('|') + 1) + "\n";

  int limited = 0;
  for (const porticle::TableSpec* spec : porticle::CatalogueSpecs()) {
    const std::string table = std::string(spec->production ? "kivproduction." : "cust02.") + lower(spec->table);
    for (const porticle::CatalogueColumn& c : spec->columns) {
      const std::string column = lower(c.name);
      SCOPED_TRACE(table + "." + column);
      ASSERT_TRUE(types.count(table + "." + column));
      const std::string& type = types[table + "." + column];
      switch (c.type) {
        case porticle::ColumnType::Int32:
          EXPECT_EQ(type, "int4");
          break;
        case porticle::ColumnType::Int16:
        case porticle::ColumnType::WideInt16:
        case porticle::ColumnType::Int8:
        case porticle::ColumnType::Bit:
          EXPECT_TRUE(type == "int2" || type == "int4") << type;
          break;
        case porticle::ColumnType::Float32:
          EXPECT_TRUE(type == "float4" || type == "float8") << type;
          break;
        case porticle::ColumnType::Float64:
          EXPECT_EQ(type, "float8");
          break;
        case porticle::ColumnType::Timestamp:
          EXPECT_EQ(type, "timestamp");
          break;
        case porticle::ColumnType::Text:
        case porticle::ColumnType::FixedText: {
          EXPECT_EQ(type, "citext");
          const std::regex limit("char_length\\(\\(?" + column + "\\)?(::text)?\\) <= (\\d+)");
          std::smatch m;
          if (std::regex_search(checks[table], m, limit)) {
            EXPECT_GE(std::stoul(m[2]), c.size);
            ++limited;
          }
          break;
        }
      }
    }
  }
  // The schema states the widths of its texts; the look-up must find them.
  EXPECT_GT(limited, 100);
}

}  // namespace
