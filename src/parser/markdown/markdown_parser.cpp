#include "parser/markdown/markdown_parser.h"

#include <regex>

#include "base/ascii.h"

namespace quillmere::parser::markdown {

using core::Block;
using core::Inline;
using core::List;
using core::TableCell;
using core::Text;

namespace {

bool isBlank(std::string_view s) { return base::trimAscii(s).empty(); }

// Lines split at line feeds; a carriage return before a line feed, or at the
// very end, is dropped. A final empty line (input ending in "\n") is no line.
Result<std::vector<std::string_view>> splitLines(std::string_view data) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t e = data.find('\n', pos);
    std::string_view line = e == std::string_view::npos ? data.substr(pos) : data.substr(pos, e - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) return makeError("read markdown: line too long");
    out.push_back(line);
    if (e == std::string_view::npos) break;
    pos = e + 1;
  }
  return out;
}

Text plain(std::string_view s) {
  Text t;
  t.content = std::string(s);
  return t;
}

core::Paragraph paragraphOf(std::string_view text) {
  core::Paragraph p;
  p.inlines = parseInline(text);
  return p;
}

Block oneItemList(std::string_view text, bool ordered) {
  core::BulletList l;
  l.ordered = ordered;
  List<Block> item;
  item.push_back(paragraphOf(text));
  l.items.push_back(std::move(item));
  return l;
}

std::vector<std::string_view> cellsOf(std::string_view line) {
  std::string_view s = base::trimAscii(line);
  if (!s.empty() && s.front() == '|') s.remove_prefix(1);
  if (!s.empty() && s.back() == '|') s.remove_suffix(1);
  std::vector<std::string_view> cells;
  std::size_t pos = 0;
  for (;;) {
    std::size_t bar = s.find('|', pos);
    cells.push_back(base::trimAscii(s.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos)));
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  return cells;
}

List<TableCell> rowOf(std::string_view line, bool header) {
  List<TableCell> row;
  for (std::string_view c : cellsOf(line)) {
    TableCell cell;
    List<Inline> ins = parseInline(c);
    cell.inlines.assign(ins.begin(), ins.end());
    cell.isHeader = header;
    row.push_back(std::move(cell));
  }
  return row;
}

}  // namespace

std::optional<core::Heading> parseHeading(std::string_view line) {
  std::size_t h = 0;
  while (h < line.size() && line[h] == '#') ++h;
  if (h == 0 || h >= line.size() || line[h] != ' ') return std::nullopt;
  core::Heading hd;
  hd.level = static_cast<std::int64_t>(std::min<std::size_t>(h, 6));
  // With more than six "#" the text still starts after the sixth and a blank.
  hd.inlines = parseInline(line.substr(std::min<std::size_t>(h, 6) + 1));
  return hd;
}

bool isTableSep(std::string_view line) {
  std::string_view s = base::trimAscii(line);
  if (s.find('|') == std::string_view::npos) return false;
  static const std::regex part("^:?-+:?$");
  bool any = false;
  std::size_t pos = 0;
  for (;;) {
    std::size_t bar = s.find('|', pos);
    std::string_view p = base::trimAscii(s.substr(pos, bar == std::string_view::npos ? std::string_view::npos : bar - pos));
    if (!p.empty()) {
      if (!std::regex_match(p.begin(), p.end(), part)) return false;
      any = true;
    }
    if (bar == std::string_view::npos) break;
    pos = bar + 1;
  }
  return any;
}

std::pair<List<List<TableCell>>, std::size_t> parseMDTable(const std::vector<std::string_view>& lines,
                                                          std::size_t index) {
  List<List<TableCell>> rows;
  std::size_t i = index + 1;
  while (i < lines.size() && isBlank(lines[i])) ++i;
  if (i >= lines.size() || !isTableSep(lines[i])) return {List<List<TableCell>>{}, index};
  rows.push_back(rowOf(lines[index], true));
  std::size_t last = i;
  for (std::size_t k = i + 1; k < lines.size(); ++k) {
    if (isBlank(lines[k]) || lines[k].find('|') == std::string_view::npos) break;
    rows.push_back(rowOf(lines[k], false));
    last = k;
  }
  return {std::move(rows), last};
}

namespace {
// The first place of `pat` at or after a position, remembered: the answer
// holds for every later position up to it (and for all of them when there is
// none), so a line full of openers without partners is searched once, not
// once per opener.
struct NextOf {
  std::string_view s, pat;
  std::size_t from = std::string_view::npos, at = std::string_view::npos;
  std::size_t operator()(std::size_t p) {
    if (from != std::string_view::npos && p >= from && p <= at) return at;
    from = p;
    at = s.find(pat, p);
    return at;
  }
};
}  // namespace

List<Inline> parseInline(std::string_view s) {
  List<Inline> out;
  const std::size_t n = s.size();
  std::size_t i = 0;
  NextOf twoStars{s, "**"}, star{s, "*"}, tick{s, "`"}, target{s, "]("}, paren{s, ")"};
  // Past the element cap the reader refuses the file: nothing more is kept.
  while (i < n && out.size() <= core::kMaxElements) {
    char c = s[i];
    if (c == '*' && i + 1 < n && s[i + 1] == '*') {
      std::size_t j = twoStars(i + 2);
      if (j != std::string_view::npos) {
        Text t = plain(s.substr(i + 2, j - i - 2));
        t.bold = true;
        out.push_back(std::move(t));
        i = j + 2;
        continue;
      }
    }
    if (c == '*') {
      std::size_t j = star(i + 1);
      if (j != std::string_view::npos) {
        Text t = plain(s.substr(i + 1, j - i - 1));
        t.italic = true;
        out.push_back(std::move(t));
        i = j + 1;
        continue;
      }
    }
    if (c == '`') {
      std::size_t j = tick(i + 1);
      if (j != std::string_view::npos) {
        Text t = plain(s.substr(i + 1, j - i - 1));
        t.style = "code";
        out.push_back(std::move(t));
        i = j + 1;
        continue;
      }
    }
    if (c == '!' && i + 1 < n && s[i + 1] == '[') {
      std::size_t mid = target(i + 2);
      std::size_t close = mid == std::string_view::npos ? mid : paren(mid + 2);
      if (close != std::string_view::npos) {
        core::InlineImage img;
        img.src = std::string(s.substr(mid + 2, close - mid - 2));
        img.width = 200;
        img.height = 100;
        out.push_back(std::move(img));
        i = close + 1;
        continue;
      }
    }
    if (c == '[') {
      std::size_t mid = target(i + 1);
      std::size_t close = mid == std::string_view::npos ? mid : paren(mid + 2);
      if (close != std::string_view::npos) {
        core::Hyperlink link;
        link.url = std::string(s.substr(mid + 2, close - mid - 2));
        link.text.push_back(plain(s.substr(i + 1, mid - i - 1)));
        out.push_back(std::move(link));
        i = close + 1;
        continue;
      }
    }
    std::size_t j = s.find_first_of("!*[`", i);
    if (j == i) j = i + 1;  // a mark without its partner is plain text
    if (j == std::string_view::npos) j = n;
    out.push_back(plain(s.substr(i, j - i)));
    i = j;
  }
  if (out.empty()) out.push_back(Text{});
  return out;
}

namespace {
std::size_t inlineCount(const Block& b) {
  if (auto* p = b.as<core::Paragraph>()) return p->inlines.size();
  if (auto* h = b.as<core::Heading>()) return h->inlines.size();
  if (auto* l = b.as<core::BulletList>()) {
    std::size_t n = 0;
    for (const auto& item : l->items)
      for (const auto& inner : item) n += 1 + inlineCount(inner);
    return n;
  }
  if (auto* t = b.as<core::Table>()) {
    std::size_t n = 0;
    for (const auto& row : t->rows)
      for (const auto& cell : row) n += 1 + cell.inlines.size();
    return n;
  }
  return 0;
}
}  // namespace

bool MarkdownParser::CanParse(std::string_view path, std::string_view data) const {
  const std::string name = base::toLowerAscii(path);
  (void)data;
  return base::endsWith(name, ".md") || base::endsWith(name, ".markdown");
}

Result<ParseResult> MarkdownParser::Parse(std::string_view data) const {
  auto split = splitLines(data);
  if (!split.ok()) return split.takeError();
  const std::vector<std::string_view>& lines = *split;

  ParseResult res;
  core::Document& doc = res.document;
  doc.blocks = List<Block>::Empty();
  doc.raw = core::Json::object();
  bool inCode = false;
  std::string code;
  std::string language;
  std::size_t counted = 0, elements = 0;
  auto overCap = [&] {
    for (; counted < doc.blocks.size(); ++counted) elements += 1 + inlineCount(doc.blocks[counted]);
    return elements > core::kMaxElements;
  };
  const std::string tooLarge = "document too large: more than " + std::to_string(core::kMaxElements) + " elements";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (overCap()) return makeError(tooLarge);
    std::string_view line = lines[i];
    if (inCode) {
      if (base::startsWith(line, "```")) {
        doc.blocks.push_back(core::CodeBlock{language, code});
        inCode = false;
        code.clear();
      } else {
        code.append(line);
        code.push_back('\n');
      }
      continue;
    }
    if (base::startsWith(line, "```")) {
      inCode = true;
      language = std::string(line.substr(3));
      continue;
    }
    if (line.empty()) continue;
    if (auto h = parseHeading(line)) {
      doc.blocks.push_back(std::move(*h));
      continue;
    }
    if (base::startsWith(line, "- ") || base::startsWith(line, "* ")) {
      std::string_view rest = line;
      if (base::startsWith(rest, "- ")) rest.remove_prefix(2);
      if (base::startsWith(rest, "* ")) rest.remove_prefix(2);
      doc.blocks.push_back(oneItemList(rest, false));
      continue;
    }
    if (line.size() >= 2 && line[0] >= '0' && line[0] <= '9' && line[1] == '.') {
      doc.blocks.push_back(oneItemList(line.substr(2), true));
      continue;
    }
    if (base::startsWith(line, "> ")) {
      core::Paragraph p = paragraphOf(line.substr(2));
      p.style = "quote";
      doc.blocks.push_back(std::move(p));
      continue;
    }
    if (line.front() == '|') {
      std::size_t k = i + 1;
      while (k < lines.size() && isBlank(lines[k])) ++k;
      if (k < lines.size() && isTableSep(lines[k])) {
        auto [rows, last] = parseMDTable(lines, i);
        if (!rows.empty()) {
          core::Table t;
          t.rows = std::move(rows);
          doc.blocks.push_back(std::move(t));
          i = last;
          continue;
        }
      }
    }
    doc.blocks.push_back(paragraphOf(line));
  }
  if (inCode) doc.blocks.push_back(core::CodeBlock{language, code});
  if (overCap()) return makeError(tooLarge);
  return res;
}

std::vector<std::string> MarkdownParser::Supported() const { return {".md", ".markdown"}; }

}  // namespace quillmere::parser::markdown
