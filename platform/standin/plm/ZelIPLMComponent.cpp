// The identities of the PLM component interfaces (ZelIPLMComponent.h).
#include "ZelIPLMComponent.h"

ZEL_DEFINE_INTERFACE(ZelIAdpPLMIdentificator, ZelBaseUnknown)
ZEL_DEFINE_INTERFACE(ZelIPLMComponent, ZelBaseUnknown)
