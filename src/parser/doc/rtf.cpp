/*
 * Reads RTF in a single pass and turns it into plain paragraphs of one text run each. The step
 * loop sorts input into braces, control words and literal characters; text reaches the paragraph
 * through one function, which also fixes the run's switches. Three things can be pending between
 * steps: undecoded code-page bytes, the high half of a surrogate pair and a count of fallback
 * characters to skip. The bytes must be flushed before anything that changes the state or adds
 * text, or characters would come out of order or under the wrong code page.
 */
#include "parser/doc/rtf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/percent.h"
#include "base/utf8.h"
#include "parser/doc/bytes.h"

namespace quillmere::parser::doc {

bool isRTFContent(std::string_view data) {
  std::size_t i = 0;
  while (i < data.size() && (data[i] == 0 || data[i] == 9 || data[i] == 10 || data[i] == 13 || data[i] == 32)) ++i;
  return data.substr(i, 5) == "{\\rtf";
}

namespace {

// Groups deeper than this share the state of the deepest saved one; hostile
// input cannot make the reader's memory grow with nesting.
constexpr std::size_t kMaxDepth = 256;

// Destinations whose text is not part of the body.
constexpr std::array<std::string_view, 37> kSkipped = {
    "fonttbl", "colortbl", "stylesheet", "info", "listtable", "listoverridetable", "revtbl", "rsidtbl",
    "pict", "object", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr", "footerf",
    "fldinst", "filetbl", "footnote", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn",
    "xmlnstbl", "themedata", "colorschememapping", "latentstyles", "datastore", "generator", "userprops",
    "docvar", "pgdsctbl", "mmathPr"};

bool skippedDestination(std::string_view word) {
  for (auto w : kSkipped)
    if (w == word) return true;
  return false;
}

struct Switches {
  bool bold = false, italic = false, under = false;
};

// What an opening brace saves and its closing brace restores.
struct GroupState {
  Switches sw;
  int uc = 1;  // fallback characters after \u
  bool listText = false;  // inside the number text of a list paragraph
};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

class RtfReader {
 public:
  // Code page 936 serves until \ansicpg names another.
  explicit RtfReader(std::string_view d) : d_(d) { setCodepage(936); }

  ParseResult run() {
    while (i_ < d_.size()) step();
    // The last paragraph may have no \par after it. The call adds a paragraph even when nothing is
    // pending.
    endParagraph();
    ParseResult r;
    r.document.blocks = std::move(blocks_);
    r.document.blocks.markFilled();
    r.document.raw = core::Json::object();
    if (!anyText_) r.warnings.push_back(core::Warning{"warn", "parse", "RTF 解析未产生内容", ""});
    return r;
  }

 private:
  void step() {
    char c = d_[i_];
    if (c == '{') {
      flushBytes();
      // A fallback ends at a group boundary, even when fewer characters than announced were seen.
      skip_ = 0;
      ++i_;
      // Beyond the depth limit groups are only counted, so their closing braces still pair up.
      if (stack_.size() < kMaxDepth) stack_.push_back(st_);
      else ++overflow_;
    } else if (c == '}') {
      flushBytes();
      skip_ = 0;
      ++i_;
      popGroup();
    } else if (c == '\\') {
      control();
    } else if (c == '\r' || c == '\n') {
      ++i_;
    } else {
      literal();
    }
  }

  void popGroup() {
    // Counted groups are the innermost ones and close first, without restoring any state. A
    // closing brace with no open group is ignored.
    if (overflow_ > 0) --overflow_;
    else if (!stack_.empty()) {
      st_ = stack_.back();
      stack_.pop_back();
    }
  }

  // Skips to the end of the current group (its closing brace included):
  // nested groups, escaped braces and \bin data are stepped over.
  void skipGroup() {
    flushBytes();
    if (stack_.empty() && overflow_ == 0) {  // not inside a group: nothing to skip
      return;
    }
    // The current group is already open, so the count starts at 1 and the loop stops after its
    // closing brace. step() never sees that brace, which is why popGroup is called here.
    std::size_t depth = 1;
    while (i_ < d_.size() && depth > 0) {
      char c = d_[i_];
      if (c == '{') {
        ++depth;
        ++i_;
      } else if (c == '}') {
        --depth;
        ++i_;
      } else if (c == '\\') {
        ++i_;
        if (i_ >= d_.size()) break;
        if (!isLetter(d_[i_])) {
          // Steps over the escaped character, so that \{ and \} do not change the depth.
          ++i_;
          continue;
        }
        std::string_view word;
        std::optional<long long> param;
        readWord(word, param);
        // Binary data may contain brace bytes that would upset the count.
        if (word == "bin" && param && *param > 0) skipBytes(static_cast<unsigned long long>(*param));
      } else {
        ++i_;
      }
    }
    skip_ = 0;
    popGroup();
  }

  void skipBytes(unsigned long long n) { i_ += static_cast<std::size_t>(std::min<unsigned long long>(n, d_.size() - i_)); }

  // Reads a control word's letters and optional parameter after the "\",
  // and the one space that may delimit it.
  void readWord(std::string_view& word, std::optional<long long>& param) {
    std::size_t start = i_;
    while (i_ < d_.size() && isLetter(d_[i_])) ++i_;
    word = d_.substr(start, i_ - start);
    bool neg = false;
    // A minus sign belongs to the parameter only when a digit follows; otherwise it stays in the
    // input as text.
    if (i_ < d_.size() && d_[i_] == '-' && i_ + 1 < d_.size() && isDigit(d_[i_ + 1])) {
      neg = true;
      ++i_;
    }
    if (i_ < d_.size() && isDigit(d_[i_])) {
      long long v = 0;
      int digits = 0;
      while (i_ < d_.size() && isDigit(d_[i_])) {
        // Digits after the tenth are read but not added, so `v` cannot overflow: 99999999999
        // becomes 9999999999 and is then capped at 2147483647.
        if (digits++ < 10) v = v * 10 + (d_[i_] - '0');
        ++i_;
      }
      if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
      param = neg ? -v : v;
    }
    if (i_ < d_.size() && d_[i_] == ' ') ++i_;
  }

  void control() {
    ++i_;  // the backslash
    if (i_ >= d_.size()) return;
    char c = d_[i_];
    if (c == '\'') {
      // Both digits must lie inside the input. If either is missing or not hexadecimal, only the
      // apostrophe is passed and what follows is read as ordinary input.
      int hi = i_ + 2 < d_.size() ? base::hexDigitValue(d_[i_ + 1]) : -1;
      int lo = i_ + 2 < d_.size() ? base::hexDigitValue(d_[i_ + 2]) : -1;
      if (hi < 0 || lo < 0) {
        ++i_;
        return;
      }
      i_ += 3;
      // A whole \'hh counts as one fallback character.
      if (skip_ > 0) {
        --skip_;
        return;
      }
      // Kept undecoded, because a double-byte character may be spread over two escapes.
      bytes_.push_back(static_cast<char>(hi * 16 + lo));
      return;
    }
    if (!isLetter(c)) {
      ++i_;
      // Marks a destination that a reader may ignore when it does not know it; here all of them
      // are skipped.
      if (c == '*') {
        skipGroup();
        return;
      }
      if (skip_ > 0) {
        --skip_;
        return;
      }
      switch (c) {
        case '\\': case '{': case '}': text(static_cast<char32_t>(c)); break;
        case '-': text('-'); break;
        case '_': text(0x2011); break;
        case '~': text(0xA0); break;
        default: break;  // \<newline>, "\ " and the rest carry no text
      }
      return;
    }
    std::string_view word;
    std::optional<long long> param;
    readWord(word, param);
    if (word == "bin") {  // binary data is never text, also inside a fallback
      flushBytes();
      if (param && *param > 0) skipBytes(static_cast<unsigned long long>(*param));
      return;
    }
    if (skip_ > 0) {
      --skip_;
      return;
    }
    // Pending bytes precede this word, so they are decoded before it can change the switches or
    // the code page.
    flushBytes();
    if (skippedDestination(word)) {
      skipGroup();
      return;
    }
    // \b and \b1 switch on, \b0 switches off.
    bool on = !param || *param != 0;
    if (word == "b") st_.sw.bold = on;
    else if (word == "i") st_.sw.italic = on;
    else if (word == "ulnone") st_.sw.under = false;
    else if (word.size() >= 2 && word.substr(0, 2) == "ul" && word != "ulc") st_.sw.under = on;
    else if (word == "plain") st_.sw = Switches{};
    else if (word == "par" || word == "row" || word == "nestrow") endParagraph();
    else if (word == "sect" || word == "page") {
      // Unlike \par, a section or page break adds no empty paragraph.
      if (!para_.empty()) endParagraph();
    } else if (word == "cell" || word == "nestcell") cellSep_ = true;
    else if (word == "listtext") st_.listText = true;
    else if (word == "tab" && st_.listText && para_.empty()) {
      // An unnumbered list paragraph (a heading) has only the tab that
      // would follow its number: no text.
    } else if (word == "tab" || word == "line") text(' ');
    else if (word == "emdash") text(0x2014);
    else if (word == "endash") text(0x2013);
    else if (word == "lquote") text(0x2018);
    else if (word == "rquote") text(0x2019);
    else if (word == "ldblquote") text(0x201C);
    else if (word == "rdblquote") text(0x201D);
    else if (word == "bullet") text(0x2022);
    else if (word == "uc" && param) st_.uc = static_cast<int>(std::clamp<long long>(*param, 0, 16));
    else if (word == "ansicpg" && param) setCodepage(static_cast<int>(*param));
    else if (word == "u" && param) {
      long long n = *param;
      // Parameters are signed 16-bit values: -10179 + 65536 = 55357, which is 0xD83D.
      if (n < 0) n += 65536;
      unicode(static_cast<char32_t>(n & 0xFFFF));
      skip_ = st_.uc;
    }
  }

  void unicode(char32_t u) {
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (high_) {
        high_.reset();
        text(base::kReplacement);
      }
      high_ = u;
      return;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      if (high_) {
        char32_t h = *high_;
        high_.reset();
        text(0x10000 + ((h - 0xD800) << 10) + (u - 0xDC00));
      } else {
        text(base::kReplacement);
      }
      return;
    }
    text(u);
  }

  void literal() {
    unsigned char b = static_cast<unsigned char>(d_[i_]);
    if (skip_ > 0) {
      --skip_;
      ++i_;
      return;
    }
    if (b >= 0x80) {
      // UTF-8 text as it is; other 8-bit bytes are code-page bytes.
      std::size_t at = i_;
      char32_t cp = base::decodeUtf8At(d_, i_);
      // The decoder's replacement character means bad UTF-8, unless the input really spells U+FFFD
      // in three bytes. On bad input the position goes back so that only one byte is taken.
      if (cp == base::kReplacement && !(i_ - at == 3 && d_.substr(at, 3) == "\xEF\xBF\xBD")) {
        i_ = at + 1;
        bytes_.push_back(static_cast<char>(b));
        return;
      }
      flushBytes();
      text(cp);
      return;
    }
    ++i_;
    // An ASCII byte right after a lone lead byte is its trail byte: writers
    // escape only bytes above 0x7F.
    if (!bytes_.empty() && decoder_ && decoder_->endsIncomplete(bytes_)) {
      bytes_.push_back(static_cast<char>(b));
      return;
    }
    flushBytes();
    if (b == '\t') text(' ');
    else if (b >= 0x20) text(b);
  }

  // Decodes the collected bytes as one string and passes the characters on. The buffer is emptied
  // first, so a second call does nothing.
  void flushBytes() {
    if (bytes_.empty()) return;
    std::string s;
    if (decoder_) decoder_->decodeTo(bytes_, s);
    else s = base::sanitizeUtf8(bytes_);
    bytes_.clear();
    for (std::size_t k = 0; k < s.size();) text(base::decodeUtf8At(s, k));
  }

  void text(char32_t c) {
    // Any other character ends the wait for a low half. high_ is cleared before the nested call,
    // which therefore goes no deeper.
    if (high_ && !(c >= 0xDC00 && c <= 0xDFFF)) {
      high_.reset();
      text(base::kReplacement);
    }
    if (para_.empty()) {
      // Empty cells at the start of a row leave no space.
      cellSep_ = false;
      capturedSet_ = false;
    } else if (cellSep_) {
      // The separator is written only when more text comes, so a row has no trailing space and
      // several empty cells give just one.
      para_ += ' ';
      cellSep_ = false;
    }
    // The run takes the switches of the paragraph's first visible character.
    if (!capturedSet_ && c != ' ' && c != 0xA0) {
      captured_ = st_.sw;
      capturedSet_ = true;
    }
    base::appendUtf8(para_, c);
  }

  void endParagraph() {
    flushBytes();
    if (high_) {
      high_.reset();
      text(base::kReplacement);
    }
    core::Paragraph p;
    p.inlines.markFilled();
    if (!para_.empty()) {
      core::Text t;
      // A paragraph made only of spaces never captured any switches and takes the current ones.
      if (!capturedSet_) captured_ = st_.sw;
      t.content = std::move(para_);
      t.bold = captured_.bold;
      t.italic = captured_.italic;
      t.under = captured_.under;
      p.inlines.push_back(std::move(t));
      anyText_ = true;
    }
    // Checked before the block is added, so the list never exceeds the limit.
    if (blocks_.size() >= core::kMaxElements) throw TooManyElements();
    blocks_.push_back(std::move(p));
    para_.clear();
    captured_ = Switches{};
    capturedSet_ = false;
    cellSep_ = false;
  }

  void setCodepage(int cp) {
    auto d = base::CodepageDecoder::ForCodepage(cp);
    // An unsupported code page leaves the previous decoder in use.
    if (d.ok()) decoder_.emplace(std::move(*d));
  }

  std::string_view d_;
  std::size_t i_ = 0;
  GroupState st_;
  std::vector<GroupState> stack_;
  // Open groups beyond kMaxDepth, whose state was not saved.
  std::size_t overflow_ = 0;
  int skip_ = 0;  // fallback characters still to skip after \u
  std::string bytes_;  // \'hh bytes waiting to be decoded together
  std::optional<base::CodepageDecoder> decoder_;
  // A high surrogate waiting for its low half.
  std::optional<char32_t> high_;
  std::string para_;
  Switches captured_;
  bool capturedSet_ = false;
  bool cellSep_ = false;
  bool anyText_ = false;
  core::List<core::Block> blocks_;
};

}  // namespace

ParseResult rtfToUDM(std::string_view data) { return RtfReader(data).run(); }

}  // namespace quillmere::parser::doc
