/*
 * Fetches an XML document over HTTP and turns its element tree into a flat vector of items in
 * document order, read forward through one cursor. Load passes the reply's body to Parse, and both
 * empty the list and rewind the cursor before anything can fail. HasMore looks ahead without
 * moving, while Next and Expect consume items, so callers must ask in document order, as
 * ReadFileTriples does.
 */
#include "transfer/quillent/FileList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/core/MessageBox.h"
#include "transfer/quillent/Http.h"

namespace quillent {

namespace {

constexpr const char* kXmlFailed = "XML operation failed";

void Show(const std::string& text, const std::string& caption = kXmlFailed) {
  platform::MessageBox(text, caption, platform::MB_OK | platform::MB_ICONERROR);
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// The text of the document's line, shortened, for the message.
std::string LineOf(const std::string& document, int line, int column) {
  std::size_t start = 0;
  for (int l = 1; l < line && start != std::string::npos; ++l) {
    start = document.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "end of file";
  std::size_t from = start + static_cast<std::size_t>(column > 1 ? column - 1 : 0);
  if (from >= document.size()) from = start;
  std::string text = document.substr(from, document.find('\n', from) - from);
  if (text.size() > 40) text.resize(40);
  return text.empty() ? "end of line" : "\"" + Trimmed(text) + "\"";
}

}  // namespace

struct Flattener {
  ListReader& reader;

  void Element(xmlNode* node, int level) {
    reader.Add(level, reinterpret_cast<const char*>(node->name));
    for (xmlNode* child = node->children; child; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) {
        Element(child, level + 1);
      } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
        const std::string text = child->content ? reinterpret_cast<const char*>(child->content) : "";
        // Blank runs between elements are layout, not values.
        if (text.find_first_not_of(" \t\r\n") == std::string::npos) continue;
        // Add has already run for this node, so a last item exists; for an element without child
        // elements it is the node itself. An element without text keeps kind 0, so Next(2) passes
        // over it.
        ListItem& last = reader.items_.back();
        last.kind = 2;
        last.level = level;
        // Text and CDATA arrive as separate nodes, so a value may be built from several pieces.
        last.value += text;
      }
    }
  }
};

void ListReader::Add(int level, const std::string& name) {
  if (level < 0 || level > 99) {
    Show("Invalid level: " + std::to_string(level));
    level = 0;
  }
  items_.push_back(ListItem{level, 0, name, {}});
}

int ListReader::Load(const std::string& url, const std::string& user, const std::string& password,
                     ProxyCredentials* proxy) {
  items_.clear();
  cursor_ = 0;
  HttpRequest request;
  request.url = url;
  request.user = user.substr(0, 127);
  request.password = password.substr(0, 127);
  const HttpReply reply = HttpGet(request, proxy);
  if (!reply.completed || reply.status != 200) {
    char text[2048];
    std::snprintf(text, sizeof text, "%s:\n\"%s\"\n\n%s", "Unable to get list of available files from URL.",
                  url.c_str(), "Please contact your administator.");
    Show(text, "Download operation failed.");
    return 1;
  }
  return Parse(reply.body, url);
}

int ListReader::Parse(const std::string& document, const std::string& url) {
  items_.clear();
  cursor_ = 0;
  // No network and no entity expansion: the list is data only.
  xmlDoc* doc = xmlReadMemory(document.data(), static_cast<int>(document.size()), url.c_str(), nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) {
    // The parser options keep libxml2 quiet, but it still records the error; for a parser error
    // int2 holds the column.
    const xmlError* e = xmlGetLastError();
    if (!e) {
      Show("XML document Load, 80004005");
      return 1;
    }
    char text[2048];
    std::snprintf(text, sizeof text, "Error in file %s, line %d.  Found %s while expecting %s", url.c_str(), e->line,
                  LineOf(document, e->line, e->int2).c_str(), Trimmed(e->message ? e->message : "").c_str());
    // e points to libxml2's own record, so the reset has to follow the formatting.
    xmlResetLastError();
    Show(text);
    return 1;
  }
  xmlNode* root = xmlDocGetRootElement(doc);
  if (!root) {
    xmlFreeDoc(doc);
    Show("get_root, 80004005");
    return 1;
  }
  Flattener{*this}.Element(root, 0);
  xmlFreeDoc(doc);
  return 0;
}

bool ListReader::HasMore(int kind) const {
  for (std::size_t i = cursor_; i < items_.size(); ++i)
    if (kind == 0 || items_[i].kind == kind) return true;
  return false;
}

const ListItem* ListReader::Next(int kind, bool report) {
  while (cursor_ < items_.size()) {
    // The cursor moves before the kind is tested, so skipped items are gone for later calls too,
    // and Expect has consumed its item even when the name does not match. The pointer refers into
    // items_ and holds only until the next Load or Parse.
    const ListItem& item = items_[cursor_++];
    if (kind == 0 || item.kind == kind) return &item;
  }
  if (report) Show("unexpected end-of-data");
  return nullptr;
}

const ListItem* ListReader::Expect(const std::string& name) {
  const ListItem* item = Next(2, true);
  if (!item) return nullptr;
  if (strcasecmp(item->name.c_str(), name.c_str()) != 0) {
    Show("Expected name " + name + ", found name " + item->name);
    return nullptr;
  }
  return item;
}

ListItem ListReader::Item(int index) const {
  if (index < 0 || index >= Count()) {
    char text[128];
    if (items_.empty())
      std::snprintf(text, sizeof text, "%d (list is empty)", index);
    else
      std::snprintf(text, sizeof text, "%d (maximum is %d)", index, Count() - 1);
    Show(text, "Invalid index");
    return {};
  }
  return items_[static_cast<std::size_t>(index)];
}

namespace {

// A text that is not entirely a number reads as 0.
double Number(const std::string& text) {
  char* end = nullptr;
  // For "12x" strtod stops at the x, and for an empty text it stops at the start; both give 0.
  const double v = std::strtod(text.c_str(), &end);
  // "nan" and "inf" are no decimal numbers.
  return end && *end == '\0' && end != text.c_str() && std::isfinite(v) ? v : 0;
}

}  // namespace

std::vector<ListedFile> ReadFileTriples(ListReader& reader) {
  std::vector<ListedFile> files;
  // Looking ahead lets the list end after a full triple without the end-of-data message from
  // Expect. A missing or misnamed value inside a triple ends the loop: earlier triples are kept
  // and the half-read one is dropped.
  while (reader.HasMore(2)) {
    const ListItem* name = reader.Expect("Name");
    if (!name) break;
    ListedFile f;
    f.name = name->value;
    const ListItem* date = reader.Expect("Date");
    if (!date) break;
    f.date = Number(date->value);
    const ListItem* size = reader.Expect("Size");
    if (!size) break;
    // A byte count past what a file can hold is no byte count.
    const double bytes = Number(size->value);
    // Converting a double outside the range of long long is undefined, and 9.2e18 lies just below
    // the limit of about 9.223e18. So 1e19 gives 0, while 1536.7 is cut to 1536.
    f.size = std::fabs(bytes) < 9.2e18 ? static_cast<long long>(bytes) : 0;
    files.push_back(std::move(f));
  }
  return files;
}

}  // namespace quillent
