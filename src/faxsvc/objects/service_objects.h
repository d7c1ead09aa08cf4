// The objects a connection reaches through its handles: the fax server, its
// folders, jobs, messages, iterators, devices and documents, named as in the
// fax object model. Each answers its members from the service, and a job or
// message answers property reads from the snapshot taken when it was obtained.
// This header holds what every object family shares: the call, the object
// base and the member table; each family lives in a file of its own.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "service_protocol/fax_codes.h"
#include "service_protocol/protocol.h"
#include "faxsvc/objects/object_session.h"

namespace faxsvc {

using namespace service_protocol;

class CFaxService;
class CServiceObject;

/// One member call as an object sees it: the arguments, checked on access,
/// and the reply it fills.
class CCall {
 public:
  CCall(IObjectSession& session, EInvokeKind eKind, const std::string& strMember, std::vector<CValue>& args,
        CReply& reply)
      : m_session(session), m_eKind(eKind), m_strMember(strMember), m_args(args), m_reply(reply) {}

  IObjectSession& Session() { return m_session; }
  CFaxService& Service() { return m_session.Service(); }
  EInvokeKind Kind() const { return m_eKind; }
  const std::string& Member() const { return m_strMember; }

  // Argument checks. Each fails the call (wrong count or type) and returns false.
  bool ExpectArgs(size_t nMin, size_t nMax);
  /// A string; an empty value reads as the empty string (a null BSTR).
  bool ArgString(size_t nIndex, std::string& str);
  /// An int32, or a uint32 that fits.
  bool ArgInt(size_t nIndex, int32_t& n);
  bool ArgBool(size_t nIndex, bool& b);
  bool ArgDouble(size_t nIndex, double& d);
  bool HasArg(size_t nIndex) const { return nIndex < m_args.size() && !m_args[nIndex].IsEmpty(); }
  const CValue& Arg(size_t nIndex) const { return m_args[nIndex]; }

  void Fail(int32_t hr, const std::string& strDescription);
  void Fail(const CResult& result) { Fail(result.hr, result.strDescription); }
  void Return(CValue value) { m_reply.values.push_back(std::move(value)); }
  void ReturnString(const std::string& str) { Return(CValue::String(str)); }
  void ReturnInt(int32_t n) { Return(CValue::Int32(n)); }
  void ReturnBool(bool b) { Return(CValue::Bool(b)); }
  /// A date from wall-clock milliseconds (0: no date).
  void ReturnDate(int64_t nMs);
  /// Gives the object a handle on this connection; fails the call when the connection holds too many.
  void ReturnObject(std::shared_ptr<CServiceObject> pObject);

 private:
  bool TypeError(size_t nIndex, const char* szExpected);

  IObjectSession& m_session;
  EInvokeKind m_eKind;
  const std::string& m_strMember;
  std::vector<CValue>& m_args;
  CReply& m_reply;
};

class CServiceObject {
 public:
  virtual ~CServiceObject() = default;
  /// The class name without prefix ("OutgoingJob"), for fault rules and messages.
  virtual const char* ClassName() const = 0;
  /// The ID a fault rule for one ID matches (a job's or message's ID).
  virtual std::string FaultId() const { return {}; }
  /// Whether the member exists for this kind of call.
  virtual bool HasMember(const std::string& strMember, EInvokeKind eKind) const = 0;
  /// Whether the member exists for some kind of call (to tell "read-only" from "unknown").
  virtual bool HasMemberName(const std::string& strMember) const = 0;
  /// The name of every member it has, each once: those of its interface's
  /// list (service_protocol/fax_members), as a test holds it to.
  virtual std::vector<std::string> MemberNames() const = 0;
  /// Runs a member that HasMember accepted.
  virtual void Invoke(CCall& call) = 0;
};

// Objects whose members are a fixed table.
template <class T>
struct CMember {
  const char* szName;
  EInvokeKind eKind;
  void (*pfn)(T& self, CCall& call);
};

template <class T>
class CTableObject : public CServiceObject {
 public:
  bool HasMember(const std::string& strMember, EInvokeKind eKind) const override {
    return Find(strMember, eKind) != nullptr;
  }
  bool HasMemberName(const std::string& strMember) const override { return Index().count(strMember) != 0; }
  std::vector<std::string> MemberNames() const override {
    std::vector<std::string> names;
    for (const CMember<T>& member : T::Members())
      if (HasMemberName(member.szName) && std::find(names.begin(), names.end(), member.szName) == names.end())
        names.push_back(member.szName);
    return names;
  }
  void Invoke(CCall& call) override {
    if (const CMember<T>* pMember = Find(call.Member(), call.Kind())) pMember->pfn(static_cast<T&>(*this), call);
  }

 private:
  // Every call looks its member up twice; a table read once keeps that cheap.
  using CIndex = std::unordered_map<std::string_view, std::array<const CMember<T>*, 2>>;
  static const CIndex& Index() {
    static const CIndex index = [] {
      CIndex built;
      for (const CMember<T>& member : T::Members()) {
        const CMember<T>*& pSlot = built[member.szName][member.eKind == EInvokeKind::kPut ? 1 : 0];
        if (pSlot == nullptr) pSlot = &member;
      }
      return built;
    }();
    return index;
  }
  static const CMember<T>* Find(const std::string& strMember, EInvokeKind eKind) {
    auto it = Index().find(strMember);
    return it != Index().end() ? it->second[eKind == EInvokeKind::kPut ? 1 : 0] : nullptr;
  }
};

constexpr EInvokeKind kGet = EInvokeKind::kGet;
constexpr EInvokeKind kPut = EInvokeKind::kPut;

/// Returns an object whose properties never change, with their values after
/// it: the names and one list of values, as a job's snapshot comes. A
/// property a fault rule waits for gets the empty value, which the client
/// reads from the service.
void ReturnWithSnapshot(CCall& call, std::shared_ptr<CServiceObject> pObject, const std::vector<std::string>& names,
                        std::vector<CValue> values);

/// Reads an ID argument; an ID that is no ID is simply not in the folder.
bool ArgId(CCall& call, uint64_t& nId, std::string& strText);

/// The fax server object every connection has at kServerHandle.
std::shared_ptr<CServiceObject> MakeServerObject();
/// The control object of the faxsvc subcommands at kControlHandle.
std::shared_ptr<CServiceObject> MakeControlObject();

}  // namespace faxsvc
