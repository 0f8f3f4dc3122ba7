// The transcript's format (ZelHostTranscriptFormat.h): every event kind and its fields, as a table.
#include "ZelHostTranscriptFormat.h"

#include <algorithm>
#include <unordered_map>

namespace {

using T = ZelHostFieldType;

// The table with each kind's `detailFields` set.
std::vector<ZelHostKindFormat> Flagged(std::vector<ZelHostKindFormat> kinds) {
  // The flag is worked out from the rows, so a field given a detail later cannot be missed. It
  // looks at the fields alone, not at the kind's own detail: "panel.attach" belongs to "panels"
  // but has no field with a detail, so its flag stays false, while "box" gets true through
  // "parent" and "visibility". ZelHostTranscript::Keep returns early on a false flag, without
  // walking the event's fields.
  for (auto& kind : kinds)
    kind.detailFields = std::any_of(kind.fields.begin(), kind.fields.end(),
                                    [](const ZelHostFieldFormat& field) { return field.detail != nullptr; });
  return kinds;
}

// A row is the kind, its fields and, where given, the detail that the whole kind depends on. In a
// field, the third value is the field's detail and the fourth is marksEvent: a "results.window"
// event that carries "status" is dropped whole unless "results" is observed, whereas its "context"
// is merely stripped. ZelHostFindKind and Field hand out pointers into this vector, so it must
// stay unchanged once built.
const std::vector<ZelHostKindFormat> kKinds = Flagged({
    {"step", {{"index", T::Integer}, {"do", T::Text}, {"text", T::Text}}},
    {"trace", {{"text", T::Text}}},
    {"panel.create", {{"panel", T::Text}, {"description", T::Text}}},
    {"panel.delete", {{"panel", T::Text}}},
    {"panel.url", {{"panel", T::Text}, {"url", T::Text}}},
    {"panel.title", {{"panel", T::Text}, {"title", T::Text}}},
    {"panel.error", {{"panel", T::Text}, {"error", T::Text}}},
    {"panel.attach", {{"panel", T::Text}, {"viewer", T::Text}, {"status", T::Integer}}, "panels"},
    {"panel.remove", {{"panel", T::Text}, {"found", T::Boolean}}, "panels"},
    {"panel.event", {{"panel", T::Text}, {"event", T::Text}, {"items", T::List}}},
    {"page.navigate", {{"panel", T::Text}, {"url", T::Text}}},
    {"page.loaded", {{"panel", T::Text}, {"url", T::Text}}},
    {"page.error", {{"panel", T::Text}, {"error", T::Text}, {"url", T::Text}, {"line", T::Integer}, {"column", T::Integer}}},
    {"page.console",
     {{"panel", T::Text}, {"level", T::Text}, {"text", T::Text}, {"url", T::Text}, {"line", T::Integer},
      {"column", T::Integer}}},
    {"page.script", {{"panel", T::Text}, {"script", T::Text}, {"result", T::Text}, {"error", T::Text}}},
    {"page.message", {{"panel", T::Text}, {"event", T::Text}, {"text", T::Text}}},
    {"page.protocol",
     {{"panel", T::Text}, {"what", T::Text}, {"message", T::Text}, {"path", T::Text}, {"problem", T::Text}}},
    {"page.refused", {{"panel", T::Text}, {"origin", T::Text}, {"document", T::Text}, {"text", T::Text}}},
    {"page.dropped", {{"panel", T::Text}, {"message", T::Text}, {"text", T::Text}}},
    {"page.popup", {{"panel", T::Text}, {"url", T::Text}}},
    {"page.dialog", {{"panel", T::Text}, {"kind", T::Text}, {"message", T::Text}, {"answer", T::Text}}},
    {"page.action",
     {{"panel", T::Text}, {"action", T::Text}, {"locator", T::Text}, {"text", T::Text}, {"key", T::Text},
      {"options", T::List}}},
    {"page.user",
     {{"panel", T::Text}, {"action", T::Text}, {"locator", T::Text}, {"by", T::Text}, {"value", T::Text},
      {"name", T::Text}, {"exact", T::Boolean}, {"text", T::Text}, {"key", T::Text}, {"options", T::List},
      {"what", T::Text}, {"document", T::Text}}},
    {"page.dom",
     {{"panel", T::Text}, {"locator", T::Text}, {"property", T::Text}, {"observed", T::Text}, {"met", T::Boolean},
      {"error", T::Text}}},
    {"page.call", {{"panel", T::Text}, {"function", T::Text}, {"arguments", T::Text}}, "calls"},
    {"page.run", {{"panel", T::Text}, {"script", T::Text}}, "scripts"},
    {"box",
     {{"name", T::Text}, {"style", T::Integer}, {"title", T::Text}, {"text", T::Text}, {"answer", T::Integer},
      {"parent", T::Text, "boxes"}, {"visibility", T::Integer, "boxes"}}},
    {"box.visibility", {{"name", T::Text}, {"visibility", T::Integer}}, "boxes"},
    {"command.start",
     {{"header", T::Text}, {"arguments", T::List}, {"class", T::Text}, {"started", T::Boolean},
      {"types", T::List, "arguments"}}},
    {"command.stop", {{"header", T::Text}, {"stopped", T::Boolean}}},
    {"cso", {{"operation", T::Text}, {"size", T::Integer}, {"objects", T::List, "selection"}}},
    {"selection.ignored", {{"objects", T::List}}},
    {"window", {{"operation", T::Text}, {"window", T::Text}}},
    {"session.refresh", {}},
    {"session.update",
     {{"call", T::Text}, {"type", T::IntegerOrText}, {"plmid", T::Text}, {"alias", T::Text}, {"attributes", T::List},
      {"flags", T::Integer}, {"count", T::Integer}, {"applied", T::Integer}, {"space", T::Text}, {"cestamp", T::Text},
      {"ended", T::Boolean}, {"status", T::Integer}}},
    {"session.noUpdater", {{"panel", T::Text}, {"command", T::Text}, {"message", T::Text}, {"text", T::Text}}},
    {"server.request", {{"service", T::Text}, {"count", T::Integer}, {"command", T::Text}, {"status", T::Integer}}},
    {"http.request",
     {{"method", T::Text}, {"path", T::Text}, {"query", T::Text}, {"body", T::Text}, {"escaped", T::Boolean},
      {"size", T::Integer}}},
    {"http.response",
     {{"status", T::Integer}, {"body", T::Text}, {"source", T::Text}, {"escaped", T::Boolean}, {"problem", T::Text}}},
    {"session.stale",
     {{"object", T::Text}, {"attribute", T::Text}, {"server", T::Text}, {"session", T::Text}, {"at", T::Text}}},
    {"results.window",
     {{"title", T::Text}, {"objects", T::List}, {"created", T::List}, {"windowStatus", T::Integer, "results"},
      {"fromBrowser", T::Boolean, "results"}, {"context", T::List, "results"},
      {"status", T::Integer, "results", true}}},
    {"busy.cursor", {{"on", T::Boolean}}},
    {"hook",
     {{"command", T::Text}, {"hook", T::Text}, {"result", T::Text}, {"selection", T::Integer}, {"data", T::Integer},
      {"options", T::Integer}, {"selected", T::Integer}, {"targets", T::Integer}}},
    {"lifecycle.control",
     {{"control", T::Text}, {"operation", T::Text}, {"command", T::Integer}, {"count", T::Integer}, {"status", T::Integer}}},
    {"check", {{"kind", T::Text}, {"expression", T::Text}, {"file", T::Text}, {"line", T::Integer}}},
    {"file", {{"name", T::Text}, {"change", T::Text}, {"size", T::Integer}, {"text", T::Text}}, "files"},
});

// Each detail used in kKinds has to be listed here too; the two are matched by spelling alone, and
// nothing in this file checks them against each other.
const std::vector<std::string> kDetails = {"files", "panels", "results", "boxes", "selection", "arguments", "calls", "scripts"};

// Counts the insertions, deletions and replacements that turn `a` into `b`, keeping one row of the
// usual table instead of all of it. Two swapped letters cost two edits: for "ab" and "ba" the row
// goes from 0 1 2 to 1 1 1 to 2 1 2, and the last cell is the answer.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  // Against an empty prefix of `a`, the first j characters of `b` take j insertions. If `a` is
  // empty this row is already the result.
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The old value is saved before it is overwritten, because the next column needs it as its
      // diagonal.
      const std::size_t above = row[j];
      // Here row[j] still belongs to the previous character of `a` (a deletion) and row[j - 1]
      // already to this one (an insertion); the diagonal costs nothing when the characters match.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Compares the text, not the pointers, and returns a pointer into `fields`, valid as long as the
// kind itself; null when the kind has no such field.
const ZelHostFieldFormat* ZelHostKindFormat::Field(std::string_view name) const {
  for (const auto& field : fields)
    if (name == field.name) return &field;
  return nullptr;
}

const std::vector<ZelHostKindFormat>& ZelHostTranscriptKinds() { return kKinds; }

const std::vector<std::string>& ZelHostTranscriptDetails() { return kDetails; }

// The index is filled on the first call, from kKinds, so that table must be initialised by then.
const ZelHostKindFormat* ZelHostFindKind(std::string_view kind) {
  // Every event of a run is looked up here: an index instead of a walk of the table.
  static const std::unordered_map<std::string_view, const ZelHostKindFormat*> index = [] {
    std::unordered_map<std::string_view, const ZelHostKindFormat*> byKind;
    // The keys are views of the table's string literals, so nothing is copied and they outlive the
    // index. If a kind were listed twice, emplace would keep the first row.
    for (const auto& format : kKinds) byKind.emplace(format.kind, &format);
    return byKind;
  }();
  const auto found = index.find(kind);
  // Null is an ordinary answer: ZelHostTranscript::Keep lets an event of an unlisted kind through
  // with all its fields.
  return found == index.end() ? nullptr : found->second;
}

std::string ZelHostClosestName(std::string_view name, const std::vector<std::string>& candidates) {
  std::string best;
  // One more than the largest distance accepted, since the test below is strict. A name of 5
  // characters gives max(2, 1) + 1 = 3, so up to 2 edits pass; one of 12 gives max(2, 4) + 1 = 5,
  // so up to 4 pass.
  std::size_t bestDistance = std::max<std::size_t>(2, name.size() / 3) + 1;
  for (const auto& candidate : candidates) {
    const std::size_t distance = Distance(name, candidate);
    // On a tie the earlier candidate stays, so the order of `candidates` decides between equally
    // near names.
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best;
}
