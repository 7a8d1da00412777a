// The window search over the X server: the top-level windows are the
// children of each screen's root, walked in stacking order, and a title is
// the window's WM_NAME (or its UTF-8 _NET_WM_NAME).

#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "install/Pemberlin.h"

namespace pemberlin {

namespace {

// Tells whether a top-level window's title contains a given text, without regard to case.
// FindWindowLike opens its own X connection, looks up two atoms once and returns 1 at the first
// match on any screen. Reply frees what xcb allocated, and the connection's holder disconnects on
// each way out.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The 1 asks only for an atom that exists already. Otherwise the result is XCB_ATOM_NONE, which
// Property answers with an empty text.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::string Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type) {
  if (property == XCB_ATOM_NONE) return {};
  // At most 1,023 characters of a title are looked at.
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1023 / 4 + 1), nullptr), &std::free);
  if (!r) return {};
  const int length = xcb_get_property_value_length(r.get());
  std::string text(static_cast<const char*>(xcb_get_property_value(r.get())), static_cast<std::size_t>(length));
  // The request counts in units of four bytes: 1023 / 4 + 1 = 256 units, or 1,024 bytes, one more
  // than the limit.
  if (text.size() > 1023) text.resize(1023);
  return text;
}

}  // namespace

std::int32_t FindWindowLike(const char* text, std::int32_t) {
  // A null or empty text is found in every title, so it matches the first window that has one.
  std::string wanted = Lower(std::string(text ? text : "").substr(0, 1023));
  std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> c(xcb_connect(nullptr, nullptr), &xcb_disconnect);
  // Without an X server the answer is 0, the same as for no match.
  if (!c || xcb_connection_has_error(c.get())) return 0;
  const xcb_atom_t netName = Atom(c.get(), "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(c.get(), "UTF8_STRING");
  for (auto screens = xcb_setup_roots_iterator(xcb_get_setup(c.get())); screens.rem; xcb_screen_next(&screens)) {
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(c.get(), xcb_query_tree(c.get(), screens.data->root), nullptr), &std::free);
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
      std::string title = Property(c.get(), children[i], XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
      if (title.empty()) title = Property(c.get(), children[i], netName, utf8);
      if (!title.empty() && Lower(title).find(wanted) != std::string::npos) return 1;
    }
  }
  return 0;
}

}  // namespace pemberlin
