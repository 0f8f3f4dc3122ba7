// The session updater: after an operation on the server (a short transaction), brings the
// session's objects up to date with what changed.
//
// Two uses, both on one updater:
// - Scope: SetResolutionSpace, then RecordWithCEStamp for each object the operation may
//   touch, then End. Recordings after End are accepted and journaled.
// - Update: Start, then RecordWithAttributes (new attribute values) or Record (reload from
//   the server) for each changed object, then Apply: the session's objects then show the
//   recorded values. Apply ends the batch; a new Start opens the next one. Records made
//   without Start are refused (E_FAIL, nothing recorded).
//
// Every call is reported to the journal, in order, as "session.update" {call, ...} with
// its arguments (plmid: the physical id text of the PLMID, "" for the null one; alias:
// the object's alias when the world knows it) and its status.
// Attribute values are applied as texts: a text as it is, a time value as its count of
// seconds in decimal, an integer in decimal, a boolean as "true"/"false".
#pragma once

#include "ZelBaseUnknown.h"
#include "ZelOmxAny.h"
#include "ZelPlatformApi.h"
#include "ZelPLMID.h"
#include "ZelString.h"
#include "ZelUnicodeString.h"

class ZelIPLMResolutionSpace;

// A PLM type handle; the default one holds no type.
class ZEL_PLATFORM_API ZelPLMTypeH {
 public:
  ZelPLMTypeH() = default;
  explicit ZelPLMTypeH(const ZelString& typeName) : _Name(typeName) {}
  bool IsEmpty() const { return _Name.IsEmpty(); }
  const ZelString& GetName() const { return _Name; }

 private:
  ZelString _Name;
};

// A change stamp (the "cestamp" attribute of an object); the default one is empty.
class ZEL_PLATFORM_API ZelPLMCEStamp {
 public:
  ZelPLMCEStamp() = default;
  explicit ZelPLMCEStamp(const ZelUnicodeString& stamp) : _Stamp(stamp) {}
  bool IsEmpty() const { return _Stamp.IsEmpty(); }
  const ZelUnicodeString& GetText() const { return _Stamp; }

 private:
  ZelUnicodeString _Stamp;
};

class ZEL_PLATFORM_API ZelIPLMUpdateSessionAfterShortTransaction : public ZelBaseUnknown {
  ZEL_DECLARE_INTERFACE(ZelIPLMUpdateSessionAfterShortTransaction)
 public:
  // Writes a counted reference on a new updater for the short-transaction type (0 or 2)
  // (fill through ZelVar::Put()). The world may make it fail (null, failure status).
  static HRESULT Create(int type, ZelIPLMUpdateSessionAfterShortTransaction** updater);

  virtual HRESULT Start() = 0;
  virtual HRESULT RecordWithAttributes(const ZelPLMID& plmid, const ZelPLMTypeH& type,
                                       const ZelOmxKeyValueBlock& attributes) = 0;
  // The same record, taking the block itself: a caller that has no more use for it hands it
  // over instead of having it copied.
  virtual HRESULT RecordWithAttributes(const ZelPLMID& plmid, const ZelPLMTypeH& type,
                                       ZelOmxKeyValueBlock&& attributes) {
    return RecordWithAttributes(plmid, type, static_cast<const ZelOmxKeyValueBlock&>(attributes));
  }
  virtual HRESULT Record(const ZelPLMID& plmid, int flags) = 0;
  virtual HRESULT Apply() = 0;
  virtual HRESULT SetResolutionSpace(ZelIPLMResolutionSpace* space) = 0;
  virtual HRESULT RecordWithCEStamp(const ZelPLMID& plmid, const ZelPLMCEStamp& stamp) = 0;
  virtual HRESULT End() = 0;
};
ZEL_DECLARE_VAR(ZelIPLMUpdateSessionAfterShortTransaction)
