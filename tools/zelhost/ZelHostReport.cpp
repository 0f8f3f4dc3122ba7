// The HTML report (ZelHostReport.h): the lanes of each event, the bounded events of a run, and
// the page, written as it is made; texts through the one markup escaper (ZelHostMarkup.h).
#include "ZelHostReport.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include "ZelHostAccount.h"
#include "ZelHostMarkup.h"
#include "ZelHostTranscript.h"

namespace {

// The values are positions as well as names: they index kLaneNames, and Event adds 2 to get the
// grid column, since column 1 holds the event's number. Module (2) is therefore column 4. A new
// order or lane has to be matched in kLaneNames, in the loop over five lanes in Event, and in the
// style's repeat(5, 1fr) and "2 / 7".
enum Lane { User = 0, Host = 1, Module = 2, Page = 3, Server = 4 };
const char* const kLaneNames[] = {"User", "Host", "Module", "Page", "PLM server"};

// The line form goes into attributes, headings and bars. The block form goes only where the style
// sets pre-wrap, so that line breaks in the text can show.
std::string Escaped(const std::string& text) { return ZelHostMarkup(text, ZelHostMarkupForm::Line); }
std::string EscapedBlock(const std::string& text) { return ZelHostMarkup(text, ZelHostMarkupForm::Block); }

// An event that shows something went wrong in the page or the platform.
bool IsTrouble(const ZelJournalEvent& event) {
  // Two kinds count only with a certain field: page.script when it carries "error", results.window
  // when it carries "status". Without the field they are ordinary rows.
  const std::string& k = event.kind;
  return k == "page.error" || k == "check" || k == "page.refused" || k == "page.dropped" || k == "panel.error" ||
         k == "session.stale" || (k == "page.script" && event.Has("error")) ||
         (k == "results.window" && event.Has("status"));
}

// Encodes a picture's bytes so that the image can stand in the page itself as a data URI. The
// inner iterator regroups 8-bit bytes into 6-bit values, the outer one maps each value to its
// character.
std::string Base64(const std::string& bytes) {
  using namespace boost::archive::iterators;
  using Encoder = base64_from_binary<transform_width<std::string::const_iterator, 6, 8>>;
  std::string text(Encoder(bytes.begin()), Encoder(bytes.end()));
  // The iterators write no padding. For 4 bytes they give 6 characters and (3 - 1) % 3 = 2 signs
  // complete the group of 8. The outer % 3 makes it 0, not 3, when the length is a multiple of 3
  // or zero.
  text.append((3 - bytes.size() % 3) % 3, '=');
  return text;
}

// The events whose whole text a reader needs at a glance (not cut to the bar's width).
bool ShownWhole(const ZelJournalEvent& event) {
  // Wider than trouble in one way and narrower in another: protocol findings and console warnings
  // are written out without being marked as trouble, while a failed script is marked but keeps its
  // one-line bar.
  return event.kind == "page.protocol" || event.kind == "page.error" ||
         (event.kind == "page.console" && (event.Text("level") == "error" || event.Text("level") == "warn"));
}

// The one-line text of an event's bar. A trace is taken from its own field; other kinds use the
// account's wording, without the blanks it may start with.
std::string Summary(const ZelJournalEvent& event) {
  if (event.kind == "trace") return "trace " + event.Text("text");
  std::string line = ZelHostAccount::Describe(event);
  const auto start = line.find_first_not_of(' ');
  // A line that is empty or all blanks falls back to the kind, so that the bar still has a label
  // to click on.
  return start == std::string::npos ? event.kind : line.substr(start);
}

// A dot in a CSS selector starts another class, so dots become underscores: "page.message" gives
// "k-page_message", which the style sheet names in that form.
std::string KindClass(const std::string& kind) {
  std::string name = "k-";
  for (char c : kind) name += (c == '.') ? '_' : c;
  return name;
}

// The order of the rules matters. ".trouble .bar" and ".failing .bar" are as specific as the
// colours by kind and win over those before them only by coming later: a failing step is red
// although it is also k-step. The last rule needs !important so that a row the filter hides stays
// hidden whatever display another rule gives it.
const char* kStyle = R"(
body { font: 13px/1.4 system-ui, sans-serif; margin: 0; color: #222; background: #fafafa; }
header { position: sticky; top: 0; background: #fff; border-bottom: 1px solid #ccc; padding: 6px 12px; z-index: 3; }
h1 { font-size: 16px; margin: 0 0 4px; }
h2 { font-size: 14px; margin: 12px 0 4px; }
.summary { margin: 0 0 4px; }
#filter label { margin-right: 8px; white-space: nowrap; }
#filter button { margin-left: 4px; }
.run { padding: 0 12px 16px; }
.run.failed h2 { color: #b00; }
.run.passed h2 { color: #070; }
.description { margin: 0 0 6px; color: #555; }
pre.failure { background: #fee; border: 1px solid #d88; padding: 6px; white-space: pre-wrap; }
.lanes, summary { display: grid; grid-template-columns: 4em repeat(5, 1fr); }
.lanes { position: sticky; top: 64px; background: #eef; font-weight: bold; text-align: center; z-index: 2; }
.lanes div { padding: 2px; }
details.event summary { list-style: none; cursor: pointer; min-height: 20px; }
details.event summary::-webkit-details-marker { display: none; }
.no { grid-column: 1; grid-row: 1; color: #888; font-size: 11px; padding-top: 2px; }
.lane { grid-row: 1; background: linear-gradient(#bbb, #bbb) no-repeat center / 1px 100%; }
.bar { grid-row: 1; z-index: 1; position: relative; margin: 2px 0; padding: 0 18px 0 6px; border-radius: 3px;
       overflow: hidden; white-space: nowrap; text-overflow: ellipsis; background: #e4ecf7; border: 1px solid #9ab; }
.bar.self { background: #f2f2f2; border-color: #ccc; }
.bar.left { padding: 0 6px 0 18px; }
.bar.right::after { content: "\25B6"; position: absolute; right: 4px; top: 0; }
.bar.left::before { content: "\25C0"; position: absolute; left: 4px; top: 0; }
.k-step .bar { background: #dff3f6; border-color: #6bb; font-weight: bold; }
.k-trace .bar { background: #fff; border-style: dashed; color: #555; font-family: monospace; }
.k-page_message .bar, .k-page_script .bar { background: #f3e6f7; border-color: #b8c; }
.k-server_request .bar, .k-session_update .bar { background: #e6eefc; border-color: #89c; }
.k-http_request .bar, .k-http_response .bar { background: #e8f5e9; border-color: #8b8; }
.k-box .bar { background: #fff4d6; border-color: #cb6; }
.omitted { margin: 4px 0 4px 4em; padding: 4px 6px; border: 1px dashed #999; background: #f4f4f4; color: #444; }
.trouble .bar, .failing .bar { background: #fdd; border-color: #c44; color: #900; }
table.fields { margin: 2px 0 6px 4em; border-collapse: collapse; background: #fff; }
table.fields th, table.fields td { border: 1px solid #ddd; padding: 1px 6px; text-align: left; vertical-align: top;
                                   font-family: monospace; white-space: pre-wrap; word-break: break-all; }
.expectation { margin: 2px 0 2px 4em; padding: 1px 6px; border-left: 4px solid #4a4; background: #efe; }
.expectation.failed { border-left-color: #c33; background: #fee; white-space: pre-wrap; font-family: monospace; }
.k-page_protocol .bar { background: #fff0d9; border-color: #d90; color: #730; }
.whole { grid-column: 2 / 7; grid-row: 2; margin: 0 0 3px; padding: 2px 6px; white-space: pre-wrap; word-break: break-word;
         font-family: monospace; background: #fff8ee; border-left: 4px solid #d90; }
.trouble .whole { background: #fff0f0; border-left-color: #c44; }
figure.picture { margin: 4px 0 8px 4em; }
figure.picture img { display: block; width: 512px; max-width: 100%; border: 1px solid #999; background: #fff; }
figure.picture.failed img { border: 3px solid #c33; }
figure.picture figcaption { color: #555; font-size: 12px; }
[hidden] { display: none !important; }
)";

// The filter hides a row only when its kind has an unchecked box; a kind without a box gives
// undefined, not false, so pictures stay visible even after "none". "Expand all" closes every row
// if the first one is open. The error listener is registered first, so that it also catches a
// failure in the function below it. The attributes set on the body (data-error, data-ready,
// data-pictures) tell whoever loads the page whether the script ran, how many rows it found and
// how many pictures decoded.
const char* kScript = R"(
window.addEventListener('error', function (e) { document.body.setAttribute('data-error', String(e.message)); });
(function () {
  var boxes = document.querySelectorAll('#filter input[data-kind]');
  function apply() {
    var shown = {};
    for (var i = 0; i < boxes.length; ++i) shown[boxes[i].getAttribute('data-kind')] = boxes[i].checked;
    var rows = document.querySelectorAll('[data-kind]:not(input)');
    for (var j = 0; j < rows.length; ++j) rows[j].hidden = shown[rows[j].getAttribute('data-kind')] === false;
  }
  function all(on) { for (var i = 0; i < boxes.length; ++i) boxes[i].checked = on; apply(); }
  for (var i = 0; i < boxes.length; ++i) boxes[i].addEventListener('change', apply);
  document.getElementById('all').addEventListener('click', function () { all(true); });
  document.getElementById('none').addEventListener('click', function () { all(false); });
  document.getElementById('expand').addEventListener('click', function () {
    var d = document.querySelectorAll('details.event');
    var open = !(d.length && d[0].open);
    for (var i = 0; i < d.length; ++i) d[i].open = open;
  });
  apply();
  document.body.setAttribute('data-ready', String(document.querySelectorAll('details.event').length));
  window.addEventListener('load', function () {
    var shown = 0, pictures = document.querySelectorAll('figure.picture img');
    for (var i = 0; i < pictures.length; ++i) shown += pictures[i].naturalWidth > 0 ? 1 : 0;
    document.body.setAttribute('data-pictures', String(shown));
  });
})();
)";

// Writes one event as an expandable row. The number counts from 1 and is also the row's id
// ("e12"); the kind is written as data-kind, which the filter script reads.
void Event(std::ostream& out, const ZelJournalEvent& event, std::size_t number, bool failing, bool userScript) {
  // A page step's own script is the page user's action, in the page.
  const ZelHostReportLanes lanes = userScript ? ZelHostReportLanes{Page, Page} : ZelHostReportLanesOf(event);
  // The bar always spans from the lower lane to the higher one; only the direction class tells
  // which end has the arrow. From page (3) to module (2) gives low 2, high 3 and "left".
  const int low = std::min(lanes.from, lanes.to), high = std::max(lanes.from, lanes.to);
  const char* direction = lanes.from == lanes.to ? "self" : lanes.from < lanes.to ? "right" : "left";
  out << "<details class=\"event " << KindClass(event.kind) << (IsTrouble(event) ? " trouble" : "")
      << (failing ? " failing" : "") << "\" data-kind=\"" << Escaped(event.kind) << "\" id=\"e" << number << "\"><summary>"
      << "<span class=\"no\">#" << number << "</span>";
  // The lane lines and the bar share grid row 1, so the lines run behind the bar, which the style
  // lifts with z-index.
  for (int lane = 0; lane < 5; ++lane) out << "<span class=\"lane\" style=\"grid-column:" << (lane + 2) << "\"></span>";
  // The second grid number is the line after the last column, hence + 3: lanes 2 to 3 become "4 /
  // 6", which covers columns 4 and 5.
  out << "<span class=\"bar " << direction << "\" style=\"grid-column:" << (low + 2) << " / " << (high + 3)
      << "\" title=\"" << Escaped(event.kind) << "\">" << Escaped(Summary(event)) << "</span>";
  // Placed inside the summary, so that the text is readable while the row is closed.
  if (ShownWhole(event)) out << "<div class=\"whole\">" << EscapedBlock(Summary(event)) << "</div>";
  out << "</summary>"
      << "<table class=\"fields\"><tr><th>kind</th><td>" << Escaped(event.kind) << "</td></tr>";
  for (const auto& field : event.fields) {
    // A field's value is a variant, so it is asked for as text by the field's name.
    out << "<tr><th>" << Escaped(field.first) << "</th><td>" << EscapedBlock(event.Text(field.first)) << "</td></tr>";
  }
  out << "</table></details>\n";
}

}  // namespace

// The first match decides, so exact kinds have to stand before the prefix tests that would also
// take them. A kind that nothing matches is drawn as the host's own.
ZelHostReportLanes ZelHostReportLanesOf(const ZelJournalEvent& event) {
  const std::string& k = event.kind;
  // All steps share one kind, so their lanes come from the "do" field: what is done to the
  // document goes from the user to the page, while the clock and the environment stay with the
  // host.
  if (k == "step") {
    const std::string w = event.Text("do");
    if (w == "page" || w == "click" || w == "type" || w == "check" || w == "press") return {User, Page};
    if (w == "failure") return {Server, Server};
    if (w == "deliver") return {Host, Module};
    if (w == "clock" || w == "env" || w == "refresh") return {Host, Host};
    if (w == "note") return {User, User};
    return {User, Host};
  }
  if (k == "trace" || k == "hook" || k == "file") return {Module, Module};
  if (k == "page.message") return {Page, Module};
  if (k == "page.dropped") return {Page, Host};
  if (k == "page.action" || k == "page.user") return {User, Page};
  if (k == "page.dom") return {Page, Host};
  if (k == "page.script" || k == "page.call" || k == "page.run") return {Module, Page};
  if (k == "page.navigate" || k == "page.loaded") return {Host, Page};
  // rfind with position 0 tests for a prefix. This line takes the page kinds not named above;
  // moved up, it would turn page.message and the others into events of the page alone.
  if (k.rfind("page.", 0) == 0) return {Page, Page};
  if (k == "panel.event" || k == "command.start" || k == "command.stop" || k == "session.refresh") return {Host, Module};
  // Has to follow the test for panel.event, which goes the other way, from host to module.
  if (k.rfind("panel.", 0) == 0 || k == "results.window" || k == "busy.cursor") return {Module, Host};
  if (k == "box" || k == "box.visibility") return {Module, User};
  if (k == "selection.ignored") return {User, Host};
  if (k == "session.update" || k == "server.request" || k == "lifecycle.control") return {Module, Server};
  // The page's own traffic with its PLM server, beside the host's; a stale session is the
  // server's state against the host's.
  if (k == "http.request") return {Page, Server};
  if (k == "http.response") return {Server, Page};
  if (k == "session.stale") return {Server, Host};
  return {Host, Host};
}

// With a bound of 1000, 2000 events are all kept in `first` and `last` stays empty. Of 2500,
// positions 0 to 999 go to `first`, 1500 to 2499 go to `last`, and the 500 between are only
// counted in `omitted`.
void ZelHostReportKeep(ZelHostReportRun& run, const std::vector<ZelJournalEvent>& events, std::size_t bound) {
  run.total = events.size();
  run.first.clear();
  run.last.clear();
  run.kinds.clear();
  run.omitted.clear();
  // Counted over the whole run before anything is cut, so that the numbers beside the filter's
  // boxes include events that are not shown.
  for (const auto& event : events) ++run.kinds[event.kind];
  if (events.size() <= 2 * bound) {
    run.first = events;
    return;
  }
  run.first.assign(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(bound));
  const std::size_t lastFrom = events.size() - bound;
  run.last.assign(events.begin() + static_cast<std::ptrdiff_t>(lastFrom), events.end());
  for (std::size_t i = bound; i < lastFrom; ++i) ++run.omitted[events[i].kind];
  // The event before the kept tail is itself left out, so what the writer needs to know of it is
  // saved here. More than 2 x bound events means lastFrom is at least 1, so the index cannot wrap.
  run.lastAfterPageStep = events[lastFrom - 1].kind == "step" && events[lastFrom - 1].Text("do") == "page";
}

// Two passes over the runs: the header needs the totals and the kinds of all runs before the first
// section can be written.
void ZelHostWriteReportHtml(std::ostream& out, const std::vector<ZelHostReportRun>& runs) {
  std::map<std::string, std::size_t> kinds;
  int passed = 0;
  for (const auto& run : runs) {
    passed += run.status == 0 ? 1 : 0;
    for (const auto& [kind, count] : run.kinds) kinds[kind] += count;
  }
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>zelhost report</title><style>" << kStyle
      << "</style></head>\n<body>\n<header><h1>zelhost report</h1><p class=\"summary\">" << runs.size()
      << (runs.size() == 1 ? " scenario: " : " scenarios: ") << passed << " passed, " << (runs.size() - passed)
      << " did not</p><div id=\"filter\"><span>Kinds: </span>";
  for (const auto& [kind, count] : kinds) {
    out << "<label><input type=\"checkbox\" checked data-kind=\"" << Escaped(kind) << "\"> " << Escaped(kind) << " ("
        << count << ")</label>";
  }
  // Expectations are not events and have no entry in `kinds`, so their box is written separately,
  // under the kind "expect".
  out << "<label><input type=\"checkbox\" checked data-kind=\"expect\"> expectations</label>"
      << "<button id=\"all\">all</button><button id=\"none\">none</button><button id=\"expand\">expand all</button>"
      << "</div></header>\n";
  std::size_t runNumber = 0;
  for (const auto& run : runs) {
    ++runNumber;
    const bool ok = run.status == 0;
    out << "<section class=\"run " << (ok ? "passed" : "failed") << "\" id=\"run" << runNumber << "\"><h2>"
        << Escaped(run.file) << " — " << (ok ? "ok" : run.status == 1 ? "FAILED" : "BAD") << "</h2>";
    if (!run.description.empty()) out << "<p class=\"description\">" << Escaped(run.description) << "</p>";
    if (!ok) out << "<pre class=\"failure\">" << EscapedBlock(run.message) << "</pre>";
    out << "<div class=\"lanes\"><div></div>";
    for (const char* lane : kLaneNames) out << "<div>" << lane << "</div>";
    out << "</div>\n<div class=\"diagram\">\n";
    std::size_t nextMet = 0;
    // `at` is the number of events that had come, so an expectation with at = 3 is written after
    // event #3 and before the event at position 3. The cursor only moves forward, which keeps each
    // one from being written twice and relies on `met` being in the order of `at`.
    auto expectationsUpTo = [&](std::size_t at) {
      for (; nextMet < run.met.size() && run.met[nextMet].at <= at; ++nextMet) {
        out << "<div class=\"expectation met\" data-kind=\"expect\">" << Escaped(run.met[nextMet].text) << "</div>\n";
      }
    };
    std::size_t nextPicture = 0;
    // Works like expectationsUpTo, with its own cursor, and needs `pictures` in the order of `at`
    // too.
    auto picturesUpTo = [&](std::size_t at) {
      for (; nextPicture < run.pictures.size() && run.pictures[nextPicture].at <= at; ++nextPicture) {
        const ZelHostReportRun::Picture& p = run.pictures[nextPicture];
        const std::string caption = p.panel + (p.failed ? " where step " : " after step ") + std::to_string(p.step) +
                                    (p.failed ? " failed" : "");
        out << "<figure class=\"picture" << (p.failed ? " failed" : "") << "\" data-kind=\"picture\" data-step=\"" << p.step
            << "\"><img alt=\"" << Escaped(caption) << "\" src=\"data:image/png;base64," << Base64(p.png)
            << "\"><figcaption>" << Escaped(caption) << "</figcaption></figure>\n";
      }
    };
    auto failure = [&] { out << "<div class=\"expectation failed\">" << EscapedBlock(run.message) << "</div>\n"; };
    // The event at position i of the run; `afterPageStep`: the one before it is a "page" step,
    // whose own script this event then is.
    auto show = [&](const ZelJournalEvent& event, std::size_t i, bool afterPageStep) {
      // What held before this event comes first, then the pictures, then the failure, and the
      // event last, so the page reads in the order things happened.
      expectationsUpTo(i);
      picturesUpTo(i);
      if (!ok && run.failedAt == i) failure();
      // Step numbers are compared as text with the event's "index" field. A failedStep of 0 names
      // no step, so no row is marked then.
      const bool failing = !ok && run.failedStep > 0 && event.kind == "step" && event.Text("index") == std::to_string(run.failedStep);
      Event(out, event, i + 1, failing, event.kind == "page.script" && afterPageStep);
    };
    auto isPageStep = [](const ZelJournalEvent& event) { return event.kind == "step" && event.Text("do") == "page"; };
    for (std::size_t i = 0; i < run.first.size(); ++i) show(run.first[i], i, i > 0 && isPageStep(run.first[i - 1]));
    // When the whole run was kept, `last` is empty and lastFrom equals first.size(), so the block
    // below is skipped. With 1000 + 1000 kept of 2500 it is 1500, and the note reads "events #1001
    // to #1500 are not shown (500 of 2500)".
    const std::size_t lastFrom = run.total - run.last.size();
    if (lastFrom > run.first.size()) {
      // The events left out, counted by kind; the expectations met among them, and the failure.
      out << "<div class=\"omitted\">events #" << (run.first.size() + 1) << " to #" << lastFrom << " are not shown ("
          << (lastFrom - run.first.size()) << " of " << run.total << "):";
      for (const auto& [kind, count] : run.omitted) out << " " << Escaped(kind) << " " << count << ";";
      if (!run.transcript.empty()) {
        out << " the whole run is in " << Escaped(run.transcript);
      } else {
        out << " the whole run: zelhost run " << Escaped(run.file) << " --transcript FILE";
      }
      out << "</div>\n";
      // `show` writes the failure only at positions it is called for, so one that falls among the
      // omitted events is written here, after the expectations met up to it. The upper limit is
      // exclusive: a failure at lastFrom is left to the first event of the tail, which keeps it
      // from appearing twice.
      if (!ok && run.failedAt >= run.first.size() && run.failedAt < lastFrom) {
        expectationsUpTo(run.failedAt);
        failure();
      }
      // Stops one short of lastFrom, because what came just before the tail's first event is
      // written by `show` for that event.
      expectationsUpTo(lastFrom - 1);
      picturesUpTo(lastFrom - 1);
    }
    for (std::size_t k = 0; k < run.last.size(); ++k)
      show(run.last[k], lastFrom + k, k == 0 ? run.lastAfterPageStep : isPageStep(run.last[k - 1]));
    // What came after the last event has `at` equal to the total, which no call of `show` reaches.
    // A failure there is written before the remaining pictures, so that a picture of the failed
    // state follows its message.
    expectationsUpTo(run.total);
    if (!ok && run.failedAt >= run.total) failure();
    picturesUpTo(run.total);
    out << "</div></section>\n";
  }
  // The script stands at the end of the body because it looks up the boxes, buttons and rows as
  // soon as it runs.
  out << "<script>" << kScript << "</script>\n</body></html>\n";
}

// Holds the whole page in memory, with its pictures in base64; ZelHostWriteReport streams to the
// file instead.
std::string ZelHostReportHtml(const std::vector<ZelHostReportRun>& runs) {
  std::ostringstream out;
  ZelHostWriteReportHtml(out, runs);
  return out.str();
}

bool ZelHostWriteReport(const std::string& path, const std::vector<ZelHostReportRun>& runs) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  ZelHostWriteReportHtml(file, runs);
  // Closed before the test, so that an error in writing out the last buffered bytes counts too. A
  // file that could not be opened also ends here as false, since the stream ignores the writes and
  // stays failed.
  file.close();
  return static_cast<bool>(file);
}
