// A transcript tells the journal which fields it leaves out (those of details its scenario does
// not observe), so that a reporter need not make them; a field whose absence would keep an
// event the transcript drops, and the fields of no detail, stay wanted.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ZelHostJournal.h"
#include "ZelHostTranscript.h"

namespace {

struct DetailCase {
  const char* name;
  std::set<std::string> observed;
  const char* kind;
  const char* field;
  bool wanted;
};

class TranscriptLeavesOut : public ::testing::TestWithParam<DetailCase> {};

TEST_P(TranscriptLeavesOut, OnlyTheFieldsOfDetailsNotObserved) {
  const DetailCase& c = GetParam();
  ZelHostTranscript transcript;
  transcript.SetObserved(c.observed);
  EXPECT_EQ(ZelHostJournal::Wants(c.kind, c.field), c.wanted);
  // Beside an observer that keeps every field, every field is wanted.
  ZelJournalRecorder recorder;
  EXPECT_TRUE(ZelHostJournal::Wants(c.kind, c.field));
}

INSTANTIATE_TEST_SUITE_P(
    Transcript, TranscriptLeavesOut,
    ::testing::Values(DetailCase{"SelectionNotObserved", {}, "cso", "objects", false},
                      DetailCase{"SelectionObserved", {"selection"}, "cso", "objects", true},
                      DetailCase{"AnotherDetailObserved", {"boxes"}, "cso", "objects", false},
                      DetailCase{"FieldOfNoDetail", {}, "cso", "size", true},
                      DetailCase{"FieldThatMarksItsEvent", {}, "results.window", "status", true},
                      DetailCase{"UnknownKind", {}, "no.such.kind", "objects", true},
                      DetailCase{"UnknownField", {}, "cso", "colour", true}),
    [](const ::testing::TestParamInfo<DetailCase>& row) { return row.param.name; });

}  // namespace
