// Message catalogs: the user texts of the host and its modules, by catalog and key.
//
// BuildMessage(catalog, key, parameters, default) answers the catalog's text for the key with
// the parameters put in place of /p1, /p2, ... (in one pass: a parameter's own text is never
// searched again). When the catalog or the key is missing, the default text stands, with the
// parameters put in the same way.
//
// Catalogs are UTF-8 resource files, one per catalog, named <catalog>.msgcat, in the folder
// "msgcatalog" of the resource directory: the one the host controls set, else the folder
// named by the environment variable ZEL_RESOURCE_PATH, else the resource folder of the host's
// installation. Each catalog file is read once (the format is described in
// docs/message-catalogs.md). Texts set by the host controls stand before the files' texts.
// ZelResetPlatform forgets the texts set, the files read and the resource directory set.
#pragma once

#include <string_view>

#include "ZelListVal.h"
#include "ZelOmxMaps.h"
#include "ZelPlatformApi.h"
#include "ZelStatus.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZEL_PLATFORM_API ZelMsgCatalog {
 public:
  static ZelUnicodeString BuildMessage(const ZelString& catalog, const ZelString& key,
                                       const ZelListValZelUnicodeString& parameters,
                                       const ZelUnicodeString& defaultText);
  static ZelUnicodeString BuildMessage(const ZelString& catalog, const ZelString& key,
                                       const ZelUnicodeString& defaultText = ZelUnicodeString());

  // Reads a catalog text into key -> text entries (a later line replaces an earlier one
  // with the same key). Answers S_OK, or S_FALSE when malformed lines were left out.
  static HRESULT ParseCatalogText(std::string_view text, ZelOmxOHMap<ZelString, ZelUnicodeString>& entries);
  // Puts the parameters in place of /p1, /p2, ...; a placeholder with no such parameter stays.
  static ZelUnicodeString Substitute(const ZelUnicodeString& text,
                                     const ZelListValZelUnicodeString& parameters);
};
