// Saved decks opened by LibreOffice Impress (one start per format for both
// slide sizes): slide count, page size and every text on every page of its
// PDF, and the notes, paragraphs, rotation and fills in its flat XML.
#include <cstdio>
#include <regex>

#include "base/base64.h"
#include "helpers.h"
#include "../support/libreoffice.h"
#include "../support/readers.h"

namespace rp = quillmere::renderer::pptx;
using namespace pptxw;

namespace {

// Returns what the command prints to standard output, read in blocks of up to 4096 bytes until
// fread gives 0. The exit status from pclose is dropped and a popen that fails gives "", so
// callers judge a command by its text or by the files it should have made.
std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Drops spaces, newlines and the form feeds pdftotext puts between pages, so a text still matches
// when the PDF wraps or spaces it differently: "Tide gauges" becomes "Tidegauges". Whatever is
// searched for must be squeezed too, or be written without spaces like "HarbourBoard".
std::string squeeze(std::string s) {
  std::erase_if(s, [](char c) { return c == ' ' || c == '\n' || c == '\f'; });
  return s;
}

// Only the page width depends on w. The shapes keep the same EMU positions on both pages, so each
// must end before 9144000, the narrower width. The test compares these texts and colours
// literally, so a change here needs the same change there.
json combinedDeck(int64_t w) {
  // A real 1x1 picture, so LibreOffice draws it.
  std::string pixel = *quillmere::base::base64Decode(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
  // Only the first slide carries this list, yet the test expects the text on each PDF page, since
  // the slides share one master.
  json master = {box({{"text", "Harbour Board"}, {"x", 100000}, {"y", 6300000}, {"cx", 4000000}, {"cy", 400000},
                      {"sizePt", 12}})};
  json s1 = {{"bg", "#1e293b"},
             {"notes", "Welcome everyone\nMention the gauges"},
             {"transition", "fade"},
             {"masterShapes", master},
             {"shapes",
              {box({{"text", "Tide gauges\nNorth basin"}, {"x", 800000}, {"y", 800000}, {"cx", 7000000},
                    {"cy", 1500000}, {"sizePt", 32}, {"color", "#ffffff"}}),
               box({{"type", "ellipse"}, {"fill", "#ff8800"}, {"rotation", 30}, {"x", 800000}, {"y", 3000000},
                    {"cx", 2000000}, {"cy", 1000000}, {"text", "Buoy"}})}}};
  json s2 = {{"transition", "morph"},
             {"shapes",
              {box({{"paras",
                     {{{"align", "c"}, {"runs", {{{"text", "Findings "}, {"bold", true}, {"sizePt", 40}},
                                                 {{"text", "in brief"}, {"italic", true}, {"color", "#c00"}}}}}}},
                    {"x", 800000}, {"y", 500000}, {"cx", 7000000}, {"cy", 1200000}}),
               box({{"text", "Silt rose\nTwo gauges failed"}, {"bullet", true}, {"x", 800000}, {"y", 2000000},
                    {"cx", 7000000}, {"cy", 2000000}, {"gradient", "#6366f1,#22d3ee"}}),
               json{{"kind", "pic"}, {"x", 6000000}, {"y", 4500000}, {"cx", 1000000}, {"cy", 1000000},
                    {"img", "data:image/png;base64," + quillmere::base::base64Encode(pixel)}},
               box({{"text", "Shed A"}, {"groupId", "g1"}, {"x", 800000}, {"y", 4500000}, {"cx", 1500000},
                    {"cy", 600000}}),
               box({{"text", "Shed B"}, {"groupId", "g1"}, {"x", 2500000}, {"y", 4500000}, {"cx", 1500000},
                    {"cy", 600000}})}}};
  json s3 = {{"notes", "Questions"},
             {"bgGradient", {{"angle", 90}, {"stops", {{{"pos", 0}, {"color", "#0c4a6e"}}, {{"pos", 100}, {"color", "#0e7490"}}}}}},
             {"shapes", {box({{"text", "Thank you"}, {"link", "https://example.org/a?b=1&c=2"},
                              {"x", 800000}, {"y", 800000}, {"cx", 5000000}, {"cy", 900000}})}}};
  // Left out of the show, and so of the PDF.
  json hidden = {{"hidden", true}, {"shapes", {box({{"text", "Draft only"}, {"x", 800000}, {"y", 800000},
                                                    {"cx", 5000000}, {"cy", 900000}})}}};
  // The hidden slide stands before the last one on purpose: PDF page 3 is then s3, the fourth
  // slide of the request.
  return {{"pageW", w}, {"pageH", 6858000}, {"slides", {s1, s2, hidden, s3}}};
}

}  // namespace

TEST(PptxWriterLibreOffice, ImpressShowsEveryTextWhereItWasPlaced) {
  ASSERT_TRUE(qmtest::haveCommands("soffice pdftotext"))
      << "soffice and pdftotext are installed by scripts/setup";
  fs::path dir = scratchDir() / "lo";
  fs::create_directories(dir);
  // The name is the stem of the .pptx, .pdf and .fodp files. At 12700 EMU to the point, 12192000
  // is 960 pt, 9144000 is 720 pt and the height 6858000 is 540 pt, which are the sizes looked for
  // below.
  const std::vector<std::pair<std::string, int64_t>> decks = {{"wide", 12192000}, {"square", 9144000}};
  std::string files;
  for (const auto& [name, w] : decks) {
    std::string path = (dir / (name + ".pptx")).string();
    auto st = rp::WritePPTX(path, combinedDeck(w).dump());
    ASSERT_TRUE(st.ok()) << st.error();
    CheckWrittenDecks::written().push_back(path);
    files += " " + name + ".pptx";
  }
  std::string lo = qmtest::libreOfficeIn(dir.string());
  // Both decks go into one call by bare file name, which works only with the deck directory as the
  // working directory. The output is thrown away, so a failed conversion shows up as a missing
  // file below.
  run(lo + " --convert-to pdf" + files + " > /dev/null 2>&1");
  run(lo + " --convert-to fodp" + files + " > /dev/null 2>&1");

  for (const auto& [name, w] : decks) {
    std::string pdf = (dir / (name + ".pdf")).string();
    ASSERT_TRUE(fs::exists(pdf)) << name;
    std::string info = run("pdfinfo '" + pdf + "'");
    // The run of spaces belongs to pdfinfo's column layout. Four slides go in and one is hidden,
    // so three pages come out.
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info << "the hidden slide is left out";
    EXPECT_EQ(squeeze(run("pdftotext '" + pdf + "' -")).find("Draftonly"), std::string::npos);
    // LibreOffice rounds EMU to its own units: 960.009 for 960.
    std::regex size(w == 12192000 ? "Page size: +960(\\.0\\d*)? x 540(\\.0\\d*)? pts"
                                  : "Page size: +720(\\.0\\d*)? x 540(\\.0\\d*)? pts");
    EXPECT_TRUE(std::regex_search(info, size)) << info;
    const std::vector<std::vector<std::string>> pages = {
        {"Tide gauges", "North basin", "Buoy"},
        {"Findings in brief", "Silt rose", "Two gauges failed", "Shed A", "Shed B"},
        {"Thank you"}};
    for (size_t p = 0; p < pages.size(); ++p) {
      // pdftotext counts pages from 1 and takes a first and a last page; the same number for both
      // reads just that page, so a text on the wrong page fails.
      std::string text = squeeze(run("pdftotext -f " + std::to_string(p + 1) + " -l " + std::to_string(p + 1) +
                                     " '" + pdf + "' -"));
      EXPECT_NE(text.find("HarbourBoard"), std::string::npos) << name << " page " << p + 1 << ": the master's text";
      for (const auto& t : pages[p])
        EXPECT_NE(text.find(squeeze(t)), std::string::npos) << name << " page " << p + 1 << ": " << t;
    }

    // The flat format is a single XML file rather than a package, so it can be searched as one
    // string.
    auto fodp = quillmere::base::readFile((dir / (name + ".fodp")).string());
    ASSERT_TRUE(fodp.ok()) << name;
    const std::string& x = *fodp;
    EXPECT_NE(x.find("Mention the gauges"), std::string::npos) << "notes";
    EXPECT_NE(x.find("<presentation:notes"), std::string::npos);
    // Only white space may stand between the two paragraphs; an empty paragraph or a line break
    // element in between would fail the match.
    EXPECT_TRUE(std::regex_search(x, std::regex(">Tide gauges</text:span></text:p>\\s*<text:p[^>]*><text:span[^>]*>North "
                                                "basin<")))
        << "a two-line text is two paragraphs with nothing between";
    // 30 degrees is 30 * pi / 180 = 0.5236 radians. The sign and the leading zero are left open.
    EXPECT_TRUE(std::regex_search(x, std::regex("draw:transform=\"rotate \\(-?0?\\.523")))
        << "the ellipse turned by 30 degrees";
    EXPECT_NE(x.find("#1e293b"), std::string::npos) << "the slide background";
    EXPECT_NE(x.find("#ff8800"), std::string::npos) << "the ellipse's fill";
    EXPECT_NE(x.find("draw:fill=\"gradient\""), std::string::npos) << "the gradient";
    EXPECT_NE(x.find("presentation:visibility=\"hidden\""), std::string::npos) << "the hidden slide";
    // The search for a gradient above is also met by a shape's fill; this one ties it to the
    // page's own properties.
    EXPECT_TRUE(std::regex_search(x, std::regex("<style:drawing-page-properties[^>]*draw:fill=\"gradient\"")))
        << "the gradient background";
  }
}
