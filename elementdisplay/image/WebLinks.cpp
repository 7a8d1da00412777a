// Web links. The items of a link's gene column list are SQL column
// expressions taken from the database, so each must be one of the gene
// column catalogue's before a statement holds it; the gene id is bound and
// every value filled into the template is percent-encoded.

#include "elementdisplay/image/WebLinks.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>

#include "common/Ledgerin.h"
#include "common/Shared.h"
#include "dialogs/panelry/admin/Admin.h"
#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/Rows.h"
#include "launch/Launch.h"
#include "platform/core/Odbc.h"
#include "platform/core/Profile.h"
#include "platform/core/WaitCursor.h"

namespace image {

namespace odbc = platform::odbc;

namespace {

// Only a web address is handed to the browser: a link of the database (any
// user with the right may edit one) could otherwise name a local file, a
// program's scheme or an option of the browser.
bool IsWebAddress(const std::string& url) {
  for (const char* scheme : {"http://", "https://"}) {
    const std::size_t n = std::char_traits<char>::length(scheme);
    if (url.size() > n && shared::_StringCompare(url.substr(0, n), scheme, false)) return true;
  }
  return false;
}

// The public sequence database offered when a gene has no link: the setup
// value "DefaultWebLinkURL", else NCBI's.
std::string DefaultWebSite() {
  std::string url;
  // A setup value that is no web address is passed over just like a missing one, so the result can
  // be handed to BrowseWeb as it is.
  if (ledgerin::GetKeyValue("SOFTWARE\\Brontel\\Arrabel\\Setup", "DefaultWebLinkURL", url, true) && IsWebAddress(url))
    return url;
  return "https://www.ncbi.nlm.nih.gov/";
}

std::string Trimmed(std::string text) {
  shared::Trim(text);
  return text;
}

// Cuts at each comma and trims the pieces. Empty pieces are kept, so there is one item more than
// there are commas: "a,,b" gives "a", "" and "b", and an empty text gives one empty item.
// Parentheses are not looked at, so a comma inside them cuts too.
std::vector<std::string> SplitItems(const std::string& items) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Equality is let through for a trailing comma: in "a," start becomes 2, the size of the text,
  // and that pass adds the last empty item. The next start is past the size and ends the loop.
  while (start <= items.size()) {
    std::size_t comma = items.find(',', start);
    if (comma == std::string::npos) comma = items.size();
    out.push_back(Trimmed(items.substr(start, comma - start)));
    start = comma + 1;
  }
  return out;
}

// The mark may stand anywhere in the item. It decides whether GetGeneColumnValues reads the item
// from the sequence strings or from the gene tables.
bool IsSequenceItem(const std::string& item) { return item.find("Sequence:") != std::string::npos; }

// The first %s takes the select list, the second an extra condition, and the ? the gene id; &1 is
// left for FormatSQL. The (+) marks the side of an outer join that may be missing, so a gene
// without further information, sequence hit or clone source still gives a row.
const char* const kGeneTables =
    "SELECT %s FROM &1.tblGene Gene, &1.tblGeneAdvInfo GeneAdvInfo, &1.tblSequenceHit SequenceHit, "
    "&1.tblCloneSource CloneSource WHERE (GeneAdvInfo.GeneId  (+)= Gene.NumericId AND SequenceHit.GeneId (+)= "
    "Gene.NumericId  AND  CloneSource.NumericID (+)= Gene.CloneSrcID) AND Gene.NumericId = ? %s";

std::string GeneTablesQuery(const std::string& columns, const std::string& condition) {
  std::string sql = kGeneTables;
  // The order matters: once the columns are in, the first %s found must be the one meant for the
  // condition. FormatSQL comes last and therefore works over the inserted texts as well.
  sql.replace(sql.find("%s"), 2, columns);
  sql.replace(sql.find("%s"), 2, condition);
  return shared::FormatSQL(sql, TheLogin().databases);
}

}  // namespace

// Compares each trimmed item with the catalogue's expressions character for character, so a
// difference in case or inner blanks refuses it. Empty items pass, which makes an empty list
// allowed, and one unknown item refuses the whole list.
bool GeneColumnsAllowed(const std::string& items) {
  for (const std::string& item : SplitItems(items)) {
    if (item.empty()) continue;
    bool known = false;
    for (const panelry::GeneColumnEntry& entry : panelry::GeneColumnCatalogue())
      if (item == entry.expression) known = true;
    if (!known) return false;
  }
  return true;
}

int GetWebLink(long linkId, WebLink& link) {
  // Cleared first, so that no failure below leaves the texts of a link read earlier.
  link = WebLink{};
  shared::CDatabase db;
  if (!shared::OpenDb(db, TheLogin().connect)) return 0;
  // The fixed text takes 86 characters and a 32-bit number at most 11 with its sign, so the
  // statement fits.
  char sql[160];
  std::snprintf(sql, sizeof sql, "SELECT GeneColumns, URLString, SearchTemplate FROM &1.tblExternalDB WHERE NumericID = %d",
                static_cast<int>(linkId));
  shared::CRecordset rs(&db);
  int result = 1;
  if (shared::OpenRs(rs, shared::FormatSQL(sql, "KIVconfig")) != 1) {
    result = 0;
  } else if (!rs.IsEOF()) {
    if (!rs.GetFieldValue(short{0}, link.geneColumns) || !rs.GetFieldValue(short{1}, link.urlString) ||
        !rs.GetFieldValue(short{2}, link.searchTemplate)) {
      // There is no return here: the connection must still be closed below. Columns read before
      // the failing one stay in the link, so its texts count only when the result is 1.
      shared::Error("GetWebLink(): " + rs.LastException().m_strError);
      result = 0;
    }
  }
  shared::CloseDb(db);
  shared::Trim(link.geneColumns);
  shared::Trim(link.urlString);
  shared::Trim(link.searchTemplate);
  return result;
}

// Plain columns are read together in one statement; an item with a colon needs its own condition
// and so its own statement; a sequence item is put together as a heading line and the joined
// sequence. Each result goes back to its item's position, whatever the order of the reads.
int GetGeneColumnValues(const std::string& geneId, const std::string& items, std::vector<std::string>& values,
                        int count) {
  // This has to come before any statement is built, because the items become part of the SQL text
  // and cannot be bound like the gene id.
  if (!GeneColumnsAllowed(items)) {
    std::fprintf(stderr, "Web link gene columns \"%s\" are not all gene columns; link refused\n", items.c_str());
    return 0;
  }
  const long id = std::atol(geneId.c_str());
  std::vector<std::string> all = SplitItems(items);
  // Empty items are skipped: the others keep their places in order.
  std::vector<std::string> list;
  for (std::string& item : all)
    if (!item.empty()) list.push_back(std::move(item));
  // The larger of the two sizes keeps values[i] in range for each item and still gives the caller
  // the count it asked for. With "a,,b" and a count of 3, the list has two items and the third
  // value stays empty.
  values.assign(static_cast<std::size_t>(std::max<int>(count, static_cast<int>(list.size()))), std::string());
  shared::CDatabase db;
  if (!shared::OpenDb(db, TheLogin().connect)) return 0;
  std::vector<TextRow> rows;
  std::string plain;
  // The position in the list of each column of the joined statement. For the items A, X:condition
  // and B, plain is "A,B" and plainAt holds 0 and 2.
  std::vector<std::size_t> plainAt;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!IsSequenceItem(list[i]) && list[i].find(':') == std::string::npos) {
      plain += (plain.empty() ? "" : ",") + list[i];
      plainAt.push_back(i);
    }
  // Closes the connection on the early ways out. Values filled before the failure are left in
  // place, though the result is 0.
  auto fail = [&] {
    shared::CloseDb(db);
    return 0;
  };
  if (!plain.empty()) {
    if (!ReadBoundRows(db, GeneTablesQuery(plain, ""), {id}, rows)) return fail();
    // Only the first row is used, since the joins can give several for one gene, for example one
    // for each sequence hit.
    if (!rows.empty())
      for (std::size_t k = 0; k < plainAt.size() && k < rows[0].size(); ++k) values[plainAt[k]] = rows[0][k];
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string& item = list[i];
    const std::size_t colon = item.find(':');
    if (colon == std::string::npos) continue;
    // What follows the first colon is an SQL condition: "Column:Condition" selects Column from the
    // gene tables with "AND Condition" added to the WHERE clause.
    const std::string condition = "AND " + item.substr(colon + 1);
    if (!IsSequenceItem(item)) {
      if (!ReadBoundRows(db, GeneTablesQuery(item.substr(0, colon), condition), {id}, rows)) return fail();
      if (!rows.empty() && !rows[0].empty()) values[i] = rows[0][0];
      continue;
    }
    if (!ReadBoundRows(db, shared::FormatSQL("SELECT Name FROM &1.tblGene Gene WHERE NumericId = ? ", TheLogin().databases),
                  {id}, rows))
      return fail();
    // The heading line is built even when the gene has no name; it is then just ">" and the line
    // break.
    std::string value = ">" + (rows.empty() || rows[0].empty() ? std::string() : rows[0][0]) + "\r\n";
    // The sequence lies in pieces over several rows, so the order by StringIndex is what makes
    // joining them correct. &1 stands for the sequence database and &2 for the login's database
    // listed after it.
    if (!ReadBoundRows(db,
                  shared::FormatSQL("SELECT StringText From &1.tblSeqString SeqString, &2.tblSequenceHit SequenceHit "
                                    "WHERE SequenceHit.SequenceId = SeqString.SequenceId AND GeneId = ? " +
                                        condition + " ORDER BY StringIndex ASC",
                                    "KIVSequence, " + TheLogin().databases),
                  {id}, rows))
      return fail();
    // Without any piece the heading is dropped too, so the value stays empty and is not counted as
    // found.
    if (rows.empty()) continue;
    for (const std::vector<std::string>& row : rows)
      if (!row.empty()) value += row[0];
    values[i] = value;
  }
  shared::CloseDb(db);
  int found = 0;
  for (const std::string& v : values) found += v.empty() ? 0 : 1;
  return found;
}

int BuildWebLinkURL(long geneId, std::string& url, const WebLink& link) {
  url.clear();
  // Tested while url is still empty, so a link with another scheme gives the caller no address at
  // all. The later refusals come after the copy and leave the bare address.
  if (!IsWebAddress(link.urlString)) return 0;
  url = link.urlString;
  if (link.geneColumns.empty()) return 0;
  int last = 0;
  const int commas = CountCharacter(link.geneColumns, ',', &last);
  // One comma means two columns: "a,b" needs a template with exactly two placeholders. Empty items
  // count here, although GetGeneColumnValues skips them.
  if (commas + 1 != CountPlaceholders(link.searchTemplate) || !GeneColumnsAllowed(link.geneColumns)) return 0;
  std::vector<std::string> values;
  // The result is not tested: values that could not be read are empty texts, and the link is still
  // built with them.
  GetGeneColumnValues(std::to_string(geneId), link.geneColumns, values, commas + 1);
  // Surplus placeholders (after empty items) are filled with empty texts.
  values.resize(static_cast<std::size_t>(commas + 1));
  // Encoding comes before the filling, so a value's "&" or "/" cannot act as part of the URL while
  // the template's own characters stay as written.
  for (std::string& v : values) v = PercentEncode(v);
  url += ReplacePlaceholders(link.searchTemplate, values);
  return 1;
}

std::string PercentEncode(const std::string& value) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(value.size());
  // The byte must be unsigned: from 0x80 up a signed char would be negative, and the shift below
  // would give no valid index into the digits.
  for (unsigned char c : value) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high half comes first: ">" is 0x3E, so 3 and then 14 give "%3E".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string NetscapeRequestItem(const std::string& url) {
  std::string item = "\"";
  for (char c : url) {
    if (c == '"') item += '\\';
    item += c;
  }
  return item + "\",,0xFFFFFFFF,0,,,NETREPORT";
}

// BrowseWeb takes any answer but 1 as a reason to start the program itself.
int OpenURLInNetscape(const std::string&) { return -1; }

namespace {

// Set by BrowseWeb from the preference and kept between calls; a preference that matches none of
// the known names leaves the earlier kind standing.
int g_browserKind = 0;

// A URL as one argument of a command line: blanks, quotes and control
// characters, which no URL holds as such, are written encoded.
std::string UrlArgument(const std::string& url) {
  std::string out;
  for (unsigned char c : url) {
    // A percent sign is left alone, so a URL that is already encoded is not encoded twice: "%20"
    // stays "%20", while a blank becomes "%20".
    if (c <= ' ' || c == '"' || c == 0x7F) {
      // Room for the percent sign, two digits and the terminator; c is unsigned, so there are
      // never more than two digits.
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

int BrowserKind() { return g_browserKind; }

// Takes the browser kind from the preferences anew on each call, turns the URL into a single
// argument, refuses anything but a web address, and then starts the program of that kind. A launch
// that fails ends in a message, as the caller gets no result.
void BrowseWeb(const char* url) {
  Guard(0, [url] {
    platform::WaitCursor wait;
    std::string directory;
    ledgerin::GetArrabelDirectory(directory);
    char preference[255] = {};
    // The Preferences tab offers and writes only the desktop's own browser,
    // which is also what a missing key means there.
    platform::GetPrivateProfileString("UserPreferences", "Browser", "System Default Browser", preference,
                                      sizeof preference, directory + "\\Arrabel.ini");
    const std::string chosen = preference;
    if (shared::_StringCompare(chosen, "Arrabel Browser", false)) g_browserKind = 1;
    if (shared::_StringCompare(chosen, "MS Internet Explorer", false)) g_browserKind = 2;
    if (shared::_StringCompare(chosen, "Netscape Navigator", false)) g_browserKind = 3;
    if (shared::_StringCompare(chosen, "System Default Browser", false)) g_browserKind = 4;
    // A null URL becomes an empty text, which the address test below refuses with its message.
    const std::string argument = UrlArgument(url ? url : "");
    // The test is made on the encoded text, the very one handed to the program. A URL with a
    // leading blank starts with "%20" by now and is refused.
    if (!IsWebAddress(argument)) {
      shared::Error("Only web addresses (http:// or https://) are opened in the browser.", "Web Browser");
      return 0;
    }
    if (g_browserKind == 2 && !ExecuteApplication("IExplore.exe", argument.c_str(), 1))
      shared::Error("Unable to launch Internet Explorer\nInstall IE or use Preferences to change browsers.",
                    "Web Browser");
    // No running browser answers a conversation here: the browser is started
    // with the URL.
    if (g_browserKind == 3 && OpenURLInNetscape(argument) != 1 &&
        !ExecuteApplication("Netscape.Exe", argument.c_str(), 1))
      shared::Error("Unable to launch Netscape Navigator.\nInstall Netscape or use Preferences to change browsers.");
    // Registered under no program's name of its own, the link goes to the
    // desktop's opener.
    if (g_browserKind == 4 && !ExecuteApplication("System Default Browser", argument.c_str(), 1))
      shared::Error("Unable to launch the system default browser.\nUse Preferences to change browsers.", "Web Browser");
    return 0;
  });
}

void DeleteWebBrowser() {}

int GetWebLinkURL(long geneId, long linkId, std::string& url) {
  return Guard(0, [&] {
    // The default goes in first, so a missing gene or link, or a link that cannot be read, still
    // leaves the caller an address to open. BuildWebLinkURL clears it and starts from the link's
    // own address.
    url = DefaultWebSite();
    if (geneId == 0 || linkId == 0) return 0;
    WebLink link;
    if (!GetWebLink(linkId, link)) return 0;
    return BuildWebLinkURL(geneId, url, link);
  });
}

}  // namespace image
