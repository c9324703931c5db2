#include "parser/xlsx/formula.h"

#include <optional>

#include "parser/xlsx/cellref.h"

namespace quillmere::parser::xlsx {

namespace {

bool isRunChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '$' || c == '\\' || c >= 0x80;
}

struct RefPart {
  bool colAbs = false, rowAbs = false;
  std::optional<long long> col, row;  // 1-based
};

long long letters(std::string_view s) {
  long long v = 0;
  for (char c : s) v = v * 26 + ((c | 0x20) - 'a' + 1);
  return v;
}

// "$A$1", "A1", "$A", "12", "$12": the parts present, or nothing when the text
// is no reference part.
std::optional<RefPart> parseRefPart(std::string_view s) {
  RefPart p;
  size_t i = 0;
  if (i < s.size() && s[i] == '$') p.colAbs = true, ++i;
  size_t ls = i;
  while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) ++i;
  size_t nl = i - ls;
  if (nl > 3) return std::nullopt;
  if (nl > 0) p.col = letters(s.substr(ls, nl));
  if (nl == 0 && p.colAbs) {
    // "$12": the dollar belongs to the row.
    p.colAbs = false;
    p.rowAbs = true;
  } else if (i < s.size() && s[i] == '$') {
    p.rowAbs = true, ++i;
  }
  size_t ds = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  if (i != s.size()) return std::nullopt;
  if (i > ds) {
    if (i - ds > 8) return std::nullopt;
    long long r = 0;
    for (size_t k = ds; k < i; ++k) r = r * 10 + (s[k] - '0');
    p.row = r;
  } else if (p.rowAbs) {
    return std::nullopt;  // "A$" is nothing
  }
  if (!p.col && !p.row) return std::nullopt;
  if (p.col && (*p.col < 1 || *p.col > kMaxColumns)) return std::nullopt;
  if (p.row && (*p.row < 1 || *p.row > kMaxRows)) return std::nullopt;
  return p;
}

// The moved text, or nothing when it leaves the sheet.
std::optional<std::string> movePart(RefPart p, long long dRow, long long dCol) {
  std::string out;
  if (p.col) {
    long long c = p.colAbs ? *p.col : *p.col + dCol;
    if (c < 1 || c > kMaxColumns) return std::nullopt;
    if (p.colAbs) out += '$';
    out += columnName(static_cast<uint32_t>(c));
  }
  if (p.row) {
    long long r = p.rowAbs ? *p.row : *p.row + dRow;
    if (r < 1 || r > kMaxRows) return std::nullopt;
    if (p.rowAbs) out += '$';
    out += std::to_string(r);
  }
  return out;
}

}  // namespace

std::string shiftFormula(std::string_view f, long long dRow, long long dCol) {
  if (dRow == 0 && dCol == 0) return std::string(f);
  std::string out;
  out.reserve(f.size() + 8);
  size_t i = 0;
  const size_t n = f.size();
  while (i < n) {
    char c = f[i];
    if (c == '"' || c == '\'') {
      // A text, or a quoted sheet name; the quote doubled stands for itself.
      size_t j = i + 1;
      while (j < n) {
        if (f[j] == c) {
          if (j + 1 < n && f[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      size_t end = j < n ? j + 1 : n;
      out.append(f.substr(i, end - i));
      i = end;
      continue;
    }
    if (c == '[') {
      size_t depth = 0, j = i;
      for (; j < n; ++j) {
        if (f[j] == '[') ++depth;
        if (f[j] == ']' && --depth == 0) break;
      }
      size_t end = j < n ? j + 1 : n;
      out.append(f.substr(i, end - i));
      i = end;
      continue;
    }
    if (!isRunChar(static_cast<unsigned char>(c))) {
      out.push_back(c);
      ++i;
      continue;
    }
    size_t j = i;
    while (j < n && isRunChar(static_cast<unsigned char>(f[j]))) ++j;
    std::string_view tok = f.substr(i, j - i);
    // Part of a name rather than a reference: a function, a sheet, a table.
    bool name = j < n && (f[j] == '(' || f[j] == '!' || f[j] == '[');
    // Right after a ':' of a range, or before one: both sides are references.
    bool afterColon = !out.empty() && out.back() == ':';
    bool beforeColon = j < n && f[j] == ':';
    auto part = name ? std::nullopt : parseRefPart(tok);
    if (part) {
      bool whole = part->col && part->row;
      // Column-only ("A") or row-only ("3") parts count only inside a range.
      if (!whole && !(afterColon || beforeColon)) part.reset();
      // A lone number next to ':' is a row only when the other side is one too.
    }
    if (!part) {
      out.append(tok);
      i = j;
      continue;
    }
    auto moved = movePart(*part, dRow, dCol);
    out += moved ? *moved : "#REF!";
    i = j;
  }
  return out;
}

}  // namespace quillmere::parser::xlsx
