#include "base/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/utf8.h"

namespace quillmere::base {

namespace {

struct Page {
  int number;
  const char* charset;
  bool singleByte;  // stateless, one byte per character: decoded by table
};

// Mac pages carry their Windows counterparts where glibc has no Mac variant
// (10001 Japanese, 10002 traditional and 10008 simplified Chinese, 10003
// Korean). CP1258 is stateful (tone marks compose with the letter before).
constexpr Page kPages[] = {
    {437, "CP437", true},        {850, "CP850", true},       {852, "CP852", true},
    {866, "CP866", true},        {874, "CP874", true},       {932, "CP932", false},
    {936, "GBK", false},         {949, "UHC", false},        {950, "BIG5", false},
    {1250, "CP1250", true},      {1251, "CP1251", true},     {1252, "CP1252", true},
    {1253, "CP1253", true},      {1254, "CP1254", true},     {1255, "CP1255", true},
    {1256, "CP1256", true},      {1257, "CP1257", true},     {1258, "CP1258", false},
    {1361, "JOHAB", false},      {10000, "MACINTOSH", true}, {10001, "SJIS", false},
    {10002, "BIG5", false},      {10003, "EUC-KR", false},   {10007, "MAC-CYRILLIC", true},
    {10008, "GB2312", false},    {20127, "ASCII", false},    {20866, "KOI8-R", true},
    {20932, "EUC-JP", false},    {28591, "ISO-8859-1", true}, {28592, "ISO-8859-2", true},
    {28595, "ISO-8859-5", true}, {28597, "ISO-8859-7", true}, {28605, "ISO-8859-15", true},
    {51949, "EUC-KR", false},    {54936, "GB18030", false},  {65001, "UTF-8", false},
};

const Page* findPage(int codepage) {
  for (const auto& p : kPages)
    if (p.number == codepage) return &p;
  return nullptr;
}

// Multi-byte pages whose bytes below 0x80 are always ASCII characters, so
// those bytes can skip iconv (the state is clean between characters).
bool asciiTransparent(int cp) { return cp == 936 || cp == 949 || cp == 950 || cp == 54936 || cp == 10008; }

inline iconv_t handle(void* cd) { return static_cast<iconv_t>(cd); }

// One iconv call over bytes[pos..] into buf: advances pos past what it
// converted and tells whether the input is done, and else why it stopped.
struct Step {
  bool done;
  int err;
  char* end;  // past the output written
};
Step convertStep(iconv_t cd, std::string_view bytes, std::size_t& pos, char* buf, std::size_t cap) {
  char* ip = const_cast<char*>(bytes.data() + pos);
  size_t il = bytes.size() - pos;
  char* op = buf;
  size_t ol = cap;
  size_t r = iconv(cd, &ip, &il, &op, &ol);
  int err = errno;
  pos = bytes.size() - il;
  return {r != static_cast<size_t>(-1), err, op};
}

char32_t readUtf32(const char* p) {
  unsigned char b[4];
  std::memcpy(b, p, 4);
  return static_cast<char32_t>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24));
}

}  // namespace

std::optional<std::string_view> codepageCharset(int codepage) {
  const Page* p = findPage(codepage);
  if (!p) return std::nullopt;
  return std::string_view(p->charset);
}

Result<CodepageDecoder> CodepageDecoder::ForCodepage(int codepage) {
  const Page* p = findPage(codepage);
  if (!p) return makeError("unknown code page " + std::to_string(codepage));
  if (codepage == 65001) return CodepageDecoder(codepage, nullptr, false);
  iconv_t cd = iconv_open("UTF-32LE", p->charset);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return makeError("code page " + std::to_string(codepage) + ": " + std::strerror(errno));
  CodepageDecoder d(codepage, cd, p->singleByte);
  if (p->singleByte) d.buildTable();
  return d;
}

CodepageDecoder::CodepageDecoder(int codepage, void* cd, bool singleByte)
    : codepage_(codepage), cd_(cd), singleByte_(singleByte) {}

CodepageDecoder::CodepageDecoder(CodepageDecoder&& o) noexcept
    : codepage_(o.codepage_), cd_(std::exchange(o.cd_, nullptr)), singleByte_(o.singleByte_),
      table_(std::move(o.table_)) {}

CodepageDecoder& CodepageDecoder::operator=(CodepageDecoder&& o) noexcept {
  if (this != &o) {
    if (cd_) iconv_close(handle(cd_));
    codepage_ = o.codepage_;
    cd_ = std::exchange(o.cd_, nullptr);
    singleByte_ = o.singleByte_;
    table_ = std::move(o.table_);
  }
  return *this;
}

CodepageDecoder::~CodepageDecoder() {
  if (cd_) iconv_close(handle(cd_));
}

void CodepageDecoder::buildTable() {
  table_.assign(256, kReplacement);
  for (int b = 0; b < 256; ++b) {
    iconv(handle(cd_), nullptr, nullptr, nullptr, nullptr);
    char in = static_cast<char>(b);
    char out[8];
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    // CP1255 holds a letter back until it knows no point follows to compose
    // with it: the flush gives it.
    if (iconv(handle(cd_), &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
        iconv(handle(cd_), nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1) && ol == sizeof out - 4)
      table_[b] = readUtf32(out);
  }
}

std::vector<CodepageDecoder::Char> CodepageDecoder::decodeChars(std::string_view bytes) {
  std::vector<Char> out;
  out.reserve(bytes.size());
  if (singleByte_) {
    for (std::size_t i = 0; i < bytes.size(); ++i) out.push_back({table_[static_cast<unsigned char>(bytes[i])], i});
    return out;
  }
  if (!cd_) {  // UTF-8
    for (std::size_t i = 0; i < bytes.size();) {
      std::size_t at = i;
      char32_t cp = decodeUtf8At(bytes, i);
      out.push_back({cp, at});
    }
    return out;
  }

  iconv(handle(cd_), nullptr, nullptr, nullptr, nullptr);
  if (codepage_ == 1258) {
    // One byte in per call. The page holds one character back until it knows
    // whether a tone mark follows: an output is the held character (which
    // began at `heldStart`, a composed one at its letter), or, as the second
    // output of a call, the byte just read.
    bool held = false;
    std::size_t heldStart = 0;
    for (std::size_t pos = 0; pos <= bytes.size(); ++pos) {
      char buf[16];
      char* op = buf;
      size_t ol = sizeof buf;
      size_t r;
      if (pos < bytes.size()) {
        char* ip = const_cast<char*>(bytes.data() + pos);
        size_t il = 1;
        r = iconv(handle(cd_), &ip, &il, &op, &ol);
      } else {
        r = iconv(handle(cd_), nullptr, nullptr, &op, &ol);
      }
      std::size_t produced = (sizeof buf - ol) / 4;
      for (std::size_t k = 0; k < produced; ++k)
        out.push_back({readUtf32(buf + 4 * k), k == 0 && held ? heldStart : pos});
      if (pos == bytes.size()) break;
      if (r == static_cast<size_t>(-1)) {  // a byte the page does not assign
        held = false;
        out.push_back({kReplacement, pos});
        iconv(handle(cd_), nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      if (produced == 0) {
        if (!held) heldStart = pos;
        held = true;
      } else {
        // A tone mark completes the held letter, which then comes out at
        // once; any other byte pushes the held character out and is held.
        unsigned char b = static_cast<unsigned char>(bytes[pos]);
        bool toneMark = b == 0xCC || b == 0xEC || b == 0xDE || b == 0xD2 || b == 0xF2;
        held = produced == 1 && held && !toneMark;
        if (held) heldStart = pos;
      }
    }
    return out;
  }

  // Stateless pages: one character out per call, so each output is matched
  // with the input position where its bytes began.
  std::vector<std::size_t> pending;
  std::size_t head = 0;
  auto take = [&](std::size_t fallback) {
    if (head >= pending.size()) return fallback;
    std::size_t at = pending[head++];
    if (head == pending.size()) {
      pending.clear();
      head = 0;
    }
    return at;
  };
  auto flush = [&](std::size_t at) {
    for (;;) {
      char buf[4];
      char* op = buf;
      size_t ol = sizeof buf;
      size_t r = iconv(handle(cd_), nullptr, nullptr, &op, &ol);
      if (ol == 0) out.push_back({readUtf32(buf), take(at)});
      if (r != static_cast<size_t>(-1) || errno != E2BIG || ol != 0) break;
    }
    pending.clear();
    head = 0;
  };
  const bool ascii = asciiTransparent(codepage_);
  std::size_t pos = 0;
  const std::size_t n = bytes.size();
  while (pos < n) {
    if (ascii && static_cast<unsigned char>(bytes[pos]) < 0x80) {
      out.push_back({static_cast<char32_t>(bytes[pos]), pos});
      ++pos;
      continue;
    }
    char* ip = const_cast<char*>(bytes.data() + pos);
    size_t il = n - pos;
    char buf[4];
    char* op = buf;
    size_t ol = sizeof buf;
    size_t r = iconv(handle(cd_), &ip, &il, &op, &ol);
    int err = errno;
    std::size_t consumed = (n - pos) - il;
    if (consumed > 0) pending.push_back(pos);
    if (ol == 0) out.push_back({readUtf32(buf), take(pos)});
    pos += consumed;
    if (r != static_cast<size_t>(-1)) break;
    if (err == E2BIG) {
      if (consumed == 0 && ol != 0) break;  // cannot happen with UTF-32 out; never spin
      continue;
    }
    flush(pos);
    if (err == EILSEQ) {
      out.push_back({kReplacement, pos});
      ++pos;
    } else {  // EINVAL: the input ends inside a sequence
      for (; pos < n; ++pos) out.push_back({kReplacement, pos});
    }
  }
  flush(n);
  return out;
}

void CodepageDecoder::decodeTo(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  if (singleByte_) {
    for (unsigned char b : bytes) {
      if (b < 0x80 && table_[b] == b)
        out.push_back(static_cast<char>(b));
      else
        appendUtf8(out, table_[b]);
    }
    return;
  }
  if (!cd_) {
    out += sanitizeUtf8(bytes);
    return;
  }
  // Whole chunks through iconv; only a bad byte needs attention.
  iconv(handle(cd_), nullptr, nullptr, nullptr, nullptr);
  char buf[4096];
  std::size_t pos = 0;
  const std::size_t n = bytes.size();
  auto drain = [&](const char* end) {
    for (const char* p = buf; p + 4 <= end; p += 4) appendUtf8(out, readUtf32(p));
  };
  while (pos < n) {
    Step st = convertStep(handle(cd_), bytes, pos, buf, sizeof buf);
    int err = st.err;
    drain(st.end);
    if (st.done) break;
    if (err == E2BIG) continue;
    // Emit what a stateful page holds back, then the replacement.
    char* fp = buf;
    size_t fl = sizeof buf;
    iconv(handle(cd_), nullptr, nullptr, &fp, &fl);
    drain(fp);
    if (err == EILSEQ) {
      appendUtf8(out, kReplacement);
      ++pos;
    } else {
      for (; pos < n; ++pos) appendUtf8(out, kReplacement);
    }
  }
  char* fp = buf;
  size_t fl = sizeof buf;
  iconv(handle(cd_), nullptr, nullptr, &fp, &fl);
  drain(fp);
}

std::string CodepageDecoder::decode(std::string_view bytes) {
  std::string out;
  decodeTo(bytes, out);
  return out;
}

bool CodepageDecoder::endsIncomplete(std::string_view bytes) {
  if (singleByte_ || bytes.empty()) return false;
  if (!cd_) {
    // A UTF-8 lead byte near the end whose sequence is longer than what is left.
    std::size_t n = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
      unsigned char c = static_cast<unsigned char>(bytes[n - back]);
      if ((c & 0xC0) == 0x80) continue;
      std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      return need > back;
    }
    return false;
  }
  iconv(handle(cd_), nullptr, nullptr, nullptr, nullptr);
  char buf[256];
  std::size_t pos = 0;
  const std::size_t n = bytes.size();
  while (pos < n) {
    Step st = convertStep(handle(cd_), bytes, pos, buf, sizeof buf);
    if (st.done) return false;
    if (st.err == E2BIG) continue;
    if (st.err == EINVAL) return true;
    iconv(handle(cd_), nullptr, nullptr, nullptr, nullptr);
    ++pos;  // EILSEQ: skip the bad byte
  }
  return false;
}

std::string decodeCodepage(std::string_view bytes, int codepage) {
  auto d = CodepageDecoder::ForCodepage(codepage);
  if (!d.ok()) return sanitizeUtf8(bytes);
  return d->decode(bytes);
}

}  // namespace quillmere::base
