#pragma once
// Cabinet packages: written with one MSZIP folder, read in process (stored,
// MSZIP and LZX folders). Member names keep the backslashes they are stored
// with; on disk they open through the path layer, so that "FAB\" finds an
// existing "Fab" folder. A member name that is absolute, names a drive or
// climbs with ".." refuses the whole cabinet before anything is written.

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

// Extracts every member to destination joined with its stored name (keeping
// the stored folders), overwriting. Nothing is written unless the whole
// cabinet reads. targets receives the paths written, in member order.
bool Extract(const std::string& cabinetPath, const std::string& destination, std::vector<std::string>& targets,
             std::string& why);

// Extracts only the member at index (in stored order) to the file target,
// whatever its stored name. False with why.
bool ExtractMember(const std::string& cabinetPath, size_t index, const std::string& target, std::string& why);

}  // namespace transfer::cabinet
