#include "parser/ppt/reader.h"

#include <cstdio>
#include <set>
#include <unordered_map>

#include "base/ascii.h"
#include "ole/compound.h"
#include "parser/ppt/records.h"

namespace quillmere::parser::ppt {

namespace {

constexpr size_t kMaxEdits = 4096;  // a longer edit chain is a loop or damage

const char kOlderVersion[] = "unsupported ppt version: PowerPoint 95 or older (only PowerPoint 97 and later are read)";

// The Current User stream of PowerPoint 95 holds a length and the user's
// name; from PowerPoint 97 on it is one CurrentUserAtom record.
bool olderCurrentUser(std::string_view cu) {
  Record r;
  if (recordAt(cu, 0, r) && r.type == kCurrentUserAtom) return false;
  return cu.size() >= 4 && le32(cu, 0) == cu.size() - 4;
}

// Body lines of one text: split at "\r", trailing "\n" removed, empty pieces dropped.
void appendLines(std::vector<std::string>& body, std::string_view text) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t cr = text.find('\r', start);
    std::string_view piece = text.substr(start, cr == std::string_view::npos ? std::string_view::npos : cr - start);
    while (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
    if (!piece.empty()) body.emplace_back(piece);
    if (cr == std::string_view::npos) break;
    start = cr + 1;
  }
}

// A title's paragraphs stay in the title, one line each.
std::string titleOf(std::string text) {
  for (char& c : text)
    if (c == '\r') c = '\n';
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

bool isTitleType(uint32_t t) { return t == 0 || t == 6; }

// One entry of the slide list: the slide it names and its placeholder texts.
struct ListEntry {
  uint32_t persistId = 0, slideId = 0;
  std::string title;
  std::vector<std::string> body;
};

std::vector<ListEntry> slideList(std::string_view stream) {
  std::vector<ListEntry> entries;
  std::string_view doc;
  if (!findRecord(stream, kDocument, doc)) return entries;
  bool done = false;
  walkRecords(doc, 0, [&](const Record& r) {
    if (done) return false;
    if (r.type != kSlideListWithText) return true;
    if (r.instance != 0) return false;  // the masters' and notes' lists
    done = true;
    uint32_t textType = 1;
    walkRecords(r.body, 0, [&](const Record& c) {
      if (c.type == kSlidePersistAtom) {
        ListEntry e;
        if (c.body.size() >= 16) e.persistId = le32(c.body, 0), e.slideId = le32(c.body, 12);
        entries.push_back(std::move(e));
        textType = 1;
      } else if (c.type == kTextHeaderAtom && c.body.size() >= 2) {
        textType = c.body.size() >= 4 ? le32(c.body, 0) : le16(c.body, 0);
      } else if (!entries.empty()) {
        std::string t = textOf(c.type, c.body);
        if (t.empty()) return false;
        auto& e = entries.back();
        if (isTitleType(textType) && e.title.empty())
          e.title = titleOf(std::move(t));
        else
          appendLines(e.body, t);
      }
      return false;  // the list's atoms are flat
    });
    return false;
  });
  return entries;
}

// Each Slide container with the texts inside its own byte range, in order.
struct SlideContainer {
  size_t offset = 0, end = 0;
  std::vector<std::string> texts;
};

std::vector<SlideContainer> slideContainers(std::string_view stream) {
  std::vector<SlideContainer> slides;
  walkRecords(stream, 0, [&](const Record& r) {
    if (r.type == kSlide) {
      slides.push_back({r.offset, r.end(), {}});
      return true;
    }
    if (!slides.empty() && r.offset < slides.back().end) {
      std::string t = textOf(r.type, r.body);
      if (!t.empty()) slides.back().texts.push_back(std::move(t));
    }
    return true;
  });
  return slides;
}

}  // namespace

std::optional<uint32_t> currentEditOffset(std::string_view currentUser) {
  Record r;
  if (!recordAt(currentUser, 0, r) || r.type != kCurrentUserAtom || r.body.size() < 12) return std::nullopt;
  return le32(r.body, 8);
}

std::map<uint32_t, uint32_t> persistDirectory(std::string_view stream, std::optional<uint32_t> currentEdit) {
  std::map<uint32_t, uint32_t> map;
  auto apply = [&](std::string_view dir) {
    size_t at = 0;
    while (dir.size() - at >= 4) {
      uint32_t head = le32(dir, at);
      at += 4;
      uint32_t first = head & 0xFFFFF, count = head >> 20;
      for (uint32_t k = 0; k < count && dir.size() - at >= 4; ++k, at += 4) map[first + k] = le32(dir, at);
    }
  };
  // The edit chain, newest first; applied oldest first so later saves win.
  std::vector<std::string_view> dirs;
  std::set<uint32_t> seen;
  std::optional<uint32_t> edit = currentEdit;
  while (edit && dirs.size() < kMaxEdits && seen.insert(*edit).second) {
    Record ue, pd;
    if (!recordAt(stream, *edit, ue) || ue.type != kUserEditAtom || ue.body.size() < 16) break;
    if (!recordAt(stream, le32(ue.body, 12), pd) || pd.type != kPersistDirectoryAtom) break;
    dirs.push_back(pd.body);
    uint32_t last = le32(ue.body, 8);
    edit = last == 0 ? std::nullopt : std::optional<uint32_t>(last);
  }
  if (dirs.empty()) {
    walkRecords(stream, 0, [&](const Record& r) {
      if (r.type == kPersistDirectoryAtom) apply(r.body);
      return false;  // persist directories sit at the top level
    });
    return map;
  }
  for (auto it = dirs.rbegin(); it != dirs.rend(); ++it) apply(*it);
  return map;
}

std::vector<slideText> collectSlides(std::string_view stream, const std::map<uint32_t, uint32_t>& persist) {
  std::vector<SlideContainer> containers = slideContainers(stream);
  std::vector<ListEntry> entries = slideList(stream);

  // A slide: its entry's list texts once, then the texts of its container.
  auto slideOf = [](const ListEntry* e, const SlideContainer* c) {
    slideText s;
    bool titleNext = true;
    if (e) {
      s.slideId = e->slideId;
      s.body = e->body;
      if (!e->title.empty()) s.title = e->title, titleNext = false;
    }
    if (c)
      for (const auto& t : c->texts) {
        if (titleNext) {
          s.title = titleOf(t);
          titleNext = false;
        } else {
          appendLines(s.body, t);
        }
      }
    return s;
  };

  // The slide list's entries are the slides, in its order; each finds its
  // container through the persist directory of the last edit. Containers no
  // entry names (title masters, copies an incremental save replaced) are no
  // slides.
  std::unordered_map<size_t, const SlideContainer*> at;
  for (const auto& c : containers) at.emplace(c.offset, &c);
  std::vector<const SlideContainer*> containerOf(entries.size(), nullptr);
  bool anyResolved = false;
  for (size_t k = 0; k < entries.size(); ++k) {
    auto it = persist.find(entries[k].persistId);
    if (it == persist.end()) continue;
    if (auto c = at.find(it->second); c != at.end()) {
      containerOf[k] = c->second;
      anyResolved = true;
    }
  }
  std::vector<slideText> slides;
  // Entries may name one container many times: building stops past the
  // element cap, which the caller then refuses.
  size_t elements = 0;
  auto add = [&](slideText s) {
    elements += 1 + s.body.size();
    slides.push_back(std::move(s));
    return elements <= core::kMaxElements;
  };
  if (anyResolved) {
    for (size_t k = 0; k < entries.size(); ++k)
      if (!add(slideOf(&entries[k], containerOf[k]))) break;
    return slides;
  }
  // Without a list, or one the persist directory does not resolve: every
  // container is a slide, the k-th list entry's texts going to the k-th.
  for (size_t i = 0; i < containers.size(); ++i)
    if (!add(slideOf(i < entries.size() ? &entries[i] : nullptr, &containers[i]))) break;
  return slides;
}

std::vector<std::string> collectNotes(std::string_view stream, const std::vector<slideText>& slides) {
  struct NotesPage {
    uint32_t slideIdRef = 0;
    bool hasAtom = false;
    std::string notesText, otherText;
    size_t end = 0;
  };
  std::vector<NotesPage> pages;
  uint32_t textType = 1;
  walkRecords(stream, 0, [&](const Record& r) {
    if (r.type == kNotes) {
      pages.push_back({});
      pages.back().end = r.end();
      return true;
    }
    if (pages.empty() || r.offset >= pages.back().end) return true;
    NotesPage& p = pages.back();
    if (r.type == kNotesAtom && r.body.size() >= 4) {
      p.slideIdRef = le32(r.body, 0);
      p.hasAtom = true;
    } else if (r.type == kTextHeaderAtom && r.body.size() >= 2) {
      textType = le16(r.body, 0);
    } else if (r.type == kTextCharsAtom || r.type == kTextBytesAtom) {
      std::string t = textOf(r.type, r.body);
      if (textType == 2) {
        p.notesText += t;
      } else if (base::trimAscii(t) != "*") {  // a lone "*" is a field's placeholder
        p.otherText += t;
      }
    }
    return true;
  });

  auto tidy = [](std::string t) {
    for (char& c : t)
      if (c == '\r') c = '\n';  // paragraph ends; line breaks are already line feeds
    return std::string(base::trimAscii(t));
  };
  std::vector<std::string> notes(slides.size());
  bool haveIds = false;
  for (const auto& s : slides) haveIds |= s.slideId != 0;
  size_t next = 0;
  for (const auto& p : pages) {
    // The notes master (and pages naming no slide) are no slide's notes.
    if (p.hasAtom && (p.slideIdRef == 0 || p.slideIdRef >= 0x80000000u)) continue;
    std::string text = tidy(!base::trimAscii(p.notesText).empty() ? p.notesText : p.otherText);
    if (haveIds && p.hasAtom) {
      for (size_t i = 0; i < slides.size(); ++i)
        if (slides[i].slideId == p.slideIdRef) {
          notes[i] = std::move(text);
          break;
        }
    } else if (next < slides.size()) {
      notes[next++] = std::move(text);
    }
  }
  return notes;
}

std::string extractBg(std::string_view range) {
  std::string bg;
  walkRecords(range, 0, [&](const Record& r) {
    if (!bg.empty()) return false;
    if (r.type == kBackgroundColour && r.body.size() >= 24) {
      char buf[8];
      auto b = [&](size_t k) { return static_cast<unsigned>(static_cast<unsigned char>(r.body[k])); };
      std::snprintf(buf, sizeof buf, "#%02X%02X%02X", b(6), b(5), b(4));
      bg = buf;
      return false;
    }
    return true;
  });
  return bg;
}

namespace {

// An encrypted deck: its Current User atom carries the encrypted token, or
// its current edit names an encryption session (the UserEditAtom's optional
// last field).
bool encryptedDeck(std::string_view currentUser, std::string_view stream) {
  constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;
  Record cu, edit;
  if (!recordAt(currentUser, 0, cu) || cu.type != kCurrentUserAtom || cu.body.size() < 12) return false;
  if (le32(cu.body, 4) == kEncryptedToken) return true;
  return recordAt(stream, le32(cu.body, 8), edit) && edit.type == kUserEditAtom && edit.body.size() >= 0x20;
}

}  // namespace

Result<ParseResult> readPpt(std::string_view bytes) {
  auto cf = ole::CompoundFile::Open(bytes);
  if (!cf.ok()) return makeError("open ole container: " + cf.error());
  std::string stream;
  bool olderStream = false;  // the main stream of the versions before 95
  for (const auto& e : cf->Entries()) {
    if (!e.isStorage && base::toLowerAscii(e.name) == "pp40") olderStream = true;
    if (e.isStorage || base::toLowerAscii(e.name) != "powerpoint document") continue;
    auto s = cf->ReadStream(e.name);  // sizes beyond the file are refused before any allocation
    if (s.ok()) stream = std::move(*s);
  }
  if (stream.empty() && cf->Find("EncryptedPackage")) return makeError(std::string(kEncryptedError));
  if (stream.empty()) return makeError(olderStream ? kOlderVersion : "missing PowerPoint Document stream");
  // An older deck's records are not those read here: refused, never an empty success.
  std::optional<std::string> currentUser;
  if (const ole::Entry* cu = cf->Find("Current User"); cu && !cu->isStorage)
    if (auto s = cf->ReadStream(cu->name); s.ok()) currentUser = std::move(*s);
  if (currentUser && olderCurrentUser(*currentUser)) return makeError(kOlderVersion);
  if (encryptedDeck(currentUser.value_or(std::string()), stream)) return makeError(std::string(kEncryptedError));

  ParseResult result;
  result.document.raw = core::Json::object();
  result.document.blocks.markFilled();
  std::string_view scope;
  if (!findRecord(stream, kEnvironment, scope)) {
    result.warnings.push_back(core::makeWarning("warn", "parse", "未找到 DocumentContainer，按整条流扫描"));
    scope = stream;
  }
  std::optional<uint32_t> edit;
  if (currentUser) edit = currentEditOffset(*currentUser);
  auto slides = collectSlides(stream, persistDirectory(stream, edit));
  // Every slide becomes a model object of its own, far larger than its
  // record: past the element cap the read ends before any is built.
  size_t elements = slides.size();
  for (const auto& s : slides) elements += s.body.size();
  if (elements > core::kMaxElements)
    return makeError("presentation too large: more than " + std::to_string(core::kMaxElements) +
                     " slides and paragraphs");
  auto notes = collectNotes(stream, slides);
  std::string bg = extractBg(scope);
  if (slides.empty())
    result.warnings.push_back(
        core::makeWarning("warn", "parse", "未能从 .ppt 提取到幻灯片（可能是加密、模板或不支持的变体）"));

  for (size_t i = 0; i < slides.size(); ++i) {
    const auto& s = slides[i];
    core::Json shapes = core::Json::array();
    auto box = [](int64_t y, int64_t cy, const std::string& text, const char* color, int sizePt, bool bold,
                  const char* align, const char* vanchor) {
      return core::Json{{"kind", "text"}, {"x", 914400},   {"y", y},        {"cx", 10372320},
                        {"cy", cy},       {"fill", "none"}, {"text", text},  {"color", color},
                        {"sizePt", sizePt}, {"bold", bold}, {"align", align}, {"vanchor", vanchor}};
    };
    if (!s.title.empty()) shapes.push_back(box(457200, 1371600, s.title, "#1a1a2e", 36, true, "c", "ctr"));
    std::string joined;
    for (size_t k = 0; k < s.body.size(); ++k) joined += (k ? "\n" : "") + s.body[k];
    if (!joined.empty()) shapes.push_back(box(2108200, 3962400, joined, "#333333", 20, false, "l", "t"));
    core::Json data = core::Json::object();
    data["title"] = s.title;
    data["bullets"] = s.body.empty() ? core::Json(nullptr) : core::Json(s.body);
    data["notes"] = notes[i];
    data["bg"] = bg;
    data["pageW"] = 12192000;
    data["pageH"] = 6858000;
    data["shapes"] = std::move(shapes);
    result.document.blocks.push_back(core::Block(core::RawBlock{"slide", std::move(data)}));
  }
  return result;
}

}  // namespace quillmere::parser::ppt
