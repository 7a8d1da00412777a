#include "platform/core/Exports.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/detail/Files.h"

namespace fs = std::filesystem;

namespace platform {

// Each name and ordinal keeps the entries registered under it, the latest
// last; the latest answers, and one that ends gives way to the one before.
// Token 0 marks a registration that lasts for the process.
struct Entry {
  unsigned long token;
  FARPROC fn;
};

struct Module {
  std::string key;
  std::map<std::string, std::vector<Entry>> byName;
  std::map<unsigned, std::vector<Entry>> byOrdinal;
  std::atomic<bool> opened{false};  // its library file has been opened
};

namespace {

struct Table {
  std::mutex mutex;
  unsigned long lastToken = 0;
  std::map<std::string, std::unique_ptr<Module>> modules;
  std::recursive_mutex loading;  // a library's load may register more modules
};

Table& TheTable() {
  static Table* t = new Table;  // registrations may come from other libraries' static objects
  return *t;
}

Module* Find(const std::string& key) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.modules.find(key);
  return it == t.modules.end() ? nullptr : it->second.get();
}

Module* FindOrAdd(const std::string& key) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto& slot = t.modules[key];
  if (!slot) {
    slot = std::make_unique<Module>();
    slot->key = key;
  }
  return slot.get();
}

std::vector<fs::path> LibraryFolders() {
  std::vector<fs::path> dirs;
  if (const char* p = std::getenv("ARRABEL_LIBRARY_PATH"); p && *p) {
    std::string_view list = p;
    size_t start = 0;
    while (start <= list.size()) {
      size_t end = list.find(':', start);
      if (end == std::string_view::npos) end = list.size();
      if (end > start) dirs.emplace_back(list.substr(start, end - start));
      start = end + 1;
    }
  }
  fs::path core = ModuleFileName(reinterpret_cast<const void*>(&LoadLibrary));
  if (!core.empty()) dirs.push_back(core.parent_path());
  return dirs;
}

std::optional<fs::path> FindLibrary(std::string_view module) {
  bool hasFolder = module.find_first_of("\\/") != std::string_view::npos || (module.size() >= 2 && module[1] == ':');
  std::string stem(module);
  if (hasFolder) {
    fs::path p = ResolvePath(module);
    if (fs::exists(p)) return p;
    stem = p.filename().string();
  }
  std::string key = ModuleKey(stem);
  // A library named by a Windows installation path is looked for in the
  // mapped folder first, then where this system's libraries are.
  std::vector<fs::path> dirs = LibraryFolders();
  if (hasFolder) dirs.insert(dirs.begin(), ResolvePath(module).parent_path());
  for (const fs::path& dir : dirs) {
    for (const std::string& name : {"lib" + key + ".so", key + ".so"}) {
      if (auto found = FindPathNoCase(dir / name)) return found;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ModuleKey(std::string_view moduleOrFile) {
  std::string name = fs::path(std::string(moduleOrFile)).filename().string();
  if (size_t slash = name.find_last_of('\\'); slash != std::string::npos) name.erase(0, slash + 1);
  std::string lower = detail::AsciiLower(name);
  if (size_t so = lower.find(".so"); so != std::string::npos && (so + 3 == lower.size() || lower[so + 3] == '.')) {
    lower.erase(so);
    if (lower.starts_with("lib") && lower.size() > 3) lower.erase(0, 3);
  } else if (lower.ends_with(".dll")) {
    lower.erase(lower.size() - 4);
  }
  return lower;
}

namespace {

unsigned long Add(std::string_view module, const char* name, FARPROC fn, unsigned ordinal, bool lasting) {
  Module* m = FindOrAdd(ModuleKey(module));
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  unsigned long token = lasting ? 0 : ++t.lastToken;
  if (name && *name) m->byName[name].push_back({token, fn});
  if (ordinal) m->byOrdinal[ordinal].push_back({token, fn});
  return token;
}

template <class K>
void Drop(std::map<K, std::vector<Entry>>& entries, unsigned long token) {
  for (auto it = entries.begin(); it != entries.end();) {
    std::erase_if(it->second, [token](const Entry& e) { return e.token == token; });
    it = it->second.empty() ? entries.erase(it) : std::next(it);
  }
}

template <class K>
FARPROC Latest(const std::map<K, std::vector<Entry>>& entries, const K& key) {
  auto it = entries.find(key);
  return it == entries.end() || it->second.empty() ? nullptr : it->second.back().fn;
}

}  // namespace

void RegisterExport(std::string_view module, const char* name, FARPROC fn, unsigned ordinal) {
  Add(module, name, fn, ordinal, true);
}

unsigned long ExportRegistration::Register(std::string_view module, const char* name, FARPROC fn, unsigned ordinal) {
  return Add(module, name, fn, ordinal, false);
}

ExportRegistration::~ExportRegistration() {
  // The module itself stays in the table: handles to it never dangle.
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  for (auto& [key, m] : t.modules) {
    Drop(m->byName, token_);
    Drop(m->byOrdinal, token_);
  }
}

HMODULE GetModuleHandle(std::string_view module) {
  return Find(ModuleKey(module));
}

HMODULE LoadLibrary(std::string_view module) {
  std::string key = ModuleKey(module);
  if (key.empty()) return nullptr;
  if (Module* m = Find(key); m && m->opened) return m;
  std::lock_guard load(TheTable().loading);
  if (Module* m = Find(key); m && m->opened) return m;
  auto file = FindLibrary(module);
  if (!file) {
    // A module that no file holds but whose entries the program registered
    // itself under a name of its own (a test's stand-in module) is that
    // module; a library's own name always loads its file first.
    Module* m = Find(key);
    std::lock_guard lock(TheTable().mutex);
    return m && (!m->byName.empty() || !m->byOrdinal.empty()) ? m : nullptr;
  }
  // dlopen of a file that is loaded already (linked in, say) just answers it.
  if (!dlopen(file->c_str(), RTLD_NOW | RTLD_LOCAL)) return nullptr;
  // A library without exports of its own (one that only registers
  // automation classes, say) is still a loaded module.
  Module* m = FindOrAdd(key);
  std::lock_guard lock(TheTable().mutex);
  m->opened = true;
  return m;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
  if (!module || !name) return nullptr;
  std::lock_guard lock(TheTable().mutex);
  return Latest(module->byName, std::string(name));
}

FARPROC GetProcAddress(HMODULE module, unsigned ordinal) {
  if (!module) return nullptr;
  std::lock_guard lock(TheTable().mutex);
  return Latest(module->byOrdinal, ordinal);
}

void ReportEscapedException(const char* what) noexcept {
  std::fprintf(stderr, "An exported function failed: %s\n", what ? what : "unknown exception");
}

bool FreeLibrary(HMODULE) {
  return true;
}

fs::path ModuleFileName(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  std::error_code ec;
  fs::path p = fs::canonical(info.dli_fname, ec);
  return ec ? fs::path(info.dli_fname) : p;
}

}  // namespace platform
