// The lenient XML pull tokenizer every format reader uses.
//
// It reads in place over the part's bytes and hands out three kinds of token:
// start tags (with attributes), end tags and character data. Comments,
// processing instructions (including the XML declaration) and DOCTYPE
// declarations are skipped; a DOCTYPE's internal subset is never interpreted,
// so no entity is ever defined by the document and nothing is ever loaded.
//
// Lenient by default:
//   - names are split into prefix and local name; prefixes need no binding;
//   - predefined (&lt; &gt; &amp; &quot; &apos;) and numeric (&#65; &#x41;)
//     references are decoded; with Options::htmlEntities the HTML named
//     entities (&nbsp; &eacute; ...) too; anything else (&e; a lone &) is
//     kept as text;
//   - end tags are balanced: an end tag that closes an outer element first
//     ends the open inner ones (one EndElement each), an end tag that matches
//     no open element is dropped; names are compared by local name;
//   - <a/> gives a StartElement (selfClosing) and then an EndElement;
//   - CDATA sections come out as CharData (a token of their own); a '<' that
//     starts no tag is text; character data outside the root element (the
//     line ends around it) is given too;
//   - attributes without quotes or without a value are accepted;
//   - with Options::htmlAutoClose the HTML void elements (br, img, hr, ...)
//     close themselves when the file leaves them open.
// Options::strict turns those leniencies (bad references, stray or mismatched
// end tags, bad attributes, stray '<') into errors, for parts that must be
// well-formed.
//
// The end of input with no element open is TokenKind::End. Input that breaks
// off (inside a tag, or with elements still open) gives every token read so
// far and then TokenKind::Error with a short lower-case message in error();
// readers turn that into an "xml token error: " warning.
//
// Usage:
//   xml::Tokenizer tz(bytes);
//   xml::Token tok;                        // reuse one Token: no allocation per token
//   while (tz.next(tok)) {
//     if (tok.isStart("p")) { auto id = tok.attr("id"); ... }
//   }
//   if (tok.kind == xml::TokenKind::Error) warn("xml token error: " + tz.error());
//
// Input is UTF-8 (a UTF-8 byte-order mark is skipped); input that starts with
// a UTF-16 byte-order mark is converted first. Invalid UTF-8 is passed through.
//
// Lifetimes: names (prefix, local, ns) and attribute names are views into the
// input bytes or the tokenizer; they stay valid while both live. Text and
// attribute values are owned by the Token and are overwritten by the next call
// of next() with that Token.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::xml {

enum class TokenKind { StartElement, EndElement, CharData, End, Error };

struct Attr {
  std::string_view prefix;  // "" when none ("xmlns" for namespace declarations)
  std::string_view local;
  std::string value;        // references decoded, white space normalised
};

struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view prefix;  // element name, Start and End
  std::string_view local;
  std::string_view ns;      // namespace URI bound to the prefix ("" when unbound)
  std::vector<Attr> attrs;  // StartElement only, in document order
  std::string text;         // CharData only, decoded
  bool selfClosing = false; // <a/>: set on its StartElement and on the EndElement

  bool isStart(std::string_view name) const {
    return kind == TokenKind::StartElement && local == name;
  }
  bool isEnd(std::string_view name) const {
    return kind == TokenKind::EndElement && local == name;
  }
  // First attribute with that local name, whatever its prefix; nullptr if none.
  const Attr* findAttr(std::string_view localName) const;
  // Value of the first attribute with that local name, or "" when none
  // (a view into this Token: valid until it is read into again).
  std::string_view attr(std::string_view localName) const;
  bool hasAttr(std::string_view localName) const { return findAttr(localName) != nullptr; }
};

struct Options {
  bool htmlEntities = false;   // decode HTML named entities as well
  bool htmlAutoClose = false;  // HTML void elements close themselves
  bool strict = false;         // well-formedness faults are errors
  // Open elements allowed at once; more is an error ("element nesting too
  // deep"), which bounds the memory and the recursion of readers.
  size_t maxDepth = 10000;
};

class Tokenizer {
 public:
  explicit Tokenizer(std::string_view bytes, Options options = {});
  Tokenizer(const Tokenizer&) = delete;  // may point into its own buffer
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Reads the next token into `out`. True when it is a StartElement,
  // EndElement or CharData; false at the end (out.kind == End) or on an error
  // (out.kind == Error, see error()). After false, it keeps returning false.
  bool next(Token& out);

  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  // Byte offset in input() just after the last token read.
  size_t offset() const { return pos_; }
  // The bytes being read: the input, or its UTF-8 copy for UTF-16 input.
  std::string_view input() const { return std::string_view(begin_, end_ - begin_); }
  // Elements open after the last token (a StartElement counts itself).
  size_t depth() const { return stack_.size(); }

  // --- Helpers for readers; each uses `scratch` for the tokens it reads. ---
  // Collects all character data up to the next end tag (which it consumes)
  // and returns it; start tags on the way are passed over. At the end of the
  // input or on an error it returns what it has.
  std::string readCharData(Token& scratch);
  // Right after a StartElement: all character data inside that element
  // (nested elements included), consuming through its end tag.
  std::string collectText(Token& scratch);
  // Right after a StartElement: skips the rest of that element through its
  // end tag. False when the input ended or broke off first.
  bool skipElement(Token& scratch);

 private:
  struct Open {
    std::string_view prefix, local, ns;
    size_t bindings;  // namespace bindings in force before this element
    bool autoClose;   // HTML void element (htmlAutoClose)
  };
  struct Binding {
    std::string_view prefix;
    std::string_view uri;  // interned in uris_
  };

  bool fail(Token& out, std::string msg);
  bool finish(Token& out);
  bool emitEnd(Token& out, bool selfClosing);
  bool readStart(Token& out);
  bool readEnd(Token& out, bool& dropped);
  bool readText(Token& out);
  bool skipMarkup(Token& out, bool& skipped);
  bool decode(std::string_view raw, std::string& dst, bool attribute);
  std::string_view resolve(std::string_view prefix) const;
  std::string_view intern(std::string_view uri);

  std::string converted_;  // UTF-16 input, as UTF-8
  const char* begin_;
  const char* end_;
  size_t pos_ = 0;
  Options opt_;
  std::string error_;
  bool done_ = false;
  size_t pendingClose_ = 0;   // EndElements still to give for a closing outer tag
  bool pendingSelfClose_ = false;
  std::vector<Open> stack_;
  std::vector<Binding> bindings_;
  std::deque<std::string> uris_;  // every namespace URI seen; stable for ns views
  mutable bool nsCacheValid_ = false;
  mutable std::string_view nsCachePrefix_, nsCacheUri_;
};

// Decodes an HTML named entity (without '&' and ';') into UTF-8, or returns
// false. Exposed for the readers of HTML-ish content and for tests.
bool htmlEntity(std::string_view name, std::string& out);

}  // namespace quillmere::xml
