// The .ppt reader on record streams built here: recognition, warnings,
// titles and body lines, the slide list, notes pairing, text atoms, the
// background colour, cut and hostile streams.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "../support/packages.h"
#include "parser/ppt/ppt_parser.h"
#include "parser/ppt/reader.h"
#include "parser/ppt/records.h"
#include "ppt_builder.h"

using namespace ppttest;
using nlohmann::json;
namespace ppt = quillmere::parser::ppt;

namespace {

json read(const std::string& file) { return qmtest::modelJson(ppt::readPpt(file)); }
json slides(const json& model) {
  json out = json::array();
  for (const auto& b : model["document"]["blocks"]) out.push_back(b["data"]);
  return out;
}
const std::string kEnv = container(1010, {atom(2043, std::string(24, '\0'))});

}  // namespace

TEST(PptReader, CanParseLooksAtTheNameAndTheSignature) {
  ppt::PptParser p;
  std::string ole = pptFile(container(1006, {}));
  EXPECT_FALSE(p.CanParse("a.ppt", "PK\x03\x04rest"));
  EXPECT_TRUE(p.CanParse("A.PPT", ole));
  EXPECT_FALSE(p.CanParse("a.pptx", ole));
  EXPECT_FALSE(p.CanParse("a.ppt", "short"));
  EXPECT_EQ(p.Supported(), std::vector<std::string>{".ppt"});
}

TEST(PptReader, ContainerErrorsAndWarnings) {
  auto err = [](const std::string& file) {
    auto r = ppt::readPpt(file);
    return r.ok() ? std::string() : r.error();
  };
  EXPECT_EQ(err("random bytes, not a container at all, long enough").rfind("open ole container: ", 0), 0u);
  EXPECT_EQ(err(oletest::buildCompoundFile({{"Other", "x"}})), "missing PowerPoint Document stream");
  EXPECT_EQ(err(oletest::buildCompoundFile({{"PowerPoint Document", ""}})), "missing PowerPoint Document stream");
  // Only the root storage's stream counts.
  EXPECT_EQ(err(oletest::buildCompoundFile({{"Embedded/PowerPoint Document", container(1006, {})}})),
            "missing PowerPoint Document stream");
  // A directory claiming more than the file holds is not read.
  std::string big = pptFile(std::string(8192, '\0') + container(1006, {}));
  oletest::setClaimedSize(big, "PowerPoint Document", 0x7FFFFFF0);
  EXPECT_EQ(err(big), "missing PowerPoint Document stream");

  // No 1010 record and no slide: both warnings, in order; no blocks.
  json m = read(pptFile(container(1000, {})));
  ASSERT_EQ(m["warnings"].size(), 2u) << m;
  EXPECT_EQ(m["warnings"][0]["message"], "未找到 DocumentContainer，按整条流扫描");
  EXPECT_EQ(m["warnings"][1]["message"], "未能从 .ppt 提取到幻灯片（可能是加密、模板或不支持的变体）");
  EXPECT_EQ(m["warnings"][1]["level"], "warn");
  EXPECT_EQ(m["warnings"][1]["stage"], "parse");
  EXPECT_EQ(m["document"]["blocks"], json::array());  // a list, even empty
  json one = read(pptFile(kEnv + container(1000, {})));
  ASSERT_EQ(one["warnings"].size(), 1u);
  EXPECT_EQ(one["warnings"][0]["message"], "未能从 .ppt 提取到幻灯片（可能是加密、模板或不支持的变体）");
}

TEST(PptReader, TitlesBodyLinesAndBoxes) {
  std::string stream =
      kEnv +
      container(1006, {container(0xF00D, {textHeader(0), chars(u"A\rB")}),
                       container(0xF00D, {textHeader(1), chars(u"L1\r\rL2\n")})}) +
      container(1006, {chars(u"Only a title")}) + container(1006, {});
  json s = slides(read(pptFile(stream)));
  ASSERT_EQ(s.size(), 3u);
  // A title's paragraphs stay in the title, one line each.
  EXPECT_EQ(s[0]["title"], "A\nB");
  EXPECT_EQ(s[0]["bullets"], json({"L1", "L2"}));
  ASSERT_EQ(s[0]["shapes"].size(), 2u);
  EXPECT_EQ(s[0]["shapes"][0],
            json({{"kind", "text"}, {"x", 914400}, {"y", 457200}, {"cx", 10372320}, {"cy", 1371600}, {"fill", "none"},
                  {"text", "A\nB"}, {"color", "#1a1a2e"}, {"sizePt", 36}, {"bold", true}, {"align", "c"},
                  {"vanchor", "ctr"}}));
  EXPECT_EQ(s[0]["shapes"][1]["text"], "L1\nL2");
  EXPECT_EQ(s[0]["shapes"][1]["y"], 2108200);
  EXPECT_EQ(s[0]["pageW"], 12192000);
  EXPECT_EQ(s[0]["pageH"], 6858000);
  EXPECT_TRUE(s[1]["bullets"].is_null());
  EXPECT_EQ(s[1]["shapes"].size(), 1u);
  EXPECT_EQ(s[2]["shapes"], json::array());
  EXPECT_EQ(s[2]["title"], "");
}

TEST(PptReader, TextAtoms) {
  EXPECT_EQ(ppt::textOf(4008, std::string("Caf\xE9", 4)), "Caf\xC3\xA9");
  std::string zero = std::string("A\0\0\0B\0", 6);
  EXPECT_EQ(ppt::textOf(4000, zero), "AB");
  // A pair beyond the Basic Multilingual Plane is one character; lone halves are U+FFFD.
  std::string pair = std::string("\x3D\xD8\x00\xDE", 4);  // U+1F600
  EXPECT_EQ(ppt::decodeUTF16LE(pair), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ppt::decodeUTF16LE(std::string("\x3D\xD8" "A\0", 4)), "\xEF\xBF\xBD" "A");
  EXPECT_EQ(ppt::decodeUTF16LE(std::string("\x00\xDE", 2)), "\xEF\xBF\xBD");
  EXPECT_EQ(ppt::decodeUTF16LE(std::string("A\0B", 3)), "A") << "an odd last byte is ignored";
  EXPECT_EQ(ppt::textOf(4008, std::string("x\0\0", 3)), "x");
  EXPECT_EQ(ppt::textOf(3999, "abcd"), "");
  // A line break inside a paragraph (vertical tab) reads as a line feed, not a control character.
  EXPECT_EQ(ppt::textOf(4000, std::string("a\0\x0b\0b\0", 6)), "a\nb");
}

TEST(PptReader, BackgroundColour) {
  std::string bg24(24, '\0');
  bg24[4] = '\x11', bg24[5] = '\x22', bg24[6] = '\x33';
  std::string bg23 = bg24.substr(0, 23);
  json s = slides(read(pptFile(container(1010, {atom(2043, bg23), atom(2043, bg24)}) + container(1006, {}) +
                               container(1006, {}))));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["bg"], "#332211");
  EXPECT_EQ(s[1]["bg"], "#332211");
  json none = slides(read(pptFile(container(1010, {atom(2043, bg23)}) + container(1006, {}))));
  EXPECT_EQ(none[0]["bg"], "");
}

TEST(PptReader, ASlideEndsWithItsContainer) {
  // Texts of notes pages and later records are no slide's body lines.
  std::string stream = kEnv + container(1006, {chars(u"Title")}) + chars(u"stray") +
                       container(1008, {notesAtom(256), textHeader(2), chars(u"Spoken words")});
  json s = slides(read(pptFile(stream)));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_TRUE(s[0]["bullets"].is_null()) << s;
  EXPECT_EQ(s[0]["notes"], "Spoken words");
}

TEST(PptReader, TheSlideListHoldsPlaceholderTexts) {
  // As PowerPoint stores them: the Document's list carries the texts, the slide an outline reference.
  auto list = container(4080,
                        {slidePersist(4, 256), textHeader(0), chars(u"First"), textHeader(1), chars(u"a\rb"),
                         slidePersist(5, 257), textHeader(1), chars(u"body only")},
                        0);
  std::string doc = container(1000, {container(4080, {slidePersist(2, 0x80000000)}, 1), list, kEnv});
  std::string s1 = container(1006, {container(0xF00D, {atom(3998, le32(0))}), chars(u"own text")});
  std::string s2 = container(1006, {chars(u"Own title"), chars(u"own line")});
  // Persist directory: 4 -> slide 1, 5 -> slide 2 (offsets after the document container).
  size_t at1 = doc.size(), at2 = at1 + s1.size();
  std::string dir = atom(6002, le32(4u | (2u << 20)) + le32(static_cast<uint32_t>(at1)) + le32(static_cast<uint32_t>(at2)));
  json s = slides(read(pptFile(doc + s1 + s2 + dir)));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["title"], "First");
  EXPECT_EQ(s[0]["bullets"], json({"a", "b", "own text"}));
  EXPECT_EQ(s[1]["title"], "Own title") << "without a title in the list the first own text is the title";
  EXPECT_EQ(s[1]["bullets"], json({"body only", "own line"}));

  // The list's order wins over stream order, each entry finding its
  // container through the persist directory.
  std::string swapped = atom(6002, le32(4u | (1u << 20)) + le32(static_cast<uint32_t>(at2)) + le32(5u | (1u << 20)) +
                                       le32(static_cast<uint32_t>(at1)));
  json w = slides(read(pptFile(doc + s1 + s2 + swapped)));
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0]["title"], "First");
  EXPECT_EQ(w[0]["bullets"], json({"a", "b", "Own title", "own line"})) << "its own title became a body line";
  EXPECT_EQ(w[1]["title"], "own text");
  EXPECT_EQ(w[1]["bullets"], json({"body only"}));
}

TEST(PptReader, NotesPairWithTheirSlides) {
  auto withList = [](std::initializer_list<std::string> notes) {
    std::string list = container(4080, {slidePersist(4, 300), slidePersist(5, 301)}, 0);
    std::string s = kEnv + container(1000, {list});
    std::string master = container(1008, {notesAtom(0x80000001), textHeader(2), chars(u"master prompt")});
    s += master;
    s += container(1006, {chars(u"One")});
    s += container(1006, {chars(u"Two")});
    for (const auto& n : notes) s += n;
    return s;
  };
  // Out of order, one from a text box (type 4) with a lone "*" field beside it.
  json s = slides(read(pptFile(withList({container(1008, {notesAtom(301), textHeader(4), chars(u"*"),
                                                           textHeader(4), chars(u"second\rpage")}),
                                         container(1008, {notesAtom(300), textHeader(2), chars(u"  first  ")})}))));
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0]["notes"], "first");
  EXPECT_EQ(s[1]["notes"], "second\npage");

  // Without a slide list: in order, the notes master left out.
  std::string plain = kEnv + container(1008, {notesAtom(0x80000001), textHeader(2), chars(u"master")}) +
                      container(1006, {chars(u"One")}) + container(1006, {chars(u"Two")}) +
                      container(1008, {notesAtom(256), textHeader(2), chars(u"n1")}) +
                      container(1008, {notesAtom(257), textHeader(2), chars(u"n2")}) +
                      container(1008, {notesAtom(258), textHeader(2), chars(u"surplus")});
  json p = slides(read(pptFile(plain)));
  EXPECT_EQ(p[0]["notes"], "n1");
  EXPECT_EQ(p[1]["notes"], "n2");
}

TEST(PptReader, CutAndHostileStreams) {
  using clock = std::chrono::steady_clock;
  // A record claiming more than the stream holds ends the walk there.
  std::string cut = kEnv + container(1006, {chars(u"kept")}) + header(1006, 1000000, true) + chars(u"lost");
  json s = slides(read(pptFile(cut)));
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0]["title"], "kept");

  // 200 000 nested containers: no recursion, quick.
  std::string deep = nested(0xF00D, 200000, chars(u"deep"));
  auto t0 = clock::now();
  json d = slides(read(pptFile(header(1006, static_cast<uint32_t>(deep.size()), true) + deep)));
  EXPECT_LT(clock::now() - t0, std::chrono::seconds(10));
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0]["title"], "deep");

  // A persist chain that loops back on itself.
  std::string loop = container(1006, {chars(u"x")});
  size_t at = loop.size();
  loop += atom(4085, le32(0) + le32(0) + le32(static_cast<uint32_t>(at)) + le32(static_cast<uint32_t>(at)) +
                         le32(0) + le32(0) + le32(0));
  std::string cu = atom(4086, le32(20) + le32(0xE391C05F) + le32(static_cast<uint32_t>(at)) + le32(0) + le32(0));
  json l = slides(read(pptFile(loop, {{"Current User", cu}})));
  EXPECT_EQ(l.size(), 1u);
}

TEST(PptReader, SlidesPastTheElementCapAreRefused) {
  // Eight bytes a slide on disk, a model object each once read.
  std::string many = kEnv;
  many.reserve(many.size() + 500001 * 8);
  for (int i = 0; i < 500001; ++i) many += header(1006, 0, true);
  auto r = ppt::readPpt(pptFile(many));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "presentation too large: more than 500000 slides and paragraphs");
}

TEST(PptReader, TitleMastersAndReplacedCopiesAreNoSlides) {
  // The list names slides 1 and 2; the stream also holds a title master and
  // an older copy of slide 2 that the last edit's persist directory replaced.
  auto list = container(4080, {slidePersist(4, 256), slidePersist(5, 257)}, 0);
  std::string doc = container(1000, {container(4080, {slidePersist(2, 0x80000000), slidePersist(3, 0x80000002)}, 1),
                                     list, kEnv});
  std::string titleMaster = container(1006, {textHeader(0), chars(u"Click to edit Master title style")});
  std::string one = container(1006, {textHeader(0), chars(u"One")});
  std::string oldTwo = container(1006, {textHeader(0), chars(u"Two")});
  std::string newTwo = container(1006, {textHeader(0), chars(u"Two, revised")});
  const uint32_t atMaster = static_cast<uint32_t>(doc.size()), atOne = atMaster + titleMaster.size(),
                 atOld = atOne + one.size(), atNew = atOld + oldTwo.size();
  std::string stream = doc + titleMaster + one + oldTwo + newTwo;
  auto edit = [&](uint32_t last, uint32_t dir) {
    return atom(4085, le32(256) + le32(0) + le32(last) + le32(dir) + le32(1) + le32(6) + le32(0));
  };
  const uint32_t dir1 = static_cast<uint32_t>(stream.size());
  stream += atom(6002, le32(3u | (3u << 20)) + le32(atMaster) + le32(atOne) + le32(atOld));
  const uint32_t edit1 = static_cast<uint32_t>(stream.size());
  stream += edit(0, dir1);
  const uint32_t dir2 = static_cast<uint32_t>(stream.size());
  stream += atom(6002, le32(5u | (1u << 20)) + le32(atNew));
  const uint32_t edit2 = static_cast<uint32_t>(stream.size());
  stream += edit(edit1, dir2);
  std::string cu = atom(4086, le32(20) + le32(0xE391C05F) + le32(edit2) + le32(0) + le32(0));
  json s = slides(read(pptFile(stream, {{"Current User", cu}})));
  ASSERT_EQ(s.size(), 2u) << s;
  EXPECT_EQ(s[0]["title"], "One");
  EXPECT_EQ(s[1]["title"], "Two, revised");
  EXPECT_TRUE(s[1]["bullets"].is_null()) << "the replaced copy gives nothing";
}

TEST(PptReader, OlderVersionsAreRefusedByName) {
  const std::string kWant = "unsupported ppt version: PowerPoint 95 or older (only PowerPoint 97 and later are read)";
  std::string name = "Ada";
  const std::vector<std::pair<std::string, std::string>> cases = {
      // The Current User stream of PowerPoint 95: a length and the name.
      {"95 current user", pptFile(kEnv + container(1006, {chars(u"Title")}), {{"Current User", le32(3) + name}})},
      // No main stream of the later layout, the older one instead.
      {"older main stream", oletest::buildCompoundFile({{"PP40", std::string(64, 'x')}})},
  };
  for (const auto& [what, file] : cases) {
    auto r = ppt::readPpt(file);
    ASSERT_FALSE(r.ok()) << what;
    EXPECT_EQ(r.error(), kWant) << what;
  }
  // A short Current User stream that is neither form leaves the deck readable.
  EXPECT_EQ(slides(read(pptFile(kEnv + container(1006, {chars(u"T")}), {{"Current User", "xyz"}}))).size(), 1u);
}

TEST(PptReader, OneContainerNamedByManyEntriesStaysUnderTheCap) {
  // Every entry names the same container of many lines: the copies stop at the cap.
  std::string lines;
  for (int i = 0; i < 1000; ++i) lines += "line\r";
  std::string slide = container(1006, {chars(u"Title"), bytesAtom(lines)});
  std::string entries;
  for (int i = 0; i < 1000; ++i) entries += slidePersist(4, 256 + i);
  std::string doc = header(4080, static_cast<uint32_t>(entries.size()), true) + entries;
  doc = header(1000, static_cast<uint32_t>(doc.size() + kEnv.size()), true) + doc + kEnv;
  std::string stream = doc + slide + atom(6002, le32(4u | (1u << 20)) + le32(static_cast<uint32_t>(doc.size())));
  auto r = ppt::readPpt(pptFile(stream));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "presentation too large: more than 500000 slides and paragraphs");
}

// A deck saved with a password says so in its Current User atom (the
// encrypted token) or in its current edit (the encryption session's
// persist id, the UserEditAtom's optional last field): refused as encrypted.
TEST(PptReader, EncryptedDecksAreRefused) {
  std::string stream = kEnv + container(1006, {chars(u"Title")});
  const auto at = static_cast<uint32_t>(stream.size());
  const std::string edit7 = le32(0) + le32(0x03000000) + le32(0) + le32(0) + le32(0) + le32(1) + le32(0);
  auto currentUser = [&](uint32_t token) { return atom(4086, le32(20) + le32(token) + le32(at) + le32(0) + le32(0)); };
  struct Case {
    std::string edit;
    uint32_t token;
    bool encrypted;
  };
  for (const Case& c : {Case{edit7, 0xE391C05F, false}, Case{edit7, 0xF3D1C4DF, true},
                        Case{edit7 + le32(2), 0xE391C05F, true}}) {
    auto r = ppt::readPpt(pptFile(stream + atom(4085, c.edit), {{"Current User", currentUser(c.token)}}));
    EXPECT_EQ(!r.ok(), c.encrypted) << std::hex << c.token << " " << c.edit.size();
    if (!r.ok()) EXPECT_EQ(r.error(), "the file is encrypted");
  }
}
