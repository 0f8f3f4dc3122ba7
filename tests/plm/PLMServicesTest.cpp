/*
 * Runs the PLM services against ZelPLMWorld, which hands out objects, components and identifiers
 * by name and can be told to fail a service by name. The tests pass these to the services and
 * check the status, the outputs and often the server requests written to _Journal, which show how
 * many calls were made and how many items they carried. Outputs are frequently filled beforehand,
 * so that a value left over from an earlier call would be noticed. Lists and selections are
 * counted from 1, the plain arrays beside them from 0.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PLMWorldFixture.h"
#include "ZelAdpComponentQuery.h"
#include "ZelCSO.h"
#include "ZelCmdContainer.h"
#include "ZelWebServer.h"
#include "ZelCkePLMObjectOperationsServices.h"
#include "ZelIAlias.h"
#include "ZelIContextualMenu.h"
#include "ZelICkeObject.h"
#include "ZelIImmOccurrenceNavigate.h"
#include "ZelIPLMLifeCycleCommandControlServices.h"
#include "ZelIPLMNavInstance.h"
#include "ZelIPLMNavReference.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"
#include "ZelPLMChangeActionServices.h"
#include "ZelPLMCommandPropagationServices.h"
#include "ZelPLMComponentServices.h"
#include "ZelPLMExtendedNavigationUnlocker.h"
#include "ZelPLMFrameServices.h"
#include "ZelPLMGenericServices.h"
#include "ZelPLMMngtSaveServices.h"
#include "ZelPLMSecurityServices.h"
#include "ZelPLMShowResultServices.h"
#include "ZelPLMUIManagementServices.h"
#include "ZelQDMNavConnectionServices.h"
#include "ZelQDMNavPLMServices.h"
#include "ZelQDMNavQueryServices.h"
#include "ZelQDMNavSearchServices.h"
#include "ZelSkarvoBrowserServices.h"

namespace {

// The component an operation acts on for a selected object, found the way the selection
// check finds it: occurrence -> the object it shows, reference -> itself, instance -> its
// reference (or itself when it cannot give one), anything else -> itself.
ZelIPLMComponent_var TargetComponent(ZelBaseUnknown* object) {
  // An occurrence is not a component itself, so it has to be followed to the object it shows. That
  // object is returned as it is: an occurrence showing an instance gives the instance, not the
  // instance's reference.
  if (auto occurrence = ZelQueryInterface<ZelIImmOccurrenceNavigate>(object)) {
    ZelBaseUnknown_var shown;
    if (SUCCEEDED(occurrence->GetNavigatedObject(shown.Put())) && shown)
      if (auto component = ZelQueryInterface<ZelIPLMComponent>(shown)) return component;
  }
  if (auto reference = ZelQueryInterface<ZelIPLMNavReference>(object))
    if (auto component = ZelQueryInterface<ZelIPLMComponent>(reference)) return component;
  // An instance is a component too, so it must be asked for its reference before the last line,
  // which would return the instance itself.
  if (auto instance = ZelQueryInterface<ZelIPLMNavInstance>(object)) {
    ZelIPLMNavReference_var reference;
    const HRESULT status = instance->GetReferenceInstanceOf(reference.Put());
    if (SUCCEEDED(status) && reference)
      if (auto component = ZelQueryInterface<ZelIPLMComponent>(reference)) return component;
    // E_INVALIDARG is what an instance without a reference answers, and the instance then stands
    // for itself. After any other failure the last line still tries the object.
    if (status == E_INVALIDARG)
      if (auto component = ZelQueryInterface<ZelIPLMComponent>(instance)) return component;
  }
  return ZelQueryInterface<ZelIPLMComponent>(object);
}

// Writes each recorded server request as "service:count" in journal order, so one comparison
// covers which calls were made, how often and with how many items.
std::vector<std::string> Requests(const ZelJournalRecorder& journal) {
  std::vector<std::string> out;
  for (const ZelJournalEvent& e : journal.OfKind("server.request"))
    out.push_back(e.Text("service") + ":" + e.Text("count"));
  return out;
}

TEST_F(PLMWorldTest, IdentifiersResolveInOneRequestAndUnknownOnesStayNull) {
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> ids;
  const char* names[] = {"PartRef", "Unloaded", "Deleted", "Composite"};
  for (const char* name : names) ids.Insert(ZelPLMWorld::GetPhysicalId(name), ZelPLMID_Null);
  ZelPLMID_Any unknown;
  ASSERT_EQ(unknown.FromString("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), S_OK);
  ids.Insert(unknown, ZelPLMID_Null);
  // The empty identifier is a key like the others and is sent along, which makes the count six:
  // four names, the unknown one and this.
  ids.Insert(ZelPLMID_Any(), ZelPLMID_Null);

  // The map is question and answer in one: its keys are sent in a single request and the values
  // are filled in place. S_OK does not mean that all were found, as the deleted, unknown and empty
  // ones keep their null value.
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(3, ids), S_OK);

  EXPECT_EQ(Requests(_Journal), std::vector<std::string>{"GetPLMIDFromPhysicalID:6"});
  EXPECT_EQ(ZelPLMWorld::GetServerRequestCount("GetPLMIDFromPhysicalID"), 1);
  EXPECT_EQ(ZelPLMWorld::GetServerIdentifierCount(), 6);
  EXPECT_EQ(ids.Size(), 6);
  EXPECT_EQ(*ids.Find(ZelPLMWorld::GetPhysicalId("PartRef")), ZelPLMWorld::GetPLMID("PartRef"));
  EXPECT_EQ(*ids.Find(ZelPLMWorld::GetPhysicalId("Unloaded")), ZelPLMWorld::GetPLMID("Unloaded"));
  EXPECT_TRUE(ids.Find(ZelPLMWorld::GetPhysicalId("Deleted"))->IsNull());
  EXPECT_EQ(ids.Find(ZelPLMWorld::GetPhysicalId("Composite"))->GetForm(), ZelPLMID::Form::Composite);
  EXPECT_TRUE(ids.Find(unknown)->IsNull());
  EXPECT_TRUE(ids.Find(ZelPLMID_Any())->IsNull());
}

TEST_F(PLMWorldTest, AFailingServerLeavesTheIdentifiersAsTheyWere) {
  ZelPLMWorld::SetFailure("server", E_FAIL);
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> ids;
  ids.Insert(ZelPLMWorld::GetPhysicalId("PartRef"), ZelPLMID_Null);
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(3, ids), E_FAIL);
  EXPECT_TRUE(ids.Find(ZelPLMWorld::GetPhysicalId("PartRef"))->IsNull());
  // A request that fails is counted as well.
  EXPECT_EQ(ZelPLMWorld::GetServerRequestCount(), 1);

  // With the general failure set back to S_OK, the one set for the service by name decides the
  // answer. The same map is used throughout, so the last call also shows that failed calls leave
  // its keys ready for another try.
  ZelPLMWorld::SetFailure("server", S_OK);
  ZelPLMWorld::SetFailure("GetPLMIDFromPhysicalID", E_OUTOFMEMORY);
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(3, ids), E_OUTOFMEMORY);
  ZelPLMWorld::ClearFailures();
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(3, ids), S_OK);
  EXPECT_FALSE(ids.Find(ZelPLMWorld::GetPhysicalId("PartRef"))->IsNull());
}

struct TargetCase {
  const char* selected;
  const char* target;
};

// Takes the world from the fixture and adds one pair of names per run: the object selected and the
// component expected for it.
class TargetComponentTest : public PLMWorldTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetComponentTest, NavigationGivesTheComponentTheOperationActsOn) {
  ZelBaseUnknown_var selected = ZelPLMWorld::GetObject(GetParam().selected);
  ASSERT_TRUE(selected);
  {
    // The inner block releases target before the objects are counted at the end.
    ZelIPLMComponent_var target = TargetComponent(selected);
    ASSERT_TRUE(target);
    EXPECT_EQ(PLMIDOf(target), ZelPLMWorld::GetPLMID(GetParam().target));
    // Equal identifiers are not enough here; the component must also be the same object as the one
    // the world gives for that name.
    EXPECT_TRUE(target->IsEqual(ZelPLMWorld::GetComponent(GetParam().target).Get()));
  }
  // The last handle held here has to go before the count, or it would be counted as a leak of
  // TargetComponent.
  selected = nullptr;
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), _Live);
}

// PartOcc, PartInst, LostInst and PartRef each take a different way through TargetComponent, and
// Doc reaches its last line. PartOcc stops at PartInst, while PartInst selected directly goes on
// to PartRef.
INSTANTIATE_TEST_SUITE_P(Kinds, TargetComponentTest,
                         ::testing::Values(TargetCase{"PartOcc", "PartInst"}, TargetCase{"PartInst", "PartRef"},
                                           TargetCase{"LostInst", "LostInst"}, TargetCase{"PartRef", "PartRef"},
                                           TargetCase{"Doc", "Doc"}));

// Sets down which interfaces each kind answers to. TargetComponent depends on this: an occurrence
// is no component, while an instance and a reference are components as well.
TEST_F(PLMWorldTest, InterfacesFollowTheObjectsKind) {
  struct Row {
    const char* name;
    bool component, occurrence, reference, instance;
  } rows[] = {
      {"PartOcc", false, true, false, false},
      {"PartInst", true, false, false, true},
      {"PartRef", true, false, true, false},
      {"Doc", true, false, false, false},
  };
  for (const Row& row : rows) {
    ZelBaseUnknown_var object = ZelPLMWorld::GetObject(row.name);
    EXPECT_EQ(bool(ZelQueryInterface<ZelIPLMComponent>(object)), row.component) << row.name;
    EXPECT_EQ(bool(ZelQueryInterface<ZelIImmOccurrenceNavigate>(object)), row.occurrence) << row.name;
    EXPECT_EQ(bool(ZelQueryInterface<ZelIPLMNavReference>(object)), row.reference) << row.name;
    EXPECT_EQ(bool(ZelQueryInterface<ZelIPLMNavInstance>(object)), row.instance) << row.name;
    EXPECT_TRUE(ZelQueryInterface<ZelIAlias>(object)) << row.name;
    // Objects of the world do not offer this interface, but query objects do, which is how the
    // browser results are told apart further down.
    EXPECT_FALSE(ZelQueryInterface<ZelIQDMNavObjAttrRead>(object)) << row.name;
  }
  EXPECT_EQ(ZelQueryInterface<ZelIAlias>(ZelPLMWorld::GetObject("PartRef"))->GetAlias(), "Bracket");
  ZelIPLMNavInstance_var lost = ZelQueryInterface<ZelIPLMNavInstance>(ZelPLMWorld::GetObject("LostInst"));
  ZelIPLMNavReference_var none;
  // The status TargetComponent looks for when an instance has no reference.
  EXPECT_EQ(lost->GetReferenceInstanceOf(none.Put()), E_INVALIDARG);
  EXPECT_FALSE(none);
  // An object that exists but is not loaded gives an empty handle.
  EXPECT_FALSE(ZelPLMWorld::GetObject("Unloaded"));
  EXPECT_EQ(ZelQueryInterface<ZelIPLMNavReference>(ZelPLMWorld::GetObject("PartRef"))->GetInstanceCount(), 1);
}

TEST_F(PLMWorldTest, OperationsEmbeddedUPSAndModifiedAnswerFromTheWorld) {
  struct Row {
    const char* name;
    int operation;
    int supported;
  } rows[] = {{"PartRef", 10, 1}, {"PartRef", 6, 0}, {"Root", 6, 1}, {"Doc", 12, 1}, {"Doc", 1, 0}};
  for (const Row& row : rows) {
    // Starts at -1 so that an answer of 0 must really have been written.
    int supported = -1;
    ZelICkeObject_var cke = ZelQueryInterface<ZelICkeObject>(ZelPLMWorld::GetObject(row.name));
    EXPECT_EQ(ZelCkePLMObjectOperationsServices::SupportsOperation(cke, row.operation, supported), S_OK);
    EXPECT_EQ(supported, row.supported) << row.name << " " << row.operation;
  }
  int supported = -1;
  // Without an object the call fails, yet it still sets the answer to 0 instead of leaving the -1.
  EXPECT_EQ(ZelCkePLMObjectOperationsServices::SupportsOperation(ZelICkeObject_var(), 1, supported), E_INVALIDARG);
  EXPECT_EQ(supported, 0);

  EXPECT_TRUE(ZelPLMGenericServices::IsEmbeddedComponent(ZelPLMWorld::GetComponent("Embedded").Get()));
  EXPECT_FALSE(ZelPLMGenericServices::IsEmbeddedComponent(ZelPLMWorld::GetComponent("PartRef").Get()));

  ZelListPtrZelIPLMComponent checked, ups;
  for (const char* name : {"PartRef", "UpsPart", "Modified"}) checked.Append(ZelPLMWorld::GetComponent(name));
  ZelUnicodeString text;
  EXPECT_EQ(ZelPLMGenericServices::ContainsUPSData(checked, 7, text, ups), S_OK);
  ASSERT_EQ(ups.Size(), 1);
  // List positions start at 1, so checked[2] is UpsPart.
  EXPECT_EQ(ups[1], checked[2]);  // the very component of the checked list
  EXPECT_EQ(text, "user properties");

  std::unique_ptr<ZelUnicodeString> modified;
  // E_FAIL together with a text is the answer for a list that holds a modified component, and the
  // text names it. A caller that treats the status as a mere breakdown would lose that name.
  EXPECT_EQ(ZelPLMMngtSaveServices::HasBeenModified(checked, modified, "ZelPLMEvolutionCmd"), E_FAIL);
  ASSERT_TRUE(modified);
  EXPECT_EQ(*modified, "Washer");
  ZelListPtrZelIPLMComponent saved;
  saved.Append(ZelPLMWorld::GetComponent("PartRef"));
  // modified still holds the text of the call before, so finding it empty afterwards shows that
  // the call clears it when nothing is modified.
  EXPECT_EQ(ZelPLMMngtSaveServices::HasBeenModified(saved, modified, "ZelPLMEvolutionCmd"), S_OK);
  EXPECT_FALSE(modified);
}

// Having no reference is not an error: the call gives S_OK and an empty handle, so callers must
// test the handle. This differs from TargetComponent, where LostInst and Doc stand for themselves.
TEST_F(PLMWorldTest, ReferenceOfACommandPropagatesFromInstancesAndOccurrences) {
  struct Row {
    const char* selected;
    const char* reference;  // null: none
  } rows[] = {{"PartRef", "PartRef"}, {"PartInst", "PartRef"}, {"PartOcc", "PartRef"},
              {"LostInst", nullptr},  {"Doc", nullptr}};
  for (const Row& row : rows) {
    // Declared inside the loop so that no row can pass with the reference of the row before.
    ZelIPLMComponent_var reference;
    EXPECT_EQ(ZelPLMCommandPropagationServices::GetReference(ZelPLMWorld::GetObject(row.selected).Get(), reference.Put()), S_OK);
    if (!row.reference) {
      EXPECT_FALSE(reference) << row.selected;
      continue;
    }
    ASSERT_TRUE(reference) << row.selected;
    EXPECT_EQ(PLMIDOf(reference), ZelPLMWorld::GetPLMID(row.reference));
  }
}

TEST_F(PLMWorldTest, IdentifyingLoadingAndWindowStatus) {
  ZelPLMID plmid;
  EXPECT_EQ(ZelQDMNavPLMServices::GetPLMID(ZelPLMWorld::GetComponent("PartRef").Get(), plmid, 1, 0), S_OK);
  EXPECT_EQ(plmid, ZelPLMWorld::GetPLMID("PartRef"));
  ZelIAdpPLMIdentificator_var identificator;
  EXPECT_EQ(ZelQDMNavPLMServices::GetAdpID(ZelPLMWorld::GetComponent("Doc").Get(), identificator.Put()), S_OK);
  // The handle still holds the identificator of Doc, and after the failure it must be empty rather
  // than keep the old one. An occurrence has no identificator to give, as it is no component.
  EXPECT_EQ(ZelQDMNavPLMServices::GetAdpID(ZelPLMWorld::GetObject("PartOcc").Get(), identificator.Put()), E_FAIL);
  EXPECT_FALSE(identificator);

  ZelListValZelPLMID toLoad{ZelPLMWorld::GetPLMID("Unloaded")};
  ZelListPtrZelIPLMComponent loaded;
  EXPECT_EQ(ZelPLMGenericServices::LoadObjectsInSession(toLoad, loaded), S_OK);
  ASSERT_EQ(loaded.Size(), 1);
  EXPECT_TRUE(ZelPLMWorld::IsLoaded("Unloaded"));
  // One deleted object makes the whole list fail, even though PartRef could be loaded, and nothing
  // is added to loaded.
  ZelListValZelPLMID bad{ZelPLMWorld::GetPLMID("PartRef"), ZelPLMWorld::GetPLMID("Deleted")};
  EXPECT_EQ(ZelPLMGenericServices::LoadObjectsInSession(bad, loaded), E_FAIL);
  EXPECT_EQ(loaded.Size(), 1);  // nothing appended on failure
  // Both requests are recorded with the size of their list, the failed one included.
  EXPECT_EQ(Requests(_Journal), (std::vector<std::string>{"LoadObjectsInSession:1", "LoadObjectsInSession:2"}));

  int status = -1;
  EXPECT_EQ(ZelPLMUIManagementServices::CheckObjectWindow(ZelPLMWorld::GetComponent("PartRef").Get(), status), S_OK);
  EXPECT_EQ(status, 0);
}

// One deleted object does not fail the query for the whole list. Its lack of an answer shows only
// in GetInfos for that identificator and as one error in the monitor.
TEST_F(PLMWorldTest, ComponentQueryFailsExactlyForDeletedObjects) {
  ZelListPtrZelIAdpPLMIdentificator identificators;
  for (const char* name : {"PartRef", "Deleted", "UpsPart"}) {
    ZelIAdpPLMIdentificator_var identificator;
    ASSERT_EQ(ZelPLMWorld::GetComponent(name)->GetAdpID(identificator.Put()), S_OK);
    identificators.Append(identificator);
  }
  ZelIAdpErrorMonitor_var monitor;
  ASSERT_EQ(ZelAdpErrorMonitorFactory::CreateErrorMonitor(ZelUuid(), monitor.Put()), S_OK);
  // Lives outside the block of the query because the answers have to stay readable after the query
  // object is gone.
  ZelAdpComponentsInfos infos;
  {
    ZelAdpComponentQuery query(monitor);
    EXPECT_EQ(query.GetMaskValuesFromList(identificators, 2, infos), S_OK);
  }
  // Three were asked and two answered, the deleted one being left out.
  EXPECT_EQ(infos.Size(), 2);
  // Indexed from 0 while identificators counts from 1, hence the i - 1 below.
  const HRESULT expected[] = {S_OK, E_FAIL, S_OK};
  for (int i = 1; i <= 3; ++i) {
    int mask = 0;
    EXPECT_EQ(infos.GetInfos(identificators[i], mask), expected[i - 1]) << i;
  }
  EXPECT_EQ(monitor->GetErrorCount(), 1);
  EXPECT_EQ(Requests(_Journal), std::vector<std::string>{"GetMaskValuesFromList:3"});

  // The answers do not depend on the order of the questions (0: a null identificator).
  const std::vector<int> orders[] = {{3, 2, 1}, {1, 1, 3, 2, 2}, {2, 0, 3, 1}, {0, 1, 2, 3}};
  // Going backwards, asking twice and beginning with null all have to give the same answers, so
  // GetInfos must look up the identificator and not step through the results. In {1, 1, 3, 2, 2}
  // the second question about 1 succeeds again, and both about 2 fail.
  for (const std::vector<int>& order : orders) {
    ZelAdpComponentQuery query(monitor);
    ASSERT_EQ(query.GetMaskValuesFromList(identificators, 2, infos), S_OK);
    for (const int i : order) {
      int mask = 0;
      const HRESULT rc = infos.GetInfos(i == 0 ? nullptr : identificators[i], mask);
      EXPECT_EQ(rc, i == 0 ? E_FAIL : expected[i - 1]) << "identificator " << i;
      if (SUCCEEDED(rc)) {
        EXPECT_EQ(mask, 2);
      }
    }
  }

  // monitor still holds the first one, so this also shows that a failed creation leaves the handle
  // empty.
  ZelPLMWorld::SetFailure("CreateErrorMonitor", E_FAIL);
  EXPECT_EQ(ZelAdpErrorMonitorFactory::CreateErrorMonitor(ZelUuid(), monitor.Put()), E_FAIL);
  EXPECT_FALSE(monitor);
}

TEST_F(PLMWorldTest, QueryObjectsReadTheirAttributesOnceFetched) {
  ZelIQDMNavObjAttrRead_var query;
  ASSERT_EQ(ZelQDMNavQueryServices::CreateEmptyQueryObj(ZelPLMWorld::GetPLMID("PartRef"), query.Put()), S_OK);
  ZelIQDMNavObjAttrRead_var deleted;
  // A query object can be made for a deleted object too, since making one sends no request; only
  // the null identifier is refused. That the object is gone comes out when its attributes are
  // fetched.
  ASSERT_EQ(ZelQDMNavQueryServices::CreateEmptyQueryObj(ZelPLMWorld::GetPLMID("Deleted"), deleted.Put()), S_OK);
  ZelIQDMNavObjAttrRead_var none;
  EXPECT_EQ(ZelQDMNavQueryServices::CreateEmptyQueryObj(ZelPLMID_Null, none.Put()), E_FAIL);
  EXPECT_FALSE(none);

  ZelUnicodeString value;
  // Before the fetch a query object knows its identifier but no attribute, so reading one fails.
  EXPECT_EQ(query->GetAttributeValue("current", value), E_FAIL);
  ZelListPtrZelIQDMNavObjAttrRead queries, updated;
  queries.Append(query);
  queries.Append(deleted);
  // The call succeeds although only one of the two could be filled. updated lists those that were,
  // and the deleted one stays without attributes.
  EXPECT_EQ(ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(queries, {}, 0, &updated), S_OK);
  EXPECT_EQ(updated.Size(), 1);
  EXPECT_EQ(query->GetAttributeValue("current", value), S_OK);
  EXPECT_EQ(value, "IN_WORK");
  EXPECT_FALSE(deleted->HasAttributes());
  // An empty list is accepted, as is a null pointer for the updated objects. It sends no request,
  // so the journal below holds only the fetch for two.
  EXPECT_EQ(ZelQDMNavSearchServices::UpdateMissingAttributesForFTS({}, {}, 0, nullptr), S_OK);
  EXPECT_EQ(Requests(_Journal), std::vector<std::string>{"UpdateMissingAttributesForFTS:2"});

  // A query object is a component of its object, known to the browser by its id text.
  EXPECT_EQ(PLMIDOf(query), ZelPLMWorld::GetPLMID("PartRef"));
  ZelUnicodeString identifier;
  ASSERT_EQ(ZelQueryInterface<ZelISkarvoBrowserObject>(query)->GetIdentifier(identifier), S_OK);
  EXPECT_EQ(identifier, "0A000000000000000000000000000002");
}

// Every selected element is split into the object to show and the context it was selected in.
TEST_F(PLMWorldTest, CurrentSelectionComesFromTheWorld) {
  ZelCSO* cso = ZelFrmEditor::GetCurrentEditor()->GetCSO();
  ASSERT_EQ(cso->GetSize(), 2);
  const char* leaves[] = {"PartOcc", "Doc"};
  // A null entry means that the element has no context: the call still succeeds and leaves the
  // handle empty.
  const char* contexts[] = {"Root", nullptr};
  for (int i = 1; i <= 2; ++i) {
    ZelBaseUnknown_var shown, context;
    // Both handles are new in each round, so the empty context of Doc cannot be one left over from
    // PartOcc.
    ASSERT_EQ(ZelPLMFrameServices::GetObjectToDisplay(cso->GetElement(i), shown.Put(), context.Put()), S_OK);
    EXPECT_TRUE(shown->IsEqual(ZelPLMWorld::GetObject(leaves[i - 1]).Get()));
    if (contexts[i - 1]) {
      EXPECT_TRUE(context && context->IsEqual(ZelPLMWorld::GetObject(contexts[i - 1]).Get()));
    } else {
      EXPECT_FALSE(context);
    }
  }
}

TEST_F(PLMWorldTest, ConnectionsGiveTheServerOfTheFirstUsableOne) {
  EXPECT_EQ(ZelPLMWorld::GetServerBaseUrl(), "https://plm.example:443/space");
  ZelIPLMCompConnectionService_var service;
  ASSERT_EQ(ZelPLMComponentServices::GetConnectionService(service.Put()), S_OK);
  ZelListPtrZelIPLMConnection connections;
  ASSERT_EQ(service->GetConnections(ZelPLMRepositoryName(), connections), S_OK);
  ASSERT_EQ(connections.Size(), 2);
  EXPECT_EQ(connections[1]->GetState(), 1);
  EXPECT_EQ(connections[2]->GetState(), 0);
  // The parameters are read from the second connection, whose state is 0. Its server name and URI
  // are the ones found in the base address checked at the top, so that address does not simply
  // follow the first in the list.
  ZelPLMConnectionParameters_var parameters;
  ASSERT_EQ(connections[2]->GetConnectionParameters(parameters.Put()), S_OK);
  ZelUnicodeString value;
  EXPECT_EQ(parameters->GetParameterValue(ZelPLMConnectionParameters::ENV_SERVERNAME, value), S_OK);
  EXPECT_EQ(value, "plm.example");
  EXPECT_EQ(parameters->GetParameterValue(ENV_URI, value), S_OK);
  EXPECT_EQ(value, "space");
  ZelListPtrZelIPLMConnection other;
  // A repository without connections gives S_OK and an empty list, so callers have to check the
  // size as well as the status.
  EXPECT_EQ(service->GetConnections(ZelPLMRepositoryName("Other"), other), S_OK);
  EXPECT_TRUE(other.IsEmpty());
}

TEST_F(PLMWorldTest, ThePLMServerServesTheRepositorysWebPages) {
  std::string file, reason;
  // The part after /space/webapps is looked up under the web root and the query text after the
  // question mark is dropped, which leaves /App/Page.html.
  EXPECT_EQ(ZelWebServer::ResolveUrl("https://plm.example:443/space/webapps/App/Page.html?x=1", file, reason), S_OK)
      << reason;
  EXPECT_EQ(file, std::string(ZEL_TEST_WEB_ROOT) + "/App/Page.html");
  // The mapping belongs to the world: once that is cleared, the same page can no longer be found.
  ZelPLMWorld::Clear();
  EXPECT_EQ(ZelWebServer::ResolveUrl("https://plm.example:443/space/webapps/App/Page.html", file, reason), E_FAIL);
}

// "title" for a starter, "title{...}" for a container, "-" for a separator.
std::string MenuText(ZelCmdContainer* menu) {
  std::string out;
  // Walks the children in menu order and puts a comma before each but the first. An empty menu
  // gives an empty text.
  for (ZelCmdAccess* item = menu->GetFirstChild(); item; item = item->GetNext()) {
    if (!out.empty()) out += ",";
    // The kind is asked by name before each static_cast, because the cast itself checks nothing. A
    // container is written by calling this function again, so menus may be nested to any depth.
    if (item->IsAKindOf("ZelCmdContainer")) {
      out += item->GetTitle().Str() + "{" + MenuText(static_cast<ZelCmdContainer*>(item)) + "}";
    } else if (item->IsAKindOf("ZelCmdStarter")) {
      out += item->GetTitle().Str() + "(" + static_cast<ZelCmdStarter*>(item)->GetHeaderId().Str() + ")";
    } else {
      out += "-";
    }
  }
  return out;
}

TEST_F(PLMWorldTest, ContextMenusAreHostMenusKnownOnceTheAttributesAreFetched) {
  ZelIQDMNavObjAttrRead_var query;
  ASSERT_EQ(ZelQDMNavQueryServices::CreateEmptyQueryObj(ZelPLMWorld::GetPLMID("PartRef"), query.Put()), S_OK);
  ZelIContextualMenu_var menus = ZelQueryInterface<ZelIContextualMenu>(query);
  ASSERT_TRUE(menus);
  ZelCmdContainer_var menu;
  // Before the attributes are fetched the answer is S_OK with no menu, so the status alone does
  // not tell whether there is one to show.
  EXPECT_EQ(menus->GetContextualMenu(menu.Put()), S_OK);
  EXPECT_FALSE(menu);
  ZelListPtrZelIQDMNavObjAttrRead queries;
  queries.Append(query);
  ASSERT_EQ(ZelQDMNavSearchServices::UpdateMissingAttributesForFTS(queries, {}, 0, nullptr), S_OK);
  // The same interface pointer is asked again; only the fetch in between makes the difference.
  EXPECT_EQ(menus->GetContextualMenu(menu.Put()), S_OK);
  ASSERT_TRUE(menu);
  // One text checks titles, headers, order and nesting together. The empty brackets after New
  // Evolution are a starter without a header.
  EXPECT_EQ(MenuText(menu), "Properties(PropertiesHdr),Lifecycle{Change Maturity(ZelPLMChangeMaturityWidgetCmdHdr),-,New Evolution()}");

  ZelCmdContainer_var none;
  // An object may offer the menu interface and still have no menu, which again is no error.
  EXPECT_EQ(ZelQueryInterface<ZelIContextualMenu>(ZelPLMWorld::GetObject("Doc"))->GetContextualMenu(none.Put()), S_OK);
  EXPECT_FALSE(none);
}

TEST_F(PLMWorldTest, UserContextAnswersFromTheWorld) {
  ZelString context;
  EXPECT_EQ(ZelQDMNavConnectionServices::GetCurrentSecurityContext(context), S_OK);
  EXPECT_EQ(context.Str(), "Designer.Company.Standard");

  EXPECT_EQ(ZelPLMChangeActionServices::IsMultiChangeActivated(), 0);
  ZelPLMID changeAction;
  EXPECT_EQ(ZelAdpChangeLogGetter().GetPLMIDOfTheCurrentAction(changeAction), S_OK);
  EXPECT_EQ(changeAction, ZelPLMWorld::GetPLMID("CA1"));
  ZelListPtr<ZelBaseUnknown> objects;
  // changeAction still holds CA1 here, so the call has to reset it to null when it finds no single
  // action for the empty list.
  EXPECT_EQ(ZelPLMServicesForECA::GetUniqueChangeAction(objects, changeAction), E_FAIL);
  EXPECT_TRUE(changeAction.IsNull());
  // The empty list was still sent, with a count of 0, while the other calls above left no server
  // request.
  EXPECT_EQ(Requests(_Journal), (std::vector<std::string>{"GetUniqueChangeAction:0"}));

  struct Row {
    const char* command;
    HRESULT status;
    bool granted;  // starting from true
  } rows[] = {{"ZelPLMEvolutionCmd", S_OK, false}, {"AnyOther", S_OK, true}, {"Unanswered", E_FAIL, true}};
  for (const Row& row : rows) {
    // Set to true each time to see what a call does to it. A refusal comes back as S_OK with the
    // flag at false, so a caller must read the flag too. A failing call leaves it true, so the
    // flag means nothing unless the status is good.
    bool granted = true;
    EXPECT_EQ(ZelPLMSecurityServices::CheckAccess(row.command, granted, 1, nullptr), row.status) << row.command;
    EXPECT_EQ(granted, row.granted) << row.command;
  }
}

TEST_F(PLMWorldTest, BrowserResultsAndResultsWindow) {
  ZelListValZelBaseUnknown_var results;
  EXPECT_EQ(ZelSkarvoBrowserServices::GetSelectedResults(results, "NotDefined_Browser", 0), S_OK);
  ASSERT_EQ(results.Size(), 2);
  // The selection may mix kinds: the first result is a query object with readable attributes, the
  // second is not.
  EXPECT_TRUE(ZelQueryInterface<ZelIQDMNavObjAttrRead>(results[1]));
  EXPECT_FALSE(ZelQueryInterface<ZelIQDMNavObjAttrRead>(results[2]));
  ZelListValZelBaseUnknown_var none;
  // A browser name without results gives S_OK and an empty list.
  EXPECT_EQ(ZelSkarvoBrowserServices::GetSelectedResults(none, "Elsewhere", 0), S_OK);
  EXPECT_TRUE(none.IsEmpty());

  ZelListPtrZelIPLMComponent sources;
  sources.Append(ZelPLMWorld::GetComponent("PartRef"));
  ZelListValZelPLMID created{ZelPLMWorld::GetPLMID("Unloaded")};
  ZelUnicodeString message;
  EXPECT_EQ(ZelPLMShowResultServices::ShowResultsInWindow(sources, created, sources, "New Evolutions", message, 4, 1, 0),
            S_OK);
  EXPECT_EQ(message, "2 objects created");
  ASSERT_EQ(ZelPLMWorld::GetResultsWindows().size(), 1u);
  // A copy, so it stays valid whether GetResultsWindows returns its list by value or by reference.
  const ZelPLMWorld::ResultsWindow window = ZelPLMWorld::GetResultsWindows()[0];
  // Sources are noted by alias and created objects by the text of their physical identifier; the
  // created one is not loaded here.
  EXPECT_EQ(window.sources, std::vector<std::string>{"Bracket"});
  EXPECT_EQ(window.created, std::vector<std::string>{ZelPLMWorld::GetPhysicalIdText("Unloaded").Str()});
  EXPECT_EQ(window.windowStatus, 4);
  EXPECT_TRUE(window.fromBrowser);
  ASSERT_EQ(_Journal.OfKind("results.window").size(), 1u);
  EXPECT_EQ(_Journal.OfKind("results.window")[0].Text("title"), "New Evolutions");

  // A call without created objects is refused. Neither this one nor the failing one after it may
  // add a window, which the last count confirms.
  EXPECT_EQ(ZelPLMShowResultServices::ShowResultsInWindow(sources, {}, sources, "x", message, 0, 0, 0), E_INVALIDARG);
  ZelPLMWorld::SetFailure("ShowResultsInWindow", E_FAIL);
  EXPECT_EQ(ZelPLMShowResultServices::ShowResultsInWindow(sources, created, sources, "x", message, 0, 0, 0), E_FAIL);
  EXPECT_EQ(ZelPLMWorld::GetResultsWindows().size(), 1u);
}

// justBuilt tells whether a call had to build the list: 1 the first time, 0 while the list is
// kept, and 1 again after cleaning.
TEST_F(PLMWorldTest, LifeCycleControlsAreBuiltOnceUntilCleanedUp) {
  int justBuilt = -1;
  auto controls = ZelIPLMLifeCycleCommandControlServices::GetAllLifeCycleCommandControlImplementations(justBuilt);
  EXPECT_EQ(justBuilt, 1);
  ASSERT_TRUE(controls);
  ASSERT_EQ(controls->Size(), 2);
  int answer = 0;
  // The status tells whether a control has an answer for the command, and answer is filled only as
  // an output of that. The second control fails for the same command, which is no fault of the
  // list.
  EXPECT_EQ((*controls)[1]->IsCommandControlled(42, answer), S_OK);
  EXPECT_EQ(answer, 3);
  ZelListValZelPLMID plmids;
  ZelRawCollint values;
  ZelListValZelUnicodeString texts;
  EXPECT_EQ((*controls)[1]->ControlCommand(42, ZelListPtrZelIPLMComponent(), plmids, values, texts), 1);
  EXPECT_EQ((*controls)[2]->IsCommandControlled(42, answer), E_FAIL);
  // Two calls on the first control and one on the second, the failed one being recorded as well.
  EXPECT_EQ(_Journal.OfKind("lifecycle.control").size(), 3u);

  EXPECT_TRUE(ZelIPLMLifeCycleCommandControlServices::GetAllLifeCycleCommandControlImplementations(justBuilt));
  EXPECT_EQ(justBuilt, 0);
  // controls, obtained before the cleaning, is not used from here on; the list is asked for anew.
  ZelIPLMLifeCycleCommandControlServices::CleanAllLifeCycleCommandControlImplementations(3);
  EXPECT_EQ(ZelPLMWorld::GetLifeCycleControlCleanCount(), 1);
  EXPECT_TRUE(ZelIPLMLifeCycleCommandControlServices::GetAllLifeCycleCommandControlImplementations(justBuilt));
  EXPECT_EQ(justBuilt, 1);
}

TEST_F(PLMWorldTest, HandlesLeaveNothingAliveAndOutliveTheWorld) {
  // The selection is emptied before counting, so that objects it lets go of do not change the
  // figure compared at the end.
  ZelFrmEditor::GetCurrentEditor()->GetCSO()->Empty();
  const long live = ZelBaseUnknown::LiveObjects();
  {
    ZelIPLMComponent_var kept = ZelPLMWorld::GetComponent("PartRef");
    {
      // Raises the depth for as long as it lives and lowers it in its destructor, so the block
      // alone decides how long extended navigation is on.
      ZelPLMExtendedNavigationUnlocker unlock;
      EXPECT_EQ(ZelPLMWorld::GetExtendedNavigationDepth(), 1);
    }
    EXPECT_EQ(ZelPLMWorld::GetExtendedNavigationDepth(), 0);
    // Clears the world while kept is still held. The handle must stay usable: its calls then
    // answer with a failure or an empty text.
    ZelPLMWorld::Clear();
    ZelIAdpPLMIdentificator_var identificator;
    EXPECT_EQ(kept->GetAdpID(identificator.Put()), E_FAIL);
    EXPECT_EQ(ZelQueryInterface<ZelIAlias>(kept)->GetAlias(), "");
  }
  // The figure was taken before Clear and has to be met again once the block has released its
  // handles.
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), live);
}

}  // namespace
