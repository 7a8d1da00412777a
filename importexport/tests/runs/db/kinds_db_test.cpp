// The object kinds beside the array, each carried through a file from one
// site to another: batches with their designs, designs, plates, samples,
// array groups, gene groups and genes.

#include "importexport/porticle/Common.h"
#include "importexport/porticle/Kinds.h"
#include "importexport/tests/catalogue/CatalogueTesting.h"

namespace {

using namespace catalogue_testing;
using porticle_testing::ReadAll;
using porticle_testing::TempPath;

// Carries single objects between site databases by fetching one, writing its record to a file,
// reading that into a second object and inserting it. Write and Store are the two halves and Carry
// joins them. The lists handed to an object are shared with the test: fetching fills them, records
// refer to their entries by position, and importing marks the entries that the object depends on.
// Store changes the module's current database and the file's site code and leaves them changed, so
// a test sets the database again before its next export. The expected rows show the numbering
// rule: ids in a file from the store arrive negated with Tag 1, while those from another customer
// keep their value.
class Kinds : public CatalogueTest {
 protected:
  // Fetches and writes the exported object.
  bool Write(porticle::BaseStream& out, porticle::BaseDb& exported, bool production = true) {
    if (!exported.fetch(true, production)) return false;
    FILE* f = std::fopen(TempPath("kind.bin").c_str(), "wb");
    // The result is kept so that the file is closed before returning; Store opens the same path
    // next and needs the bytes flushed.
    const bool written = out.serialize(f, false);
    std::fclose(f);
    return written;
  }
  // Reads the written record (after its tag) at the given database and
  // file site, and stores it.
  bool Store(porticle::BaseStream& in, porticle::BaseDb& imported, const std::string& targetDatabase,
             const std::string& fileSite) {
    // Both globals are set before the read, because the reading object takes its target and the
    // file's origin from them and not from its own arguments.
    porticle::Module().currentDatabaseName = targetDatabase;
    porticle::fileSiteCode() = fileSite;
    porticle_testing::OpenFile file(TempPath("kind.bin"), 4);
    // A failed read returns before insert, so a partly filled object is not stored.
    if (!in.serialize(file.f, true)) return false;
    porticle::GeneResolutionObject context(odbc::SharedEnvironment(), dbc_.get());
    return imported.insert(&context);
  }
  // Stream and database sides are separate base classes, so callers pass the same object twice,
  // once as each.
  bool Carry(porticle::BaseStream& out, porticle::BaseDb& exported, porticle::BaseStream& in,
             porticle::BaseDb& imported, const std::string& targetDatabase, const std::string& fileSite) {
    // If Write fails, Store is skipped; it would otherwise read a kind.bin left by an earlier
    // call.
    return Write(out, exported) && Store(in, imported, targetDatabase, fileSite);
  }
  // The entries of a written list as a reader finds them.
  static void AsRead(const porticle::CObCatalog& from, porticle::CObCatalog& to) {
    // Only the id is copied, with an empty barcode and no selection. Keeping the order matters,
    // because the handles in the record are positions in this list.
    for (int i = 0; i < from.count(); ++i) to.append(porticle::SObHdr(from.at(i).id, "", false));
  }
};

TEST_F(Kinds, ABatchFromTheStoreBringsItsPlatesPixFileAndDesign) {
  // The links to follow are batch 7 to type 3 to design 9, and batch 7 to plates 5 and 6.
  Sql("INSERT INTO kivstore.tblBatch (NumericID, Barcode, Name, BatchTypeID, Tag) VALUES (7, 'B0000007', 'b', 3, 0);"
      "INSERT INTO kivstore.tblBatchType (NumericID, Name, DesignID, Tag) VALUES (3, 'type', 9, 0);"
      "INSERT INTO kivstore.tblKivDesign (NumericID, Name, BarCode, Tag) VALUES (9, 'design', 'D0000009', 0);"
      "INSERT INTO kivstore.tblBatchDtls (BatchID, PlateIndex, PlateID, Tag) VALUES (7, 1, 5, 0), (7, 2, 6, 0);"
      "INSERT INTO kivstore.tblPlate (NumericID, Barcode) VALUES (5, 'L0000005'), (6, 'L0000006');"
      "INSERT INTO kivproduction.tblBatchProdInfo (NumericID, CustomerID, Name) VALUES (7, '02', 'made')");
  porticle::CObCatalog designs(11), plates(2), pixes(9);
  porticle::Module().currentDatabaseName = "KIVStore";
  porticle::BatchObject batch(dbc_.get(), 7, "02", designs, plates, pixes);
  batch.setWithDesign(true);
  ASSERT_TRUE(Write(batch, batch)) << ErrorLog::GetText();
  // The read lists can be built only after Write, since the fetch inside it fills the lists they
  // copy.
  auto readDesigns = std::make_unique<porticle::CObCatalog>(11);
  porticle::CObCatalog readPlates(2), readPixes(9);
  AsRead(designs, *readDesigns);
  AsRead(plates, readPlates);
  AsRead(pixes, readPixes);
  // The final true goes with a file that comes from the store, and matches the file site 02 given
  // to Store below. The tests with files from other sites pass false.
  porticle::BatchObject imported(dbc_.get(), "03", *readDesigns, readPlates, readPixes, true);
  imported.setWithDesign(true);
  ASSERT_TRUE(Store(imported, imported, "Cust02", "02")) << ErrorLog::GetText();
  // Handle 0 is a valid position, the first entry of the design list. A missing design is -1, so a
  // test for zero would mistake one for the other.
  EXPECT_EQ(batch.designHandle(), 0);
  EXPECT_EQ(designs.at(0).barCode, "D0000009");
  EXPECT_EQ(batch.plateHandles().size(), 2u);
  EXPECT_EQ(pixes.at(0).barCode, "B0000007");
  // Importing the batch only marks its design, plates and arrayer file in the read lists; their
  // own records are not stored by this object.
  EXPECT_EQ(readDesigns->at(0).flags & porticle::kSelected, porticle::kSelected);
  EXPECT_EQ(readPlates.at(1).flags & porticle::kSelected, porticle::kSelected);
  EXPECT_EQ(readPixes.at(0).flags & porticle::kSelected, porticle::kSelected);
  EXPECT_EQ(Sql("SELECT NumericID, BatchTypeID FROM cust02.tblBatch"), "-7|-3\n");
  // The reference to the design is negated along with the type's own id, so it will match design 9
  // once that arrives as -9.
  EXPECT_EQ(Sql("SELECT NumericID, DesignID, Tag FROM cust02.tblBatchType"), "-3|-9|1\n");
  EXPECT_EQ(Sql("SELECT BatchID, PlateID FROM cust02.tblBatchDtls ORDER BY PlateIndex"), "-7|-5\n-7|-6\n");
  // The seeded row for customer 02 is still in this shared table, so the query asks only for the
  // row the import added.
  EXPECT_EQ(Sql("SELECT NumericID, CustomerID FROM kivproduction.tblBatchProdInfo WHERE CustomerID = '03'"),
            "-7|03\n");
}

TEST_F(Kinds, ABatchWithoutADesignWritesNoHandleAndAShortHandleFails) {
  // Batch type 4 is given no DesignID, which is the case that has to yield the handle -1.
  Sql("INSERT INTO cust01.tblBatch (NumericID, Barcode, Name, BatchTypeID, Tag) VALUES (8, 'B0000008', 'b', 4, 0);"
      "INSERT INTO cust01.tblBatchType (NumericID, Name, Tag) VALUES (4, 'no design', 0)");
  porticle::CObCatalog designs(11), plates(2), pixes(9);
  porticle::Module().currentDatabaseName = "Cust01";
  porticle::BatchObject batch(dbc_.get(), 8, "01", designs, plates, pixes);
  batch.setWithDesign(true);
  ASSERT_TRUE(batch.fetch(true, false)) << ErrorLog::GetText();
  EXPECT_EQ(batch.designHandle(), -1);
  const std::string path = TempPath("nodesign.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(batch.serialize(f, false));
  std::fclose(f);
  const std::string bytes = ReadAll(path);
  std::int32_t last = 0;
  // The design handle is the last field of the record, so the final 4 bytes are it. They are
  // copied out because the position in the string need not be aligned for an integer.
  std::memcpy(&last, bytes.data() + bytes.size() - 4, 4);
  EXPECT_EQ(last, -1);
  // The same record read against an empty arrayer-file list names nothing there.
  porticle::CObCatalog readDesigns(11), readPlates(2), noPixes(9);
  porticle::Module().currentDatabaseName = "Cust02";
  porticle::BatchObject imported(dbc_.get(), "03", readDesigns, readPlates, noPixes, false);
  imported.setWithDesign(true);
  porticle_testing::OpenFile in(path, 4);
  ErrorLog::Clear();
  // The record holds a position in the arrayer-file list, and the list given here is empty. The
  // read must fail instead of using a position beyond the list's end.
  EXPECT_FALSE(imported.serialize(in.f, true));
  EXPECT_EQ(ErrorLog::GetText(), "\n m_nPixObject < 0 \n\nPixObjects read failed\n");
}

TEST_F(Kinds, ADesignFromTheStoreArrivesNegatedWithTag1) {
  // The second element has a NULL Tag on purpose, to show what an import does with a row that has
  // no tag to replace.
  Sql("INSERT INTO kivstore.tblKivDesign (NumericID, Name, BarCode, KivDesignTypeID, PlateTypeID, Tag) VALUES "
      "(9, 'design', 'D0000009', 2, 3, 0);"
      "INSERT INTO kivstore.tblKivDesignType (NumericID, Name, Tag) VALUES (2, 'dtype', 0);"
      "INSERT INTO kivstore.tblKivDesignDtls (DesignID, PlateIndex, GDPlateID, Tag) VALUES (9, 1, 21, 0);"
      "INSERT INTO kivstore.tblKivDesignElements (DesignID, Location, GDPlateID, GDWellID, PlateIndex, Tag) VALUES "
      "(9, 1, 21, 1, 1, 0), (9, 2, 21, 2, 1, NULL);"
      "INSERT INTO kivstore.tblKivDesignPlate (NumericID, LotNo, PlateSrcID, Tag) VALUES (21, 'lot', 31, 0);"
      "INSERT INTO kivstore.tblKivDesignPlateSource (NumericID, Name, Tag) VALUES (31, 'src', 0);"
      "INSERT INTO kivstore.tblKivDesignWell (GDPlateID, GDWellID, PlateRow, PlateCol, GeneID, Tag) VALUES "
      "(21, 1, 'A', 1, 51, 0)");
  porticle::Module().currentDatabaseName = "KIVStore";
  porticle::KivDesignObject design(dbc_.get(), 9, "02");
  porticle::KivDesignObject imported(dbc_.get(), "03", true);
  ASSERT_TRUE(Carry(design, design, imported, imported, "Cust02", "02")) << ErrorLog::GetText();
  // The plate type is negated too, though this test seeds no such row: the number is converted as
  // a reference, whether or not its target travels.
  EXPECT_EQ(Sql("SELECT NumericID, KivDesignTypeID, PlateTypeID, Tag FROM cust02.tblKivDesign"), "-9|-2|-3|1\n");
  EXPECT_EQ(Sql("SELECT NumericID, Tag FROM cust02.tblKivDesignType"), "-2|1\n");
  // The first element's Tag of 0 becomes 1, but the second's NULL stays NULL, while its ids are
  // negated like the others.
  EXPECT_EQ(Sql("SELECT DesignID, GDPlateID, Tag FROM cust02.tblKivDesignElements ORDER BY Location"),
            "-9|-21|1\n-9|-21|\n");
  EXPECT_EQ(Sql("SELECT NumericID, PlateSrcID FROM cust02.tblKivDesignPlate"), "-21|-31\n");
  EXPECT_EQ(Sql("SELECT GDPlateID, GeneID, Tag FROM cust02.tblKivDesignWell"), "-21|-51|1\n");
}

TEST_F(Kinds, APlateTravelsWithItsGenesAndTheStoreKeepsItsOwn) {
  // Three wells share two genes, with gene 51 in the first and third. The gene list must therefore
  // end with 2 entries, not 3.
  Sql("INSERT INTO cust01.tblPlate (NumericID, Barcode, PlateTypeID, Tag) VALUES (5, 'L0000005', 2, 0);"
      "INSERT INTO cust01.tblPlateType (NumericID, Name, Tag) VALUES (2, 'ptype', 0);"
      "INSERT INTO cust01.tblGene (NumericID, Name, Tag) VALUES (51, 'g1', 0), (52, 'g2', 0);"
      "INSERT INTO cust01.tblWell (WellID, PlateID, GeneID, PlateRow, PlateCol, Tag) VALUES "
      "(1, 5, 51, 'A', 1, 0), (2, 5, 52, 'A', 2, 0), (3, 5, 51, 'A', 3, 0)");
  porticle::Module().currentDatabaseName = "Cust01";
  porticle::CObCatalog genes(10);
  porticle::PlateObject plate(dbc_.get(), 5, "01", genes);
  ASSERT_TRUE(plate.fetch(false, true)) << ErrorLog::GetText();
  EXPECT_EQ(genes.count(), 2);
  const std::string path = TempPath("plate.bin");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(plate.serialize(f, false));
  std::fclose(f);

  // Exported without its genes: the wells arrive without gene links.
  porticle::CObCatalog readGenes(10);
  for (int i = 0; i < genes.count(); ++i) readGenes.append(porticle::SObHdr(genes.at(i).id, "", false));
  porticle::Module().currentDatabaseName = "Cust02";
  porticle::fileSiteCode() = "01";
  {
    porticle::PlateObject imported(dbc_.get(), "03", readGenes, false);
    porticle_testing::OpenFile in(path, 4);
    ASSERT_TRUE(imported.serialize(in.f, true)) << ErrorLog::GetText();
    porticle::GeneResolutionObject context(odbc::SharedEnvironment(), dbc_.get());
    ASSERT_TRUE(imported.insert(&context)) << ErrorLog::GetText();
  }
  // The file comes from customer site 01, so the plate keeps its id 5 and is marked with Tag -1
  // instead of being negated.
  EXPECT_EQ(Sql("SELECT NumericID, Tag FROM cust02.tblPlate"), "5|-1\n");
  // count(GeneID) skips NULLs, so 3 and 0 mean that each well was stored and none kept its gene.
  EXPECT_EQ(Sql("SELECT count(*), count(GeneID) FROM cust02.tblWell"), "3|0\n");
  EXPECT_EQ(Sql("SELECT NumericID, Name FROM cust02.tblPlateType"), "2|ptype\n");
  EXPECT_EQ(readGenes.at(1).flags & porticle::kSelected, porticle::kSelected);

  // At the store nothing is written, though the genes are still selected.
  porticle::CObCatalog storeGenes(10);
  for (int i = 0; i < genes.count(); ++i) storeGenes.append(porticle::SObHdr(genes.at(i).id, "", false));
  porticle::Module().currentDatabaseName = "KIVStore";
  // Database KIVStore with site 02 makes this the store itself, reading the same file that was
  // imported at site 03 above.
  porticle::PlateObject atStore(dbc_.get(), "02", storeGenes, false);
  porticle_testing::OpenFile in(path, 4);
  ASSERT_TRUE(atStore.serialize(in.f, true)) << ErrorLog::GetText();
  EXPECT_TRUE(atStore.atStore());
  porticle::GeneResolutionObject context(odbc::SharedEnvironment(), dbc_.get());
  // Success here does not mean that rows were written: the store accepts a customer's plate and
  // leaves its own tables alone.
  EXPECT_TRUE(atStore.insert(&context));
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM kivstore.tblPlate), (SELECT count(*) FROM kivstore.tblWell)"), "0|0\n");
  EXPECT_EQ(storeGenes.at(0).flags & porticle::kSelected, porticle::kSelected);
}

TEST_F(Kinds, ASampleTakenBackIsRenumberedAndItsSlidesFollow) {
  // At site 03 the store's slide -201 was hybridized with the site's sample 13.
  SeedSlide("cust02", -201, "03");
  // Sets up a sample that the store does not know yet. The counter at 41 makes 42 the next id the
  // store can give out.
  Sql("UPDATE cust02.tblKIV SET Probe1ID = 13;"
      "INSERT INTO cust02.tblProbe (NumericID, Barcode, Name, Tag, ProbeTypeID) VALUES (13, 'P0000013', 'mine', 0, "
      "NULL);"
      "INSERT INTO kivproduction.tblProbeProdInfo (NumericID, CustomerID, Barcode, Name) VALUES (13, '03', "
      "'P0000013', 'made at 03');"
      "UPDATE kivstore.tblMaxValues SET NumProbes = 41");
  Lists lists;
  ASSERT_TRUE(Export("Cust02", "03", -201, lists, TempPath("slide.bin"))) << ErrorLog::GetText();
  auto read = lists.AsRead();
  // The slide goes first, before its sample, so that the store holds a reference waiting to be
  // corrected.
  ASSERT_TRUE(Import("KIVStore", "02", "03", *read, TempPath("slide.bin"))) << ErrorLog::GetText();
  // Negating -201 returns the slide to the store's own id 201. The sample belongs to the customer,
  // so its 13 is kept as -13 until the sample itself arrives.
  EXPECT_EQ(Sql("SELECT NumericID, Probe1ID, Probe2ID FROM kivstore.tblKIV"), "201|-13|-12\n");

  // The Import above left the module on another database, and the sample has to be fetched from
  // the customer's.
  porticle::Module().currentDatabaseName = "Cust02";
  porticle::ProbeObject sample(dbc_.get(), 13, "03");
  porticle::ProbeObject imported(dbc_.get(), "02", false);
  ASSERT_TRUE(Carry(sample, sample, imported, imported, "KIVStore", "03")) << ErrorLog::GetText();
  EXPECT_TRUE(imported.atStore());
  const std::string barcode = porticle::Common::BuildBarcode("02", 42, "3");
  // The sample gets the next id, 42, and a barcode built from it; the customer's barcode is kept
  // in the notes.
  EXPECT_EQ(Sql("SELECT NumericID, Barcode, Notes FROM kivstore.tblProbe"), "42|" + barcode + "|(P0000013) \n");
  // Storing the sample also updates the slide: its waiting -13 becomes 42, so both orders of
  // arrival end with a valid link.
  EXPECT_EQ(Sql("SELECT NumericID, Probe1ID FROM kivstore.tblKIV"), "201|42\n");
  EXPECT_EQ(Sql("SELECT NumericID, CustomerID, Barcode, Name FROM kivproduction.tblProbeProdInfo WHERE CustomerID = "
                "'02'"),
            "42|02|" + barcode + "|made at 03\n");
}

TEST_F(Kinds, GroupsAndGenesTravelWithTheirMembers) {
  SeedSlide("cust01", 101, "01");
  SeedSlide("cust01", 102, "01");
  // The group row is seeded without Shared or OwnerID, so the 1 in both after the import is set on
  // the way in.
  Sql("INSERT INTO cust01.tblKivGroup (NumericID, Name, Tag) VALUES (12, 'series', 0);"
      "INSERT INTO cust01.tblKivGroupDtls (KivGroupID, KivID, KIVIndex, Units, Tag) VALUES (12, 101, 1, 'h', 0), "
      "(12, 102, 2, 'h', 0);"
      "INSERT INTO cust01.tblGeneGroup (NumericID, Name, Tag) VALUES (71, 'controls', 0);"
      "INSERT INTO cust01.tblGene (NumericID, Name, SourceID, Tag) VALUES (51, 'g1', 61, 0), (52, 'g2', NULL, 0);"
      "INSERT INTO cust01.tblGeneGroupDtls (GeneGroupID, GeneID, Tag) VALUES (71, 51, 0), (71, 52, 0);"
      "INSERT INTO cust01.tblGeneAdvInfo (GeneID, Exons, Tag) VALUES (51, '3', 0);"
      "INSERT INTO cust01.tblGeneSource (NumericID, Name, Tag) VALUES (61, 'library', 0);"
      "INSERT INTO cust01.tblSequenceHit (GeneID, Type, HitID, Name, EValue, Tag) VALUES (51, 1, 'H1', 'hit', "
      "1.5e-30, 0)");
  porticle::Module().currentDatabaseName = "Cust01";
  porticle::CObCatalog kivs(1), readKivs(1);
  porticle::KIVGroupObject group(dbc_.get(), 12, "01", kivs);
  ASSERT_TRUE(Write(group, group)) << ErrorLog::GetText();
  ASSERT_EQ(kivs.count(), 2);
  // Exporting a group lists its slides without marking them selected; the import further down does
  // mark them.
  EXPECT_EQ(kivs.at(0).flags, 0);
  AsRead(kivs, readKivs);
  porticle::KIVGroupObject importedGroup(dbc_.get(), "03", readKivs, false);
  ASSERT_TRUE(Store(importedGroup, importedGroup, "Cust02", "01")) << ErrorLog::GetText();
  EXPECT_EQ(Sql("SELECT NumericID, Name, Shared, OwnerID FROM cust02.tblKivGroup"), "12|series|1|1\n");
  EXPECT_EQ(Sql("SELECT KivGroupID, KivID FROM cust02.tblKivGroupDtls ORDER BY KIVIndex"), "12|101\n12|102\n");
  EXPECT_EQ(readKivs.at(1).flags & porticle::kSelected, porticle::kSelected);

  // Store left the module on Cust02, so it must point at the exporting database again before the
  // next fetch.
  porticle::Module().currentDatabaseName = "Cust01";
  porticle::CObCatalog genes(10), readGenes(10);
  porticle::GeneGroupObject geneGroup(dbc_.get(), 71, "01", genes);
  ASSERT_TRUE(Write(geneGroup, geneGroup)) << ErrorLog::GetText();
  AsRead(genes, readGenes);
  porticle::GeneGroupObject importedGenes(dbc_.get(), "03", readGenes, false);
  ASSERT_TRUE(Store(importedGenes, importedGenes, "Cust02", "01")) << ErrorLog::GetText();
  EXPECT_EQ(importedGenes.geneHandles().size(), 2u);
  // Gene ids can be stored in the group before the genes themselves exist here, since only the
  // group's own record has been carried.
  EXPECT_EQ(Sql("SELECT GeneGroupID, GeneID FROM cust02.tblGeneGroupDtls ORDER BY GeneID"), "71|51\n71|52\n");

  porticle::Module().currentDatabaseName = "Cust01";
  porticle::GeneObject gene(dbc_.get(), 51, "01");
  porticle::GeneObject importedGene(dbc_.get(), "02", true);
  // The file site is given as 02, so the ids are negated even though the gene was fetched from
  // Cust01.
  ASSERT_TRUE(Carry(gene, gene, importedGene, importedGene, "KIVStore", "02")) << ErrorLog::GetText();
  EXPECT_EQ(Sql("SELECT NumericID, SourceID, Tag FROM kivstore.tblGene"), "-51|-61|1\n");
  EXPECT_EQ(Sql("SELECT GeneID, Exons FROM kivstore.tblGeneAdvInfo"), "-51|3\n");
  EXPECT_EQ(Sql("SELECT NumericID, Name, Tag FROM kivstore.tblGeneSource"), "-61|library|1\n");
  // The hit follows the gene's new id, and the very small EValue must come out as the same text,
  // neither rounded to zero nor changed.
  EXPECT_EQ(Sql("SELECT GeneID, HitID, EValue, Tag FROM kivstore.tblSequenceHit"), "-51|H1|1.5e-30|1\n");
}

}  // namespace
