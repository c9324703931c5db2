// The presentation writer: the slide editor's save request (JSON) to a
// .pptx package with a theme, one master, one blank layout, the slides,
// their pictures, links, transitions and speaker notes.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "zip/zip.h"

namespace quillmere::renderer::pptx {

struct runWrite {
  std::string text, color, font;
  int64_t sizePt = 0;
  bool bold = false, italic = false, underline = false;
};

struct paraWrite {
  std::string align;
  std::vector<runWrite> runs;
};

struct shapeWrite {
  std::string kind, type;
  int64_t x = 0, y = 0, cx = 0, cy = 0;
  std::string fill, text, color;
  int64_t sizePt = 0;
  bool bold = false, italic = false, underline = false;
  std::string font, align, vanchor, lineColor;
  double lineWpt = 0;
  std::string gradient;
  bool shadow = false, glow = false;
  std::string glowColor;
  double rotation = 0;
  bool bullet = false, numbered = false;
  double lineHeight = 0;
  int64_t indent = 0;
  std::string link;
  std::vector<paraWrite> paras;
  std::string img, groupId;

  bool isPicture() const { return kind == "pic" || fill.rfind("url(", 0) == 0; }
};

struct gradientStop {
  double pos = 0;  // 0..100
  std::string color;
};

struct gradientWrite {
  double angle = 0;  // degrees
  std::vector<gradientStop> stops;
};

struct slideWrite {
  std::string bg, notes, transition;
  std::vector<shapeWrite> shapes, masterShapes;
  bool hidden = false;
  std::optional<gradientWrite> bgGradient;
};

struct writePPTX {
  int64_t pageW = 0, pageH = 0;
  std::vector<slideWrite> slides;
  std::vector<shapeWrite> masterShapes;
};

// Strict decoding: keys of the wrong JSON type, or a fraction where a whole
// number belongs, refuse the whole request. Unknown keys and nulls are ignored.
Result<writePPTX> decodeRequest(std::string_view json);

struct mediaFile {
  std::string name;  // "ppt/media/imageN.ext"
  std::string ext;
  std::string data;
};

struct DecodedPicture {
  std::string ext, data;
};
// A base64 data URL to its extension and bytes; nothing when it is not one.
std::optional<DecodedPicture> decodeDataURL(std::string_view text);
// The data URL inside a CSS "url(...)" background, or "".
std::string extractBGDataURL(std::string_view bg);
// The slide's transition element, or "" for none.
std::string transitionXML(std::string_view name);

using PictureMap = std::map<std::string, std::string>;    // media part name -> relationship id
using HyperlinkMap = std::map<std::string, std::string>;  // trimmed target -> relationship id

// The shape tree's content after its header.
std::string shapesXML(const std::vector<shapeWrite>& shapes, const PictureMap& pictures,
                      const HyperlinkMap& links, int64_t firstId);
std::string prstGeom(std::string_view uiName);
// Three or six hexadecimal digits (after trimming and one "#") as six upper-case ones; else "".
std::string normColor(std::string_view text);
std::string normFont(std::string_view text);
std::string xmlEsc(std::string_view text);
std::optional<std::pair<std::string, std::string>> parseGradientColors(std::string_view text);
std::string effectLstXML(bool shadow, bool glow, std::string_view glowColor);
// algn only for a known alignment ("l", "c", "r"): an unset one stays unset.
std::string paraPrXML(std::string_view align, bool bullet, bool numbered, int64_t indent, double lineHeight);
// A gradient background's fill (a:gradFill with a:gsLst and a:lin), or ""
// when fewer than two stops have a colour.
std::string gradientFillXML(const gradientWrite& g);

class pptxWriter {
 public:
  // Collects the pictures (numbered across the package, shape pictures
  // first, then backgrounds) and rewrites each stored picture's `img` to its
  // media part name. Never fails.
  void build(std::vector<slideWrite> slides, std::vector<shapeWrite> masterShapes, int64_t pageW, int64_t pageH);
  // The whole package in memory.
  Result<std::string> bytes() const;
  // The package written to `path` through a temporary file and a rename, so
  // a failed save leaves the file that was there.
  Status save(const std::string& path) const;

  std::string contentTypes() const;
  std::string buildMasterXML(const std::vector<shapeWrite>& masterShapes) const;
  std::pair<std::string, std::string> presentation(size_t slideCount) const;
  std::string slideXML(const PictureMap& pictures, const HyperlinkMap& links, std::string_view bgRelId,
                       size_t slideNumber, const slideWrite& slide) const;
  std::string slideRels(const PictureMap& pictures, const std::vector<std::string>& linkTargets,
                        size_t slideNumber, bool withNotes) const;

  const std::vector<mediaFile>& media() const { return media_; }

 private:
  Status assemble(zip::Writer& out) const;

  int64_t pageW_ = 0, pageH_ = 0;
  std::vector<slideWrite> slides_;
  std::vector<shapeWrite> masterShapes_;
  std::vector<mediaFile> media_;
  std::vector<std::string> bgPicture_;  // per slide: media part name or ""
};

// Decodes the request and writes the package ("parse pptx json: ...",
// "no slides to write"; the target is not touched on either).
Status WritePPTX(const std::string& path, std::string_view json);
// The same package in memory, for callers that send bytes.
Result<std::string> RenderPPTX(std::string_view json);

}  // namespace quillmere::renderer::pptx
