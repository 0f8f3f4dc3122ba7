// Identities of the PLM object interfaces.
#include "ZelIAlias.h"
#include "ZelICkeObject.h"
#include "ZelIContextualMenu.h"
#include "ZelIImmOccurrenceNavigate.h"
#include "ZelIPLMNavInstance.h"
#include "ZelIPLMNavReference.h"
#include "ZelIQDMNavObjAttrRead.h"
#include "ZelISkarvoBrowserObject.h"

// Defines the identities of the interfaces from the headers above, one macro use each.
// ZelBaseUnknown is named as the base every time, so none of them is recorded here as derived from
// another.
ZEL_DEFINE_INTERFACE(ZelIAlias, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelICkeObject, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIContextualMenu, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIImmOccurrenceNavigate, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIPLMNavReference, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIPLMNavInstance, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIQDMNavObjAttrRead, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelISkarvoBrowserObject, ZelBaseUnknown)
