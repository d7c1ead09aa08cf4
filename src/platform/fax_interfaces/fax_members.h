// What the rows of the fax interfaces' lists (service_protocol/fax_members) become in
// this layer: how each type meets a throwing wrapper, and the macros the
// expansions share to spell a member's names and arguments.
#pragma once

#include <string>
#include <type_traits>

#include "platform/com/comdef.h"
#include "platform/fax_interfaces/fax_interfaces.h"

/// A type of the lists as a throwing wrapper gives and takes it: BSTR as
/// _bstr_t, VARIANT as _variant_t, an interface pointer as its smart
/// pointer, every other type as itself. Raw is the raw member's argument for
/// a wrapper's; Wrap takes over a raw member's result.
template <class T>
struct FaxValueTraits {
  using Result = T;
  using Argument = T;
  static T Raw(T value) { return value; }
  static T Wrap(T value) { return value; }
};

template <>
struct FaxValueTraits<BSTR> {
  using Result = _bstr_t;
  using Argument = _bstr_t;
  static BSTR Raw(const _bstr_t& bstr) { return bstr.copy(false); }
  static _bstr_t Wrap(BSTR bstr) { return _bstr_t(bstr, false); }
};

template <>
struct FaxValueTraits<VARIANT> {
  using Result = _variant_t;
  using Argument = const _variant_t&;
  static const VARIANT& Raw(const _variant_t& v) { return v; }
  static _variant_t Wrap(VARIANT& v) { return _variant_t(v, false); }
};

template <class I>
struct FaxValueTraits<I*> {
  using Result = typename FaxSmartPointer<I>::type;
  using Argument = I*;
  static I* Raw(I* p) { return p; }
  static Result Wrap(I* p) { return Result(p, false); }
};

template <class T>
using FaxResultOf = typename FaxValueTraits<T>::Result;
template <class T>
using FaxArgumentOf = typename FaxValueTraits<T>::Argument;

/// How an object that answers a property in process keeps it: a text as
/// std::wstring, an enumeration as LONG (flags combine), any other value as
/// itself.
template <class T>
using FaxStoredOf =
    std::conditional_t<std::is_same_v<T, BSTR>, std::wstring, std::conditional_t<std::is_enum_v<T>, LONG, T>>;

/// A wrapper's check of its raw member: a negative HRESULT raises _com_error
/// with the object's error information for riid; any other is given back.
inline HRESULT FaxRaiseIfFailed(HRESULT hr, IUnknown* pThis, REFIID riid) {
  if (FAILED(hr)) _com_issue_errorex(hr, pThis, riid);
  return hr;
}

// A member's raw and wrapper names by its form (get: a property, call: a method).
#define FAX_RAW_NAME_get(Name) get_##Name
#define FAX_RAW_NAME_call(Name) raw_##Name
#define FAX_WRAPPER_NAME_get(Name) Get##Name
#define FAX_WRAPPER_NAME_call(Name) Name

// FAX_WHEN_WRITABLE_##Access(text): the text for a property that is written too.
#define FAX_WHEN_WRITABLE_ro(...)
#define FAX_WHEN_WRITABLE_rw(...) __VA_ARGS__

// FAX_EACH(m, params...): m applied to each (Type, name[, default]) of a
// row, separated by commas; rows have at most two.
#define FAX_EACH(m, ...) \
  FAX_EACH_PICK(__VA_ARGS__ __VA_OPT__(, ) FAX_EACH_2, FAX_EACH_1, FAX_EACH_0)(m __VA_OPT__(, ) __VA_ARGS__)
#define FAX_EACH_PICK(a, b, pick, ...) pick
#define FAX_EACH_0(m)
#define FAX_EACH_1(m, a) m a
#define FAX_EACH_2(m, a, b) m a, m b

// What FAX_EACH applies to the arguments of a row.
#define FAX_RAW_PARAM(Type, name, ...) Type name
#define FAX_WRAPPER_PARAM(Type, name, ...) FaxArgumentOf<Type> name __VA_OPT__(= __VA_ARGS__)
#define FAX_WRAPPER_PARAM_DEFINITION(Type, name, ...) FaxArgumentOf<Type> name
#define FAX_RAW_ARG(Type, name, ...) FaxValueTraits<Type>::Raw(name)
#define FAX_ARG(Type, name, ...) name
