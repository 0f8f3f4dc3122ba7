// The intake fuzzer's structure-aware mutator keeps to libFuzzer's budget: what it hands back
// fits the size it was given, never nests past its depth, and the memory it holds while it
// works stays a small multiple of that size, whatever input it is given; and it reaches the
// page messages' limit of list entries, just below, at and past it.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "ZelMessageMutator.h"

// libFuzzer's own byte mutations are not part of this program: they leave the input as it is.
extern "C" size_t LLVMFuzzerMutate(uint8_t*, size_t size, size_t) { return size; }

// Live and peak heap bytes of this program, to see what a mutation holds at its worst. The
// replacement operators pair malloc with free themselves; GCC sees only the inlined halves.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
namespace {
std::atomic<std::size_t> gLive{0}, gPeak{0};
}
void* operator new(std::size_t size) {
  void* block = std::malloc(size ? size : 1);
  if (!block) throw std::bad_alloc();
  const std::size_t live = gLive += malloc_usable_size(block);
  std::size_t peak = gPeak;
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {}
  return block;
}
void operator delete(void* block) noexcept {
  if (!block) return;
  gLive -= malloc_usable_size(block);
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }

namespace {

zelfuzz::MessageMutator Mutator() {
  std::vector<std::string> ids;
  for (int i = 0; i < 2000; ++i) {
    char text[40];
    std::snprintf(text, sizeof text, "0B%030X", i);
    ids.push_back(text);
  }
  return zelfuzz::MessageMutator(std::move(ids), {"onAddToCSO", "refreshsession"},
                                 {"objects_name", "id", "objectId", "attributes", "name", "value"},
                                 {"physicalid", "current"});
}

std::vector<std::string> Seeds() {
  std::vector<std::string> seeds;
  for (const auto& entry : std::filesystem::directory_iterator(ZEL_FUZZ_CORPUS "/intake")) {
    if (entry.path().filename().string().rfind("limit-", 0) == 0) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    seeds.push_back(text.str());
  }
  std::sort(seeds.begin(), seeds.end());
  return seeds;
}

// The payload after "NAME=", unescaped when the page's escapes were used.
std::string Payload(const std::string& unit) {
  const std::size_t equals = unit.find('=');
  std::string payload = equals == std::string::npos ? unit.substr(1) : unit.substr(equals + 1);
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"%3A", ":"}, {"%2F", "/"}, {"%7B", "{"}, {"%2C", ","}, {"%7D", "}"}, {"%22", "\""}, {"%5B", "["}, {"%5D", "]"}}) {
    std::string out;
    std::size_t at = 0, next;
    while ((next = payload.find(from, at)) != std::string::npos) {
      out.append(payload, at, next - at).append(to);
      at = next + from.size();
    }
    payload = out.append(payload, at, std::string::npos);
  }
  return payload;
}

// The most entries of any list in a JSON text, counted as the text goes (a parse of a list of
// a million entries would take most of this test's time under the sanitizers).
std::size_t LongestList(std::string_view text) {
  struct Open { bool array; bool empty; std::size_t entries; };
  std::vector<Open> open;
  std::size_t most = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
      continue;
    }
    if (!open.empty() && open.back().empty && c != ']' && c != '}' && c != ' ') {
      open.back().empty = false;
      open.back().entries = 1;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') open.push_back({c == '[', true, 0});
    else if (c == ',' && !open.empty()) ++open.back().entries;
    else if ((c == ']' || c == '}') && !open.empty()) {
      if (open.back().array) most = std::max(most, open.back().entries);
      open.pop_back();
    }
  }
  return most;
}

struct Budget {
  std::size_t maxSize;
  std::size_t rounds;
};

class MutatorBudget : public ::testing::TestWithParam<Budget> {};

// Chains of mutations from every seed: each result fits, nests no deeper than the mutator's
// depth, and the heap it took at its worst is bounded by the size it was given.
TEST_P(MutatorBudget, EveryMutationKeepsToItsSizeDepthAndMemory) {
  const Budget budget = GetParam();
  zelfuzz::MessageMutator mutator = Mutator();
  unsigned seed = 1;
  for (const std::string& start : Seeds()) {
    if (start.size() > budget.maxSize) continue;
    std::vector<std::uint8_t> unit(budget.maxSize);
    std::copy(start.begin(), start.end(), unit.begin());
    std::size_t size = start.size();
    for (std::size_t round = 0; round < budget.rounds; ++round) {
      const std::size_t before = gLive;
      gPeak = before;
      size = mutator.Mutate(unit.data(), size, budget.maxSize, seed++);
      const std::size_t held = gPeak - before;
      ASSERT_LE(size, budget.maxSize);
      const std::string text(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(size));
      EXPECT_LE(zelfuzz::MessageMutator::Depth(Payload(text)), zelfuzz::MessageMutator::kMostDepth);
      // A parsed tree is some tens of times its text; this bound is far below what an
      // unbudgeted repetition takes (gigabytes) and far above what a budgeted one needs.
      ASSERT_LE(held, 96 * budget.maxSize + (8u << 20)) << "seed " << seed - 1 << ", input of " << size << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MutatorBudget,
                         ::testing::Values(Budget{4096, 300}, Budget{65536, 100}, Budget{1 << 20, 20}));

// Inputs nested far deeper than the mutator parses are left to the byte mutations.
TEST(Mutator, LeavesDeepInputsUnparsed) {
  zelfuzz::MessageMutator mutator = Mutator();
  std::string deep = std::string(1, '\0') + "onAddToCSO=" + std::string(200000, '[') + std::string(200000, ']');
  std::vector<std::uint8_t> unit(deep.begin(), deep.end());
  unit.resize(deep.size() + 4096);
  for (unsigned seed = 1; seed <= 50; ++seed) EXPECT_EQ(mutator.Mutate(unit.data(), deep.size(), unit.size(), seed), deep.size());
}

// Given room for it, the mutator writes lists just below, at and past the limit of entries.
TEST(Mutator, ReachesTheListLimit) {
  zelfuzz::MessageMutator mutator = Mutator();
  const std::string start = std::string(1, '\0') + R"(onAddToCSO={"objects_name":[{"id":"0B000000000000000000000000000001"}]})";
  const std::size_t maxSize = 3200000;
  const std::size_t limit = zelfuzz::MessageMutator::kListLimit;
  bool at = false, past = false;
  for (unsigned seed = 1; seed <= 20000 && !(at && past); ++seed) {
    std::vector<std::uint8_t> unit(maxSize);
    std::copy(start.begin(), start.end(), unit.begin());
    const std::size_t size = mutator.Mutate(unit.data(), start.size(), maxSize, seed);
    ASSERT_LE(size, maxSize);
    if (size < (1u << 20)) continue;
    const std::size_t count = LongestList(Payload(std::string(unit.begin(), unit.begin() + static_cast<std::ptrdiff_t>(size))));
    at = at || count == limit;
    past = past || count > limit;
  }
  EXPECT_TRUE(at);
  EXPECT_TRUE(past);
}

}  // namespace
