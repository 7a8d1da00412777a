// The scanner command lines of the imaging dialog as the scanner programs
// read them: the exact texts of an installation's usual paths, and what the
// platform's splitter makes of them when the program or the scan folder
// holds blanks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/Process.h"

namespace {

using Args = std::vector<std::string>;

// Kinds 1 and 4 share one form that carries no PMT values, while 2 and 3 share the other. The text
// for kind 3 leaves out the program passed in and starts with a blank, so a caller can put a
// program name directly before it.
TEST(ImagingCommands, EachKindGetsItsExactCommandText) {
  const struct {
    int kind;
    const char* program;
    const char* text;
  } cases[] = {
      {1, "C:\\Brontel\\KIVScan.exe", "C:\\Brontel\\KIVScan.exe -path C:\\Data\\Cust01\\SCAN\\ -kivid 05K03401"},
      {4, "C:\\Brontel\\scanner.exe", "C:\\Brontel\\scanner.exe -path C:\\Data\\Cust01\\SCAN\\ -kivid 05K03401"},
      // The Cy5 field's value goes to /PMT1.
      {2, "C:\\Axon\\GenePix2\\GenePix.exe",
       "C:\\Axon\\GenePix2\\GenePix.exe /Quorvane /Autosave /PMT1=600 /PMT2=550 /Path:\"C:\\Data\\Cust01\\SCAN\\"
       "05K03401_\""},
      {3, "C:\\Axon\\GenePix.exe",
       " /Quorvane /Autosave /PMT1=600 /PMT2=550 /Path:\"C:\\Data\\Cust01\\SCAN\\05K03401_\""},
  };
  // The folder already ends in a backslash and the barcode is joined straight to it. The last two
  // arguments are Cy3, then Cy5, so 550 comes out as /PMT2 and 600 as /PMT1.
  for (const auto& c : cases)
    EXPECT_EQ(panelry::ScanCommandLine(c.kind, c.program, "C:\\Data\\Cust01\\SCAN\\", "05K03401", "550", "600"), c.text)
        << c.kind;
}

// Compares the split arguments rather than the text, so the quoting may change as long as each
// value comes back whole.
TEST(ImagingCommands, AProgramOrFolderWithBlanksStaysOneArgument) {
  const std::string program = "C:\\Program Files\\Brontel\\KIVScan.exe";
  // Holds a blank and also ends in a backslash, which must come back intact without running into
  // the -kivid that follows.
  const std::string folder = "D:\\Scan Data\\Cust01\\SCAN\\";
  const Args path = {program, "-path", folder, "-kivid", "05K03401"};
  // The quotes around the /Path: value are gone after the split, and its blank no longer divides
  // it: /Path:D:\Scan Data\Cust01\SCAN\05K03401_ is one argument.
  const Args genePix = {program, "/Quorvane", "/Autosave", "/PMT1=600", "/PMT2=550", "/Path:" + folder + "05K03401_"};
  const struct {
    int kind;
    Args argv;
  } cases[] = {{1, path}, {4, path}, {2, genePix}};
  for (const auto& c : cases)
    EXPECT_EQ(platform::SplitCommandLine(panelry::ScanCommandLine(c.kind, program, folder, "05K03401", "550", "600")),
              c.argv)
        << c.kind;
  // Kind 3 hands only the arguments to the registered program.
  Args options = platform::SplitCommandLine("GenePix.exe" +
                                            panelry::ScanCommandLine(3, program, folder, "05K03401", "550", "600"));
  // GenePix.exe was put in front only to fill the program's place, so it is dropped before
  // comparing, as genePix's own first entry is.
  options.erase(options.begin());
  EXPECT_EQ(options, Args(genePix.begin() + 1, genePix.end()));
}

TEST(ImagingCommands, TheImagesAndTheSoftwareNamesOfEachKind) {
  const struct {
    int kind;
    const char* name;
    const char* second;
  } cases[] = {{0, "<None Detected>", "F\\05K03401_2.tif"},
               {1, "GenePix Ver. 1", "F\\05K03401_2.tif"},
               {2, "GenePix Ver. 2", "F\\05K03401_2.tif"},
               {3, "GenePix Ver. 3", "F\\05K03401_2.tif"},
               {4, "Brontel Scanner", "F\\05K03401.2"}};
  for (const auto& c : cases) {
    EXPECT_EQ(panelry::ScannerKindName(c.kind), c.name);
    // The 2 is the channel. It ends the name as _2.tif, except for kind 4, where it is the
    // extension itself.
    EXPECT_EQ(panelry::ScanImagePath(c.kind, "F\\", "05K03401", 2), c.second);
  }
  // With false as second argument even a kind named in the table gives Error.
  EXPECT_EQ(panelry::ScannerKindName(3, false), "Error");
}

// PMT1 in the message is the first argument, Cy3, unlike /PMT1 in the command line. The limits 200
// and 1000 themselves pass, and one refused value brings a line for both.
TEST(ImagingCommands, OnlyRefusedPmtsGiveAMessage) {
  const struct {
    const char* cy3;
    const char* cy5;
    const char* message;
  } cases[] = {
      {"550", "600", ""},
      {"200", "1000", ""},
      {"150", "600", "ERROR:\nPMT1:  must be between 200 and 1000\nPMT2:  is okay.\n"},
      {"550", "Not Set", "ERROR:\nPMT1:  is okay.\nPMT2:  must be a number\n"},
      {"1001", "", "ERROR:\nPMT1:  must be between 200 and 1000\nPMT2:  must be a number\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(panelry::PmtRefusal(c.cy3, c.cy5), c.message) << c.cy3 << " " << c.cy5;
}

}  // namespace
