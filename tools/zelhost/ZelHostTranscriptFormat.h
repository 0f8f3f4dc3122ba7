// The transcript's format as a table: every event kind the host reports and the fields each
// may carry (docs/transcript.md). Expectations are checked against it when a scenario is read,
// so that a misspelt kind or field is refused with its place instead of never matching.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ZelHostFieldType { Text, Integer, Boolean, List, IntegerOrText };

struct ZelHostFieldFormat {
  const char* name;
  ZelHostFieldType type;
};

struct ZelHostKindFormat {
  const char* kind;
  std::vector<ZelHostFieldFormat> fields;

  const ZelHostFieldFormat* Field(std::string_view name) const;
};

// Every kind, in the order docs/transcript.md lists them.
const std::vector<ZelHostKindFormat>& ZelHostTranscriptKinds();
// The kind of that name, or null.
const ZelHostKindFormat* ZelHostFindKind(std::string_view kind);

// The candidate nearest to a misspelt name (fewest edits, at most about a third of the
// name's length), or empty when none is near enough to be meant.
std::string ZelHostClosestName(std::string_view name, const std::vector<std::string>& candidates);
