// End to end: a lifecycle command started from a header with objects and options opens its
// panel at once, and the panel's page is loaded from exactly this URL.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ModuleFixture.h"
#include "TestLifecycleCmd.h"
#include "ZelEnvironment.h"
#include "ZelHostControls.h"

namespace {

constexpr const char* kBase = "https://plm.example:443/space";
// The text ends in "widget=", so the widget name is appended directly; each later piece of an
// expected URL brings its own "&".
constexpr const char* kPage = "/webapps/OMDBaseLifeCycleWintop/OMDBaseLifeCycleWintop.html?widget=";
// Both identifiers hold just digits and capital letters, so escaping leaves them as they are and
// the test can join them in raw.
constexpr const char* kA = "0A0000000000000000000000000000A1";
constexpr const char* kB = "0A0000000000000000000000000000B2";
// Expected at the very end of each row's URL, after the header options, with the space of the
// domain escaped as %20.
constexpr const char* kClient = "&widgetoption_client_app_domain=TALVERON%20Native&widgetoption_client_app_name=PLMWorkbench";

// One start of the command and the URL it must give. The expected text is split in pieces so that
// a row spells out just what differs from the others.
struct UrlCase {
  const char* name;
  bool connection;  // the session's connection gives the server base
  int operation;
  const char* widget;
  std::vector<std::pair<std::string, std::string>> options;  // header options after the two objects
  std::vector<std::string> processArguments;
  std::vector<std::pair<const char*, const char*>> environment;
  std::string launch;    // what follows the widget name: launch parameters and access mode
  std::string expected;  // what follows "&widgetoption_SelectedObject1..2"
  const char* widgetInUrl = nullptr;  // the widget name as the URL carries it, when escaped
};

class CommandPanelUrl : public ModuleTest, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(CommandPanelUrl, IsExactlyTheExpectedText) {
  const UrlCase& c = GetParam();
  // Cuts the text from "connections" up to "securityContext", which keeps the remaining world
  // readable. This relies on the two members standing in that order in kModuleWorld: reversed, the
  // unsigned length to - from would wrap.
  if (!c.connection) {
    std::string world(kModuleWorld);
    const std::size_t from = world.find("\"connections\"");
    const std::size_t to = world.find("\"securityContext\"");
    world.erase(from, to - from);
    LoadWorld(world);
  }
  // Arguments and environment are set before the start, because the URL is built while the command
  // starts.
  ZelSetProcessArguments(c.processArguments);
  for (const auto& [name, value] : c.environment) ZelSetEnv(name, value);

  TestLifecycleSettings settings;
  settings.operation = c.operation;
  settings.widgetName = c.widget;
  // The two objects go in front of the row's options, and the URL keeps that order.
  std::vector<std::pair<std::string, std::string>> arguments{{"SelectedObject1", kA},
                                                             {"SelectedObject2", kB}};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  std::vector<std::string> log;
  ZelCommandHeader* header = RegisterTestLifecycleHeader("UrlHdr", settings, {}, &log, arguments);
  RunAsTask([&] { EXPECT_EQ(header->StartCommand(), S_OK); });

  const std::vector<ZelJournalEvent> urls = _Journal.OfKind("panel.url");
  // An ASSERT, since the lines below read urls[0]; it also rules out a second load of the page.
  ASSERT_EQ(urls.size(), 1u);
  EXPECT_EQ(urls[0].Text("panel"), "MaturityCmd");
  const std::string objects = std::string("&widgetoption_SelectedObject1=") + kA + "&widgetoption_SelectedObject2=" + kB;
  // For NonAsciiAsUtf8Bytes this gives base, page, "Wid%C3%A9", no launch text, both objects, then
  // "&widgetoption_v=%C3%A9%E2%82%AC" and the client options. Without widgetInUrl the plain widget
  // name is expected.
  EXPECT_EQ(urls[0].Text("url"), std::string(c.connection ? kBase : "") + kPage + (c.widgetInUrl ? c.widgetInUrl : c.widget) + c.launch + objects + c.expected);
}

// Escaping covers keys as well as values: "x&widget=Evil" stays one parameter because its "&" and
// "=" become %26 and %3D. An empty value drops the "=" too. Launch parameters stand between the
// widget name and the objects, whereas the change action and security context follow the objects.
const UrlCase kUrlCases[] = {
    {"ServerBaseFromTheConnection", true, 3, "MaturityWidget", {{"Mode", "edit"}}, {}, {}, "",
     std::string("&widgetoption_Mode=edit") + kClient},
    {"NoConnectionNoBase", false, 3, "MaturityWidget", {{"Mode", "edit"}}, {}, {}, "",
     std::string("&widgetoption_Mode=edit") + kClient},
    {"EmptyOptionValueHasNoEquals", true, 3, "W", {{"ReadOnly", ""}}, {}, {}, "",
     std::string("&widgetoption_ReadOnly") + kClient},
    {"ReservedCharactersAreEscaped", true, 3, "W", {{"v", "% / : ; @ & = \\ ? # +"}}, {}, {}, "",
     std::string("&widgetoption_v=%25%20%2F%20%3A%20%3B%20%40%20%26%20%3D%20%5C%20%3F%20%23%20%2B") + kClient},
    {"NonAsciiAsUtf8Bytes", true, 3, "Wid\xC3\xA9", {{"v", "\xC3\xA9\xE2\x82\xAC"}}, {}, {}, "",
     std::string("&widgetoption_v=%C3%A9%E2%82%AC") + kClient, "Wid%C3%A9"},
    {"AKeyCannotInjectParameters", true, 3, "W", {{"x&widget=Evil", "1"}}, {}, {}, "",
     std::string("&widgetoption_x%26widget%3DEvil=1") + kClient},
    {"ChangeActionAndSecurityContext", true, 10, "W", {}, {}, {}, "",
     std::string("&widgetoption_ChangeActionId=0C0000000000000000000000000000A1"
                 "&widgetoption_SecurityContext=Designer.Company.Standard") + kClient},
    {"LaunchParametersAndAccessVariables", true, 3, "W", {},
     {"host", "-Url", "https://a.b:8080/x"},
     {{"Quorin_Ownership_ManageAccess", ""}, {"Quorin_Ownership_ManageAccess_FULL", ""}},
     "&serverurl=https%3A%2F%2Fa.b%3A8080%2Fx&LAEnvVar=LAManageAccess", kClient},
};

INSTANTIATE_TEST_SUITE_P(Command, CommandPanelUrl, ::testing::ValuesIn(kUrlCases),
                         [](const ::testing::TestParamInfo<UrlCase>& row) { return row.param.name; });

}  // namespace
