// The shape archive: the exact bytes of the format, back-references, the
// variants written as their base class, and refused streams that leave
// nothing behind.

#include <gtest/gtest.h>

#include <string>

#include "shapes/Shapery.h"
#include "shapes/tests/support/ShapesTesting.h"

namespace shapery {
namespace {

// Spaces and other characters that are not hex digits are skipped, so the strings can be grouped
// for reading. Digits pair up into bytes in stream order: "0D000000" gives 0D 00 00 00, the
// little-endian 13. A single digit left at the end is dropped.
std::vector<std::uint8_t> Hex(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  std::string digits;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// One rectangle's fields, 72 bytes: 16 + 16 + 12 + 12 + 16 over the five rows. It must stay above
// kTwoRects, which is built from it during static initialisation.
const std::string kRectFields =
    "00000000 03020000 0D000000 00000000"  // VALUE, state, raster operation, reserved
    "05000000 05000000 64000000 64000000"  // frame
    "00000000 00000000 00000000"           // user data, origin
    "0000803F 0000803F FFFFFFFF"           // scales, z-order
    "00000000 01000000 00000000 00000006";  // pen style, width, colour, fill

// Reading order: object count 2, FFFF for a class not met before, schema 0, name length 9, the
// letters "CCVisRect", the first object's fields, then 0x8001 and the second object's fields. The
// high bit marks a class reference and the rest is the index, here 1. Classes and objects share
// one numbering: the class is 1, the first rectangle 2, the second 3.
const std::string kTwoRects = "0200 FFFF 0000 0900 4343566973526563 74" + kRectFields + "0180" + kRectFields;

// Serialize works both ways: an archive made without bytes collects what is written, and one made
// from bytes is read from.
std::vector<std::uint8_t> Store(CCVisObjList& list) {
  CArchive ar;
  list.Serialize(ar);
  return ar.Bytes();
}

TEST(ShapeArchive, TwoDefaultRectanglesAreTheFormatsBytesAndReadBackEqual) {
  CCVisObjList list;
  list.AddTail(std::make_unique<CCVisRect>());
  list.AddTail(std::make_unique<CCVisRect>());
  const std::vector<std::uint8_t> bytes = Store(list);
  // 163 = 2 for the count + 15 for the class header (2 + 2 + 2 + 9) + 72 + 2 for the class
  // reference + 72.
  ASSERT_EQ(bytes.size(), 163u);
  EXPECT_EQ(bytes, Hex(kTwoRects));

  CArchive in(bytes);
  CCVisObjList read;
  read.Serialize(in);
  ASSERT_EQ(in.Error(), ArchiveError::none);
  ASSERT_EQ(read.GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    auto* r = dynamic_cast<CCVisRect*>(read.GetAt(i));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetRuntimeClass(), &CCVisRect::classCCVisRect);
    EXPECT_EQ(r->Value(), 0);
    EXPECT_EQ(r->StateWord().word, 0x203u);
    EXPECT_EQ(r->RasterOp(), 13);
    EXPECT_EQ(r->Frame(), (CRect{5, 5, 100, 100}));
    EXPECT_EQ(r->getUsrData(), 0);
    EXPECT_EQ(r->Origin(), (CPoint{0, 0}));
    EXPECT_EQ(r->HScale(), 1.0f);
    EXPECT_EQ(r->VScale(), 1.0f);
    EXPECT_EQ(r->ZOrder(), -1);
    EXPECT_EQ(r->PenStyle(), 0);
    EXPECT_EQ(r->PenWidth(), 1);
    EXPECT_EQ(r->BordColor(), 0u);
    EXPECT_EQ(r->FillColor(), 0x6000000u);
    // What the archive does not keep has the constructor's defaults.
    EXPECT_EQ(r->MouseRect(), (CRect{5, 5, 100, 100}));
    EXPECT_EQ(r->Owner(), nullptr);
  }
  // Written again, the list gives the same bytes.
  EXPECT_EQ(Store(read), bytes);
}

// The sums are tag, schema, name length, name and fields. WriteObject puts no list count in front.
// A rectangle has 16 bytes more than a plain object, its pen style, pen width, colour and fill,
// and a name one letter longer.
TEST(ShapeArchive, PlainObjectTakesFiftySixBytesAfterItsClass) {
  CCVisObj obj;
  CArchive ar;
  ar.WriteObject(&obj);
  EXPECT_EQ(ar.Bytes().size(), 2u + 2 + 2 + 8 + 56);
  CCVisRect rect;
  CArchive ar2;
  ar2.WriteObject(&rect);
  EXPECT_EQ(ar2.Bytes().size(), 2u + 2 + 2 + 9 + 72);
}

TEST(ShapeArchive, ObjectWrittenTwiceIsItsIndexTheSecondTime) {
  CCVisObj obj;
  obj.setUsrData(77);
  CArchive ar;
  ar.WriteObject(&obj);
  const std::size_t once = ar.Bytes().size();
  ar.WriteObject(&obj);
  ASSERT_EQ(ar.Bytes().size(), once + 2);
  // The class took index 1 and the object 2, so the repeat is just the 16-bit value 2, low byte
  // first.
  EXPECT_EQ(ar.Bytes()[once], 0x02);
  EXPECT_EQ(ar.Bytes()[once + 1], 0x00);

  CArchive in(ar.Bytes());
  IGObject* first = in.ReadObject();
  IGObject* second = in.ReadObject();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(static_cast<CCVisObj*>(first)->getUsrData(), 77);
  // The archive keeps what it has read until TakeObject hands it over. Both reads gave the same
  // pointer, so the second take must answer null, or two unique_ptrs would own one object.
  std::unique_ptr<IGObject> mine = in.TakeObject(first);
  EXPECT_NE(mine, nullptr);
  EXPECT_EQ(in.TakeObject(second), nullptr);
}

TEST(ShapeArchive, VariantsAreWrittenAndReadAsTheirBaseClass) {
  CCVisObjList list;
  list.AddTail(std::make_unique<CCVisRectBack>());
  list.AddTail(std::make_unique<CCVisRectBevel>(0xFF, CRect{1, 2, 3, 4}));
  list.AddTail(std::make_unique<CCVisRectMenuFr>(0xFF, CRect{1, 2, 3, 4}));
  list.AddTail(std::make_unique<CCVisText>("text", CRect{1, 2, 30, 40}, 0, 0, 0));
  const std::vector<std::uint8_t> bytes = Store(list);
  const std::string text(bytes.begin(), bytes.end());
  // Class names are stored as plain characters, so a search through the raw bytes would find them.
  EXPECT_EQ(text.find("CCVisRectBack"), std::string::npos);
  EXPECT_EQ(text.find("CCVisText"), std::string::npos);

  CArchive in(bytes);
  CCVisObjList read;
  read.Serialize(in);
  ASSERT_EQ(read.GetCount(), 4);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(read.GetAt(i)->GetRuntimeClass(), &CCVisRect::classCCVisRect);
    // typeid compares the exact class, where a dynamic_cast would also accept a derived one. The
    // variant's type is lost on the way, but its field values, such as the fill colour below, are
    // kept.
    EXPECT_EQ(typeid(*read.GetAt(i)), typeid(CCVisRect));
  }
  EXPECT_EQ(static_cast<CCVisRect*>(read.GetAt(0))->FillColor(), 0u);
  EXPECT_EQ(typeid(*read.GetAt(3)), typeid(CCVisObj));
  EXPECT_EQ(read.GetAt(3)->Frame(), (CRect{1, 2, 30, 40}));
}

TEST(ShapeArchive, PolygonIsWrittenUnderItsOwnNameWithTheLinesFields) {
  CCVisPoligon polygon;
  polygon.Add({0, 0});
  polygon.Add({10, 0});
  polygon.Add({-3, 7});
  polygon.SetPenWidth(2);
  CArchive ar;
  ar.WriteObject(&polygon);
  const std::vector<std::uint8_t>& b = ar.Bytes();
  // After the 18 bytes of header and name come the 72 bytes a rectangle also has, a 16-bit point
  // count at offset 90, and 8 bytes for each of the three points.
  ASSERT_EQ(b.size(), 2u + 2 + 2 + 12 + 72 + 2 + 3 * 8);
  EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 18), "CCVisPoligon");
  EXPECT_EQ(b[18 + 72], 3);

  CArchive in(b);
  std::unique_ptr<IGObject> read = in.TakeObject(in.ReadObject());
  auto* p = dynamic_cast<CCVisPoligon*>(read.get());
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Points(), polygon.Points());
  EXPECT_EQ(p->PenWidth(), 2);
}

TEST(ShapeArchive, LargeIndicesAndCountsUseTheLongForms) {
  // More than 0x7FFF items: back-references and class references past that
  // index take the 32-bit forms.
  CCVisObjList list;
  for (int i = 0; i < 0x7FFF; ++i) list.AddTail(std::make_unique<CCVisObj>());
  auto line = std::make_unique<CCVisLine>();
  // 0xFFFF is the first count that does not fit the short form, because that 16-bit value
  // announces a 32-bit count.
  for (int i = 0; i < 0xFFFF; ++i) line->Add({i, -i});
  CCVisLine* lineRef = line.get();
  list.AddTail(std::move(line));
  list.AddTail(std::make_unique<CCVisLine>());
  list.AddTail(list.GetAt(0x7FFF - 1));  // the last plain object again
  list.AddTail(lineRef);
  CArchive ar;
  list.Serialize(ar);

  CArchive in(ar.Bytes());
  CCVisObjList read;
  read.Serialize(in);
  ASSERT_EQ(in.Error(), ArchiveError::none);
  ASSERT_EQ(read.GetCount(), 0x7FFF + 4);
  auto* l = dynamic_cast<CCVisLine*>(read.GetAt(0x7FFF));
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Points().size(), 0xFFFFu);
  EXPECT_EQ(l->Points().back(), (CPoint{0xFFFE, -0xFFFE}));
  EXPECT_EQ(typeid(*read.GetAt(0x7FFF + 1)), typeid(CCVisLine));
  // Pointer equality shows that a back-reference gives the object already read and not a copy.
  EXPECT_EQ(read.GetAt(0x7FFF + 2), read.GetAt(0x7FFF - 1));
  EXPECT_EQ(read.GetAt(0x7FFF + 3), l);
  // Written again the list gives the same bytes.
  CArchive again;
  read.Serialize(again);
  EXPECT_EQ(again.Bytes(), ar.Bytes());
}

TEST(ShapeArchive, RefusedStreamsLeaveNoObjectBehind) {
  const std::vector<std::uint8_t> good = Hex(kTwoRects);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    ArchiveError error;
  };
  std::vector<Case> cases;
  auto badSchema = good;
  // Offsets in the good stream: count at 0, tag at 2, schema at 4, name length at 6, name from 8
  // to 16.
  badSchema[4] = 1;
  cases.push_back({"bad schema", badSchema, ArchiveError::badSchema});
  auto badName = good;
  badName[16] = 'x';  // "CCVisRecx"
  cases.push_back({"bad class name", badName, ArchiveError::badClass});
  auto notVisual = Hex("0100 FFFF 0100 0800 4947 4F62 6A65 6374 00000000");  // an IGObject
  cases.push_back({"object that is not visual", notVisual, ArchiveError::badClass});
  auto badIndex = good;
  // 2 for the count, 15 for the class header and 72 for the fields lead to the low byte of the
  // second object's class reference.
  badIndex[2 + 15 + 72] = 0x05;  // class reference 0x8005, never given
  cases.push_back({"unknown class index", badIndex, ArchiveError::badIndex});
  {
    CCVisObjList one;
    one.AddTail(std::make_unique<CCVisLine>());
    auto bytes = Store(one);
    // The short count is replaced by the FFFF escape and 0x7FFFFFFF, with two bytes left after it.
    // The reader has to answer badCount for a count the remaining bytes cannot hold, not
    // endOfFile.
    bytes.resize(bytes.size() - 2);  // the point count, 0
    for (std::uint8_t b : Hex("FFFF FFFFFF7F 0000")) bytes.push_back(b);
    cases.push_back({"point count beyond the stream", bytes, ArchiveError::badCount});
  }
  // Covers the lengths 0 to 162. A cut at 100 falls in the second rectangle, after the first was
  // read in full, and still the first must not stay in the list.
  for (std::size_t cut = 0; cut < good.size(); ++cut)
    cases.push_back({"cut stream", std::vector<std::uint8_t>(good.begin(), good.begin() + cut), ArchiveError::endOfFile});

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.bytes.size()) + " bytes");
    CCVisObjList list;
    testing::CountedRect kept;
    list.AddTail(&kept);  // what the list had before stays
    CArchive in(c.bytes);
    list.Serialize(in);
    EXPECT_EQ(in.Error(), c.error);
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), &kept);
    // kept is declared after list and so ends before it; its entry is taken out first.
    list.RemoveAll();
  }
}

}  // namespace
}  // namespace shapery
