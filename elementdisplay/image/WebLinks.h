#pragma once
// Web links of genes: the link templates of the configuration database's
// external databases, filled with the gene's column values, and the hand-over
// of a URL to the desktop's browser.

#include <string>
#include <vector>

namespace image {

// One row of tblExternalDB, each text trimmed.
struct WebLink {
  std::string urlString;
  std::string searchTemplate;
  std::string geneColumns;
};

// 1 when the query ran (empty texts when there is no such row); 0 when the
// connection or the query fails, or on a read error (after its message).
int GetWebLink(long linkId, WebLink& link);
// url := URLString, then the filled search template: 1 when filled; 0 when
// the gene columns are empty, their count differs from the placeholders', or
// an item is not one of the gene column catalogue's (url is then URLString).
int BuildWebLinkURL(long geneId, std::string& url, const WebLink& link);
// One value per item position (empty when not found), each as the raw
// text; the number of non-empty values, or 0 when a query fails or an item
// is not a catalogue column.
int GetGeneColumnValues(const std::string& geneId, const std::string& items, std::vector<std::string>& values,
                        int count);
// Whether each item of a gene column list is a catalogue expression.
bool GeneColumnsAllowed(const std::string& items);

// A value as it goes into a URL: every byte but the unreserved characters
// of RFC 3986 as %XX (so CR is %0D and LF %0A).
std::string PercentEncode(const std::string& value);
// The request item of the browser's URL-opening conversation: the URL in
// double quotes, each double quote in it escaped by a backslash, then the
// window arguments.
std::string NetscapeRequestItem(const std::string& url);
// No conversation with a running browser exists here: -1.
int OpenURLInNetscape(const std::string& url);

// The browser kind of the user's preference: 0 none yet, 1 the system's own,
// 2 the desktop's web browser, 3 Netscape Navigator (the desktop's as well).
int BrowserKind();

}  // namespace image
