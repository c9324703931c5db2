// Spell-checking benchmarks: the English word list expansion, index build and
// cache load, suggestions with recall on seeded misspellings, checking
// English text, and the Chinese segmenter's parse, cache load and speed.
//
//   build/bench/dict_bench                         Google Benchmark runs
//   build/bench/dict_bench --emit N SEED OUT       write N seeded misspellings
//                                                  ("misspelt<TAB>original")
//   build/bench/dict_bench --suggest IN OUT        our top-8 suggestions per line
//                                                  (as bench/dict_vs_hunspell.py reads)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>

#include "base/utf8.h"
#include "dict/bootstrap.h"
#include "dict/chinese/segmenter.h"
#include "dict/hunspell/loader.h"
#include "dict/manager.h"
#include "dict/symspell/symspell.h"
#include "embed/embed.h"

using namespace quillmere;
using namespace quillmere::dict;

namespace {

// The static initialiser runs once, on the first call: it makes a fresh directory and points HOME
// and XDG_CACHE_HOME into it. Later calls only hand back the same path. A benchmark that writes
// caches has to come through here first, and main finds the directory again through HOME when it
// cleans up.
std::string benchHome() {
  static std::string dir = [] {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable string rather
    // than a literal.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qm-dict-bench-XXXXXX").string();
    std::string d = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(d + "/.quillmere");
    ::setenv("HOME", d.c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (d + "/.cache").c_str(), 1);
    return d;
  }();
  return dir;
}

// Loaded on first use and shared by reference for the rest of the process, so the index, the typos
// and the sample text all draw on the same words.
const hunspell::WordList& english() {
  static hunspell::WordList list = hunspell::LoadBuiltin("en_US").value();
  return list;
}

std::unique_ptr<symspell::SymSpell> buildEnglish() {
  const auto& l = english();
  // The constructor argument depends on the list size: 50000 words still get 2, 50001 get 1.
  auto idx = std::make_unique<symspell::SymSpell>(l.words.size() <= 50000 ? 2 : 1);
  // Words marked noSuggest are added too, with the flag set, rather than left out. Build comes
  // after the last AddWord.
  for (const auto& [w, f] : l.words) idx->AddWord(w, f, l.noSuggest.count(w) != 0);
  idx->Build();
  return idx;
}

// The first caller pays for the build. The benchmarks using it fetch it ahead of their timed
// loops, so that cost stays out of their figures.
symspell::SymSpell& englishIndex() {
  static auto idx = buildEnglish();
  return *idx;
}

struct Misspelling {
  std::string wrong, right;
};

// One random edit (insert, delete, substitute, transpose) of a random list
// word of 4+ plain letters; results that are themselves words are skipped.
std::vector<Misspelling> seededMisspellings(size_t n, unsigned seed) {
  const auto& l = english();
  std::vector<std::string> pool;
  for (const auto& [w, f] : l.words) {
    if (w.size() < 4 || l.noSuggest.count(w)) continue;
    if (std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) pool.push_back(w);
  }
  // Sorting makes the pool independent of the order in which the word container iterates. With the
  // same list, a seed then picks the same words.
  std::sort(pool.begin(), pool.end());
  // The standard fixes the output sequence of mt19937 but not that of the distribution classes, so
  // plain remainders keep the draws the same across standard libraries.
  std::mt19937 rng(seed);
  std::vector<Misspelling> out;
  // Rejected draws add nothing, so this may loop more than n times. The pool must hold at least
  // one word, because its size is the divisor below.
  while (out.size() < n) {
    std::string w = pool[rng() % pool.size()];
    std::string m = w;
    // The position is 0 to size - 1, so an insertion lands before an existing letter and never
    // after the last. With "word", i = 1 and c = 'x' the four edits give "wxord", "wrd", "wxrd"
    // and "wrod".
    size_t i = rng() % m.size();
    char c = static_cast<char>('a' + rng() % 26);
    switch (rng() % 4) {
      case 0: m.insert(m.begin() + static_cast<long>(i), c); break;
      case 1: m.erase(i, 1); break;
      case 2: m[i] = c; break;
      default:
        // The last letter has no right-hand neighbour. The word then stays as it was and the check
        // below drops it.
        if (i + 1 < m.size()) std::swap(m[i], m[i + 1]);
        break;
    }
    // An edit can also change nothing when the substitute equals the old letter or two equal
    // letters are swapped. The retry draws a new word as well as a new edit.
    if (m == w || l.words.count(m)) continue;
    out.push_back({m, w});
  }
  return out;
}

// The fixed seed gives the recall figures and the sample text the same 1000 typos on every run.
const std::vector<Misspelling>& misspellings() {
  static auto v = seededMisspellings(1000, 20261215);
  return v;
}

std::string englishText(size_t bytes) {
  const auto& l = english();
  std::vector<std::string> words;
  for (const auto& [w, f] : l.words) words.push_back(w);
  std::sort(words.begin(), words.end());
  std::mt19937 rng(7);
  const auto& typos = misspellings();
  std::string text;
  size_t n = 0;
  // The size is tested before each word, so the text can overshoot the request by at most one word
  // and its separator.
  while (text.size() < bytes) {
    // Words 20, 40, 60 and so on are typos, which puts the share of seeded errors at one in
    // twenty.
    std::string w = (++n % 20 == 0) ? typos[rng() % typos.size()].wrong : words[rng() % words.size()];
    if (n % 12 == 1 && !w.empty()) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    text += w;
    // The full stop is tested first, so word 105, a multiple of both 15 and 7, gets ". " and not
    // ", ".
    text += (n % 15 == 0) ? ". " : (n % 7 == 0) ? ", " : " ";
  }
  return text;
}

std::string chineseText(size_t bytes) {
  auto data = embed::find(embed::kJiebaDict)->data;
  std::vector<std::string_view> words;
  size_t pos = 0;
  while (pos < data.size()) {
    size_t nl = data.find('\n', pos);
    // On a last line without a newline nl is npos. The length is then larger than what remains,
    // and substr cuts it at the end of the data.
    std::string_view line = data.substr(pos, nl - pos);
    pos = nl == std::string_view::npos ? data.size() : nl + 1;
    // The word is the text before the first space. A line without a space is taken whole, since
    // find then returns npos.
    words.push_back(line.substr(0, line.find(' ')));
  }
  std::mt19937 rng(11);
  std::string text;
  size_t n = 0;
  while (text.size() < bytes) {
    text += words[rng() % words.size()];
    // The counter advances here, once per word, and the next test reads the new value. Word 279 (9
    // x 31) gets both marks.
    if (++n % 9 == 0) text += "，";
    if (n % 31 == 0) text += "。";
  }
  return text;
}

// glibc serves large blocks by mmap and counts them in hblkhd, outside uordblks, so both are
// needed for the total in use.
size_t heapInUse() {
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

void BM_WordListExpand(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    auto l = hunspell::LoadBuiltin("en_US");
    n = l.value().words.size();
    benchmark::DoNotOptimize(n);
  }
  state.counters["words"] = static_cast<double>(n);
}
BENCHMARK(BM_WordListExpand)->Unit(benchmark::kMillisecond);

void BM_IndexBuild(benchmark::State& state) {
  // Loads the word list before the baseline is read, so that heap_MB covers the index and not the
  // list.
  english();
  size_t before = heapInUse(), mem = 0, variants = 0;
  for (auto _ : state) {
    auto idx = buildEnglish();
    // Read while idx is alive. The previous iteration's index is already destroyed, so the figure
    // is for one index and not a running sum.
    mem = heapInUse() - before;
    variants = idx->DeleteCount();
    benchmark::DoNotOptimize(idx);
  }
  state.counters["heap_MB"] = static_cast<double>(mem) / 1e6;
  state.counters["variants"] = static_cast<double>(variants);
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_IndexCacheLoad(benchmark::State& state) {
  std::string path = benchHome() + "/.quillmere/symspell-en.cache";
  if (!englishIndex().SaveIndex(path, 1).ok()) state.SkipWithError("save failed");
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
  for (auto _ : state) {
    symspell::SymSpell idx(2);
    if (!idx.LoadIndex(path, 1).ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(idx);
  }
}
BENCHMARK(BM_IndexCacheLoad)->Unit(benchmark::kMillisecond);

void BM_Suggest(benchmark::State& state) {
  auto& idx = englishIndex();
  const auto& typos = misspellings();
  int hit1 = 0, hit8 = 0;
  for (auto _ : state) {
    // Reset on each pass, so the recall counters describe a single pass over the typos however
    // many iterations run.
    hit1 = hit8 = 0;
    for (const auto& t : typos) {
      auto c = idx.Lookup(t.wrong, 8);
      for (size_t i = 0; i < c.size(); ++i)
        if (c[i].word == t.right) {
          // A hit in first place counts for both figures, so recall@1 cannot exceed recall@8.
          hit1 += i == 0;
          ++hit8;
          break;
        }
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * typos.size()));
  state.counters["recall@1"] = hit1 / static_cast<double>(typos.size());
  state.counters["recall@8"] = hit8 / static_cast<double>(typos.size());
  // The inverted rate is in seconds per word, and the console adds the SI prefix. A pass of 40 ms
  // over 1000 words is 0.00004, shown as 40u.
  state.counters["us_per_word"] =
      benchmark::Counter(static_cast<double>(typos.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                                 benchmark::Counter::kInvert);
}
BENCHMARK(BM_Suggest)->Unit(benchmark::kMillisecond);

Manager& englishManager() {
  static auto m = [] {
    auto mgr = NewManager(nullptr);
    WordMap words(english().words.begin(), english().words.end());
    mgr->RegisterLang("en", words, english().noSuggest);
    mgr->SetReadyTimeoutForTest(0);
    return mgr;
  }();
  return *m;
}

void BM_Check100KB(benchmark::State& state) {
  auto& m = englishManager();
  std::string text = englishText(100 * 1024);
  size_t errors = 0;
  for (auto _ : state) {
    auto e = m.SpellCheck(text, "en");
    errors = e.size();
    benchmark::DoNotOptimize(e);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["errors"] = static_cast<double>(errors);
}
BENCHMARK(BM_Check100KB)->Unit(benchmark::kMillisecond);

chinese::Segmenter& zhSegmenter() {
  // The segmenter is held by a pointer that is not deleted, so its destructor does not run at
  // exit.
  static auto* seg = [] {
    auto* s = new chinese::Segmenter();
    s->SetCacheDir("");
    (void)s->ParseDict(embed::find(embed::kJiebaDict)->data);
    return s;
  }();
  return *seg;
}

void BM_ZhListParse(benchmark::State& state) {
  auto data = embed::find(embed::kJiebaDict)->data;
  for (auto _ : state) {
    chinese::Segmenter s;
    (void)s.ParseDict(data);
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ZhListParse)->Unit(benchmark::kMillisecond);

void BM_ZhCacheLoad(benchmark::State& state) {
  std::string path = benchHome() + "/.cache/quillmere/zh_dict_v1.cache";
  // The save happens before the loop and is not timed. If it fails, SkipWithError keeps the loop
  // body from running.
  if (!zhSegmenter().SaveCache(path, 1).ok()) state.SkipWithError("save failed");
  for (auto _ : state) {
    chinese::Segmenter s;
    if (!s.LoadCache(path, 1).ok()) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ZhCacheLoad)->Unit(benchmark::kMillisecond);

void BM_Segment1MB(benchmark::State& state) {
  auto& seg = zhSegmenter();
  // The size is in UTF-8 bytes. Common Chinese characters take three each, so this is roughly 350
  // 000 characters.
  std::string text = chineseText(1 << 20);
  size_t tokens = 0;
  for (auto _ : state) {
    auto t = seg.SegmentForSpellCheck(text);
    tokens = t.size();
    benchmark::DoNotOptimize(t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_Segment1MB)->Unit(benchmark::kMillisecond);

// The whole first-use load as the host runs it, with warm caches.
void BM_BootstrapWarm(benchmark::State& state) {
  // Has to come first, so that HOME and XDG_CACHE_HOME already point to the temporary directory
  // when the dictionaries are loaded.
  benchHome();
  {
    auto m = NewManager(nullptr);
    m->SetCacheDir(benchHome() + "/.quillmere");
    EnsureDicts(*m);  // writes the caches
    // Without this wait the timed loop could start while the cache files are still being written.
    m->WaitForBackgroundSaves();
  }
  for (auto _ : state) {
    // A new manager per iteration makes each one load again instead of reusing the last one's
    // state.
    auto m = NewManager(nullptr);
    m->SetCacheDir(benchHome() + "/.quillmere");
    EnsureDicts(*m);
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_BootstrapWarm)->Unit(benchmark::kMillisecond)->Iterations(3);

int emitMode(int n, unsigned seed, const std::string& out) {
  std::ofstream f(out);
  for (const auto& m : seededMisspellings(static_cast<size_t>(n), seed)) f << m.wrong << '\t' << m.right << '\n';
  return f ? 0 : 1;
}

// Loads the English index as the host does at start (word list, then the
// cache in $HOME/.quillmere when it matches, else a build that is saved
// there), then answers each input word with its top 8 through the manager.
int suggestMode(const std::string& in, const std::string& out) {
  auto t0 = std::chrono::steady_clock::now();
  auto m = NewManager(nullptr);
  m->SetCacheDir(std::string(std::getenv("HOME")) + "/.quillmere");
  m->SetReadyTimeoutForTest(0);
  {
    // The block frees the list and the map before malloc_trim runs, so their pages can go back to
    // the system.
    auto list = hunspell::LoadBuiltin("en_US").value();
    WordMap words(std::move(list.words));
    m->RegisterLang("en", words, list.noSuggest);
  }
  ::malloc_trim(0);
  auto t1 = std::chrono::steady_clock::now();
  std::ifstream f(in);
  std::vector<std::string> words;
  // Keeps the part before the tab, so a file from --emit can be fed in directly: "wrod<TAB>word"
  // is looked up as "wrod". A line without a tab is used whole.
  for (std::string line; std::getline(f, line);) words.push_back(line.substr(0, line.find('\t')));
  // Sized ahead of t2, so growth of the outer vector is not part of the lookup time. Reading the
  // input falls between t1 and t2 and is in neither figure.
  std::vector<std::vector<Candidate>> res(words.size());
  auto t2 = std::chrono::steady_clock::now();
  // A failed lookup becomes an empty list, which leaves nothing after the tab in the output line.
  for (size_t i = 0; i < words.size(); ++i) res[i] = m->Suggest(words[i], "en", 8).value_or(std::vector<Candidate>{});
  auto t3 = std::chrono::steady_clock::now();
  std::ofstream o(out);
  for (size_t i = 0; i < words.size(); ++i) {
    o << words[i] << '\t';
    for (size_t k = 0; k < res[i].size(); ++k) o << (k ? "," : "") << res[i][k].word;
    o << '\n';
  }
  m->WaitForBackgroundSaves();
  using ms = std::chrono::duration<double, std::milli>;
  // The divisor is at least 1, so an empty input does not divide by zero. 2 ms for 1000 words
  // prints 2.000.
  std::printf("load_ms %.1f\nlookup_us_per_word %.3f\n", ms(t1 - t0).count(),
              ms(t3 - t2).count() * 1000.0 / static_cast<double>(std::max<size_t>(1, words.size())));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Both modes return before benchmark::Initialize, so its flag parser does not see their
  // arguments.
  if (argc == 5 && std::string(argv[1]) == "--emit")
    return emitMode(std::atoi(argv[2]), static_cast<unsigned>(std::atoi(argv[3])), argv[4]);
  if (argc == 4 && std::string(argv[1]) == "--suggest") return suggestMode(argv[2], argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // HOME is deleted only if it carries the benchmark directory's prefix. When no benchmark called
  // benchHome, HOME is still the user's own and must be left alone.
  if (std::getenv("HOME") && std::string(std::getenv("HOME")).find("qm-dict-bench-") != std::string::npos)
    std::filesystem::remove_all(std::getenv("HOME"), ec);
  return 0;
}
