#pragma once
// Cabinet packages: written with one MSZIP folder, read in process (stored,
// MSZIP and LZX folders). Member names keep the backslashes they are stored
// with; on disk they open through the path layer, so that "FAB\" finds an
// existing "Fab" folder. A member name that is absolute, names a drive or
// climbs with ".." refuses the whole cabinet before anything is written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace transfer::cabinet {

struct Member {
  std::string source;  // file to store
  std::string name;    // relative name in the cabinet
};

// Whether a stored name is a relative name inside its destination.
bool SafeMemberName(const std::string& name);

// Writes the cabinet (replacing the file). False with why.
bool Create(const std::string& cabinetPath, const std::vector<Member>& members, std::string& why);

// Reads a list file of the cabinet tool: per line a source path in double
// quotes, a blank and the member name (quoted or not). False with why.
bool ReadFileList(const std::string& listPath, std::vector<Member>& members, std::string& why);

// The stored names in order. False with why for a cabinet that cannot be read.
bool List(const std::string& cabinetPath, std::vector<std::string>& names, std::string& why);

// The most that a cabinet of this many bytes may unpack to: a bound on the
// inflation far above what packages of text and instrument files reach, and
// an absolute one.
std::uint64_t UnpackBound(std::uint64_t cabinetSize);

// A cabinet unpacked into a private folder (owner only) of its own; the
// folder and whatever is left in it go with the object.
class Staging {
 public:
  struct Staged {
    std::string name;            // the stored name
    std::filesystem::path file;  // where it lies in the folder
  };

  Staging() = default;
  ~Staging();
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;

  // Makes the folder inside parent and unpacks every member. Before anything
  // is written, refuses (false with why) a cabinet that holds an unsafe name
  // or a name that accept refuses, or whose members' sizes in the file table
  // total more than UnpackBound of its size.
  bool Unpack(const std::string& cabinetPath, const std::string& parent,
              const std::function<bool(const std::string&)>& accept, std::string& why);
  const std::vector<Staged>& Members() const { return members_; }
  void Remove();

 private:
  std::filesystem::path folder_;
  std::vector<Staged> members_;
};

// Extracts every member to destination joined with its stored name (keeping
// the stored folders), overwriting, through a staging folder inside the
// destination. Nothing is written to the destination unless the whole
// cabinet reads (and Staging::Unpack takes it). targets receives the paths
// written, in member order.
bool Extract(const std::string& cabinetPath, const std::string& destination, std::vector<std::string>& targets,
             std::string& why);

// Extracts only the member at index (in stored order) to the file target,
// whatever its stored name. False with why.
bool ExtractMember(const std::string& cabinetPath, size_t index, const std::string& target, std::string& why);

}  // namespace transfer::cabinet
