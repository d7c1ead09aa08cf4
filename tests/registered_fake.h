// Test support: the in-process fake registered as the fax classes, with the
// transcript written to a string instead of the console.
#pragma once

#include <sstream>
#include <string>

#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "support/my_file.h"

/// What a flow's clients reach and what they print. A fixture derives from it;
/// a case that needs a fake of its own holds one for its scope.
struct CRegisteredFake {
  /// What the transcript printed so far.
  std::string Printed() const { return m_console.str(); }

  std::ostringstream m_console;
  CMyFile m_transcript{nullptr, m_console};
  CFakeFaxService m_fake;
  CFakeFaxRegistration m_registration{m_fake};
};
