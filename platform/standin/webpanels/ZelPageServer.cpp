// The page's server (ZelPageServer.h): takes a page's request, bounds the page's traffic, asks
// the HAR entries, the routes and the built-in API in turn, journals the request and its
// answer; and checks that the host's session agrees with what the traffic changed on the server.
#include "ZelPageServer.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include <utf8.h>

#include "ZelHostJournal.h"
#include "ZelPageServerParts.h"
#include "ZelPageServerRouter.h"
#include "ZelPLMWorldState.h"
#include "ZelPlatformReset.h"
#include "ZelWebServer.h"

using namespace zelpage;

namespace {

// How much of a refused body the journal keeps, as the account shows long texts.
constexpr std::size_t kRefusedBodyShown = 4096;

struct ServerState {
  std::shared_ptr<const Routes> routes;
  std::shared_ptr<const HarEntries> har;
  ZelPageServer::Bounds bounds;
  std::size_t requests = 0;  // answered since the last reset
  std::size_t bytes = 0;     // of their bodies
  bool countRefusalJournaled = false;
  bool sizeRefusalJournaled = false;
};

ServerState& State() {
  static ServerState* state = [] {
    auto* s = new ServerState();
    ZelRegisterReset([s] { *s = ServerState(); });
    return s;
  }();
  return *state;
}

void SplitBelow(const std::string& below, std::string& path, std::string& query) {
  const std::size_t cut = below.find_first_of("?#");
  path = below.substr(0, cut);
  query.clear();
  if (cut != std::string::npos && below[cut] == '?') {
    const std::size_t hash = below.find('#', cut);
    query = below.substr(cut + 1, hash == std::string::npos ? std::string::npos : hash - cut - 1);
  }
}

// A text as the journal holds it: itself when it is UTF-8; otherwise in the escaped form, each
// byte of an invalid sequence as "\xHH" and each backslash doubled (`escaped` set).
std::string JournalText(std::string_view bytes, bool& escaped) {
  if (utf8::is_valid(bytes.begin(), bytes.end())) return std::string(bytes);
  escaped = true;
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  auto at = bytes.begin();
  while (at != bytes.end()) {
    const auto invalid = utf8::find_invalid(at, bytes.end());
    for (auto it = at; it != invalid; ++it) {
      if (*it == '\\') out += '\\';
      out += *it;
    }
    if (invalid == bytes.end()) break;
    // One byte of the invalid sequence; the search starts again after it.
    const unsigned char c = static_cast<unsigned char>(*invalid);
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
    at = invalid + 1;
  }
  return out;
}

// The first bytes of a long text, cut at a character boundary.
std::string_view Shown(std::string_view text, std::size_t room) {
  if (text.size() <= room) return text;
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

void JournalRequest(const ZelWebRequest& request, const std::string& path, const std::string& query, bool cutBody) {
  if (!ZelHostJournal::IsObserved()) return;
  bool escaped = false;
  const std::string_view body = cutBody ? Shown(request.body, kRefusedBodyShown) : std::string_view(request.body);
  ZelJournalEvent event{"http.request",
                        {{"method", JournalText(request.method, escaped)},
                         {"path", JournalText(path, escaped)},
                         {"query", JournalText(query, escaped)},
                         {"body", JournalText(body, escaped)}}};
  if (escaped) event.fields.emplace_back("escaped", true);
  if (body.size() < request.body.size()) event.fields.emplace_back("size", static_cast<std::int64_t>(request.body.size()));
  ZelHostJournal::Report(std::move(event));
}

void JournalResponse(const Answer& answer) {
  if (!ZelHostJournal::IsObserved()) return;
  bool escaped = false;
  ZelJournalEvent event{"http.response",
                        {{"status", static_cast<std::int64_t>(answer.response.status)},
                         {"body", JournalText(answer.response.body, escaped)},
                         {"source", answer.source}}};
  if (escaped) event.fields.emplace_back("escaped", true);
  if (!answer.problem.empty()) event.fields.emplace_back("problem", answer.problem);
  ZelHostJournal::Report(std::move(event));
}

Answer Refusal(int status, const std::string& text) {
  Answer answer;
  answer.source = "bound";
  answer.response.status = status;
  answer.response.headers.emplace_back("Content-Type", "application/json");
  answer.response.body = "{\"error\":" + JsonString(text) + "}";
  return answer;
}

std::size_t TotalBound(const ZelPageServer::Bounds& bounds) {
  return bounds.totalBytes ? bounds.totalBytes : ZelWebServer::MemoryLimit();
}

}  // namespace

HRESULT ZelPageServer::SetRoutes(std::string_view json, std::string& error, std::string_view origin) {
  error.clear();
  std::shared_ptr<const Routes> routes = ReadRoutes(json, origin, error);
  if (!routes) return E_INVALIDARG;
  State().routes = std::move(routes);
  return S_OK;
}

HRESULT ZelPageServer::LoadHar(const std::string& path, std::string& error) {
  error.clear();
  std::error_code ignored;
  std::ifstream in;
  if (std::filesystem::is_regular_file(path, ignored)) in.open(path, std::ios::binary);
  std::ostringstream text;
  if (in.is_open()) text << in.rdbuf();
  if (!in.is_open() || in.bad()) {
    error = path + ": cannot read the file";
    return E_FAIL;
  }
  return LoadHarText(text.str(), error, path);
}

HRESULT ZelPageServer::LoadHarText(std::string_view json, std::string& error, std::string_view origin) {
  error.clear();
  std::shared_ptr<const HarEntries> har = ReadHar(json, origin, error);
  if (!har) return E_INVALIDARG;
  State().har = std::move(har);
  return S_OK;
}

void ZelPageServer::Clear() {
  ServerState& state = State();
  const Bounds bounds = state.bounds;
  state = ServerState();
  state.bounds = bounds;
}

void ZelPageServer::SetBounds(const Bounds& bounds) { State().bounds = bounds; }

ZelPageServer::Bounds ZelPageServer::GetBounds() { return State().bounds; }

std::vector<ZelPageServer::Stale> ZelPageServer::CheckAgreement(bool atEnd) {
  std::vector<Stale> stale;
  std::vector<Stale> toJournal;
  {
    std::lock_guard lock(zelplm::Lock());
    zelplm::World& world = zelplm::TheWorld();
    if (world.pageChanged.empty() && world.pageDeleted.empty()) return stale;
    std::set<std::pair<std::string, std::string>> now;
    for (zelplm::Disagreement& found : zelplm::Disagreements()) {
      auto key = std::make_pair(found.object, found.attribute);
      now.insert(key);
      auto values = std::make_pair(found.server, found.session);
      auto before = world.staleJournaled.find(key);
      const bool journaled = before != world.staleJournaled.end() && before->second == values;
      Stale difference{found.object, found.attribute, found.server, found.session};
      if (atEnd || !journaled) {
        toJournal.push_back(difference);
        world.staleJournaled[key] = values;
      }
      stale.push_back(std::move(difference));
    }
    // A difference that went away is journaled again should it come back.
    for (auto it = world.staleJournaled.begin(); it != world.staleJournaled.end();)
      it = now.count(it->first) ? std::next(it) : world.staleJournaled.erase(it);
  }
  // Journaled outside the world's lock: observers may read the world.
  for (const Stale& difference : toJournal)
    ZelHostJournal::Report({"session.stale",
                            {{"object", difference.object},
                             {"attribute", difference.attribute},
                             {"server", difference.server},
                             {"session", difference.session},
                             {"at", std::string(atEnd ? "end" : "message")}}});
  return stale;
}

bool ZelPageServerTakes(const std::string& url) {
  std::string base, below;
  if (!ZelWebServer::ServerOf(url, base, below)) return false;
  return below.compare(0, 9, "/webapps/") != 0;
}

ZelWebResponse ZelPageServerAnswer(const ZelWebRequest& request) {
  ServerState& state = State();
  std::string base, below, path, query;
  ZelWebServer::ServerOf(request.url, base, below);
  SplitBelow(below, path, query);
  // A page's traffic is bounded as its posted texts are: past the count or the size, it is
  // refused at once, and journaled the first time only.
  if (state.requests >= state.bounds.requests) {
    Answer answer = Refusal(429, "too many requests: the page server answers " + std::to_string(state.bounds.requests));
    if (!std::exchange(state.countRefusalJournaled, true)) {
      JournalRequest(request, path, query, true);
      JournalResponse(answer);
    }
    return answer.response;
  }
  const std::size_t total = TotalBound(state.bounds);
  if (request.body.size() > state.bounds.bodyBytes || request.body.size() > total - std::min(state.bytes, total)) {
    Answer answer = Refusal(413, "the request's body is too large for the page server (" +
                                     std::to_string(request.body.size()) + " bytes)");
    if (!std::exchange(state.sizeRefusalJournaled, true)) {
      JournalRequest(request, path, query, true);
      JournalResponse(answer);
    }
    return answer.response;
  }
  ++state.requests;
  state.bytes += request.body.size();
  JournalRequest(request, path, query, false);
  const Request asked{request, path, query};
  // The parts are held while they answer: an observer of the journal may set others.
  const std::shared_ptr<const HarEntries> har = state.har;
  const std::shared_ptr<const Routes> routes = state.routes;
  std::optional<Answer> answer;
  if (har) answer = AnswerFromHar(*har, asked);
  if (!answer && routes) answer = AnswerFromRoutes(*routes, asked);
  if (!answer) answer = AnswerFromApi(asked);
  if (!answer) {
    answer.emplace();
    answer->source = "unmatched";
    answer->response.status = 404;
  }
  JournalResponse(*answer);
  return answer->response;
}
