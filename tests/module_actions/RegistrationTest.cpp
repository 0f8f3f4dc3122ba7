// The two actions are registered with the object modeler by the module record: asking an
// action for ZelIImmWebToWinAction through the class dictionary answers the object itself.
#include <gtest/gtest.h>

#include <string>

#include "ZelIImmWebToWinAction.h"
#include "ZelObjectModeler.h"
#include "ZelPLMBaseWebInWinLifecycleExecuteOnOk.h"
#include "ZelPLMBaseWebInWinLifecyclePostTreatments.h"

namespace {

// One action class: its meta object, the factory expected in the dictionary, and a maker. make
// returns the adapter base type so that both classes fit one function-pointer type.
struct BindingCase {
  const char* className;
  const ZelMetaClass* (*meta)();
  ZelInterfaceFactory factory;
  ZelVar<ZelImmWebToWinActionAdapter> (*make)();
};

// An empty selection is enough, because the test never executes the action.
ZelVar<ZelImmWebToWinActionAdapter> MakePostTreatment() {
  ZelListPtrZelIPLMComponent none;
  return ZelNew<ZelPLMBaseWebInWinLifecyclePostTreatments>(
      ZelUnicodeString("WebToWinAction_PostTreatment"), none, ZelUnicodeString(), 0,
      static_cast<unsigned char>(0), ZelString(), ZelString(), ZelString(), static_cast<unsigned char>(1));
}

const BindingCase kBindings[] = {
    {"ZelPLMBaseWebInWinLifecycleExecuteOnOk", &ZelPLMBaseWebInWinLifecycleExecuteOnOk::ClassMetaObject,
     &CreateBOAZelIImmWebToWinActionZelPLMBaseWebInWinLifecycleExecuteOnOk,
     [] {
       return ZelVar<ZelImmWebToWinActionAdapter>(ZelNew<ZelPLMBaseWebInWinLifecycleExecuteOnOk>(
           ZelUnicodeString("WebToWinAction_OnOKButton"), nullptr));
     }},
    {"ZelPLMBaseWebInWinLifecyclePostTreatments", &ZelPLMBaseWebInWinLifecyclePostTreatments::ClassMetaObject,
     &CreateBOAZelIImmWebToWinActionZelPLMBaseWebInWinLifecyclePostTreatments, &MakePostTreatment},
};

class ActionBinding : public testing::TestWithParam<BindingCase> {};

TEST_P(ActionBinding, AdapterAnswersTheObjectItself) {
  const long before = ZelBaseUnknown::LiveObjects();
  {
    const BindingCase& c = GetParam();
    const ZelOMModule* module = ZelOMModule::Find("ZelPLMBaseLifeCycleCmdWidget");
    ASSERT_NE(module, nullptr);
    // Counts the whole module, so it is 3 though the table has two rows; another registration in
    // the module changes it.
    EXPECT_EQ(module->GetRegisteredCount(), 3);
    // Function pointers are compared, so the dictionary must hold this very factory for the pair
    // of class and interface.
    EXPECT_EQ(ZelFillDictionary::Find(c.meta(), ZelIImmWebToWinAction::ClassId()), c.factory);

    const ZelMetaClass* meta = c.meta();
    EXPECT_STREQ(meta->GetName(), c.className);
    EXPECT_EQ(meta->GetBase(), ZelIImmWebToWinAction::MetaObject());
    EXPECT_STREQ(meta->GetLateType(), "Zelnull");

    ZelVar<ZelImmWebToWinActionAdapter> action = c.make();
    EXPECT_STREQ(action->IsA(), c.className);
    // Adopt takes over the reference the factory returned, so answered releases it at the end of
    // the block and the live count can go back to before.
    ZelBaseUnknown_var answered = ZelBaseUnknown_var::Adopt(c.factory(action, nullptr));
    // The cast gives both pointers the same type, so equality means the same object and not an
    // adapter wrapped around it.
    EXPECT_EQ(answered.Get(), static_cast<ZelBaseUnknown*>(action.Get()));
  }
  EXPECT_EQ(ZelBaseUnknown::LiveObjects(), before);
}

INSTANTIATE_TEST_SUITE_P(Module, ActionBinding, testing::ValuesIn(kBindings),
                         [](const auto& row) { return std::string(row.param.className); });

}  // namespace
