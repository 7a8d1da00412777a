// The imaging dialog: one slide's scan step. The scanner programs are outside
// the system; all it relies on is the command line it hands them and the
// names of the two channel images they leave in the scan folder, whose TIFF
// headers then say with which settings the slide was scanned.
#include <QTableView>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "analysislib/Spotline.h"
#include "common/GlobalConnectionUse.h"
#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/Panelry.h"
#include "dialogs/panelry/core/Core.h"
#include "dialogs/panelry/core/Launching.h"
#include "dialogs/panelry/core/RecordHelpers.h"
#include "dialogs/panelry/scanning/ImageAnalysis.h"
#include "dialogs/panelry/scanning/Scanner.h"
#include "dialogs/panelry/slides/Slides.h"
#include "platform/core/Paths.h"
#include "platform/core/Process.h"
#include "platform/core/WaitCursor.h"

namespace panelry {
namespace {

using platform::ui::ControlKind;
using platform::ui::DialogTemplate;
using platform::ui::IDC_STATIC;
using records::Trimmed;

constexpr const char* kCaption = "Imaging";
// Placeholder for the PMT fields; ShowPMTs leaves it standing when the scan type is unknown and
// PMT editing is not allowed.
constexpr const char* kNotSet = "Not Set";
constexpr const char* kUnknown = "Unknown";
// Attributes are stored, listed and read back under this one state, and the issue key carries it
// too. Changing it in one place only would make the grid miss what a scan has just stored.
constexpr int kScanState = 7;
constexpr int kHelpContext = 89;
constexpr int kEndCode = 8;
constexpr int IDC_IMAGING_DROPDOWN = 1140;
// The two group ids are also the parent ids of the fields and buttons inside them, so the template
// nests its controls through these values.
constexpr int IDC_IMAGING_SCANNER_GROUP = 1141;
constexpr int IDC_IMAGING_PROCESS_GROUP = 1142;

// Template 166.
const DialogTemplate kImagingTemplate{
    kCaption,
    0,
    0,
    {{IDC_IMAGING_PANEL, ControlKind::Panel3D},
     {IDC_STATIC, ControlKind::Label, "KIV", 0, IDC_IMAGING_PANEL},
     {IDC_IMAGING_KIV, ControlKind::ReadOnlyEdit, "", 0, IDC_IMAGING_PANEL},
     {IDC_IMAGING_HYBTYPE_LABEL, ControlKind::Label, "Hybridization Type", 0, IDC_IMAGING_PANEL},
     {IDC_IMAGING_HYBTYPE, ControlKind::ReadOnlyEdit, "", 0, IDC_IMAGING_PANEL},
     {IDC_IMAGING_SCANNER_GROUP, ControlKind::GroupBox, " Scanner Information", 0, IDC_IMAGING_PANEL},
     {IDC_STATIC, ControlKind::Label, "Scanner Software", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_SOFTWARE, ControlKind::ReadOnlyEdit, "", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_STATIC, ControlKind::Label, "Scanner Name", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_SCANNERNAME, ControlKind::ReadOnlyEdit, "", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_STATIC, ControlKind::Label, "PMT Calibration Date", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_CALDATE, ControlKind::ReadOnlyEdit, "", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_STATIC, ControlKind::Label, "Scan Type", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_SCANTYPE, ControlKind::ReadOnlyEdit, "", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_STATIC, ControlKind::Label, "Technician (from user logon)", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_TECHNICIAN, ControlKind::ReadOnlyEdit, "", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_STATIC, ControlKind::Label, "PMT1 (Cy3)", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_PMT1, ControlKind::Edit, "", platform::ui::ReadOnly, IDC_IMAGING_SCANNER_GROUP},
     {IDC_STATIC, ControlKind::Label, "PMT2 (Cy5)", 0, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_PMT2, ControlKind::Edit, "", platform::ui::ReadOnly, IDC_IMAGING_SCANNER_GROUP},
     {IDC_IMAGING_PROCESS_GROUP, ControlKind::GroupBox, "Process KIV", 0, IDC_IMAGING_PANEL},
     {IDC_IMAGING_SCAN, ControlKind::PushButton, "&Scan...", 0, IDC_IMAGING_PROCESS_GROUP},
     {IDC_IMAGING_ANALYZE, ControlKind::PushButton, "A&nalyze...", 0, IDC_IMAGING_PROCESS_GROUP},
     {IDC_IMAGING_STATUS, ControlKind::ReadOnlyEdit, "", platform::ui::AlignCenter, IDC_IMAGING_PROCESS_GROUP},
     {IDC_STATIC, ControlKind::Label, "Image Information", 0, IDC_IMAGING_PANEL},
     {IDC_IMAGING_GRID, ControlKind::Custom, "Image Information", 0, IDC_IMAGING_PANEL, {}, "SSDataWidgets.SSDBGrid"},
     {IDC_IMAGING_DROPDOWN,
      ControlKind::Custom,
      "",
      platform::ui::Hidden,
      IDC_IMAGING_PANEL,
      {},
      "SSDataWidgets.SSDBDropDown"},
     {IDC_IMAGING_PENDING, ControlKind::CheckBox, "", platform::ui::Disabled, IDC_IMAGING_PANEL},
     {IDC_IMAGING_PENDING_LABEL, ControlKind::Label, "Issue Pending", platform::ui::Disabled, IDC_IMAGING_PANEL},
     {IDC_IMAGING_ISSUES, ControlKind::PushButton, "Issue &Tracking...", 0, IDC_IMAGING_PANEL},
     {platform::IDCANCEL, ControlKind::PushButton, "&Close", 0, IDC_IMAGING_PANEL}}};

// A command-line value that must stay one argument: quoted by the platform's
// rules only when it holds a blank, so that the usual texts stay as written.
std::string OneArgument(const std::string& value, bool program) {
  // A quote character forces quoting as well as a blank or tab, because it would otherwise change
  // how the command line is split.
  if (value.find_first_of(" \t\"") == std::string::npos) return value;
  // The program name and the later arguments go through JoinCommandLine in different positions.
  // For an argument, a dummy program "x" is put in front and the two characters "x " are cut off
  // again, which leaves just the quoted value.
  return program ? platform::JoinCommandLine({value}) : platform::JoinCommandLine({"x", value}).substr(2);
}

// Gets the time through the error_code overload, so a missing or unreadable file gives false
// instead of an exception. The time is meaningful only when the result is true.
bool LastWriteTime(const std::string& path, std::filesystem::file_time_type& time) {
  std::error_code ec;
  time = std::filesystem::last_write_time(platform::ResolvePath(path), ec);
  return !ec;
}

// One scan attribute of the slide; false when it was not stored.
bool Store(const std::string& slideId, const std::string& customerId, const char* attribute, const std::string& value) {
  // The slide ID travels through the dialog as text and is turned into a number only here; a
  // result of 0 from SetAttributeValue counts as failure.
  return ledgerin::SetAttributeValue(std::strtol(slideId.c_str(), nullptr, 10), customerId, processing::kSlide,
                                     kScanState, attribute, value) != 0;
}

// The scanner's header texts of one channel image, read with the TIFF
// reader; false when the image does not open as a TIFF file.
struct ChannelHeader {
  std::string pmt, laserPower, wavelength, temperature, serialNumber;
};
// The header is filled only when both opening and header reading return 1; otherwise the caller's
// strings stay as they were. The values are copied out before UnInitialize, which runs on success
// and failure alike.
bool ReadChannelHeader(const std::string& path, ChannelHeader& header) {
  spotline::CTiffInterface tiff;
  const bool read = tiff.Initialize(platform::ResolvePath(path).string()) == 1 && tiff.ReadTiffHeader() == 1;
  if (read) {
    header.pmt = tiff.PMT;
    header.laserPower = tiff.LaserPower;
    // The scanner writes the wavelength as the description's text before its
    // bracket and the serial number in the Model's brackets.
    header.wavelength = Trimmed(tiff.Description);
    header.temperature = tiff.Temperature;
    header.serialNumber = Trimmed(tiff.Model);
  }
  tiff.UnInitialize();
  return read;
}

}  // namespace

// A scanner that did not initialize gives "Error" whatever its kind; the kind is looked at only
// after that. An initialized scanner of a kind outside 1 to 4 shows as none detected.
std::string ScannerKindName(int kind, bool initialized) {
  if (!initialized) return "Error";
  switch (kind) {
    case 1:
      return "GenePix Ver. 1";
    case 2:
      return "GenePix Ver. 2";
    case 3:
      return "GenePix Ver. 3";
    case 4:
      return "Brontel Scanner";
    default:
      return "<None Detected>";
  }
}

// Builds the text for the scanner program. Kinds 1 and 4 get only folder and barcode, so the PMT
// values are ignored for them. Kind 2 gets program and options, and the remaining kinds get
// options alone, with a leading blank, because Scan hands the program name over separately.
std::string ScanCommandLine(int kind, const std::string& program, const std::string& folder, const std::string& barcode,
                            const std::string& pmtCy3, const std::string& pmtCy5) {
  if (kind == 1 || kind == 4)
    return OneArgument(program, true) + " -path " + OneArgument(folder, false) + " -kivid " + barcode;
  // The switches number the dyes the other way round from the dialog: /PMT1 takes the Cy5 value
  // and /PMT2 the Cy3 value. With folder D:\scan\, barcode 123, Cy3 500 and Cy5 600 this gives
  // /PMT1=600 /PMT2=500 /Path:"D:\scan\123_". The trailing underscore is the stem that
  // ScanImagePath expects in front of the channel digit.
  const std::string options =
      " /Quorvane /Autosave /PMT1=" + pmtCy5 + " /PMT2=" + pmtCy3 + " /Path:\"" + folder + barcode + "_\"";
  return kind == 2 ? OneArgument(program, true) + options : options;
}

// Must agree with the file names the scanner leaves behind. For folder D:\scan\, barcode 123 and
// channel 1, kind 4 gives D:\scan\123.1 and the other kinds give D:\scan\123_1.tif. The folder is
// joined without adding a separator, so it has to end in one.
std::string ScanImagePath(int kind, const std::string& folder, const std::string& barcode, int channel) {
  const std::string digit = std::to_string(channel);
  return kind == 4 ? folder + barcode + "." + digit : folder + barcode + "_" + digit + ".tif";
}

// An empty result means both values were accepted. Both are checked before deciding, so that one
// message can report on the two fields together.
std::string PmtRefusal(const std::string& pmtCy3, const std::string& pmtCy5) {
  std::string first, second;
  const bool ok1 = ValidatePMTValue(pmtCy3, first);
  const bool ok2 = ValidatePMTValue(pmtCy5, second);
  if (ok1 && ok2) return {};
  return "ERROR:\nPMT1: " + first + "\nPMT2: " + second + "\n";
}

// The scanner is kept by reference, so the caller's object must outlive the dialog. Apart from
// wiring the buttons, the constructor fetches the slide's tag, from which OnInitDialog later
// decides whether the slide is locked. With an invalid ID or no database connection it returns
// early and the tag is not loaded.
CImaging::CImaging(const std::string& slideId, const std::string& barcode, const std::string& batchId,
                   const std::string& batchBarcode, CScannerInfo& scanner, QWidget* parent)
    : Dialog(kImagingTemplate, parent),
      slideId_(slideId),
      barcode_(barcode),
      batchId_(batchId),
      batchBarcode_(batchBarcode),
      scanner_(scanner) {
  OnCommand(IDC_IMAGING_SCAN, [this] { Scan(); });
  OnCommand(IDC_IMAGING_ANALYZE, [this] { Analyze(); });
  OnCommand(IDC_IMAGING_ISSUES, [this] { IssueTracking(); });
  SetHelpContext(kHelpContext, &HelpFile);
  // Only a non-zero number reaches the statement.
  if (!records::IsIdNumber(slideId_, false)) return;
  // The slide ID is pasted into the statement as text, which is why the number check above has to
  // come first. A failed query is reported while the connection is still open, since the message
  // is read from it, and the connection is then closed on both paths.
  shared::CDatabase db;
  if (!shared::OpenDb(db, Config().connect)) return;
  std::string tag;
  if (!QueryScalarString(
          db, shared::FormatSQL("SELECT Tag FROM &1.tblKIV WHERE NumericID = " + Trimmed(slideId_), Config().database),
          tag))
    shared::Error("Database Error: " + db.LastException().m_strError);
  slideTag_ = Trimmed(tag);
  shared::CloseDb(db);
}

// Depends on OnInitDialog having filled productionRecord_ and customerId_. The barcode is taken
// from that record and not from barcode_, and OnInitDialog does not assign it itself, so
// GetObjectInfo must have run on the record before.
processing::SIssueObject CImaging::IssueKey() const {
  processing::SIssueObject key;
  key.Type = processing::kSlide;
  key.NumericID = productionRecord_.NumericID;
  key.CurState = kScanState;
  key.TypeName = "KIV";
  key.CustomerID = customerId_;
  key.Barcode = productionRecord_.Barcode;
  return key;
}

// The check box is disabled in the template and serves only as an indicator; the label is enabled
// or greyed along with it. Called at start and again after the issue dialog, which may have
// changed the hold state.
void CImaging::ShowOnHold() {
  const processing::SIssueObject key = IssueKey();
  const bool onHold = processing::IsObjectOnHold(&key);
  CheckItem(IDC_IMAGING_PENDING, onHold ? 1 : 0);
  EnableItem(IDC_IMAGING_PENDING_LABEL, onHold);
}

// The order matters: the production record is filled before the lookups that take it, privileges
// are read before the fields that depend on them, and the scanner is initialized before its kind
// or scan types are asked for. The button states come last because they need the write access, the
// lock and the scanner result.
bool CImaging::OnInitDialog() {
  Dialog::OnInitDialog();
  platform::WaitCursor wait;
  const Configuration& config = Config();
  SetItemText(IDC_IMAGING_KIV, barcode_);
  customerId_ = config.customerId;
  database_ = config.database;
  productionRecord_.Type = processing::kSlide;
  productionRecord_.NumericID = static_cast<std::int32_t>(std::strtol(slideId_.c_str(), nullptr, 10));
  productionRecord_.CurState = kScanState;
  productionRecord_.CustomerID = customerId_;
  productionRecord_.DatabaseName = database_;

  bool brontel = false;
  {
    // The block limits the shared connection to the two privilege checks, so it is released before
    // the rest of the dialog is set up.
    ledgerin::GlobalConnectionUse global;
    writeAccess_ = ledgerin::VerifyPrivilege(config.userId, "Write Access") == 1;
    brontel = ledgerin::VerifyPrivilege(config.userId, "Brontel") == 1;
  }
  if (!brontel) {
    ShowItem(IDC_IMAGING_HYBTYPE_LABEL, false);
    ShowItem(IDC_IMAGING_HYBTYPE, false);
  }

  // Issue tracking needs the record's details, so the button is enabled and the hold state shown
  // only when the lookup succeeds.
  if (processing::GetObjectInfo(config.connect.c_str(), productionRecord_) == 1) {
    EnableItem(IDC_IMAGING_ISSUES, true);
    ShowOnHold();
  } else {
    EnableItem(IDC_IMAGING_ISSUES, false);
  }

  auto* grid = ItemAs<hostrel::CSSDBGrid>(IDC_IMAGING_GRID);
  auto* dropDown = ItemAs<hostrel::CSSDBDropDown>(IDC_IMAGING_DROPDOWN);
  if (grid && dropDown) {
    // The grid is prepared first, then given the list of attributes for this state, then the
    // values stored for the slide. RecordScanAttributes later repeats only the last step.
    processing::InitAttributeGrid(*grid, *dropDown);
    processing::GetAttributeList(config.connect.c_str(), productionRecord_, kScanState, *grid, 0, 0);
    processing::GetAttributes(config.connect.c_str(), productionRecord_, kScanState, *grid, 0);
  }

  scanner_.Initialize(config.connect, customerId_, slideId_);

  SetItemText(IDC_IMAGING_HYBTYPE, "");
  SetItemText(IDC_IMAGING_SOFTWARE, ScannerKindName(scanner_.ScannerKind(), scanner_.Initialized()));
  scanTypeUnknown_ = false;
  // With exactly one scan type and no "Brontel" privilege there is nothing to choose, so that type
  // is used and the hybridization type stays blank. Otherwise the type is derived from the
  // hybridization type, and a failure of either lookup marks it as unknown. ShowPMTs and
  // ScanCommand act on that flag, not on the displayed text.
  if (scanner_.ScanTypes().size() == 1 && !brontel) {
    scanType_ = scanner_.ScanTypes().front();
  } else {
    int hybTypeId = 0, scanTypeId = 0;
    std::string hybType;
    const bool hyb = scanner_.GetHybType(hybTypeId, hybType);
    SetItemText(IDC_IMAGING_HYBTYPE, hyb ? hybType : kUnknown);
    if (!hyb || !scanner_.GetScanTypeForHybType(hybTypeId, scanTypeId, scanType_)) {
      scanType_ = kUnknown;
      scanTypeUnknown_ = true;
    }
  }
  SetItemText(IDC_IMAGING_SCANTYPE, scanType_);
  const int kind = scanner_.ScannerKind();
  // Decides whether the technician, PMT, calibration and name fields are filled, and later whether
  // Scan can be enabled. An initialized scanner of kind 0 does not count as found.
  const bool found = scanner_.Initialized() && kind > 0;
  if (found) {
    std::string login, fullName, userBarcode;
    ledgerin::GetLoginName(login, fullName, userBarcode);
    const std::string name = Trimmed(fullName);
    SetItemText(IDC_IMAGING_TECHNICIAN, name.empty() ? login : login + " (" + name + ")");
    ShowPMTs(scanType_);
    SetItemText(IDC_IMAGING_CALDATE, scanner_.CalibrationDate(false));
    SetItemText(IDC_IMAGING_SCANNERNAME, scanner_.ScannerName());
  }

  lockedTag_ = IsUserObjectId(slideTag_);
  if (grid) {
    grid->setEnabled(true);
    // The grid stays enabled so that it can be used for viewing, while cell editing is switched
    // off.
    grid->Table()->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
  // Without write access, or with a tag that IsUserObjectId recognizes, the slide can only be
  // viewed. Analyze passes the same condition on as its read-only argument, so the two tests must
  // be kept alike.
  if (!writeAccess_ || lockedTag_) {
    SetItemText(IDC_IMAGING_ANALYZE, "View Image");
    EnableItem(IDC_IMAGING_SCAN, false);
  } else {
    EnableItem(IDC_IMAGING_SCAN, found);
  }
  return true;
}

// A known scan type supplies its own PMTs, even where editing is allowed. Custom PMTs are used
// only for an unknown type on a machine that allows editing; the remaining case shows "Not Set".
// Must run after scanTypeUnknown_ has been decided.
void CImaging::ShowPMTs(const std::string& scanType) {
  // A machine without the setting allows editing.
  pmtEditing_ = scanner_.AllowPMTEditing(-1) != 0;
  std::string pmt1 = kNotSet, pmt2 = kNotSet;
  if (!scanTypeUnknown_) {
    scanner_.LoadScanTypePMTs(scanType);
    pmt1 = scanner_.PMT1();
    pmt2 = scanner_.PMT2();
  } else if (pmtEditing_) {
    pmt1 = scanner_.CustomPMT(1);
    pmt2 = scanner_.CustomPMT(2);
  }
  SetItemText(IDC_IMAGING_PMT1, pmt1);
  SetItemText(IDC_IMAGING_PMT2, pmt2);
  SetItemReadOnly(IDC_IMAGING_PMT1, !pmtEditing_);
  SetItemReadOnly(IDC_IMAGING_PMT2, !pmtEditing_);
}

// Returns false after telling the user why, and the caller must then not scan. On success it also
// notes the state of any earlier images, which RecordScanAttributes needs afterwards, so it has to
// run directly before the scan.
bool CImaging::ScanCommand(std::string& command) {
  const int kind = scanner_.ScannerKind();
  const std::string& folder = Config().scanDir;
  if (!scanner_.Initialized() || kind <= 0) {
    shared::Warning("The scanner component is not installed on this system.", kCaption);
    return false;
  }
  // These kinds take no PMTs on the command line, so the two fields are not validated for them.
  if (kind == 1 || kind == 4) {
    command = ScanCommandLine(kind, scanner_.ScannerPath(), folder, barcode_, "", "");
  } else {
    std::string pmtCy3 = ItemText(IDC_IMAGING_PMT1), pmtCy5 = ItemText(IDC_IMAGING_PMT2);
    std::string refusal = PmtRefusal(pmtCy3, pmtCy5);
    if (!refusal.empty()) {
      // What follows a refusal depends on who can correct it. With editable fields the user is
      // sent back to them; with an unknown scan type the setup dialog asks for the values; with a
      // known type whose PMTs are locked, only the administration settings can help, and the
      // message names the type.
      if (pmtEditing_) {
        shared::Error(refusal);
        return false;
      }
      if (scanTypeUnknown_) {
        CScannerSetupDlg choose(this, 1);
        if (choose.DoModal() != platform::IDOK) {
          shared::Error(refusal);
          return false;
        }
        pmtCy3 = choose.PMT1();
        pmtCy5 = choose.PMT2();
        // The chosen values are also shown in the fields, so that the dialog displays what the
        // command is about to use.
        SetItemText(IDC_IMAGING_PMT1, pmtCy3);
        SetItemText(IDC_IMAGING_PMT2, pmtCy5);
      } else {
        shared::Error(refusal +
                      "\nThe PMTs have not been set for this scan type.\n"
                      "To set PMTs, click on the \"Utilities\" button,\n"
                      "then click on the \"Quorvane Admin\" tab, press the \n"
                      "\"Scan\" button, and set the PMTs for scan type \n" +
                      scanType_);
        return false;
      }
    }
    command = ScanCommandLine(kind, scanner_.ScannerPath(), folder, barcode_, pmtCy3, pmtCy5);
  }
  // An image from an earlier scan would look like the result of this one, so its presence and the
  // write time of channel 1 are remembered before the scanner starts. If channel 1 was written at
  // 10:00 and still says 10:00 afterwards, nothing is recorded; at 10:05 it counts as new.
  imagesExisted_ = ScanImagesExist(folder, barcode_);
  imageTimeBefore_ = {};
  if (imagesExisted_) LastWriteTime(ScanImagePath(kind, folder, barcode_, 1), imageTimeBefore_);
  return true;
}

// A text shows the status and disables the whole dialog, so its buttons cannot start a second
// action; a null pointer clears the text and enables it again. Every call with a text therefore
// needs a later call with null.
void CImaging::SetBusy(const char* status) {
  SetItemText(IDC_IMAGING_STATUS, status ? status : "");
  setEnabled(status == nullptr);
}

// Returns 1 only when the scan ran and its attributes were recorded. A refused command, a failed
// scan and a missing or unchanged image all give 0.
int CImaging::Scan() {
  std::string command;
  if (!ScanCommand(command)) return 0;
  SetBusy("SCANNING");
  const int kind = scanner_.ScannerKind();
  // Must match ScanCommandLine: for the other kinds, such as 3, the command holds options only, so
  // the program name is passed separately.
  const bool commandNamesProgram = kind == 1 || kind == 2 || kind == 4;
  int recorded = 0;
  if (ScanKiv(slideId_, barcode_, command, commandNamesProgram ? std::string() : "GenePix.exe") == 1)
    recorded = RecordScanAttributes();
  SetBusy(nullptr);
  return recorded;
}

// Stores the settings found in the new images, stopping with 0 at the first failure. The method
// does not itself undo attributes stored before that point. The grid is reloaded only after
// everything has succeeded.
int CImaging::RecordScanAttributes() {
  const int kind = scanner_.ScannerKind();
  const std::string& folder = Config().scanDir;
  if (!ScanImagesExist(folder, barcode_)) return 0;
  const std::string first = ScanImagePath(kind, folder, barcode_, 1);
  const std::string second = ScanImagePath(kind, folder, barcode_, 2);
  // Equal times are refused too; only a strictly later write time shows that the scanner replaced
  // the old file. Without earlier images, their existence now is enough.
  if (imagesExisted_) {
    std::filesystem::file_time_type now;
    if (!LastWriteTime(first, now) || !(now > imageTimeBefore_)) return 0;
  }
  // Held to the end of the method because the Store calls below run while it is in use; a null
  // connection ends the work before anything is written.
  ledgerin::GlobalConnectionUse global;
  if (ledgerin::GlobalConnection() == nullptr) return 0;
  if (!Store(slideId_, customerId_, "Technician", ItemText(IDC_IMAGING_TECHNICIAN)) ||
      !Store(slideId_, customerId_, "Scan Date", ledgerin::GetCurDateTime()) ||
      !Store(slideId_, customerId_, "Scanner Name", ItemText(IDC_IMAGING_SCANNERNAME)))
    return 0;
  ChannelHeader header;
  if (!ReadChannelHeader(first, header)) return 0;
  if (!Store(slideId_, customerId_, "PMT1", header.pmt)) return 0;
  // The entries refer to the strings in header rather than copying them, so header must outlive
  // the table. These attributes are skipped when the image carries no text for them, whereas PMT1
  // and PMT2 are stored even when empty.
  const struct {
    const char* attribute;
    const std::string& value;
  } optional1[] = {{"Wavelength 1", header.wavelength},
                   {"Laser Power 1", header.laserPower},
                   {"Temperature", header.temperature},
                   {"Scanner Serial Num", header.serialNumber}};
  for (const auto& o : optional1)
    if (!o.value.empty() && !Store(slideId_, customerId_, o.attribute, o.value)) return 0;
  // The second image adds only its PMT, wavelength and laser power. Temperature and serial number
  // are taken from the first image alone.
  ChannelHeader header2;
  if (!ReadChannelHeader(second, header2)) return 0;
  if (!Store(slideId_, customerId_, "PMT2", header2.pmt)) return 0;
  if (!header2.wavelength.empty() && !Store(slideId_, customerId_, "Wavelength 2", header2.wavelength)) return 0;
  if (!header2.laserPower.empty() && !Store(slideId_, customerId_, "Laser Power 2", header2.laserPower)) return 0;
  if (auto* grid = ItemAs<hostrel::CSSDBGrid>(IDC_IMAGING_GRID))
    processing::GetAttributes(Config().connect.c_str(), productionRecord_, kScanState, *grid, 0);
  return 1;
}

void CImaging::Analyze() {
  SetBusy("ANALYZING");
  // The text is compared exactly, and it is read from the field even when that field is hidden. If
  // OnInitDialog took the single scan type directly, the field is blank and the algorithm argument
  // is empty.
  const std::string algorithm = ItemText(IDC_IMAGING_HYBTYPE) == "Single Channel" ? "S" : "";
  AnalyzeKiv(slideId_, barcode_, batchId_, batchBarcode_, algorithm, 0, !writeAccess_ || lockedTag_ ? 1 : 0);
  SetBusy(nullptr);
}

// The hold state is read again after the dialog returns, so the indicator follows any issue opened
// or closed there.
void CImaging::IssueTracking() {
  processing::SIssueObject key = IssueKey();
  processing::IssueDialog(&key);
  ShowOnHold();
}

void CImaging::Close() {
  // Without scanner software the fields were never filled and pmtEditing_
  // was never set, so the machine's custom PMTs are not blanked here.
  if (pmtEditing_) {
    // The field texts are kept as the custom PMTs, which ShowPMTs offers again when a slide's scan
    // type is unknown. This also happens when the fields were first filled from a scan type.
    const std::string pmt1 = ItemText(IDC_IMAGING_PMT1), pmt2 = ItemText(IDC_IMAGING_PMT2);
    scanner_.CustomPMT(1, &pmt1);
    scanner_.CustomPMT(2, &pmt2);
  }
  EndDialog(kEndCode);
}

void LaunchImagingDialog(const std::string& slideId, const std::string& barcode, const std::string& batchId,
                         const std::string& batchBarcode) {
  // Lives on this stack frame for the length of the modal call, which satisfies the reference the
  // dialog keeps.
  CScannerInfo scanner;
  LaunchModal<CImaging>(slideId, barcode, batchId, batchBarcode, scanner, nullptr);
}

}  // namespace panelry
