// Cabinets through libgcab. Extraction goes to a private staging folder
// beside the destination first and is moved into place only once every
// member has been read, so a damaged cabinet leaves the destination as it was.
// The file table's sizes are summed before anything is written, so that a
// small cabinet cannot fill the disk.

#include "transfer/transfer/Cabinet.h"

#include <gio/gio.h>
#include <libgcab.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace transfer::cabinet {

namespace {

template <class T>
struct GUnref {
  void operator()(T* p) const {
    if (p) g_object_unref(p);
  }
};
// Takes over one reference and drops it at the end of the scope. The GCabFile pointers from Files
// are borrowed and must not be put in one.
template <class T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

// Frees the error after copying its text, so the caller must not use the pointer again. A null
// error is allowed and gives the fallback.
std::string TakeError(GError* error, const std::string& fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

GPtr<GCabCabinet> Load(const std::string& cabinetPath, std::string& why) {
  const fs::path file = platform::ResolvePath(cabinetPath);
  GPtr<GFile> gfile(g_file_new_for_path(file.c_str()));
  GError* error = nullptr;
  GPtr<GFileInputStream> in(g_file_read(gfile.get(), nullptr, &error));
  if (!in) {
    why = "Cannot open the cabinet " + file.string() + ": " + TakeError(error, "unknown error");
    return nullptr;
  }
  GPtr<GCabCabinet> cab(gcab_cabinet_new());
  if (!gcab_cabinet_load(cab.get(), G_INPUT_STREAM(in.get()), nullptr, &error)) {
    why = "Cannot read the cabinet " + file.string() + ": " + TakeError(error, "not a cabinet");
    return nullptr;
  }
  return cab;
}

// The files of a loaded cabinet, in stored order.
std::vector<GCabFile*> Files(GCabCabinet* cab) {
  // The pointers belong to the cabinet and hold only as long as it lives.
  std::vector<GCabFile*> files;
  GPtrArray* folders = gcab_cabinet_get_folders(cab);
  for (guint f = 0; folders && f < folders->len; ++f) {
    GSList* list = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, f)));
    for (GSList* l = list; l; l = l->next) files.push_back(GCAB_FILE(l->data));
    g_slist_free(list);
  }
  return files;
}

constexpr std::uint64_t kMaxInflation = 200;
constexpr std::uint64_t kInflationFloor = 64ull << 20;
constexpr std::uint64_t kMaxUnpacked = 4ull << 30;

bool WithinBound(const std::string& cabinetPath, const std::vector<GCabFile*>& files, std::string& why) {
  std::error_code ec;
  const std::uint64_t size = fs::file_size(platform::ResolvePath(cabinetPath), ec);
  std::uint64_t total = 0;
  for (GCabFile* f : files) total += gcab_file_get_size(f);
  // On failure file_size returns the largest possible value, which would lift the bound to its
  // cap; 0 gives the 64 MiB floor instead.
  const std::uint64_t bound = UnpackBound(ec ? 0 : size);
  if (total <= bound) return true;
  why = "The cabinet " + cabinetPath + " would unpack to " + std::to_string(total) + " bytes, more than the " +
        std::to_string(bound) + " that a cabinet of its size may hold";
  return false;
}

// A new folder inside parent that only its owner can enter.
bool MakePrivateFolder(const fs::path& parent, fs::path& folder, std::string& why) {
  std::random_device rd;
  for (int attempt = 0; attempt < 8; ++attempt) {
    folder = parent / (".cabinet-" + std::to_string(rd()) + std::to_string(rd()));
    // mkdir fails on a name that exists, so the folder is sure to be new, and the mode applies
    // from the start. Only a taken name is worth another try with new random numbers.
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    if (errno != EEXIST) break;
  }
  why = "Cannot write to " + parent.string() + ": " + std::strerror(errno);
  // Staging deletes whatever its folder_ names, so a folder that was not created here must not
  // stay in it.
  folder.clear();
  return false;
}

}  // namespace

// The bound is 200 times the cabinet's size, held between 64 MiB and 4 GiB: 100 KiB would give
// about 20 MiB and gets 64, 1 MiB gets 200 MiB, and 30 MiB would give 6000 MiB and gets 4096.
std::uint64_t UnpackBound(std::uint64_t cabinetSize) {
  return std::min(kMaxUnpacked, std::max(kInflationFloor, cabinetSize * kMaxInflation));
}

Staging::~Staging() { Remove(); }

// Runs from the destructor, so errors go to ec instead of being thrown. Clearing folder_ makes a
// second call do nothing.
void Staging::Remove() {
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
  folder_.clear();
  members_.clear();
}

// Names, accept and the size bound are checked before the first folder is made, so a cabinet
// refused by them leaves nothing on disk. An empty accept takes any name that passes
// SafeMemberName. On success the files stay in the staging folder until the object is destroyed,
// unpacked again or Remove is called; whoever wants them has to move them before that.
bool Staging::Unpack(const std::string& cabinetPath, const std::string& parent,
                     const std::function<bool(const std::string&)>& accept, std::string& why) {
  Remove();
  GPtr<GCabCabinet> cab = Load(cabinetPath, why);
  if (!cab) return false;
  std::vector<GCabFile*> files = Files(cab.get());
  for (GCabFile* f : files) {
    const std::string name = gcab_file_get_name(f);
    if (!SafeMemberName(name)) {
      why = "The cabinet holds an unsafe member name: " + name;
      return false;
    }
    if (accept && !accept(name)) {
      why = "The cabinet holds a member that is not taken here: " + name;
      return false;
    }
  }
  if (!WithinBound(cabinetPath, files, why)) return false;
  std::string root = parent;
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  // Stripping the separators turns a lone slash into nothing, which is put back here.
  const fs::path destRoot = platform::ResolvePath(root.empty() ? std::string("/") : root);
  std::error_code ec;
  fs::create_directories(destRoot, ec);
  if (!MakePrivateFolder(destRoot, folder_, why)) return false;
  // Staged members are numbered, so that stored names never shape the staging folder.
  for (size_t n = 0; n < files.size(); ++n) gcab_file_set_extract_name(files[n], std::to_string(n).c_str());
  GPtr<GFile> stage(g_file_new_for_path(folder_.c_str()));
  GError* error = nullptr;
  if (!gcab_cabinet_extract_simple(cab.get(), stage.get(), nullptr, nullptr, nullptr, &error)) {
    why = "Cannot extract " + cabinetPath + ": " + TakeError(error, "damaged cabinet");
    Remove();
    return false;
  }
  for (size_t n = 0; n < files.size(); ++n) {
    const fs::path file = folder_ / std::to_string(n);
    if (!fs::is_regular_file(file, ec)) {
      why = "Cannot extract " + cabinetPath + ": a member is missing";
      Remove();
      return false;
    }
    members_.push_back({gcab_file_get_name(files[n]), file});
  }
  return true;
}

bool SafeMemberName(const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  std::string part;
  // One step past the end closes the last part, which would otherwise go unchecked.
  for (size_t n = 0; n <= name.size(); ++n) {
    if (n == name.size() || name[n] == '\\' || name[n] == '/') {
      if (part == ".." || (part.empty() && n == name.size())) return false;
      part.clear();
    } else {
      part += name[n];
    }
  }
  return true;
}

// Applies the same name rule as Unpack, so a member stored here is not turned away there by its
// name. The cabinet is written beside the target and renamed over it at the end, so a failed write
// leaves an existing target as it was.
bool Create(const std::string& cabinetPath, const std::vector<Member>& members, std::string& why) {
  GPtr<GCabCabinet> cab(gcab_cabinet_new());
  GCabFolder* folder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
  GError* error = nullptr;
  if (!gcab_cabinet_add_folder(cab.get(), folder, &error)) {
    g_object_unref(folder);
    why = TakeError(error, "cannot add a folder");
    return false;
  }
  g_object_unref(folder);  // the cabinet holds it
  for (const Member& m : members) {
    if (!SafeMemberName(m.name)) {
      why = "Unsafe member name: " + m.name;
      return false;
    }
    const fs::path source = platform::ResolvePath(m.source);
    std::error_code ec;
    if (!fs::is_regular_file(source, ec)) {
      why = "Cannot read " + source.string();
      return false;
    }
    GPtr<GFile> gfile(g_file_new_for_path(source.c_str()));
    GCabFile* file = gcab_file_new_with_file(m.name.c_str(), gfile.get());
    if (!gcab_folder_add_file(folder, file, FALSE, nullptr, &error)) {
      g_object_unref(file);
      why = "Cannot add " + m.name + ": " + TakeError(error, "unknown error");
      return false;
    }
    g_object_unref(file);
  }
  const fs::path target = platform::ResolvePath(cabinetPath);
  const fs::path partial = target.string() + ".partial";
  GPtr<GFile> out(g_file_new_for_path(partial.c_str()));
  GPtr<GFileOutputStream> stream(g_file_replace(out.get(), nullptr, FALSE, G_FILE_CREATE_NONE, nullptr, &error));
  if (!stream) {
    why = "Cannot create " + target.string() + ": " + TakeError(error, "unknown error");
    return false;
  }
  const bool written = gcab_cabinet_write_simple(cab.get(), G_OUTPUT_STREAM(stream.get()), nullptr, nullptr, nullptr, &error);
  GError* closeError = nullptr;
  // The stream is closed even after a failed write, and an error may show only at this point. It
  // is kept apart because error may already hold the one from writing.
  const bool closed = g_output_stream_close(G_OUTPUT_STREAM(stream.get()), nullptr, &closeError);
  if (closeError) g_error_free(closeError);
  std::error_code ec;
  if (!written || !closed) {
    why = "Cannot write " + target.string() + ": " + TakeError(error, "write error");
    fs::remove(partial, ec);
    return false;
  }
  fs::rename(partial, target, ec);
  if (ec) {
    why = "Cannot write " + target.string() + ": " + ec.message();
    fs::remove(partial, ec);
    return false;
  }
  return true;
}

// A line is a source path and, if wanted, a member name, each in quotes when it holds blanks. "in
// dir\a.txt" b.txt stores the file as b.txt, and in\a.txt alone stores it as a.txt.
bool ReadFileList(const std::string& listPath, std::vector<Member>& members, std::string& why) {
  members.clear();
  std::ifstream in(platform::ResolvePath(listPath), std::ios::binary);
  if (!in) {
    why = "Cannot open the file list " + listPath;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    Member m;
    size_t pos = 0;
    // Takes the next word and moves pos behind it, so the second call goes on where the first
    // ended. False means that no word is left, or a quote without its partner.
    auto word = [&](std::string& out) {
      while (pos < line.size() && line[pos] == ' ') ++pos;
      if (pos < line.size() && line[pos] == '"') {
        size_t end = line.find('"', pos + 1);
        if (end == std::string::npos) return false;
        out = line.substr(pos + 1, end - pos - 1);
        pos = end + 1;
      } else {
        size_t end = line.find(' ', pos);
        out = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? line.size() : end;
      }
      return !out.empty();
    };
    if (!word(m.source)) {
      why = "Bad line in the file list: " + line;
      return false;
    }
    if (!word(m.name)) {
      // A line without a member name stores the file under its own name.
      m.name = m.source.substr(m.source.find_last_of("\\/") == std::string::npos ? 0 : m.source.find_last_of("\\/") + 1);
    }
    members.push_back(std::move(m));
  }
  return true;
}

// Names come as stored and in the order that ExtractMember counts by.
bool List(const std::string& cabinetPath, std::vector<std::string>& names, std::string& why) {
  names.clear();
  GPtr<GCabCabinet> cab = Load(cabinetPath, why);
  if (!cab) return false;
  for (GCabFile* f : Files(cab.get())) names.push_back(gcab_file_get_name(f));
  return true;
}

bool Extract(const std::string& cabinetPath, const std::string& destination, std::vector<std::string>& targets,
             std::string& why) {
  targets.clear();
  Staging staging;
  if (!staging.Unpack(cabinetPath, destination, nullptr, why)) return false;
  std::string root = destination;
  while (!root.empty() && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  std::error_code ec;
  // No member reaches its target before Unpack has succeeded. If a move then fails, targets names
  // the files already in place.
  for (const Staging::Staged& m : staging.Members()) {
    const fs::path target = platform::ResolvePath(root + "\\" + m.name);
    fs::create_directories(target.parent_path(), ec);
    fs::rename(m.file, target, ec);
    if (ec) {
      // rename cannot cross file systems, and a subfolder of the destination may lie on another
      // one. The copy has to allow overwriting to match rename, which replaces an existing file.
      ec.clear();
      fs::copy_file(m.file, target, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
      why = "Cannot write " + target.string() + ": " + ec.message();
      return false;
    }
    targets.push_back(target.string());
  }
  return true;
}

bool ExtractMember(const std::string& cabinetPath, size_t index, const std::string& target, std::string& why) {
  GPtr<GCabCabinet> cab = Load(cabinetPath, why);
  if (!cab) return false;
  std::vector<GCabFile*> files = Files(cab.get());
  if (index >= files.size()) {
    why = "Cannot extract " + cabinetPath + ": a member is missing";
    return false;
  }
  // Only the wanted member counts against the bound, which still comes from the size of the whole
  // cabinet.
  if (!WithinBound(cabinetPath, {files[index]}, why)) return false;
  const fs::path file = platform::ResolvePath(target);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  fs::path staging;
  if (!MakePrivateFolder(file.parent_path(), staging, why)) return false;
  gcab_file_set_extract_name(files[index], "0");
  GPtr<GFile> stage(g_file_new_for_path(staging.c_str()));
  GError* error = nullptr;
  // libgcab asks this for each file and passes the wanted one as user data; without captures the
  // lambda converts to the C callback.
  auto only = [](GCabFile* f, gpointer wanted) -> gboolean { return f == wanted; };
  bool ok = gcab_cabinet_extract_simple(cab.get(), stage.get(), only, files[index], nullptr, &error);
  if (!ok) why = "Cannot extract " + cabinetPath + ": " + TakeError(error, "damaged cabinet");
  if (ok) {
    // The staging folder was made in the target's own folder, so a rename is enough and no copy
    // stands behind it as in Extract.
    fs::rename(staging / "0", file, ec);
    if (ec) {
      why = "Cannot write " + file.string() + ": " + ec.message();
      ok = false;
    }
  }
  fs::remove_all(staging, ec);
  return ok;
}

}  // namespace transfer::cabinet
