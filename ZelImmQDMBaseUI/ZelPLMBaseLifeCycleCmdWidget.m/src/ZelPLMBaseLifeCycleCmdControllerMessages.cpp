// The panel controller's page messages: the dispatch of each text the page posts to the
// handler of its name, and the handlers of the panel, window and session messages.
#include "ZelPLMBaseLifeCycleCmdController.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/unordered/unordered_flat_set.hpp>

#include "JSON.h"
#include "ZelApplicationFrame.h"
#include "ZelBoxing.h"
#include "ZelCAfrComponentServices.h"
#include "ZelCSO.h"
#include "ZelCheck.h"
#include "ZelCommandHeader.h"
#include "ZelDlgNotify.h"
#include "ZelEnvironment.h"
#include "ZelICAfrComponent.h"
#include "ZelIImmWebToWinAction.h"
#include "ZelIPLMUpdateSessionAfterShortTransaction.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelMsgCatalog.h"
#include "ZelPLMBaseHostBoundary.h"
#include "ZelPLMBaseInformationBox.h"
#include "ZelPLMBaseLifeCycleCmdActionNotif.h"
#include "ZelPLMBaseLifeCycleCmdNotif.h"
#include "ZelPLMBaseLifeCycleCmdWidgetCmd.h"
#include "ZelPLMBaseModuleSwitches.h"
#include "ZelPLMBasePageMessageLimits.h"
#include "ZelPLMBasePageTextCodecs.h"
#include "ZelPLMBasePanelComponent.h"
#include "ZelQDMNavQueryServices.h"
#include "ZelQDMNavSearchServices.h"
#include "ZelTrace.h"

// The controller's handlers of the page's messages, and the command and action requests
// that they send to the controller itself.

// ---------------------------------------------------------------------------------------------
// Panel and window messages
// ---------------------------------------------------------------------------------------------
namespace {

// The host records or replays a session, with a frame to show boxes on.
bool IsRecording() {
  ZelRecord* recorder = ZelRecord::GetMain();
  if (!recorder || !(recorder->IsCapture() || recorder->IsReplay())) return false;
  return ZelApplicationFrame::GetFrame() != nullptr;
}

// The record-mode box; answers it so that the caller may hide it afterwards.
ZelDlgNotify_var ShowRecordModeBox(const char* text) {
  ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame();
  if (!frame) return {};
  ZelDlgNotify_var box = ZelNew<ZelDlgNotify>(frame->GetApplicationDocument(), ZelString("Notif"),
                                              static_cast<int>(ZelPLMBaseBoxStyle::RecordMode));
  box->DisplayBlocked(ZelUnicodeString(text), ZelUnicodeString("Information"));
  return box;
}

// The message box severity of a page's severity text.
int SeverityOf(const ZelUnicodeString& severity) { return severity == "error" ? 1 : 0; }

}  // namespace

void ZelPLMBaseLifeCycleCmdController::OnPageLoaded() {
  (void)InitMap();
  _SendSelectionPending = true;
  if (IsRecording() && ZelPLMBaseModuleSwitches::DisplayMessagesInWin()) {
    if (ZelDlgNotify_var box = ShowRecordModeBox(" Page loaded successfuly")) box->SetVisibility(2);
  }
  // A second load keeps the updater it has: a new one created over it would drop what the
  // first recorded.
  if (!_SessionUpdater) {
    const ZelString commandName = _Command ? _Command->GetName() : ZelString();
    int type = -1;
    if (!_SessionUpdateDone && (commandName == "ZelPLMChangeMaturityWidgetCmd" ||
                                commandName == "ZelPLMManageAccessRightsWidgetCmd"))
      type = 0;
    else if (_Operation == 5)
      type = 2;
    if (type >= 0) (void)ZelIPLMUpdateSessionAfterShortTransaction::Create(type, _SessionUpdater.Put());
  }
  CheckAndSendSelection();
}

void ZelPLMBaseLifeCycleCmdController::OnPageClosed() {
  if (IsRecording() && ZelPLMBaseModuleSwitches::DisplayMessagesInWin()) (void)ShowRecordModeBox(" Page closed successfuly");
}

void ZelPLMBaseLifeCycleCmdController::OnTransferStart() {
  if (ZelApplicationFrame* frame = ZelApplicationFrame::GetFrame()) frame->SetBusyCursor();
}

namespace {

// The page's message box of an error message: its "message" and "severity".
struct PageErrorMessage {
  ZelUnicodeString _Message;
  int _Severity = 0;
};

PageErrorMessage ReadPageErrorMessage(const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  ZelUnicodeString severity;
  PageErrorMessage read;
  (void)stream.ReadString("severity", severity);
  (void)stream.ReadString("message", read._Message);
  read._Severity = SeverityOf(severity);
  return read;
}

}  // namespace

void ZelPLMBaseLifeCycleCmdController::OnInvalidSelection(const ZelUnicodeString& payload) {
  const PageErrorMessage error = ReadPageErrorMessage(payload);
  (void)_sendErrorSel(error._Message, error._Severity);
  ClosePanelOnce(ClosingHook::Skip);
}

void ZelPLMBaseLifeCycleCmdController::OnDisplayErrorMessage(const ZelUnicodeString& payload) {
  ZelTrace("ReceiveNotification onDisplayErrorMessage************************\n");
  const PageErrorMessage error = ReadPageErrorMessage(payload);
  (void)_sendErrorSel(error._Message, error._Severity);
}

void ZelPLMBaseLifeCycleCmdController::OnLog(const ZelUnicodeString& payload, bool lineFeed) {
  // Every byte of the page's text, a NUL included.
  ZelPLMBasePageMessageLimits::Trace({payload.Utf8(), lineFeed ? std::string_view("\n") : std::string_view()});
  ZelTraceFlush();
}

void ZelPLMBaseLifeCycleCmdController::OnSetNewDialogTitle(const ZelUnicodeString& payload) {
  JSON::JIStream stream, data;
  (void)stream.Parse(payload, true);
  (void)stream.ReadObject("data", data);
  ZelUnicodeString title;
  (void)data.ReadString("newTitle", title);
  ZelString eightBit;
  title.ConvertToChar(eightBit);
  if (ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(_PanelKey))
    (void)component->SetTitle(ZelUnicodeString(eightBit));
}

// ---------------------------------------------------------------------------------------------
// Session-update messages
// ---------------------------------------------------------------------------------------------
namespace {

// Milliseconds as the page gives them (strtoll, base 0) to a time value in whole seconds.
ZelOmxAny TimeOfMilliseconds(const ZelUnicodeString& text) {
  const long long milliseconds = std::strtoll(text.ConvertToChar(), nullptr, 0);
  return ZelOmxAny::CreateTime(static_cast<std::int64_t>(milliseconds / 1000));
}

// A value passed on from one object's attributes: its name (one of the passed names) and its
// text, a view into the parsed message.
struct PassedValue {
  const ZelOmxKeyString* _Key;
  std::string_view _Value;
};

const ZelOmxKeyString kModified("modified");

// Whether two short texts (an attribute's name, one of the names passed on) are the same,
// compared here byte by byte: names are a few bytes long, shorter than a call to compare
// them costs, and the lengths tell most pairs apart at once.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// The objects of one session-update message as they are read: each object's identifier (a
// view into the parsed message, which outlives the update) and its attribute block. The
// blocks are made a batch of objects at a time: the texts of a batch share one allocation,
// and what is held besides the blocks stays the size of one batch.
class RecordedObjects {
 public:
  explicit RecordedObjects(std::size_t count) {
    _Identifiers.reserve(count);
    _Blocks.reserve(count);
  }

  // Reads the "attributes" of one object. `texts` are the attribute names passed on as texts;
  // "modified" is passed too when `withModified` is set. A repeated name keeps its first place
  // and takes the last value, as setting each attribute in turn into a block would.
  void Read(const JSON::JIStream& object, std::span<const ZelOmxKeyString> texts, bool withModified) {
    const std::size_t first = _Passed.size();
    const std::size_t most = texts.size() + 1;
    const auto pass = [this, first, most](const ZelOmxKeyString* key, std::string_view value) {
      for (std::size_t i = first; i < _Passed.size(); ++i) {
        if (_Passed[i]._Key == key) {
          _Passed[i]._Value = value;
          return;
        }
      }
      if (_Passed.size() - first < most) _Passed.push_back({key, value});
    };
    std::string_view identifier;
    (void)object.ForEachObject("attributes", [&](const JSON::JIStream& attribute) {
      static constexpr std::string_view kKeys[] = {"name", "value"};
      std::string_view read[2];
      (void)attribute.ReadStringViews(kKeys, read);
      const std::string_view name = read[0], value = read[1];
      if (SameName(name, "physicalid")) {
        identifier = value;
        return;
      }
      if (value.empty()) return;
      for (const ZelOmxKeyString& text : texts) {
        if (SameName(name, text.GetText().Utf8())) {
          pass(&text, value);
          return;
        }
      }
      if (withModified && SameName(name, "modified")) pass(&kModified, value);
    });
    _Identifiers.push_back(identifier);
    _Counts.push_back(_Passed.size() - first);
    if (_Counts.size() == kBatch) MakeBlocks();
  }

  const std::vector<std::string_view>& Identifiers() const { return _Identifiers; }

  // The attribute block of each object read, in order.
  std::vector<ZelOmxKeyValueBlock>& Blocks() {
    MakeBlocks();
    return _Blocks;
  }

 private:
  static constexpr std::size_t kBatch = 256;

  // The blocks of the objects read since the last batch; "modified" becomes a time value.
  void MakeBlocks() {
    if (_Counts.empty()) return;
    _Texts.clear();
    for (const PassedValue& passed : _Passed)
      if (passed._Key != &kModified) _Texts.push_back(passed._Value);
    _Values.resize(_Texts.size());
    ZelOmxAny::CreateStrings(_Texts, _Values);
    std::size_t at = 0, made = 0;
    for (const std::size_t count : _Counts) {
      ZelOmxKeyValueBlock& block = _Blocks.emplace_back();
      if (count != 0) block.Reserve(static_cast<int>(count));
      for (const std::size_t end = at + count; at < end; ++at) {
        const PassedValue& passed = _Passed[at];
        if (passed._Key == &kModified)
          (void)block.SetValue(kModified, TimeOfMilliseconds(ZelUnicodeString(passed._Value)));
        else
          (void)block.SetValue(*passed._Key, std::move(_Values[made++]));
      }
    }
    _Passed.clear();
    _Counts.clear();
  }

  std::vector<std::string_view> _Identifiers;
  std::vector<ZelOmxKeyValueBlock> _Blocks;
  // The batch being read: the passed values of its objects, in order, and how many each has.
  std::vector<PassedValue> _Passed;
  std::vector<std::size_t> _Counts;
  std::vector<std::string_view> _Texts;
  std::vector<ZelOmxAny> _Values;
};

}  // namespace

// The session update of the objects of one message: start, one record per object, apply when
// at least one record succeeded (one unresolvable object must not cancel the others), and no
// apply when nothing was recorded.
template <class Record>
static void UpdateSession(ZelIPLMUpdateSessionAfterShortTransaction* updater,
                          const ZelListValZelPLMID& plmids, Record record) {
  if (!updater) return;
  if (FAILED(updater->Start())) return;
  bool recorded = false;
  for (int i = 1; i <= plmids.Size(); ++i)
    if (SUCCEEDED(record(updater, i, plmids[i]))) recorded = true;
  if (recorded) (void)updater->Apply();
}

// The session update of objects read with their attributes: each object is recorded with
// its own attribute block, handed over to the updater (each block is recorded once).
static void RecordWithOwnAttributes(ZelIPLMUpdateSessionAfterShortTransaction* updater,
                                    const ZelListValZelPLMID& plmids, std::vector<ZelOmxKeyValueBlock>& blocks) {
  UpdateSession(updater, plmids,
                [&blocks](ZelIPLMUpdateSessionAfterShortTransaction* session, int position, const ZelPLMID& plmid) {
                  return session->RecordWithAttributes(plmid, ZelPLMTypeH(),
                                                       std::move(blocks[static_cast<std::size_t>(position - 1)]));
                });
}

void ZelPLMBaseLifeCycleCmdController::OnMaturityModification(std::string_view payload) {
  static const ZelOmxKeyString kPassed[] = {"cestamp", "current"};
  JSON::JIStream stream;
  if (FAILED(stream.Parse(payload, true))) return;
  JSON::JIStreamList entries;
  (void)stream.ReadObjects("objectId", entries);
  if (!ZelPLMBasePageMessageLimits::AcceptsEntries("onMaturityModification", "objectId", entries.Size())) return;
  RecordedObjects read(static_cast<std::size_t>(entries.Size()));
  for (const JSON::JIStream& entry : entries) read.Read(entry, kPassed, true);
  ZelListValZelPLMID plmids;
  (void)PLMIDCompletion(read.Identifiers(), plmids);
  RecordWithOwnAttributes(_SessionUpdater, plmids, read.Blocks());
}

void ZelPLMBaseLifeCycleCmdController::OnRefreshSession(std::string_view payload) {
  static const ZelOmxKeyString kPassed[] = {"cestamp", "project", "owner", "organization"};
  JSON::JIStreamList elements;
  (void)JSON::JIStream::ParseJSONArray(payload, elements);
  if (!ZelPLMBasePageMessageLimits::AcceptsEntries("refreshsession", "the array", elements.Size())) return;
  RecordedObjects read(static_cast<std::size_t>(elements.Size()));
  JSON::JIStream object;
  for (const JSON::JIStream& element : elements) {
    (void)element.ReadObject("objectId", object);
    read.Read(object, kPassed, false);
  }
  ZelListValZelPLMID plmids;
  const HRESULT status = PLMIDCompletion(read.Identifiers(), plmids);
  if (status != 0 || (plmids.IsEmpty() && !read.Identifiers().empty())) {
    const ZelUnicodeString text = ZelMsgCatalog::BuildMessage(
        "ZelPLMBaseLifeCycleCmdManager", "objectNotFoundMulti", ZelListValZelUnicodeString(),
        "Objects are no longer Accessible");
    (void)_sendErrorSel(text, 2);
    return;
  }
  RecordWithOwnAttributes(_SessionUpdater, plmids, read.Blocks());
}

void ZelPLMBaseLifeCycleCmdController::OnDisplayMessageQTV(const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  ZelListValZelUnicodeString identifiers;
  (void)stream.ReadStrings("ID", identifiers);
  if (!ZelPLMBasePageMessageLimits::AcceptsEntries("onDisplayMessageQTV", "ID", identifiers.Size())) return;
  ZelListValZelPLMID plmids;
  (void)PLMIDCompletion(identifiers, plmids);
  UpdateSession(_SessionUpdater, plmids,
                [](ZelIPLMUpdateSessionAfterShortTransaction* updater, int, const ZelPLMID& plmid) {
                  return updater->Record(plmid, 0);
                });
  if (!ZelPLMBaseModuleSwitches::DisplayMessagesFromWeb()) return;
  ZelTrace("ReceiveNotification onDisplayMessageQTV************************\n");
  ZelUnicodeString message;
  (void)stream.ReadString("message", message);
  // A dump file that cannot be opened is skipped. The message's every byte is written, a NUL
  // included.
  if (std::FILE* file = std::fopen(_DumpFilePath.ConvertToChar(), "a")) {
    const std::string_view bytes = message.Utf8();
    (void)std::fwrite(bytes.data(), 1, bytes.size(), file);
    (void)std::fputc('\n', file);
    std::fclose(file);
  }
}

void ZelPLMBaseLifeCycleCmdController::OnWebRequestSessionRefresh() {
  if (ZelCommandHeader* maturity = ZelCommandHeader::GetHeaderFromList("ZelPLMChangeMaturityWidgetCmdHdr", 0))
    maturity->GetArgs()->RemoveAll();
  ZelCommandHeader* refresh = ZelCommandHeader::GetHeaderFromList("PLMRefresh", 0);
  if (!refresh)
    refresh = CreateCmdHdrArgs("PLMRefresh", "ZelAuthoringBaseUI", "ZelAuthCmdRefresh", nullptr,
                               ZelString(), "ZelImmQDMBaseUI", 1);
  if (!refresh) return;
  ZelAfrCommandHeaderArgs_var args(refresh->GetArgs());
  if (!args) return;
  (void)args->Set("ToRefresh", ZelBaseUnknown_var(), 0);
  (void)args->Set("Silent", ZelBoxingOfint::Box(1), 0);
  (void)refresh->StartCommand();
  (void)args->RemoveAll();
}

// ---------------------------------------------------------------------------------------------
// Selection and request messages
// ---------------------------------------------------------------------------------------------

void ZelPLMBaseLifeCycleCmdController::OnSelectionMessage(const ZelUnicodeString& name, std::string_view payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  // The identifiers are read as views into the parsed payload, which outlives them. An object
  // named twice is the same selection: each identifier is kept once, where it first appears
  // (through a set made at its final size once the identifiers are counted, hashing eight
  // bytes a step where Boost's own text hash takes four).
  std::vector<std::string_view> identifiers;
  int entries = 0;
  (void)stream.ForEachObject("objects_name", [&](const JSON::JIStream& entry) {
    ++entries;
    bool sessionObject = false;
    (void)entry.ReadBoolean("session_object", sessionObject);
    if (sessionObject) return;
    std::string_view id;
    (void)entry.ReadStringView("id", id);
    identifiers.push_back(id);
  });
  if (!ZelPLMBasePageMessageLimits::AcceptsEntries(name.Utf8(), "objects_name", entries)) return;
  if (identifiers.size() > 1) {
    boost::unordered_flat_set<std::string_view, std::hash<std::string_view>> seen;
    seen.reserve(identifiers.size());
    std::erase_if(identifiers, [&seen](std::string_view id) { return !seen.insert(id).second; });
  }

  const bool dotted = name == "onActionClickDotted" || name == "onActionClickDottedNoCSO";
  // A menu document per distinct object: beyond the most, neither menus nor selection.
  if (dotted && !ZelPLMBasePageMessageLimits::AcceptsEntries(name.Utf8(), "objects_name (distinct objects)",
                                                             static_cast<int>(identifiers.size()),
                                                             ZelPLMBasePageMessageLimits::MostMenuObjects))
    return;
  ZelListValZelBaseUnknown_var objects;
  if (!identifiers.empty()) {
    ZelListValZelPLMID plmids;
    (void)PLMIDCompletion(identifiers, plmids);
    ZelListPtrZelIQDMNavObjAttrRead queryObjects;
    if (plmids.Size() != static_cast<int>(identifiers.size())) {
      Check_TRUE_Failed__("iListOfObjectIDs.Size() == iListOfPLMID.Size()", __FILE__, __LINE__);
    } else {
      queryObjects.Reserve(plmids.Size());
      for (const ZelPLMID& plmid : plmids) {
        ZelIQDMNavObjAttrRead* queryObject = nullptr;
        if (SUCCEEDED(ZelQDMNavQueryServices::CreateEmptyQueryObj(plmid, &queryObject)) && queryObject)
          queryObjects.Append(ZelVar<ZelIQDMNavObjAttrRead>::Adopt(queryObject));
      }
      (void)ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(queryObjects, ZelListValZelString(), 0, nullptr);
    }
    objects.Reserve(queryObjects.Size());
    for (ZelIQDMNavObjAttrRead* queryObject : queryObjects)
      objects.Append(ZelBaseUnknown_var(queryObject));
    if (dotted) (void)SendContextMenus(queryObjects);
  }

  if (name == "onActionClickDottedNoCSO") return;
  // The list becomes _CSOObjects as it is, its references with it.
  if (name == "onAddToCSODirect") {
    (void)AddToCurrentSelection(std::move(objects));
    return;
  }
  if (objects.IsEmpty()) return;
  _CSOObjects = std::move(objects);
  if (_CSOObjects.Size() == 1) {
    SetCurrentObject(_CSOObjects[1]);
    NotifToSelector();
  } else {
    NotifMultiToSelector();
  }
}

HRESULT ZelPLMBaseLifeCycleCmdController::AddToCurrentSelection(const ZelListValZelBaseUnknown_var& objects) {
  return AddToCurrentSelection(ZelListValZelBaseUnknown_var(objects));
}

HRESULT ZelPLMBaseLifeCycleCmdController::AddToCurrentSelection(ZelListValZelBaseUnknown_var&& given) {
  if (given.IsEmpty()) return E_FAIL;
  _CSOObjects = std::move(given);
  // Read from _CSOObjects, which holds them (a path element's maker may look at it).
  const ZelListValZelBaseUnknown_var& objects = _CSOObjects;
  if (objects.Size() == 1) SetCurrentObject(objects[1]);
  ZelFrmEditor* pEditor = ZelFrmEditor::GetCurrentEditor();
  if (!ZEL_CHECK_POINTER(pEditor)) return E_FAIL;
  ZelCSO* pCSO = pEditor->GetCSO();
  if (!ZEL_CHECK_POINTER(pCSO)) return E_FAIL;
  // Null objects are skipped; the last element actually added ends the batch (flag 1), so
  // the selection's change is notified once, whatever was skipped.
  int last = 0;
  for (int i = 1; i <= objects.Size(); ++i)
    if (objects[i]) last = i;
  for (int i = 1; i <= last; ++i) {
    if (!objects[i]) continue;
    if (ZelPathElement* element = CreatePathElement(objects[i])) pCSO->AddElement(ZelAdopt, element, i == last ? 1 : 0);
  }
  return S_OK;
}

void ZelPLMBaseLifeCycleCmdController::OnCtxMenuClick(const ZelUnicodeString& payload) {
  JSON::JIStream stream;
  (void)stream.Parse(payload, true);
  ZelPLMBaseLifeCycleCmdNotif_var notification = ZelNew<ZelPLMBaseLifeCycleCmdNotif>();
  (void)stream.ReadString("action", notification->_Action);
  (void)stream.ReadStrings("objectIds", notification->_ObjectIds);
  if (!ZelPLMBasePageMessageLimits::AcceptsEntries("onCtxMenuClick", "objectIds", notification->_ObjectIds.Size()))
    return;
  JSON::JIStreamList args;
  (void)stream.ReadObjects("Args", args);
  if (!ZelPLMBasePageMessageLimits::AcceptsEntries("onCtxMenuClick", "Args", args.Size())) return;
  for (const JSON::JIStream& arg : args) {
    ZelUnicodeString argName, argValue;
    (void)arg.ReadString("Name", argName);
    (void)arg.ReadString("Value", argValue);
    notification->_ArgNames.Append(argName);
    notification->_ArgValues.Append(argValue);
  }
  (void)SendNotification(this, notification);
}

void ZelPLMBaseLifeCycleCmdController::OnDispatchWinAction(const ZelUnicodeString& payload) {
  ZelTrace("ReceiveNotification dispatchWinAction************************\n");
  ZelPLMBaseLifeCycleCmdActionNotif_var notification = ZelNew<ZelPLMBaseLifeCycleCmdActionNotif>();
  notification->_ComponentName = _PanelKey;
  notification->_Request = payload;
  (void)SendNotification(this, notification);
}

// ---------------------------------------------------------------------------------------------
// Notifications
// ---------------------------------------------------------------------------------------------

ZelNotifPropagationMode ZelPLMBaseLifeCycleCmdController::AnalyseNotification(ZelCommand* /*sender*/,
                                                                             ZelNotification* notification) {
  return ZelPLMBaseHostCallOr("ZelPLMBaseLifeCycleCmdController::AnalyseNotification", ZelNotifDontPropagate,
                              [this, notification] { return HandleNotification(notification); });
}

ZelNotifPropagationMode ZelPLMBaseLifeCycleCmdController::HandleNotification(ZelNotification* notification) {
  if (!notification) return ZelNotifDontPropagate;
  const ZelPLMBaseLifeCycleCmdController_var self(this);
  const ZelMetaClass* meta = notification->GetMetaObject();
  if (meta && meta->IsAKindOf(ZelPLMBaseLifeCycleCmdNotif::ClassMetaObject())) {
    RunCommandRequest(notification);
    CheckAlive("ZelPLMBaseLifeCycleCmdController::AnalyseNotification");
    return ZelNotifDontPropagate;
  }
  if (meta && meta->IsAKindOf(ZelPLMBaseLifeCycleCmdActionNotif::ClassMetaObject())) {
    RunActionRequest(notification);
    CheckAlive("ZelPLMBaseLifeCycleCmdController::AnalyseNotification");
    return ZelNotifDontPropagate;
  }
  return ZelNotifPropagate;
}

void ZelPLMBaseLifeCycleCmdController::RunCommandRequest(ZelNotification* notification) {
  auto* request = dynamic_cast<ZelPLMBaseLifeCycleCmdNotif*>(notification);
  if (!request) return;
  ZelCommandHeader* header = ZelCommandHeader::GetHeaderFromList(request->_Action.ToZelString(), 0);
  if (!header) return;
  // Running whichever header the page names is the feature: the page offers the host's own
  // context-menu commands.
  (void)header->StopCommand();
  ZelAfrCommandHeaderArgs_var args(header->GetArgs());
  if (!args) return;
  if (request->_ObjectIds.Size() >= 2) {
    for (int i = 1; i <= request->_ObjectIds.Size(); ++i) {
      const std::string argName = "physicalId" + std::to_string(i);
      (void)args->Set(ZelString(argName), ZelBoxingOfZelUnicodeString::Box(request->_ObjectIds[i]), 0);
    }
  }
  if (!request->_ArgNames.IsEmpty() && request->_ArgNames.Size() == request->_ArgValues.Size()) {
    for (int i = 1; i <= request->_ArgNames.Size(); ++i)
      (void)args->Set(request->_ArgNames[i].ToZelString(),
                      ZelBoxingOfZelUnicodeString::Box(request->_ArgValues[i]), 0);
  }
  (void)header->StartCommand();
  (void)args->RemoveAll();
}

void ZelPLMBaseLifeCycleCmdController::RunActionRequest(ZelNotification* notification) {
  auto* request = dynamic_cast<ZelPLMBaseLifeCycleCmdActionNotif*>(notification);
  if (!request) return;
  ZelICAfrComponent_var component = ZelPLMBasePanelComponent::Find(request->_ComponentName);
  JSON::JIStream stream;
  (void)stream.Parse(request->_Request, true);
  if (!component) return;
  if (!stream.Exist("action") || stream.IsNullValue("action")) return;
  ZelUnicodeString actionName, onDone;
  (void)stream.ReadString("action", actionName);
  JSON::JIStream data;
  (void)stream.ReadObject("data", data);
  if (stream.Exist("onDone") && !stream.IsNullValue("onDone")) (void)stream.ReadString("onDone", onDone);
  ZelPLMBasePageMessageLimits::Trace({"WebToWinAction action to call: ", actionName.Utf8(), "\n"});

  // An action may close the panel and so change or empty _Actions while it runs: walk a
  // copy of counted handles.
  const ZelListValZelBaseUnknown_var actions = _Actions;
  for (const ZelBaseUnknown_var& entry : actions) {
    ZelIImmWebToWinAction_var action = ZelQueryInterface<ZelIImmWebToWinAction>(entry);
    if (!action) continue;
    ZelUnicodeString name;
    (void)action->GetActionName(name);
    if (!(name == actionName)) continue;
    ZelPLMBasePageMessageLimits::Trace({"WebToWinAction beeing called for ", actionName.Utf8(), "\n"});
    ZelTraceFlush();
    (void)action->ExecuteAction(component, data);
  }
  if (onDone.IsEmpty()) return;
  ZelPLMBasePageMessageLimits::Trace({"WebToWinAction call back ", onDone.Utf8(), "\n"});
  ZelTraceFlush();
  // The page's completion name is placed inside a string literal: escaped, it arrives as the
  // same text and runs nothing.
  (void)RunJavaScript(ZelUnicodeString("dispatchWebAction(\"") + EscapeForJavaScript(onDone) + "\");");
}
