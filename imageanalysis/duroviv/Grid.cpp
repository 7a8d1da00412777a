/*
 * Keeps the rules for array geometry and grid boxes, and carries both to and from the "Parameters"
 * section of profile files. ReadArrayLayout() multiplies the file's array counts into those the
 * geometry already has, and SetDefaultGeometry() picks spacings from the resulting counts, so the
 * counts have to be set before it runs. LoadGrids() reads the section once through GridSection,
 * then either checks the file's counts against a valid geometry or takes them over. SaveGrids()
 * writes the same keys after SortGrids() has put the boxes in row order.
 */
#include "imageanalysis/duroviv/Grid.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <tuple>

#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Services.h"
#include "platform/core/Paths.h"
#include "platform/core/Profile.h"

namespace duroviv {

namespace {
constexpr const char* kSection = "Parameters";

bool Readable(const std::string& path) {
  std::ifstream in(platform::ResolvePath(path));
  return in.good();
}

// A missing or empty key returns false and leaves value alone, so callers can keep a default. Text
// that does not start with a number reads as 0.
bool ReadInt(const char* key, const std::string& path, int& value) {
  char buffer[80];
  if (ReadParameter(key, buffer, path) == 0) return false;
  value = static_cast<int>(std::strtol(buffer, nullptr, 10));
  return true;
}

std::string NameOf(const std::string& path) {
  // Backslashes become slashes first, since not every platform takes them as separators:
  // "dir\slide7.txt" gives "slide7".
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return std::filesystem::path(p).stem().string();
}
}  // namespace

// LoadGrids() uses this to decide whether the geometry is a reference to check against or is still
// to be filled, and SaveGrids() refuses to write without it.
bool Geometry::IsValid() const {
  return plateColumns >= 1 && plateColumns <= 100 && plateRows >= 1 && plateRows <= 100 && NumAryHorz >= 1 &&
         NumAryVert >= 1 && NumElmHorz >= 1 && NumElmHorz <= 250 && NumElmVert >= 1 && NumElmVert <= 250 &&
         (Border == 0 || Border == 1);
}

void GridRecord::Clear() {
  // The element size statistics outlive the reset; everything else in the geometry returns to its
  // defaults.
  const IntRunningStats sizes = geometry.elementSizes;
  geometry = Geometry();
  geometry.elementSizes = sizes;
  grids.clear();
  selected = -1;
}

// The order of the tests matters: 12 by 8 has to come before the general case of 12. The pitch is
// used only for four or fewer arrays vertically; the other layouts have fixed spacings.
void SetDefaultGeometry(Geometry& g, int pitch) {
  auto set = [&](int distance, int size, int variation, int arrays) {
    g.elDistance = distance;
    g.elSize = size;
    g.penLocationVariation = variation;
    g.arDistanceX = g.arDistanceY = arrays;
  };
  if (g.NumAryVert == 12 && g.NumAryHorz == 8)
    set(16, 13, 16, 225);
  else if (g.NumAryVert == 12)
    set(13, 10, 9, 225);
  else if (g.NumAryVert == 4)
    set(pitch, 13, 18, 450);
  else if (g.NumAryVert < 4)
    set(pitch, 13, 17, 900);
  else
    set(13, 10, 9, 225);
  // The comb tries the spacing itself and one pixel to either side: a distance of 18 gives 18, 19
  // and 17.
  g.combPeriods[0] = g.elDistance;
  g.combPeriods[1] = g.elDistance + 1;
  g.combPeriods[2] = g.elDistance - 1;
}

const Geometry& DefaultGeometry() {
  static const Geometry g = [] {
    Geometry d;
    // Plate counts of 0 make IsValid() false, so the default cannot pass for a real layout.
    d.plateColumns = d.plateRows = 0;
    SetDefaultGeometry(d, 0);
    return d;
  }();
  return g;
}

void SortGrids(std::vector<GridBox>& grids) {
  // The pairwise rule ("same row when they overlap enough, else by top") is
  // not transitive, so rows are settled first and the sort then orders by
  // (row, left), which is a strict weak ordering.
  std::vector<std::size_t> byTop(grids.size());
  std::iota(byTop.begin(), byTop.end(), 0);
  std::stable_sort(byTop.begin(), byTop.end(),
                   [&](std::size_t a, std::size_t b) { return grids[a].top < grids[b].top; });
  std::vector<int> row(grids.size(), 0);
  int current = -1;
  // Boxes are compared with the first box of the current row, not with the one before, so a
  // slanting row cannot drift on from box to box. The pointer stays good because grids is not
  // changed until the final swap.
  const GridBox* first = nullptr;
  for (std::size_t i : byTop) {
    const GridBox& g = grids[i];
    bool same = false;
    if (first) {
      // Two boxes share a row when they overlap by at least half the smaller height. After a first
      // box from 0 to 100, one from 40 to 140 overlaps by 60 and joins it, while one from 60 to
      // 160 overlaps by 40 and opens a new row.
      const double overlap = std::min(first->bottom, g.bottom) - std::max(first->top, g.top);
      const double smaller = std::min(first->bottom - first->top, g.bottom - g.top);
      same = overlap >= smaller / 2;
    }
    if (!same) {
      ++current;
      first = &g;
    }
    row[i] = current;
  }
  std::vector<std::size_t> order(grids.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (row[a] != row[b]) return row[a] < row[b];
    return grids[a].left < grids[b].left;
  });
  std::vector<GridBox> sorted;
  sorted.reserve(grids.size());
  for (std::size_t i : order) sorted.push_back(grids[i]);
  grids.swap(sorted);
}

// Returns the length of the text, 0 for a missing or empty key. The buffer has to hold 80
// characters.
int ReadParameter(const char* key, char* buffer, const std::string& path) {
  return static_cast<int>(platform::GetPrivateProfileString(kSection, key, "", buffer, 80, path));
}

int ReadArrayLayout(const std::string& path, Geometry& g) {
  // Checked apart, because reading a key from an absent file would look just like a missing key.
  if (!Readable(path)) return 0;
  int tips;
  // Without this key the array counts stay as they are, and only the subarray keys below are read.
  if (ReadInt("NumberOfTips", path, tips)) {
    if (tips != 1 && tips != 4 && tips != 16 && tips != 24 && tips != 32) {
      ShowMessage("Number of tips used for arraying [%d] can only be be 1, 4, 16, 24 or 32.", tips);
      return 0;
    }
    int cols = 0, rows = 0;
    const bool hasCols = ReadInt("ColsOfArrays", path, cols), hasRows = ReadInt("RowsOfArrays", path, rows);
    // Counts below one, or more subarrays to a side than a geometry holds
    // (the product stays within an int, elements included), are refused as
    // a bad tip count is; a missing key still counts as 0.
    constexpr std::int64_t kMaxArraysPerSide = 100;
    // Both sides are checked before either is multiplied, so a refusal leaves the geometry
    // unchanged. With 4 arrays already in a row, 2 columns give 8, while 26 would give 104 and are
    // refused.
    for (const auto& [present, value, side] :
         {std::tuple{hasCols, cols, g.NumAryHorz}, std::tuple{hasRows, rows, g.NumAryVert}}) {
      if ((present && value < 1) || std::int64_t{value} * side > kMaxArraysPerSide) {
        ShowMessage("Number of arrays in a row or column [%d] can only be 1 to %d.", value,
                    static_cast<int>(kMaxArraysPerSide));
        return 0;
      }
    }
    // The counts multiply what is there, so reading the same file into the same geometry twice
    // would multiply them twice.
    g.NumAryHorz *= cols;
    g.NumAryVert *= rows;
  }
  int v;
  if (ReadInt("RowsPerSubarray", path, v)) g.NumElmVert = v;
  if (ReadInt("ColsPerSubarray", path, v)) g.NumElmHorz = v;
  if (ReadInt("Border", path, v)) g.Border = v != 0 ? 1 : 0;
  return 1;
}

namespace {

// The keys of the grid file's section (names in lower case, the first of
// a repeated name) read in one pass over the file.
class GridSection {
 public:
  explicit GridSection(const std::string& path) {
    std::vector<char> buffer(1u << 16);
    std::uint32_t n = 0;
    for (;;) {
      const auto size = static_cast<std::uint32_t>(buffer.size());
      n = platform::GetPrivateProfileSection(kSection, buffer.data(), size, path);
      // A result within two characters of the buffer size is taken as cut short, and the buffer is
      // doubled. Growth ends at 64 MiB, after which whatever fitted is used.
      if (n + 2 < size || buffer.size() >= (64u << 20)) break;
      buffer.resize(buffer.size() * 2);
    }
    // The entries lie one after another, each closed by a zero character; an empty one ends the
    // list.
    for (std::size_t at = 0; at < n && buffer[at] != '\0';) {
      const std::string line(buffer.data() + at);
      at += line.size() + 1;
      const std::size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq);
      for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      entries_.emplace_back(key, line.substr(eq + 1));
    }
  }

  const std::string* Find(const std::string& key) const {
    // Searching from the front is what makes the first of a repeated name win.
    for (const auto& [name, value] : entries_)
      if (name == key) return &value;
    return nullptr;
  }

  bool Int(const char* key, int& value) const {
    std::string lower = key;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string* text = Find(lower);
    if (!text || text->empty()) return false;
    value = static_cast<int>(std::strtol(text->c_str(), nullptr, 10));
    return true;
  }

  // The values of the keys "Grid1" to "Grid<count>" that the file holds, in
  // the order of their numbers: the count bounds the numbers that are read,
  // never the work.
  std::vector<std::string> Grids(int count) const {
    std::map<long, std::string> byNumber;
    for (const auto& [name, value] : entries_) {
      // Allows "grid" with one to ten digits, which leaves out other keys that begin alike.
      if (name.size() < 5 || name.compare(0, 4, "grid") != 0 || name.size() > 14) continue;
      if (!std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
      const long k = std::strtol(name.c_str() + 4, nullptr, 10);
      // The map orders by number, so Grid10 follows Grid9. emplace() keeps the first entry when
      // "Grid1" and "Grid01" both mean 1.
      if (k >= 1 && k <= count) byNumber.emplace(k, value);
    }
    std::vector<std::string> out;
    out.reserve(byNumber.size());
    for (auto& [k, value] : byNumber) out.push_back(std::move(value));
    return out;
  }

 private:
  std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace

bool LoadGrids(const std::string& path, GridRecord& record) {
  const GridSection file(path);
  // All six keys are required, and a file lacking one is refused before the record is touched.
  int ah, av, eh, ev, border, count;
  if (!file.Int("NumAryHorz", ah) || !file.Int("NumAryVert", av) || !file.Int("NumElmHorz", eh) ||
      !file.Int("NumElmVert", ev) || !file.Int("Border", border) || !file.Int("NumGrids", count))
    return false;
  Geometry& g = record.geometry;
  int v;
  if (file.Int("elDistance", v)) g.elDistance = v;
  if (file.Int("elSize", v)) g.elSize = v;
  if (file.Int("penLocationVariation", v)) g.penLocationVariation = v;
  if (file.Int("arDistanceX", v)) g.arDistanceX = v;
  if (file.Int("arDistanceY", v)) g.arDistanceY = v;
  // From here on a false return leaves the record without grids, and with any distances the file
  // gave.
  record.grids.clear();
  record.selected = -1;
  const std::string name = NameOf(path);
  // A valid geometry takes precedence: the file has to agree with it and cannot change its counts.
  if (g.IsValid()) {
    const char* differs =
        "Number of subarrays in grid file '%s' differs from the Arrabel info.\n\nArrabel info\t:\t%dx%d\n\nGrid "
        "file\t\t:\t%dx%d";
    if (g.NumAryHorz != ah || g.NumAryVert != av) {
      ShowMessage(differs, name.c_str(), g.NumAryHorz, g.NumAryVert, ah, av);
      return false;
    }
    if (g.NumElmHorz != eh || g.NumElmVert != ev) {
      ShowMessage(differs, name.c_str(), g.NumElmHorz, g.NumElmVert, eh, ev);
      return false;
    }
    if (g.Border != border) {
      ShowMessage("The status of the control border in grid file '%s' differs from the KIV info.", name.c_str());
      return false;
    }
  } else {
    // Counts are taken only within what a geometry holds, as the layout
    // reader keeps them, so that the subarray arithmetic stays in range.
    if (ah < 1 || ah > 100 || av < 1 || av > 100 || eh < 1 || eh > 250 || ev < 1 || ev > 250 ||
        (border != 0 && border != 1))
      return false;
    g.NumAryHorz = ah;
    g.NumAryVert = av;
    g.NumElmHorz = eh;
    g.NumElmVert = ev;
    g.Border = border;
  }
  for (const std::string& text : file.Grids(count)) {
    char line[256];
    std::snprintf(line, sizeof line, "%s", text.c_str());
    double c[4];
    // An entry without four numbers is skipped, as is one out of range below, so fewer boxes than
    // NumGrids may be loaded.
    if (std::sscanf(line, "%lf %lf %lf %lf", &c[0], &c[1], &c[2], &c[3]) != 4) continue;
    // Written as a range that has to hold, so that a NaN fails it too.
    if (!std::all_of(c, c + 4, [](double x) { return x >= 0 && x < 16384; })) continue;
    record.grids.push_back({c[0], c[1], c[2], c[3], 0, 0});
  }
  RefreshChannelDisplays();
  return true;
}

bool SaveGrids(const std::string& path, GridRecord& record) {
  const Geometry& g = record.geometry;
  // Only a complete set is written, one box for each subarray of a valid geometry.
  if (!g.IsValid() || static_cast<int>(record.grids.size()) != g.Subarrays()) return false;
  // Sorts the record's own list, so Grid1, Grid2 and so on follow the rows, and the caller sees
  // the new order even when a write fails later.
  SortGrids(record.grids);
  auto put = [&](const char* key, const std::string& value) {
    return platform::WritePrivateProfileString(kSection, key, value.c_str(), path);
  };
  const std::pair<const char*, int> ints[] = {{"NumAryHorz", g.NumAryHorz},
                                              {"NumAryVert", g.NumAryVert},
                                              {"NumElmHorz", g.NumElmHorz},
                                              {"NumElmVert", g.NumElmVert},
                                              {"elDistance", g.elDistance},
                                              {"elSize", g.elSize},
                                              {"penLocationVariation", g.penLocationVariation},
                                              {"arDistanceX", g.arDistanceX},
                                              {"arDistanceY", g.arDistanceY},
                                              {"Border", g.Border},
                                              {"NumGrids", static_cast<int>(record.grids.size())}};
  // Keys are written one at a time, so a failure leaves the earlier ones in the file.
  for (const auto& [key, value] : ints)
    if (!put(key, std::to_string(value))) return false;
  // Entries from an earlier, longer list are not removed, but LoadGrids() ignores numbers above
  // NumGrids.
  for (std::size_t i = 0; i < record.grids.size(); ++i) {
    const GridBox& b = record.grids[i];
    char key[32], line[160];
    std::snprintf(key, sizeof key, "Grid%zu", i + 1);
    // One decimal is kept, so 12.34 comes back as 12.3 after loading.
    std::snprintf(line, sizeof line, "%.1f %.1f %.1f %.1f", b.left, b.top, b.right, b.bottom);
    if (!put(key, line)) return false;
  }
  return true;
}

}  // namespace duroviv
