// The transcript's format as a table: every event kind the host reports and the fields each
// may carry (docs/transcript.md). Expectations are checked against it when a scenario is read,
// so that a misspelt kind or field is refused with its place instead of never matching.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class ZelHostFieldType { Text, Integer, Boolean, List, IntegerOrText };

// A detail is a part of the transcript that a scenario asks for with "observe": [...]: kinds
// and fields that would otherwise fill every transcript (where each panel is attached, the
// types of every command argument, ...) are written only for the scenarios that observe it.
struct ZelHostFieldFormat {
  const char* name;
  ZelHostFieldType type;
  const char* detail = nullptr;  // the field is written only when this detail is observed
  // With its detail not observed, an event that carries this field is left out as a whole
  // (a failing call the transcript did not show before), not only the field.
  bool marksEvent = false;
};

struct ZelHostKindFormat {
  const char* kind;
  std::vector<ZelHostFieldFormat> fields;
  const char* detail = nullptr;  // events of this kind are written only when it is observed

  // Whether any of its fields is written only for a detail (set when the table is made).
  bool detailFields = false;

  const ZelHostFieldFormat* Field(std::string_view name) const;
};

// The details a scenario may observe, in the order docs/transcript.md lists them.
const std::vector<std::string>& ZelHostTranscriptDetails();

// Every kind, in the order docs/transcript.md lists them.
const std::vector<ZelHostKindFormat>& ZelHostTranscriptKinds();
// The kind of that name, or null.
const ZelHostKindFormat* ZelHostFindKind(std::string_view kind);

// The candidate nearest to a misspelt name (fewest edits, at most about a third of the
// name's length), or empty when none is near enough to be meant.
std::string ZelHostClosestName(std::string_view name, const std::vector<std::string>& candidates);
