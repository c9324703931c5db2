// Round trip through the .docx reader: every reader fixture read, written by
// this writer and read again gives the same model over the fields both sides
// carry.
#include <functional>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "core/json.h"
#include "parser/docx/reader.h"
#include "support.h"

namespace quillmere::renderer::docx::testing {
namespace {

using nlohmann::json;

json modelJson(const core::Document& doc) { return json::parse(core::EncodeDocument(doc)); }

core::Document readBack(const std::string& bytes) {
  auto r = parser::docx::readDocx(bytes);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r.value().document) : core::Document{};
}

// LaTeX commands the formula converter knows; formulas using others come
// back in another spelling and are compared by kind only.
bool formulaInSubset(const std::string& f) {
  static const std::set<std::string> known = {
      "frac", "sqrt", "int", "sum", "oint", "prod", "coprod", "text", "mathrm", "alpha", "beta", "gamma", "delta",
      "epsilon", "theta", "lambda", "mu", "pi", "sigma", "phi", "omega", "times", "cdot", "pm", "leq", "geq", "neq",
      "approx", "in", "infty", "partial", "to", "rightarrow", "forall", "exists"};
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '\\') continue;
    size_t j = i + 1;
    while (j < f.size() && std::isalpha(static_cast<unsigned char>(f[j]))) ++j;
    if (!known.count(f.substr(i + 1, j - i - 1))) return false;
    i = j - 1;
  }
  return true;
}

void eraseKeys(json& o, std::initializer_list<const char*> keys) {
  if (!o.is_object()) return;
  for (const char* k : keys) o.erase(k);
}

// What the writer leaves out or spells its own way, by design (see the notes
// in the writer): heading alignment, list-item paragraph formatting, the
// case of colours, comment ids (numbers of its own), spans of 1, the table's
// border on every cell, defaults it fills in (dates, A4 page), the footer text
// beside page numbers, formulas outside the converter's commands.

void normalizeInlines(json& inlines, const std::map<std::string, std::string>& commentIndex) {
  if (!inlines.is_array()) return;
  for (auto& in : inlines) {
    if (in.contains("color") && in["color"].is_string()) {
      std::string c = in["color"];
      for (auto& ch : c) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      in["color"] = c;
    }
    if (in.contains("commentId")) {
      auto it = commentIndex.find(in["commentId"].get<std::string>());
      in["commentId"] = it == commentIndex.end() ? std::string("?") : it->second;
    }
    if (in.contains("text")) normalizeInlines(in["text"], commentIndex);
  }
}

void normalize(json& doc, const json& original) {
  auto& meta = doc["meta"];
  for (const char* k : {"createdAt", "modifiedAt"})
    if (!original["meta"].contains(k)) meta.erase(k);
  if (!original.contains("pageSetup")) doc.erase("pageSetup");
  bool numbersWithFooter = original.contains("pageNumber") && original.contains("footer");
  if (numbersWithFooter) {
    doc.erase("footer");
    if (doc.contains("pageNumber")) doc["pageNumber"].erase("format");
  }
  std::map<std::string, std::string> commentIndex;
  if (doc.contains("comments"))
    for (size_t i = 0; i < doc["comments"].size(); ++i) {
      commentIndex[doc["comments"][i]["id"]] = std::to_string(i);
      doc["comments"][i]["id"] = std::to_string(i);
    }
  std::function<void(json&, const json*)> blocks = [&](json& list, const json* orig) {
    if (!list.is_array()) return;
    for (size_t i = 0; i < list.size(); ++i) {
      json& b = list[i];
      const json* ob = orig && orig->is_array() && i < orig->size() ? &(*orig)[i] : nullptr;
      if (b.contains("level")) b.erase("align");
      if (b.contains("inline")) normalizeInlines(b["inline"], commentIndex);
      if (b.contains("formula") && b["formula"].is_string()) {
        std::string of = ob && ob->contains("formula") ? (*ob)["formula"].get<std::string>() : b["formula"].get<std::string>();
        if (!formulaInSubset(of)) b["formula"] = "(outside the subset)";
      }
      if (b.contains("items"))
        for (size_t k = 0; k < b["items"].size(); ++k)
          for (auto& p : b["items"][k]) {
            eraseKeys(p, {"style", "props", "align"});
            if (p.contains("inline")) normalizeInlines(p["inline"], commentIndex);
          }
      if (b.contains("rows"))
        for (size_t r = 0; r < b["rows"].size(); ++r)
          for (size_t c = 0; c < b["rows"][r].size(); ++c) {
            json& cell = b["rows"][r][c];
            const json* oc = ob && r < (*ob)["rows"].size() && c < (*ob)["rows"][r].size() ? &(*ob)["rows"][r][c] : nullptr;
            for (const char* k : {"rowSpan", "colSpan"})
              if (cell.contains(k) && cell[k].get<int>() <= 1) cell.erase(k);
            if (!oc || !oc->contains("borders")) eraseKeys(cell, {"borders", "borderColor", "borderW"});
            if (cell.contains("inline")) normalizeInlines(cell["inline"], commentIndex);
            if (cell.contains("blocks")) blocks(cell["blocks"], oc && oc->contains("blocks") ? &(*oc)["blocks"] : nullptr);
          }
    }
  };
  blocks(doc["blocks"], original.contains("blocks") ? &original["blocks"] : nullptr);
}

TEST(DocxRoundTrip, ReaderFixturesComeBackTheSame) {
  std::string dir = std::string(QM_SOURCE_DIR) + "/tests/fixtures/docx";
  int checked = 0;
  for (const char* name : {"lo.docx", "pandoc.docx"}) {
    SCOPED_TRACE(name);
    auto bytes = base::readFile(dir + "/" + name);
    ASSERT_TRUE(bytes.ok());
    core::Document m1 = readBack(bytes.value());
    auto out = Renderer{}.Render(m1, fixedOptions());
    ASSERT_TRUE(out.ok());
    json a = modelJson(m1), b = modelJson(readBack(out.value()));
    ASSERT_GT(a["blocks"].size(), 2u);
    // The file's styles come back first and unchanged; the built-in sheet
    // adds the ids the body may use that the file lacks.
    ASSERT_FALSE(a["styles"].empty());
    ASSERT_GE(b["styles"].size(), a["styles"].size());
    b["styles"].erase(b["styles"].begin() + static_cast<std::ptrdiff_t>(a["styles"].size()), b["styles"].end());
    json orig = a;
    normalize(a, orig);
    normalize(b, orig);
    EXPECT_EQ(a.dump(1), b.dump(1));
    ++checked;
  }
  EXPECT_EQ(checked, 2);
}

// Header, footer text, "Page {n} of {total}" with a first page of its own, and
// contents entries: read back after one save and after a second, unchanged.
TEST(DocxRoundTrip, HeaderFooterNumbersAndContentsSurviveTwoSaves) {
  json first = modelJson(readBack(renderFixture("headerfooter")));
  auto again = Renderer{}.Render(readBack(renderFixture("headerfooter")), fixedOptions());
  ASSERT_TRUE(again.ok());
  json second = modelJson(readBack(again.value()));
  for (const json* d : {&first, &second}) {
    EXPECT_EQ((*d)["header"]["text"], "Quarterly report");
    EXPECT_EQ((*d)["footer"]["text"], "Confidential");
    EXPECT_EQ((*d)["pageNumber"]["format"], "Page {n} of {total}");
    EXPECT_EQ((*d)["pageNumber"]["firstPageDifferent"], true);
    EXPECT_EQ((*d)["pageSetup"]["widthTwips"], 12240);
    EXPECT_EQ((*d)["pageSetup"]["marginLeft"], 1134);
    EXPECT_EQ((*d)["blocks"][1]["style"], "TOC Entry");
  }
  for (const char* k : {"header", "footer", "pageNumber", "pageSetup"}) EXPECT_EQ(first[k], second[k]) << k;
}

}  // namespace
}  // namespace quillmere::renderer::docx::testing
