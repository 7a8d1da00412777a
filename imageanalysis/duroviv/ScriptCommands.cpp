/*
 * Makes the analysis functions callable as Tcl commands and supplies the image resampling and
 * logarithmic binning that some of them use. AllCommands builds a table of names, handlers and
 * minimum word counts; RegisterScriptCommands stores it and gives Tcl a pointer to each stored
 * entry, which comes back to Bridge when the command is called. Bridge checks the word count, runs
 * the handler and turns its code and text into the Tcl result. Handlers keep little state of their
 * own: they work on shared objects such as Document(), Frames(), Analysis() and Balancing(), so
 * what one command leaves there is what the next one sees.
 */
#include "imageanalysis/duroviv/ScriptCommands.h"

#include <tcl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "analysislib/Spotline.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Balance.h"
#include "imageanalysis/duroviv/ControlPlates.h"
#include "imageanalysis/duroviv/Datasets.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Grid.h"
#include "imageanalysis/duroviv/GridCommands.h"
#include "imageanalysis/duroviv/InfoDialogs.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/QcGraphs.h"
#include "imageanalysis/duroviv/QcPdf.h"
#include "imageanalysis/duroviv/Results.h"
#include "imageanalysis/duroviv/RunDriver.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Segmentation.h"
#include "imageanalysis/duroviv/Services.h"
#include "imageanalysis/duroviv/StatDb.h"
#include "platform/core/Paths.h"
#include "platform/core/WaitCursor.h"

namespace duroviv {

// Built on first use, so code that runs during static initialisation can already log.
LogChannel& TraceLog() {
  static LogChannel trace("Trace");
  return trace;
}

namespace {

using Args = std::vector<std::string>;
constexpr int kOk = TCL_OK, kError = TCL_ERROR;

// Null until ScriptInterpreter is first called and again after DeleteScriptInterpreter. A call
// after that makes a fresh interpreter, which has none of these commands until
// RegisterScriptCommands is run for it.
Tcl_Interp* sharedInterpreter = nullptr;

// A missing argument and a word that does not start with a number both give 0, so handlers cannot
// tell them from a typed 0; 12abc gives 12. Because the index is checked here, optional arguments
// can be read without a test.
int Number(const Args& args, std::size_t i) {
  return i < args.size() ? std::atoi(args[i].c_str()) : 0;
}

// Appends without a separator, so a handler that answers in several pieces must put its own spaces
// or line ends between them.
void Answer(const std::string& text) {
  ScriptResult() += text;
}

// Declared separately to carry the format attribute, which lets the compiler check the arguments
// against the format. Text beyond 2047 characters is cut off.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
  char text[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// A file of the system's own naming opened where the path layer puts it;
// its folder is made when missing.
std::FILE* OpenFile(const std::string& path, const char* mode) {
  const std::filesystem::path resolved = platform::ResolvePath(path);
  // With an error code, create_directories reports a failure here instead of throwing. The failure
  // then shows as a null file from fopen, which the callers have to test.
  std::error_code ec;
  if (resolved.has_parent_path()) std::filesystem::create_directories(resolved.parent_path(), ec);
  return std::fopen(resolved.c_str(), mode);
}

// The one Tcl procedure behind all the registered commands; data is the stored ScriptCommand given
// at registration. Words beyond the minimum are not refused here but handed to the handler.
int Bridge(ClientData data, Tcl_Interp* interp, int argc, const char** argv) {
  const ScriptCommand& command = *static_cast<const ScriptCommand*>(data);
  if (argc < command.minimum) {
    Tcl_AppendResult(interp, argv[0], ": wrong # args.", static_cast<char*>(nullptr));
    return TCL_ERROR;
  }
  // The command word is left out, so args[0] is the first argument and args has at least minimum -
  // 1 entries.
  const Args args(argv + 1, argv + argc);
  std::string& result = ScriptResult();
  result.clear();
  int code = kError;
  // Tcl is C code and must not have a C++ exception pass through it, so whatever a handler throws
  // ends here as a plain command error.
  try {
    code = command.run(args);
  } catch (...) {
    code = kError;
  }
  // The text is handed over on failure too: it is then the error message the script sees, and it
  // may hold what the handler answered before it threw.
  if (!result.empty()) Tcl_AppendResult(interp, result.c_str(), static_cast<char*>(nullptr));
  result.clear();
  return code == kOk ? TCL_OK : TCL_ERROR;
}

// --- segmentation sets, datasets and images ---

int SegmentationCommand(const Args& args) {
  // Stored before the number is checked, so a refused set leaves -1 behind and not the set chosen
  // earlier. A set from 1 to 3 then replaces the -1 before the run, so it must be written first.
  WriteUserValue("bn", "SegmentationSet", "-1");
  const int set = Number(args, 0);
  if (set < 1 || set > 3) return kError;
  WriteUserValue("bn", "SegmentationSet", std::to_string(set));
  return RunSegmentationSet(set) == 0 ? kOk : kError;
}

// A self-test of image copying: channel 1 is copied row by row into a temporary image and compared
// with the source. No pixels counts as success; a failed allocation or one differing row is an
// error.
int CopyCompareCommand(const Args&) {
  const FrameRegion& r = Frames().channel1.region;
  if (!r.pixels) return kOk;
  Image16 copy;
  if (r.width > 0 && r.height > 0 && !copy.Allocate(r.width, r.height)) return kError;
  for (int y = 0; y < r.height; ++y) std::copy_n(r.Row(y), r.width, copy.Row(y));
  for (int y = 0; y < r.height; ++y)
    if (!std::equal(r.Row(y), r.Row(y) + r.width, copy.Row(y))) return kError;
  return kOk;
}

// Turns the segmentation map into visible grey levels in the auxiliary image and shows that in the
// first pane. A map value of 1 becomes 1024 and the others are multiplied by 128, so 0 stays
// black, 2 gives 256 and 3 gives 384.
int ImageBinaryCommand(const Args&) {
  const Image16& map = SegmentationImage();
  const FrameRegion& b = Frames().aux.region;
  if (b.pixels && map.Pixels()) {
    // Only the area common to both images is written; auxiliary pixels outside it keep their
    // earlier values.
    const int w = std::min(b.width, map.Width()), h = std::min(b.height, map.Height());
    for (int y = 0; y < h; ++y) {
      const std::uint16_t* from = map.Row(y);
      std::uint16_t* to = b.Row(y);
      for (int x = 0; x < w; ++x)
        to[x] = from[x] == 1 ? 1024 : static_cast<std::uint16_t>(static_cast<unsigned>(from[x]) * 128);
    }
  }
  ShowInPane(0, &AuxImage());
  RefreshPanes();
  return kOk;
}

// Puts the two recordings back into the panes, for instance after image.binary has replaced the
// first one.
int ImageSourceCommand(const Args&) {
  ShowInPane(0, &Channel1Image());
  ShowInPane(1, &Channel2Image());
  RefreshPanes();
  return kOk;
}

// Resamples both recordings to the given width and height. A third argument of 0 takes single
// source samples, any other number interpolates or averages.
int ImageResizeCommand(const Args& args) {
  const int width = Number(args, 0), height = Number(args, 1);
  const bool smooth = Number(args, 2) != 0;
  // A size of nothing would leave the recordings without pixels.
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return kError;
  platform::WaitCursor wait;
  Image16* channels[2] = {&Channel1Image(), &Channel2Image()};
  const FrameRegion regions[2] = {Frames().channel1.region, Frames().channel2.region};
  // Both channels are resampled into buffers before either image is resized, because the regions
  // view the images' own pixels. An empty channel therefore refuses the command while both
  // recordings are still as they were.
  std::vector<std::uint16_t> resampled[2];
  for (int c = 0; c < 2; ++c) {
    if (!regions[c].pixels || regions[c].width <= 0 || regions[c].height <= 0) return kError;
    ResampleRegion(regions[c], width, height, smooth, resampled[c]);
  }
  for (int c = 0; c < 2; ++c) {
    if (!channels[c]->Resize(width, height)) return kError;
    std::copy(resampled[c].begin(), resampled[c].end(), channels[c]->Pixels());
  }
  // The frames over the images were bound for the old size, so they have to be bound again before
  // anything reads pixels through Frames().
  BindImageFrames();
  ShowInPane(0, channels[0]);
  ShowInPane(1, channels[1]);
  RefreshPanes();
  return kOk;
}

// --- help, files and utilities ---

const std::array<const char*, 39>& InfoEntries() {
  // The size in the type has to equal the number of texts: one text too many does not compile, one
  // too few leaves a null pointer that InfoCommand would turn into a string. The list is separate
  // from AllCommands, so a new command appears in info only when its text is added here.
  static const std::array<const char*, 39> entries = {
      "{echo [text] - echo} ",
      "{cplate.setname.V2_1 - sets default control plate name to CONTROL PLATE V2.1} ",
      "{cplate.setname.V2_0 - sets default control plate name to CONTROL PLATE V2.0} ",
      "{cplate.setname [name]} ",
      "{analysis.data.load [filename] - reads analysis data from intermediate files} ",
      "{analysis.data.dump - dumps analysis data to intermediate files} ",
      "{log2.save - generates log2 table in the log2.txt file} ",
      "{graph.scatter - displays scatter graph} ",
      "{graph.hist - displays histogram graph} ",
      "{qc.process - perform full qc process} ",
      "{grid.load [filename] - loads grids from a file} ",
      "{grid.setinfo [NumAryHorz] [NumAryVert] [NumElmHorz] [NumElmVert] - sets subarray parameters} ",
      "{grid.report - reports all assumed grid parameters} ",
      "{grid.elementDistance [distance] - sets assumed distance between elements} ",
      "{grid.elementSize [size] - sets assumed size of elements} ",
      "{grid.penDistanceX [distance] - sets assumed distance between subarrays horizontally} ",
      "{grid.penDistanceY [distance] - sets assumed distance between subarrays vertically} ",
      "{grid.penLocationVariation [delta] - sets assumed pen location variation} ",
      "{grid.frompoint [x] [y] - autogrid all array starting from a point} ",
      "{scan.open [path+filename] - loads images and grids from the path} ",
      "{cwd.get - gets current directory} ",
      "{cwd.set - sets current directory} ",
      "{elf.setname [filename]- sets a filename for element pixel accumulation} ",
      "{pixelset.loghistogram.save [3 or 5] [filename] - accumulates and saves into a file histogram of pixel "
      "values for a channel } ",
      "{dat.read [filename] - reads element data from a dat file } ",
      "{dat.save [filename] - saves element data  to  a dat file } ",
      "{verlan.speccoeff.dump [. or filename] - performes Specific Verlan balancing, and appends coefficients to a "
      "file } ",
      "{verlan.balance - performes Verlan balancing} ",
      "{verlan.coefficients.dump [. or filename] [. or h] - appends Verlan coefficients to a file in two formats} ",
      "{mode.startstop.switch - switches start-stop mode} ",
      "{qc.report.open [filename] - opens file for qc reporting} ",
      "{qc.report.close - closes file for qc reporting} ",
      "{qc.report.images.print - prints images in the qc report file} ",
      "{qc.report.cplate.print - prints control plate infromation in the qc report file} ",
      "{qc.report.subarrays.print - prints array and subarray statistics in the qc report file} ",
      "{qc.report.graphs.print - prints graphs in the qc report file} ",
      "{qc.report.lmap.print - prints location map in the qc report file} ",
      "{qc.controls.get - gets control information from the database} ",
      "{qc.get_calculate_save - gets nessesary information from the db, calculates qc data, saves information into "
      "the database} ",
  };
  return entries;
}

// Each text carries its own braces and a trailing space, so the joined answer reads as a Tcl list
// with one element per text.
int InfoCommand(const Args&) {
  for (const char* entry : InfoEntries()) Answer(entry);
  return kOk;
}

// Writes the logarithms of 1 to 65536, one per line, from 0.000000000 up to 16.000000000. The
// command reports success even when the file cannot be opened.
int Log2Command(const Args&) {
  std::FILE* f = OpenFile("log2.txt", "w");
  if (!f) return kOk;
  for (int i = 1; i <= 65536; ++i) std::fprintf(f, "===%.9f***\n", std::log2(static_cast<double>(i)));
  std::fclose(f);
  return kOk;
}

int CheckPixCommand(const Args& args) {
  int spacing = 0;
  // A lone dot reads a fixed path and only adopts the layout; a path given by the user also gets
  // the work sheet written. Neither form reports a failed read to the script.
  if (args[0] == ".") {
    if (spotline::ReadPixFile_2(".\\..\\testdrivers\\data\\02430861.pix", spotline::elements, spacing) == 0)
      AdoptSlideLayout();
    return kOk;
  }
  // 0 is a layout read; the work sheet is written from it.
  if (spotline::ReadPixFile_2(args[0], spotline::elements, spacing) == 0) {
    AdoptSlideLayout();
    std::error_code ec;
    std::filesystem::create_directories(platform::MapPath("d:\\temp"), ec);
    SaveWst("d:\\temp\\wstfile.wst");
  }
  return kOk;
}

// The dump read into a collection of exactly 12000 records (kept when the
// file does not open), then the control-plate list beside it matched
// against the elements whether or not the dump was read.
int LoadAnalysisData(const Args& args) {
  Analysis().elements.resize(12000);
  const int code = LoadAnalysisDataCommand(args);
  // Emptied first, so controls found by an earlier command do not stay among the new ones. For the
  // argument run7 the plates come from run7.ctrlplates.txt; a read result of 1 skips the matching,
  // and the code returned is the dump's own.
  ScriptControls& located = LocatedControls();
  located.controls.clear();
  located.plates.clear();
  if (ReadControlPlatesFile(args[0] + ".ctrlplates.txt", located.plates) != 1)
    LocateControlsByPlateType(located.controls, located.plates, Analysis().elements);
  return code;
}

// The counts go into the program-wide layout and the document's geometry,
// each with its distances, sizes and comb periods derived again; the
// element records are renumbered for the new counts.
int GridSetInfoCommand(const Args& args) {
  // The counts must be stored before SetDefaultGeometry runs on the geometry. Each geometry passes
  // its own element distance, so the layout and the document need not agree afterwards even though
  // they get the same counts.
  auto store = [&](Geometry& g) {
    g.NumAryHorz = Number(args, 0), g.NumAryVert = Number(args, 1);
    g.NumElmHorz = Number(args, 2), g.NumElmVert = Number(args, 3);
    SetDefaultGeometry(g, g.elDistance);
  };
  store(DefaultLayout());
  Geometry& g = Document().grid.geometry;
  store(g);
  FillElementIndices(g, Analysis().elements);
  return kOk;
}

// Shows the document's geometry, the one the grid setters write to, and not the program-wide
// default layout.
int GridReportCommand(const Args&) {
  const Geometry& g = Document().grid.geometry;
  Answer(Printf("%u - elements distance\r\n", static_cast<unsigned>(g.elDistance)));
  Answer(Printf("%u - element size\r\n", static_cast<unsigned>(g.elSize)));
  Answer(Printf("%u - horizontal pen distance \r\n", static_cast<unsigned>(g.arDistanceX)));
  Answer(Printf("%u - vertical pen distance\r\n", static_cast<unsigned>(g.arDistanceY)));
  Answer(Printf("%u - pen location variation\r\n", static_cast<unsigned>(g.penLocationVariation)));
  return kOk;
}

// Makes a command that stores its argument in one field of the document's geometry; the pointer to
// member picks the field. Nothing else is derived again, unlike grid.elementDistance, which also
// resets the grid periods.
ScriptCommand GeometrySetter(const char* name, std::int32_t Geometry::*field) {
  return {name, "",
          [field](const Args& args) {
            Document().grid.geometry.*field = Number(args, 0);
            return kOk;
          },
          2};
}

// Returns 1 with the folder in out, or 0 with out untouched. The buffer holds 260 characters and
// the closing zero, so a longer path counts as a failure.
int CurrentDirectory(std::string& out) {
  char buffer[261];
  if (!::getcwd(buffer, sizeof buffer)) return 0;
  out = buffer;
  return 1;
}

// Counts the pixels of both channels in 100 logarithmic bins and writes the histogram of the
// chosen one.
int LogHistogramCommand(const Args& args) {
  // Both count vectors must come with at least 100 places, since they are indexed by bin number
  // without a check.
  LogHistogramPair h;
  const FrameRegion* regions[2] = {&Frames().channel1.region, &Frames().channel2.region};
  std::vector<unsigned>* counts[2] = {&h.cy3, &h.cy5};
  // One logarithm per value, not per pixel.
  static const std::vector<std::uint8_t> bins = [] {
    // One entry for each 16-bit value, so a pixel can index the table directly. The largest bin is
    // 99, which fits a byte.
    std::vector<std::uint8_t> t(65536);
    for (int v = 0; v < 65536; ++v) t[v] = static_cast<std::uint8_t>(LogHistogramBin(static_cast<std::uint16_t>(v)));
    return t;
  }();
  for (int c = 0; c < 2; ++c) {
    const FrameRegion& r = *regions[c];
    if (!r.pixels) continue;
    for (int y = 0; y < r.height; ++y) {
      const std::uint16_t* row = r.Row(y);
      for (int x = 0; x < r.width; ++x) ++(*counts[c])[bins[row[x]]];
    }
  }
  // Only the first character decides: 3 takes channel 1 and 5 takes channel 2. Anything else
  // writes no file and still counts as success.
  const char channel = args[0].empty() ? '\0' : args[0][0];
  const std::vector<unsigned>* chosen = channel == '3' ? &h.cy3 : channel == '5' ? &h.cy5 : nullptr;
  if (!chosen) return kOk;
  std::FILE* f = OpenFile(args[1], "w");
  if (!f) return kOk;
  // Each row holds the bin's lower edge, a tab and the count. Row 0 is labelled 1 but also holds
  // the pixels of value 0.
  for (int i = 0; i < 100; ++i) std::fprintf(f, "%u\t%u\n", LogHistogramEdge(i), (*chosen)[i]);
  std::fclose(f);
  return kOk;
}

// --- channel balancing ---

const char* const kBalanceLabels[5] = {"FgCy3", "FgCy5", "BgCy3", "BgCy5", "FgCy3-FgCy5"};

// Any first argument that starts with a dot selects the built-in path, not just a lone dot, so a
// relative name such as ./fit.txt does as well.
std::string DumpFile(const Args& args) {
  return args.empty() || args[0].empty() || args[0][0] == '.' ? std::string("c:\\temp\\VerlanCoeff.txt") : args[0];
}

// Positions in the fit vectors are counted from 1 by the callers. A vector too short for the
// position gives 0.0, so a fit without coefficients prints as zeros instead of reading past the
// end.
double Entry(const std::vector<float>& v, int position) {
  return position < static_cast<int>(v.size()) ? v[position] : 0.0;
}

// Fits the pixel trend over the first four subarrays, for each channel in three intensity ranges,
// and appends one line per fit to the dump file.
int SpecCoeffDumpCommand(const Args& args) {
  const GridRecord& grid = Document().grid;
  const int across = grid.geometry.NumElmHorz, down = grid.geometry.NumElmVert;
  // The pitch needs two elements each way and the fit four subarrays.
  if (grid.grids.size() < 4 || across < 2 || down < 2) return kError;
  FrameRegion cy3[4], cy5[4];
  for (int k = 0; k < 4; ++k) {
    const GridBox& b = grid.grids[k];
    double px = 0, py = 0;
    ElementPitch(b, across, down, px, py);
    // The view is the grid box widened by half an element pitch on each side, one row lower
    // vertically. With pitch 10, a box from 100 to 290 across gives left 95 and width 200; a box
    // from 50 to 240 down gives top 46 and height 200.
    const int left = static_cast<int>(b.left - px / 2), top = static_cast<int>(b.top - py / 2 + 1);
    const int width = static_cast<int>(px / 2 + b.right - left), height = static_cast<int>(py / 2 + b.bottom + 1 - top);
    cy3[k] = ViewAtRect(Channel1Image(), left, top, width, height);
    cy5[k] = ViewAtRect(Channel2Image(), left, top, width, height);
  }
  std::FILE* f = OpenFile(DumpFile(args), "a+");
  if (!f) return kOk;
  // Pixel values, given to the fit as natural logarithms: 5 to 500 becomes about 1.609 to 6.215.
  const unsigned ranges[3][2] = {{5, 500}, {500, 600}, {600, 65535}};
  // Entries 1 to 4 are printed in fixed point and 5 to 9 with exponents, followed by the number of
  // elements in the fit. The file f is captured by reference and must be open while this is
  // called.
  auto fits = [&](const FrameRegion* regions, const char* channel) {
    for (const auto& range : ranges) {
      const BalanceFit fit = FitPixelTrend(regions, 4, std::log(static_cast<double>(range[0])),
                                           std::log(static_cast<double>(range[1])));
      for (int i = 1; i <= 4; ++i) std::fprintf(f, "%.3f\t", Entry(fit.coefficients, i));
      for (int i = 5; i <= 9; ++i) std::fprintf(f, "%.2e\t", Entry(fit.coefficients, i));
      std::fprintf(f, ",  n = %u\t- %s, Range: %u - %u\n", static_cast<unsigned>(fit.elements), channel, range[0],
                   range[1]);
    }
  };
  fits(cy3, "Cy3");
  std::fprintf(f, "\n");
  fits(cy5, "Cy5");
  std::fclose(f);
  return kOk;
}

// Works with the shared Balancing() table, the one both coefficient dumps print from, so balancing
// has to come before a dump. An exception becomes an error code here.
int BalanceCommand(bool apply) {
  platform::WaitCursor wait;
  try {
    VerlanBalancing(Analysis().elements, Document().grid.grids, Document().grid.geometry.NumElmHorz,
                    Document().grid.geometry.NumElmVert, Balancing(), apply ? 1 : 0);
  } catch (...) {
    return kError;
  }
  return kOk;
}

int RetiredCoefficientsDumpCommand(const Args& args) {
  platform::WaitCursor wait;
  std::FILE* f = OpenFile(DumpFile(args), "a+");
  if (!f) return kOk;
  const BalanceFits& table = Balancing();
  // With three subarrays or fewer nothing is written, though opening the file for appending has
  // already created it if it was missing.
  if (table.subarrays > 3) {
    // An index past the stored fits gives an empty fit, which prints as zeros. That fit is static
    // because a reference to it is returned.
    const auto fit = [&](int k) -> const BalanceFit& {
      static const BalanceFit none;
      return k < static_cast<int>(table.fits.size()) ? table.fits[k] : none;
    };
    auto reals = [&](const std::vector<float>& v, const char* end) {
      std::fprintf(f, "%.3f\t%.3f\t%.3f\t%.3f\t%+.2e\t%+.2e\t%+.2e\t%+.2e\t%+.2e\t%s", Entry(v, 1), Entry(v, 2),
                   Entry(v, 3), Entry(v, 4), Entry(v, 5), Entry(v, 6), Entry(v, 7), Entry(v, 8), Entry(v, 9), end);
    };
    auto counts = [&](const std::vector<float>& v, const char* end) {
      // Place 0 stays unused so that the indexes match the fit vectors, which are read from
      // position 1.
      unsigned u[10];
      for (int i = 1; i <= 9; ++i) u[i] = static_cast<unsigned>(Entry(v, i));
      std::fprintf(f, "%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%u\t%s", u[1], u[2], u[3], u[4], u[5], u[6], u[7], u[8], u[9],
                   end);
    };
    const std::string& barcode = Document().slideName;
    // A dot as second argument gives one line for a table: the slide name, then five fits times
    // three vectors times nine values, 135 in all, separated by tabs. Any other text gives titled
    // blocks with one labelled line per fit.
    if (args[1] == ".") {
      std::fprintf(f, "%s\t", barcode.c_str());
      for (int k = 0; k < 5; ++k) reals(fit(k).coefficients, "");
      for (int k = 0; k < 5; ++k) reals(fit(k).second, "");
      for (int k = 0; k < 5; ++k) counts(fit(k).third, "");
      std::fprintf(f, "\n");
    } else {
      std::fprintf(f, "Barcode %s\n", barcode.c_str());
      const char* titles[3] = {"Balancing Coefficients\n", "Thresholds\n", "Significance\n"};
      for (int which = 0; which < 3; ++which) {
        std::fputs(titles[which], f);
        for (int k = 0; k < 5; ++k) {
          // Fit k is labelled by position, so the order of kBalanceLabels has to follow the order
          // of the fits in the table.
          const std::string end = std::string("- ") + kBalanceLabels[k] + "\n";
          if (which == 0) reals(fit(k).coefficients, end.c_str());
          if (which == 1) reals(fit(k).second, end.c_str());
          if (which == 2) counts(fit(k).third, end.c_str());
        }
      }
    }
  }
  std::fclose(f);
  return kOk;
}

int CoefficientsDumpCommand(const Args&) {
  platform::WaitCursor wait;
  const BalanceFits& table = Balancing();
  Answer("shiftmax \t shiftmin \t gradmax \t gradmin\r\n");
  // The record count and the number of stored fits are separate values; taking the smaller keeps
  // the loop inside the vector. With no records only the heading is answered.
  const int listed = std::min(table.recordCount, static_cast<int>(table.fits.size()));
  for (int k = 0; k < listed; ++k) {
    const BalanceFit& f = table.fits[k];
    Answer(Printf("%d\t%d\t%d\t%d \r\n", f.shiftmax, f.shiftmin, f.gradmax, f.gradmin));
  }
  return kOk;
}

// --- QC ---

int PrintPageCommand(int (QcReport::*page)()) {
  QcReport& report = QcReport::Instance();
  // A page can be printed only into an open report, so qc.report.open has to come before the page
  // commands.
  if (!report.documentOpen) return kError;
  return (report.*page)() ? kOk : kError;
}

// Wraps one page method of the report; all page commands made this way share the check for an open
// document in PrintPageCommand.
ScriptCommand PageCommand(const char* name, int (QcReport::*page)()) {
  return {name, "", [page](const Args&) { return PrintPageCommand(page); }, 1};
}

int QcProcessCommand(const Args&) {
  // Caught here and not left to Bridge, so the user gets a message and the command still ends with
  // success; a script goes on with its next command.
  try {
    RunAnalysisQC();
  } catch (...) {
    ShowMessage("Execution interrupted !!! Fatal Error #2 in DoQC()");
  }
  return kOk;
}

int ReportOpenCommand(const Args& args) {
  QcReport& report = QcReport::Instance();
  // When a report is already open it stays in use and the name given is ignored. Without an
  // argument a built-in path is used.
  if (!report.documentOpen) {
    const std::string name = args.empty() ? std::string("C:\\Temp\\PDF.pdf") : args[0];
    if (!report.OpenReportDocument(platform::MapPath(name).string())) {
      Answer("Can not open Printer");
      return kError;
    }
  }
  Answer("Printer opened.");
  return kOk;
}

int ReportCloseCommand(const Args&) {
  QcReport& report = QcReport::Instance();
  if (report.documentOpen) report.CloseReportDocument();
  Answer("Printer closed.");
  return kOk;
}

int ControlsGetCommand(const Args& args) {
  // The search takes its data source and database name from RunDb(), and the command is refused in
  // stand-alone mode before any of that is read.
  if (Modes().standAlone) {
    Answer("It does not work in stand alone mode");
    return kError;
  }
  ScriptControls& located = LocatedControls();
  // The values go in by position, so their order here has to follow the order of ControlSource's
  // fields.
  const ControlSource source{RunDb().dataSource, RunDb().databaseName, Document().batchName, RunDb().kivId};
  // The console always reads the design's control positions as well.
  LocateControls(true, Number(args, 0), source, located.controls, located.plates, Analysis().elements);
  return kOk;
}

int SetValueCommand(const char* value, const std::string& text) {
  WriteUserValue("bn", value, text);
  return kOk;
}

// The handler keeps the two pointers, not copies of the texts, so value and text must outlive the
// registered command; string literals do.
ScriptCommand ValueSwitch(const char* name, const char* value, const char* text) {
  return {name, "", [value, text](const Args&) { return SetValueCommand(value, text); }, 1};
}

ScriptCommand Plain(const char* name, int minimum, int (*run)(const Args&)) {
  return {name, "", run, minimum};
}

// The last number of an entry counts the command word too, and must cover the highest argument the
// handler reads without a check: dataset.compare reads a[2] directly and so needs 4. Arguments
// read through Number may be missing.
std::vector<ScriptCommand> AllCommands() {
  using G = Geometry;
  return {
      // Segmentation sets, datasets and images.
      Plain("segmentation", 2, SegmentationCommand),
      Plain("copycmp", 1, CopyCompareCommand),
      {"dataset.save", "", [](const Args& a) { return SaveDataset(a[0]) ? kOk : kError; }, 2},
      {"dataset.load", "", [](const Args& a) { return LoadDataset(Number(a, 0), a[1]) ? kOk : kError; }, 3},
      {"dataset.compare", "",
       [](const Args& a) {
         // Passes 0 and 0 where dataset.comparerange passes its fourth and fifth arguments.
         CompareDatasets(Number(a, 0), Number(a, 1), a[2], 0, 0);
         Answer("{Integral difference:} " + DifferenceTexts());
         return kOk;
       },
       4},
      {"dataset.clear", "", [](const Args& a) { return ClearDataset(Number(a, 0)) ? kOk : kError; }, 2},
      {"dataset.test", "",
       [](const Args& a) {
         const int same = TestDatasets(Number(a, 0), Number(a, 1));
         // Answered before the result is judged, so the script sees the differences when the test
         // fails as well.
         Answer("Integral difference:" + DifferenceTexts());
         return same ? kOk : kError;
       },
       3},
      {"grid.shift", "", [](const Args& a) { return ShiftGrid(Number(a, 0), Number(a, 1)), kOk; }, 3},
      {"setsegmentation", "",
       [](const Args& a) {
         // A word starting with D or d stores -1, the value the segmentation command also writes
         // first; other text is stored as typed, without a range check.
         const bool standard = !a[0].empty() && (a[0][0] == 'D' || a[0][0] == 'd');
         return SetValueCommand("SegmentationSet", standard ? "-1" : a[0]);
       },
       2},
      ValueSwitch("bn_on", "NewSegmentation", "1"),
      ValueSwitch("bn_off", "NewSegmentation", "0"),
      {"dataset.comparerange", "",
       [](const Args& a) {
         CompareDatasets(Number(a, 0), Number(a, 1), a[2], Number(a, 3), Number(a, 4));
         Answer("Integral difference:" + DifferenceTexts());
         return kOk;
       },
       6},
      Plain("image.binary", 1, ImageBinaryCommand),
      Plain("image.source", 1, ImageSourceCommand),
      {"image.setactive", "", [](const Args& a) { return SetValueCommand("ImageForSegmentation", a[0]); }, 2},
      {"dataset.fillzerro", "", [](const Args& a) { return FillMissingElements(Number(a, 0)) ? kOk : kError; }, 2},
      ValueSwitch("bn_segfill_off", "SegmentationFILL", "0"),
      ValueSwitch("bn_segfill_on", "SegmentationFILL", "1"),
      Plain("image.resize", 4, ImageResizeCommand),
      // Help, control plates, analysis data, files and utilities.
      Plain("info", 1, InfoCommand),
      {"cplate.setname.V2_1", "", [](const Args&) { return ControlPlateName() = "CONTROL PLATE V2.1", kOk; }, 1},
      {"cplate.setname.V2_0", "", [](const Args&) { return ControlPlateName() = "CONTROL PLATE V2.0", kOk; }, 1},
      {"cplate.setname", "",
       [](const Args& a) {
         // At most 255 characters are accepted; a longer name is refused and the current one
         // stays.
         if (a[0].size() >= 256) {
           Answer("Name is too long");
           return kError;
         }
         ControlPlateName() = a[0];
         return kOk;
       },
       2},
      Plain("analysis.data.load", 2, LoadAnalysisData),
      Plain("analysis.data.dump", 1, DumpAnalysisDataCommand),
      Plain("log2.save", 1, Log2Command),
      Plain("checkpix", 2, CheckPixCommand),
      {"graph.scatter", "", [](const Args&) { return ShowGraphWindow(true), kOk; }, 1},
      {"graph.hist", "", [](const Args&) { return ShowGraphWindow(false), kOk; }, 1},
      {"echo", "", [](const Args& a) { return Answer(a[0]), kOk; }, 2},
      {"cls", "", [](const Args&) { return TraceLog().Clear(), kOk; }, 1},
      {"setbarcode", "",
       [](const Args& a) {
         // Changes only the name held by the document; no recordings are loaded or discarded here.
         Document().slideName = a[0];
         Answer(a[0]);
         return kOk;
       },
       2},
      {"doqc_old", "", [](const Args&) { return kOk; }, 1},
      Plain("qc.process", 1, QcProcessCommand),
      Plain("grid.setinfo", 5, GridSetInfoCommand),
      Plain("grid.frompoint", 2, GridFromPointCommand),
      Plain("grid.report", 1, GridReportCommand),
      {"grid.elementDistance", "",
       [](const Args& a) {
         const int d = Number(a, 0);
         Document().grid.geometry.elDistance = d;
         // The periods follow the new distance, with one more and one less: 20 gives 20, 21 and
         // 19.
         SetGridPeriods(d, d + 1, d - 1);
         return kOk;
       },
       2},
      GeometrySetter("grid.elementSize", &G::elSize),
      GeometrySetter("grid.penDistanceX", &G::arDistanceX),
      GeometrySetter("grid.penDistanceY", &G::arDistanceY),
      GeometrySetter("grid.penLocationVariation", &G::penLocationVariation),
      {"grid.load", "", [](const Args& a) { return LoadGrids(a[0], Document().grid) ? kOk : kError; }, 2},
      {"scan.open", "", [](const Args& a) { return OpenRecordingsFile(a[0]) ? kOk : kError; }, 2},
      {"cwd.get", "",
       [](const Args&) {
         std::string cwd;
         // The comma operator lets a void call and the return code share one statement: the text
         // is answered first, then the code is returned. Other entries use the same form.
         if (!CurrentDirectory(cwd)) return Answer("error"), kError;
         return Answer(cwd), kOk;
       },
       1},
      {"cwd.set", "",
       [](const Args& a) {
         if (::chdir(platform::MapPath(a[0]).c_str()) != 0) return Answer("error"), kError;
         // Answers the path as typed, while chdir was given the mapped one, so cwd.get may
         // afterwards show a different form.
         return Answer(a[0]), kOk;
       },
       2},
      {"elf.setname", "",
       [](const Args& a) {
         std::string name = a[0], cwd;
         // A name starting with a dot, slash or backslash is kept as typed. Others get the current
         // folder in front, joined by a backslash: el.txt in /data becomes /data\el.txt, so a
         // later cwd.set does not change the stored name.
         const bool kept = !name.empty() && (name[0] == '.' || name[0] == '/' || name[0] == '\\');
         if (!kept && CurrentDirectory(cwd)) name = cwd + "\\" + name;
         ElementPixelFile() = name;
         return Answer(name), kOk;
       },
       2},
      Plain("pixelset.loghistogram.save", 3, LogHistogramCommand),
      // Channel balancing, with the element data files.
      Plain("verlan.speccoeff.dump", 2, SpecCoeffDumpCommand),
      {"verlan.balance", "", [](const Args&) { return BalanceCommand(true); }, 1},
      {"verlan.balance2", "",
       [](const Args& a) {
         // Drops the earlier fits first, which verlan.balance does not do. An argument starting
         // with 0 then runs the balancing with apply off, any other with it on.
         Balancing().Clear();
         return BalanceCommand(a[0].empty() || a[0][0] != '0'), kOk;
       },
       2},
      {"dat.read", "",
       [](const Args& a) {
         platform::WaitCursor wait;
         // Success is 0 here, the opposite of LoadDataset and LoadGrids, where a non-zero result
         // means success.
         return LoadDat(a[0]) == 0 ? kOk : kError;
       },
       2},
      {"dat.save", "", [](const Args& a) { return SaveDat(a[0]), kOk; }, 2},
      Plain("verlan.coefficients.dump.retired", 3, RetiredCoefficientsDumpCommand),
      Plain("verlan.coefficients.dump", 3, CoefficientsDumpCommand),
      // Modes and the registry.
      {"mode.startstop.switch", "",
       [](const Args& a) { return Modes().stepMode = a[0].empty() || a[0][0] != '0', kOk; }, 2},
      {"mode.super.switch", "", [](const Args& a) { return Modes().developer = a[0].empty() || a[0][0] != '0', kOk; },
       2},
      {"testreg", "",
       [](const Args&) {
         // Exercises reading and writing of user settings. The values read are dropped, but the
         // value written under MY_KEY stays behind.
         ReadUserSetting("MY_KEY", "DEFAULT_KEY_VALUE");
         WriteUserValue("MY_KEY", "MY_VALUE", "DEFAULT_VALUE_VALUE");
         ReadUserValue("MY_KEY", "MY_VALUE", "X");
         return kOk;
       },
       1},
      // The QC report page by page, the controls and the QC rows.
      Plain("qc.report.open", 1, ReportOpenCommand),
      Plain("qc.report.close", 1, ReportCloseCommand),
      PageCommand("qc.report.images.print", &QcReport::PrintArrayImagePage),
      PageCommand("qc.report.cplate.print", &QcReport::PrintControlPlatePage),
      PageCommand("qc.report.subarrays.print", &QcReport::PrintStatisticsPages),
      PageCommand("qc.report.graphs.print", &QcReport::PrintGraphPage),
      PageCommand("qc.report.lmap.print", &QcReport::PrintLocationMapPage),
      Plain("qc.controls.get", 1, ControlsGetCommand),
      {"qc.get_calculate_save", "", [](const Args&) { return CalculateAnalysisQc() ? kOk : kError; }, 1},
  };
}

}  // namespace

Tcl_Interp* ScriptInterpreter() {
  if (!sharedInterpreter) {
    // Tcl expects this call before an interpreter is created, so the order of the two lines
    // matters.
    Tcl_FindExecutable(nullptr);
    sharedInterpreter = Tcl_CreateInterp();
  }
  return sharedInterpreter;
}

void DeleteScriptInterpreter() {
  if (sharedInterpreter) Tcl_DeleteInterp(sharedInterpreter);
  sharedInterpreter = nullptr;
}

// A null interp means the shared one, created if need be. Clearing the stored list first lets the
// registration be repeated without doubling the entries.
void RegisterScriptCommands(Tcl_Interp* interp) {
  if (!interp) interp = ScriptInterpreter();
  if (!interp) return;
  ClearScriptCommands();
  for (ScriptCommand& command : AllCommands()) AddScriptCommand(std::move(command));
  // A second loop, because Tcl gets the address of each stored entry and adding more entries could
  // move those already stored. For the same reason the list must stay unchanged as long as an
  // interpreter can still call these commands.
  for (const ScriptCommand& command : ScriptCommands())
    Tcl_CreateCommand(interp, command.name.c_str(), Bridge, const_cast<ScriptCommand*>(&command), nullptr);
}

// One string for the whole program. Bridge clears it around each run, so a handler that itself ran
// another of these commands would lose the text it had answered so far.
std::string& ScriptResult() {
  static std::string result;
  return result;
}

// Shared by analysis.data.load and qc.controls.get, so it holds what the later of the two left.
ScriptControls& LocatedControls() {
  static ScriptControls located;
  return located;
}

std::string& ElementPixelFile() {
  static std::string name = ".\\elements.txt";
  return name;
}

namespace {

// Division rounding toward minus infinity.
long FloorDiv(long a, long b) {
  const long q = a / b;
  // C++ division drops the fraction toward zero, so -5 / 2 gives -2; with a remainder and
  // different signs one is taken off, giving -3. An exact -4 / 2 stays -2.
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Averages count samples, repeating the last one past the end: with limit 10, a box of four from 8
// averages samples 8, 9, 9 and 9. count must be positive, and the mean is rounded down.
long Mean(const std::uint16_t* p, int from, int count, int limit, int step) {
  long sum = 0;
  for (int k = 0; k < count; ++k) sum += p[static_cast<std::ptrdiff_t>(std::min(from + k, limit - 1)) * step];
  return sum / count;
}

// One axis: n source samples (step apart) into m outputs.
void ResampleLine(const std::uint16_t* in, int n, int step, std::uint16_t* out, int m, int outStep, bool smooth,
                  bool secondBoxOverlaps) {
  // Source samples per output sample, in units of 1/1024; k is its whole part, but at least 1, and
  // serves as the box size for averaging. 2500 samples into 1000 give s = 2560 and k = 2;
  // enlarging gives k = 1.
  const long s = static_cast<long>(n) * 1024 / m;
  const int k = s >= 1024 ? static_cast<int>(s / 1024) : 1;
  for (int i = 0; i < m; ++i) {
    const long a = static_cast<long>(i) * s;
    // base is the start of the box of k samples that holds the source position, and fraction tells
    // how far into that box it lies. With s = 2560, k = 2 and i = 3, a is 7680, or position 7.5:
    // base is 6 and fraction 768, three quarters of the box.
    const int base = static_cast<int>(k * ((a / 1024) / k));
    const long fraction = (a / k) % 1024;
    long v;
    const int first = std::min(base, n - 1);
    if (!smooth) {
      v = in[static_cast<std::ptrdiff_t>(first) * step];
    } else if (k == 1) {
      const long x = in[static_cast<std::ptrdiff_t>(first) * step];
      const long y = in[static_cast<std::ptrdiff_t>(std::min(base + 1, n - 1)) * step];
      // Rounding down treats falling values like rising ones: from 10 to 7 at fraction 512 the
      // change is -1.5, taken as -2, giving 8. As fraction stays below 1024, the result lies
      // between the two samples and fits 16 bits.
      v = x + FloorDiv((y - x) * fraction, 1024);
    } else {
      const long x = Mean(in, first, k, n, step);
      // The second box normally follows the first: with k = 2 and base 6, samples 6 and 7 are
      // blended with 8 and 9. With secondBoxOverlaps it starts one sample earlier, at 7 and 8;
      // ResampleRegion asks for that in the vertical pass only.
      const long y = Mean(in, base + (secondBoxOverlaps ? k - 1 : k), k, n, step);
      v = x + FloorDiv((y - x) * fraction, 1024);
    }
    out[static_cast<std::ptrdiff_t>(i) * outStep] = static_cast<std::uint16_t>(v);
  }
}

}  // namespace

// Resamples in two passes, rows first and then columns, into out as width x height values stored
// row by row. An empty source leaves out filled with zeros; width and height must not be negative,
// as out is sized before they are checked.
void ResampleRegion(const FrameRegion& source, int width, int height, bool smooth, std::vector<std::uint16_t>& out) {
  const int w = source.width, h = source.height;
  out.assign(static_cast<std::size_t>(width) * height, 0);
  if (w <= 0 || h <= 0 || width <= 0 || height <= 0) return;
  // A shortcut with the same outcome as the two passes: at equal size the step is exactly 1024, so
  // each position falls on a sample with fraction 0.
  if (w == width && h == height) {
    for (int y = 0; y < h; ++y) std::copy_n(source.Row(y), w, out.data() + static_cast<std::size_t>(y) * w);
    return;
  }
  // Holds the source's height but already the new width, so the column pass steps through it by
  // width, as it does through out.
  std::vector<std::uint16_t> across(static_cast<std::size_t>(h) * width);
  for (int y = 0; y < h; ++y)
    ResampleLine(source.Row(y), w, 1, across.data() + static_cast<std::size_t>(y) * width, width, 1, smooth, false);
  for (int x = 0; x < width; ++x) ResampleLine(across.data() + x, h, width, out.data() + x, height, width, smooth, true);
}

// Divides the range of the logarithm from 1 to 65535 into 99 equal steps: 2 falls in bin 6 and
// 1000 in bin 61. Zero has no logarithm and is put in bin 0, and the clamp keeps the result within
// the 100 counts.
int LogHistogramBin(std::uint16_t value) {
  if (value == 0) return 0;
  const int bin = static_cast<int>(std::log(static_cast<double>(value)) / (std::log(65535.0) / 99));
  return std::clamp(bin, 0, 99);
}

// The inverse of LogHistogramBin, so both must use the same constants. The edge is cut to a whole
// number: bin 61 gives 928, and bins 0 to 6 all give 1 before bin 7 gives 2.
unsigned LogHistogramEdge(int i) {
  return static_cast<unsigned>(std::exp(i * std::log(65535.0) / 99));
}

}  // namespace duroviv
