// The controller base class's part in the host's selection: what NotifToSelector and
// NotifMultiToSelector put into the current selection.
#include <gtest/gtest.h>

#include "ZelCAfrAdapterCAfrComponentController.h"
#include "ZelCSO.h"
#include "ZelHostControls.h"
#include "ZelHostJournal.h"
#include "ZelHostTestFixture.h"

namespace {

// Gives a controller a current object or a list of picked ones, calls its notify methods and reads
// the outcome back from the current editor's CSO. The objects carry nothing but their identity, so
// checks compare pointers. The derived controller feeds the base class through GetSelectedObjects
// and counts the path elements it makes. The second test takes away first the CSO and then the
// editor, so it reads the CSO before doing so.
class Thing : public ZelBaseUnknown {};

// A controller whose page asked for some objects, as a panel controller keeps them.
class SelectingController : public ZelCAfrAdapterCAfrComponentController {
 public:
  void GetSelectedObjects(ZelListValZelBaseUnknown_var& objects) override { objects = picked; }
  // Counts and then delegates, so the path elements are real ones and a test can tell whether the
  // base class went through this virtual method.
  ZelPathElement* CreatePathElement(ZelBaseUnknown_var object) override {
    ++pathElementsMade;
    return ZelCAfrAdapterCAfrComponentController::CreatePathElement(object);
  }
  ZelListValZelBaseUnknown_var picked;
  int pathElementsMade = 0;
};

class ControllerBaseTest : public ZelHostTest {
 protected:
  static ZelCSO* Cso() { return ZelFrmEditor::GetCurrentEditor()->GetCSO(); }
};

}  // namespace

TEST_F(ControllerBaseTest, SelectorCallsReplaceTheCurrentSelection) {
  ZelVar<SelectingController> controller = ZelNew<SelectingController>();
  ZelBaseUnknown_var earlier = ZelNew<Thing>();
  // An element is already selected, so replacing can be told from adding: the size must be 1
  // afterwards, not 2.
  Cso()->AddElement(ZelNew<ZelPathElement>(earlier.Get()), 1);

  ZelBaseUnknown_var one = ZelNew<Thing>();
  controller->SetCurrentObject(one);
  ZelJournalRecorder journal;
  EXPECT_EQ(controller->NotifToSelector(), S_OK);
  ASSERT_EQ(Cso()->GetSize(), 1);
  EXPECT_EQ(Cso()->GetElement(1)->GetLeaf(), one.Get());
  EXPECT_TRUE(controller->IsSelected(one));
  EXPECT_FALSE(controller->IsSelected(earlier));

  for (int i = 0; i < 3; ++i) controller->picked.Append(ZelNew<Thing>());
  EXPECT_EQ(controller->NotifMultiToSelector(), S_OK);
  ASSERT_EQ(Cso()->GetSize(), 3);
  // Both the CSO and the list are indexed from 1, and the picked order is kept.
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(Cso()->GetElement(i)->GetLeaf(), controller->picked[i].Get());
  // One from NotifToSelector plus three from NotifMultiToSelector.
  EXPECT_EQ(controller->pathElementsMade, 4) << "every path element comes from CreatePathElement";
  EXPECT_TRUE(controller->IsSelectedWithoutCSO(controller->picked[2]));
}

TEST_F(ControllerBaseTest, NothingToSelectOrNowhereToSelectLeavesTheSelectionAlone) {
  ZelVar<SelectingController> controller = ZelNew<SelectingController>();
  {
    // The block holds the only strong reference, so the object is gone when it closes.
    ZelBaseUnknown_var gone = ZelNew<Thing>();
    controller->SetCurrentObject(gone);
  }
  EXPECT_FALSE(controller->GetCurrentObject()) << "the current object is a weak reference";
  EXPECT_EQ(controller->NotifToSelector(), S_FALSE);
  EXPECT_EQ(controller->NotifMultiToSelector(), S_FALSE);
  EXPECT_EQ(Cso()->GetSize(), 0);

  ZelBaseUnknown_var one = ZelNew<Thing>();
  // A live object is set first; without one the calls below could stop at having nothing to
  // select.
  controller->SetCurrentObject(one);
  ZelSetCSOPresent(false);
  EXPECT_EQ(controller->NotifToSelector(), E_FAIL);
  ZelSetEditorPresent(false);
  EXPECT_EQ(controller->NotifToSelector(), E_FAIL);
  // Still zero after two failures, so no path element is made when there is nowhere to put it. The
  // check must precede the next line, whose direct call raises the counter.
  EXPECT_EQ(controller->pathElementsMade, 0);
  EXPECT_EQ(controller->CreatePathElement(nullptr), nullptr);
}
