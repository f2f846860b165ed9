// Screen forms: the snapshot and grid fill rule, splitting field definitions,
// loading default.frm and picking fields, with a form file of the test's own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/forms/forms.h"
#include "platform/win/winhooks.h"

using namespace karvex;

namespace {

// Gives columns from to to of a row, both included, so 13 characters by default. A zero byte is
// shown as the digit 0, which lets the expected rows be plain literals.
std::string Row(const CScreenGrid& g, int row, int from = 0, int to = 12) {
  std::string s;
  for (int c = from; c <= to; c++) s += g.At(c, row) ? g.At(c, row) : '0';
  return s;
}

}   // namespace

TEST(Snapshot, FillRule) {
  struct Case {
    const char* text;
    int row;
    const char* want;
  };   // '0' marks a zero byte
  // In the first case b leaves the column at 2, the TAB blanks 2 to 8 and moves to 9, and c is
  // stored at 10, so cell 9 keeps its zero. Column 0 is blank in row 0 but zero in row 1, because
  // the zero start puts its one blank in cell (0, 0).
  const Case cases[] = {
      {"ab\tc", 0, " a       0c00"},   // b's cell blanked by the TAB, c in column 10
      {"\tx", 0, "       0x0000"},     // a leading TAB: x in column 8, column 7 stays zero
      {"line1\r\nab\r\n", 1, "0ab0000000000"},
      {"xy\rZ", 0, " Zy0000000000"},   // CR goes back to column 0
  };
  for (const Case& c : cases) {
    CScreenGrid grid(CScreenGrid::Start::Zeros);
    grid.Fill(c.text);
    EXPECT_EQ(Row(grid, c.row), c.want) << c.text;
  }
  CScreenGrid snap;
  snap.Fill("ab\tc");
  EXPECT_EQ(Row(snap, 0), " a        c  ");   // the snapshot starts with blanks
  EXPECT_EQ(snap.At(10, 0), 'c');
}

TEST(Snapshot, NothingLandsOrIsReadOutsideTheGrid) {
  CScreenGrid grid(CScreenGrid::Start::Zeros);
  // The nth x goes to column n, so columns 1 to 80 are filled and the other 120 are dropped. The
  // 40 line feeds further down run past the last row, 25, in the same way.
  std::string text(200, 'x');
  text += "\t\t\t\t\t\t\t\t\t\t\t\t\t\t";   // TABs far past the edge
  for (int r = 0; r < 40; r++) text += "\r\nrow";
  // The length is given because a string built from the plain literal would end at its leading
  // NUL.
  text += std::string("\0nul", 4);
  grid.Fill(text);
  EXPECT_EQ(grid.At(80, 0), 'x');
  EXPECT_EQ(grid.At(81, 0), ' ');
  EXPECT_EQ(grid.At(-1, 0), ' ');
  EXPECT_EQ(grid.At(1, 26), ' ');
  EXPECT_EQ(grid.At(1, 25), 'r');
  // Exactly length characters from anywhere, none for length <= 0.
  EXPECT_EQ(grid.Cut(75, 0, 10), "xxxxxx    ");
  // FormNumber keeps numbers within 16 bits, so these extremes are about the furthest a form file
  // can ask Cut to go.
  EXPECT_EQ(grid.Cut(-32768, -5, 3), "   ");
  EXPECT_EQ(grid.Cut(32767, 0, 32767).size(), 32767u);
  EXPECT_EQ(grid.Cut(1, 0, 0), "");
  EXPECT_EQ(grid.Cut(1, 0, -4), "");
  CScreenGrid nul(CScreenGrid::Start::Zeros);
  nul.Fill(std::string("a\0b", 3));
  // The NUL takes up column 2 and pushes b to column 3; the last zero is cell 4, which no
  // character reached.
  EXPECT_EQ(nul.Cut(1, 0, 4), std::string("a\0b\0", 4));
}

TEST(FormFile, DefinitionSplitting) {
  struct Case {
    const char* def;
    int pos;
    const char* want;
  };
  // With the empty value, position 4 ends at the first of the two commas, position 5 skips the
  // second as a leading separator and takes 0, and position 7 ends up with 20. In "Last, first"
  // the comma ends position 5, and position 6, which splits at commas alone, keeps the closing
  // quote. Position 1 keeps both its quotes for the same reason.
  const Case cases[] = {
      {"CUSTNO,0,0,1,\"Customer number\",0,\"3\",20,8,0,0,\"99999999\",0,0", 5, "Customer number"},
      {"CUSTNO,0,0,1,\"Customer number\",0,\"3\",20,8,0,0,\"99999999\",0,0", 7, "3"},
      {"CUSTNO,0,0,1,\"Customer number\",0,\"3\",20,8,0,0,\"99999999\",0,0", 12, "99999999"},
      {"CUSTNO,0,0,1,\"Customer number\",0,\"3\",20,8,0,0,\"99999999\",0,0", 14, "0"},
      {"CUSTNO,0,0,1,,0,3,20,8", 5, "0"},   // an empty value is skipped: the next moves up
      {"CUSTNO,0,0,1,,0,3,20,8", 7, "20"},
      {"CUSTNO,0,0,1,,0,3,20,8", 8, "8"},
      {"CUSTNO,0,0,1,,0,3,20,8", 9, ""},
      {"N,0,0,0,\"Last, first\",0,\"2\",1,5", 5, "Last"},   // a comma ends a quoted label
      {"N,0,0,0,\"Last, first\",0,\"2\",1,5", 6, " first\""},
      {"N,0,0,0, \"Label\",0,2,1,5", 5, " "},   // a blank before the quote is the value
      {"\"N\",0", 1, "\"N\""},
      {"a,b,c,d,e,f,g,h,i,j,k,l,m,rest, with, commas", 14, "rest, with, commas"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitFieldDefinition(c.def)[size_t(c.pos - 1)], c.want) << c.def << " @" << c.pos;
  std::string longName(60, 'N');
  EXPECT_EQ(SplitFieldDefinition(longName + ",0")[0].size(), 39u);
  std::string longLabel(60, 'L');
  EXPECT_EQ(SplitFieldDefinition("N,0,0,0,\"" + longLabel + "\"")[4].size(), 60u);
  EXPECT_EQ(FormNumber("  -12x"), -12);
  EXPECT_EQ(FormNumber("abc"), 0);
  // The value stops growing at 999999 and is then cut to the limit; the negative one gets its sign
  // first and so meets the lower limit.
  EXPECT_EQ(FormNumber("99999999999999999999"), 32767);
  EXPECT_EQ(FormNumber("-99999999999"), -32768);
}

// Gives a test its own form directory and form set, and gathers message boxes in boxes_ as text,
// bar, caption and newline, so one comparison checks both what was reported and how often.
class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    win::ResetForTests();
    // The process id keeps test processes that run at once apart. Tests within one process share
    // the path, so TearDown has to remove it.
    dir_ = testing::TempDir() + "/forms" + std::to_string(getpid());
    std::filesystem::create_directories(dir_);
    setenv("TARNWICK_WINDIR", dir_.c_str(), 1);
    win::SetMessageBoxHook([this](HWND, const char* text, const char* caption, UINT) {
      boxes_ += std::string(text) + "|" + caption + "\n";
      return IDOK;
    });
  }
  void TearDown() override {
    win::ResetForTests();
    std::filesystem::remove_all(dir_);
    unsetenv("TARNWICK_WINDIR");
  }
  // Written in capitals while kFormFile is in small letters, so these tests also rely on the file
  // lookup matching the two. The temporary stream is closed at the end of the statement, before a
  // load can read the file.
  void FormFile(const std::string& text) { std::ofstream(dir_ + "/DEFAULT.FRM") << text; }
  // The Ref must not be null, as the cast checks nothing. Where it is a temporary, the result
  // stays valid because the collection holds the element too.
  static CTermField& As(const ole::Ref& r) { return static_cast<CTermField&>(*r.get()); }

  std::string dir_, boxes_;
  CFormSet forms_;
};

TEST_F(FormTest, LoadsAFormAndCutsFieldsFromTheSnapshot) {
  // Section and key names differ in case from what LoadForm asks for. Field3 is longer than 79
  // characters, but the cut falls in position 14, which LoadForm doesn't use.
  FormFile(
      "[account]\nfieldcount=3\nField1=ACCOUNT,0,0,1,\"Account\",0,\"3\",9,8,0,0,\"X\",0,0\n"
      "Field2=TAIL,0,0,0,\"Tail\",0,\"3\",20,10,0,0,\"X\",0,0\n"
      "Field3=LONG,0,0,0,\"Long\",0,\"3\",1,40,0,0,\"X\",0,0,and more text that the eighty byte read will cut off\n");
  forms_.TakeSnapshot("Tarnwick host\r\n\r\nAccount ABCDEFGH open\r\n");
  forms_.LoadForm("ACCOUNT", nullptr);
  EXPECT_EQ(boxes_, "");
  ASSERT_EQ(forms_.Collection().Size(), 3u);
  EXPECT_EQ(forms_.Record().m_nCount, 3);
  CTermField& acc = As(forms_.Fields(ole::Variant::I2(1)));
  EXPECT_EQ(acc.m_strName, "ACCOUNT");
  EXPECT_EQ(acc.m_nEdit, 1);
  EXPECT_EQ(acc.m_strLabel, "Account");
  EXPECT_EQ(acc.m_strValue, "ABCDEFGH");
  // The word open stands in columns 18 to 21, so ten cells from column 20 are e, n and eight
  // blanks.
  EXPECT_EQ(As(forms_.Fields(ole::Variant::I4(2))).m_strValue, "en        ");   // past the line's end: blanks
  EXPECT_EQ(As(forms_.Fields(ole::Variant::I2(0))).m_strName, "ACCOUNT");
  // 99 becomes index 98 and is cut to the last one, 2; 0 and -7 give negative indexes, which are
  // raised to 0.
  EXPECT_EQ(As(forms_.Fields(ole::Variant::I2(99))).m_strName, "LONG");
  EXPECT_EQ(As(forms_.Fields(ole::Variant::I2(-7))).m_strName, "ACCOUNT");
  EXPECT_EQ(As(forms_.Fields(ole::Variant::I4(0x10002))).m_strName, "TAIL");   // the low 16 bits
  EXPECT_EQ(As(forms_.Fields(ole::Variant::Str("tail"))).m_strName, "TAIL");
  EXPECT_EQ(forms_.Record().m_strRequestedName, "tail");
  EXPECT_EQ(As(forms_.Fields(ole::Variant::Str("nobody"))).m_strName, "ACCOUNT");
  // A real number isn't rounded to a field number: like an unknown name, it leaves the default of
  // 1.
  EXPECT_EQ(As(forms_.Fields(ole::Variant::R4(2.0f))).m_strName, "ACCOUNT");
  auto cell = std::make_shared<ole::Variant>(ole::Variant::I2(2));
  EXPECT_EQ(As(forms_.Fields(ole::Variant::ByRef(cell))).m_strName, "TAIL");

  // A new snapshot changes a value only when the field is asked for again.
  forms_.TakeSnapshot("\r\n\r\nAccount 12345678 open\r\n");
  EXPECT_EQ(acc.m_strValue, "ABCDEFGH");
  EXPECT_EQ(As(forms_.Fields(ole::Variant::I2(1))).m_strValue, "12345678");
  // Field returns the form record whatever it is given.
  ole::Ref rec = forms_.Field(ole::Variant::Str("x"));
  EXPECT_EQ(rec.get(), &forms_.Record());
  EXPECT_EQ(forms_.Field(ole::Variant::I2(3)).get(), &forms_.Record());
  // The call with a number in between left the requested name as it was.
  EXPECT_EQ(forms_.Record().m_strRequestedName, "x");

  // Loading again appends; lookups by number meet the earlier copies first.
  forms_.LoadForm("Account", nullptr);
  EXPECT_EQ(forms_.Collection().Size(), 6u);
  // Index 3 is the first field of the second load, whose numbering starts again at 1. The record's
  // count is 3 again, not 6, so numbers still reach just the first three elements.
  EXPECT_EQ(As(forms_.Collection().At(3)).m_nCount, 1);
}

TEST_F(FormTest, BrokenFormFilesGiveFewerFieldsNeverMore) {
  FormFile(
      "[short]\nFieldCount=2\nField1=ONE,0,0,0,\"One\",0,\"1\",1,3\n"
      "[huge]\nFieldCount=40000\nField1=ONE,0,0,0,\"One\",0,\"1\",1,3\n"
      "[negative]\nFieldCount=-3\nField1=ONE,0,0,0,\"One\",0,\"1\",1,3\n"
      "[words]\nFieldCount=many\n"
      "[empty]\nFieldCount=\n");
  forms_.LoadForm("short", nullptr);
  // The caption is the missing key, which shows where the load stopped; the field read before it
  // stays in the collection.
  EXPECT_EQ(boxes_, "Could not find Field in INI file|Field2\n");
  EXPECT_EQ(forms_.Collection().Size(), 1u);
  EXPECT_EQ(forms_.Record().m_nCount, 2);
  // The count says 2, only one exists: asking for the second gives... the clamp
  // reaches index 1, where nothing is.
  EXPECT_FALSE(forms_.Fields(ole::Variant::I2(2)));
  EXPECT_TRUE(forms_.Fields(ole::Variant::I2(1)));

  boxes_.clear();
  forms_.LoadForm("huge", nullptr);
  EXPECT_EQ(boxes_, "Could not find Field in INI file|Field2\n");
  // 40000 is cut to 32767, yet the load ends at the first missing key, so a huge count adds no
  // more than the definitions present.
  EXPECT_EQ(forms_.Record().m_nCount, 32767);
  EXPECT_EQ(forms_.Collection().Size(), 2u);
  // Index 4999 is below the count of 32767, so it isn't limited, and At finds nothing there.
  EXPECT_FALSE(forms_.Fields(ole::Variant::I2(5000)));

  boxes_.clear();
  // Both entries have text, so no box appears: -3 and 0 are stored as counts and the loop doesn't
  // run.
  for (const char* name : {"negative", "words"}) forms_.LoadForm(name, nullptr);
  EXPECT_EQ(boxes_, "");
  EXPECT_EQ(forms_.Collection().Size(), 2u);
  EXPECT_EQ(forms_.Record().m_nCount, 0);
  EXPECT_TRUE(forms_.Fields(ole::Variant::I2(3)));   // clamped to the first

  // An empty value and a missing section both read as length 0 and take the same path. The caption
  // is the record's title, which is empty, so nothing follows the bar.
  for (const char* name : {"empty", "nosuchform"}) forms_.LoadForm(name, nullptr);
  EXPECT_EQ(boxes_, "Could not find FieldCount in INI file|\nCould not find FieldCount in INI file|\n");

  // With nothing loaded the index ends at 0, and the null from At is passed on before a value is
  // cut.
  CFormSet none;
  EXPECT_FALSE(none.Fields(ole::Variant::I2(1)));
  EXPECT_FALSE(none.Fields(ole::Variant::Str("x")));
}

TEST_F(FormTest, TheShippedFormFileIsProvidedOnce) {
  // The program here is the test; give it a shipped copy beside it.
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string bin(exe, size_t(n));
  bin = bin.substr(0, bin.rfind('/'));
  std::string share = bin + "/../share/tarnwick";
  std::filesystem::create_directories(share);
  // The copy lies outside dir_, so TearDown leaves it behind and a later run has to overwrite it.
  std::filesystem::copy_file(std::string(TARNWICK_SOURCE_DIR) + "/default.frm", share + "/default.frm",
                             std::filesystem::copy_options::overwrite_existing);
  // The first start of a new user: not even the Windows directory is there.
  std::filesystem::remove_all(dir_);
  ProvideFormFile();
  forms_.TakeSnapshot("Tarnwick test host\r\nAccount ABCDEFGH open\r\nBalance 00012345\r\n");
  forms_.LoadForm("ACCOUNT", nullptr);
  EXPECT_EQ(boxes_, "");
  EXPECT_EQ(As(forms_.Fields(ole::Variant::Str("ACCOUNT"))).m_strValue, "ABCDEFGH");
  // "Balance " fills columns 1 to 8, so the digits stand in 9 to 16 of the third row.
  EXPECT_EQ(As(forms_.Fields(ole::Variant::I2(3))).m_strValue, "00012345");
  // A file the user has is kept.
  FormFile("[mine]\nFieldCount=0\n");
  ProvideFormFile();
  std::ifstream in(dir_ + "/DEFAULT.FRM");
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "[mine]");
}

TEST_F(FormTest, FieldMembersAsClientsSeeThem) {
  ole::Ref r(new CTermField);
  CTermField& field = As(r);
  field.m_strValue = "v";
  field.m_nEdit = 1;
  const ole::DispatchTable& t = CTermField::Table();
  ole::Variant out;
  // Invoke's result is true on an error, so these puts are accepted and yet change nothing, as the
  // two checks after the loop show for Value and Edit.
  for (const char* name : {"Value", "Edit", "Mask", "Modified"})
    EXPECT_FALSE(r->Invoke(t.IdOfName(name), ole::kPropertyPut, {ole::Variant::Str("7")}, &out)) << name;
  EXPECT_EQ(field.m_strValue, "v");
  EXPECT_EQ(field.m_nEdit, 1);
  // Unlike the four above, these two puts are stored. The small letters also show that names are
  // looked up without regard to case.
  EXPECT_FALSE(r->Invoke(t.IdOfName("flag"), ole::kPropertyPut, {ole::Variant::I2(5)}, &out));
  EXPECT_FALSE(r->Invoke(t.IdOfName("screen"), ole::kPropertyPut, {ole::Variant::Str("s")}, &out));
  EXPECT_EQ(field.m_nFlag, 5);
  EXPECT_EQ(field.m_strScreen, "s");
  EXPECT_FALSE(r->Invoke(t.IdOfName("Edit"), ole::kPropertyGet, {}, &out));
  EXPECT_EQ(out.type, ole::VarType::Bool);
  EXPECT_NE(out.i, 0);
  EXPECT_FALSE(r->Invoke(t.IdOfName("IsValid"), ole::kMethod, {ole::Variant::Str("x")}, &out));
  EXPECT_EQ(out.type, ole::VarType::Empty);
  // Name refuses the put with an error instead of ignoring it.
  EXPECT_EQ(r->Invoke(t.IdOfName("Name"), ole::kPropertyPut, {ole::Variant::Str("x")}, &out).code,
            ole::Error::ReadOnly);

  ole::Ref c(new CTermFields);
  static_cast<CTermFields&>(*c.get()).Add(r);
  // CTermFields declares no table of its own, so the ids come from its base class. Here item
  // counts from 0, while CFormSet::Fields counts from 1, and an index with no element gives a null
  // object rather than an error.
  const ole::DispatchTable& ct = CSimpleCollect::Table();
  EXPECT_FALSE(c->Invoke(ct.IdOfName("item"), ole::kMethod, {ole::Variant::I2(0)}, &out));
  EXPECT_EQ(out.obj.get(), r.get());
  EXPECT_FALSE(c->Invoke(ct.IdOfName("item"), ole::kMethod, {ole::Variant::I2(1)}, &out));
  EXPECT_FALSE(out.obj);
  EXPECT_FALSE(c->Invoke(ct.IdOfName("item"), ole::kMethod, {ole::Variant::I2(-1)}, &out));
  EXPECT_FALSE(out.obj);
  EXPECT_FALSE(c->Invoke(ct.IdOfName("count"), ole::kPropertyGet, {}, &out));
  EXPECT_EQ(out.i, 1);
}
