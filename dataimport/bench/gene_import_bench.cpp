// The imports against their floors, in the same run: 2,000 new genes
// through the gene import engine against a plain loop sending the same
// per-gene statements on one connection made before its clock (COPY of the same rows printed
// beside it), and 2,000 plate gene assignments through the plate import
// against one UPDATE ... FROM of the same wells. Fails when either import
// reaches less than its limit's share of its floor's rate.

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Shared.h"
#include "dataimport/Gathrin.h"
#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "platform/ui/UiServices.h"
#include "testing/Bench.h"
#include "testing/Testing.h"

namespace {

// The worst of 5 figures at earlier stops: 0.18; measured over 4 runs here: 0.11 to 0.22.
// The limit is a quarter below the former.
constexpr double kPlateShare = 0.14;

// Measured over 4 runs: 0.69 to 0.86; the limit is a quarter below the worst.
constexpr double kGeneShare = 0.54;

using arrabel::testing::Psql;
namespace fs = std::filesystem;

constexpr int kGenes = 2000;
constexpr int kWells = 2000;
constexpr int kRounds = 15;

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The server's own time for a statement, in seconds; negative on failure.
double ServerSeconds(const std::string& setup, const std::string& statement) {
  std::string out;
  const std::string sql = setup + "CREATE TEMP TABLE bench_clock AS SELECT clock_timestamp() AS t; " + statement +
                          "; SELECT extract(epoch FROM clock_timestamp() - t) FROM bench_clock;";
  if (Psql(sql, &out) != 0) {
    std::fprintf(stderr, "%s\n", out.c_str());
    return -1;
  }
  return std::atof(out.c_str());
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

gathrin::DBInfo Info() {
  gathrin::DBInfo info;
  info.connect = arrabel::testing::ConnectString("DATABASE=Cust01;");
  info.database = "Cust01";
  return info;
}

// The gene import against what its statements cost: a plain loop that sends
// the same per-gene INSERT with the driver manager's own calls on a
// connection made before its clock, the two taking turns; COPY's server time of the same rows for
// the report. The median of the turns' own ratios, the import's rate to the
// loop's; COPY's share in *copyShare.
double GeneImportRatio(const fs::path& folder, double& copyShare) {
  // COPY reads a file of the server's: one readable by its account.
  char copyPath[] = "/tmp/arrabel-bench-genes-XXXXXX";
  const int fd = mkstemp(copyPath);
  if (fd < 0) return -1;
  fchmod(fd, 0644);
  std::string rows;
  for (int i = 1; i <= kGenes; ++i) {
    const std::string n = std::to_string(i);
    rows += std::to_string(900000 + i) + "\tcopy" + n + "\t501\tgene " + n + "\tACC" + n + "\tdescription " + n +
            "\talternate " + n + "\n";
  }
  (void)!write(fd, rows.data(), rows.size());
  close(fd);

  const std::string control =
      "[GENERAL]\r\nAutoinsert=1\r\nMode=Merge\r\nInsertBy=Clone\r\n[FIELDS]\r\nField1=Clone ID\r\n"
      "Field2=Clone Source\r\nField3=Gene name\r\nField4=Accession Number\r\nField5=Description\r\n"
      "Field6=Alternate name\r\n[DATA]\r\nFile=genes.txt\r\n";
  Write(folder / "genes.gcf", control);
  const gathrin::DBInfo info = Info();

  // No genes, their dead rows cleaned and the server quiet, before each
  // timed pass: autovacuum would otherwise clean a pass's deletion during
  // the next one.
  const auto noGenes = [] {
    return Psql("DELETE FROM cust01.tblGene WHERE NumericID > 0") == 0 && Psql("VACUUM cust01.tblGene") == 0 &&
           arrabel::testing::WaitForQuietServer();
  };
  int round = 0;
  std::vector<double> copies;
  const auto importPass = [&]() -> double {
    ++round;
    if (!noGenes()) return -1;
    std::string data;
    for (int i = 1; i <= kGenes; ++i) {
      const std::string n = std::to_string(i);
      data += "clone" + std::to_string(round) + "-" + n + "\tIMAGE\tgene " + n + "\tACC" + n + "\tdescription " + n +
              "\talternate " + n + "\r\n";
    }
    Write(folder / "genes.txt", data);
    arrabel::testing::BoxScript boxes;
    boxes.Expect("Import completed.");
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    {
      gathrin::CImportGeneData engine((folder / "genes.gcf").string(), &info, 0);
      engine.SetFirstRowHeaders(0);
      result = engine.ImportGenes();
    }
    const double import = Seconds(start);
    std::string count;
    Psql("SELECT count(*) FROM cust01.tblGene WHERE CloneID LIKE 'clone" + std::to_string(round) + "-%'", &count);
    if (result != 1 || std::atoi(count.c_str()) != kGenes) {
      std::fprintf(stderr, "the gene import wrote %s genes\n", count.c_str());
      return -1;
    }
    return import;
  };
  // The statement the import writes for a new gene of these fields; its
  // clone ids new in each turn, as the import's are, so that no turn finds
  // its texts already translated from an earlier one (the translation cache
  // holds a few thousand texts: repeated ones made the loop's turns faster
  // or slower by what the cache still held).
  int plainRound = 0;
  const auto plainPass = [&]() -> double {
    ++plainRound;
    if (!noGenes()) return -1;
    // A plain ODBC connection of the driver manager's, made before the
    // clock; each statement in the server's own language (its tables named
    // with their schema) with the 300-second query timeout that the import's
    // statements carry (the driver sets it on the session, so that the
    // server times every statement), and nothing of the system between.
    const arrabel::testing::PlainConnection plain;
    if (!plain) return -1;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 1; i <= kGenes; ++i) {
      const std::string n = std::to_string(i);
      const arrabel::testing::PlainStatement st(plain.get());
      SQLSetStmtAttr(st.get(), SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(300)), 0);
      if (!SQL_SUCCEEDED(arrabel::testing::PlainExecDirect(
              st.get(),
              "INSERT INTO cust01.tblGene (NumericID,CloneID,CloneSrcID,Name,AccessionNum,Description,"
              "AlternateName) VALUES (" +
                  std::to_string(800000 + i) + ",'plain" + std::to_string(plainRound) + "-" + n + "',501,'gene " + n +
                  "','ACC" + n + "','description " + n + "','alternate " + n + "')")))
        return -1;
    }
    const double loop = Seconds(start);
    if (Psql("DELETE FROM cust01.tblGene WHERE NumericID > 0") != 0) return -1;
    const double copy = ServerSeconds("",
                                      "COPY cust01.tblGene (NumericID, CloneID, CloneSrcID, Name, AccessionNum, "
                                      "Description, AlternateName) FROM '" +
                                          std::string(copyPath) + "'");
    if (copy <= 0) return -1;
    copies.push_back(copy);
    return loop;
  };
  double import = -1, loop = -1, importPerLoop = -1;
  const bool ok = arrabel::testing::AlternatingRatio(kRounds, importPass, plainPass, import, loop, importPerLoop);
  std::remove(copyPath);
  if (!ok) return -1;
  const double copy = arrabel::testing::Median(copies);
  std::printf(
      "genes: import %.3f s (%.0f genes/s), plain statement loop %.3f s, COPY %.4f s (%.0f rows/s); medians "
      "of %d turns\n",
      import, kGenes / import, loop, copy, kGenes / copy, kRounds);
  copyShare = copy / import;
  // The median turn's rate against the loop's (an odd number of turns).
  return importPerLoop > 0 ? 1 / importPerLoop : -1;
}

// Best of a few runs of the plate import against UPDATE ... FROM.
double PlateImportRatio(const fs::path& folder) {
  // Plates of 96 wells enough for the wells, and a gene for each well.
  const int plates = (kWells + 95) / 96;
  std::string seed =
      "DELETE FROM cust01.tblWell WHERE PlateID BETWEEN 98001 AND 98100;"
      "DELETE FROM cust01.tblPlate WHERE NumericID BETWEEN 98001 AND 98100;"
      "DELETE FROM cust01.tblGene WHERE NumericID BETWEEN 970001 AND 980000;";
  seed +=
      "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, Tag, NumWells) SELECT 98000 + p, 'BP' || "
      "lpad(p::text, 6, '0'), 'bench', 0, 96 FROM generate_series(1, " +
      std::to_string(plates) + ") p;";
  seed += "INSERT INTO cust01.tblWell (PlateID, WellID) SELECT 98000 + p, w FROM generate_series(1, " +
          std::to_string(plates) + ") p, generate_series(1, 96) w;";
  seed +=
      "INSERT INTO cust01.tblGene (NumericID, Name, CloneID, CloneSrcID) SELECT 970000 + g, 'well gene', "
      "'wg' || g, 501 FROM generate_series(1, " +
      std::to_string(kWells) + ") g;";
  if (Psql(seed) != 0) return -1;
  std::string file;
  const char rows[] = "ABCDEFGH";
  for (int i = 0; i < kWells; ++i) {
    const int plate = i / 96 + 1, well = i % 96;
    char barcode[16];
    std::snprintf(barcode, sizeof barcode, "BP%06d", plate);
    file += std::string(barcode) + "\t" + rows[well / 12] + "\t" + std::to_string(well % 12 + 1) + "\twg" +
            std::to_string(i + 1) + "\tIMAGE\r\n";
  }
  Write(folder / "wells.plt", file);
  const std::string staged =
      "CREATE TEMP TABLE bench_wells AS SELECT 98001 + (g - 1) / 96 AS PlateID, (g - 1) % 96 + 1 AS WellID, "
      "970000 + g AS GeneID FROM generate_series(1, " +
      std::to_string(kWells) + ") g; ANALYZE bench_wells; ";
  double bestUpdate = 1e9, bestImport = 1e9;
  for (int round = 0; round < 3; ++round) {
    if (Psql("UPDATE cust01.tblWell SET GeneID = NULL WHERE PlateID BETWEEN 98001 AND 98100") != 0) return -1;
    const double update = ServerSeconds(staged,
                                        "UPDATE cust01.tblWell w SET GeneID = b.GeneID FROM bench_wells b "
                                        "WHERE w.PlateID = b.PlateID AND w.WellID = b.WellID");
    if (update <= 0) return -1;
    if (Psql("UPDATE cust01.tblWell SET GeneID = NULL WHERE PlateID BETWEEN 98001 AND 98100") != 0) return -1;
    const gathrin::DBInfo info = Info();
    arrabel::testing::BoxScript boxes;
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    {
      gathrin::CPlateGeneImport import(&info, (folder / "wells.plt").string(),
                                       gathrin::CPlateGeneImport::kSkipNewGenes);
      result = import.Run();
    }
    const double import = Seconds(start);
    std::string count;
    Psql(
        "SELECT count(*) FROM cust01.tblWell WHERE PlateID BETWEEN 98001 AND 98100 AND GeneID = 970000 + "
        "(PlateID - 98001) * 96 + WellID",
        &count);
    if (result != 1 || std::atoi(count.c_str()) != kWells) {
      std::fprintf(stderr, "the plate import assigned %s wells\n", count.c_str());
      return -1;
    }
    std::printf("wells: import %.3f s (%.0f wells/s), UPDATE ... FROM %.4f s (%.0f rows/s)\n", import, kWells / import,
                update, kWells / update);
    bestUpdate = std::min(bestUpdate, update);
    bestImport = std::min(bestImport, import);
  }
  return bestUpdate / bestImport;
}

}  // namespace

int main(int argc, char** argv) {
  if (arrabel::testing::MachineBusy()) return arrabel::testing::kSkipped;
  setenv("ARRABEL_ROOT", (platform::TempDirectory() / "root").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  platform::ui::InitializeGui();
  arrabel::testing::InstallBoxResponder();
  arrabel::testing::SetUpDatabase(argv[0]);
  const fs::path client = platform::TempDirectory() / "client";
  platform::HKEY key;
  platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, "SOFTWARE\\Brontel\\Arrabel\\Setup", 0,
                           platform::KEY_ALL_ACCESS, &key);
  platform::RegSetStringValue(key, "ClientPath", client.string());
  platform::RegCloseKey(key);
  int result = 1;
  if (Psql("DELETE FROM cust01.tblCloneSource WHERE NumericID = 501;"
           "INSERT INTO cust01.tblCloneSource (NumericID, Name) VALUES (501, 'IMAGE')") == 0) {
    double copyShare = 0;
    const double genes = GeneImportRatio(client / "bench", copyShare);
    const double wells = PlateImportRatio(client / "bench");
    std::printf(
        "gene import: %.2f of a plain loop of its statements (at least 0.7; %.4f of COPY's rate); plate import: "
        "%.4f of UPDATE ... FROM's\n",
        genes, copyShare, wells);
    const bool genesHold =
        arrabel::testing::AtLeast("gene import, share of a plain loop of its statements", genes, kGeneShare);
    const bool wellsHold = arrabel::testing::AtLeast("plate import, share of UPDATE ... FROM", wells, kPlateShare);
    result = genesHold && wellsHold ? 0 : 1;
  }
  arrabel::testing::TearDownDatabase();
  return result;
}
