#pragma once
// Reads what a label printer received back into the labels it prints: for
// each printed label its fields (kind, position, font, size and data), as
// the printer's own language defines them. Tests compare these with the
// labels they expect, so a changed byte that prints the same label passes
// and one that moves, drops or garbles a field fails. Anything the decoder
// does not know is reported as an error, never skipped.
#include <cctype>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace labelwright::testing {

struct LabelField {
  char kind = 'T';   // 'T' printed text, 'B' barcode
  int x = 0;         // Unimark: column; Intermec: origin x
  int y = 0;         // Unimark: row; Intermec: origin y
  int rotation = 0;  // Unimark: orientation digit; Intermec: direction (f)
  std::string font;  // Unimark: font or barcode letter; Intermec: font or symbology code (c)
  std::string size;  // Unimark: width, height multipliers and size; Intermec: the h, w (and barcode) settings
  std::string data;
  int number = -1;  // Intermec field number
  bool operator==(const LabelField&) const = default;
};

struct PrintedLabel {
  bool printed = true;  // false: formatted, then dropped by a new label start before its print command
  bool blank = false;   // a form feed
  std::vector<LabelField> fields;
  bool operator==(const PrintedLabel&) const = default;
};

struct DecodedStream {
  std::vector<std::string> setup;  // commands outside any label, in order
  std::vector<PrintedLabel> labels;
  bool endsWithLabelStart = false;  // Unimark: a label begun and waiting for its records
  std::vector<std::string> errors;
};

inline void PrintTo(const LabelField& f, std::ostream* os) {
  *os << (f.kind == 'B' ? "barcode" : "text") << (f.number >= 0 ? " #" + std::to_string(f.number) : std::string())
      << " at " << f.x << "," << f.y << " rot " << f.rotation << " font " << f.font << " size " << f.size << " '"
      << f.data << "'";
}
inline void PrintTo(const PrintedLabel& l, std::ostream* os) {
  *os << (l.blank ? "blank" : "label") << (l.printed ? "" : " (not printed)") << " {";
  for (const LabelField& f : l.fields) {
    *os << "\n    ";
    PrintTo(f, os);
  }
  *os << "}";
}

namespace decoding {

inline bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isdigit(c)) return false;
  return true;
}

inline bool HasControl(const std::string& s) {
  for (unsigned char c : s)
    if (c < 32 || c == 127) return true;
  return false;
}

}  // namespace decoding

// The Unimark 570's line language: lines ended by CR; STX "L" begins a
// label, "H.." sets the heat ("H22" labels, "H20" a blank feed), "D11" and
// "PI" follow; then one record a field, fixed-width: orientation, font or
// barcode letter ("e" a barcode, its data after the subset letter "A"),
// width and height multipliers, three digits of size, four of row, four of
// column, then the data; "E" prints the label.
inline DecodedStream DecodeUnimark(const std::string& bytes) {
  using namespace decoding;
  DecodedStream out;
  bool open = false;       // inside a label start
  bool startDone = false;  // its heat, D11 and PI seen
  std::string heat;
  int header = 0;
  PrintedLabel current;
  auto drop = [&] {
    if (!current.fields.empty()) {
      current.printed = false;
      out.labels.push_back(current);
    }
    current = {};
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t cr = bytes.find('\r', at);
    if (cr == std::string::npos) {
      out.errors.push_back("bytes after the last CR: " + bytes.substr(at));
      break;
    }
    const std::string line = bytes.substr(at, cr - at);
    at = cr + 1;
    if (line == "\x02L") {
      if (open) drop();
      open = true;
      startDone = false;
      header = 0;
      heat.clear();
      continue;
    }
    if (!open) {
      out.errors.push_back("line outside a label: " + line);
      continue;
    }
    if (!startDone) {
      // The three lines of the label start, in their order.
      const bool ok = (header == 0 && line.size() == 3 && line[0] == 'H' && AllDigits(line.substr(1))) ||
                      (header == 1 && line == "D11") || (header == 2 && line == "PI");
      if (!ok) {
        out.errors.push_back("unexpected line in a label start: " + line);
        continue;
      }
      if (header == 0) heat = line;
      if (++header == 3) startDone = true;
      continue;
    }
    if (line == "E") {
      if (heat == "H20" && current.fields.empty())
        current.blank = true;
      else if (heat != "H22")
        out.errors.push_back("label printed with heat " + heat);
      out.labels.push_back(current);
      current = {};
      open = false;
      continue;
    }
    // A field record.
    if (line.size() < 15 || !AllDigits(line.substr(4, 11)) || HasControl(line)) {
      out.errors.push_back("not a field record: " + line);
      continue;
    }
    LabelField f;
    f.rotation = line[0] - '0';
    f.font = line.substr(1, 1);
    f.size = line.substr(2, 5);
    f.y = std::stoi(line.substr(7, 4));
    f.x = std::stoi(line.substr(11, 4));
    f.data = line.substr(15);
    if (f.font == "e") {
      f.kind = 'B';
      if (f.data.empty() || f.data[0] != 'A')
        out.errors.push_back("barcode without its subset letter: " + line);
      else
        f.data.erase(0, 1);
    } else if (!std::isdigit(static_cast<unsigned char>(f.font[0]))) {
      out.errors.push_back("unknown font: " + line);
    }
    current.fields.push_back(f);
  }
  if (open) {
    if (!current.fields.empty())
      drop();
    else
      out.endsWithLabelStart = startDone;
  }
  return out;
}

// The Intermec 3240's command texts, control characters written as their
// names in angle brackets: each command is "<STX>" ... "<ETX>". A format
// ("<ESC>C3", "<ESC>P", "E1;F1;", field definitions "H<n>;..." and
// "B<n>;...", "R;") defines the fields; a template ("R", "<ESC>E1;",
// "<CAN>", data records "<ESC>F<n><DEL>data<CR><LF>") fills them, and
// "<ETB>" prints. "<FF>" feeds a blank label. No raw control character
// belongs in the stream.
inline DecodedStream DecodeIntermec(const std::string& bytes) {
  using namespace decoding;
  DecodedStream out;
  if (HasControl(bytes)) out.errors.push_back("a raw control character was sent");
  std::map<int, LabelField> format;  // the format downloaded last
  std::map<int, std::string> data;
  enum { kOutside, kFormat, kTemplate } mode = kOutside;
  bool anyLabel = false;
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (bytes.compare(at, 5, "<STX>") != 0) {
      out.errors.push_back("text outside a command: " + bytes.substr(at, 40));
      break;
    }
    const std::size_t end = bytes.find("<ETX>", at + 5);
    if (end == std::string::npos) {
      out.errors.push_back("command without <ETX>: " + bytes.substr(at, 40));
      break;
    }
    const std::string c = bytes.substr(at + 5, end - at - 5);
    at = end + 5;
    if (c == "<ESC>C3") {
      mode = kFormat;
      format.clear();
    } else if (mode == kFormat && (c == "<ESC>P" || c == "E1;F1;")) {
    } else if (mode == kFormat && c == "R;") {
      mode = kOutside;
    } else if (mode == kFormat && (c.starts_with("H") || c.starts_with("B"))) {
      // "H0;o100,050;c26;f3;h20;w20;" or "B3;o200,050;c6,0,0;f3;h100;w2;r1;i0;b0;"
      LabelField f;
      f.kind = c[0] == 'B' ? 'B' : 'T';
      std::vector<std::string> parts;
      for (std::size_t p = 1, q; p < c.size(); p = q + 1) {
        q = c.find(';', p);
        if (q == std::string::npos) q = c.size();
        parts.push_back(c.substr(p, q - p));
      }
      bool ok = !parts.empty() && AllDigits(parts[0]) && c.back() == ';';
      if (ok) f.number = std::stoi(parts[0]);
      for (std::size_t i = 1; ok && i < parts.size(); ++i) {
        const std::string& p = parts[i];
        if (p.empty()) continue;
        const std::string v = p.substr(1);
        if (p[0] == 'o') {
          const std::size_t comma = v.find(',');
          ok = comma != std::string::npos && AllDigits(v.substr(0, comma)) && AllDigits(v.substr(comma + 1));
          if (ok) {
            f.x = std::stoi(v.substr(0, comma));
            f.y = std::stoi(v.substr(comma + 1));
          }
        } else if (p[0] == 'c') {
          // A barcode's symbology code carries two more settings, both 0 here.
          f.font = v;
          if (f.kind == 'B') {
            ok = v.size() > 4 && v.ends_with(",0,0");
            if (ok) f.font = v.substr(0, v.size() - 4);
          }
          ok = ok && AllDigits(f.font);
        } else if (p[0] == 'f') {
          ok = AllDigits(v);
          if (ok) f.rotation = std::stoi(v);
        } else if (std::string("hwrib").find(p[0]) != std::string::npos && AllDigits(v)) {
          f.size += p + ";";
        } else {
          ok = false;
        }
      }
      if (!ok || format.count(f.number))
        out.errors.push_back("bad field definition: " + c);
      else
        format[f.number] = f;
    } else if (c == "R") {
      mode = kTemplate;
    } else if (mode == kTemplate && c == "<ESC>E1;") {
    } else if (mode == kTemplate && c == "<CAN>") {
      data.clear();
    } else if (mode == kTemplate && c.starts_with("<ESC>F")) {
      const std::size_t del = c.find("<DEL>");
      const std::string number = del == std::string::npos ? "" : c.substr(6, del - 6);
      if (!AllDigits(number) || !c.ends_with("<CR><LF>") || del + 5 > c.size() - 8) {
        out.errors.push_back("bad data record: " + c);
        continue;
      }
      const int n = std::stoi(number);
      if (!format.count(n)) out.errors.push_back("data for an undefined field: " + c);
      if (data.count(n)) out.errors.push_back("field filled twice: " + c);
      data[n] = c.substr(del + 5, c.size() - 8 - del - 5);
    } else if (c == "<ETB>") {
      PrintedLabel label;
      for (auto& [n, f] : format) {
        LabelField filled = f;
        if (!data.count(n)) out.errors.push_back("field " + std::to_string(n) + " printed without data");
        filled.data = data[n];
        label.fields.push_back(filled);
      }
      out.labels.push_back(label);
      data.clear();
      mode = kOutside;
      anyLabel = true;
    } else if (c == "<FF>") {
      PrintedLabel blank;
      blank.blank = true;
      out.labels.push_back(blank);
      anyLabel = true;
    } else if (mode == kOutside && !anyLabel && c.starts_with("<SI>")) {
      out.setup.push_back(c);
    } else {
      out.errors.push_back("unknown command: " + c);
    }
  }
  return out;
}

}  // namespace labelwright::testing
