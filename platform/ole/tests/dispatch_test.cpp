// The dispatch layer in-process: lookup, call checks, coercion, references, text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ole/cp1252.h"
#include "platform/ole/factory.h"
#include "platform/ole/tests/test_object.h"

using namespace ole;
using oletest::Gadget;

TEST(Dispatch, NamesMatchInAnyCaseAndIdsArePositions) {
  const DispatchTable& t = Gadget::Table();
  // Ids count the members from 1 in table order, so moving a member in the table changes the ids
  // that clients see.
  EXPECT_EQ(t.IdOfName("Level"), 1);
  EXPECT_EQ(t.IdOfName("lEVEL"), 1);
  EXPECT_EQ(t.IdOfName("LABEL"), 2);
  EXPECT_EQ(t.IdOfName("poke"), 10);
  EXPECT_EQ(t.IdOfName("Changed"), kDispIdUnknown);   // signals are not members
  EXPECT_EQ(t.IdOfName("Nope"), kDispIdUnknown);
  // The value id is no position of its own; it leads to the default member, Label.
  EXPECT_EQ(t.MemberOf(kDispIdValue)->name, "Label");
  EXPECT_EQ(t.MemberOf(99), nullptr);
  EXPECT_EQ(t.MemberOf(-5), nullptr);
  // The two lookups differ on purpose: IdOfName ignores case, MemberNamed does not.
  EXPECT_EQ(t.MemberNamed("level"), nullptr);   // typed members keep their exact case
}

TEST(Dispatch, InvokeChecksKindCountAndTypesBeforeTheMemberRuns) {
  Ref r(new Gadget);
  // g looks into the object owned by r and is valid while r holds it, so the test can see what the
  // calls did to the fields.
  Gadget& g = static_cast<Gadget&>(*r.get());
  Variant out;
  // A Fault is false when nothing went wrong. The text "12" is converted to the 16-bit type of
  // Level.
  EXPECT_FALSE(r->Invoke(1, kPropertyPut, {Variant::Str("12")}, &out));
  EXPECT_EQ(g.level, 12);
  // A caller that cannot tell a property from a method sets both flags, and the property answers.
  EXPECT_FALSE(r->Invoke(1, kPropertyGet | kMethod, {}, &out));
  EXPECT_EQ(out.type, VarType::I2);
  EXPECT_EQ(out.i, 12);
  // The default member answers the value id.
  EXPECT_FALSE(r->Invoke(kDispIdValue, kPropertyPut, {Variant::I4(7)}, &out));
  EXPECT_EQ(g.label, "7");
  EXPECT_FALSE(r->Invoke(kDispIdValue, kPropertyGet, {}, &out));
  EXPECT_EQ(out.s, "7");

  struct Case {
    int32_t id;
    uint16_t flags;
    Args args;
    Error want;
  };
  const int add = Gadget::Table().IdOfName("Add"), calls = Gadget::Table().IdOfName("Calls");
  // Add's second parameter is 16 bits wide, so 40000 overflows. A flag that does not fit the kind
  // of member, or no flag at all, counts as a member not found, while writing to a read-only
  // property has an error of its own.
  const Case cases[] = {
      {add, kMethod, {Variant::I4(1)}, Error::BadParamCount},
      {add, kMethod, {Variant::I4(1), Variant::I4(2), Variant::I4(3)}, Error::BadParamCount},
      {add, kMethod, {Variant::Str("x"), Variant::I4(2)}, Error::TypeMismatch},
      {add, kMethod, {Variant::I4(1), Variant::I4(40000)}, Error::Overflow},
      {add, kMethod, {Variant::Obj(r), Variant::I4(2)}, Error::TypeMismatch},
      {add, kPropertyPut, {Variant::I4(1)}, Error::MemberNotFound},
      {calls, kPropertyPut, {Variant::I4(1)}, Error::ReadOnly},
      {1, kPropertyPut, {}, Error::BadParamCount},
      {1, kPropertyGet, {Variant::I4(1)}, Error::BadParamCount},
      {1, 0, {}, Error::MemberNotFound},
      {77, kMethod, {}, Error::MemberNotFound},
  };
  for (const Case& c : cases) {
    Fault f = r->Invoke(c.id, c.flags, c.args, &out);
    EXPECT_EQ(f.code, c.want) << "id " << c.id << ": " << f.message;
  }
  EXPECT_EQ(g.calls, 0);   // no refused call reached the member
  // Spaces around a number are ignored, and 2.5 becomes 2, giving 42; rounding halves up would
  // give 43.
  EXPECT_FALSE(r->Invoke(add, kMethod, {Variant::Str(" 40 "), Variant::R4(2.5f)}, &out));
  EXPECT_EQ(out.i, 42);   // 2.5 rounds to even
  EXPECT_EQ(g.calls, 1);
}

TEST(Dispatch, CoercionTable) {
  struct Case {
    Variant in;
    VarType to;
    Error want;
    int32_t i;
    const char* s;
  };
  // The whole text must be a decimal number: a tail, a hex prefix or a NUL in the middle is a
  // mismatch, and the length 3 keeps the bytes after that NUL. True is -1 as a number, and a
  // nonzero number becomes true, so 5 gives -1. An empty variant turns into 0 or "", but an empty
  // text is no number.
  const Case cases[] = {
      {Variant::Str("-32768"), VarType::I2, Error::None, -32768, nullptr},
      {Variant::Str("32768"), VarType::I2, Error::Overflow, 0, nullptr},
      {Variant::I4(-32769), VarType::I2, Error::Overflow, 0, nullptr},
      {Variant::Str("2147483648"), VarType::I4, Error::Overflow, 0, nullptr},
      {Variant::Str("12abc"), VarType::I4, Error::TypeMismatch, 0, nullptr},
      {Variant::Str(""), VarType::I4, Error::TypeMismatch, 0, nullptr},
      {Variant::Str("0x10"), VarType::I4, Error::TypeMismatch, 0, nullptr},
      {Variant::Str("nan"), VarType::R4, Error::TypeMismatch, 0, nullptr},
      {Variant::Str(std::string("1\0002", 3)), VarType::I4, Error::TypeMismatch, 0, nullptr},
      {Variant::R4(1e30f), VarType::I4, Error::Overflow, 0, nullptr},
      {Variant::Str("1e39"), VarType::R4, Error::Overflow, 0, nullptr},
      {Variant::Bool(true), VarType::I4, Error::None, -1, nullptr},
      {Variant::Str("true"), VarType::Bool, Error::None, -1, nullptr},
      {Variant::I2(5), VarType::Bool, Error::None, -1, nullptr},
      {Variant::I4(0), VarType::Bool, Error::None, 0, nullptr},
      {Variant{}, VarType::I2, Error::None, 0, nullptr},
      {Variant{}, VarType::String, Error::None, 0, ""},
      {Variant::I4(-7), VarType::String, Error::None, 0, "-7"},
      {Variant::R4(1.5f), VarType::String, Error::None, 0, "1.5"},
      {Variant::Bool(false), VarType::String, Error::None, 0, "False"},
      {Variant::I4(3), VarType::Object, Error::TypeMismatch, 0, nullptr},
      {Variant::Obj(Ref(new Gadget)), VarType::String, Error::TypeMismatch, 0, nullptr},
  };
  for (const Case& c : cases) {
    Variant out;
    Fault f;
    bool ok = Coerce(c.in, c.to, &out, &f);
    EXPECT_EQ(f.code, c.want) << VarTypeName(c.in.type) << " '" << c.in.s << "' to " << VarTypeName(c.to);
    // A refused conversion promises nothing about out, so only the error is checked.
    if (!ok) continue;
    EXPECT_EQ(out.type, c.to);
    // A non-null s marks the cases whose result is text; the others compare the number.
    if (c.s) {
      EXPECT_EQ(out.s, c.s);
    } else if (c.to != VarType::R4) {
      EXPECT_EQ(out.i, c.i);
    }
  }
}

TEST(Dispatch, ByReferenceArgumentsAreResolved) {
  auto cell = std::make_shared<Variant>(Variant::Str("9"));
  Variant out;
  // The reference is followed first and the text "9" behind it converted then. The fault pointer
  // may be null when the caller needs only yes or no.
  ASSERT_TRUE(Coerce(Variant::ByRef(cell), VarType::I2, &out, nullptr));
  EXPECT_EQ(out.i, 9);
  // A variant target takes the value, not the reference.
  ASSERT_TRUE(Coerce(Variant::ByRef(cell), VarType::Variant, &out, nullptr));
  EXPECT_FALSE(out.IsByRef());
  EXPECT_EQ(out.type, VarType::String);
  // A reference cycle ends instead of hanging.
  auto a = std::make_shared<Variant>();
  // The variant refers to itself and so keeps itself alive; the reset at the end breaks the circle
  // so that it can be freed.
  a->ref = a;
  EXPECT_NO_FATAL_FAILURE(Coerce(*a, VarType::I4, &out, nullptr));
  a->ref.reset();
}

TEST(Dispatch, ClientReferencesAreCountedPerClientAndGoWithTheClient) {
  // Static because a local class cannot use the automatic variables of the function around it.
  static int alive = 0;
  struct Counted : Gadget {
    Counted() { alive++; }
    ~Counted() override { alive--; }
  };
  ClientRefs refs;
  // No Ref is kept here, so the references held by refs are what keeps the two objects alive. Once
  // the last one goes, the pointer must not be used.
  Object* a = new Counted;
  Object* b = new Counted;
  refs.Hand(":1.5", a);
  refs.Hand(":1.5", a);
  refs.Hand(":1.5", b);
  refs.Hand(":1.6", b);
  EXPECT_EQ(refs.Count(":1.5", a), 2);
  EXPECT_FALSE(refs.Release(":1.6", a));   // a client gives back only its own
  // a was handed out twice, so one Release leaves one reference and both objects stay alive.
  EXPECT_TRUE(refs.Release(":1.5", a));
  EXPECT_EQ(alive, 2);
  // Drops all that the client still holds, whatever the counts: the second reference to a and its
  // one to b.
  refs.DropClient(":1.5");
  EXPECT_EQ(alive, 1);   // a went with its last holder; b is still held by :1.6
  EXPECT_TRUE(refs.HeldByAnyone(b));
  refs.DropClient(":1.6");
  EXPECT_EQ(alive, 0);
  EXPECT_TRUE(refs.Empty());
}

TEST(Dispatch, ADisconnectedObjectRefusesEveryCall) {
  Ref r(new Gadget);
  // The Ref still keeps the memory, but the object refuses properties and methods alike.
  r->Disconnect();
  Variant out;
  EXPECT_EQ(r->Invoke(1, kPropertyGet, {}, &out).code, Error::ObjectGone);
  EXPECT_EQ(r->Invoke(6, kMethod, {Variant::I4(1), Variant::I4(1)}, &out).code, Error::ObjectGone);
}

TEST(Text, EveryByteSurvivesTheRoundTrip) {
  std::string all;
  for (int b = 0; b < 256; b++) all += char(b);
  std::string utf8 = BytesToUtf8(all);
  std::string back;
  ASSERT_TRUE(Utf8ToBytes(utf8, &back));
  EXPECT_EQ(back, all);
  // Byte 0 is written as U+2400, so the result can travel as a D-Bus string, which must not
  // contain a NUL.
  EXPECT_EQ(utf8.find('\0'), std::string::npos);
  struct Case {
    uint8_t byte;
    const char* utf8;
  };
  // Windows-1252 gives no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D. They map to the control
  // characters of the same number, which lets every byte find its way back.
  const Case cases[] = {
      {0x00, "\u2400"}, {0x80, "\u20ac"}, {0x81, "\u0081"}, {0x8D, "\u008d"}, {0x8F, "\u008f"},
      {0x90, "\u0090"}, {0x9D, "\u009d"}, {0x9F, "\u0178"}, {0xE9, "\u00e9"}, {0x41, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(BytesToUtf8(std::string(1, char(c.byte))), c.utf8) << int(c.byte);
}

TEST(Text, CharactersWithoutAByteAreRefused) {
  std::string bytes, bad;
  EXPECT_FALSE(Utf8ToBytes("ab\u6f22", &bytes, &bad));
  // The third argument receives the code point that had no byte, for use in a message.
  EXPECT_EQ(bad, "U+6F22");
  EXPECT_FALSE(Utf8ToBytes("\u0080", &bytes, &bad));   // C1 0x80: 0x80 is the euro sign
  EXPECT_FALSE(Utf8ToBytes("\xC3", &bytes, &bad));     // cut sequence
  EXPECT_FALSE(Utf8ToBytes("\xE2\x82", &bytes, &bad));
  ASSERT_TRUE(Utf8ToBytes("Gr\u00fc\u00dfe \u20ac", &bytes));
  // The literal is split after \xDF because a hex escape takes all hex digits that follow, and the
  // "e" would become part of it.
  EXPECT_EQ(bytes,
            "Gr\xFC\xDF"
            "e \x80");
}

TEST(Factory, RegistrationWritesAServiceFilePerFactory) {
  // The process id keeps test runs at the same time out of each other's folder.
  std::string dir = testing::TempDir() + "/oledata" + std::to_string(getpid());
  // Must come before RegisterServer, which writes below XDG_DATA_HOME; without it the test would
  // write into the user's real service folder.
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  int made = 0;
  ClassFactory doc("Tarnwick", ClassFactory::Instancing::Published, [&] {
    made++;
    return Ref(new Gadget);
  });
  ClassFactory term("Terminal", ClassFactory::Instancing::PerCall, [&] {
    made++;
    return Ref(new Gadget);
  });
  std::string err;
  // The space in the program path is there to check that the path is quoted in the Exec line and
  // the switch stays outside the quotes.
  ASSERT_TRUE(RegisterServer({&doc, &term}, "/opt/my bin/karvex", &err)) << err;
  std::ifstream in(dir + "/dbus-1/services/org.tarnwick.Terminal.service");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "[D-BUS Service]\nName=org.tarnwick.Terminal\nExec='/opt/my bin/karvex' -Automation\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/dbus-1/services/org.tarnwick.Tarnwick.service"));
  // The published object is made once; per-call factories make one each time.
  EXPECT_EQ(doc.CreateInstance(), doc.Published());
  // Both objects are alive during the comparison, so they cannot share an address by reuse.
  EXPECT_NE(term.CreateInstance(), term.CreateInstance());
  // One for the document, which both calls returned, and two for the terminal.
  EXPECT_EQ(made, 3);
  std::filesystem::remove_all(dir);
  unsetenv("XDG_DATA_HOME");
}
