// The recording of a held session (ZelHostRecording.h): its paths made to work from the
// recording's folder.
#include "ZelHostRecording.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

// A path as seen from the folder `from` (relative when it can be).
std::string SeenFrom(const std::string& path, const std::string& from) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  const std::filesystem::path relative = std::filesystem::proximate(absolute, std::filesystem::absolute(from, error), error);
  return error ? absolute.string() : relative.string();
}

}  // namespace

bool ZelHostWriteRecording(const ZelHostScenario& scenario, const ZelHostOutcome& outcome, const ZelHostOptions& options, std::string& problem) {
  nlohmann::ordered_json json = nlohmann::ordered_json::parse(scenario.root.Dump(), nullptr, false);
  if (!json.is_object()) {
    problem = "the scenario cannot be written again";
    return false;
  }
  const std::filesystem::path parent = std::filesystem::path(options.record).parent_path();
  const std::string folder = parent.empty() ? std::string(".") : parent.string();
  if (!scenario.worldPath.empty()) json["world"] = SeenFrom(scenario.worldPath, folder);
  const std::string webRoot = !options.run.webRoot.empty() ? options.run.webRoot : scenario.webRoot;
  if (!webRoot.empty()) json["webroot"] = SeenFrom(webRoot, folder);
  // The page server's files: the scenario's own, else those of the command line.
  const std::string routes = !scenario.serverPath.empty() ? scenario.serverPath : scenario.serverJson ? "" : options.run.routes;
  if (!routes.empty()) json["server"] = SeenFrom(routes, folder);
  const std::string har = !scenario.harPath.empty() ? scenario.harPath : options.run.har;
  if (!har.empty()) json["har"] = SeenFrom(har, folder);
  const std::string from = "recorded from " + scenario.file + ": its steps, then what the page posted";
  json["description"] = json.contains("description") && json["description"].is_string()
                            ? std::string(json["description"]) + " (" + from + ")"
                            : from;
  nlohmann::ordered_json& steps = json["steps"];
  steps.push_back({{"do", "note"}, {"text", "what the page posted in the recorded session"}});
  for (const auto& post : outcome.held) steps.push_back({{"do", "page"}, {"post", post.text}, {"panel", post.panel}});
  std::ofstream file(options.record, std::ios::binary | std::ios::trunc);
  file << json.dump(2) << "\n";
  file.close();
  if (!file) {
    problem = "cannot write " + options.record;
    return false;
  }
  return true;
}
