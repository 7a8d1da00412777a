// Every file-system call of the system's own sources whose path can hold a
// backslash (a Windows-form path built from the data root or a setting)
// takes it through the platform's path rule (ResolvePath or MapPath) first.
// The sources are read as text: a name is suspect in its file when it is
// given a text with a backslash, or a text built from a suspect name,
// without the rule on that line; a call on a suspect name or on such a
// text without the rule on its line is a finding. The folders that other
// work mends are left out, and so are the few calls whose path is mapped
// by a helper of their own file.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Paths.h"
#include "testing/Testing.h"

namespace {

namespace fs = std::filesystem;

const std::regex kCall(
    R"(((fs|std::filesystem)::(exists|is_directory|is_regular_file|create_directory|create_directories|remove|)"
    R"(remove_all|rename|copy_file|copy|file_size|last_write_time|directory_iterator|recursive_directory_iterator|)"
    R"(permissions|status)|\bfopen|std::ofstream|std::ifstream|std::fstream|\bQFile|\bQDir|\bmkdir)\s*[\(\{ ])");
const std::regex kAssignment(R"(\b(\w+)\s*(\+=|=)\s*([^;=][^;]*))");

bool Mapped(const std::string& text) {
  for (const char* rule : {"ResolvePath", "MapPath", "ResolveProgram"})
    if (text.find(rule) != std::string::npos) return true;
  return false;
}

bool HoldsBackslashText(const std::string& text) {
  static const std::regex backslash(R"("[^"]*\\\\)");
  return std::regex_search(text, backslash);
}

// Whether the text names the identifier as a whole word.
bool Names(const std::string& text, const std::string& name) {
  const auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
    if ((at == 0 || !word(text[at - 1])) && (at + name.size() == text.size() || !word(text[at + name.size()])))
      return true;
  return false;
}

// The findings of one source file, as "line: text".
std::vector<std::string> Findings(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::set<std::string> suspect;
  for (int pass = 0; pass < 3; ++pass)
    for (const std::string& line : lines) {
      if (Mapped(line)) continue;
      for (std::sregex_iterator m(line.begin(), line.end(), kAssignment), end; m != end; ++m) {
        const std::string name = (*m)[1], value = (*m)[3];
        if (suspect.count(name)) continue;
        bool tainted = HoldsBackslashText(value);
        for (auto s = suspect.begin(); !tainted && s != suspect.end(); ++s) tainted = Names(value, *s);
        if (tainted) suspect.insert(name);
      }
    }
  std::vector<std::string> found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch call;
    if (!std::regex_search(lines[i], call, kCall)) continue;
    const std::string argument = call.suffix();
    if (Mapped(argument)) continue;
    bool bad = argument.find('"') != std::string::npos && HoldsBackslashText(argument);
    for (auto s = suspect.begin(); !bad && s != suspect.end(); ++s) bad = Names(argument, *s);
    if (bad) found.push_back(std::to_string(i + 1) + ": " + lines[i]);
  }
  return found;
}

TEST(PathRule, EveryFileCallOnAWindowsFormPathGoesThroughThePathRule) {
  const fs::path source = arrabel::testing::SourceDir();
  // Mended by other work: listed apart, not held here.
  const std::vector<std::string> elsewhere = {"importexport/porticle/", "transfer/transfer/",
                                              "dialogs/panelry/kivstore/"};
  // Calls whose path a helper of their own maps: the rule itself, the
  // publisher's Path() and the plate-group share files.
  const std::set<std::string> allowed = {"platform/core/Paths.cpp", "publishing/markvale/Interpreter.cpp",
                                         "receiving/receiving/Compression.cpp"};
  std::vector<std::string> findings;
  int scanned = 0;
  for (auto it = fs::recursive_directory_iterator(source); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), source).generic_string();
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == "tests" || name == "bench" || name.rfind("build", 0) == 0 || name[0] == '.')) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->path().extension() != ".cpp" || allowed.count(relative)) continue;
    bool skip = false;
    for (const std::string& folder : elsewhere) skip = skip || relative.rfind(folder, 0) == 0;
    if (skip) continue;
    ++scanned;
    for (const std::string& f : Findings(it->path())) findings.push_back(relative + ":" + f);
  }
  EXPECT_GT(scanned, 100);
  EXPECT_EQ(findings, std::vector<std::string>{});
}

// The scan itself: a Windows-form path reaching a call directly, through a
// name or a name built from it is found; one mapped first is not.
TEST(PathRule, TheScanFindsWhatItIsMeantToFind) {
  const fs::path file = platform::UniqueTempFile("scan", ".cpp");
  std::ofstream(file) << "void A(std::string data) {\n"
                         "  std::string folder = data + \"\\\\Transfer\\\\\";\n"
                         "  std::string list = folder + \"x.lst\";\n"
                         "  std::ofstream out(list);\n"
                         "  fs::create_directories(folder);\n"
                         "  fs::exists(platform::ResolvePath(folder));\n"
                         "  const fs::path where = platform::ResolvePath(folder);\n"
                         "  fs::remove(where);\n"
                         "}\n";
  EXPECT_EQ(Findings(file), (std::vector<std::string>{"4:   std::ofstream out(list);",
                                                      "5:   fs::create_directories(folder);"}));
  fs::remove(file);
}

}  // namespace
