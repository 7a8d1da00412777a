/*
 * Holds the current slide with its image buffers and fills them from disk. OpenRecordingsFile
 * splits a chosen path into folders and slide name, and LoadRecordings then picks the raw pair or
 * the TIFF loader by the files it can read. Both loaders check that the two channels fit together
 * and finish in ReadLayoutAndGrids, which reads the layout and grids and updates the view. The
 * document and the images are single shared objects, so a load replaces what the rest of the
 * program sees. The pool frames keep addresses inside the image buffers and must be bound again
 * whenever a buffer is replaced or freed.
 */
#include "imageanalysis/duroviv/Scans.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Messages.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace fs = std::filesystem;

// Only the scan data and the grids are reset. Folders, slide name and the loaded mark stay, so
// callers set those themselves.
void SlideDocument::Clear() {
  scan = ScanInfo();
  grid.Clear();
}

// Created at the first call and kept until the program ends, so references to it stay valid. The
// four images below work the same way.
SlideDocument& Document() {
  static SlideDocument doc;
  return doc;
}

Image16& Channel1Image() {
  static Image16 i;
  return i;
}
Image16& Channel2Image() {
  static Image16 i;
  return i;
}
Image16& WorkImage() {
  static Image16 i;
  return i;
}
Image16& AuxImage() {
  static Image16 i;
  return i;
}

void ClearRecordings() {
  // The work and auxiliary images keep their buffers; only the two recordings are released.
  Channel1Image().FreePixels();
  Channel2Image().FreePixels();
  // No frame may keep pointing into the freed recordings.
  BindImageFrames();
}

std::string FindFile(const std::string& path) {
  const auto found = platform::FindPathNoCase(platform::MapPath(path));
  std::error_code ec;
  if (!found || !fs::is_regular_file(*found, ec)) return {};
  // Opening the file tests that it can be read, not merely that it exists. An empty result
  // therefore covers both a missing and an unreadable file.
  std::ifstream probe(*found, std::ios::binary);
  return probe ? found->string() : std::string();
}

namespace {

bool Readable(const std::string& path) {
  return !FindFile(path).empty();
}

// Compares case exactly, so callers that accept both spellings test both.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string WithoutSeparator(const std::string& folder) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder.substr(0, folder.size() - 1);
  return folder;
}

// The result keeps its final separator: "D:\lab\S7.DIR\" gives "D:\lab\". A name without any inner
// separator gives an empty string.
std::string ParentFolder(const std::string& folder) {
  const std::string f = WithoutSeparator(folder);
  const auto at = f.find_last_of("\\/");
  return at == std::string::npos ? std::string() : f.substr(0, at + 1);
}

// Refuses a pair of different widths; a taller recording is cut.
bool CheckPair() {
  Image16 &a = Channel1Image(), &b = Channel2Image();
  if (a.Width() != b.Width()) {
    ShowMessage(
        "The two probe recordings must have the same widths to insure proper alignment.\n\nExiting Image "
        "Analysis.");
    // The message alone would leave a mismatched pair in memory, so the scan data, the grids and
    // both recordings are dropped before returning.
    Document().Clear();
    ClearRecordings();
    return false;
  }
  // Both recordings get the smaller height, so later loops can use one height for both: 5000 and
  // 4990 rows become 4990 each.
  const int h = std::min(a.Height(), b.Height());
  a.CutHeight(h);
  b.CutHeight(h);
  return true;
}

// The alternative is returned without being tested; the caller finds out when it tries to read it.
std::string Fallback(const std::string& path, const std::string& standAlone) {
  if (Modes().standAlone && !Readable(path)) return standAlone;
  return path;
}

// The layout, then the grids; false when the layout is required and unreadable.
bool ReadLayoutAndGrids(bool setLoaded) {
  SlideDocument& doc = Document();
  // Every load ends here: the frames follow the recordings just read.
  BindImageFrames();
  const std::string layout =
      Fallback(doc.rootFolder + "Fab/" + doc.batchName + ".pix", doc.rootFolder + doc.batchName + ".pix");
  const std::string grids =
      Fallback(doc.rootFolder + "Analysis\\" + doc.slideName + ".grd", doc.rootFolder + doc.slideName + ".grd");
  const std::string layoutFile = FindFile(layout);
  // An unresolved path is passed on as it stands, so the reader does the failing. Stand-alone mode
  // carries on without a layout, while the other modes end the load here.
  if (!ReadArrayLayout(layoutFile.empty() ? layout : layoutFile, doc.grid.geometry) && !Modes().standAlone) {
    ShowMessage("Could not read file '%s'.", layout.c_str());
    return false;
  }
  // The TIFF loader has the mark set here; the raw loader passes false and leaves it to
  // LoadRecordings.
  if (setLoaded) doc.recordingsLoaded = true;
  const std::string gridFile = FindFile(grids);
  // A missing or unreadable grid file is not an error. The list is emptied, so no partly read
  // grids remain and GridsComplete will refuse an analysis until grids exist.
  if (gridFile.empty() || !LoadGrids(gridFile, doc.grid)) doc.grid.grids.clear();
  if (View().refresh) View().refresh();
  if (View().setTitle) View().setTitle(doc.slideName);
  if (View().setStatus) {
    View().setStatus(1, std::to_string(Channel1Image().Width()) + "x" + std::to_string(Channel1Image().Height()));
    View().setStatus(2, std::to_string(doc.zoomPercent) + "%");
  }
  return true;
}

// The work image has the recordings' size over a buffer twice as high (so
// recordings of up to 16384 rows fit); the auxiliary image is its second half.
bool SizeWorkImages() {
  const int w = Channel1Image().Width(), h = Channel1Image().Height();
  // The auxiliary image has no buffer of its own, so it lets go of the old one before that is
  // replaced.
  AuxImage().Detach();
  if (!WorkImage().AllocateDouble(w, h)) {
    ShowMessage("%s: could not allocate memory.", "Create Images");
    ShowMessage("Unable to resize");
    return false;
  }
  AuxImage().Attach(WorkImage().Row(h), w, h);
  return true;
}

}  // namespace

// Returns 1 on success and 0 on failure, the reverse of ReadTiffScan. The file holds a 4-byte
// mark, width and height as 32-bit values, then 16-bit pixels. A file that is not found gives 0
// without a message.
int ReadScanFile(const std::string& path, Image16& image) {
  const std::string file = FindFile(path);
  if (file.empty()) return 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  char magic[4] = {};
  if (!in.read(magic, 4) || std::memcmp(magic, "QEL\0", 4) != 0) {
    ShowMessage("File '%s' is not in the expected Brontel format.", path.c_str());
    return 0;
  }
  unsigned char dims[8];
  if (!in.read(reinterpret_cast<char*>(dims), 8)) {
    ShowMessage("Could not read file '%s'.", path.c_str());
    return 0;
  }
  // Puts four bytes together with the lowest first: 00 10 00 00 (hexadecimal) gives 4096. The
  // shifts are done unsigned so that a high top byte does not overflow a signed value.
  auto le = [&](int at) {
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(dims[at]) | (static_cast<std::uint32_t>(dims[at + 1]) << 8) |
        (static_cast<std::uint32_t>(dims[at + 2]) << 16) | (static_cast<std::uint32_t>(dims[at + 3]) << 24));
  };
  const std::int32_t w = le(0), h = le(4);
  // Limits and the file's length are checked before anything is allocated.
  const bool sizeOk = w >= 0 && h >= 0 && w <= kMaxImageSide && h <= kMaxImageSide;
  // Twelve header bytes plus two per pixel, so 4000 x 2000 needs 16,000,012 bytes. Negative sides
  // count as 0, since they would turn into huge values in unsigned arithmetic.
  const unsigned long long need = 12ULL + 2ULL * static_cast<unsigned long long>(std::max(w, 0)) * std::max(h, 0);
  // The order matters: w * h is reached only after the side limits hold, which keeps the product
  // within an int, and memory is taken only once the file is known to be long enough. A longer
  // file is accepted.
  if (!sizeOk || ec || size < need || (w * h > 0 && !image.Allocate(w, h))) {
    ShowMessage("Could not read file '%s'.", path.c_str());
    return 0;
  }
  // An empty scan counts as read, with its old pixels released. RunAnalysis later refuses a
  // recording without pixels.
  if (w * h == 0) {
    image.FreePixels();
    return 1;
  }
  if (!in.read(reinterpret_cast<char*>(image.Pixels()), static_cast<std::streamsize>(2ULL * w * h))) {
    ShowMessage("File exception while reading KIV scans (%d).\n\nAborting Image Processing.", 1);
    image.FreePixels();
    return 0;
  }
  // The file is little-endian, as this machine is.
  return 1;
}

// Returns 0 on success, 1 when the file cannot be opened, 2 for a bad header, 3 for a wrong pixel
// depth and 4 when the pixels cannot be taken.
int ReadTiffScan(const std::string& path, Image16& image) {
  spotline::CTiffInterface tiff;
  // Runs UnInitialize on every way out of the function, before the reader itself is destroyed.
  struct Release {
    spotline::CTiffInterface& t;
    ~Release() { t.UnInitialize(); }
  } release{tiff};
  const std::string file = FindFile(path);
  if (file.empty() || !tiff.Initialize(file)) {
    ShowMessage(
        "%s", tiff.GetErrorMessage().empty() ? ("Error opening file " + path).c_str() : tiff.GetErrorMessage().c_str());
    return 1;
  }
  if (!tiff.ReadTiffHeader()) {
    ShowMessage("%s", tiff.GetErrorMessage().c_str());
    return 2;
  }
  auto known = [](const std::string& s) { return s.empty() ? std::string("Unknown") : s; };
  ScanInfo& info = Document().scan;
  // The channel is the digit before a four-character extension of the path.
  const bool first = path.size() >= 5 && path[path.size() - 5] == '1';
  (first ? info.pmt1 : info.pmt2) = known(tiff.PMT);
  (first ? info.laser1 : info.laser2) = known(tiff.LaserPower);
  (first ? info.wavelength1 : info.wavelength2) = known(tiff.Description);
  // Temperature and resolution are not kept per channel, so the file read last decides them.
  info.temperature = known(tiff.Temperature);
  info.resolution = tiff.PixelSize;
  // Tested after the scan data is stored, so a file refused here has already changed the
  // document's scan record.
  if (tiff.BitsPerPixel != 16) {
    ShowMessage("Invalid bits/pixel value. 16-bit gray scale images are supported only");
    return 3;
  }
  // A scan line must be exactly two bytes per pixel, because the data is read straight into the
  // image buffer. The sizes are checked before the allocation, and the allocation before the read.
  if (tiff.Width <= 0 || tiff.Height <= 0 || tiff.Width > kMaxImageSide || tiff.Height > kMaxImageSide ||
      tiff.ScanlineBytes != 2 * tiff.Width || !image.Allocate(tiff.Width, tiff.Height) ||
      !tiff.ReadTiffData(image.Pixels())) {
    image.FreePixels();
    ShowMessage("%s", tiff.GetErrorMessage().empty() ? ("Could not read file " + path).c_str()
                                                     : tiff.GetErrorMessage().c_str());
    return 4;
  }
  return 0;
}

bool LoadScanPair() {
  SlideDocument& doc = Document();
  const std::string s = doc.scanFolder + doc.slideName;
  BusyWindow busy("Loading KIV %s", doc.slideName);
  // The second channel is not tried once the first has failed. Either failure clears both, so no
  // single channel stays loaded.
  if (!ReadScanFile(s + ".1", Channel1Image()) || !ReadScanFile(s + ".2", Channel2Image())) {
    doc.Clear();
    ClearRecordings();
    return false;
  }
  if (!CheckPair()) return false;
  // The work image is not sized on this path; SizeWorkImage does that when an analysis starts.
  return ReadLayoutAndGrids(false);
}

// Returns 0 on success, otherwise a code for the step that failed. The codes 101 to 104 are a
// ReadTiffScan code plus 100.
int LoadTiffScans() {
  SlideDocument& doc = Document();
  doc.recordingsLoaded = false;
  const std::string name = doc.slideName, folder = WithoutSeparator(doc.scanFolder);
  // A slide can be scanned in two halves kept in sibling folders. Whichever half was named, the
  // set is recognised by the ending of the name together with that of the folder.
  const bool left =
      (EndsWith(name, "_L_") || EndsWith(name, "_l_")) && (EndsWith(folder, ".DIR") || EndsWith(folder, ".dir"));
  const bool right =
      (EndsWith(name, "_R_") || EndsWith(name, "_r_")) && (EndsWith(folder, "B.DIR") || EndsWith(folder, "b.dir"));
  const char* missing = "Missing data: both Cy3 and Cy5 channel data must be present";
  if (left || right) {
    // With the name "S7_L_" in "D:\lab\S7.DIR\", p is "D:\lab\" and b is "S7", which leads to
    // S7.DIR\S7_L_1.GEL and S7B.DIR\S7_R_1.GEL for channel 1.
    const std::string p = ParentFolder(doc.scanFolder), b = name.substr(0, name.size() - 3);
    // The order is left then right for channel 1, then the same for channel 2; the loop below
    // relies on it when it indexes with 2 * channel.
    const std::string files[4] = {p + b + ".DIR\\" + b + "_L_1.GEL", p + b + "B.DIR\\" + b + "_R_1.GEL",
                                  p + b + ".DIR\\" + b + "_L_2.GEL", p + b + "B.DIR\\" + b + "_R_2.GEL"};
    // The whole set must be readable before any pixels are loaded.
    for (const auto& f : files)
      if (!Readable(f)) {
        ShowMessage("%s", missing);
        return 1;
      }
    BusyWindow busy("Loading the set of KIV files%s", files[0]);
    for (int channel = 0; channel < 2; ++channel) {
      // The halves live for one channel only, so their memory is released before the next channel
      // is read.
      Image16 l, r;
      if (ReadTiffScan(files[2 * channel], l)) {
        ShowMessage("%s", missing);
        return channel ? 5 : 2;
      }
      if (ReadTiffScan(files[2 * channel + 1], r)) {
        ShowMessage("%s", missing);
        return channel ? 6 : 3;
      }
      Image16& target = channel ? Channel2Image() : Channel1Image();
      target.FreePixels();
      if (target.Merge_Horizontally(l, r, 0)) {
        ShowMessage("%s: could not allocate memory.", "Merge_Horizontally");
        // Failures in channel 1 give 2 to 4 and in channel 2 give 5 to 7, for the left half, the
        // right half and the merge in turn.
        return channel ? 7 : 4;
      }
    }
  } else {
    const std::string s = doc.scanFolder + name;
    // Tried in this order, and the first form with both files readable wins, so "S7_1.TIF" with
    // "S7_2.TIF" comes before "S71.TIF" with "S72.TIF".
    const std::pair<std::string, std::string> forms[3] = {
        {s + "_1.TIF", s + "_2.TIF"}, {s + "1.TIF", s + "2.TIF"}, {s + "1.GEL", s + "2.GEL"}};
    const std::pair<std::string, std::string>* chosen = nullptr;
    for (const auto& f : forms)
      if (Readable(f.first) && Readable(f.second)) {
        chosen = &f;
        break;
      }
    if (!chosen) {
      ShowMessage("%s", missing);
      return 8;
    }
    BusyWindow busy("Loading KIV %s", name);
    int code = ReadTiffScan(chosen->first, Channel1Image());
    if (!code) code = ReadTiffScan(chosen->second, Channel2Image());
    if (code) {
      ShowMessage("Could not read file '%s'.", name.c_str());
      return 100 + code;
    }
  }
  const ScanInfo& info = doc.scan;
  // The channel order can be judged only when both files gave a wavelength; otherwise the check is
  // skipped.
  const bool known = !info.wavelength1.empty() && !info.wavelength2.empty() && info.wavelength1 != "Unknown" &&
                     info.wavelength2 != "Unknown";
  // The values are compared as text. "635" in the first channel and "532" in the second is
  // refused, since "532" sorts first.
  if (known && info.wavelength2 < info.wavelength1) {
    ShowMessage(
        "Wavelength of the first channel is higher that wavelenth of the second channel.\nPossible cause: scan "
        "file names are incorrect. \nProcessing is rejected");
    doc.Clear();
    ClearRecordings();
    return 10;
  }
  if (!CheckPair()) return 11;
  // Sized after CheckPair has cut the heights, and before ReadLayoutAndGrids binds the frames to
  // the new buffers.
  if (!SizeWorkImages()) return 12;
  if (!ReadLayoutAndGrids(true)) return 14;
  return 0;
}

bool LoadRecordings(const std::string& p) {
  SlideDocument& doc = Document();
  // The raw format is tried first, so it takes precedence when files of both kinds share a name.
  if (Readable(p + ".1")) {
    doc.recordingsLoaded = false;
    if (LoadScanPair()) {
      doc.recordingsLoaded = true;
      return true;
    }
    CommandLineError(5, doc.slideName);
  }
  if (!Readable(p + ".tif") && !Readable(p + ".gel")) return false;
  std::string& name = doc.slideName;
  // Takes off the channel mark so that the TIFF loader can add both channel numbers itself: "S7_1"
  // and "S71" both become "S7".
  if (name.size() >= 2 && name[name.size() - 2] == '_')
    name.resize(name.size() - 2);
  else if (!name.empty())
    name.pop_back();
  if (LoadTiffScans() == 0) return true;
  CommandLineError(5, doc.slideName);
}

bool OpenRecordingsFile(const std::string& path) {
  SlideDocument& doc = Document();
  const auto at = path.find_last_of("\\/");
  const std::string folder = at == std::string::npos ? std::string() : path.substr(0, at + 1);
  std::string name = at == std::string::npos ? path : path.substr(at + 1);
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.resize(dot);
  // The search ignores case by using a lower-case copy, and the root is cut from that copy.
  // "D:\Slides\Scan\S7_1.tif" gives the scan folder "D:\Slides\Scan\" and the root "d:\slides\".
  std::string lower = folder;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  std::string root;
  for (const char* mark : {"scan\\", "scan/"}) {
    const auto s = lower.find(mark);
    if (s != std::string::npos && s > 0) {
      root = lower.substr(0, s);
      break;
    }
  }
  // Without a scan folder in the path, the current directory serves as the root.
  if (root.empty()) root = fs::current_path().string() + "/";
  // Nothing of the previous slide survives: its elements, analysed mark and
  // report pictures go with its recordings.
  DeleteContents();
  doc.foundInScanFolder = true;
  doc.rootFolder = root;
  doc.scanFolder = folder;
  doc.slideName = name;
  doc.recordingsLoaded = false;
  // The file's own folder is tried first and the root second; foundInScanFolder records which of
  // them was used.
  if (!LoadRecordings(folder + name)) {
    doc.foundInScanFolder = false;
    if (!LoadRecordings(root + name)) {
      ShowMessage(
          "The requested file does not appear to\nbe located in a \\SCAN directory.\n\nPlease make certain that "
          "the scanned\nimage is in a \\SCAN folder.");
      RefreshChannelDisplays();
      return false;
    }
  }
  doc.recordingsLoaded = true;
  RefreshChannelDisplays();
  return true;
}

// Returns 0 when the mode does not allow the command, 2 when the dialog is cancelled and 1 once a
// file was chosen, whether or not it could be loaded.
int ChooseAndOpenRecordings() {
  if (!Modes().standAlone && !Modes().developer) return 0;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Open";
  request.defaultExtension = ".1";
  request.fileName = ReadUserSetting("FILE_OPEN_FILENAME", "");
  request.initialFolder = ReadUserSetting("FILE_OPEN_DIR", ".");
  request.flags = platform::OFN_HIDEREADONLY;
  request.filter =
      "GSI ScanArray(*.tif)|*.tif|Brontel Scans (*.1,*.2)|*.1;*.2|Molecular Dynamics (*.gel)|*.gel|All Files "
      "(*.*)|*.*||";
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return 2;
  const auto at = path.find_last_of("\\/");
  // Stored before the file is opened, so the next dialog starts at this choice even if loading
  // fails.
  WriteUserSetting("FILE_OPEN_DIR", at == std::string::npos ? std::string() : path.substr(0, at + 1));
  WriteUserSetting("FILE_OPEN_FILENAME", at == std::string::npos ? path : path.substr(at + 1));
  OpenRecordingsFile(path);
  return 1;
}

PoolFrames& Frames() {
  static PoolFrames frames;
  return frames;
}

// The frames do not follow their images by themselves, so this has to run after each allocation,
// cut or release of a buffer.
void BindImageFrames() {
  PoolFrames& f = Frames();
  f.work.Bind(WorkImage());
  f.aux.Bind(AuxImage());
  f.channel1.Bind(Channel1Image());
  f.channel2.Bind(Channel2Image());
  // The label frame has the work image's rows and columns over its whole
  // buffer (twice the image), read as 32-bit labels.
  Image16& work = WorkImage();
  const int rows = work.Height();
  // Without pixels the rows stay null instead of holding offsets from a null address.
  f.labelRows.assign(rows, nullptr);
  auto* base = reinterpret_cast<std::uint32_t*>(work.Pixels());
  // A 32-bit label takes the room of two pixels, so the labels fill the doubled buffer exactly:
  // 1000 x 500 labels need 2,000,000 bytes, as do 1000 x 1000 pixels. Writing labels therefore
  // overwrites both the work and the auxiliary image.
  for (int r = 0; r < rows && base; ++r) f.labelRows[r] = base + static_cast<std::size_t>(r) * work.Width();
}

void LoadGridsCommand() {
  SlideDocument& doc = Document();
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Load grids";
  request.defaultExtension = ".grd";
  request.fileName = doc.slideName;
  request.initialFolder = fs::current_path().string();
  request.flags = platform::OFN_HIDEREADONLY;
  request.filter = "Grid (*.grd)|*.grd|All Files (*.*)|*.*||";
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) return;
  // Cleared only after a file was chosen, so cancelling keeps the present grids. The selection is
  // reset with them because it refers to the old list.
  doc.grid.grids.clear();
  doc.grid.selected = -1;
  if (!LoadGrids(path, doc.grid)) ShowMessage("Error reading grids from file '%s'.", path.c_str());
  // Also sorts what was read before an error, since LoadGrids may leave grids behind when it
  // fails.
  if (!doc.grid.grids.empty()) SortGrids(doc.grid.grids);
  if (View().refresh) View().refresh();
}

bool AutogridEnabled(bool analysed, bool analysing, bool viewOnly) {
  // An analysed slide has to lose its analysed state before automatic gridding is offered again.
  return Document().recordingsLoaded && !analysed && !analysing && !viewOnly;
}

}  // namespace duroviv
