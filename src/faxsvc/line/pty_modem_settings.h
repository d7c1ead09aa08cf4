// What the service keeps of a pty modem (pty_modem.h): the pty itself is new
// at each start, its number, link and group stay.
#pragma once

#include <string>

namespace faxsvc {

struct CPtyModemSettings {
  /// The modem's number on the line.
  std::string m_strNumber;
  /// The link to the slave that programs open.
  std::string m_strLink;
  /// The group that may use the modem besides its owner (empty: none).
  std::string m_strGroup;

  bool operator==(const CPtyModemSettings&) const = default;
};

}  // namespace faxsvc
