// The stamp of another contract than this package's: the stamp module is built with this
// header in place of the package's, as a module built against another package would be.
#pragma once

#define ZEL_CONTRACT_STAMP "zelcontract-0000000000000000"
