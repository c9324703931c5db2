/*
 * Turns the token bytes of an .xls formula, stored operands first, into readable text. One pass
 * over the tokens drives a stack of strings: operands push their text, while operators and
 * functions replace the entries they consume with a combined one. The helpers above the decoder
 * render cells, relative offsets and sheet names for both the BIFF5 and BIFF8 layouts. A token
 * that cannot be shown abandons the whole formula, and the result is then empty.
 */
#include "parser/xls/formula.h"

#include <cstring>

#include "parser/xls/biff.h"
#include "parser/xls/functions.h"
#include "parser/xlsx/cellref.h"

namespace quillmere::parser::xls {

namespace {

// Why a decode gives up: the formula holds something it cannot show.
struct Unrenderable {};

// Takes the top n entries off the stack and joins them in the order they were pushed. With A1, B2,
// 3 on the stack and n = 2 it returns "B2,3" and leaves A1. A count larger than the stack is cut
// to what is there, so damaged input cannot underflow the index.
std::string joinArgs(std::vector<std::string>& st, size_t n) {
  if (n > st.size()) n = st.size();
  std::string out;
  for (size_t i = st.size() - n; i < st.size(); ++i) {
    if (i > st.size() - n) out += ',';
    out += st[i];
  }
  st.resize(st.size() - n);
  return out;
}

std::optional<std::string> sheetRef(const SheetNames& names, uint16_t index) {
  // Once the workbook has a link table, that table alone decides: an index without an entry fails
  // and does not fall back to the sheet list. Without a table the index counts the workbook's
  // sheets from zero, and a nameless or unlisted one is numbered, so index 2 gives "Sheet3".
  if (names.haveExternSheet) {
    if (index < names.extern_.size() && names.extern_[index]) return *names.extern_[index];
    return std::nullopt;
  }
  if (index < names.bound.size() && !names.bound[index].empty()) return quoteSheetName(names.bound[index]);
  return "Sheet" + std::to_string(index + 1);
}

// Row and column of a tRefN / tAreaN operand relative to the base cell: the
// flagged parts are signed offsets (the column one byte, as BIFF8 has 256).
void rebase(uint16_t rowField, uint16_t colField, const BaseCell& base, uint32_t& row, uint32_t& col) {
  row = rowField;
  col = colField & 0x3FFF;
  // The 16-bit cast makes offsets wrap around the sheet's 65536 rows: 0xFFFF is -1, so base row 10
  // gives 9 and base row 0 gives 65535.
  if (colField & 0x8000) row = static_cast<uint16_t>(base.row + static_cast<int16_t>(rowField));
  // Columns wrap at 256 in the same way: base column 0 with offset byte 0xFF gives 255.
  if (colField & 0x4000) col = static_cast<uint8_t>(base.col + static_cast<int8_t>(colField & 0xFF));
}

// The same for BIFF5, whose flags sit above a row of 14 bits (an offset of
// 14 bits when relative) and whose column is one byte.
void rebase5(uint16_t rowField, uint8_t colByte, const BaseCell& base, uint32_t& row, uint32_t& col) {
  row = rowField & 0x3FFF;
  col = colByte;
  // Flipping bit 13 and subtracting it sign-extends the 14-bit offset. 0x3FFF becomes 0x1FFF, then
  // -1, so base row 10 gives 9; the final mask wraps the result within 16384 rows.
  if (rowField & 0x8000) row = (base.row + ((row ^ 0x2000u) - 0x2000u)) & 0x3FFF;
  if (rowField & 0x4000) col = static_cast<uint8_t>(base.col + static_cast<int8_t>(colByte));
}

// A BIFF5 3-D reference's sheets: positions in the workbook's own sheets
// when its link index is negative; another workbook's otherwise.
std::optional<std::string> sheetRef5(const SheetNames& names, int16_t link, uint16_t first, uint16_t last) {
  const auto& bound = names.bound;
  // A sheet with an empty name fails here too; there is no numbered fallback as in sheetRef.
  if (link >= 0 || first >= bound.size() || last >= bound.size() || bound[first].empty() || bound[last].empty())
    return std::nullopt;
  return sheetSpanName(bound[first], bound[last]);
}

}  // namespace

// Takes zero-based positions: row 4, column 2 is "C5". The row is widened before adding one so
// that the largest 32-bit value does not wrap to 0.
std::string cellRef(uint32_t row, uint32_t col) {
  return xlsx::columnName(col + 1) + std::to_string(static_cast<uint64_t>(row) + 1);
}

// An index the function table does not name still yields text, such as "FUNC900" for an unlisted
// 900.
std::string funcNameF(uint16_t index) {
  auto f = functionInfo(index);
  return f.name.empty() ? "FUNC" + std::to_string(index) : std::string(f.name);
}

std::string funcNameV(uint16_t index) { return funcNameF(index); }

// Returns the name bare when it can stand before "!" as it is, otherwise in single quotes. An
// empty name or one starting with a digit is quoted, and so is any ASCII character other than
// letters, digits, "_" and ".". Bytes from 0x80 up pass, so names in other scripts stay bare in
// UTF-8.
std::string quoteSheetName(std::string_view name) {
  bool plain = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (unsigned char c : name)
    if (!(c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
          c == '.'))
      plain = false;
  // A name that reads as a cell ("A1", "XFD3") needs quotes as well.
  if (plain && xlsx::parseCellName(name)) plain = false;
  if (plain) return std::string(name);
  std::string out = "'";
  for (char c : name) {
    // An apostrophe inside quotes is doubled, or it would end the name early: Q1's becomes
    // 'Q1''s'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string sheetSpanName(const std::string& first, const std::string& last) {
  if (first == last) return quoteSheetName(first);
  std::string a = quoteSheetName(first), z = quoteSheetName(last);
  // One pair of quotes must enclose the whole span, so a single name needing them is enough: "Jan
  // 1" and "Feb" give 'Jan 1:Feb'. The raw names are joined and quoted afresh, and the colon
  // itself forces the quotes.
  bool quoted = a.front() == '\'' || z.front() == '\'';
  return quoted ? quoteSheetName(first + ":" + last) : a + ":" + z;
}

// Within the switch, `continue` means the token was consumed and p already moved, while `break`
// leads to the one-byte step below it. A new case must keep to this, or it will skip a byte or
// read one twice. The base cell is needed only by the relative reference tokens.
std::string DecodeFormulaPtg(std::string_view in, const SheetNames& names, std::optional<BaseCell> base) {
  const bool b5 = names.biff5;
  auto rowOf5 = [](uint16_t field) { return static_cast<uint32_t>(field & 0x3FFF); };
  std::vector<std::string> st;
  const size_t n = in.size();
  size_t p = 0;
  // Subtracting cannot underflow because p never passes n: each longer advance follows a check of
  // its length.
  auto has = [&](size_t len) { return len <= n - p; };
  // The right operand is on top of the stack, so A1, B1 and "-" give "(A1-B1)". Each result is
  // bracketed, which keeps the grouping without any precedence rules: adding A1 and B1, then
  // multiplying by C1, gives "((A1+B1)*C1)". With fewer than two operands the operator is passed
  // over.
  auto binary = [&](const char* op) {
    if (st.size() < 2) return;
    std::string b = std::move(st.back());
    st.pop_back();
    st.back() = "(" + st.back() + op + b + ")";
  };
  try {
    while (p < n) {
      const uint8_t t = static_cast<uint8_t>(in[p]);
      switch (t) {
        case 0x03: binary("+"); ++p; continue;
        case 0x04: binary("-"); ++p; continue;
        case 0x05: binary("*"); ++p; continue;
        case 0x06: binary("/"); ++p; continue;
        case 0x07: binary("^"); ++p; continue;
        case 0x08: binary("&"); ++p; continue;
        case 0x09: binary("<"); ++p; continue;
        case 0x0A: binary("<="); ++p; continue;
        case 0x0B: binary("="); ++p; continue;
        case 0x0C: binary(">="); ++p; continue;
        case 0x0D: binary(">"); ++p; continue;
        case 0x0E: binary("<>"); ++p; continue;
        // Unary plus leaves its operand's text as it is.
        case 0x12: ++p; continue;
        case 0x13:
          if (!st.empty()) st.back() = "(-" + st.back() + ")";
          ++p;
          continue;
        case 0x14:
          if (!st.empty()) st.back() = "(" + st.back() + "%)";
          ++p;
          continue;
        // Parentheses typed in the formula add nothing, since the operators bring their own.
        case 0x15: ++p; continue;
        // An omitted argument is pushed as empty text to hold its place, so a call can read
        // "A1,,3".
        case 0x16: st.emplace_back(); ++p; continue;
        case 0x17: {  // string constant
          if (b5) {  // count, then 8-bit characters
            if (!has(2)) break;
            size_t count = static_cast<uint8_t>(in[p + 1]);
            if (!has(2 + count)) {
              p += 2;
              continue;
            }
            std::string_view chars = in.substr(p + 2, count);
            // The caller's converter, when given, decodes the 8-bit characters; otherwise each
            // byte is taken as the code point of the same value.
            st.push_back("\"" + (names.narrow ? names.narrow(chars) : biffChars(chars, false)) + "\"");
            p += 2 + count;
            continue;
          }
          if (!has(3)) break;
          size_t count = static_cast<uint8_t>(in[p + 1]);
          bool wide = in[p + 2] & 1;
          // The count is in characters, not bytes: 3 wide characters take 6 bytes, and the token 9
          // with its header.
          size_t bytes = count * (wide ? 2 : 1);
          if (!has(3 + bytes)) {
            p += 3;
            continue;
          }
          st.push_back("\"" + biffChars(in.substr(p + 3, bytes), wide) + "\"");
          p += 3 + bytes;
          continue;
        }
        case 0x19: {  // attribute
          if (!has(4)) break;
          uint8_t flags = static_cast<uint8_t>(in[p + 1]);
          size_t len = 4;
          // The table has one more entry than the count says, two bytes each: a count of 3 makes
          // the token 4 + 8 = 12 bytes. It must be stepped over whole, or its offsets would be
          // read as tokens.
          if (flags & 0x04) len += 2 * (static_cast<size_t>(le16(in, p + 2)) + 1);  // choose: its jump table
          if (!has(len)) throw Unrenderable{};
          // A SUM of one argument can be stored as this attribute and not as a function token, so
          // A1:B2 on the stack becomes "SUM(A1:B2)".
          if ((flags & 0x10) && !st.empty()) {
            std::string x = std::move(st.back());
            if (!x.empty() && x.back() == ')') {
              x.pop_back();
              if (!x.empty() && x.front() == '(') x.erase(0, 1);
            }
            st.back() = "SUM(" + x + ")";
          }
          p += len;
          continue;
        }
        case 0x1E:
          if (!has(3)) break;
          // The integer is unsigned, 0 to 65535; a negative one arrives as this token followed by
          // unary minus.
          st.push_back(std::to_string(le16(in, p + 1)));
          p += 3;
          continue;
        case 0x1F: {
          if (!has(9)) break;
          double v;
          uint64_t bits = le64(in, p + 1);
          std::memcpy(&v, &bits, sizeof v);
          st.push_back(formatNumber(v));
          p += 9;
          continue;
        }
        // The three codes of this and the later operand tokens differ in operand class only
        // (reference, value, array) and share one layout. This token carries no argument count, so
        // the function table supplies it where its minimum and maximum agree.
        case 0x21: case 0x41: case 0x61: {
          if (!has(3)) break;
          uint16_t index = le16(in, p + 1);
          auto f = functionInfo(index);
          std::string args = joinArgs(st, static_cast<size_t>(f.minArgs == f.maxArgs ? f.minArgs : 0));
          st.push_back(funcNameF(index) + "(" + args + ")");
          p += 3;
          continue;
        }
        case 0x22: case 0x42: case 0x62: {
          if (!has(4)) break;
          // Here the token holds the count itself, in the low seven bits; the top bit of both the
          // count and the index is a flag and is masked off.
          size_t argc = static_cast<uint8_t>(in[p + 1]) & 0x7F;
          uint16_t index = le16(in, p + 2) & 0x7FFF;
          std::string args = joinArgs(st, argc);
          st.push_back(funcNameV(index) + "(" + args + ")");
          p += 4;
          continue;
        }
        case 0x24: case 0x44: case 0x64:
          if (b5) {
            if (!has(4)) break;
            st.push_back(cellRef(rowOf5(le16(in, p + 1)), static_cast<uint8_t>(in[p + 3])));
            p += 4;
            continue;
          }
          if (!has(5)) break;
          // The top two bits of the column field mark relative parts and are dropped, so no "$"
          // appears: row field 4 with column field 0xC002 gives "C5".
          st.push_back(cellRef(le16(in, p + 1), le16(in, p + 3) & 0x3FFF));
          p += 5;
          continue;
        case 0x25: case 0x45: case 0x65:
          if (b5) {
            if (!has(7)) break;
            // Both rows are stored before both columns, so each corner is put together from two
            // separate places.
            st.push_back(cellRef(rowOf5(le16(in, p + 1)), static_cast<uint8_t>(in[p + 5])) + ":" +
                         cellRef(rowOf5(le16(in, p + 3)), static_cast<uint8_t>(in[p + 6])));
            p += 7;
            continue;
          }
          if (!has(9)) break;
          st.push_back(cellRef(le16(in, p + 1), le16(in, p + 5) & 0x3FFF) + ":" +
                       cellRef(le16(in, p + 3), le16(in, p + 7) & 0x3FFF));
          p += 9;
          continue;
        case 0x29: case 0x49: case 0x69: {  // a sub-expression's extent
          if (!has(3) || !has(3 + static_cast<size_t>(le16(in, p + 1)))) break;
          // The inner tokens are stepped over unread and this placeholder stands for them: an
          // extent of 20 moves p by 23.
          st.emplace_back("(...)");
          p += 3 + le16(in, p + 1);
          continue;
        }
        case 0x2C: case 0x4C: case 0x6C: {
          if (b5) {
            if (!has(4)) break;
            // Offsets name no cell without a base, so a fixed word takes the operand's place and
            // the rest of the formula can still be shown.
            if (!base) {
              st.emplace_back("REF");
            } else {
              uint32_t r, c;
              rebase5(le16(in, p + 1), static_cast<uint8_t>(in[p + 3]), *base, r, c);
              st.push_back(cellRef(r, c));
            }
            p += 4;
            continue;
          }
          if (!has(5)) break;
          if (!base) {
            st.emplace_back("REF");
          } else {
            uint32_t r, c;
            rebase(le16(in, p + 1), le16(in, p + 3), *base, r, c);
            st.push_back(cellRef(r, c));
          }
          p += 5;
          continue;
        }
        // The corners are rebased one by one, so each wraps at the sheet's edge independently of
        // the other.
        case 0x2D: case 0x4D: case 0x6D: {
          if (b5) {
            if (!has(7)) break;
            if (!base) {
              st.emplace_back("AREA");
            } else {
              uint32_t r1, c1, r2, c2;
              rebase5(le16(in, p + 1), static_cast<uint8_t>(in[p + 5]), *base, r1, c1);
              rebase5(le16(in, p + 3), static_cast<uint8_t>(in[p + 6]), *base, r2, c2);
              st.push_back(cellRef(r1, c1) + ":" + cellRef(r2, c2));
            }
            p += 7;
            continue;
          }
          if (!has(9)) break;
          if (!base) {
            st.emplace_back("AREA");
          } else {
            uint32_t r1, c1, r2, c2;
            rebase(le16(in, p + 1), le16(in, p + 5), *base, r1, c1);
            rebase(le16(in, p + 3), le16(in, p + 7), *base, r2, c2);
            st.push_back(cellRef(r1, c1) + ":" + cellRef(r2, c2));
          }
          p += 9;
          continue;
        }
        case 0x3A: case 0x5A: case 0x7A: {
          if (b5) {  // link index, 8 reserved bytes, first and last sheet, row, column
            if (!has(18)) break;
            auto sheet = sheetRef5(names, static_cast<int16_t>(le16(in, p + 1)), le16(in, p + 11), le16(in, p + 13));
            if (!sheet) throw Unrenderable{};
            st.push_back(*sheet + "!" + cellRef(rowOf5(le16(in, p + 15)), static_cast<uint8_t>(in[p + 17])));
            p += 18;
            continue;
          }
          if (!has(7)) break;
          auto sheet = sheetRef(names, le16(in, p + 1));
          // A sheet that cannot be resolved gives up the whole formula, not just this operand.
          if (!sheet) throw Unrenderable{};
          st.push_back(*sheet + "!" + cellRef(le16(in, p + 3), le16(in, p + 5) & 0x3FFF));
          p += 7;
          continue;
        }
        case 0x3B: case 0x5B: case 0x7B: {
          if (b5) {
            if (!has(21)) break;
            auto sheet = sheetRef5(names, static_cast<int16_t>(le16(in, p + 1)), le16(in, p + 11), le16(in, p + 13));
            if (!sheet) throw Unrenderable{};
            st.push_back(*sheet + "!" + cellRef(rowOf5(le16(in, p + 15)), static_cast<uint8_t>(in[p + 19])) + ":" +
                         cellRef(rowOf5(le16(in, p + 17)), static_cast<uint8_t>(in[p + 20])));
            p += 21;
            continue;
          }
          if (!has(11)) break;
          auto sheet = sheetRef(names, le16(in, p + 1));
          if (!sheet) throw Unrenderable{};
          st.push_back(*sheet + "!" + cellRef(le16(in, p + 3), le16(in, p + 7) & 0x3FFF) + ":" +
                       cellRef(le16(in, p + 5), le16(in, p + 9) & 0x3FFF));
          p += 11;
          continue;
        }
        case 0x3C: case 0x5C: case 0x7C: {
          const size_t len = b5 ? 18 : 7;
          if (!has(len)) break;
          // A deleted reference to another sheet keeps only the error text; its remaining operand
          // bytes are skipped unread.
          st.emplace_back("#REF!");
          p += len;
          continue;
        }
        default:
          // The length of an unknown token is unknown too, so nothing after it could be read in
          // step.
          throw Unrenderable{};
      }
      // A listed token whose operands run past the end: passed over as one byte.
      ++p;
    }
  } catch (const Unrenderable&) {
    // Text built so far is discarded, so callers see either a full pass or an empty string.
    return {};
  }
  // A well-formed formula leaves one entry; if more remain, they are run together in the order
  // pushed.
  std::string out;
  for (auto& s : st) out += s;
  return out;
}

}  // namespace quillmere::parser::xls
