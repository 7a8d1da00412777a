/*
 * Builds small .xlsx packages from a plain description, and records which files get handed to the
 * desktop's opener. MakeTemplate first puts the XML parts together as strings and then adds them
 * to a libzip archive, so the relationship ids, part names and shared string numbers written in
 * one part have to agree with those in the others. The cell references of the description decide
 * where a text lands and in which order rows and cells are written. RecordedLaunches points an
 * environment variable at a script that appends its argument to a log; Files polls that log, since
 * a launch can finish after the call that started it.
 */
#pragma once
// Small job-ticket templates written by the tests: a workbook whose first
// sheet carries labels (shared strings), old values in some cells, defined
// names and, when asked, an earlier "Barcode" picture and a second sheet.
#include <gtest/gtest.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Paths.h"
#include "testing/Waiting.h"

namespace ticketry::testing {

// names is a list and is written in its own order. texts is a map sorted by the characters of the
// reference, so "B10" comes before "B2" here, and MakeTemplate has to sort it again by row and
// column number.
struct TemplateLayout {
  std::string sheetName = "Ticket";
  // Defined name → reference on the first sheet without the sheet ("$B$2").
  std::vector<std::pair<std::string, std::string>> names;
  // Cell → text (labels and old values, as shared strings).
  std::map<std::string, std::string> texts;
  // Adds a picture on the first sheet. That takes four further parts (two relationship parts, the
  // drawing and its image), two content types and a drawing element in the sheet, all switched by
  // this one flag.
  bool oldBarcodePicture = false;
  // Adds an empty sheet "Notes" and a defined name "Elsewhere" on it, so that the workbook also
  // has a name that lies off the first sheet.
  bool secondSheet = false;
};

// The form a sheet name takes in a reference: apostrophes around it and inner ones doubled, so
// Bob's becomes 'Bob''s'. Names that need no quotes may have them too, so there is no check for
// that.
inline std::string QuotedSheet(const std::string& name) {
  std::string out = "'";
  for (char c : name) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Serves both element text and attribute values, as the attributes here stand in double quotes and
// an apostrophe may stay as it is. The input is read once and the output never again, so the
// ampersand of an entity just written is not escaped a second time.
inline std::string XmlEscape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// With a last argument of 0 libzip neither copies nor frees the buffer, and it reads it when the
// archive is closed. The data is therefore copied into keep, which must outlive zip_close and must
// not move its strings: a short string lies inside the string object, so a growing vector would
// change its address. A failed ASSERT leaves this function, not the caller.
inline void AddPart(zip_t* zip, const std::string& name, const std::string& data, std::vector<std::string>* keep) {
  keep->push_back(data);
  zip_source_t* src = zip_source_buffer(zip, keep->back().data(), keep->back().size(), 0);
  ASSERT_TRUE(src);
  ASSERT_GE(zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
}

// Replaces an earlier file of that name in the temporary directory and returns the path even when
// the archive cannot be created; the test then carries the recorded failure.
inline std::filesystem::path MakeTemplate(const TemplateLayout& layout, const std::string& fileName = "template.xlsx") {
  const std::filesystem::path path = platform::TempDirectory() / fileName;
  std::filesystem::remove(path);
  const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";

  std::string types =
      head +
      "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
      "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
      "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
  // An image part gets its type by extension, so this entry is enough for the picture. The parts
  // with an Override are typed by their full name, which wins over the extension.
  if (layout.oldBarcodePicture) types += "<Default Extension=\"png\" ContentType=\"image/png\"/>";
  types +=
      "<Override PartName=\"/xl/workbook.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
      "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
      "<Override PartName=\"/xl/styles.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
      "<Override PartName=\"/xl/sharedStrings.xml\" "
      "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  if (layout.secondSheet)
    types +=
        "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>";
  if (layout.oldBarcodePicture)
    types +=
        "<Override PartName=\"/xl/drawings/drawing1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>";
  types += "</Types>";

  std::string rootRels = head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                         "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";

  std::string workbook = head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets><sheet name=\"" +
                         XmlEscape(layout.sheetName) + "\" sheetId=\"1\" r:id=\"rId1\"/>";
  if (layout.secondSheet) workbook += "<sheet name=\"Notes\" sheetId=\"2\" r:id=\"rId4\"/>";
  workbook += "</sheets>";
  if (!layout.names.empty() || layout.secondSheet) {
    workbook += "<definedNames>";
    // The name goes in as it is and must be free of characters special to XML; the sheet name and
    // the reference are escaped.
    for (const auto& [name, ref] : layout.names)
      workbook += "<definedName name=\"" + name + "\">" + XmlEscape(QuotedSheet(layout.sheetName) + "!" + ref) +
                  "</definedName>";
    if (layout.secondSheet) workbook += "<definedName name=\"Elsewhere\">Notes!$A$1</definedName>";
    workbook += "</definedNames>";
  }
  workbook += "</workbook>";

  std::string wbRels = head + "<Relationships xmlns=\"" + pkg +
                       "\">"
                       "<Relationship Id=\"rId1\" Type=\"" +
                       rel +
                       "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                       "<Relationship Id=\"rId2\" Type=\"" +
                       rel +
                       "/styles\" Target=\"styles.xml\"/>"
                       "<Relationship Id=\"rId3\" Type=\"" +
                       rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  if (layout.secondSheet)
    wbRels += "<Relationship Id=\"rId4\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet2.xml\"/>";
  wbRels += "</Relationships>";

  // Rows in order, cells in order, every text a shared string.
  std::map<int, std::map<int, std::string>> rows;
  for (const auto& [cell, text] : layout.texts) {
    // A reference has to be capital letters followed by digits, without dollar signs. For "B12"
    // digit is 1, so the column comes from "B" and the row from "12".
    size_t digit = cell.find_first_of("0123456789");
    int column = 0;
    // Letters count as digits from 1 to 26 in base 26: "B" gives 2, and "AA" gives 1, then 1 * 26
    // + 1 = 27.
    for (size_t i = 0; i < digit; ++i) column = column * 26 + (cell[i] - 'A' + 1);
    rows[std::atoi(cell.c_str() + digit)][column] = cell;
  }
  std::string strings;
  // The index of the next shared string, and in the end their number. A cell and its string are
  // written in the same step, so the two stay matched; equal texts get an entry each, which is why
  // count and uniqueCount are the same below.
  int count = 0;
  std::string sheet =
      head + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><dimension ref=\"A1\"/><sheetData>";
  for (const auto& [row, cells] : rows) {
    sheet += "<row r=\"" + std::to_string(row) + "\">";
    for (const auto& [column, cell] : cells) {
      sheet += "<c r=\"" + cell + "\" t=\"s\"><v>" + std::to_string(count++) + "</v></c>";
      strings += "<si><t>" + XmlEscape(layout.texts.at(cell)) + "</t></si>";
    }
    sheet += "</row>";
  }
  sheet +=
      "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
      "footer=\"0.3\"/>";
  // The schema fixes the order of a worksheet's children, and the drawing comes after the page
  // margins. This rId1 is looked up in the sheet's own relationships, not in the workbook's.
  if (layout.oldBarcodePicture) sheet += "<drawing r:id=\"rId1\"/>";
  sheet += "</worksheet>";
  std::string shared = head + "<sst xmlns=\"" + main + "\" count=\"" + std::to_string(count) + "\" uniqueCount=\"" +
                       std::to_string(count) + "\">" + strings + "</sst>";
  // One font, fill and border and a single cell format with the General number format, so no cell
  // of the template shows dates by itself.
  std::string styles =
      head + "<styleSheet xmlns=\"" + main +
      "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
      "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "</styleSheet>";

  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  EXPECT_TRUE(zip);
  if (!zip) return path;
  std::vector<std::string> keep;
  // At most 12 parts are added (seven fixed, one for the second sheet, four for the picture), so
  // the vector does not reallocate and the addresses libzip holds stay valid. Going past 16 parts
  // needs a larger number here.
  keep.reserve(16);
  AddPart(zip, "[Content_Types].xml", types, &keep);
  AddPart(zip, "_rels/.rels", rootRels, &keep);
  AddPart(zip, "xl/workbook.xml", workbook, &keep);
  AddPart(zip, "xl/_rels/workbook.xml.rels", wbRels, &keep);
  AddPart(zip, "xl/worksheets/sheet1.xml", sheet, &keep);
  AddPart(zip, "xl/styles.xml", styles, &keep);
  AddPart(zip, "xl/sharedStrings.xml", shared, &keep);
  if (layout.secondSheet) {
    AddPart(zip, "xl/worksheets/sheet2.xml", head + "<worksheet xmlns=\"" + main + "\"><sheetData/></worksheet>",
            &keep);
  }
  if (layout.oldBarcodePicture) {
    AddPart(zip, "xl/worksheets/_rels/sheet1.xml.rels",
            head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>",
            &keep);
    AddPart(zip, "xl/drawings/_rels/drawing1.xml.rels",
            head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                "/image\" Target=\"../media/image1.png\"/></Relationships>",
            &keep);
    AddPart(zip, "xl/media/image1.png", std::string("\x89PNG\r\n\x1a\n", 8), &keep);
    // Anchor columns and rows count from zero, so 5 and 5 put the picture at F6.
    AddPart(zip, "xl/drawings/drawing1.xml",
            head +
                "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" +
                rel +
                "\"><xdr:oneCellAnchor><xdr:from><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>5</xdr:row>"
                "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"100\" cy=\"100\"/><xdr:pic><xdr:nvPicPr>"
                "<xdr:cNvPr id=\"7\" name=\"Barcode\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill><a:blip "
                "r:embed=\"rId1\"/></xdr:blipFill><xdr:spPr/></xdr:pic><xdr:clientData/></xdr:oneCellAnchor>"
                "</xdr:wsDr>",
            &keep);
  }
  // The buffers are read and the file is written in this call, so an error in writing shows up
  // here and not in AddPart.
  EXPECT_EQ(zip_close(zip), 0);
  return path;
}

// The desktop's opener of the test: records every file it is handed.
class RecordedLaunches {
 public:
  RecordedLaunches() {
    log_ = platform::TempDirectory() / "launches.log";
    std::filesystem::remove(log_);
    script_ = platform::TempDirectory() / "opener.sh";
    {
      // The inner block closes the script before it can be run: until then its text may sit in the
      // stream's buffer, and Linux refuses to execute a file that is open for writing.
      std::ofstream s(script_);
      s << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << log_.string() << "'\n";
    }
    std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
    setenv("ARRABEL_DESKTOP_OPENER", script_.c_str(), 1);
  }
  // A value the variable had before is not brought back, and two of these objects at once would
  // share the one variable.
  ~RecordedLaunches() { unsetenv("ARRABEL_DESKTOP_OPENER"); }

  // The files opened so far, waiting for at least count of them.
  std::vector<std::string> Files(size_t count) const {
    // The list is rebuilt from the whole log at each look, so no line is counted twice. The
    // outcome of the wait is not used: callers check the size themselves. A count of 0 is met at
    // the first look and waits for nothing.
    std::vector<std::string> files;
    arrabel::testing::WaitUntil([&] {
      files.clear();
      std::ifstream in(log_);
      for (std::string line; std::getline(in, line);) files.push_back(line);
      return files.size() >= count;
    });
    return files;
  }

 private:
  std::filesystem::path log_, script_;
};

}  // namespace ticketry::testing
