// The journal's observers: each sees every event in order, whether it looks at the events or
// keeps them as its own, and an event reported from inside an observer comes after the one
// being delivered for every observer that comes later.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ZelHostJournal.h"

namespace {

struct Seen {
  std::vector<std::string> lines;
};

std::string Line(const ZelJournalEvent& event) { return event.kind + ":" + event.Text("text"); }

struct OrderCase {
  const char* name;
  const char* observers;  // in the order they are added: 'o' looks, 't' takes
};

class JournalObservers : public ::testing::TestWithParam<OrderCase> {};

TEST_P(JournalObservers, EveryObserverSeesEveryEventWholeAndInOrder) {
  const std::string kinds = GetParam().observers;
  // The first observer that looks answers "a" with an event of its own.
  const std::size_t answerer = kinds.find('o');
  std::vector<Seen> seen(kinds.size());
  std::vector<int> ids;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] == 't')
      ids.push_back(ZelHostJournal::AddTaker([&seen, i](ZelJournalEvent&& event) {
        const ZelJournalEvent mine = std::move(event);
        seen[i].lines.push_back(Line(mine));
      }));
    else
      ids.push_back(ZelHostJournal::AddObserver([&seen, i, answerer](const ZelJournalEvent& event) {
        seen[i].lines.push_back(Line(event));
        if (i == answerer && event.Text("text") == "a") ZelHostJournal::Report({"answer", {{"text", std::string("to a")}}});
      }));
  }
  ZelHostJournal::Report({"first", {{"text", std::string("a")}}});
  ZelHostJournal::Report({"second", {{"text", std::string("b, long enough to own its bytes")}}});
  for (int id : ids) ZelHostJournal::RemoveObserver(id);

  const std::string second = "second:b, long enough to own its bytes";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE("observer " + std::to_string(i));
    // Those after the answerer are given its answer while it still handles the first event.
    const std::vector<std::string> expected =
        i <= answerer ? std::vector<std::string>{"first:a", "answer:to a", second}
                      : std::vector<std::string>{"answer:to a", "first:a", second};
    EXPECT_EQ(seen[i].lines, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Journal, JournalObservers,
                         ::testing::Values(OrderCase{"TakerLast", "ot"}, OrderCase{"TakerFirst", "to"},
                                           OrderCase{"TakerBetween", "oto"}, OrderCase{"TwoTakers", "ott"}, OrderCase{"TakersFirst", "tto"}),
                         [](const ::testing::TestParamInfo<OrderCase>& row) { return row.param.name; });

// A reporter may leave out a field only when every observer leaves it out.
struct WantsCase {
  const char* name;
  const char* observers;  // 'a' looks at every field; 'n' leaves out the "objects" of "cso"
  bool wanted;
};

class JournalWants : public ::testing::TestWithParam<WantsCase> {};

TEST_P(JournalWants, AFieldIsWantedUnlessEveryObserverLeavesItOut) {
  std::vector<int> ids;
  for (const char c : std::string(GetParam().observers)) {
    const int id = ZelHostJournal::AddObserver([](const ZelJournalEvent&) {});
    if (c == 'n')
      ZelHostJournal::SetLeavesOut(id, [](std::string_view kind, std::string_view field) {
        return kind == "cso" && field == "objects";
      });
    ids.push_back(id);
  }
  EXPECT_EQ(ZelHostJournal::Wants("cso", "objects"), GetParam().wanted);
  // Another field of the same kind is wanted by any observer.
  EXPECT_EQ(ZelHostJournal::Wants("cso", "size"), !ids.empty());
  for (int id : ids) ZelHostJournal::RemoveObserver(id);
  EXPECT_FALSE(ZelHostJournal::Wants("cso", "objects"));
}

INSTANTIATE_TEST_SUITE_P(Journal, JournalWants,
                         ::testing::Values(WantsCase{"Nobody", "", false}, WantsCase{"OneLooking", "a", true},
                                           WantsCase{"OneLeavingOut", "n", false}, WantsCase{"AllLeavingOut", "nn", false},
                                           WantsCase{"OneOfTwoLooking", "na", true}),
                         [](const ::testing::TestParamInfo<WantsCase>& row) { return row.param.name; });

}  // namespace
