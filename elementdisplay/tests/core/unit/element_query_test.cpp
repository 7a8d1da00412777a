// The element query texts built from table masks, the pending query, the
// host's print query and the value formats of element values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "elementdisplay/Image.h"
#include "elementdisplay/image/Library.h"
#include "elementdisplay/image/Query.h"
#include "platform/core/Exports.h"
#include "platform/core/Registry.h"
#include "testing/Testing.h"

namespace {

using arrabel::testing::BoxScript;

// The texts are compared exactly, so the double space before AND and the spaces at both ends
// count. They let the joins be strung together without further separators.
constexpr const char* kWell = " Element.PlateID = Well.PlateID  AND Element.WellID = Well.WellID ";

// One table mask with the FROM and WHERE parts expected for it. The &1 stays in these texts as a
// placeholder for the owner; in the pending query's texts below it has become Cust01.dbo.
struct MaskCase {
  long mask;
  const char* from;
  std::string where;
};

// The bits can be read off the cases here and below: 0x1 is Kiv, 0x2 the two probes, 0x4 Well, 0x8
// Plate, 0x10 the inner and 0x100 the outer gene join, 0x20 KivGroupDtls and 0x80 GeneGroupDtls.
// 0x12F is thus 0x100 + 0x20 + 0x8 + 0x4 + 0x2 + 0x1. A table reached through Well brings Well
// along even without 0x4, as 0x8 alone shows.
TEST(ElementQuery, OptimizeQueryJoinsOnlyTheTablesOfTheMask) {
  const MaskCase cases[] = {
      {0, " FROM &1.tblElement Element ", ""},
      {0x40, " FROM &1.tblElement Element ", ""},
      {0x8, " FROM &1.tblElement Element , &1.tblWell Well , &1.tblPlate Plate ",
       std::string(" WHERE") + kWell + " AND  Plate.NumericID = Well.PlateID "},
      // The inner gene join replaces the outer one: one gene table, no " AND " at the end.
      {0x110, " FROM &1.tblElement Element , &1.tblWell Well , &1.tblGene Gene ",
       std::string(" WHERE") + kWell + " AND  Gene.NumericID = Well.GeneID "},
      {0x12F,
       " FROM &1.tblElement Element , &1.tblKivGroupDtls KivGroupDtls , &1.tblProbe Probe1, &1.tblProbe Probe2 "
       ", &1.tblKiv Kiv , &1.tblWell Well , &1.tblPlate Plate , &1.tblGene Gene ",
       std::string(" WHERE Kiv.NumericID = KivGroupDtls.KivID  AND  Kiv.Probe1ID = Probe1.NumericID  AND "
                   "Kiv.Probe2ID = Probe2.NumericID  AND  Kiv.NumericID = Element.KivID  AND ") +
           kWell + " AND  Plate.NumericID = Well.PlateID  AND  Gene.NumericID (+)= Well.GeneID "},
      {0x80, " FROM &1.tblElement Element , &1.tblWell Well , &1.tblGeneGroupDtls GeneGroupDtls ",
       std::string(" WHERE") + kWell + " AND  Well.GeneId = GeneGroupDtls.GeneID "},
  };
  for (const MaskCase& c : cases) {
    // Filled beforehand, so a call that appends to the strings or leaves them alone is noticed,
    // above all for mask 0, whose WHERE part must come back empty.
    std::string from = "x", where = "x";
    image::OptimizeQuery(c.mask, from, where);
    EXPECT_EQ(from, c.from) << c.mask;
    EXPECT_EQ(where, c.where) << c.mask;
  }
}

// The pending query is one object for the whole process. Each test starts from a fresh one, with a
// login that supplies the owner name Cust01 for the table names.
class PendingQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image::SetLoginInfo("Source", "Cust01", "user", "pw", "/data");
    image::ThePendingQuery() = image::PendingQuery{};
  }
};

TEST_F(PendingQueryTest, ASlideGroupDisplayAlwaysJoinsTheSlideAndItsGroup) {
  ASSERT_EQ(image::InitializeElementDisplay("KivGroupDtls.KivGroupID = 3", 1, 0, 3), 1);
  // Asks for Well alone (0x4). The slide and its group are added to it, so the mask read back
  // below is 0x20 + 0x4 + 0x1 = 0x25.
  image::OptimizeElementDisplayQuery(0x4, 1);
  const image::PendingQuery& q = image::ThePendingQuery();
  EXPECT_EQ(q.from,
            " FROM Cust01.dbo.tblElement Element , Cust01.dbo.tblKivGroupDtls KivGroupDtls , Cust01.dbo.tblKiv Kiv , "
            "Cust01.dbo.tblWell Well ");
  // The joins end in " AND " because a condition is waiting: the full text is the FROM part, this
  // part and the condition, simply put one after another.
  EXPECT_EQ(q.where,
            std::string(" WHERE Kiv.NumericID = KivGroupDtls.KivID  AND  Kiv.NumericID = Element.KivID  AND ") + kWell +
                " AND ");
  EXPECT_EQ(image::GetTableMask(), 0x25);
  EXPECT_EQ(image::ElementQueryText(q),
            "SELECT Element.KivId, Element.Location " + q.from + q.where + "KivGroupDtls.KivGroupID = 3");
}

TEST_F(PendingQueryTest, AConditionWithoutJoinsStartsTheWherePart) {
  image::InitializeElementDisplay("Element.KivID = 5", 0, -1, 0);
  image::OptimizeElementDisplayQuery(0, 0);
  // Without joins there is nothing to put an AND after, so the part is the bare keyword, ready for
  // the condition.
  EXPECT_EQ(image::ThePendingQuery().where, "WHERE ");
  image::InitializeElementDisplay("", 0, -1, 0);
  image::OptimizeElementDisplayQuery(0, 0);
  // With neither joins nor condition even the keyword must go, since a WHERE with nothing behind
  // it is not valid SQL.
  EXPECT_EQ(image::ThePendingQuery().where, "");
}

// The filter starts with WHERE only if nothing before it has done so. Either a condition or a
// table in the mask, whose join already has a WHERE, turns it into AND. The balanced flag picks
// CalibDiffExpr instead of DiffExpr.
TEST_F(PendingQueryTest, HidingElementsFiltersOnTheShownDifference) {
  struct Case {
    int balanced;
    long mask;
    const char* condition;
    const char* filter;
  } cases[] = {
      {0, 0, "", " WHERE Element.DiffExpr IS NOT NULL"},
      {1, 0, "", " WHERE Element.CalibDiffExpr IS NOT NULL"},
      {0, 0, "Element.KivID = 5", " AND Element.DiffExpr IS NOT NULL"},
      {1, 1, "", " AND Element.CalibDiffExpr IS NOT NULL"},
  };
  for (const Case& c : cases) {
    image::InitializeElementDisplay(c.condition, 0, -1, 0);
    image::PendingQuery& q = image::ThePendingQuery();
    q.hideElements = 1;
    q.balanced = c.balanced;
    // Set directly, without OptimizeElementDisplayQuery, so the filter's choice of keyword is
    // tested on the mask and the condition alone. The mask must come back unchanged.
    q.tableMask = c.mask;
    q.sortIndex = -1;  // no sort: nothing to load
    image::PrepareSortedQuery();
    EXPECT_EQ(q.filter, c.filter) << c.condition;
    EXPECT_EQ(q.order, "");
    EXPECT_EQ(image::GetTableMask(), c.mask);
  }
}

TEST_F(PendingQueryTest, TheHostsPrintQueryJoinsOnlyTheTestsThereAre) {
  image::InitializeElementDisplay("Element.KivID = 5", 0, -1, 0);
  image::PendingQuery& q = image::ThePendingQuery();
  q.filter = " AND Element.DiffExpr IS NOT NULL";
  q.order = " ORDER BY Element.Location ASC";
  // The fill leaves no terminator in the buffers, so the string comparisons hold only if the call
  // writes its own.
  std::vector<char> from(image::kHostFromBuffer, 'x'), where(image::kHostWhereBuffer, 'x');
  image::OptimizeQueryBStr(0x1, from.data(), where.data());
  EXPECT_STREQ(from.data(), " FROM Cust01.dbo.tblElement Element , Cust01.dbo.tblKiv Kiv ");
  // The order is joins, condition, filter, sort. The filter and the sort bring their own leading
  // space and keyword.
  EXPECT_STREQ(where.data(),
               " WHERE Kiv.NumericID = Element.KivID  AND Element.KivID = 5 AND Element.DiffExpr IS NOT NULL"
               " ORDER BY Element.Location ASC");

  // No condition: no dangling " AND ".
  q.condition.clear();
  q.filter.clear();
  image::OptimizeQueryBStr(0x1, from.data(), where.data());
  EXPECT_STREQ(where.data(), " WHERE Kiv.NumericID = Element.KivID  ORDER BY Element.Location ASC");
}

// The numbers 1 to 1199 with their commas make 3689 + 1198 = 4887 characters, more than the WHERE
// buffer takes. The FROM part would fit, yet it is emptied too, so the host never gets half a
// statement.
TEST_F(PendingQueryTest, APrintQueryTooLongForTheHostsBuffersLeavesBothEmpty) {
  std::string ids = "1";
  for (int i = 2; i < 1200; ++i) ids += "," + std::to_string(i);
  image::InitializeElementDisplay(("KIV.NumericID in (" + ids + ")").c_str(), 2, -1, 0);
  std::vector<char> from(image::kHostFromBuffer, 'x'), where(image::kHostWhereBuffer, 'x');
  {
    BoxScript boxes;
    boxes.Expect("too long");
    image::OptimizeQueryBStr(0x1, from.data(), where.data());
  }
  EXPECT_STREQ(from.data(), "");
  EXPECT_STREQ(where.data(), "");
  // Nothing was written past the buffers' ends either.
  EXPECT_EQ(from[1], 'x');
  // Had the text been copied in and then cut off, the second byte would be the W of " WHERE". The
  // x shows that only the terminator was written at the front.
  EXPECT_EQ(where[1], 'x');
}

// Each format rewrites the text in place. Signed tenths divide by ten and stop at 100 either way:
// 1234 would be 123.4 and becomes +100.0, -25 becomes -2.5, and zero becomes an empty text.
// Percent stops at 100 but does not divide.
TEST(ElementQuery, ValueFormats) {
  struct Case {
    void (*format)(std::string&);
    const char* in;
    const char* out;
  } cases[] = {
      {image::FormatSignedTenths, "0", ""},       {image::FormatSignedTenths, "1234", "+100.0"},
      {image::FormatSignedTenths, "-25", "-2.5"}, {image::FormatSignedTenths, "-5000", "-100.0"},
      {image::FormatSignedTenths, "17", "+1.7"},  {image::FormatPercent, "150", "100"},
      {image::FormatPercent, "37", "37"},         {image::FormatTenths, "37", "3.7"},
  };
  for (const Case& c : cases) {
    std::string value = c.in;
    c.format(value);
    EXPECT_EQ(value, c.out) << c.in;
  }
}

TEST(ElementQuery, WebLinkTemplates) {
  EXPECT_EQ(image::CountPlaceholders("http://x/%s?a=%s"), 2);
  int last = 0;
  // The position counts from the first character that is not a space: in "a;b;c" the last
  // semicolon is at 3, while in the text as passed it is at 5.
  EXPECT_EQ(image::CountCharacter("  a;b;c  ", ';', &last), 2);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(image::CountCharacter("abc", ';', &last), 0);
  // Not found gives -1 and overwrites the 3 of the call before.
  EXPECT_EQ(last, -1);
  // Values are used from left to right, and a placeholder without a value stays as it is.
  EXPECT_EQ(image::ReplacePlaceholders("q=%s&r=%s&s=%s", {"1", "2"}), "q=1&r=2&s=%s");
}

// The callback is a plain function pointer without a context, so what it saw has to go into a
// global.
std::int32_t Seen = 0;
// Packs both arguments into one number: code 3 with argument 0 is seen as 300.
std::int32_t Recording(std::int32_t code, std::int32_t argument) {
  Seen = code * 100 + argument;
  return 0;
}
// Leaves -1, so a call that followed the changed variable could not be taken for the right one.
std::int32_t Other(std::int32_t, std::int32_t) {
  Seen = -1;
  return 0;
}

TEST(ElementQuery, TheHostInterfaceIsBoundByName) {
  platform::HMODULE lib = platform::GetModuleHandle("Image");
  ASSERT_NE(lib, nullptr);
  // Ordinal 12 takes the address of the variable that holds the callback.
  auto* establish = platform::GetProcAddressAs<int(image::HostCallbackProc*)>(lib, "EstablishCallback");
  ASSERT_NE(establish, nullptr);
  image::HostCallbackProc variable = &Recording;
  ASSERT_EQ(establish(&variable), 1);
  variable = &Other;  // the callback was copied out at the call
  image::RaiseHostCallback(3, 0);
  EXPECT_EQ(Seen, 300);

  // 40000 is above the largest signed 16-bit value, so it comes back intact only if the field is
  // wider than that. The address of Seen is just a recognisable pointer here.
  image::TheElementGraphics() = image::ElementGraphicRecord{1, 40000, 2.5f, &Seen};
  image::ElementGraphicRecord graphics;
  auto* pass = platform::GetProcAddressAs<std::int32_t(image::ElementGraphicRecord*)>(lib, "PassElemGraphics");
  ASSERT_NE(pass, nullptr);
  pass(&graphics);
  EXPECT_EQ(graphics.channel2, 40000);
  EXPECT_EQ(graphics.window, &Seen);

  image::ElementPicturesRecord pictures;
  // Set to a value other than zero to show that the call clears the host's record. The text is
  // emptied by its terminator alone, which is why the b behind it survives.
  pictures.values[2] = 9;
  char text[4] = "abc";
  image::PassElemPictures(&pictures, text);
  EXPECT_EQ(pictures.values[2], 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(text[1], 'b');
  // These are only looked up, not called: the host finds them by name, so a renamed export would
  // break it.
  for (const char* name : {"SetLoginInfo", "InitializeElementDisplay", "OptimizeElementDisplayQuery", "OptimizeQuery",
                           "OptimizeQueryBStr", "GetTableMask", "GetSortOrderStrings", "ElementSetToTempTable",
                           "PassProbe1PictureInfo", "PassProbe2PictureInfo", "PassHandle"})
    EXPECT_NE(platform::GetProcAddress(lib, name), nullptr) << name;
}

}  // namespace

namespace {

TEST(ElementQuery, DisplaySettingsFallBackToTheirDefaultsAndColumnTwoFollowsTheSeries) {
  // Starts from no stored settings, so the values below can only be the defaults.
  platform::RegDeleteTree(platform::HKEY_CURRENT_USER, image::kSettingsKey);
  image::DisplaySettings s;
  image::LoadElementDisplaySettings(s, 0);
  EXPECT_EQ(s.colorIndex, 1);
  EXPECT_EQ(s.balanced, 1);
  EXPECT_EQ(s.sortDescending, 1);
  EXPECT_EQ(s.hideElements, 0);
  EXPECT_EQ(s.columns[1], 1);
  // The stored text has a 1 for this column as for the others, but column 2 is set from the second
  // argument, here 0.
  EXPECT_EQ(s.columns[2], 0);
  platform::HKEY key;
  ASSERT_EQ(platform::RegOpenKeyEx(platform::HKEY_CURRENT_USER, image::kSettingsKey, 0, platform::KEY_ALL_ACCESS, &key),
            platform::ERROR_SUCCESS);
  std::string columns;
  ASSERT_EQ(platform::RegQueryStringValue(key, "Column Options", &columns), platform::ERROR_SUCCESS);
  // Loading has also written the defaults: the key was deleted above and now holds sixteen ones.
  EXPECT_EQ(columns, "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1");

  // Four entries for columns 0 to 3. Column 2 is 0 in the text but comes out as 1, because the
  // second argument is now 1.
  platform::RegSetStringValue(key, "Column Options", "1,0,0,1");
  platform::RegSetDwordValue(key, "Hide Elements", 1);
  image::LoadElementDisplaySettings(s, 1);
  EXPECT_EQ(s.hideElements, 1);
  EXPECT_EQ(s.columns[1], 0);  // the gene name hidden
  EXPECT_EQ(s.columns[2], 1);  // a slide-group display shows its order
  EXPECT_EQ(s.columns[3], 1);
  EXPECT_EQ(s.columns[4], 0);  // missing from a short text
}

}  // namespace

namespace {

TEST(ElementQuery, TheDialogLibrarysObjectDialogsAreBoundByName) {
  const image::ObjectDialogs& dialogs = image::PanelryDialogs();
  EXPECT_NE(dialogs.genes, nullptr);
  EXPECT_NE(dialogs.probes, nullptr);
  EXPECT_NE(dialogs.plates, nullptr);
  // Each call returns the same object, so a reference to the table can be kept.
  EXPECT_EQ(&image::PanelryDialogs(), &dialogs);
}

}  // namespace
