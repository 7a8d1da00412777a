// The download client's pieces that need no server: the reduction of page
// replies, the file list reader, the decryption and the listed names.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/core/Paths.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"
#include "transfer/quillent/tests/ServerEncryption.h"
#include "transfer/quillent/Decryptor.h"
#include "transfer/quillent/DownloadDlg.h"
#include "transfer/quillent/FileList.h"
#include "transfer/quillent/Http.h"
#include "transfer/quillent/Logon.h"
#include "transfer/quillent/Site.h"

namespace {

namespace fs = std::filesystem;
namespace t = arrabel::testing;
using namespace quillent;

// A site setting that is not there is named with its key path and value.
TEST(SiteSettings, AMissingValueIsNamedWithItsKeyPath) {
  // The key must exist before any case runs, because the loop deletes and writes values through
  // this one handle.
  platform::HKEY key;
  ASSERT_EQ(platform::RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, quillent::kSetupKey, 0, platform::KEY_ALL_ACCESS,
                                     &key),
            platform::ERROR_SUCCESS);
  const std::string path = std::string("HKEY_LOCAL_MACHINE\\") + quillent::kSetupKey;
  const struct {
    const char* account;
    const char* server;
    std::string missing;
  } cases[] = {
      {nullptr, "transfer.example", "Could not find account number in registry, " + path + "/AccountNumber"},
      {"07", nullptr, "Could not find Transfer server in registry, " + path + "/TransferServer"},
      {"07", "transfer.example", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missing);
    // Both values go first, so that a null in the table means absent. The first case writes
    // TransferServer; left in place, it would keep the second case from finding that value
    // missing.
    platform::RegDeleteValue(key, "AccountNumber");
    platform::RegDeleteValue(key, "TransferServer");
    if (c.account) platform::RegSetStringValue(key, "AccountNumber", c.account);
    if (c.server) platform::RegSetStringValue(key, "TransferServer", c.server);
    EXPECT_EQ(quillent::ReadSiteSettings().missing, c.missing);
  }
  platform::RegCloseKey(key);
}

// The rows fix what reduction drops and keeps: the head and whatever follows the closing body tag
// go, tags match in either case, and p and br break lines. Blank lines and leading blanks vanish,
// but trailing blanks inside the text stay, as after "second line". A reply of white space alone
// gives an empty text.
TEST(PageReply, IsReducedToItsText) {
  const struct {
    const char* reply;
    const char* text;
  } cases[] = {
      {"<html><head><title>x</title></head><BODY>\r\n  <p>0:KivRemote:</p>\r\n</body></html>", "0:KivRemote:"},
      {"1:Web07:<br>  second line  \r\n\r\n   \n<B>bold</B> end\n\n", "1:Web07:\nsecond line  \nbold end"},
      {"<body>a<P>b<br/>c</body>trailer", "a\nb\nc"},
      {"<body><p class=\"x\">kept on one line</p></body>", "kept on one line"},
      {"   \r\n\t\r\n", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ReduceReply(c.reply), c.text) << c.reply;
}

TEST(PageQuery, ValuesCannotChangeTheQuery) {
  // Without the escapes, "a&P2=b c%" would end P1 after "a" and add a parameter P2. The ampersand
  // becomes %26, the equals sign %3D, the blank %20 and the percent sign %25.
  EXPECT_EQ(LogonQuery("07-North", "a&P2=b c%"), "ID=07-North&P1=a%26P2%3Db%20c%25");
  // A listed name is refused when it holds a slash, a backslash or a line break, when it is empty,
  // and when it is "..". Dots within a name are accepted.
  for (const char* bad : {"../x", "a/b", "a\\b", "x\r\nHost: y", "a\n", "", ".."})
    EXPECT_FALSE(IsSafeListedName(bad)) << bad;
  for (const char* good : {"T0701.128", "plain.dat", "a.b.40"}) EXPECT_TRUE(IsSafeListedName(good)) << good;
  // The whole last extension decides, in full: "x.400" begins like "x.40" but gives 0.
  EXPECT_EQ(EncryptionKind("X.128"), 2);
  EXPECT_EQ(EncryptionKind("x.40"), 1);
  EXPECT_EQ(EncryptionKind("x.400"), 0);
  // Sizes round up to units of 1000 bytes, so 1001 gives 2 while 1000 gives 1. The last row needs
  // more than 32 bits for its byte count.
  EXPECT_EQ(Kilobytes(0), 0);
  EXPECT_EQ(Kilobytes(1000), 1);
  EXPECT_EQ(Kilobytes(1001), 2);
  EXPECT_EQ(Kilobytes(5000000000LL), 5000000);
}

// A bad triple ends the walk but keeps the files read before it, as the third row shows with
// a.dat. An empty element between the tags is passed over, and a size such as 7x does not count as
// a bad triple. Mismatched tags fail earlier, in Parse, so no triples are read at all.
TEST(FileListReader, WalksTriplesAndStopsAtTheFirstBadOne) {
  const struct {
    const char* document;
    std::vector<std::string> names;
    const char* message;  // the box shown, or empty
  } cases[] = {
      {"<Files/>", {}, ""},
      {"<Files>\n <File><Name>a.128</Name><Date>45000.5</Date><Size>12</Size></File>\n"
       " <File><Empty/><Name>b.dat</Name><Date>45001</Date><Size>7x</Size></File></Files>",
       {"a.128", "b.dat"},
       ""},
      {"<Files><File><Name>a.dat</Name><Date>1</Date><Size>2</Size></File>"
       "<File><Name>b.dat</Name><Size>3</Size><Date>4</Date></File></Files>",
       {"a.dat"},
       "Expected name Date, found name Size"},
      {"<Files><File><Name>a.dat</Name><Date>1</Date></File></Files>", {}, "unexpected end-of-data"},
      {"<Files>\n<File><Name>a</Name>\n</Files>", {}, "Error in file list.xml, line 3."},
  };
  for (const auto& c : cases) {
    t::BoxScript boxes;
    // The text is scripted before parsing starts, so a box raised by either Parse or
    // ReadFileTriples is already expected.
    if (*c.message) boxes.Expect(c.message);
    ListReader reader;
    std::vector<ListedFile> files;
    if (reader.Parse(c.document, "list.xml") == 0) files = ReadFileTriples(reader);
    std::vector<std::string> names;
    for (const ListedFile& f : files) names.push_back(f.name);
    EXPECT_EQ(names, c.names) << c.document;
  }
  ListReader reader;
  // Items count from 0 in document order: a is item 0 and b is item 1, one level deeper. Asking
  // for item 2 shows the box with the highest valid index and returns an item with an empty name.
  ASSERT_EQ(reader.Parse("<a><b>x</b></a>", "l"), 0);
  EXPECT_EQ(reader.Item(1).value, "x");
  EXPECT_EQ(reader.Item(1).kind, 2);
  EXPECT_EQ(reader.Item(1).level, 1);
  t::BoxScript boxes;
  boxes.Expect("2 (maximum is 1)");
  EXPECT_EQ(reader.Item(2).name, "");
}

TEST(FileListReader, NumbersNoFileHoldsReadAsZero) {
  // A text that is not a decimal number a file can have reads as 0.
  const struct {
    // The twenty nines-digits overflow 64 bits, and nan, inf and -1e300 are forms that C number
    // parsing accepts, so a plain conversion would not reject them. The file stays in the list
    // with the value 0.
    const char* size;
    long long bytes;
  } cases[] = {{"12", 12}, {"7x", 0}, {"99999999999999999999", 0}, {"-1e300", 0}, {"nan", 0}, {"inf", 0}};
  for (const auto& c : cases) {
    ListReader reader;
    ASSERT_EQ(reader.Parse(std::string("<Files><File><Name>a</Name><Date>nan</Date><Size>") + c.size +
                               "</Size></File></Files>",
                           "list.xml"),
              0);
    const std::vector<ListedFile> files = ReadFileTriples(reader);
    ASSERT_EQ(files.size(), 1u) << c.size;
    EXPECT_EQ(files[0].size, c.bytes) << c.size;
    EXPECT_EQ(files[0].date, 0) << c.size;
  }
}

TEST(Decryption, MatchesTheServersStreamInPiecesOfAnySize) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string plain(100000, '\0');
  for (char& c : plain) c = static_cast<char>(random());
  const std::string phrase = "shared phrase of the site 123";
  Decryptor d;
  // One Decryptor serves every round, and the strength goes there and back, so nothing of an
  // earlier key or stream position may survive Prepare.
  for (bool enhanced : {true, false, true}) {
    // The tool takes phrase and account number joined into one string, while Prepare takes them
    // apart; both must arrive at the same key.
    const std::string cipher = quillent_test::EncryptWithTool(plain, phrase + "07", enhanced);
    ASSERT_EQ(cipher.size(), plain.size());
    for (std::size_t piece : {std::size_t{1}, std::size_t{777}, std::size_t{32768}, plain.size()}) {
      d.SetStrength(enhanced);
      ASSERT_EQ(d.Prepare(phrase, "07"), 0) << d.LastErrorText();
      std::string bytes = cipher;
      // The cipher state has to carry over from call to call. With pieces of 777 bytes there are
      // 128 full calls and a last one of 544, which is why the length is capped by std::min.
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        ASSERT_EQ(d.DecryptData(reinterpret_cast<unsigned char*>(bytes.data()) + at,
                                std::min(piece, bytes.size() - at)),
                  0);
      EXPECT_TRUE(bytes == plain) << "enhanced " << enhanced << " piece " << piece;
    }
  }
  d.Release();
  unsigned char byte = 0;
  EXPECT_NE(d.DecryptData(&byte, 1), 0);
  EXPECT_EQ(d.LastErrorText(), "DecryptData, must call Acquire first");
}

}  // namespace
