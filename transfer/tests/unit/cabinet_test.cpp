// Cabinets made by the tool are read alike by cabextract, gcab and the
// library's reader; cabinets of other makers are read by the reader; unsafe
// member names and damaged cabinets are refused with nothing written.

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libgcab.h>

#include <random>

#include "transfer/tests/TransferTesting.h"
#include "transfer/transfer/Cabinet.h"

namespace transfer {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::RunProgram;
using transfer_testing::FreshFolder;
using transfer_testing::Program;
using transfer_testing::ReadAll;
using transfer_testing::WriteAll;

// The seed is fixed, so the same length gives the same bytes on each run and a failure repeats.
// Only the low eight bits of each generated number are kept. Such bytes hardly compress, so the
// cabinet made from them stays about as large as its content.
std::string RandomBytes(size_t n) {
  std::mt19937 gen(7);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// A made-up package: member name, content.
struct Made {
  fs::path root, cab;
  // In stored order, which the tests rely on: entry n here is compared with names[n] and
  // targets[n] of the reader.
  std::vector<std::pair<std::string, std::string>> members;
};

// Writes the sources, then a list file, then runs the tool on it. The checks here are EXPECT
// because a function returning a value cannot use ASSERT, so after a failed run the caller still
// gets a Made whose cabinet may not exist.
Made MakeWithTool() {
  Made m;
  m.root = FreshFolder("cabinet-made");
  const fs::path data = m.root / "data", outside = m.root / "elsewhere";
  // The four members differ on purpose: a short text, 5 MiB that spans many data blocks, an empty
  // file, and one whose source lies outside the data folder.
  m.members = {{"Transfer\\XY0007.dat", "// header\r\n#\r\n"},
               {"FAB\\B7151.PIX", RandomBytes(5 * 1024 * 1024)},
               {"Analysis\\K7221.PAR", ""},
               {"Experiment\\N1.PDF", "%PDF-1.4 outside source"}};
  WriteAll(data / "Transfer" / "XY0007.dat", m.members[0].second);
  // On disk the folder is Fab while the list says FAB, so the tool has to find the source
  // regardless of case and still store the name as the list spells it.
  WriteAll(data / "Fab" / "B7151.PIX", m.members[1].second);
  WriteAll(data / "Analysis" / "K7221.PAR", m.members[2].second);
  WriteAll(outside / "report.pdf", m.members[3].second);
  // Sources as the engine writes them: the data path joined with the member name.
  const std::string list = "\"" + data.string() + "\\Transfer\\XY0007.dat\" Transfer\\XY0007.dat\r\n\"" +
                           data.string() + "\\FAB\\B7151.PIX\" FAB\\B7151.PIX\r\n\"" + data.string() +
                           "\\Analysis\\K7221.PAR\" \"Analysis\\K7221.PAR\"\r\n\"" + (outside / "report.pdf").string() +
                           "\" Experiment\\N1.PDF\r\n";
  // Each line pairs a quoted source path with the name to store. The third line quotes the stored
  // name too, so both spellings are parsed.
  WriteAll(m.root / "XY0007.lst", list);
  m.cab = m.root / "out" / "XY0007.cab";
  fs::create_directories(m.cab.parent_path());
  std::string output;
  EXPECT_EQ(RunProgram({Program("cabarc"), "n", m.cab.string(), "@" + (m.root / "XY0007.lst").string()}, &output), 0)
      << output;
  return m;
}

TEST(TransferCabinet, ToolCabinetsReadAlikeByEveryReader) {
  Made m = MakeWithTool();
  std::string output;
  ASSERT_EQ(RunProgram({"cabextract", "-t", m.cab.string()}, &output), 0) << output;
  EXPECT_NE(output.find("All done, no errors."), std::string::npos);
  ASSERT_EQ(RunProgram({"cabextract", "-l", m.cab.string()}, &output), 0);
  // 5 * 1024 * 1024 is 5242880, the size column of the large member.
  EXPECT_NE(output.find("5242880 |"), std::string::npos) << output;
  // cabextract shows the stored backslashes as slashes, unlike the gcab listing searched below.
  EXPECT_NE(output.find("Transfer/XY0007.dat"), std::string::npos);
  ASSERT_EQ(RunProgram({"gcab", "-l", m.cab.string()}, &output), 0);
  // Stored in order, with their backslashes, the data file first.
  size_t at = 0;
  for (const auto& [name, content] : m.members) {
    // Each search starts where the previous name was found, so a member listed out of order is not
    // found. The space after the name keeps a longer name from matching.
    size_t found = output.find(name + " ", at);
    ASSERT_NE(found, std::string::npos) << name << " in " << output;
    at = found;
  }
  EXPECT_EQ(output.find("Transfer\\XY0007.dat"), 0u);

  const fs::path byGcab = FreshFolder("cabinet-gcab");
  ASSERT_EQ(RunProgram({"gcab", "-x", "-C", byGcab.string(), m.cab.string()}, &output), 0) << output;
  std::vector<std::string> names, targets;
  std::string why;
  ASSERT_TRUE(cabinet::List(m.cab.string(), names, why)) << why;
  ASSERT_EQ(names.size(), m.members.size());
  const fs::path byReader = FreshFolder("cabinet-reader");
  fs::create_directories(byReader / "Fab");  // an existing folder of other case takes its members
  ASSERT_TRUE(cabinet::Extract(m.cab.string(), byReader.string(), targets, why)) << why;
  ASSERT_EQ(targets.size(), m.members.size());
  EXPECT_EQ(targets[0], (byReader / "Transfer" / "XY0007.dat").string());
  // The stored name says FAB, but the path reported is the one really written, in the folder that
  // was already there.
  EXPECT_EQ(targets[1], (byReader / "Fab" / "B7151.PIX").string());
  for (size_t n = 0; n < m.members.size(); ++n) {
    EXPECT_EQ(names[n], m.members[n].first);
    EXPECT_EQ(ReadAll(targets[n]), m.members[n].second) << names[n];
  }
  // gcab creates the folder as stored, so here the path is FAB, not Fab.
  EXPECT_EQ(ReadAll(byGcab / "FAB" / "B7151.PIX"), m.members[1].second);
  // On a file system that tells case apart, a second folder beside Fab would split the members
  // between the two.
  EXPECT_FALSE(fs::exists(byReader / "FAB"));
}

TEST(TransferCabinet, ToolExtractsWithStoredFoldersOverwriting) {
  Made m = MakeWithTool();
  const fs::path target = FreshFolder("cabinet-x");
  WriteAll(target / "Transfer" / "XY0007.dat", "old");
  std::string output;
  ASSERT_EQ(RunProgram({Program("cabarc"), "-p", "-o", "x", m.cab.string(), target.string()}, &output), 0) << output;
  EXPECT_EQ(ReadAll(target / "Transfer" / "XY0007.dat"), m.members[0].second);
  EXPECT_EQ(ReadAll(target / "FAB" / "B7151.PIX"), m.members[1].second);
  const fs::path second = FreshFolder("cabinet-x2");
  // The other form of the command: a member pattern stands before the destination, and the
  // destination ends in a slash.
  ASSERT_EQ(RunProgram({Program("cabarc"), "-p", "-o", "x", m.cab.string(), "*.*", second.string() + "/"}, &output), 0);
  EXPECT_EQ(ReadAll(second / "Experiment" / "N1.PDF"), m.members[3].second);
  // Failures give a non-zero exit code.
  EXPECT_NE(RunProgram({Program("cabarc"), "x", (target / "none.cab").string(), target.string()}, &output), 0);
  EXPECT_NE(RunProgram({Program("cabarc"), "n", (target / "a.cab").string(), "@" + (target / "none.lst").string()}, &output), 0);
  // A command letter the tool does not know must fail as well.
  EXPECT_NE(RunProgram({Program("cabarc"), "q"}, &output), 0);
}

TEST(TransferCabinet, ReaderReadsCabinetsOfGcab) {
  const fs::path root = FreshFolder("cabinet-z");
  // A cabinet data block holds at most 32768 bytes unpacked, so 100000 bytes take four: three full
  // ones and a last one of 1696. The reader has to join them.
  WriteAll(root / "in" / "a.txt", std::string(100000, 'a'));
  WriteAll(root / "in" / "b.txt", "bee");
  std::string output;
  // gcab runs inside the folder so that the bare names a.txt and b.txt are stored.
  ASSERT_EQ(RunProgram({"sh", "-c", "cd '" + (root / "in").string() + "' && gcab -c -z '" + (root / "z.cab").string() +
                                        "' a.txt b.txt"},
                       &output),
            0)
      << output;
  std::vector<std::string> targets;
  std::string why;
  // The out folder is not made beforehand; the reader has to create it.
  ASSERT_TRUE(cabinet::Extract((root / "z.cab").string(), (root / "out").string(), targets, why)) << why;
  EXPECT_EQ(ReadAll(root / "out" / "a.txt"), std::string(100000, 'a'));
  EXPECT_EQ(ReadAll(root / "out" / "b.txt"), "bee");
}

// A cabinet with the given stored names, made with the library directly.
void CabinetWithNames(const fs::path& cab, const std::vector<std::string>& names, const fs::path& source) {
  GCabCabinet* c = gcab_cabinet_new();
  GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_NONE);
  gcab_cabinet_add_folder(c, folder, nullptr);
  for (const std::string& n : names) {
    GFile* f = g_file_new_for_path(source.c_str());
    GCabFile* file = gcab_file_new_with_file(n.c_str(), f);
    // All members share one source, only their names differ. A failed ASSERT leaves just this
    // helper, not the test that called it.
    ASSERT_TRUE(gcab_folder_add_file(folder, file, FALSE, nullptr, nullptr));
    g_object_unref(file);
    g_object_unref(f);
  }
  GFile* out = g_file_new_for_path(cab.c_str());
  // Replaces a cabinet left at this path by an earlier pass of the caller's loop.
  GFileOutputStream* s = g_file_replace(out, nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, nullptr);
  ASSERT_TRUE(gcab_cabinet_write_simple(c, G_OUTPUT_STREAM(s), nullptr, nullptr, nullptr, nullptr));
  // Closed before the caller reads the file back, so that everything written has reached it.
  g_output_stream_close(G_OUTPUT_STREAM(s), nullptr, nullptr);
  g_object_unref(s);
  g_object_unref(out);
  g_object_unref(folder);
  g_object_unref(c);
}

TEST(TransferCabinet, UnsafeNamesAndDamagedCabinetsWriteNothing) {
  const fs::path root = FreshFolder("cabinet-unsafe");
  WriteAll(root / "src.txt", "payload");
  for (const std::string bad : {"..\\escape.txt", "Transfer\\..\\..\\escape.txt", "\\abs.txt", "C:\\drive.txt", "/abs2.txt"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(cabinet::SafeMemberName(bad));
    const fs::path cab = root / "bad.cab";
    CabinetWithNames(cab, {"Transfer\\ok.dat", bad}, root / "src.txt");
    // The destination lies one level down so that an escape stays visible: from dest/data, both
    // names with parent steps would land in root/dest as escape.txt.
    const fs::path dest = root / "dest" / "data";
    fs::remove_all(root / "dest");
    fs::create_directories(dest);
    std::vector<std::string> targets;
    std::string why;
    // The acceptable member is stored first, so a reader that checked names only while unpacking
    // would leave ok.dat behind.
    EXPECT_FALSE(cabinet::Extract(cab.string(), dest.string(), targets, why));
    std::string output;
    EXPECT_NE(RunProgram({Program("cabarc"), "-p", "-o", "x", cab.string(), dest.string()}, &output), 0);
    EXPECT_TRUE(fs::is_empty(dest)) << why;
    // The single entry allowed is the data folder itself; a file that climbed out would make it
    // two.
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root / "dest"), {}), 1);
    // The tool does not store such names either.
    WriteAll(root / "bad.lst", "\"" + (root / "src.txt").string() + "\" " + bad + "\n");
    EXPECT_NE(RunProgram({Program("cabarc"), "n", (root / "made.cab").string(), "@" + (root / "bad.lst").string()}, &output), 0);
    EXPECT_FALSE(fs::exists(root / "made.cab"));
  }
  EXPECT_TRUE(cabinet::SafeMemberName("Transfer\\XY0007.dat"));
  // Two dots inside a name are no parent step, so a plain search for them would refuse too much.
  EXPECT_TRUE(cabinet::SafeMemberName("a..b.txt"));

  Made m = MakeWithTool();
  std::string bytes = ReadAll(m.cab);
  // The file table stands at the front and survives the cut, while the large member's data breaks
  // off. The failure therefore shows only during unpacking, and what was already unpacked must not
  // remain.
  WriteAll(root / "cut.cab", bytes.substr(0, bytes.size() / 2));
  const fs::path dest = FreshFolder("cabinet-cut");
  std::vector<std::string> targets;
  std::string why;
  EXPECT_FALSE(cabinet::Extract((root / "cut.cab").string(), dest.string(), targets, why));
  EXPECT_TRUE(targets.empty());
  EXPECT_TRUE(fs::is_empty(dest)) << why;
}

// The members' sizes in the file table are summed before anything is
// unpacked: a cabinet that promises far more than its size is refused by the
// tool with nothing written.
TEST(TransferCabinet, CabinetBombIsRefusedBeforeWriting) {
  const fs::path root = FreshFolder("cabinet-bomb");
  WriteAll(root / "src.txt", "payload");
  const fs::path cab = root / "bomb.cab";
  CabinetWithNames(cab, {"Transfer\\ok.dat", "Transfer\\two.dat"}, root / "src.txt");
  std::string bytes = ReadAll(cab);
  const char huge[4] = {'\x00', '\x00', '\x00', '\x40'};  // cbFile of 1 GiB, 16 bytes before each name
  // The fixed part of a file entry is 16 bytes and starts with the size, stored low byte first: 00
  // 00 00 40 is 0x40000000, or 1073741824. Four bytes replace four, so no offset in the cabinet
  // moves. The length is passed because the array begins with zero bytes.
  for (const char* name : {"Transfer\\ok.dat", "Transfer\\two.dat"}) bytes.replace(bytes.find(name) - 16, 4, huge, 4);
  WriteAll(cab, bytes);
  const fs::path dest = root / "dest";
  fs::create_directories(dest);
  std::string output;
  EXPECT_NE(RunProgram({Program("cabarc"), "-p", "-o", "x", cab.string(), dest.string()}, &output), 0);
  // Twice 1073741824 is 2147483648, one more than a signed 32-bit number holds, so the sum also
  // needs a wider type.
  EXPECT_NE(output.find("would unpack to 2147483648 bytes"), std::string::npos) << output;
  EXPECT_TRUE(fs::is_empty(dest));
  std::string why;
  // Taking out one member is held to a limit too, but counts that member's size alone, hence 1 GiB
  // in the message rather than 2.
  EXPECT_FALSE(cabinet::ExtractMember(cab.string(), 0, (dest / "one.dat").string(), why));
  EXPECT_NE(why.find("would unpack to 1073741824 bytes"), std::string::npos) << why;
  EXPECT_TRUE(fs::is_empty(dest));
}

}  // namespace
}  // namespace transfer
