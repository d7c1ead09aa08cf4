// The installation step of the program: the fax object model's classes are
// registered before main runs, as an installed fax service's classes are
// there before a program starts. Linked into the zentar executable only;
// tests register the classes themselves.
#include "platform/fax_proxies/fax_class_installation.h"

namespace {

struct CFaxClassInstallation {
  CFaxClassInstallation() { FaxComExRegisterClasses(); }
};

const CFaxClassInstallation g_installation;

}  // namespace
