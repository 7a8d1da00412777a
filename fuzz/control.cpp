// The publishing control file, run as Execute runs it, without a database:
// its elements walked, its maps and placeholders resolved, its output files
// opened and written and its stylesheet (the identity transform beside it)
// applied; every query fails to connect. The harness runs in a folder of its
// own and skips a control file whose names or map values name a folder
// (before or after entities), since outputs are opened where the file says.
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "fuzz/Input.h"
#include "publishing/Markvale.h"

namespace {

bool NamesFolder(const xmlChar* value) {
  const char* text = reinterpret_cast<const char*>(value);
  return text && (std::strchr(text, '/') || std::strchr(text, '\\') || std::strstr(text, ".."));
}

bool AnyFolder(xmlDoc* doc, const xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (const xmlAttr* a = node->properties; a; a = a->next) {
      // The names of outputs and stylesheets, and the map values that
      // placeholders in them may become.
      if (xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>("name")) != 0 &&
          xmlStrcasecmp(a->name, reinterpret_cast<const xmlChar*>("out")) != 0)
        continue;
      xmlChar* value = xmlNodeListGetString(doc, a->children, 1);
      const bool folder = NamesFolder(value);
      xmlFree(value);
      if (folder) return true;
    }
    if (AnyFolder(doc, node->children)) return true;
  }
  return false;
}

// True when the control file may run here.
bool Confined(const std::uint8_t* data, std::size_t size) {
  xmlDoc* doc =
      xmlReadMemory(reinterpret_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                    XML_PARSE_NOENT | XML_PARSE_DTDATTR | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  // Not well formed: the interpreter refuses it as it loads it.
  if (!doc) return true;
  const bool confined = !AnyFolder(doc, doc->children);
  xmlFreeDoc(doc);
  return confined;
}

const char* const kIdentity =
    "<?xml version=\"1.0\"?>\n"
    "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
    "  <xsl:output method=\"xml\" indent=\"yes\"/>\n"
    "  <xsl:template match=\"@*|node()\"><xsl:copy><xsl:apply-templates select=\"@*|node()\"/></xsl:copy>"
    "</xsl:template>\n"
    "</xsl:stylesheet>\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace fs = std::filesystem;
  if (size > (1 << 20) || !Confined(data, size)) return 0;
  static const fs::path base = [] {
    const fs::path folder = fuzzinput::Folder() / "publishing";
    fs::create_directories(folder / "XML");
    fs::create_directories(folder / "out");
    std::ofstream(folder / "XML" / "identity.xsl") << kIdentity;
    return folder;
  }();
  fuzzinput::AsFile(data, size, "control.xml", base / "XML");
  markvale::CMarkvale publisher;
  publisher.SetBaseFilePath(base.string());
  publisher.SetDatabase("Cust01");
  publisher.SetGlobalInfo("jobid", "7");
  // Outputs named without a folder are made in the harness's own folder;
  // the fuzzer's working folder comes back before it writes its files.
  const int back = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (back < 0 || chdir((base / "out").c_str()) != 0) std::abort();
  try {
    publisher.Execute("control.xml", 0, 0);
  } catch (int) {
    // An output that cannot be opened, written or closed.
  }
  if (fchdir(back) != 0) std::abort();
  close(back);
  std::string error;
  publisher.GetLastError(error);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(base / "out", ec)) fs::remove_all(entry.path(), ec);
  return 0;
}
