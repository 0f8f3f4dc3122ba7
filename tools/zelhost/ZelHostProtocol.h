// The page protocol (docs/page-protocol.md) as the simulator checks it: the messages a page may
// post, each with the JSON Schema of its payload, and the functions the host calls in a page,
// each with the schema of its arguments (docs/protocol/*.schema.json, draft 7, validated with
// valijson over RapidJSON).
//
// ZelHostProtocolCheck watches a run's journal and reports every departure from the protocol
// as a `page.protocol` event: an unknown message name, a payload that does not parse or does
// not match its schema, a host call that finds no such function in the page, a page that does
// not announce itself ("pageLoaded") within kAnnounceMs of the virtual clock after it loaded.
// It only reads the journal: what the module receives and does is unchanged.
//
// Bounds: a payload beyond kLargestChecked bytes is not parsed (one finding says so); one
// beyond kLargestExplained that differs from its schema gets one finding without the place
// (the validator would list every place); at most kMostFindingsPerText findings per text. Parsing is iterative (no recursion on nesting), and
// the schemas have no regular expressions, so no payload can exhaust the stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ZelHostJournal.h"

struct ZelHostProtocolFinding {
  std::string what;     // "message" (unknown name), "payload", "function", "announcement"
  std::string message;  // the message's name, or the host function
  std::string path;     // where in the payload (JSON path, "$" the payload itself); "" for none
  std::string problem;  // what was expected
};

// One message of the protocol: its name (or, for the two recognised by their payload, the
// payload), whether its payload is JSON or a plain text, and its schema's file name.
struct ZelHostProtocolMessage {
  const char* name;
  bool byPayload;
  bool json;
  const char* schema;
};

class ZelHostProtocol {
 public:
  static constexpr std::size_t kLargestChecked = 16u * 1024 * 1024;
  static constexpr std::size_t kMostFindingsPerText = 3;
  // Beyond this size a payload that differs from its schema is not searched for where.
  static constexpr std::size_t kLargestExplained = 256u * 1024;

  // The protocol with its schemas, read once from docs/protocol; null with the problem when a
  // schema cannot be read.
  static const ZelHostProtocol* Get(std::string& problem);
  static const std::vector<ZelHostProtocolMessage>& Messages();
  // The functions the host calls in a page.
  static const std::vector<std::string>& Functions();
  static std::string SchemaFolder();

  ~ZelHostProtocol();
  // The findings of one posted text (none when it follows the protocol).
  std::vector<ZelHostProtocolFinding> CheckText(std::string_view text) const;
  // The findings of a host call's arguments, given as a JSON array text.
  std::vector<ZelHostProtocolFinding> CheckArguments(const std::string& function, std::string_view arguments) const;
  // The findings of an operation's result (what executeWebActionSync answers), a JSON text.
  std::vector<ZelHostProtocolFinding> CheckOperationResult(std::string_view result) const;

  struct Schemas;

 private:
  ZelHostProtocol();
  std::vector<ZelHostProtocolFinding> Validate(const std::string& schema, const std::string& message,
                                               std::string_view json, bool isText, const char* what) const;
  std::unique_ptr<Schemas> _Schemas;
};

// Watches the journal while it lives and reports the findings as `page.protocol` events.
class ZelHostProtocolCheck {
 public:
  static constexpr std::int64_t kAnnounceMs = 5000;

  explicit ZelHostProtocolCheck(const ZelHostProtocol& protocol);
  ~ZelHostProtocolCheck();
  ZelHostProtocolCheck(const ZelHostProtocolCheck&) = delete;
  ZelHostProtocolCheck& operator=(const ZelHostProtocolCheck&) = delete;

  // The run has ended: a page still open that never announced itself is a finding.
  void Finish();
  std::size_t Findings() const { return _Findings; }

 private:
  struct Panel {
    std::string name;
    std::uint64_t timer = 0;
    bool announced = false;
    bool reported = false;
  };
  void Observe(const ZelJournalEvent& event);
  void Report(const std::string& panel, const ZelHostProtocolFinding& finding);
  void NotAnnounced(const std::string& panel, const std::string& when);
  Panel* Find(const std::string& name);

  const ZelHostProtocol& _Protocol;
  int _Observer = 0;
  std::vector<Panel> _Panels;
  std::size_t _Findings = 0;
};
