// Every member that the fax interfaces' lists name, as the service answers
// it on the wire, for the fuzzers: a member is fuzzed the day its row is
// added. A row keeps its type as text, which is all the fuzzers need and
// keeps this header free of the platform's types.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

enum class EListedForm { kProperty, kWritableProperty, kObject, kMethod, kServiceOnly };

struct CListedMember {
  const char* szInterface;
  const char* szName;
  EListedForm eForm;
  /// A property's type or an object's result type; empty for the others.
  const char* szType;
};

#define LISTED_PROPERTY_ro EListedForm::kProperty
#define LISTED_PROPERTY_rw EListedForm::kWritableProperty

inline constexpr CListedMember kListedMembers[] = {
#define FAX_PROPERTY(Interface, Name, Type, Access) {#Interface, #Name, LISTED_PROPERTY_##Access, #Type},
#define FAX_OBJECT(Interface, Name, Result, Form, ...) {#Interface, #Name, EListedForm::kObject, #Result},
#define FAX_METHOD(Interface, Name, ...) {#Interface, #Name, EListedForm::kMethod, ""},
#define FAX_SERVICE_ONLY(Interface, Name, Access) {#Interface, #Name, EListedForm::kServiceOnly, ""},
#include "service_protocol/fax_members/fax_interfaces.def"
};

#undef LISTED_PROPERTY_ro
#undef LISTED_PROPERTY_rw

/// The names of kListedMembers, each once, in alphabetical order.
inline const std::vector<std::string>& ListedMemberNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const CListedMember& member : kListedMembers) all.emplace_back(member.szName);
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
  }();
  return names;
}
