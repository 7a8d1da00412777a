// What reading an arrayer position file costs beside reading its lines: a
// generated 100,000-line ".pix" of a four-plate batch read with
// ReadPositionFile (elements, plate ids and the plate check against the
// batch) against a plain line-by-line read of the same file, in the same
// run. Fails when the reader takes longer than its limit times the plain read.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/Panelry.h"
#include "dialogs/bench/PanelryBench.h"
#include "dialogs/panelry/arrays/ArrayerFiles.h"
#include "platform/core/Paths.h"

namespace {

// Measured over 3 runs: 1.3 to 1.5; the limit is a quarter past the worst.
constexpr double kLimit = 1.9;

using panelry_bench::Seconds;
using panelry_bench::Sql;

constexpr int kLines = 100000;
constexpr int kPlates = 4;
constexpr int kRounds = 15;

std::string PlateBarcode(int id) {
  return panelry::Common::BuildBarcode("05", id, "1");
}

bool Prepare() {
  if (!panelry_bench::Configure("D:\\Data")) return false;
  std::string sql = "DELETE FROM cust01.tblPlate; DELETE FROM cust01.tblBatchDtls;";
  for (int p = 1; p <= kPlates; ++p)
    sql += "INSERT INTO cust01.tblPlate (NumericID, Barcode, Name, NumWells, Tag) VALUES (" + std::to_string(100 + p) +
           ", '" + PlateBarcode(100 + p) +
           "', 'P', 384, 0);INSERT INTO cust01.tblBatchDtls (BatchID, PlateIndex, "
           "PlateID, Tag) VALUES (900, " +
           std::to_string(p) + ", " + std::to_string(100 + p) + ", 0);";
  return Sql(sql);
}

// The header of a position file and kLines element lines, CR LF ended, as
// the arrayer writes them for the batch's plates.
std::filesystem::path WriteFile() {
  const std::filesystem::path path = platform::MapPath("D:\\Data\\FAB\\bench.pix");
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << "File: D:\\Data\\FAB\\bench.pix     Monday, March 01, 1999, 14:05:09\r\n\r\n[Parameters]\r\n"
         "NumberOfTips=24\r\nRowsofArrays=12\r\nColsofArrays=2\r\nRowsPerSubarray=16\r\nColsPerSubarray=16\r\n\r\n"
         "Pixel\tPlate Index\tPlate ID\tSample\tPlate Row\tPlate Col\r\n"
         "-----\t-----------\t--------\t------\t---------\t--------- #";
  char line[96];
  for (int i = 0; i < kLines; ++i) {
    const int plate = i / (kLines / kPlates) + 1, well = i % 384;
    std::snprintf(line, sizeof line, "\r\n%5d%6d%15s%8d%12c%15d", i + 1, plate, PlateBarcode(100 + plate).c_str(),
                  well + 1, static_cast<char>('A' + well / 24), well % 24 + 1);
    out << line;
  }
  return path;
}

double ReaderSeconds(int& count) {
  const auto start = std::chrono::steady_clock::now();
  count = panelry::ReadPositionFile("D:\\Data\\FAB\\bench.pix", 900, "05B40900", "bench");
  return Seconds(start);
}

// Every line read and its length summed, so that nothing is left out.
double PlainSeconds(const std::filesystem::path& path, std::size_t& bytes) {
  const auto start = std::chrono::steady_clock::now();
  std::ifstream in(path, std::ios::binary);
  std::string line;
  bytes = 0;
  while (std::getline(in, line)) bytes += line.size();
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  return panelry_bench::Run(argc, argv, [] {
    if (!Prepare()) return 1;
    const std::filesystem::path file = WriteFile();
    double reader = -1, plain = -1;
    // The best of a few rounds of each, alternating, the file cached by the first.
    const bool measured = panelry_bench::BestOfRounds(
        kRounds,
        [] {
          int count = 0;
          const double s = ReaderSeconds(count);
          return count == kLines ? s : -1;
        },
        [&file] {
          std::size_t bytes = 0;
          const double s = PlainSeconds(file, bytes);
          return bytes > 0 ? s : -1;
        },
        reader, plain);
    if (!measured) {
      std::printf("the reader did not count %d elements\n", kLines);
      return 1;
    }
    const double ratio = reader / plain;
    std::printf("%d element lines: ReadPositionFile %.4f s, plain line read %.4f s: %.2f times\n", kLines, reader,
                plain, ratio);
    return arrabel::testing::AtMost("ReadPositionFile, times a plain line read", ratio, kLimit) ? 0 : 1;
  });
}
