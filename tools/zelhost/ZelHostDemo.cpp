// The built-in demo of zelhost.
#include "ZelHostMain.h"

const char* ZelHostDemoScenario() {
  return R"json({
  "description": "zelhost demo",
  "steps": [
    { "do": "note", "text": "the demo needs the module and the PLM world" }
  ]
})json";
}
