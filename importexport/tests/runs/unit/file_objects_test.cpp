// Analysis and arrayer files carried whole inside the export file.

#include <gtest/gtest.h>

#include <filesystem>

#include "importexport/porticle/Kinds.h"
#include "importexport/porticle/Logs.h"
#include "importexport/tests/PorticleTesting.h"

namespace {

namespace fs = std::filesystem;
using porticle::ErrorLog;
using porticle_testing::ReadAll;
using porticle_testing::TempPath;
using porticle_testing::WriteAll;

// Two folders stand for the two ends of a transfer. A test writes a file into from_, serializes an
// object built on that folder into a record, then reads the record through an object built on to_
// and looks at what that folder holds.
class FileObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Clear();
    // The slash belongs to the folder name, because the tests join folder and file name by plain
    // concatenation.
    from_ = TempPath("from") + "/";
    to_ = TempPath("to") + "/";
    fs::remove_all(from_);
    fs::remove_all(to_);
    fs::create_directories(from_);
    fs::create_directories(to_);
  }
  // The record of an object written into a file; its bytes.
  std::string Record(porticle::FileObject& object) {
    // What comes back is the path of the record, not its bytes. Each call writes the same
    // record.bin, so a second record replaces the first unless that one is moved away.
    const std::string path = TempPath("record.bin");
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_TRUE(object.serialize(f, false)) << ErrorLog::GetText();
    std::fclose(f);
    return path;
  }
  bool Read(porticle::FileObject& object, const std::string& record) {
    // Reading starts at offset 4, past the four-byte tag, which the object does not read itself.
    porticle_testing::OpenFile in(record, 4);
    return object.serialize(in.f, true);
  }
  std::string from_, to_;
};

TEST_F(FileObjects, FilesTravelWholeWhateverTheirSize) {
  // The sizes lie on both sides of the 64 KB mark and well beyond it.
  for (std::size_t size : {std::size_t{1}, std::size_t{65535}, std::size_t{65536}, std::size_t{200000}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, '\0');
    // i * 7 alone repeats every 256 bytes, so stretches of 65536 bytes would look alike. The
    // second term shifts them: byte 0 is 0 but byte 65536 is 1, and a repeated or swapped stretch
    // shows.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 65535);
    WriteAll(from_ + "K0000101.par", bytes);
    porticle::ParObject out(from_, "K0000101", false);
    const std::string record = ReadAll(Record(out));
    std::int32_t length = 0;
    std::memcpy(&length, record.data() + 4, 4);
    EXPECT_EQ(record.substr(0, 4), "PARO");
    EXPECT_EQ(static_cast<std::size_t>(length), size);
    EXPECT_EQ(record.substr(8), bytes);
    // The copy from the previous size has to go, since an object built with false keeps a file
    // that is already there.
    fs::remove(to_ + "K0000101.par");
    porticle::ParObject in(to_, "K0000101", false);
    ASSERT_TRUE(Read(in, TempPath("record.bin"))) << ErrorLog::GetText();
    EXPECT_EQ(ReadAll(to_ + "K0000101.par"), bytes);
  }
}

TEST_F(FileObjects, AMissingFileTravelsEmptyAndTheStoreRemovesItsCopy) {
  porticle::ParObject out(from_, "K0000102", false);
  const std::string record = Record(out);
  // A file that does not exist still gives a record: the tag and a zero length, eight bytes in
  // all.
  EXPECT_EQ(ReadAll(record), std::string("PARO") + std::string(4, '\0'));
  porticle::ParObject atCustomer(to_, "K0000102", false);
  ASSERT_TRUE(Read(atCustomer, record));
  EXPECT_FALSE(fs::exists(to_ + "K0000102.par"));
  // With true as the last argument the same empty record deletes the existing file.
  WriteAll(to_ + "K0000102.par", "the store's");
  porticle::ParObject atStore(to_, "K0000102", true);
  ASSERT_TRUE(Read(atStore, record));
  EXPECT_FALSE(fs::exists(to_ + "K0000102.par"));
}

TEST_F(FileObjects, ACustomerKeepsItsFilesTheStoreReplacesItsAnalysisFile) {
  WriteAll(from_ + "K0000103.par", "incoming");
  WriteAll(from_ + "B0000007.pix", "incoming");
  porticle::ParObject par(from_, "K0000103", false);
  porticle::PixObject pix(from_, "B0000007");
  const std::string parRecord = TempPath("par.bin"), pixRecord = TempPath("pix.bin");
  // Each record is moved aside before the next call of Record overwrites it.
  fs::rename(Record(par), parRecord);
  fs::rename(Record(pix), pixRecord);
  WriteAll(to_ + "K0000103.par", "local");
  WriteAll(to_ + "B0000007.pix", "local");
  porticle::ParObject atCustomer(to_, "K0000103", false);
  porticle::PixObject pixAnywhere(to_, "B0000007");
  ASSERT_TRUE(Read(atCustomer, parRecord));
  ASSERT_TRUE(Read(pixAnywhere, pixRecord));
  EXPECT_EQ(ReadAll(to_ + "K0000103.par"), "local");
  EXPECT_EQ(ReadAll(to_ + "B0000007.pix"), "local");
  porticle::ParObject atStore(to_, "K0000103", true);
  ASSERT_TRUE(Read(atStore, parRecord));
  EXPECT_EQ(ReadAll(to_ + "K0000103.par"), "incoming");
  // The pix object has no store flag and kept the local file above. It writes the incoming one
  // only once that copy is gone.
  fs::remove(to_ + "B0000007.pix");
  porticle::PixObject fresh(to_, "B0000007");
  ASSERT_TRUE(Read(fresh, pixRecord));
  EXPECT_EQ(ReadAll(to_ + "B0000007.pix"), "incoming");
}

TEST_F(FileObjects, ANameThatLeavesItsFolderIsRefused) {
  WriteAll(from_ + "K0000104.par", "x");
  porticle::ParObject good(from_, "K0000104", false);
  const std::string record = Record(good);
  for (const char* name : {"..\\x", "../x", "..", "", "a/b", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    ErrorLog::Clear();
    porticle::ParObject bad(to_, name, true);
    // The record itself is a good one, so the refusal can come only from the name.
    EXPECT_FALSE(Read(bad, record));
    EXPECT_NE(ErrorLog::GetText().find("is not a file name"), std::string::npos);
    porticle::PixObject badPix(from_, name);
    FILE* f = std::fopen(TempPath("refused.bin").c_str(), "wb");
    EXPECT_FALSE(badPix.serialize(f, false));
    std::fclose(f);
  }
  // SetUp emptied the folder, so a count of zero shows that none of the names created an entry in
  // it.
  EXPECT_EQ(std::distance(fs::directory_iterator(to_), fs::directory_iterator()), 0);
}

TEST_F(FileObjects, ACutRecordLeavesNoFile) {
  WriteAll(from_ + "K0000105.par", std::string(1000, 'p'));
  porticle::ParObject out(from_, "K0000105", false);
  const std::string bytes = ReadAll(Record(out));
  // The length still says 1000, but after the eight bytes of tag and length only 492 bytes of data
  // remain.
  WriteAll(TempPath("cut.bin"), bytes.substr(0, 500));
  porticle::ParObject in(to_, "K0000105", true);
  EXPECT_FALSE(Read(in, TempPath("cut.bin")));
  EXPECT_FALSE(fs::exists(to_ + "K0000105.par"));
}

}  // namespace
