// Cabinet packages: the listing, the unpacking into a staging folder as the
// synchronize engine unpacks a package (its member filter), the extraction
// into a destination and one member's extraction. A member staged or
// extracted lies inside its folder, and a staged one is one the engine takes.
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/Input.h"
#include "transfer/transfer/Cabinet.h"
#include "transfer/transfer/Import.h"

namespace {

bool Inside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  const std::string f = std::filesystem::weakly_canonical(file).string();
  const std::string d = std::filesystem::weakly_canonical(folder).string() + "/";
  return f.compare(0, d.size(), d) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace cabinet = transfer::cabinet;
  namespace fs = std::filesystem;
  const std::string path = fuzzinput::AsFile(data, size, "package.cab");
  const fs::path out = fuzzinput::Folder() / "out";
  std::error_code ec;
  fs::remove_all(out, ec);
  fs::create_directories(out);
  std::string why;
  std::vector<std::string> names;
  if (!cabinet::List(path, names, why)) return 0;
  {
    cabinet::Staging staging;
    if (staging.Unpack(path, (out / "staging").string(), transfer::IsEngineMember, why)) {
      for (const cabinet::Staging::Staged& m : staging.Members())
        if (!Inside(m.file, out / "staging") || !transfer::IsEngineMember(m.name)) __builtin_trap();
    }
  }
  std::vector<std::string> targets;
  if (cabinet::Extract(path, (out / "whole").string(), targets, why)) {
    for (const std::string& t : targets)
      if (!Inside(t, out / "whole")) __builtin_trap();
  }
  if (!names.empty()) cabinet::ExtractMember(path, names.size() - 1, (out / "member" / "last").string(), why);
  fs::remove_all(out, ec);
  return 0;
}
