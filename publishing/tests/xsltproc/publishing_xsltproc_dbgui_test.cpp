// Publishing's outputs against xsltproc's: one document rendered by
// stylesheets of each kind (plain, document(), xsl:include, xsl:import,
// internal entities, text, HTML, Latin-1) must give byte for byte what
// xsltproc gives for the same stylesheet and input, and every XML output
// must be well formed for xmllint, whatever control characters the
// database's values hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/Ledgerin.h"
#include "platform/core/Paths.h"
#include "publishing/Markvale.h"
#include "testing/Testing.h"

namespace markvale {
namespace {

namespace fs = std::filesystem;
using arrabel::testing::RunProgram;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path DataFolder() { return arrabel::testing::SourceDir() / "publishing/tests/data"; }

class PublishingXsltproc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ledgerin::SetDatabaseAccount(arrabel::testing::TheServer().user, "");
    ASSERT_EQ(ledgerin::ConfigureConnection(arrabel::testing::Dsn(), 0, 0), 1);
    std::string out;
    ASSERT_EQ(arrabel::testing::Psql("INSERT INTO Cust01.tblKIV (NumericID, Barcode, Name) VALUES"
                                     " (1, 'K0001', E'Bell\\007 and <tags> & \"quotes\"'),"
                                     " (2, 'K0002', E'Start\\001of\\037unit\\014page\\ttab'), (3, 'K0003', NULL)",
                                     &out),
              0)
        << out;
  }

  void SetUp() override {
    out_ = platform::TempDirectory() /
           ("publishing-xsltproc-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(out_);
    fs::create_directories(out_);
    object_.SetBaseFilePath(DataFolder().string());
    object_.SetDatabase("Cust01");
    object_.SetDSN(arrabel::testing::Dsn());
    object_.SetGlobalInfo("outdir", out_.string());
    // BEL, SOH, US, FF and U+FFFE: none of them XML 1.0 can hold.
    object_.SetGlobalInfo("note", std::string("line\x07one\x01two\x1fthree\x0c") + "four \xef\xbf\xbe end");
  }

  // Execute's result, or the code it threw.
  int Run(const std::string& controlFile) {
    try {
      return object_.Execute(controlFile, 0, 0);
    } catch (int code) {
      return code;
    }
  }

  std::string LastError() const {
    std::string text;
    object_.GetLastError(text);
    return text;
  }

  fs::path out_;
  CMarkvale object_;
};

TEST_F(PublishingXsltproc, EveryOutputIsXsltprocsAndEveryXmlOutputIsWellFormed) {
  ASSERT_EQ(Run("outside.xml"), 1) << LastError();
  const fs::path input = out_ / "copy.xml";
  const std::string copy = ReadFile(input);
  // The values' control characters are left out; what XML holds stays.
  EXPECT_NE(copy.find("text=\"lineonetwothreefour  end\""), std::string::npos) << copy;
  EXPECT_NE(copy.find("Starto"), std::string::npos) << copy;
  EXPECT_NE(copy.find("Bell and &lt;tags&gt; &amp; &quot;quotes&quot;"), std::string::npos) << copy;

  const struct {
    const char* stylesheet;
    const char* output;
    bool xml;
    const char* holds;
  } cases[] = {
      {"copy.xsl", "copy.xml", true, "place=\"Z&#xFC;rich &#x2013; &#x3A9;mega, S&#xF6;hne\""},
      {"plain.xsl", "plain.xml", true, "<slide id=\"K0002\">Startofunitpage\ttab</slide>"},
      {"lookup.xsl", "lookup.xml", true, "<slide id=\"K0003\" lab=\"South\"/>"},
      {"include.xsl", "include.xml", true, "<item>K0001: Bell and"},
      {"import.xsl", "import.xml", true, "<from-base id=\"K0001\"/><overridden id=\"K0002\"/>"},
      {"entities.xsl", "entities.xml", true,
       "label=\"K0002 &#x2014; Startofunitpage&#9;tab\">Slides — published — Startofunitpage\ttab"},
      {"text.xsl", "text.txt", false, "lineonetwothreefour  end|Zürich"},
      {"html.xsl", "page.html", false, "<p title=\"lineonetwothreefour  end\">"},
      {"latin1.xsl", "latin1.xml", true, "place=\"Z\xfcrich &#8211; &#937;mega, S\xf6hne\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stylesheet);
    const fs::path produced = out_ / c.output;
    const fs::path expected = out_ / (std::string("xsltproc-") + c.output);
    std::string output;
    ASSERT_EQ(RunProgram({"xsltproc", "-o", expected.string(), (DataFolder() / "XML" / c.stylesheet).string(),
                          input.string()},
                         &output),
              0)
        << output;
    const std::string bytes = ReadFile(produced);
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes, ReadFile(expected));
    EXPECT_NE(bytes.find(c.holds), std::string::npos) << bytes;
    if (c.xml) {
      EXPECT_EQ(RunProgram({"xmllint", "--noout", produced.string()}, &output), 0) << output;
    }
  }
}

// A file above the stylesheets' folder is not read (xsltproc reads it); a
// document on the network is refused, and the transformation with it.
TEST_F(PublishingXsltproc, AStylesheetReadsOnlyFilesBelowItsFolder) {
  EXPECT_EQ(Run("confined.xml"), -1);
  EXPECT_NE(LastError().find("network.xml, Error writing to output file: the stylesheet "), std::string::npos)
      << LastError();
  EXPECT_NE(LastError().find("Network file read for http://127.0.0.1:9/x.xml refused"), std::string::npos)
      << LastError();
  const std::string looked = ReadFile(out_ / "above.xml");
  EXPECT_NE(looked.find("<looked-up above=\"0\" inside=\"3\"/>"), std::string::npos) << looked;
  std::string output;
  ASSERT_EQ(RunProgram({"xsltproc", "-o", (out_ / "xsltproc-above.xml").string(),
                        (DataFolder() / "XML/above.xsl").string(), (DataFolder() / "XML/labs.xml").string()},
                       &output),
            0)
      << output;
  const std::string free = ReadFile(out_ / "xsltproc-above.xml");
  EXPECT_NE(free.find("<looked-up above=\""), std::string::npos) << free;
  EXPECT_EQ(free.find("above=\"0\""), std::string::npos) << free;
}

// A stylesheet that declares an external entity is read as it stands: the
// file the entity names is never read (xsltproc would read it).
TEST_F(PublishingXsltproc, AnExternalEntityIsNotRead) {
  Run("external.xml");
  EXPECT_EQ(ReadFile(out_ / "external.txt").find("SECRET-TEXT"), std::string::npos);
  std::string output;
  RunProgram({"xsltproc", "-o", (out_ / "xsltproc-external.txt").string(),
              (DataFolder() / "XML/external.xsl").string(), (DataFolder() / "XML/labs.xml").string()},
             &output);
  EXPECT_NE(ReadFile(out_ / "xsltproc-external.txt").find("SECRET-TEXT"), std::string::npos) << output;
}

TEST_F(PublishingXsltproc, AnOutputTheStylesheetCannotMakeFailsTheRun) {
  EXPECT_EQ(Run("stops.xml"), -1);
  EXPECT_NE(LastError().find("stops.xml, Error writing to output file: the stylesheet "), std::string::npos)
      << LastError();
  EXPECT_NE(LastError().find("no slides to publish"), std::string::npos) << LastError();
}

}  // namespace
}  // namespace markvale
