#pragma once
// Reads the transfer server's file list, an XML document, into a flat list
// of items and walks it expecting named values in order.

#include <string>
#include <vector>

namespace quillent {

class ProxyCredentials;

struct ListItem {
  int level = 0;
  int kind = 0;  // 0 element, 2 element with a text value
  std::string name;
  std::string value;
};

class ListReader {
 public:
  // 0 on success, 1 on failure (after its message); a failure leaves the list empty.
  int Load(const std::string& url, const std::string& user, const std::string& password,
           ProxyCredentials* proxy = nullptr);
  // The same from a document's text; url names it in messages.
  int Parse(const std::string& document, const std::string& url);

  bool HasMore(int kind) const;
  // The next item of the kind (0: any), moving past it; null at the end.
  const ListItem* Next(int kind, bool report);
  // The next value item when its name matches without regard to case.
  const ListItem* Expect(const std::string& name);
  ListItem Item(int index) const;
  int Count() const { return static_cast<int>(items_.size()); }

 private:
  void Add(int level, const std::string& name);
  friend struct Flattener;

  std::vector<ListItem> items_;
  std::size_t cursor_ = 0;
};

// The entries of the list: repeated Name, Date, Size triples.
struct ListedFile {
  std::string name;
  double date = 0;
  long long size = 0;
};
std::vector<ListedFile> ReadFileTriples(ListReader& reader);

}  // namespace quillent
