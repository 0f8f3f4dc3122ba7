// The stand-in's command headers (ZelCommandHeader.h): the registry of headers by identifier,
// their arguments, and starting and stopping their commands (journaled).
#include "ZelCommandHeader.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "ZelBoxing.h"
#include "ZelHostJournal.h"
#include "ZelPLMSessionRefresh.h"
#include "ZelPlatformReset.h"

// Keeps the registry of command headers and of the factories that make their commands, and starts
// and stops those commands with a journal entry for each attempt. StartCommand copies the header's
// arguments, finds the factory by module and class name, and marks the header as starting while
// the command is constructed and begun. Code running in that time reaches its header and arguments
// through ZelAfrGetStartingHeader and ZelAfrGetArguments, as the recording command does. All of
// this shares one HeaderWorld, which the platform reset empties.
ZEL_DEFINE_CLASS(ZelCommandHeader, ZelEventSubscriber, "ZelFramework")
ZEL_DEFINE_CLASS(ZelRecordingCommand, ZelCommand, "ZelFramework")

namespace {

// The list owns the headers and byId only points at them, so the two must be filled and cleared
// together.
struct HeaderWorld {
  std::vector<ZelVar<ZelCommandHeader>> headers;  // in registration order
  // Identifier -> header: menus look their headers up by identifier, entry by entry.
  std::unordered_map<ZelString, ZelCommandHeader*> byId;
  // Keyed by module and class name together, so two modules can each have a class of the same
  // name.
  std::map<std::pair<std::string, std::string>, ZelCommandClassRegistry::Factory> classes;
  // The headers whose command is being constructed or begun, innermost last.
  std::vector<ZelVar<ZelCommandHeader>> starting;
  // Grows with each recorded start until the reset clears it.
  std::vector<ZelRecordingCommand::Start> recorded;
};

// Never destroyed: headers may be released by other statics' destructors.
HeaderWorld& World() {
  static HeaderWorld* world = new HeaderWorld;
  return *world;
}

// The variable exists only so that its initialiser registers the reset while statics are being set
// up.
const bool g_ResetRegistered = [] {
  ZelRegisterReset([] {
    HeaderWorld& world = World();
    // Taken out first: releasing a header may release commands whose destructors look here.
    auto headers = std::move(world.headers);
    // Declared after the headers but emptied later: the explicit clear at the end releases the
    // headers while the factories are still alive.
    auto classes = std::move(world.classes);
    world.headers.clear();
    world.byId.clear();
    world.classes.clear();
    world.starting.clear();
    world.recorded.clear();
    // By now the world is empty, so a destructor that looks up a header or a class finds nothing
    // instead of a half-cleared table.
    headers.clear();
  });
  return true;
}();

std::pair<std::string, std::string> ClassKey(const ZelString& module, const ZelString& name) {
  return {module.c_str(), name.c_str()};
}

// Tries each boxing in turn and takes the first that unboxes; a list of "a" and "b" becomes "a,b".
// A null handle and an empty text both give an empty string, which is why DescribeType reports
// them differently.
std::string DescribeValue(ZelBaseUnknown* value) {
  if (!value) return {};
  ZelUnicodeString text;
  if (SUCCEEDED(ZelBoxingOfZelUnicodeString::Unbox(value, text))) return text.ConvertToChar();
  int number = 0;
  if (SUCCEEDED(ZelBoxingOfint::Unbox(value, number))) return std::to_string(number);
  ZelListValZelUnicodeString texts;
  if (SUCCEEDED(ZelBoxingOfZelListOfZelUnicodeString::Unbox(value, texts))) {
    std::string joined;
    // Platform lists count from 1.
    for (int i = 1; i <= texts.Size(); ++i) {
      if (i > 1) joined += ",";
      joined += texts[i].ConvertToChar();
    }
    return joined;
  }
  return std::string("<") + value->IsA() + ">";
}

// The type of an argument's value, as the journal names it: "text", "integer", "texts",
// "null" (a null handle) or the class of another value.
std::string DescribeType(ZelBaseUnknown* value) {
  if (!value) return "null";
  ZelUnicodeString text;
  // Empty text gets a name of its own, since its description in the journal looks the same as that
  // of a null value.
  if (SUCCEEDED(ZelBoxingOfZelUnicodeString::Unbox(value, text))) return text.IsEmpty() ? "empty text" : "text";
  int number = 0;
  if (SUCCEEDED(ZelBoxingOfint::Unbox(value, number))) return "integer";
  ZelListValZelUnicodeString texts;
  if (SUCCEEDED(ZelBoxingOfZelListOfZelUnicodeString::Unbox(value, texts))) return "texts";
  return value->IsA();
}

// Turns a mode constant into its slot in a header's _Availability. A new mode needs a case here
// and room in that array; -1 marks a mode that has no slot.
int ModeIndex(int mode) {
  switch (mode) {
    case ZelCmdNormal: return 0;
    case ZelCmdCommandSet: return 1;
    case ZelCmdEditability: return 2;
    case ZelCmdSmallScale: return 3;
    case ZelCmdLargeScale: return 4;
    default: return -1;
  }
}

// Makes the header the starting one for the duration of a scope.
class StartingScope {
 public:
  // The stack holds a reference, so the header stays alive while its command starts.
  explicit StartingScope(ZelCommandHeader* header) { World().starting.emplace_back(header); }
  // Pops the last entry whatever it is, so scopes must end in the reverse of the order they began.
  // Being a destructor, it also covers the early return when a factory gives no command.
  ~StartingScope() { World().starting.pop_back(); }
  // A copy would pop the stack a second time.
  StartingScope(const StartingScope&) = delete;
  StartingScope& operator=(const StartingScope&) = delete;
};

}  // namespace

// Iterators

const ZelAfrCommandHeaderArgsIterator::Argument* ZelAfrCommandHeaderArgsIterator::Current() const {
  // Null before First, after the last argument and for an empty set; the getters below turn that
  // into empty results.
  if (!_Started || _Position >= _Arguments.size()) return nullptr;
  return &_Arguments[_Position];
}

HRESULT ZelAfrCommandHeaderArgsIterator::First() {
  _Started = true;
  _Position = 0;
  return _Arguments.empty() ? E_FAIL : S_OK;
}

// On a fresh iterator this acts as First, so a loop that only calls Next still sees the first
// argument. At the end the position stays equal to the size, and further calls keep returning
// E_FAIL.
HRESULT ZelAfrCommandHeaderArgsIterator::Next() {
  if (!_Started) return First();
  if (_Position < _Arguments.size()) ++_Position;
  return _Position < _Arguments.size() ? S_OK : E_FAIL;
}

ZelString ZelAfrCommandHeaderArgsIterator::GetID() const {
  const Argument* current = Current();
  return current ? current->id : ZelString();
}

ZelBaseUnknown_var ZelAfrCommandHeaderArgsIterator::GetValue() const {
  const Argument* current = Current();
  return current ? current->value : ZelBaseUnknown_var();
}

// Outside the arguments this returns 0, which may also be a stored mode; rely on the result of
// First or Next to know whether there is a current argument.
int ZelAfrCommandHeaderArgsIterator::GetMode() const {
  const Argument* current = Current();
  return current ? current->mode : 0;
}

// Argument sets

HRESULT ZelAfrCommandHeaderArgs::Set(const ZelString& id, ZelBaseUnknown_var value, int mode) {
  if (id.GetLengthInChar() == 0) return E_INVALIDARG;
  // The index entry is made with the slot the argument is about to take: with two arguments held,
  // a new id maps to 2 and is then appended at position 2. An id already present keeps its slot,
  // so replacing a value doesn't change the order.
  const auto [slot, added] = _Index.try_emplace(id, _Arguments.size());
  if (!added) {
    ZelAfrCommandHeaderArgsIterator::Argument& argument = _Arguments[slot->second];
    argument.value = std::move(value);
    argument.mode = mode;
    return S_OK;
  }
  _Arguments.push_back({id, std::move(value), mode});
  return S_OK;
}

HRESULT ZelAfrCommandHeaderArgs::RemoveAll() {
  // Moved out first: releasing a value may run code that looks at the set.
  auto old = std::move(_Arguments);
  // The index and the list are both empty before the old values are released at the end of the
  // function.
  _Arguments.clear();
  _Index.clear();
  return S_OK;
}

// The pointer is into the vector, so adding an argument or calling RemoveAll invalidates it.
const ZelAfrCommandHeaderArgsIterator::Argument* ZelAfrCommandHeaderArgs::Find(const ZelString& id) const {
  const auto slot = _Index.find(id);
  return slot == _Index.end() ? nullptr : &_Arguments[slot->second];
}

// Null means either that the id is absent or that a null value was stored; Contains tells the two
// apart.
ZelBaseUnknown_var ZelAfrCommandHeaderArgs::GetValue(const ZelString& id) const {
  const auto* argument = Find(id);
  return argument ? argument->value : ZelBaseUnknown_var();
}

bool ZelAfrCommandHeaderArgs::Contains(const ZelString& id) const { return Find(id) != nullptr; }

ZelAfrCommandHeaderArgsIterator_var ZelAfrCommandHeaderArgs::CreateIterator() const {
  return ZelNew<ZelAfrCommandHeaderArgsIterator>(_Arguments);
}

// One "id=value" text per argument, in the order the ids were first set.
std::vector<std::string> ZelAfrCommandHeaderArgs::Describe() const {
  std::vector<std::string> texts;
  for (const auto& argument : _Arguments)
    texts.push_back(std::string(argument.id.c_str()) + "=" + DescribeValue(argument.value));
  return texts;
}

// Same order as Describe, so entries at the same index belong to the same argument.
std::vector<std::string> ZelAfrCommandHeaderArgs::DescribeTypes() const {
  std::vector<std::string> texts;
  for (const auto& argument : _Arguments)
    texts.push_back(std::string(argument.id.c_str()) + "=" + DescribeType(argument.value));
  return texts;
}

// During a start this is the starting header's own set, so a change made through it stays with the
// header. At other times the caller gets a new empty set, not null.
ZelAfrCommandHeaderArgs_var ZelAfrGetArguments() {
  const auto& starting = World().starting;
  if (!starting.empty() && starting.back()->GetArgs())
    return ZelAfrCommandHeaderArgs_var(starting.back()->GetArgs());
  return ZelNew<ZelAfrCommandHeaderArgs>();
}

// When one command starts another, this is the inner header until its start returns, and then the
// outer one again.
ZelCommandHeader* ZelAfrGetStartingHeader() {
  const auto& starting = World().starting;
  return starting.empty() ? nullptr : starting.back().Get();
}

// Headers

ZelCommandHeader::ZelCommandHeader(const ZelString& id, const ZelString& moduleName,
                                   const ZelString& className, int state)
    : _ID(id),
      _ModuleName(moduleName),
      _ClassName(className),
      _Args(ZelNew<ZelAfrCommandHeaderArgs>()),
      _Available(state != 0),
      _IconName(ZelString("I_") += id) {}

ZelCommandHeader::~ZelCommandHeader() = default;

// The second parameter is ignored. The pointer is not owning and lasts until the reset, unless the
// caller takes a reference of its own.
ZelCommandHeader* ZelCommandHeader::GetHeaderFromList(const ZelString& id, int) {
  const auto& byId = World().byId;
  const auto found = byId.find(id);
  return found == byId.end() ? nullptr : found->second;
}

ZelCommandHeader* ZelCommandHeader::Register(const ZelString& id, const ZelString& moduleName,
                                             const ZelString& className, int state) {
  if (id.GetLengthInChar() == 0) return nullptr;
  // The first registration of an id wins; the module, class and state of a later one are dropped.
  if (ZelCommandHeader* existing = GetHeaderFromList(id)) return existing;
  HeaderWorld& world = World();
  world.headers.push_back(ZelNew<ZelCommandHeader>(id, moduleName, className, state));
  ZelCommandHeader* header = world.headers.back().Get();
  // Growing the list moves the handles but not the headers they refer to, so this pointer stays
  // valid.
  world.byId.emplace(id, header);
  return header;
}

std::vector<ZelCommandHeader*> ZelCommandHeader::GetAllHeaders() {
  std::vector<ZelCommandHeader*> all;
  for (const auto& header : World().headers) all.push_back(header.Get());
  return all;
}

// Asks the command itself, so a command that has ended counts as not running even while _Running
// still refers to it.
ZelCommand* ZelCommandHeader::GetRunningCommand() const {
  ZelCommand_var running = _Running.Get();
  return running && running->IsRunning() ? running.Get() : nullptr;
}

HRESULT ZelCommandHeader::StartCommand() {
  // The command may cause the header to be released while it starts; this keeps it alive until the
  // return.
  ZelVar<ZelCommandHeader> hold(this);
  // A header has one running command at a time. The journal therefore shows the earlier command's
  // stop before the new start.
  if (GetRunningCommand()) StopCommand();
  // The arguments as they are now: the command may change the set while it starts.
  ZelAfrCommandHeaderArgs_var args = ZelNew<ZelAfrCommandHeaderArgs>(*_Args);
  // Held as a copy, so registering or removing the class during the start cannot destroy the
  // factory in use.
  const ZelCommandClassRegistry::Factory factory =
      ZelCommandClassRegistry::Find(_ModuleName, _ClassName);
  // Reported before the factory runs, so that whatever the command journals comes after its start.
  // "started" says only that a factory was found.
  ZelHostJournal::Report({"command.start",
                          {{"header", std::string(_ID.c_str())},
                           {"arguments", args->Describe()},
                           {"class", std::string(_ClassName.c_str())},
                           {"started", static_cast<bool>(factory)},
                           {"types", args->DescribeTypes()}}});
  // The host's own refresh command (its header "PLMRefresh", or its class wherever a header
  // names it) reloads the session's objects from the server, whatever command stands for it
  // here: a scenario declares that header as one that only notes its starts.
  if (_ID == ZelString("PLMRefresh") || _ClassName == ZelString("ZelAuthCmdRefresh")) ZelPLMRefreshSessionFromServer();
  // Comes after the report and the refresh, so both happen even for a header whose class has no
  // factory.
  if (!factory) return E_FAIL;
  // Counts starts for which a factory was found, including those where it then returns no command.
  ++_StartCount;
  // Opened before the factory is called, because constructors already ask for the starting header
  // and its arguments.
  StartingScope scope(this);
  ZelCommand_var command = factory();
  if (!command) return E_FAIL;
  // Set before Start, so code called from BeginCommand can already find the command through this
  // header.
  _Running = command.Get();
  // The local handle keeps the command alive until this function returns, even if it ends itself
  // in BeginCommand. The result of Start is not passed on.
  command->Start();
  return S_OK;
}

// An attempt with nothing running is journaled too, with "stopped" false, and returns S_FALSE.
HRESULT ZelCommandHeader::StopCommand() {
  // Holds the command across Cancel, which may give up the host's reference to it.
  ZelCommand_var running(GetRunningCommand());
  ZelHostJournal::Report(
      {"command.stop", {{"header", std::string(_ID.c_str())}, {"stopped", static_cast<bool>(running)}}});
  if (!running) return S_FALSE;
  running->Cancel();
  _Running = nullptr;
  return S_OK;
}

int ZelCommandHeader::GetAvailability(int mode) const {
  const int index = ModeIndex(mode);
  return index < 0 ? 0 : _Availability[index];
}

// An unknown mode is ignored, and GetAvailability returns 0 for it.
void ZelCommandHeader::SetAvailability(int mode, int state) {
  const int index = ModeIndex(mode);
  if (index >= 0) _Availability[index] = state;
}

// Only index 0 has an icon; other indexes give an empty name and still S_OK.
HRESULT ZelCommandHeader::GetIconName(ZelString& name, int index) const {
  name = index == 0 ? _IconName : ZelString();
  return S_OK;
}

ZelCommandHeader* CreateCmdHdrArgs(const ZelString& id, const ZelString& moduleName,
                                   const ZelString& className, const ZelAfrCommandHeaderArgs* args,
                                   const ZelString& helpText, const ZelString& resourceFramework,
                                   int state) {
  if (id.GetLengthInChar() == 0) return nullptr;
  // An existing header is returned as it is: its title, resource framework and arguments are not
  // updated from this call.
  if (ZelCommandHeader* existing = ZelCommandHeader::GetHeaderFromList(id)) return existing;
  ZelCommandHeader* header = ZelCommandHeader::Register(id, moduleName, className, state);
  header->SetResourceFramework(resourceFramework);
  header->SetTitle(ZelUnicodeString(helpText.c_str()));
  if (args) {
    ZelAfrCommandHeaderArgsIterator_var it = args->CreateIterator();
    // First fails on an empty set, so the body is then skipped. The arguments are set one by one
    // in the header's own set, so later additions to the caller's set don't reach the header.
    for (HRESULT rc = it->First(); SUCCEEDED(rc); rc = it->Next())
      header->GetArgs()->Set(it->GetID(), it->GetValue(), it->GetMode());
  }
  return header;
}

// Command classes

void ZelCommandClassRegistry::Register(const ZelString& moduleName, const ZelString& className,
                                       Factory factory) {
  // Registering an empty factory removes the class, which keeps empty factories out of the table.
  if (!factory) return Unregister(moduleName, className);
  // Unlike a header, a class registered again replaces the earlier factory.
  World().classes[ClassKey(moduleName, className)] = std::move(factory);
}

void ZelCommandClassRegistry::Unregister(const ZelString& moduleName, const ZelString& className) {
  World().classes.erase(ClassKey(moduleName, className));
}

// An unknown class gives an empty factory, which tests false; StartCommand relies on that.
ZelCommandClassRegistry::Factory ZelCommandClassRegistry::Find(const ZelString& moduleName,
                                                               const ZelString& className) {
  const auto& classes = World().classes;
  auto found = classes.find(ClassKey(moduleName, className));
  return found == classes.end() ? Factory() : found->second;
}

void ZelCommandClassRegistry::RegisterRecording(const ZelString& moduleName,
                                                const ZelString& className) {
  // The name is captured by value because the factory outlives this call.
  Register(moduleName, className,
           [className] { return ZelCommand_var(ZelNew<ZelRecordingCommand>(className)); });
}

// The recording command

ZelRecordingCommand::ZelRecordingCommand(const ZelString& className)
    : ZelCommand(className), _ClassName(className) {
  // The header is known here only because StartCommand opens its scope before calling the factory.
  if (ZelCommandHeader* header = ZelAfrGetStartingHeader()) _Header = header->GetID();
  // Taken as text at construction, so later changes to the header's arguments don't alter the
  // record.
  _Arguments = ZelAfrGetArguments()->Describe();
}

ZelRecordingCommand::~ZelRecordingCommand() = default;

HRESULT ZelRecordingCommand::BeginCommand() {
  World().recorded.push_back({_Header, _ClassName, _Arguments});
  // The command ends itself as soon as it is recorded, so its header has no running command after
  // the start and the next start has nothing to stop.
  RequestDelayedDestruction();
  return S_OK;
}

// Refers to the live list, so later starts show up in it and a reset empties it; copy it to keep a
// snapshot.
const std::vector<ZelRecordingCommand::Start>& ZelRecordingCommand::Starts() {
  return World().recorded;
}
