// A stand-in for the image analyser in tests: appends its arguments, one a
// line, and whether it was started hidden to the file named by
// STUB_ANALYSER_RECORD, then exits with 1 for the slide named by
// STUB_ANALYSER_FAIL_KIV ("-Kiv" value) and 0 for every other.
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string kiv;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "-Kiv") kiv = argv[i + 1];
  if (const char* record = std::getenv("STUB_ANALYSER_RECORD")) {
    std::ofstream out(record, std::ios::app);
    for (int i = 0; i < argc; ++i) out << argv[i] << '\n';
    const char* hidden = std::getenv("ARRABEL_START_HIDDEN");
    out << "hidden=" << (hidden ? hidden : "0") << '\n' << "--end--\n";
  }
  const char* fail = std::getenv("STUB_ANALYSER_FAIL_KIV");
  return fail && !kiv.empty() && kiv == fail ? 1 : 0;
}
