#include "ZelPLMBasePLMIDResolver.h"

#include <utility>
#include <vector>

#include "ZelQDMNavPLMServices.h"

namespace {
// The mode of the server request: resolve through the session and the server.
constexpr int kResolveThroughServer = 3;

HRESULT Answer(HRESULT requestStatus, ZelPLMIDStatusMode mode) {
  return mode == ZelPLMIDStatusMode::ServerStatus ? requestStatus : S_OK;
}
}  // namespace

HRESULT ZelPLMBasePLMIDResolver::GetPLMIDs(ZelPLMIDCache& cache, ZelPLMIDCache& working,
                                          ZelPLMIDStatusMode mode) {
  ZelOmxOHMap<ZelPLMID_Any, ZelPLMID> request;
  // The texts sent (the working map's keys and slots, which stay where they are), each with
  // the physical identifier it reads to: the answer is filed under the text that was given,
  // whatever its case or form.
  struct Sent {
    const ZelUnicodeString* text;
    ZelPLMID* slot;
    ZelPLMID_Any physicalId;
  };
  std::vector<Sent> sent;
  sent.reserve(static_cast<std::size_t>(working.Size()));

  for (auto& [text, plmid] : working) {
    if (const ZelPLMID* cached = cache.Find(text)) {
      plmid = *cached;
      continue;
    }
    plmid = ZelPLMID_Null;
    ZelPLMID_Any physicalId;
    // A text that is no physical identifier cannot name an object: null, not asked for.
    if (FAILED(physicalId.FromString(text)) || physicalId.IsEmpty()) continue;
    (void)request.Insert(physicalId, ZelPLMID_Null);
    sent.push_back({&text, &plmid, physicalId});
  }
  if (request.IsEmpty()) return S_OK;

  const HRESULT rc = ZelQDMNavPLMServices::GetPLMIDFromPhysicalID(kResolveThroughServer, request);
  // A failed request tells nothing about the objects: the texts stay null for this call
  // only and are asked for again next time.
  if (FAILED(rc)) return Answer(rc, mode);

  for (const auto& [text, slot, physicalId] : sent) {
    const ZelPLMID* resolved = request.Find(physicalId);
    const ZelPLMID plmid = resolved ? *resolved : ZelPLMID_Null;
    *slot = plmid;
    (void)cache.Insert(*text, plmid);
    (void)cache.Insert(physicalId.ToString(), plmid);
  }
  return Answer(rc, mode);
}

HRESULT ZelPLMBasePLMIDResolver::PLMIDCompletion(ZelPLMIDCache& cache,
                                                const ZelListValZelUnicodeString& identifiers,
                                                ZelListValZelPLMID& plmids,
                                                ZelPLMIDStatusMode mode) {
  // The steady state: every text is already in the cache. Then nothing is asked for and the
  // answer is the cache's, so one lookup per text does, without the working map.
  {
    std::vector<const ZelPLMID*> cached;
    cached.reserve(static_cast<std::size_t>(identifiers.Size()));
    for (const ZelUnicodeString& text : identifiers) {
      const ZelPLMID* plmid = cache.Find(text);
      if (!plmid) break;
      cached.push_back(plmid);
    }
    if (cached.size() == static_cast<std::size_t>(identifiers.Size())) {
      plmids.Reserve(plmids.Size() + identifiers.Size());
      for (const ZelPLMID* plmid : cached) plmids.Append(*plmid);
      return S_OK;
    }
  }

  ZelPLMIDCache working;
  for (const ZelUnicodeString& text : identifiers) (void)working.Insert(text, ZelPLMID_Null);

  const HRESULT rc = GetPLMIDs(cache, working, mode);
  if (FAILED(rc)) return rc;

  plmids.Reserve(plmids.Size() + identifiers.Size());
  for (const ZelUnicodeString& text : identifiers) {
    const ZelPLMID* plmid = working.Find(text);
    plmids.Append(plmid ? *plmid : ZelPLMID_Null);
  }
  return rc;
}
