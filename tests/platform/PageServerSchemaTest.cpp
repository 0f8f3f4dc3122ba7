// The page server's schemas (docs/protocol/page-server-routes, lifecycle-*) against what the
// server takes and answers: each answer of the lifecycle API follows its schema, and the route
// schema takes the route files the server takes and refuses some it refuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <rapidjson/document.h>
#include <valijson/adapters/rapidjson_adapter.hpp>
#include <valijson/schema.hpp>
#include <valijson/schema_parser.hpp>
#include <valijson/validation_results.hpp>
#include <valijson/validator.hpp>

#include "PageServerFixture.h"

namespace {

// A file that cannot be opened gives an empty text rather than an error here; Follows then reports
// it as a schema that does not parse, with its name.
std::string SchemaText(const std::string& name) {
  std::ifstream in(std::string(ZEL_TEST_DATA) + "/../docs/protocol/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whether `json` follows the schema docs/protocol/`name`.
bool Follows(const std::string& name, const std::string& json) {
  rapidjson::Document schemaDocument, document;
  schemaDocument.Parse(SchemaText(name).c_str());
  // EXPECT, because ASSERT returns without a value and cannot stand in a function that returns
  // bool. A parse error is thus recorded as a failure of the test, and the function still goes on
  // to its verdict.
  EXPECT_FALSE(schemaDocument.HasParseError()) << name;
  valijson::Schema schema;
  valijson::SchemaParser parser(valijson::SchemaParser::kDraft7);
  parser.populateSchema(valijson::adapters::RapidJsonAdapter(schemaDocument), schema);
  document.Parse(json.c_str());
  EXPECT_FALSE(document.HasParseError()) << json;
  valijson::Validator validator;
  // With no result object given, only yes or no comes back, not the broken rule; the callers
  // therefore print the JSON they checked.
  return validator.validate(schema, valijson::adapters::RapidJsonAdapter(document), nullptr);
}

TEST_F(PageServerTest, TheApiAnswersFollowTheirSchemas) {
  // The rows run in order against one world, so a change made by one is seen by those after it.
  // Bolt starts IN_WORK, from where its policy allows FROZEN, so that row gets 200. NOWHERE is in
  // no policy, so it gets 409 from whatever state, and a body that is not JSON gets 400.
  struct Case {
    const char* method;
    std::string path;
    const char* body;
    int status;
    const char* schema;
  } cases[] = {
      {"GET", "/resources/lifecycle/Bolt", "", 200, "lifecycle-object.schema.json"},
      {"POST", "/resources/lifecycle/Bolt/maturity", R"({"target": "FROZEN"})", 200, "lifecycle-changed.schema.json"},
      {"POST", "/resources/lifecycle/Bolt/evolution", "", 201, "lifecycle-changed.schema.json"},
      {"POST", "/resources/lifecycle/Bolt/maturity", R"({"target": "NOWHERE"})", 409, "lifecycle-error.schema.json"},
      {"POST", "/resources/lifecycle/Bolt/maturity", "no json", 400, "lifecycle-error.schema.json"},
      {"GET", "/resources/lifecycle/Nobody", "", 404, "lifecycle-error.schema.json"},
  };
  for (const Case& c : cases) {
    const ZelWebResponse response = Ask(c.method, c.path, c.body);
    EXPECT_EQ(response.status, c.status) << c.path;
    EXPECT_TRUE(Follows(c.schema, response.body)) << response.body;
  }
  // This schema describes what a page sends, not an answer, so it is tried on texts written here,
  // one good and one whose target is a number.
  EXPECT_TRUE(Follows("lifecycle-maturity.schema.json", R"({"target": "RELEASED"})"));
  EXPECT_FALSE(Follows("lifecycle-maturity.schema.json", R"({"target": 1})"));
}

TEST_F(PageServerTest, TheRouteSchemaTakesWhatTheServerTakes) {
  // The second text uses nearly every member a route may have; headers and a text body stand in
  // the third, because one route cannot answer with both "json" and a text "body".
  const char* taken[] = {
      R"({"routes": []})",
      R"({"routes": [{"method": "POST", "path": "/resources/lifecycle/{id}/maturity", "body": {"target": "RELEASED"},
          "status": 200, "json": {"id": "{id}"}, "delayMs": 50,
          "effect": {"set": {"{id}": {"current": "RELEASED"}}, "delete": ["Nut"],
                     "create": [{"name": "Washer", "type": "Part", "attributes": {"current": "IN_WORK"}}]}}]})",
      R"({"routes": [{"path": "/files/*", "headers": {"X-Kind": "file"}, "body": "text"}]})",
  };
  for (const char* routes : taken) {
    std::string error;
    EXPECT_EQ(ZelPageServer::SetRoutes(routes, error), S_OK) << error;
    EXPECT_TRUE(Follows("page-server-routes.schema.json", routes)) << routes;
  }
  // Each text breaks one rule: an unknown member, a star before the last segment, two forms of
  // answer, a number where an effect needs text. Server and schema must both refuse it, so
  // loosening a rule in only one of them fails here.
  const char* refused[] = {
      R"({"routes": [{"path": "/a", "staus": 200}]})",
      R"({"routes": [{"path": "/a/*/b"}]})",
      R"({"routes": [{"path": "/a", "json": {}, "body": "x"}]})",
      R"({"routes": [{"path": "/a", "effect": {"set": {"Bolt": {"rank": 3}}}}]})",
  };
  for (const char* routes : refused) {
    std::string error;
    EXPECT_EQ(ZelPageServer::SetRoutes(routes, error), E_INVALIDARG) << routes;
    EXPECT_FALSE(Follows("page-server-routes.schema.json", routes)) << routes;
  }
}

}  // namespace
