/*
 * Keeps registry hives as trees of keys and values in memory, backed by text files, and offers the
 * Reg calls on top of them. A call turns its handle and subkey into a list of path components,
 * picks the Hive object for the handle, and passes it a callback that walks the tree from the
 * root. Reads first bring the tree up to date with the file; writes do so under a file lock, then
 * serialize the whole tree and load it again. Handles carry just a hive and a path, so the calls
 * look up the key afresh, and pointers into the tree must not outlive the callback.
 */
#include "platform/core/Registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/Paths.h"
#include "platform/core/detail/Files.h"

// POSIX leaves the declaration of environ to the program; ExpandEnvironmentStrings walks it for
// names that differ in case.
extern char** environ;

namespace fs = std::filesystem;

namespace platform {

namespace {

using detail::AsciiLower;
using detail::EqualsNoCase;

// An empty name marks the key's default value. The data holds raw bytes, so a text normally
// includes its terminating zero in the size.
struct Value {
  std::string name;
  std::uint32_t type = REG_NONE;
  std::string data;
};

// A node of the tree; the hive's root is a Key with an empty name. The map is keyed by lower-case
// name, which gives both the case-blind look-up and the order in which RegEnumKeyEx counts, while
// name keeps the case for output.
struct Key {
  std::string name;
  std::vector<Value> values;                            // in the order they were created
  std::map<std::string, std::unique_ptr<Key>> subkeys;  // by lower-case name

  // The pointer goes stale once values grows or shrinks, so use it before adding or erasing.
  Value* FindValue(std::string_view n) {
    for (Value& v : values) {
      if (EqualsNoCase(v.name, n)) return &v;
    }
    return nullptr;
  }
  Key* FindSubkey(std::string_view n) {
    auto it = subkeys.find(AsciiLower(n));
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  // Finds or creates. An existing key keeps the case it has, so adding "software" where "SOFTWARE"
  // exists returns the old key unchanged.
  Key* AddSubkey(std::string_view n) {
    auto& slot = subkeys[AsciiLower(n)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = std::string(n);
    }
    return slot.get();
  }
};

// --- The file format: like the Windows export files, one "[path]" line per
// key followed by its values ('@' names the default value).

void EscapeInto(std::string& out, std::string_view s) {
  // The bytes are taken as unsigned so that c >> 4 stays a valid index into hex. Line ends have to
  // be escaped because Parse cuts the text at every newline; bytes from 0x80 up pass through
  // unchanged, which leaves UTF-8 readable. Byte 0x1b becomes \x1b.
  static const char hex[] = "0123456789abcdef";
  for (unsigned char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

// Returns -1 for anything but a hex digit; callers use that both to validate escapes and to skip
// separators.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses a quoted text starting at s[pos] == '"'; pos ends after the quote.
std::optional<std::string> ParseQuoted(std::string_view s, size_t& pos) {
  if (pos >= s.size() || s[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\' || pos + 1 >= s.size()) {
      out += c;
      continue;
    }
    char e = s[++pos];
    switch (e) {
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'x':
        // Both digits must be present, otherwise the x is kept as a plain letter. For \x1b the
        // result is 1 * 16 + 11 = 27.
        if (pos + 2 < s.size() && HexDigit(s[pos + 1]) >= 0 && HexDigit(s[pos + 2]) >= 0) {
          out += static_cast<char>(HexDigit(s[pos + 1]) * 16 + HexDigit(s[pos + 2]));
          pos += 2;
        } else {
          out += 'x';
        }
        break;
      default:
        out += e;
    }
  }
  return std::nullopt;
}

// Makes a key name fit on one "[path]" line. The percent sign is encoded too, so that a name that
// really contains "%41" is written as "%2541" and does not come back as "A".
std::string EncodeKeyName(std::string_view name) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c < 0x20 || c == '%' || c == 0x7f) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Undoes EncodeKeyName; a percent sign without two hex digits after it stays as it is, so a
// hand-written name such as "50%" still loads.
std::string DecodeKeyName(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// True when the single zero byte is the last one. Just this shape survives the quoted form,
// because ParseValueLine adds exactly one zero; a text without a zero, or with one inside, has to
// go out as hex bytes.
bool IsPlainText(const std::string& data) {
  return !data.empty() && data.back() == '\0' && data.find('\0') == data.size() - 1;
}

// Picks the most readable form that restores the same type and bytes, and falls back to hex. A
// REG_SZ holding "ab" without its zero is written as hex(1):61,62, and a REG_DWORD that is not 4
// bytes long as hex(4): with its bytes.
void WriteValue(std::string& out, const Value& v) {
  static const char hex[] = "0123456789abcdef";
  if (v.name.empty()) {
    out += '@';
  } else {
    out += '"';
    EscapeInto(out, v.name);
    out += '"';
  }
  out += '=';
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && IsPlainText(v.data)) {
    if (v.type == REG_EXPAND_SZ) out += "expand:";
    out += '"';
    EscapeInto(out, std::string_view(v.data).substr(0, v.data.size() - 1));
    out += '"';
  } else if (v.type == REG_DWORD && v.data.size() == 4) {
    std::uint32_t n;
    // The copy takes the bytes in the machine's own order, and ParseValueLine stores them back the
    // same way. On a little-endian machine 0a 00 00 00 is written as dword:0000000a.
    std::memcpy(&n, v.data.data(), 4);
    char buf[16];
    snprintf(buf, sizeof buf, "dword:%08x", n);
    out += buf;
  } else {
    if (v.type == REG_BINARY) {
      out += "hex:";
    } else {
      char buf[24];
      snprintf(buf, sizeof buf, "hex(%x):", v.type);
      out += buf;
    }
    for (size_t i = 0; i < v.data.size(); ++i) {
      if (i) out += ',';
      unsigned char c = static_cast<unsigned char>(v.data[i]);
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  out += '\n';
}

// Walks depth first, parents before children. A key without values still gets its header line,
// which is what keeps it in existence after a reload. The root has an empty path and so gets no
// header.
void WriteKey(std::string& out, const Key& key, const std::string& path) {
  if (!path.empty()) {
    out += '[';
    out += path;
    out += "]\n";
    for (const Value& v : key.values) WriteValue(out, v);
  }
  for (const auto& [lower, sub] : key.subkeys) {
    std::string subPath = path.empty() ? EncodeKeyName(sub->name) : path + "\\" + EncodeKeyName(sub->name);
    WriteKey(out, *sub, subPath);
  }
}

std::string Serialize(const Key& root) {
  std::string out =
      "; Arrabel registry hive. Key and value names match without regard to case.\n"
      "; Values: \"text\", expand:\"text\", dword:hhhhhhhh, hex:bb,bb (binary), hex(type):bb,bb.\n";
  // The root's own values must come before the first header, since Parse assigns values to the
  // root until it meets one.
  for (const Value& v : root.values) WriteValue(out, v);
  WriteKey(out, root, "");
  return out;
}

// The line must not be empty, as line[0] is read at once; Parse skips empty lines beforehand.
// nullopt makes Parse ignore the line.
std::optional<Value> ParseValueLine(std::string_view line) {
  Value v;
  size_t pos = 0;
  if (line[0] == '@') {
    pos = 1;
  } else {
    // The name is parsed as a quoted text rather than cut at the first '=', so a name may itself
    // contain '='.
    auto name = ParseQuoted(line, pos);
    if (!name) return std::nullopt;
    v.name = *name;
  }
  if (pos >= line.size() || line[pos] != '=') return std::nullopt;
  std::string_view data = line.substr(pos + 1);
  if (!data.empty() && data[0] == '"') {
    size_t p = 0;
    auto text = ParseQuoted(data, p);
    if (!text) return std::nullopt;
    v.type = REG_SZ;
    v.data = *text + '\0';
  } else if (data.starts_with("expand:")) {
    size_t p = 7;
    auto text = ParseQuoted(data, p);
    if (!text) return std::nullopt;
    v.type = REG_EXPAND_SZ;
    v.data = *text + '\0';
  } else if (data.starts_with("dword:")) {
    std::uint32_t n = static_cast<std::uint32_t>(std::strtoul(std::string(data.substr(6)).c_str(), nullptr, 16));
    v.type = REG_DWORD;
    v.data.assign(reinterpret_cast<const char*>(&n), 4);
  } else if (data.starts_with("hex")) {
    // The colon is looked for before data[3] is read, which guarantees that there is a fourth
    // character. In "hex(2):41,00" the type text is "2)", and strtoul stops at the bracket, giving
    // 2.
    size_t colon = data.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    v.type = REG_BINARY;
    if (data[3] == '(') {
      v.type = static_cast<std::uint32_t>(std::strtoul(std::string(data.substr(4, colon - 4)).c_str(), nullptr, 16));
    }
    // Holds the first digit of a pair until the second arrives, or -1 between pairs. Commas and
    // blanks are skipped, so "41,00" gives the bytes 0x41 and 0x00; a single digit left over at
    // the end is dropped.
    int hi = -1;
    for (char c : data.substr(colon + 1)) {
      int d = HexDigit(c);
      if (d < 0) continue;
      if (hi < 0) {
        hi = d;
      } else {
        v.data += static_cast<char>(hi * 16 + d);
        hi = -1;
      }
    }
  } else {
    return std::nullopt;
  }
  return v;
}

// Empty components vanish, so "\A\\B\" gives A and B, and an empty path gives an empty list, which
// stands for the key itself.
std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Tolerant by design of its branches: lines that fit no form are skipped and loading goes on. A
// header seen twice continues the same key, and a value seen twice keeps its first place in the
// order but takes the later content.
void Parse(std::string_view text, Key& root) {
  Key* current = &root;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // The last bracket ends the path, so a key name may contain ']': "[A]B]" names the key
      // "A]B".
      size_t close = line.rfind(']');
      if (close == std::string_view::npos || close == 0) continue;
      current = &root;
      // The path is split before the names are decoded, the reverse of WriteKey, which encodes
      // each name and then joins them.
      for (const std::string& part : SplitPath(line.substr(1, close - 1))) {
        current = current->AddSubkey(DecodeKeyName(part));
      }
    } else if (line[0] == '@' || line[0] == '"') {
      if (auto v = ParseValueLine(line)) {
        if (Value* old = current->FindValue(v->name)) {
          *old = std::move(*v);
        } else {
          current->values.push_back(std::move(*v));
        }
      }
    }
  }
}

// One hive file with its parsed content. The descriptor of the version that
// was read stays open, so its inode number cannot be reused by a later
// version and comparing inodes tells reliably whether the file was replaced.
class Hive {
 public:
  // The lock has a file of its own because the hive file is replaced on each change; a lock on the
  // hive itself would stay with the replaced version.
  explicit Hive(fs::path file) : file_(std::move(file)), lockFile_(file_.string() + ".lock") {}
  ~Hive() {
    if (fd_ >= 0) close(fd_);
  }

  // The callback runs with the mutex held, and the mutex is not recursive, so it must not call
  // back into the same hive. No file lock is taken: a reader relies on the file being replaced as
  // a whole.
  template <class F>
  long Read(F&& f) {
    std::lock_guard lock(mutex_);
    Refresh();
    return f(root_);
  }

  // f(root, changed) makes the change and sets changed when there was one.
  template <class F>
  long Write(F&& f) {
    // The mutex comes first and keeps out this process's other threads; the file lock then keeps
    // out other processes. The callback must return its errors before it touches the tree, since
    // an error return does not reload it.
    std::lock_guard lock(mutex_);
    std::error_code ec;
    // The lock file sits in this directory, so the directory has to exist before the lock can be
    // taken. A failure here shows up as a lock that is not held.
    fs::create_directories(file_.parent_path(), ec);
    detail::FileLock fileLock(lockFile_, true);
    if (!fileLock.Held()) return ERROR_ACCESS_DENIED;
    // Must follow the lock: read any earlier, the tree could miss another process's change, and
    // writing it out would undo that change.
    Refresh();
    bool changed = false;
    long rc = f(root_, changed);
    if (rc == ERROR_SUCCESS && changed) {
      if (!detail::ReplaceFile(file_, Serialize(root_), 0600)) {
        // The tree now holds a change that the file does not. Forget is needed because the stamps
        // may still match, and Refresh alone would then keep the unsaved tree.
        Forget();
        Refresh();
        return ERROR_CANTWRITE;
      }
      // Loads the file just written while the lock is still held, so that the open descriptor
      // belongs to the new version.
      Forget();
      Refresh();
    }
    return rc;
  }

  // Creates the directory if needed, so a hive that has never been written counts as writable when
  // its directory is. The directory is tested as well as the file because the lock file is created
  // there. The answer is a snapshot; Write can still fail later.
  bool Writable() const {
    fs::path dir = file_.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (access(dir.c_str(), W_OK) != 0) return false;
    return access(file_.c_str(), F_OK) != 0 || access(file_.c_str(), W_OK) == 0;
  }

 private:
  void Forget() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    loaded_ = false;
  }

  // Reloads unless the file on disk still matches the open descriptor. All pointers into the old
  // tree die with the reload.
  void Refresh() {
    auto onDisk = detail::StampOf(file_);
    if (loaded_) {
      // Without a descriptor there is no stamp, which equals the result for a file that has none
      // either; a hive without a file is thus not loaded again on each call.
      auto mine = fd_ >= 0 ? detail::StampOfFd(fd_) : std::nullopt;
      if (onDisk == mine) return;
    }
    Forget();
    root_ = Key{};
    // Set before the open, so that a file that cannot be opened counts as a loaded, empty hive.
    loaded_ = true;
    int fd = open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string text;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
    // The descriptor is kept open on purpose; Forget or the destructor closes it.
    fd_ = fd;
    Parse(text, root_);
  }

  fs::path file_;
  fs::path lockFile_;
  std::mutex mutex_;
  Key root_;
  int fd_ = -1;
  bool loaded_ = false;
};

// One Hive per file for the whole process, so that all threads share its mutex and tree. The file
// path is worked out on each call and is the map's key, so a different root gets its own Hive.
// Anything but CurrentUser maps to the machine file, hence callers check IsOpen first.
Hive& HiveFor(RegHive hive) {
  static std::mutex m;
  static std::map<fs::path, std::unique_ptr<Hive>> hives;
  fs::path file =
      ArrabelRoot() / "registry" / (hive == RegHive::CurrentUser ? "HKEY_CURRENT_USER.reg" : "HKEY_LOCAL_MACHINE.reg");
  std::lock_guard lock(m);
  auto& slot = hives[file];
  if (!slot) slot = std::make_unique<Hive>(file);
  return *slot;
}

// The components of key + subKey below the hive's root.
std::vector<std::string> FullPath(const HKEY& key, std::string_view subKey) {
  std::vector<std::string> parts;
  if (key.Hive() == RegHive::ClassesRoot) parts = {"SOFTWARE", "Classes"};
  for (std::string& p : SplitPath(key.Path())) parts.push_back(std::move(p));
  for (std::string& p : SplitPath(subKey)) parts.push_back(std::move(p));
  return parts;
}

// An empty list gives the root itself; nullptr as soon as one component is missing.
Key* Find(Key& root, const std::vector<std::string>& parts) {
  Key* k = &root;
  for (const std::string& p : parts) {
    k = k->FindSubkey(p);
    if (!k) return nullptr;
  }
  return k;
}

// The handle of a key found at parts, named with the case it was stored with.
HKEY HandleFor(const HKEY& base, Key& root, const std::vector<std::string>& parts) {
  // FullPath puts the two components of the classes root in front again on every use, so they must
  // not enter the handle's path. For HKEY_CLASSES_ROOT and "txtfile" the parts are SOFTWARE,
  // Classes, txtfile, and the path becomes "txtfile". Every part must exist, so callers run Find
  // or AddSubkey first.
  size_t skip = base.Hive() == RegHive::ClassesRoot ? 2 : 0;
  std::string path;
  Key* k = &root;
  for (size_t i = 0; i < parts.size(); ++i) {
    k = k->FindSubkey(parts[i]);
    if (i < skip) continue;
    if (!path.empty()) path += '\\';
    path += k->name;
  }
  return HKEY(base.Hive(), path);
}

// Tests the two write bits, 0x2 and 0x4. KEY_READ (0x20019) has neither of them, KEY_WRITE
// (0x20006) and KEY_ALL_ACCESS have both.
bool AsksWrite(std::uint32_t sam) {
  return (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0;
}

const char* NameOrDefault(const char* name) {
  return name ? name : "";
}

}  // namespace

// The result is closed before the key is looked at, so the two must be different objects. A failed
// call leaves the result closed.
long RegOpenKeyEx(const HKEY& key, std::string_view subKey, std::uint32_t, std::uint32_t samDesired, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  result->Close();
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  Hive& hive = HiveFor(key.Hive());
  auto parts = FullPath(key, subKey);
  long rc = hive.Read([&](Key& root) -> long {
    if (!Find(root, parts)) return ERROR_FILE_NOT_FOUND;
    *result = HandleFor(key, root, parts);
    return ERROR_SUCCESS;
  });
  // Checked after the look-up, so a missing key reports ERROR_FILE_NOT_FOUND even in a hive that
  // cannot be written. The access asked for is not stored in the handle.
  if (rc == ERROR_SUCCESS && AsksWrite(samDesired) && !hive.Writable()) {
    result->Close();
    return ERROR_ACCESS_DENIED;
  }
  return rc;
}

long RegCreateKeyEx(const HKEY& key, std::string_view subKey, std::uint32_t, std::uint32_t samDesired, HKEY* result,
                    std::uint32_t* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  result->Close();
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  Hive& hive = HiveFor(key.Hive());
  auto parts = FullPath(key, subKey);
  auto found = [&](Key& root) -> long {
    *result = HandleFor(key, root, parts);
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  };
  // Tries a plain read first, so opening an existing key takes no file lock and works in a hive
  // that cannot be written, as long as no write access is asked for.
  long rc = hive.Read([&](Key& root) -> long { return Find(root, parts) ? found(root) : ERROR_FILE_NOT_FOUND; });
  if (rc == ERROR_SUCCESS) {
    if (AsksWrite(samDesired) && !hive.Writable()) {
      result->Close();
      return ERROR_ACCESS_DENIED;
    }
    return rc;
  }
  if (!hive.Writable()) return ERROR_ACCESS_DENIED;
  return hive.Write([&](Key& root, bool& changed) -> long {
    // Looks again under the file lock, since another thread or process may have created the key
    // since the read; the disposition then says it was already there.
    if (Find(root, parts)) return found(root);
    Key* k = &root;
    for (const std::string& p : parts) k = k->AddSubkey(p);
    changed = true;
    *result = HandleFor(key, root, parts);
    if (disposition) *disposition = REG_CREATED_NEW_KEY;
    return ERROR_SUCCESS;
  });
}

long RegCloseKey(HKEY& key) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  key.Close();
  return ERROR_SUCCESS;
}

long RegQueryValueEx(const HKEY& key, const char* valueName, std::uint32_t* type, void* data, std::uint32_t* cbData) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  auto parts = FullPath(key, "");
  return HiveFor(key.Hive()).Read([&](Key& root) -> long {
    Key* k = Find(root, parts);
    // A handle is just a path, so its key can disappear while the handle stays open; this result
    // tells that apart from a missing value. If the key is created again, the same handle works
    // again.
    if (!k) return ERROR_KEY_DELETED;
    Value* v = k->FindValue(NameOrDefault(valueName));
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    std::uint32_t size = static_cast<std::uint32_t>(v->data.size());
    if (!data) {
      if (cbData) *cbData = size;
      return ERROR_SUCCESS;
    }
    // Nothing is copied when the buffer is too small, but the type has already been set.
    if (*cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    std::memcpy(data, v->data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
  });
}

long RegSetValueEx(const HKEY& key, const char* valueName, std::uint32_t type, const void* data, std::uint32_t cbData) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  Hive& hive = HiveFor(key.Hive());
  if (!hive.Writable()) return ERROR_ACCESS_DENIED;
  auto parts = FullPath(key, "");
  std::string bytes(static_cast<const char*>(data), data ? cbData : 0);
  return hive.Write([&](Key& root, bool& changed) -> long {
    Key* k = Find(root, parts);
    if (!k) return ERROR_KEY_DELETED;
    const char* name = NameOrDefault(valueName);
    if (Value* v = k->FindValue(name)) {
      // Compared before bytes is moved away. Writing the same type and bytes again leaves changed
      // false, and Write then does not touch the file. An existing value also keeps the case of
      // its name.
      changed = v->type != type || v->data != bytes;
      v->type = type;
      v->data = std::move(bytes);
    } else {
      k->values.push_back(Value{name, type, std::move(bytes)});
      changed = true;
    }
    return ERROR_SUCCESS;
  });
}

long RegDeleteValue(const HKEY& key, const char* valueName) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  Hive& hive = HiveFor(key.Hive());
  auto parts = FullPath(key, "");
  return hive.Write([&](Key& root, bool& changed) -> long {
    Key* k = Find(root, parts);
    if (!k) return ERROR_KEY_DELETED;
    const char* name = NameOrDefault(valueName);
    auto it =
        std::find_if(k->values.begin(), k->values.end(), [&](const Value& v) { return EqualsNoCase(v.name, name); });
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    k->values.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

namespace {

long DeleteKey(const HKEY& key, std::string_view subKey, bool tree) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  auto parts = FullPath(key, subKey);
  // Decides between emptying a key and removing it. Just the tree form with an empty subKey
  // empties; this is also the one form allowed on a hive's root, which has no parent to be erased
  // from.
  bool emptyOnly = tree && SplitPath(subKey).empty();
  if (parts.empty() && !emptyOnly) return ERROR_ACCESS_DENIED;  // a hive's root stays
  return HiveFor(key.Hive()).Write([&](Key& root, bool& changed) -> long {
    Key* k = Find(root, parts);
    if (!k) return ERROR_FILE_NOT_FOUND;
    if (emptyOnly) {
      changed = !k->values.empty() || !k->subkeys.empty();
      k->values.clear();
      k->subkeys.clear();
      return ERROR_SUCCESS;
    }
    if (!tree && !k->subkeys.empty()) return ERROR_ACCESS_DENIED;
    // The key is owned by its parent's map, so it is erased there, which frees the whole subtree.
    // The parent exists because Find has just passed through it, and parts is not empty here.
    std::vector<std::string> parentParts(parts.begin(), parts.end() - 1);
    Find(root, parentParts)->subkeys.erase(AsciiLower(parts.back()));
    changed = true;
    return ERROR_SUCCESS;
  });
}

// The size passed in must leave room for the terminating zero, while the length reported does not
// count it. "Path" needs *cch of at least 5 and reports 4; with 4 passed in, the result is
// ERROR_MORE_DATA.
long CopyName(const std::string& name, char* out, std::uint32_t* cch) {
  if (!cch) return ERROR_INVALID_PARAMETER;
  if (!out || name.size() >= *cch) {
    *cch = static_cast<std::uint32_t>(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(out, name.c_str(), name.size() + 1);
  *cch = static_cast<std::uint32_t>(name.size());
  return ERROR_SUCCESS;
}

}  // namespace

long RegDeleteKey(const HKEY& key, std::string_view subKey) {
  return DeleteKey(key, subKey, false);
}

long RegDeleteTree(const HKEY& key, std::string_view subKey) {
  return DeleteKey(key, subKey, true);
}

long RegEnumKeyEx(const HKEY& key, std::uint32_t index, char* name, std::uint32_t* cchName) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  auto parts = FullPath(key, "");
  return HiveFor(key.Hive()).Read([&](Key& root) -> long {
    Key* k = Find(root, parts);
    if (!k) return ERROR_KEY_DELETED;
    if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    auto it = k->subkeys.begin();
    // The map has no access by index, so each call walks from the start. Adding or deleting keys
    // between calls shifts the indexes.
    std::advance(it, index);
    return CopyName(it->second->name, name, cchName);
  });
}

long RegEnumValue(const HKEY& key, std::uint32_t index, char* name, std::uint32_t* cchName, std::uint32_t* type,
                  void* data, std::uint32_t* cbData) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  auto parts = FullPath(key, "");
  return HiveFor(key.Hive()).Read([&](Key& root) -> long {
    Key* k = Find(root, parts);
    if (!k) return ERROR_KEY_DELETED;
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    const Value& v = k->values[index];
    long rc = CopyName(v.name, name, cchName);
    if (rc != ERROR_SUCCESS) return rc;
    if (type) *type = v.type;
    std::uint32_t size = static_cast<std::uint32_t>(v.data.size());
    if (cbData) {
      // The name and type are delivered even if the data does not fit; *cbData then receives the
      // needed size. With data null just the size is reported.
      if (data && *cbData < size) rc = ERROR_MORE_DATA;
      if (data && rc == ERROR_SUCCESS) std::memcpy(data, v.data.data(), size);
      *cbData = size;
    }
    return rc;
  });
}

long RegQueryInfoKey(const HKEY& key, std::uint32_t* subKeys, std::uint32_t* maxSubKeyLen, std::uint32_t* values,
                     std::uint32_t* maxValueNameLen, std::uint32_t* maxValueLen) {
  if (!key.IsOpen()) return ERROR_INVALID_HANDLE;
  auto parts = FullPath(key, "");
  return HiveFor(key.Hive()).Read([&](Key& root) -> long {
    Key* k = Find(root, parts);
    if (!k) return ERROR_KEY_DELETED;
    // Name lengths leave out the terminating zero, so a caller adds 1 for its RegEnumKeyEx or
    // RegEnumValue buffer; the data maximum is in bytes. A key without entries reports 0.
    std::uint32_t maxSub = 0, maxName = 0, maxData = 0;
    for (const auto& [lower, sub] : k->subkeys) maxSub = std::max(maxSub, static_cast<std::uint32_t>(sub->name.size()));
    for (const Value& v : k->values) {
      maxName = std::max(maxName, static_cast<std::uint32_t>(v.name.size()));
      maxData = std::max(maxData, static_cast<std::uint32_t>(v.data.size()));
    }
    if (subKeys) *subKeys = static_cast<std::uint32_t>(k->subkeys.size());
    if (maxSubKeyLen) *maxSubKeyLen = maxSub;
    if (values) *values = static_cast<std::uint32_t>(k->values.size());
    if (maxValueNameLen) *maxValueNameLen = maxName;
    if (maxValueLen) *maxValueLen = maxData;
    return ERROR_SUCCESS;
  });
}

long RegQueryStringValue(const HKEY& key, const char* valueName, std::string* value) {
  std::uint32_t type = 0, size = 0;
  // The first call asks for type and size, the second for the bytes. They are separate reads, so a
  // value that grows in between gives ERROR_MORE_DATA, and one that shrinks is cut to its new size
  // by the resize.
  long rc = RegQueryValueEx(key, valueName, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return rc;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_UNSUPPORTED_TYPE;
  std::string text(size, '\0');
  rc = RegQueryValueEx(key, valueName, &type, text.data(), &size);
  if (rc != ERROR_SUCCESS) return rc;
  text.resize(size);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  if (value) *value = std::move(text);
  return ERROR_SUCCESS;
}

long RegQueryDwordValue(const HKEY& key, const char* valueName, std::uint32_t* value) {
  // The buffer is 4 bytes, so a longer value of any type fails with ERROR_MORE_DATA from the
  // query; a shorter one, or 4 bytes of another type, gives ERROR_UNSUPPORTED_TYPE.
  std::uint32_t type = 0, n = 0, size = sizeof n;
  long rc = RegQueryValueEx(key, valueName, &type, &n, &size);
  if (rc != ERROR_SUCCESS) return rc;
  if (type != REG_DWORD || size != sizeof n) return ERROR_UNSUPPORTED_TYPE;
  if (value) *value = n;
  return ERROR_SUCCESS;
}

long RegSetStringValue(const HKEY& key, const char* valueName, std::string_view value, std::uint32_t type) {
  std::string data(value);
  // The zero is part of the stored bytes and counts in the size: "abc" is stored as 4 bytes, the
  // shape that IsPlainText accepts.
  data += '\0';
  return RegSetValueEx(key, valueName, type, data.data(), static_cast<std::uint32_t>(data.size()));
}

long RegSetDwordValue(const HKEY& key, const char* valueName, std::uint32_t value) {
  return RegSetValueEx(key, valueName, REG_DWORD, &value, sizeof value);
}

std::string ExpandEnvironmentStrings(std::string_view text) {
  // An exact match wins; only then is the environment searched without regard to case, where the
  // first match counts. The returned pointer belongs to the environment and is copied at once.
  auto lookUp = [](std::string_view name) -> const char* {
    std::string n(name);
    if (const char* v = std::getenv(n.c_str())) return v;
    for (char** e = environ; e && *e; ++e) {
      std::string_view entry(*e);
      size_t eq = entry.find('=');
      if (eq != std::string_view::npos && EqualsNoCase(entry.substr(0, eq), name)) return *e + eq + 1;
    }
    return nullptr;
  };
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('%', pos);
    if (open == std::string_view::npos) break;
    size_t close = text.find('%', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    std::string_view name = text.substr(open + 1, close - open - 1);
    const char* value = name.empty() ? nullptr : lookUp(name);
    if (value) {
      out += value;
      pos = close + 1;
    } else {
      // Not a variable: keep the first '%' and look again from the second.
      out += '%';
      out.append(name);
      // The second '%' may open the next reference. In "%NOPE%TEMP%" with NOPE unknown, "%NOPE" is
      // copied and the search goes on at "%TEMP%". Likewise "100%%TEMP%" keeps "100%" and then
      // expands TEMP.
      pos = close;
    }
  }
  // Takes the rest after the last pair, including a '%' that has no partner.
  out.append(text.substr(pos));
  return out;
}

long LookUpAppPath(std::string_view applicationName, AppPath* result) {
  HKEY key;
  std::string sub = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + std::string(applicationName);
  if (result) *result = AppPath{};
  long rc = RegOpenKeyEx(HKEY_LOCAL_MACHINE, sub, 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc;
  // Set as soon as the key opens, before the default value is read, so it stays true when that
  // read fails.
  if (result) result->registered = true;
  std::string program, path;
  rc = RegQueryStringValue(key, nullptr, &program);
  if (rc != ERROR_SUCCESS) return rc;
  // Any failure to read "Path" counts as no path and does not fail the call, unlike the default
  // value above.
  if (RegQueryStringValue(key, "Path", &path) != ERROR_SUCCESS) path.clear();
  if (result) {
    result->program = ExpandEnvironmentStrings(program);
    result->path = ExpandEnvironmentStrings(path);
  }
  return ERROR_SUCCESS;
}

}  // namespace platform
