// The request scanner against nlohmann's SAX parser: the same events in the
// same order, and a fault at the same place, for hand-picked texts and for
// many damaged copies of a realistic one.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "core/json_scan.h"

namespace qc = quillmere::core;
using OJ = nlohmann::ordered_json;

namespace {

// Writes every event down; the numbers with their exact kind and value.
class Trace final : public nlohmann::json_sax<OJ> {
 public:
  // One entry for each event, in order of arrival. Comparing two logs compares the events and,
  // since logging stops at a fault, how far each parser got.
  std::vector<std::string> log;
  bool null() override { return add("null"); }
  bool boolean(bool b) override { return add(b ? "true" : "false"); }
  bool number_integer(number_integer_t n) override { return add("int " + std::to_string(n)); }
  bool number_unsigned(number_unsigned_t n) override { return add("uint " + std::to_string(n)); }
  bool number_float(number_float_t f, const string_t& text) override {
    char buf[64];
    // The hexadecimal form shows the double exactly, so a rounding difference in the last bit
    // between the two parsers makes the entries differ.
    std::snprintf(buf, sizeof buf, "%a", f);
    return add(std::string("float ") + buf + " " + text);
  }
  bool string(string_t& s) override { return add("string " + s); }
  bool binary(binary_t&) override { return add("binary"); }
  bool start_object(std::size_t) override { return add("{"); }
  bool key(string_t& k) override { return add("key " + k); }
  bool end_object() override { return add("}"); }
  bool start_array(std::size_t) override { return add("["); }
  bool end_array() override { return add("]"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    // Offset and message are left out of the entry. The events logged before it show where the
    // fault lies, and returning false ends the parse.
    log.push_back("error");
    return false;
  }

 private:
  // Returns true so that each handler can pass the result straight on and the parse continues.
  bool add(std::string e) {
    log.push_back(std::move(e));
    return true;
  }
};

// The result of sax_parse can be dropped because a failure already stands in the log, written by
// parse_error.
std::vector<std::string> byLibrary(const std::string& text) {
  Trace t;
  (void)OJ::sax_parse(text.begin(), text.end(), &t);
  return t.log;
}

std::vector<std::string> byScanner(const std::string& text) {
  Trace t;
  // The scanner reports malformed text through its return value, so the entry that parse_error
  // writes on the library's side is added by hand here.
  if (qc::ScanJson(text, t) == qc::JsonScan::Malformed) t.log.push_back("error");
  return t.log;
}

// The long numbers sit on the edges of the integer kinds: 18446744073709551615 is the largest
// unsigned 64-bit value and one more turns into a float, as does one below -9223372036854775808.
// 1e309 is too large for a double and is a fault, while 1e-400 merely becomes zero.
const char* const kTexts[] = {
    "", " ", "{}", "[]", " {} ", "\xEF\xBB\xBF{}", "\xEF\xBB{}", "\xEF{}", "{} x", "{}}", "[]]", "[", "]", "{",
    "null", "true", "false", "nul", "tru", "truex", "nullnull", "[true,false,null]", "[true false]",
    "0", "-0", "01", "-01", "1.", "1.5", "-1.5e3", "1e", "1e+", "1E-2", "1e5x", ".5", "+1", "-", "--1", "0x10",
    "123456789012345678", "1234567890123456789", "12345678901234567890", "18446744073709551615",
    "18446744073709551616", "-9223372036854775808", "-9223372036854775809", "1e308", "1e309", "-1e999",
    "1e-400", "4.9e-324", "2.2250738585072011e-308", "0.1", "[1,2,]", "[,1]", "[1 2]", "[[[]]]", "[[]", "[]]",
    R"({"a":1})", R"({"a" 1})", R"({"a":})", R"({"a":1,})", R"({,"a":1})", R"({"a":1 "b":2})", R"({1:2})",
    R"({"a":1}{"b":2})", R"({"a":{"b":[1,{"c":null}]},"d":"e"})", R"({"dup":1,"dup":2})",
    R"("plain")", R"("esc \" \\ \/ \b \f \n \r \t")", R"("\u0041\u00e9\u4e2d\ud83d\ude00")", R"("\u0000x")",
    R"("\uZZZZ")", R"("\u12")", R"("\x")", "\"tab\there\"", "\"line\nfeed\"", R"("unterminated)", "\"\\",
    R"("\ud83d")", R"("\ude00")", R"("\ud83d\u0041")", "\"中文 and ümlaut\"", " \t\r\n[ 1 , \"a\" ] \n",
    R"({"sheets":[{"name":"S","cells":{"0-0":{"value":"12.5","bold":true,"fontSize":11.5}}}]})",
};

}  // namespace

TEST(JsonScan, SameEventsAsTheLibrary) {
  for (const char* text : kTexts) EXPECT_EQ(byScanner(text), byLibrary(text)) << text;
}

TEST(JsonScan, DamagedTextsFaultWhereTheLibraryDoes) {
  const std::string base =
      R"({"sheets":[{"name":"Data \"q\"","cells":{"0-0":{"value":"col0","bold":true},"1-0":{"value":"-12.5e-3",)"
      R"("fmt":"date","fontSize":11,"mergeRange":{"rowSpan":2,"colSpan":1}},"1-1":{"value":"\u4e2d\n"}},)"
      R"("colWidths":{"0":120.5},"images":[{"row":1,"col":2,"width":-3,"base64":"iVBORw0KGgo="}],)"
      R"("hiddenRows":[[0,1]],"state":null,"x":[true,false,null,0,-0,1e2,18446744073709551616]}]})";
  // The undamaged text has to agree first, or the mismatches below would say nothing about the
  // damage.
  ASSERT_EQ(byScanner(base), byLibrary(base));
  const std::string alphabet = "{}[]\":,\\ 0-1.eE+tfnu\x01x";
  // The fixed seed gives the same 4000 texts on each run, so a failure can be repeated.
  std::mt19937 rng(20261216);
  for (int i = 0; i < 4000; ++i) {
    std::string text = base;
    const int edits = 1 + static_cast<int>(rng() % 3);
    // A cut at position 0 or the removal of the last character leaves no text, and the modulo
    // below would then divide by zero.
    for (int e = 0; e < edits && !text.empty(); ++e) {
      const size_t at = rng() % text.size();
      switch (rng() % 4) {
        case 0: text.erase(at, 1); break;
        case 1: text.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
        case 2: text[at] = alphabet[rng() % alphabet.size()]; break;
        default: text.resize(at); break;
      }
    }
    ASSERT_EQ(byScanner(text), byLibrary(text)) << text;
  }
}

TEST(JsonScan, FaultsAreWordedByTheLibrary) {
  // 1e999 is well-formed JSON but out of range for a double, so it covers a fault of value beside
  // the faults of syntax.
  for (const char* text : {"{\"a\":", "[1,]", "1e999", "{\"a\" 1}", "[\"\\x\"]"}) {
    std::string want;
    try {
      const OJ parsed = OJ::parse(text);
      ADD_FAILURE() << "the library accepts " << parsed.dump();
    } catch (const nlohmann::detail::exception& ex) {
      want = ex.what();
      // The library's message starts with a bracketed exception name and number. The text after
      // the first "] " is kept and put behind the "json: " prefix.
      want = "json: " + want.substr(want.find("] ") + 2);
    }
    auto got = qc::ParseJson(text);
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error(), want) << text;
  }
}
