// Command headers: the host's named entries that start commands, with their arguments.
//
// A header names a command class by module name and class name. Starting it
// (StartCommand) constructs the command through the command class registry, with the
// header's arguments readable through ZelAfrGetArguments() while the command is constructed
// and begun, then starts it (ZelCommand::Start). Tests and the simulator register command
// classes with ZelCommandClassRegistry (ZelRecordingCommand is a ready-made one that notes
// each start with its arguments).
//
// Every start is reported to the journal as "command.start" {header, arguments, class,
// started}: `arguments` lists "ID=value" texts in argument order (a Unicode text or 8-bit
// text as it stands, an integer in decimal, a list of texts joined by ",", a null value as
// nothing after "=", any other object as "<" + its class name + ">"); `started` is false
// when no command class is registered under the header's module and class names (then
// nothing runs). StopCommand reports "command.stop" {header, stopped}, `stopped` telling
// whether a running command was ended.
//
// Starting a header whose command is still running stops that command first.
//
// Ownership: the registry owns the headers (GetHeaderFromList answers a plain pointer valid
// until ZelResetPlatform); a header owns its argument set; an argument set holds a counted
// reference on each value.
#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "ZelBaseUnknown.h"
#include "ZelCommand.h"
#include "ZelListVal.h"
#include "ZelPlatformApi.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelAfrCommandHeaderArgs;

// Walks an argument set: First, then Next, until one of them answers a failure.
// It walks a copy of the set made when it was created.
class ZEL_PLATFORM_API ZelAfrCommandHeaderArgsIterator : public ZelBaseUnknown {
 public:
  struct Argument {
    ZelString id;
    ZelBaseUnknown_var value;
    int mode = 0;
  };
  explicit ZelAfrCommandHeaderArgsIterator(std::vector<Argument> arguments)
      : _Arguments(std::move(arguments)) {}

  // S_OK on the first argument; E_FAIL for an empty set.
  HRESULT First();
  // S_OK on the next argument; E_FAIL past the last one.
  HRESULT Next();
  // The current argument's identifier and (boxed) value; empty and null when not on one.
  ZelString GetID() const;
  ZelBaseUnknown_var GetValue() const;
  int GetMode() const;

 private:
  const Argument* Current() const;
  std::vector<Argument> _Arguments;
  std::size_t _Position = 0;
  bool _Started = false;
};
ZEL_DECLARE_VAR(ZelAfrCommandHeaderArgsIterator)

// Named arguments, in the order they were first set. Values are boxed (ZelBoxing.h) or any
// counted object; a null value is allowed. An index by identifier keeps setting and looking up
// one argument constant-time on average: a page may ask for a command with a million of them.
class ZEL_PLATFORM_API ZelAfrCommandHeaderArgs : public ZelBaseUnknown {
 public:
  ZelAfrCommandHeaderArgs() = default;
  ZelAfrCommandHeaderArgs(const ZelAfrCommandHeaderArgs& other) = default;

  // Sets the argument `id` (an identifier already set keeps its place and takes the new
  // value and mode). E_INVALIDARG for an empty identifier.
  HRESULT Set(const ZelString& id, ZelBaseUnknown_var value, int mode = 0);
  HRESULT RemoveAll();
  int GetSize() const { return static_cast<int>(_Arguments.size()); }
  // The value of `id`; null when absent (or set to null).
  ZelBaseUnknown_var GetValue(const ZelString& id) const;
  bool Contains(const ZelString& id) const;
  ZelAfrCommandHeaderArgsIterator_var CreateIterator() const;
  // The "ID=value" texts of the journal (see the header comment).
  std::vector<std::string> Describe() const;
  // The "ID=type" texts of the journal: text, empty text, integer, texts, null or a class name.
  std::vector<std::string> DescribeTypes() const;

 private:
  const ZelAfrCommandHeaderArgsIterator::Argument* Find(const ZelString& id) const;

  std::vector<ZelAfrCommandHeaderArgsIterator::Argument> _Arguments;
  std::unordered_map<ZelString, std::size_t> _Index;  // identifier -> position in _Arguments
};
ZEL_DECLARE_VAR(ZelAfrCommandHeaderArgs)

// The arguments of the header whose command is being constructed or begun; outside a start,
// an empty set (never null).
ZEL_PLATFORM_API ZelAfrCommandHeaderArgs_var ZelAfrGetArguments();
class ZelCommandHeader;
// The header whose command is being constructed or begun; null outside a start.
ZEL_PLATFORM_API ZelCommandHeader* ZelAfrGetStartingHeader();

// Availability modes of GetAvailability.
enum ZelCmdAvailabilityMode {
  ZelCmdNormal = 1,
  ZelCmdCommandSet = 2,
  ZelCmdEditability = 4,
  ZelCmdSmallScale = 8,
  ZelCmdLargeScale = 16,
};

class ZEL_PLATFORM_API ZelCommandHeader : public ZelEventSubscriber {
  ZEL_DECLARE_CLASS(ZelCommandHeader)
 public:
  ZelCommandHeader(const ZelString& id, const ZelString& moduleName, const ZelString& className,
                   int state = 1);
  ~ZelCommandHeader() override;

  // The registered header `id` (exact, case-sensitive), null when none. `flag` is accepted
  // for the callers' sake.
  static ZelCommandHeader* GetHeaderFromList(const ZelString& id, int flag = 0);
  // Registers a new header; answers the one already registered under `id` when there is
  // one, null for an empty identifier.
  static ZelCommandHeader* Register(const ZelString& id, const ZelString& moduleName,
                                    const ZelString& className, int state = 1);
  static std::vector<ZelCommandHeader*> GetAllHeaders();

  const ZelString& GetID() const { return _ID; }
  const ZelString& GetModuleName() const { return _ModuleName; }
  const ZelString& GetClassName() const { return _ClassName; }
  const ZelString& GetResourceFramework() const { return _ResourceFramework; }
  void SetResourceFramework(const ZelString& framework) { _ResourceFramework = framework; }

  ZelAfrCommandHeaderArgs* GetArgs() const { return _Args.Get(); }

  // Constructs and starts the header's command (see the header comment). S_OK when it
  // started, E_FAIL when no command class is registered or the factory gave nothing.
  HRESULT StartCommand();
  // Ends the running command, if any.
  HRESULT StopCommand();
  // The running command, null when none.
  ZelCommand* GetRunningCommand() const;
  // How many times the header started a command.
  int GetStartCount() const { return _StartCount; }

  // Availability: one state per mode (1 available, 0 not; 1 at the start).
  int GetAvailability(int mode) const;
  void SetAvailability(int mode, int state);
  // 1 when the header can be used: from the creation state, settable.
  int IsAvailable() const { return _Available ? 1 : 0; }
  void SetAvailable(bool available) { _Available = available; }

  ZelUnicodeString GetAccelerator() const { return _Accelerator; }
  void SetAccelerator(const ZelUnicodeString& accelerator) { _Accelerator = accelerator; }
  // Fills `name` with the icon name of `index` (index 0: the header's icon; others: empty).
  HRESULT GetIconName(ZelString& name, int index = 0) const;
  void SetIconName(const ZelString& name) { _IconName = name; }
  ZelUnicodeString GetTitle() const { return _Title; }
  void SetTitle(const ZelUnicodeString& title) { _Title = title; }

 private:
  ZelString _ID;
  ZelString _ModuleName;
  ZelString _ClassName;
  ZelString _ResourceFramework;
  ZelAfrCommandHeaderArgs_var _Args;
  ZelWeak<ZelCommand> _Running;
  int _StartCount = 0;
  bool _Available = true;
  int _Availability[5] = {1, 1, 1, 1, 1};
  ZelUnicodeString _Accelerator;
  ZelString _IconName;
  ZelUnicodeString _Title;
};

// Creates and registers a header (as ZelCommandHeader::Register) with a copy of `args` as
// its arguments (none when null), the resource framework and the state (1 available, 0 not).
// The help text is kept as the header's title. Answers the existing header when `id` is
// already registered (unchanged), null for an empty identifier.
ZEL_PLATFORM_API ZelCommandHeader* CreateCmdHdrArgs(const ZelString& id, const ZelString& moduleName,
                                   const ZelString& className, const ZelAfrCommandHeaderArgs* args,
                                   const ZelString& helpText, const ZelString& resourceFramework,
                                   int state);

// Command classes by module name and class name.
class ZEL_PLATFORM_API ZelCommandClassRegistry {
 public:
  using Factory = std::function<ZelCommand_var()>;
  // Registers (replacing an earlier one) the factory of a class.
  static void Register(const ZelString& moduleName, const ZelString& className, Factory factory);
  static void Unregister(const ZelString& moduleName, const ZelString& className);
  static Factory Find(const ZelString& moduleName, const ZelString& className);
  // Registers ZelRecordingCommand under these names.
  static void RegisterRecording(const ZelString& moduleName, const ZelString& className);
};

// A command that notes each start: the header's identifier and its arguments, read through
// ZelAfrGetArguments when it is constructed. It ends at once after it began.
class ZEL_PLATFORM_API ZelRecordingCommand : public ZelCommand {
  ZEL_DECLARE_CLASS(ZelRecordingCommand)
 public:
  struct Start {
    ZelString header;  // empty when not started by a header
    ZelString className;
    std::vector<std::string> arguments;  // "ID=value", as in the journal
  };
  explicit ZelRecordingCommand(const ZelString& className);
  ~ZelRecordingCommand() override;
  HRESULT BeginCommand() override;

  // Every start since the last ZelResetPlatform, in order.
  static const std::vector<Start>& Starts();

 private:
  ZelString _ClassName;
  ZelString _Header;
  std::vector<std::string> _Arguments;
};
