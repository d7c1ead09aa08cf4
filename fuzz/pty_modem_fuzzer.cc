// A pty modem's program gone wild: what it writes (random bytes, and AT
// command streams of the Class 1 dialogue) goes to the T.31 modem as the
// master side's reads would hand it on, between turns of line time, calls
// that ring it, its program coming and going, and calls it dials to a device,
// a busy number and nobody. The line must go on, the modem's output must stay
// bounded, and in the end the modem must answer a plain AT as a new one does.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "faxsvc/time/clock.h"
#include "faxsvc/records/fax_device.h"
#include "faxsvc/line/t31_modem.h"
#include "faxsvc/line/virtual_line.h"
#include "null_line_listener.h"

using namespace faxsvc;
using namespace service_protocol;

namespace {

// The commands a Class 1 program sends, in pieces the input puts together.
const char* const kCommands[] = {
    "AT\r",         "ATZ\r",        "ATE0\r",        "ATS0=1\r",     "AT+FCLASS=1\r", "AT+FCLASS=?\r", "ATD102\r",
    "ATDT555\r",    "ATD556\r",     "ATD103\r",      "ATA\r",        "ATH\r",         "AT+FTH=3\r",    "AT+FRH=3\r",
    "AT+FTM=96\r",  "AT+FRM=96\r",  "AT+FTM=146\r",  "AT+FRS=7\r",   "AT+FTS=8\r",    "\x10\x03",      "\x10\x10",
    "\xff\x13\x80", "+++",          "AT+FAR=1\r",    "AT+FCL=10\r",  "AT+FIT=1,0\r",  "ATX4\r",        "AT&F\r",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  FuzzedDataProvider input(pData, nSize);
  CManualClock clock;
  CDeviceList devices;
  devices.Assign(CDeviceList::Defaults());
  CServiceTiming timing;
  timing.m_nDialMs = 50;
  timing.m_nRingMs = 200;
  timing.m_nNoAnswerMs = 2000;
  CNullLineListener listener;
  CVirtualLine line(clock, devices, timing, listener);
  CLineRule busy;
  busy.m_eKind = ELineRule::kBusy;
  line.SetRule("555", busy);
  CLineRule nobody;
  nobody.m_eKind = ELineRule::kNoAnswer;
  line.SetRule("556", nobody);
  {
    CT31Modem modem(line, clock, "103");
    line.AttachTerminal("103", &modem);
    modem.SetProgramPresent(true);
    for (int nSteps = 0; input.remaining_bytes() > 0 && nSteps < 200; ++nSteps) {
      switch (input.ConsumeIntegralInRange<int>(0, 5)) {
        case 0: {
          // As the pty hands it on: from a program that has it open, while the
          // modem takes input, a chunk at a time.
          std::string strBytes = input.ConsumeRandomLengthString(CT31Modem::kFeedChunk);
          if (modem.ProgramPresent() && modem.WantsInput()) modem.Feed(strBytes.data(), strBytes.size());
          break;
        }
        case 1: {
          const char* szCommand = kCommands[input.ConsumeIntegralInRange<size_t>(0, std::size(kCommands) - 1)];
          if (modem.ProgramPresent() && modem.WantsInput()) modem.Feed(szCommand, std::char_traits<char>::length(szCommand));
          break;
        }
        case 2: clock.Advance(input.ConsumeIntegralInRange<int64_t>(0, 3000)); break;
        case 3: modem.SetProgramPresent(!modem.ProgramPresent()); break;
        case 4: {
          CCallRequest request;
          request.m_strNumber = "103";
          request.m_strCallerTSID = "REMOTE";
          line.PlaceCall(request, nullptr);
          break;
        }
        case 5: modem.Output().erase(0, input.ConsumeIntegralInRange<size_t>(0, modem.Output().size())); break;
      }
      if (modem.Output().size() > CT31Modem::kMaxOutput) std::abort();
    }
    // Whatever the program did, the next one finds a modem that answers.
    modem.SetProgramPresent(false);
    modem.SetProgramPresent(true);
    modem.Feed("AT\r", 3);
    if (modem.Output() != "AT\r\r\nOK\r\n") std::abort();
    // Calls that were up end when the modem goes; the line holds nothing of it after.
    line.AttachTerminal("103", nullptr);
  }
  clock.Advance(600000);
  if (line.ActiveCalls() != 0) std::abort();
  return 0;
}
