// The adaptor layer's component query: asks the server, for a list of identificators, the
// state of each object. Objects deleted on the server have no answer.
// - ZelAdpErrorMonitorFactory::CreateErrorMonitor: the monitor that collects the errors of
//   a query (the world may make it fail).
// - ZelAdpComponentQuery::GetMaskValuesFromList: one server request (journaled with the
//   number of identificators); fills a ZelAdpComponentsInfos with one entry per object
//   that exists on the server.
// - ZelAdpComponentsInfos::GetInfos: the entry of an identificator; E_FAIL when it has none.
#pragma once

#include <vector>

#include <boost/unordered/unordered_flat_map.hpp>

#include "ZelBaseUnknown.h"
#include "ZelBinary.h"
#include "ZelIAdpPLMIdentificator.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"

class ZEL_PLATFORM_API ZelIAdpErrorMonitor : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIAdpErrorMonitor)
 public:
  virtual ZelUuid GetId() = 0;
  // The errors collected so far (one text per object that could not be queried).
  virtual int GetErrorCount() = 0;
  virtual void AddError(const ZelUnicodeString& error) = 0;
};
ZEL_DECLARE_VAR(ZelIAdpErrorMonitor)

class ZEL_PLATFORM_API ZelAdpErrorMonitorFactory {
 public:
  // Writes a counted reference on a new monitor (fill through ZelVar::Put()).
  static HRESULT CreateErrorMonitor(const ZelUuid& id, ZelIAdpErrorMonitor** monitor);
};

class ZEL_PLATFORM_API ZelAdpComponentsInfos {
 public:
  int Size() const { return static_cast<int>(_Entries.size()); }
  // The mask value of the identificator's object; E_FAIL when the query has no entry for it.
  HRESULT GetInfos(ZelIAdpPLMIdentificator* identificator, int& mask) const;

  // A PLMID added twice keeps its first entry's mask.
  void Add(const ZelPLMID& plmid, int mask) {
    _Entries.push_back({plmid, mask});
  }
  void RemoveAll() {
    _Entries.clear();
    _Index.clear();
    _Indexed = 0;
    _Asked.clear();
    _NextAsked = 0;
  }

 private:
  friend class ZelAdpComponentQuery;
  struct Entry {
    ZelPLMID _PLMID;
    int _Mask;
  };
  // What the query answered for each identificator it was given, in the order given
  // (`_Entry` -1: no entry). Callers nearly always ask in that order: each answer is then
  // the next one of this list, without a search of a large table.
  struct Asked {
    const ZelIAdpPLMIdentificator* _Identificator;
    ZelPLMID _PLMID;
    int _Entry;
  };
  const Entry* Indexed(const ZelPLMID& plmid) const;

  std::vector<Entry> _Entries;
  // PLMID -> position of its first entry, made at the first question out of order.
  mutable boost::unordered_flat_map<ZelPLMID, std::size_t, std::hash<ZelPLMID>> _Index;
  mutable std::size_t _Indexed = 0;  // entries in the index
  std::vector<Asked> _Asked;
  mutable std::size_t _NextAsked = 0;
};

class ZEL_PLATFORM_API ZelAdpComponentQuery {
 public:
  // The query reports its errors to `monitor`, which it holds while it lives.
  explicit ZelAdpComponentQuery(ZelIAdpErrorMonitor* monitor) : _Monitor(monitor) {}

  // Empties `infos`, then fills it (see the header comment). `mask` is the kind of state
  // asked for; the answer holds it for each object. E_FAIL without a monitor or when the
  // server fails the request.
  HRESULT GetMaskValuesFromList(const ZelListPtrZelIAdpPLMIdentificator& identificators, int mask,
                                ZelAdpComponentsInfos& infos);

 private:
  ZelIAdpErrorMonitor_var _Monitor;
};
