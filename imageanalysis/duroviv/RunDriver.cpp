/*
 * Runs one analysis of the loaded slide and builds the element records it fills. StartAnalysis
 * marks the analysis busy and passes control to RunAnalysis or to a numbered segmentation set.
 * RunAnalysis sizes the work image, offers the run to the remote queue, then filters the
 * recordings, builds their composite and goes on to preprocessing, localisation and
 * quantification. A layout comes from a file or is synthesised, and both ways replace
 * spotline::elements and the analysis elements together so that their indices match. The geometry,
 * the images and the settings are shared state reached through accessor functions, so the order of
 * calls matters.
 */
#include "imageanalysis/duroviv/RunDriver.h"

#include <QApplication>
#include <algorithm>
#include <cstring>

#include "analysislib/Spotline.h"
#include "common/Shared.h"
#include "imageanalysis/duroviv/Analysis.h"
#include "imageanalysis/duroviv/Document.h"
#include "imageanalysis/duroviv/Localise.h"
#include "imageanalysis/duroviv/Messages.h"
#include "imageanalysis/duroviv/Progress.h"
#include "imageanalysis/duroviv/RemoteQueue.h"
#include "imageanalysis/duroviv/Scans.h"
#include "imageanalysis/duroviv/Segmentation.h"
#include "platform/core/FileDialog.h"
#include "platform/core/Paths.h"

namespace duroviv {

namespace {

// The error_code overload makes is_directory report a failure as false instead of throwing, so a
// folder that cannot be examined counts as absent.
bool FolderReadable(const std::string& folder) {
  std::error_code ec;
  const auto p = platform::FindPathNoCase(platform::MapPath(folder));
  return p && std::filesystem::is_directory(*p, ec);
}

}  // namespace

std::string AnalysisBasePath() {
  const SlideDocument& doc = Document();
  const std::string folder = doc.rootFolder + "Analysis\\";
  if (Modes().standAlone && !FolderReadable(folder)) return doc.rootFolder + doc.slideName;
  return folder + doc.slideName;
}

std::string PixFilePath() {
  const SlideDocument& doc = Document();
  return doc.rootFolder + "Fab/" + doc.batchName + ".pix";
}

void FillElementIndices(const Geometry& g, std::vector<ElementMeasurement>& elements) {
  // A count of zero is raised to 1 because both values serve as divisors below.
  const int cols = std::max(g.NumElmHorz, 1), rows = std::max(g.NumElmVert, 1);
  for (std::size_t k = 0; k < elements.size(); ++k) {
    const int i = static_cast<int>(k);
    // Subarrays follow one another, and within a subarray the columns run fastest. With 4 rows and
    // 5 columns, record 27 gets subarray 27/20 = 1, row 27/5 % 4 = 1 and column 27 % 5 = 2.
    elements[k].subarray = i / (rows * cols);
    elements[k].row = i / cols % rows;
    elements[k].column = i % cols;
  }
}

int LoadSlideLayout(const std::string& path) {
  SlideDocument& doc = Document();
  int spacing = 0;
  const std::string file = FindFile(path);
  // When the file is not found, the resolved path is passed on, so the reader itself reports the
  // failure through a non-zero status.
  const int status =
      spotline::ReadPixFile_2(file.empty() ? platform::ResolvePath(path).string() : file, spotline::elements, spacing);
  if (status != 0) {
    ShowMessage("Can not read pix file");
    return 0;
  }
  // Without a positive scan resolution 10 is used, which also keeps the division below valid. The
  // quotient is truncated: a spacing of 195 at resolution 10 gives 19.
  const double resolution = doc.scan.resolution > 0 ? doc.scan.resolution : 10.0;
  SetDefaultGeometry(doc.grid.geometry, static_cast<int>(spacing / resolution));
  // Comes after the geometry is set, because the records are numbered from the geometry's rows and
  // columns.
  AdoptSlideLayout();
  return 1;
}

void AdoptSlideLayout() {
  auto& elements = Analysis().elements;
  // Replacing the whole vector discards the measurements of an earlier run along with the old
  // layout.
  elements.assign(spotline::elements.size(), ElementMeasurement());
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const spotline::SLayoutPosition& p = spotline::elements[i];
    ElementMeasurement& e = elements[i];
    e.position = p.Pixel;
    e.plateIndex = p.PlateIndex;
    // Cuts a longer plate name to the size of the array and still terminates it.
    std::snprintf(e.plateId, sizeof e.plateId, "%s", p.PlateID);
    e.sample = p.Sample;
    e.plateRow = p.PlateRow;
    e.plateColumn = p.PlateCol;
    e.elementIndex = p.Location;
    e.layoutStatus = p.State;
  }
  FillElementIndices(Document().grid.geometry, elements);
}

void SynthesiseLayout() {
  SlideDocument& doc = Document();
  Geometry& g = doc.grid.geometry;
  if (!GeometryUsable()) {
    const Geometry d = DefaultGeometry();
    // Only the four counts come from the default geometry here; SetDefaultGeometry then works on
    // the geometry that holds them.
    g.NumAryHorz = d.NumAryHorz, g.NumAryVert = d.NumAryVert;
    g.NumElmHorz = d.NumElmHorz, g.NumElmVert = d.NumElmVert;
    SetDefaultGeometry(g);
  }
  const int n = std::max(g.NumAryHorz * g.NumAryVert * g.NumElmHorz * g.NumElmVert, 0);
  spotline::elements.assign(n, spotline::SLayoutElement());
  spotline::elements.LocationMap.resize(n);
  auto& elements = Analysis().elements;
  elements.assign(n, ElementMeasurement());
  for (int i = 0; i < n; ++i) {
    // Positions and locations count from 1 while LocationMap holds indices from 0, so location 1
    // belongs to record 0.
    spotline::elements[i].Pixel = spotline::elements[i].Location = i + 1;
    spotline::elements.LocationMap[i] = i;
    elements[i].position = elements[i].elementIndex = i + 1;
  }
  FillElementIndices(g, elements);
}

int OpenLayoutFile() {
  if (!Modes().standAlone && !Modes().developer) return 0;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::Open;
  request.title = "Open";
  request.defaultExtension = ".pix";
  request.fileName = ReadUserSetting("PIXFILE_OPEN_FILENAME", "");
  request.initialFolder = ReadUserSetting("PIXFILE_OPEN_DIR", ".");
  request.filter = "Pix file(*.pix)|*.pix||";
  request.flags = platform::OFN_HIDEREADONLY;
  std::string path;
  if (!platform::ShowFileDialog(request, &path)) {
    // Cancelling still replaces the layout, so the records match the current geometry and do not
    // stay from an earlier slide.
    SynthesiseLayout();
    return 2;
  }
  // Either separator ends the folder, which keeps it: "D:\lab\b7.pix" is split into "D:\lab\" and
  // "b7.pix", and the batch name becomes "b7".
  const auto at = path.find_last_of("\\/");
  const std::string file = at == std::string::npos ? path : path.substr(at + 1);
  WriteUserSetting("PIXFILE_OPEN_DIR", at == std::string::npos ? std::string() : path.substr(0, at + 1));
  WriteUserSetting("PIXFILE_OPEN_FILENAME", file);
  const auto dot = file.find_last_of('.');
  // The batch name changes before the layout is read and keeps the new value when reading fails.
  Document().batchName = dot == std::string::npos ? file : file.substr(0, dot);
  return LoadSlideLayout(path) ? 1 : 2;
}

bool GeometryUsable() {
  const Geometry& g = Document().grid.geometry;
  return g.plateColumns >= 1 && g.plateColumns <= 100 && g.plateRows >= 1 && g.plateRows <= 100 && g.NumAryHorz >= 1 &&
         g.NumAryVert >= 1 && g.NumElmHorz >= 1 && g.NumElmHorz <= 250 && g.NumElmVert >= 1 && g.NumElmVert <= 250 &&
         (g.Border == 0 || g.Border == 1);
}

bool GridsComplete() {
  if (!GeometryUsable()) return false;
  const GridRecord& r = Document().grid;
  // More grids than subarrays are accepted, but the surplus boxes must pass the corner test below
  // as well.
  if (static_cast<int>(r.grids.size()) < r.geometry.Subarrays()) return false;
  for (const GridBox& b : r.grids)
    for (double v : {b.left, b.top, b.right, b.bottom})
      if (v < 0 || v > kMaxImageSide) return false;
  return true;
}

void GridPitch(const GridBox& box, const Geometry& g, double& px, double& py) {
  // A border of 1 adds one line of positions on both sides, hence twice the border.
  const int columns = g.NumElmHorz + 2 * g.Border, rows = g.NumElmVert + 2 * g.Border;
  // The box edges run through the outermost centres, so n columns have n - 1 gaps. Ten elements
  // with a border of 1 make 12 columns, and a box from 100 to 210 gives a pitch of 110/11 = 10. A
  // single column has no gap and gets pitch 0.
  px = columns > 1 ? (box.right - box.left) / (columns - 1) : 0;
  py = rows > 1 ? (box.bottom - box.top) / (rows - 1) : 0;
}

void GridPositions(const GridBox& box, const Geometry& g, std::vector<double>& xs, std::vector<double>& ys) {
  double px, py;
  GridPitch(box, g, px, py);
  // Negative counts become 0, since resize would take them as huge unsigned sizes.
  const int columns = std::max(g.NumElmHorz + 2 * g.Border, 0), rows = std::max(g.NumElmVert + 2 * g.Border, 0);
  xs.resize(columns);
  ys.resize(rows);
  for (int i = 0; i < columns; ++i) xs[i] = box.left + i * px;
  for (int j = 0; j < rows; ++j) ys[j] = box.top + j * py;
}

int ElementCount() {
  const Geometry& g = Document().grid.geometry;
  if (!GeometryUsable() || !Settings().PerformAnalysis) return 0;
  return g.NumAryHorz * g.NumAryVert * g.NumElmHorz * g.NumElmVert;
}

int ImageProcessingBudget(int h) {
  const AnalysisSettings& s = Settings();
  // The unit is image rows, and levelling counts double. With h = 1000, the median filter and
  // levelling together give 3000.
  return (s.MedianFilter ? h : 0) + (s.GaussianSmoothing ? h : 0) + (s.BackgroundLeveling ? 2 * h : 0);
}

int ElementDetectionBudget(int h) {
  // Two heights are always included, so after the halving the budget is at least h. Halo removal
  // and automatic cutoff at h = 1000 give (1000 + 2000 + 2000)/2 = 2500.
  const AnalysisSettings& s = Settings();
  return ((s.HaloRemoval ? h : 0) + (s.SpeckleRemoval ? h : 0) + (s.AutoCutoff ? 2 * h : 0) +
          (s.MajorityFilter ? h : 0) + (s.BinaryOpening ? 2 * h : 0) + 2 * h) /
         2;
}

int BackgroundBudget(int blobs, int elements) {
  return 4 * blobs + (Settings().PerformAnalysis && GeometryUsable() ? 2 * elements : 0);
}

void ClampRecording(Image16& recording) {
  Image16& work = WorkImage();
  // The second pass brings the result back into the recording. The work image is overwritten on
  // the way and must already have the recording's size.
  SpikeFilter(recording, work);
  SpikeFilter(work, recording);
}

void CompositeMaximum(const Image16& a, const Image16& b, Image16& out) {
  const int w = a.Width();
  // A band writes only its own rows of the output, so bands do not depend on one another. The
  // second image and the output must be at least as large as the first.
  ForRowBands(a.Height(), 64, [&](int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const std::uint16_t* pa = a.Row(y);
      const std::uint16_t* pb = b.Row(y);
      std::uint16_t* po = out.Row(y);
      for (int x = 0; x < w; ++x) po[x] = std::max(pa[x], pb[x]);
    }
  });
}

void ShowCompositeToDeveloper() {
  if (!Modes().developer || Settings().ShowResult == 0) return;
  ShowInPane(1, &AuxImage());
  RefreshPanes();
}

// Kept when the work image has the recordings' size already.
bool SizeWorkImage() {
  const int w = Channel1Image().Width(), h = Channel1Image().Height();
  Image16& work = WorkImage();
  Image16& aux = AuxImage();
  // Matching sizes are not enough: the auxiliary image must also still start at row h of this very
  // buffer.
  if (!(work.Width() == w && work.Height() == h && work.OwnsPixels() && aux.Pixels() == work.Row(h))) {
    // Detached first, so that the auxiliary image does not point into a buffer that the allocation
    // replaces.
    aux.Detach();
    if (!work.AllocateDouble(w, h)) {
      ShowMessage("%s: could not allocate memory.", "Create Images");
      return false;
    }
    // Row h lies just past the work image's own rows but inside the doubled buffer, where the
    // second half begins.
    aux.Attach(work.Row(h), w, h);
  }
  BindImageFrames();
  return true;
}

int RemoteRequest() {
  RunConfiguration& config = RunConfig();
  if (!config.remote || config.remoteGroup.empty() || !RemoteSwitch()) return -1;
  // The grids are written before the request is queued. If they cannot be saved, nothing is queued
  // and the run goes on locally.
  if (!SaveGrids(AnalysisBasePath() + ".grd", Document().grid)) return -1;
  const int queued = QueueAnalysisRequest(RunDb().dataSource, config.remoteGroup, config.commandLine,
                                          RunDb().databaseName, Document().slideName);
  if (queued == 1 || queued == 2) {
    // The shared library's information box, captioned with the product's name.
    if (!Modes().unattended)
      shared::Info(queued == 1 ? "Analysis request has been queued for processing"
                               : "Analysis request has been queued before");
    return 1;
  }
  if (!Modes().unattended) shared::Info("Unable to create Analysis request. Contact tech support");
  RunLog("Unable to create Analysis request. Contact tech support");
  return 0;
}

int RunAnalysis() {
  try {
    SlideDocument& doc = Document();
    SlideAnalysis& a = Analysis();
    RunConfiguration& config = RunConfig();
    if (!Channel1Image().IsValid() || !Channel2Image().IsValid() || Channel1Image().PixelCount() == 0) return 0;
    if (!SizeWorkImage()) return 0;
    // Clears the flag in the shared run configuration, so it stays off after this run too.
    if (ReadUserSetting("QUEUE", "1") == "0") config.remote = false;
    // Translates the hand-over: 1 becomes run result 2, 0 stays 0, and -1 falls through to the
    // local pipeline.
    if (const int queued = RemoteRequest(); queued >= 0) return queued ? 2 : 0;
    if (!GridsComplete()) {
      RunLog("The grids are missing or the geometry is not usable.");
      return 0;
    }
    SortGrids(doc.grid.grids);
    a.analysed = false;
    // From here on the recordings themselves are changed, which is why the queue and grid checks
    // come first.
    ClampRecording(Channel1Image());
    ClampRecording(Channel2Image());
    if (View().refresh) View().refresh();
    ShowStep(Channel1Image(), "Halvik Cross Talk correction", "Channel 1");
    // Needs the clamped recordings, and the auxiliary image that SizeWorkImage placed.
    CompositeMaximum(Channel1Image(), Channel2Image(), AuxImage());
    ShowCompositeToDeveloper();
    ProgressDialog& bar = ProgressDialog::Instance();
    bar.OpenProgress(kStageCount);
    const int h = Channel1Image().Height();
    bar.StartStage(kStagePictures[0], ImageProcessingBudget(h), 0);
    if (!Preprocess()) return 0;
    bar.EndStage(kStagePictures[0], kStageTimes[0]);
    bar.StartStage(kStagePictures[1], ElementDetectionBudget(h), 1);
    if (!Localise(0)) {
      bar.SetStageState(kStagePictures[1], kFailed);
      RunLog("No element was found on the slide.");
      return 0;
    }
    bar.EndStage(kStagePictures[1], kStageTimes[1]);
    if (View().refresh) View().refresh();
    // With PerformAnalysis off the run ends after localisation and returns 0, as it does when the
    // grids are no longer complete.
    if (GridsComplete() && Settings().PerformAnalysis) return AnalyzeKIV() == 1 ? 1 : 0;
    return 0;
  } catch (...) {
    ShowMessage("Execution interrupted !!! Error in Analysis()");
    return 0;
  }
}

int StartAnalysis() {
  SlideAnalysis& a = Analysis();
  a.busy = true;
  // Pending events are handled with the busy flag already set, so their handlers can see that a
  // run is under way.
  QApplication::processEvents();
  // The default -1 selects the standard pipeline. Text that is not a number becomes 0 through atoi
  // and therefore selects set 0.
  const int set = std::atoi(ReadUserValue("bn", "SegmentationSet", "-1").c_str());
  int result;
  if (set == -1)
    result = RunAnalysis();
  else
    result = RunNumberedSegmentationSet(set);
  ProgressDialog& bar = ProgressDialog::Instance();
  // RunAnalysis can return with the progress window still open, so it is dealt with here for
  // successful and failed runs alike.
  if (Modes().unattended)
    bar.CloseProgress();
  else
    bar.EnableClose();
  a.busy = false;
  return result;
}

}  // namespace duroviv
