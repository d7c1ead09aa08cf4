// The restore reader of -op restore: whatever a user hands it as a saved
// -op query -devices -retries run, applied to the fake fax objects (three
// devices, one of them with a name that fills a heading line to the limit).
// A restore may end in the program's own CException or a COM error, as the
// main handler reports them; nothing else may happen.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fake_modems.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "reports/fax_service_client.h"
#include "support/exception.h"
#include "support/my_file.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // zentar reads its input in the environment's character set, usually UTF-8;
  // the code page takes it from here on first use.
  setenv("LC_ALL", "C.UTF-8", 1);
  CoInitialize(nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // A fresh fake each time: its call log grows with every call.
  CFakeFaxService fake;
  CFakeFaxRegistration registration(fake);
  AddVirtualModems(fake, 2);
  fake.AddDevice(std::wstring(113, L'M'));
  std::ostringstream console;
  CMyFile transcript(nullptr, console);
  std::istringstream input(std::string(reinterpret_cast<const char*>(pData), nSize));
  try {
    CFaxServiceClient client(OutputNone);
    client.RestoreConfiguration(input);
  } catch (CException* pError) {
    delete pError;
  } catch (const _com_error&) {
  }
  return 0;
}
