// The module-wide settings, the graph query of each mode and the exports.
// Nothing runs at load beyond the export registrations; the element display
// and the hierarchy chooser are bound when first needed.

#include "graphing/plotwell/Library.h"

#include <cstdarg>
#include <cstdio>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "hierarchy/Hierarchy.h"
#include "platform/core/Exports.h"
#include "platform/core/MessageBox.h"

namespace plotwell {
namespace {

// Holds the settings shared by the whole library and builds the SQL text behind a graph.
// InitializeGraphDisplay stores the host's arguments and picks the query texts for the mode;
// OptimizeGraphQuery then lets the element display rewrite the from and where texts and prepares
// the join to the condition. GraphStatement only strings the stored pieces together, so with a
// condition set both exports must have run, in that order. The calls into the element display are
// looked up by name each time and report whether the function was found.
constexpr const char* kSeriesSelect =
    "SELECT Element.KivID, Location, P1Signal, P2Signal, P2CalibSignal, DiffExpr, CalibDiffExpr, Well.GeneID, Time, "
    "Units, Interval ";
constexpr const char* kSeriesFrom =
    "FROM &1.tblKivGroupDtls KivGroupDtls,  &1.tblKIV Kiv,  &1.tblProbe Probe1, &1.tblProbe Probe2,  &1.tblElement "
    "Element, &1.tblPlate Plate, &1.tblWell Well, &1.tblGene Gene ";
// The (+) is Oracle's outer join mark on the Gene side: a well whose GeneID has no row in the gene
// table still yields its element.
constexpr const char* kSeriesWhere =
    "WHERE Kiv.NumericID = KivGroupDtls.KivID  AND (Kiv.Probe1ID = Probe1.NumericID  AND Kiv.Probe2ID = "
    "Probe2.NumericID  AND Kiv.NumericID = Element.KivID  AND Element.PlateID = Well.PlateID  AND Well.PlateID = "
    "Plate.NumericID  AND Element.WellID = Well.WellID ) AND Gene.NumericID (+)= Well.GeneID ";
// Keeps the rows of one location together and in time order, so that each series can be read in
// one pass.
constexpr const char* kSeriesOrder = " ORDER BY Location, Time ";

constexpr const char* kElementSelect =
    "SELECT Element.KivID, Location, P1Signal,P2Signal, P2CalibSignal, DiffExpr, CalibDiffExpr, Well.GeneID ";
constexpr const char* kElementFrom =
    "FROM  &1.tblKIV Kiv, &1.tblProbe Probe1, &1.tblProbe Probe2,  &1.tblElement Element, &1.tblPlate Plate, "
    "&1.tblWell Well, &1.tblGene Gene ";
constexpr const char* kElementWhere =
    "WHERE (Kiv.Probe1ID = Probe1.NumericID  AND Kiv.Probe2ID = Probe2.NumericID  AND Kiv.NumericID = "
    "Element.KivID  AND Element.PlateID = Well.PlateID  AND Well.PlateID = Plate.NumericID  AND Element.WellID = "
    "Well.WellID ) AND Gene.NumericID (+)= Well.GeneID ";

// The points follow the elements of each slide by location, as their index
// is read back for a selection; the server keeps no row order of its own.
constexpr const char* kElementOrder = " ORDER BY Element.KivID, Location ";

// Bits of the table mask handed to the element display's OptimizeQuery, one bit per table, so they
// combine with |.
constexpr long kMaskKiv = 0x1;
constexpr long kMaskWell = 0x4;
constexpr long kMaskKivGroup = 0x20;

struct LibraryState {
  GraphSettings settings;
  GraphCallbackProc callback = nullptr;
  std::string caption = "Arrabel";
  std::string elementDisplayModule = "Image";
  GeneNodeChooser chooser;
  ElementDisplayCalls calls;
};

// Built on the first call rather than at load, so it is ready whatever order the static objects of
// the program are constructed in.
LibraryState& State() {
  static LibraryState state;
  return state;
}

// Returns null when the module does not load. Nothing is cached, so a module name set by
// SetElementDisplayModule counts from the next call on. Fn must match the real signature exactly,
// since the lookup goes by name alone.
template <class Fn>
Fn* BindElementDisplay(const char* name) {
  platform::HMODULE module = platform::LoadLibrary(State().elementDisplayModule);
  return module ? platform::GetProcAddressAs<Fn>(module, name) : nullptr;
}

}  // namespace

GraphSettings& Settings() {
  return State().settings;
}

// No blanks are added between the pieces: the select, from and where texts end in one, and the
// order texts begin with one because the condition comes from the host and may not end in a blank.
std::string GraphStatement() {
  const GraphSettings& s = Settings();
  return s.select + s.from + s.where + s.condition + s.order;
}

// Null until the host has called EstablishCallback, and again after it passes null, so test it
// before calling.
GraphCallbackProc HostCallback() {
  return State().callback;
}

void SetMessageCaption(const std::string& caption) {
  State().caption = caption;
}

void Warn(const std::string& text) {
  shared::Warning(text, State().caption.c_str());
}

bool Ask(const std::string& text) {
  return shared::YesNo(text, State().caption.c_str()) == platform::IDYES;
}

// Measures with one pass of vsnprintf and writes with a second. A formatting error gives a
// negative length and thus an empty string.
std::string Format(const char* format, ...) {
  // Measured first: a text of any length is shown whole.
  va_list args;
  va_start(args, format);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy, taken before the
  // first is read.
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string out(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
  // The size passed is one more than the text because vsnprintf also writes the closing zero,
  // which lands on the string's own terminator.
  if (length > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
  va_end(again);
  return out;
}

bool ElementDisplayCalls::OptimizeQuery(long mask, std::string& from, std::string& where) {
  auto* fn = BindElementDisplay<void(long, std::string&, std::string&)>("OptimizeQuery");
  if (!fn) return false;
  fn(mask, from, where);
  return true;
}

// The result tells only that the function was found and called; its own int answer is dropped, as
// in the other wrappers except ElementSetToTempTable.
bool ElementDisplayCalls::InitializeElementDisplay(const std::string& condition, long flags, long sort, long option) {
  auto* fn = BindElementDisplay<int(const char*, long, long, long)>("InitializeElementDisplay");
  if (!fn) return false;
  fn(condition.c_str(), flags, sort, option);
  return true;
}

bool ElementDisplayCalls::OptimizeElementDisplayQuery(long mask, long flags) {
  auto* fn = BindElementDisplay<int(long, long)>("OptimizeElementDisplayQuery");
  if (!fn) return false;
  fn(mask, flags);
  return true;
}

bool ElementDisplayCalls::ShowElementDisplay(int flags) {
  auto* fn = BindElementDisplay<int(std::int32_t)>("ShowElementDisplay");
  if (!fn) return false;
  fn(flags);
  return true;
}

// Two answers: the return value says whether the function exists, *ok whether it succeeded. *ok is
// left untouched when the function is missing, so read it only after a true return.
bool ElementDisplayCalls::ElementSetToTempTable(const elements::ElementSet& keys, std::string& name, bool* ok) {
  auto* fn = BindElementDisplay<unsigned char(const elements::ElementSet&, std::string&)>("ElementSetToTempTable");
  if (!fn) return false;
  const bool written = fn(keys, name) != 0;
  if (ok) *ok = written;
  return true;
}

bool ElementDisplayCalls::GetWebLinkURL(long geneId, long linkId, std::string& url) {
  auto* fn = BindElementDisplay<int(long, long, std::string&)>("GetWebLinkURL");
  if (!fn) return false;
  fn(geneId, linkId, url);
  return true;
}

bool ElementDisplayCalls::BrowseWeb(const std::string& url) {
  auto* fn = BindElementDisplay<void(const char*)>("BrowseWeb");
  if (!fn) return false;
  fn(url.c_str());
  return true;
}

ElementDisplayCalls& ElementDisplay() {
  return State().calls;
}

void SetElementDisplayModule(const std::string& module) {
  State().elementDisplayModule = module;
}

void SetGeneNodeChooser(GeneNodeChooser chooser) {
  State().chooser = std::move(chooser);
}

// A chooser set by SetGeneNodeChooser takes the place of the hierarchy dialog; setting an empty
// one brings the dialog back.
long ChooseGeneNode(std::string& label, std::string& name) {
  if (State().chooser) return State().chooser(label, name);
  return hierarchy::HierarchyDialog(0, 1, &label, &name);
}

// --- Exports ---

std::int32_t EstablishCallback(GraphCallbackProc* callback) {
  // The argument points to the host's callback pointer; the pointer value is copied, so the host's
  // variable need not outlive the call.
  State().callback = callback ? *callback : nullptr;
  return 1;
}

int InitializeGraphDisplay(const char* dataSource, const char* databaseList, const char* user, const char* password,
                           const char* dataRootDirectory, const char* condition, long graphMode,
                           long elementDisplayOption) {
  // Null arguments are stored as empty strings, as a std::string must not be built from null.
  auto text = [](const char* t) { return std::string(t ? t : ""); };
  GraphSettings& s = Settings();
  s.dataSource = text(dataSource);
  s.databases = text(databaseList);
  s.user = text(user);
  s.password = text(password);
  s.dataRoot = text(dataRootDirectory);
  // Modes outside 1 to 5 fall back to 1: both 0 and 6 become 1. Only mode 5 uses the series texts
  // below.
  s.graphMode = graphMode >= 1 && graphMode <= 5 ? static_cast<int>(graphMode) : 1;
  s.elementDisplayOption = elementDisplayOption;
  ledgerin::GetConnectString(s.connect);
  const bool series = s.graphMode == 5;
  s.select = series ? kSeriesSelect : kElementSelect;
  // The databases must be stored before this point, as FormatSQL works them into the query texts
  // and the condition.
  s.from = shared::FormatSQL(series ? kSeriesFrom : kElementFrom, s.databases);
  s.where = shared::FormatSQL(series ? kSeriesWhere : kElementWhere, s.databases);
  s.order = series ? kSeriesOrder : kElementOrder;
  s.condition = shared::FormatSQL(text(condition), s.databases);
  return 1;
}

// Meant to run once after each InitializeGraphDisplay, since the joining word is appended to the
// stored where text itself. The mode tested is the argument, not the stored one.
int OptimizeGraphQuery(long tableMask, long graphMode) {
  GraphSettings& s = Settings();
  // Bits are joined, not added: a bit the caller set already must not carry
  // into the next table's bit.
  if (graphMode == 5) tableMask |= kMaskKiv | kMaskKivGroup;
  // Stored without the well bit, which is added only for the call below. In mode 5 a mask of 0x1
  // is stored as 0x21 and passed on as 0x25.
  s.tableMask = tableMask;
  // The function works on copies, so the stored texts change only when the element display was
  // there to rewrite them.
  std::string from = s.from, where = s.where;
  // Without the element display the fixed texts stand: they join every table.
  if (ElementDisplay().OptimizeQuery(tableMask | kMaskWell, from, where)) {
    s.from = from;
    s.where = where;
  }
  if (!s.where.empty() && !s.condition.empty()) s.where += " AND ";
  // Must follow the AND test: the other way round, an empty where text would first become "WHERE "
  // and then gain an AND with nothing before it.
  if (s.where.empty() && !s.condition.empty()) s.where = "WHERE ";
  s.from = shared::FormatSQL(s.from, s.databases);
  s.where = shared::FormatSQL(s.where, s.databases);
  return 1;
}

namespace {

const platform::ExportRegistration kExports[] = {
    {"Plotwell", "ShowGraphDisplay", platform::Guarded<&ShowGraphDisplay>, 1},
    {"Plotwell", "EstablishCallback", platform::Guarded<&EstablishCallback>, 2},
    {"Plotwell", "InitializeGraphDisplay", platform::Guarded<&InitializeGraphDisplay>, 3},
    {"Plotwell", "OptimizeGraphQuery", platform::Guarded<&OptimizeGraphQuery>, 4},
};

}  // namespace
}  // namespace plotwell
