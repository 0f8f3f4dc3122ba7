// The stand-in's web component services (ZelCAfrComponentServices.h): description files read
// into components, the registry of components by name, and their deletion.
#include "ZelCAfrComponentServices.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "ZelBoxing.h"
#include "ZelCAfrComponentImpl.h"
#include "ZelHostObservation.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelPlatformReset.h"

namespace {

// The registry that the functions here share. An entry in components lasts until a deletion by
// name or a reset takes it out; descriptions and folders only feed the creation of new components.
struct ServicesState {
  std::map<ZelString, ZelVar<ZelCAfrComponentImpl>> components;
  std::map<ZelString, std::string> descriptions;
  std::vector<std::string> folders;
};

// Built on first use and never freed, so the reset hook's captured pointer stays valid. The hook
// is registered once, inside the initializer, and empties the state rather than replacing it.
ServicesState& State() {
  static ServicesState* state = [] {
    auto* s = new ServicesState();
    ZelRegisterReset([s] {
      // The map is swapped into a local one before anything is deleted, so the loop walks a map
      // that no callback can reach: whatever Delete does to the registry cannot invalidate the
      // iteration.
      std::map<ZelString, ZelVar<ZelCAfrComponentImpl>> components;
      components.swap(s->components);
      for (auto& [name, component] : components) component->Delete();
      components.clear();
      s->descriptions.clear();
      s->folders.clear();
    });
    return s;
  }();
  return *state;
}

// Empty until an observer is set, which is why the deletion tests it before the call.
ZelComponentDeletionObserver& DeletionObserverOf() {
  static ZelComponentDeletionObserver observer;
  return observer;
}

// ---- the description format: a small, strict XML reader ----

struct XmlNode {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::vector<XmlNode> children;

  // Gives null for an absent attribute, which callers tell apart from an empty value. With a
  // repeated key the first one counts. The pointer goes into this node and is good only while its
  // attributes stay unchanged.
  const std::string* Attribute(const char* key) const {
    for (const auto& [k, v] : attributes)
      if (k == key) return &v;
    return nullptr;
  }
};

// A recursive descent reader with a single cursor, _At, which each method moves past what it has
// accepted. It keeps only a view, so the text must outlive the reader, and as the cursor is never
// rewound, one reader serves one Read.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : _Text(text) {}

  // Expects an empty root, since attributes and children are appended to it. After a failure the
  // root may be partly filled and should not be used.
  bool Read(XmlNode& root, std::string& error) {
    SkipMisc();
    if (!Element(root, 0)) {
      error = _Error.empty() ? "malformed description" : _Error;
      return false;
    }
    SkipMisc();
    // Just one root element is accepted: with "<a/><b/>" the cursor stops at offset 4 of 8 and the
    // text is refused.
    if (_At != _Text.size()) {
      error = "text after the component element";
      return false;
    }
    return true;
  }

 private:
  // Only the first failure is kept, so the innermost cause survives while the callers unwind. It
  // returns false so that a caller can report and leave in one statement.
  bool Fail(const char* what) {
    if (_Error.empty()) _Error = std::string(what) + " at offset " + std::to_string(_At);
    return false;
  }
  void SkipSpace() {
    while (_At < _Text.size() && std::isspace(static_cast<unsigned char>(_Text[_At]))) ++_At;
  }
  // Whitespace, comments and processing instructions between elements.
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      // Near the end of the text substr gives a shorter view, which simply fails to match. It
      // would throw only for a cursor beyond the end, so every step of _At must stay within the
      // size.
      if (_Text.substr(_At, 4) == "<!--") {
        const std::size_t end = _Text.find("-->", _At + 4);
        // An unclosed comment takes the rest of the text; inside an element the reader then fails,
        // because the end tag is never found.
        _At = end == std::string::npos ? _Text.size() : end + 3;
      } else if (_Text.substr(_At, 2) == "<?") {
        const std::size_t end = _Text.find("?>", _At + 2);
        _At = end == std::string::npos ? _Text.size() : end + 2;
      } else {
        return;
      }
    }
  }
  bool Name(std::string& name) {
    const std::size_t start = _At;
    while (_At < _Text.size()) {
      const unsigned char c = static_cast<unsigned char>(_Text[_At]);
      if (!std::isalnum(c) && c != '_' && c != '-' && c != ':' && c != '.') break;
      ++_At;
    }
    name = std::string(_Text.substr(start, _At - start));
    return !name.empty() || Fail("a name expected");
  }
  // Appends to value, so the caller passes an empty string. Either quote may open the value, and
  // the other kind may then stand inside it unescaped.
  bool Value(std::string& value) {
    if (_At >= _Text.size() || (_Text[_At] != '"' && _Text[_At] != '\'')) return Fail("a quoted value expected");
    const char quote = _Text[_At++];
    const std::size_t end = _Text.find(quote, _At);
    if (end == std::string::npos) return Fail("an unterminated value");
    const std::string_view raw = _Text.substr(_At, end - _At);
    // The cursor moves past the closing quote before the content is checked, so an error in the
    // content is reported with the offset just after the value.
    _At = end + 1;
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    for (std::size_t i = 0; i < raw.size();) {
      if (raw[i] == '<') return Fail("'<' in a value");
      bool done = false;
      if (raw[i] == '&') {
        // Each entity is decoded once and its result is not read again: "&amp;lt;" gives '&',
        // skips five characters and copies "lt;", which makes "&lt;" and not '<'. Numeric
        // references such as "&#65;" match nothing here and are refused.
        for (const auto& [entity, c] : kEntities) {
          if (raw.substr(i, entity.size()) == entity) {
            value += c;
            i += entity.size();
            done = true;
            break;
          }
        }
        if (!done) return Fail("an unknown entity");
      }
      if (!done) value += raw[i++];
    }
    return true;
  }
  bool Element(XmlNode& node, int depth) {
    // The root has depth 0, so 17 levels are accepted and the next is refused. This bounds the
    // recursion whatever the text holds.
    if (depth > 16) return Fail("elements nested too deeply");
    if (_At >= _Text.size() || _Text[_At] != '<') return Fail("an element expected");
    ++_At;
    if (!Name(node.name)) return false;
    for (;;) {
      SkipSpace();
      if (_Text.substr(_At, 2) == "/>") {
        _At += 2;
        return true;
      }
      if (_At < _Text.size() && _Text[_At] == '>') {
        ++_At;
        break;
      }
      std::string key, value;
      if (!Name(key)) return false;
      SkipSpace();
      if (_At >= _Text.size() || _Text[_At] != '=') return Fail("'=' expected");
      ++_At;
      SkipSpace();
      if (!Value(value)) return false;
      node.attributes.emplace_back(std::move(key), std::move(value));
    }
    for (;;) {
      SkipMisc();
      // The end tag has to be tested before a child element, because both begin with '<'.
      if (_Text.substr(_At, 2) == "</") {
        _At += 2;
        std::string closing;
        if (!Name(closing)) return false;
        if (closing != node.name) return Fail("a mismatched end tag");
        SkipSpace();
        if (_At >= _Text.size() || _Text[_At] != '>') return Fail("'>' expected");
        ++_At;
        return true;
      }
      // Character data is refused, so everything a description says is in its element names and
      // attributes. Running out of text before the end tag ends here too.
      if (_At >= _Text.size() || _Text[_At] != '<') return Fail("text is not allowed here");
      // The child is read in place. The reference from back() stays good during the recursion,
      // which adds only to the child's own list and not to this one.
      node.children.emplace_back();
      if (!Element(node.children.back(), depth + 1)) return false;
    }
  }

  std::string_view _Text;
  std::size_t _At = 0;
  std::string _Error;
};

// Replaces every placeholder in one pass over value. The search goes on behind the placeholder in
// the source, not in the output, so a panel name that itself contains the placeholder is not
// expanded again. "a$(PanelName)b" with panel "X" is found at 1, continues at 13 and gives "aXb".
std::string Substitute(const std::string& value, const std::string& panelName) {
  static const std::string kPlaceholder = "$(PanelName)";
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t found = value.find(kPlaceholder, at);
    if (found == std::string::npos) break;
    out.append(value, at, found - at);
    out += panelName;
    at = found + kPlaceholder.size();
  }
  out.append(value, at, std::string::npos);
  return out;
}

// A registered text wins over a file of the same name. When nothing is found, text is left as it
// was.
bool FindDescription(const ZelString& fileName, std::string& text) {
  ServicesState& state = State();
  auto registered = state.descriptions.find(fileName);
  if (registered != state.descriptions.end()) {
    text = registered->second;
    return true;
  }
  // A resource name, never a path: it is looked up only inside the resource folders.
  const std::string& name = fileName.Str();
  if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
      name == "." || name == "..")
    return false;
  // Folders are tried from the last added to the first, and the installation's own folder comes
  // last: after adding A and then B the order is B, A, installed. A later folder can thus override
  // a single file.
  std::vector<std::string> folders(state.folders.rbegin(), state.folders.rend());
  const std::string& installed = ZelGetHostInstallation().resourceFolder;
  if (!installed.empty()) folders.push_back(installed);
  for (const std::string& folder : folders) {
    std::ifstream in(folder + "/" + name, std::ios::binary);
    if (!in) continue;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    text = buffer.str();
    return true;
  }
  return false;
}

// Callers of the service get only E_FAIL, so the journal entry is where the reason can be read.
void ReportFailure(const ZelString& componentName, const std::string& error) {
  ZelHostJournal::Report({"panel.error", {{"panel", componentName.Str()}, {"error", error}}});
}

// Turns the parsed tree into a component with its elements and properties. The first thing it does
// not know ends the work with an error text, so a misspelt element or type is reported rather than
// skipped.
HRESULT Build(const XmlNode& root, const ZelUnicodeString& panelName, const ZelString& componentName,
              ZelVar<ZelCAfrComponentImpl>& out, std::string& error) {
  if (root.name != "Component") {
    error = "the description's root is not a Component";
    return E_FAIL;
  }
  const std::string panel = panelName.Str();
  const std::string* title = root.Attribute("title");
  const std::string* window = root.Attribute("window");
  // A missing title becomes an empty one, and only the exact text "true" asks for a window.
  ZelVar<ZelCAfrComponentImpl> component = ZelNew<ZelCAfrComponentImpl>(
      componentName, panelName, ZelUnicodeString(title ? Substitute(*title, panel) : std::string()),
      window && *window == "true");
  for (const XmlNode& elementNode : root.children) {
    if (elementNode.name != "Element") {
      error = "unknown description element " + elementNode.name;
      return E_FAIL;
    }
    const std::string* name = elementNode.Attribute("name");
    const std::string* type = elementNode.Attribute("type");
    if (!name) {
      error = "an Element without name";
      return E_FAIL;
    }
    std::vector<ZelVar<ZelCAfrProperty>> properties;
    for (const XmlNode& propertyNode : elementNode.children) {
      const std::string* propertyName = propertyNode.Attribute("name");
      const std::string* propertyType = propertyNode.Attribute("type");
      const std::string* value = propertyNode.Attribute("value");
      if (propertyNode.name != "Property" || !propertyName) {
        error = "a malformed Property of " + *name;
        return E_FAIL;
      }
      // A property without a type is text. Only "int" and "text" are accepted when one is given.
      const bool isInt = propertyType && *propertyType == "int";
      if (propertyType && !isInt && *propertyType != "text") {
        error = "unknown property type " + *propertyType;
        return E_FAIL;
      }
      // Stays null when there is no value attribute, which keeps a property without a value
      // distinct from one with an empty text.
      ZelBaseUnknown_var boxed;
      if (value) {
        const std::string v = Substitute(*value, panel);
        if (isInt) {
          char* end = nullptr;
          const long number = std::strtol(v.c_str(), &end, 10);
          // The end check refuses trailing characters, as in "12x". Empty text needs its own test,
          // because strtol then leaves end at the terminating zero and the end check would pass.
          // With a 64-bit long, 3000000000 parses but is above INT_MAX and is refused.
          if (v.empty() || *end != '\0' || number < INT_MIN || number > INT_MAX) {
            error = "property " + *propertyName + " has no integer value";
            return E_FAIL;
          }
          boxed = ZelBoxingOfint::Box(static_cast<int>(number));
        } else {
          boxed = ZelBoxingOfZelUnicodeString::Box(ZelUnicodeString(v));
        }
      }
      properties.push_back(ZelNew<ZelCAfrProperty>(ZelString(Substitute(*propertyName, panel)),
                                                   isInt ? ZelCAfrProperty::Type::Int : ZelCAfrProperty::Type::Text,
                                                   boxed));
    }
    const ZelString elementName(Substitute(*name, panel));
    // An element without a type is a plain one.
    if (!type || *type == "Element") {
      ZelVar<ZelCAfrElement> element = ZelNew<ZelCAfrElement>(elementName, component.Get());
      for (auto& property : properties) element->AddProperty(std::move(property));
      // The component gets the same object twice, as the public interface and as hooks. The hooks
      // pointer is raw and owns nothing.
      ZelCAfrElementHooks* hooks = element.Get();
      component->AddElement(ZelICAfrComponentElement_var(element.Get()), hooks);
    } else if (*type == "UrlViewer") {
      ZelCAfrElementHooks* hooks = nullptr;
      ZelICAfrComponentElement_var viewer =
          ZelCAfrNewUrlViewer(elementName, component.Get(), std::move(properties), &hooks);
      component->AddElement(std::move(viewer), hooks);
    } else {
      error = "unknown element type " + *type;
      return E_FAIL;
    }
  }
  out = std::move(component);
  return S_OK;
}

}  // namespace

// Returns the component already registered under the name, or creates one. On a hit the
// description file and the panel name are not looked at, so a changed description takes effect
// only after the old component is deleted.
HRESULT ZelCAfrComponentServices::ZelCAfrInstantiateComponent(const ZelString& descriptionFile,
                                                              const ZelUnicodeString& panelName,
                                                              const ZelString& componentName,
                                                              ZelICAfrComponent** component) {
  if (!component) return E_INVALIDARG;
  *component = nullptr;
  if (componentName.IsEmpty()) return E_INVALIDARG;
  ServicesState& state = State();
  auto existing = state.components.find(componentName);
  if (existing != state.components.end()) {
    // Held in a local variable so that the calls below do not depend on the map entry, which could
    // go meanwhile.
    ZelVar<ZelCAfrComponentImpl> found = existing->second;
    found->SetCommandName(ZelRunningCommandName());
    found->Reload();
    *component = ZelICAfrComponent_var(found.Get()).Detach();
    return S_OK;
  }
  std::string text, error;
  if (!FindDescription(descriptionFile, text)) {
    ReportFailure(componentName, "no component description " + descriptionFile.Str());
    return E_FAIL;
  }
  XmlNode root;
  ZelVar<ZelCAfrComponentImpl> made;
  // Build runs only on a tree that was read completely; whichever of the two fails leaves its
  // reason in error.
  if (!XmlReader(text).Read(root, error) || FAILED(Build(root, panelName, componentName, made, error))) {
    ReportFailure(componentName, descriptionFile.Str() + ": " + error);
    if (made) made->Delete();
    return E_FAIL;
  }
  // Set before the component enters the registry, so a lookup by name finds it with its command
  // name already in place.
  made->SetCommandName(ZelRunningCommandName());
  state.components[componentName] = made;
  ZelHostJournal::Report({"panel.create", {{"panel", componentName.Str()}, {"description", descriptionFile.Str()}}});
  *component = ZelICAfrComponent_var(made.Get()).Detach();
  return S_OK;
}

// The result is set to null before the lookup, so a failed call never leaves the caller with an
// old pointer.
HRESULT ZelCAfrComponentServices::ZelCAfrGetComponent(const ZelString& name, ZelICAfrComponent** component) {
  if (!component) return E_INVALIDARG;
  *component = nullptr;
  ServicesState& state = State();
  auto found = state.components.find(name);
  if (found == state.components.end()) return E_FAIL;
  *component = ZelICAfrComponent_var(found->second.Get()).Detach();
  return S_OK;
}

namespace {

// A panel about to close first hears what its page said: the texts waiting for the host are
// delivered while the component, its controller and what the controller holds are there.
void DeliverHeldTexts(const ZelString& name) {
  ServicesState& state = State();
  auto found = state.components.find(name);
  if (found == state.components.end()) return;
  // This reference keeps the component alive while its texts are handled, even if a handler
  // deletes it by name.
  ZelVar<ZelCAfrComponentImpl> component = found->second;
  component->DeliverHeld();
}

}  // namespace

HRESULT ZelCAfrComponentServices::ZelCAfrDeleteComponent(const ZelString& name) {
  DeliverHeldTexts(name);
  // Delivering may have deleted the component, or put another one under the name.
  ServicesState& state = State();
  auto found = state.components.find(name);
  // Every deletion by name is journaled, also one that finds nothing (the component went before).
  ZelHostJournal::Report({"panel.remove", {{"panel", name.Str()}, {"found", found != state.components.end()}}});
  if (found == state.components.end()) return E_FAIL;
  ZelVar<ZelCAfrComponentImpl> component = std::move(found->second);
  // The entry goes before the observer and Delete run. Code they call finds the name free: a
  // nested deletion by the same name gets E_FAIL instead of deleting twice.
  state.components.erase(found);
  // The observer is copied first, so it may set another observer while it runs. It sees the
  // component before Delete.
  if (const ZelComponentDeletionObserver observer = DeletionObserverOf()) observer(name, *component);
  component->Delete();
  ZelHostJournal::Report({"panel.delete", {{"panel", name.Str()}}});
  return S_OK;
}

// S_OK says that the panel was found and the event raised; it tells nothing about what a handler
// did with it.
HRESULT ZelRaisePanelEvent(const ZelString& componentName, const ZelString& eventId, ZelListValZelBaseUnknown_var items) {
  ServicesState& state = State();
  auto found = state.components.find(componentName);
  if (found == state.components.end()) return E_FAIL;
  ZelVar<ZelCAfrComponentImpl> component = found->second;
  component->RaiseEvent(eventId, ZelString(), std::move(items));
  return S_OK;
}

// Raises the closing event and leaves the registry alone; removing the component is up to whoever
// handles the event. The name is looked up again after the delivery, since a handler may already
// have deleted the panel.
HRESULT ZelUserClosesPanel(const ZelString& name) {
  DeliverHeldTexts(name);
  ServicesState& state = State();
  auto found = state.components.find(name);
  if (found == state.components.end()) return E_FAIL;
  ZelVar<ZelCAfrComponentImpl> component = found->second;
  component->RaiseEvent(ZelString("PanelClosed"), ZelString(), ZelListValZelBaseUnknown_var());
  return S_OK;
}

// Replaces the observer set before; an empty one turns the notification off.
void ZelSetComponentDeletionObserver(ZelComponentDeletionObserver observer) {
  DeletionObserverOf() = std::move(observer);
}

// Registering the same name again replaces the text, for components created from then on.
void ZelRegisterComponentDescription(const ZelString& fileName, const std::string& text) {
  State().descriptions[fileName] = text;
}

void ZelAddResourceFolder(const std::string& folder) { State().folders.push_back(folder); }

// A copy in the map's key order, not in order of creation; later changes to the registry do not
// show in it.
ZelListValZelString ZelGetComponentNames() {
  ZelListValZelString names;
  for (const auto& [name, component] : State().components) names.Append(name);
  return names;
}
