// The compact form of a workbook read (CompactRead): decoded, its pieces give
// ReadXLSX's JSON less the keys that are false, empty or 0, for every
// workbook fixture and whatever the piece size; pieces end at rows' ends and
// the first is cut short. tests/fixtures/xlsx/compact/ holds the pieces of
// some fixtures with their sparse JSON, which the page's decoder test reads
// (QM_UPDATE_GOLDEN=1 writes them again).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <unistd.h>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "parser/xlsx/workbook.h"
#include "parser/xlsx/workbook_json.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quillmere::parser::xlsx::CompactRead;
using quillmere::parser::xlsx::ReadXLSX;

const std::string kFixtures = std::string(QM_SOURCE_DIR) + "/tests/fixtures/xlsx";

std::vector<std::string> workbooks() {
  std::vector<std::string> out;
  for (const char* dir : {"", "/kept", "/lo"})
    for (const auto& e : fs::directory_iterator(kFixtures + dir))
      if (e.path().extension() == ".xlsx" && e.path().filename() != "bomb.xlsx") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> pieces(const std::string& path, CompactRead::Options opts) {
  auto read = CompactRead::Open(path, opts);
  EXPECT_TRUE(read.ok()) << path << ": " << (read.ok() ? "" : read.error());
  std::vector<std::string> out;
  if (!read.ok()) return out;
  while (!read.value()->done() && out.size() < 100000) {
    auto piece = read.value()->next();
    EXPECT_TRUE(piece.ok()) << (piece.ok() ? "" : piece.error());
    if (!piece.ok()) break;
    out.push_back(std::move(piece).value());
  }
  return out;
}

// The workbook the pieces stand for, as the page builds it.
json decode(const std::vector<std::string>& texts) {
  json book = json::object();
  json styles = json::array();
  for (size_t p = 0; p < texts.size(); ++p) {
    json piece = json::parse(texts[p]);
    if (p == 0) {
      EXPECT_EQ(piece.value("compact", 0), 1);
      for (auto& [k, v] : piece.items())
        if (k != "compact" && k != "styles" && k != "cells") book[k] = v;
      for (auto& s : book["sheets"]) s["cells"] = json::object();
    } else {
      EXPECT_FALSE(piece.contains("sheets"));
    }
    for (auto& s : piece["styles"]) styles.push_back(s);
    for (auto& row : piece["cells"]) {
      EXPECT_GE(row.size(), 5u);
      EXPECT_EQ((row.size() - 2) % 3, 0u);
      const size_t sheet = row[0].get<size_t>();
      const std::string r = std::to_string(row[1].get<long long>());
      for (size_t i = 2; i + 2 < row.size(); i += 3) {
        json cell = styles.at(row[i + 1].get<size_t>());
        const json& v = row[i + 2];
        if (v.is_string()) {
          cell["value"] = v;
        } else {
          EXPECT_TRUE(v.contains("value"));
          for (auto& [k, x] : v.items()) cell[k] = x;
        }
        book["sheets"][sheet]["cells"][r + "-" + std::to_string(row[i].get<long long>())] = cell;
      }
    }
  }
  book.erase("next");
  return book;
}

// ReadXLSX's cells without the keys that are false, empty or 0 ("value" stays).
json sparse(json book) {
  for (auto& s : book["sheets"])
    for (auto& [key, cell] : s["cells"].items()) {
      json out = json::object();
      for (auto& [k, v] : cell.items()) {
        const bool empty = (v.is_boolean() && !v.get<bool>()) || (v.is_string() && v.get<std::string>().empty()) ||
                           (v.is_number() && v.get<double>() == 0);
        if (k == "value" || !empty) out[k] = v;
      }
      cell = out;
    }
  return book;
}

json partJSON(const std::string& path) {
  auto r = ReadXLSX(path);
  EXPECT_TRUE(r.ok()) << path;
  return r.ok() ? json::parse(*r) : json();
}

TEST(XlsxCompact, PiecesDecodeToTheReadWithoutItsEmptyKeys) {
  const auto books = workbooks();
  ASSERT_GE(books.size(), 10u);
  for (const auto& path : books) {
    const json want = sparse(partJSON(path));
    for (auto [first, piece] : {std::pair<size_t, size_t>{24 * 1024, 512 * 1024}, {1, 64}}) {
      CompactRead::Options opts;
      opts.firstPiece = first;
      opts.piece = piece;
      EXPECT_EQ(decode(pieces(path, opts)), want) << path << " in pieces of " << piece;
    }
  }
}

TEST(XlsxCompact, TheFirstPieceIsShortAndPiecesEndAtRowEnds) {
  CompactRead::Options opts;
  opts.firstPiece = 1;
  opts.piece = 2000;
  const auto texts = pieces(kFixtures + "/kept/long.xlsx", opts);
  ASSERT_GE(texts.size(), 3u);
  // One row in the first; the rows of the others never split.
  EXPECT_EQ(json::parse(texts[0])["cells"].size(), 1u);
  std::set<std::pair<long long, long long>> rows;
  std::set<std::string> styles;
  for (const auto& t : texts) {
    const json piece = json::parse(t);
    for (const auto& row : piece["cells"])
      EXPECT_TRUE(rows.insert({row[0].get<long long>(), row[1].get<long long>()}).second) << "row given twice";
    // Formats are given once, in the piece that first uses them.
    for (const auto& s : piece["styles"]) EXPECT_TRUE(styles.insert(s.dump()).second) << s;
  }
  EXPECT_GT(rows.size(), 1500u);
}

// The page's decoder test reads these pieces beside ReadXLSX's sparse JSON
// of the same workbook: both sides are held to one text.
TEST(XlsxCompact, TheCommittedPiecesAreTheReadersOwn) {
  fs::create_directories(kFixtures + "/compact");
  for (const char* name : {"types", "names", "lists", "hidden", "unkept"}) {
    CompactRead::Options opts;
    opts.firstPiece = 1;
    opts.piece = 4096;
    const std::string path = kFixtures + "/kept/" + name + ".xlsx";
    json got = {{"pieces", json::array()}, {"sparse", sparse(partJSON(path))}};
    for (const auto& t : pieces(path, opts)) got["pieces"].push_back(json::parse(t));
    const std::string file = kFixtures + "/compact/" + name + ".json";
    if (const char* u = std::getenv("QM_UPDATE_GOLDEN"); u && std::string(u) == "1") {
      // A line per piece.
      std::ofstream out(file);
      out << "{\"pieces\": [\n";
      for (size_t i = 0; i < got["pieces"].size(); ++i) out << (i ? ",\n" : "") << got["pieces"][i].dump();
      out << "\n],\n\"sparse\": " << got["sparse"].dump() << "}\n";
      continue;
    }
    auto bytes = quillmere::base::readFile(file);
    ASSERT_TRUE(bytes.ok()) << file << ": run with QM_UPDATE_GOLDEN=1";
    EXPECT_EQ(got, json::parse(*bytes)) << file << ": run with QM_UPDATE_GOLDEN=1 and review the difference";
  }
}

}  // namespace
