#include "reports/fax_service_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <sstream>
#include <string>
#include <vector>

#include "fake_modems.h"
#include "platform/fake/fake_fax_registration.h"
#include "platform/fake/fake_fax_service.h"
#include "registered_fake.h"

namespace {

// The second line feed is the blank line that the restore prints before it disables the devices;
// Restore cuts exactly this text off.
const char kDisabling[] = "\n  Disable all fax devices.\n\n";
// These sentences are both input and expected echo, so their blanks must match the labels and
// sentences the restore compares with, character by character.
const char kNoAnswer[] = "    Receive mode: the device will not answer the call.\n";
const char kAutoAnswer[] = "    Receive mode: the device will automatically answer the call.\n";
const char kManualAnswer[] = "    Receive mode: the device will answer the call only if made to do so manually.\n";
const char kSendEnabled[] = "    Send mode   : the fax device is enabled for sending faxes.\n";
const char kSendNotEnabled[] = "    Send mode   : the fax device is not enabled to send faxes.\n";

class ConfigurationRestoreTest : public ::testing::Test, protected CRegisteredFake {
 protected:
  void SetUp() override { AddVirtualModems(m_fake, 2); }

  // Restores from strInput; what it printed after the disabling lines.
  std::string Restore(const std::string& strInput) {
    // Empties the stream so that a test calling Restore repeatedly sees the output of the latest
    // run only.
    m_console.str("");
    std::istringstream input(strInput);
    {
      // The inner block ends the client's life before the output is read and the settings are
      // compared.
      CFaxServiceClient client(OutputNone);
      client.RestoreConfiguration(input);
    }
    std::string strOutput = m_console.str();
    EXPECT_EQ(kDisabling, strOutput.substr(0, sizeof kDisabling - 1));
    // The array size counts the terminating null, hence the minus one. The minimum keeps substr
    // from throwing when the output is shorter than the disabling text; the expectation above has
    // then already recorded the failure.
    return strOutput.substr(std::min(strOutput.size(), sizeof kDisabling - 1));
  }
  // A device's receive mode, send permission and TSID, as "1 on 101".
  std::string Settings(int nPosition) {
    // Positions count from 1, as in a heading. The mode prints as its number: 0 for no answer, 1
    // for automatic, 2 for manual. The TSID is narrowed character by character, which is enough
    // for the digits used here.
    CFakeFaxDeviceData& device = FakeDeviceAt(m_fake, nPosition);
    std::string strTSID(device.TSID.begin(), device.TSID.end());
    return std::to_string(device.ReceiveMode) + (device.SendEnabled ? " on " : " off ") + strTSID;
  }
};

TEST_F(ConfigurationRestoreTest, OneNamedDeviceGetsItsBlockBack) {
  // A second fake registered over the fixture's gives the client a service whose only device has a
  // name of its own.
  CFakeFaxService fake;
  CFakeFaxRegistration registration(fake);
  CFakeFaxDeviceData& device = fake.AddDevice(L"Lab Modem");
  device.ReceiveMode = fdrmNO_ANSWER;
  device.SendEnabled = VARIANT_FALSE;
  device.TSID = L"1";
  std::istringstream input(std::string("  Fax device: Lab Modem\n") + kManualAnswer + kSendEnabled +
                           "    TSID        : 555\n");
  {
    CFaxServiceClient client(OutputNone);
    client.RestoreConfiguration(input);
  }
  // Compares the whole output, disabling lines included, because this test does not go through
  // Restore.
  EXPECT_EQ(std::string(kDisabling) + "  Fax device: Lab Modem\n" + kManualAnswer + kSendEnabled +
                "    TSID        : 555\n",
            m_console.str());
  EXPECT_EQ(fdrmMANUAL_ANSWER, device.ReceiveMode);
  EXPECT_EQ(VARIANT_TRUE, device.SendEnabled);
  EXPECT_EQ(L"555", device.TSID);
}

TEST_F(ConfigurationRestoreTest, EachOfTwoNamedDevicesGetsItsOwnBlock) {
  // Starts from a count other than the saved 5, so that the final check proves the retry line was
  // applied.
  m_fake.OutboxRetries() = 0;
  const std::string strSaved = std::string(" /usr/bin/zentar -op query -devices -retries\n") +
                               "\nQuery data for all installed fax devices:\n" +
                               "  Fax device: Virtual Fax Modem 1\n" + kManualAnswer + kSendNotEnabled +
                               "    TSID        : 4711\n" + "  Fax device: Virtual Fax Modem 2\n" + kAutoAnswer +
                               kSendEnabled + "    TSID        : 102\n" +
                               "Outbox folder (outgoing queue) configuration:\n  Retries: 5\n" +
                               " Tarnwick Fax Service Client exitting\n\n";
  // The report's title lines and its closing line match no label and leave no echo. The retry echo
  // has no blank after the colon although the saved line has one.
  EXPECT_EQ(std::string("  Fax device: Virtual Fax Modem 1\n") + kManualAnswer + kSendNotEnabled +
                "    TSID        : 4711\n" + "  Fax device: Virtual Fax Modem 2\n" + kAutoAnswer + kSendEnabled +
                "    TSID        : 102\n" + "  Retries:5\n",
            Restore(strSaved));
  EXPECT_EQ("2 off 4711", Settings(1));
  EXPECT_EQ("1 on 102", Settings(2));
  EXPECT_EQ(5, m_fake.OutboxRetries());

  // The retry count goes out when its line is read; the last block only
  // when the input ends.
  std::vector<std::string> calls = m_fake.CallNames();
  // Searches forwards for the first save of the queue and backwards for the last save of a device.
  // Both must exist before their positions are computed.
  auto itRetries = std::find(calls.begin(), calls.end(), "IFaxOutgoingQueue.Save");
  auto itLastDeviceSave = std::find(calls.rbegin(), calls.rend(), "IFaxDevice.Save");
  ASSERT_NE(calls.end(), itRetries);
  ASSERT_NE(calls.rend(), itLastDeviceSave);
  // Turns the reverse iterator into a forward index: for the last of 10 calls, rend minus the
  // iterator is 10, and minus one gives index 9.
  EXPECT_LT(itRetries - calls.begin(), calls.rend() - itLastDeviceSave - 1);
}

TEST_F(ConfigurationRestoreTest, HeadingSelectsTheDeviceItNamesElseEveryDevice) {
  // A name of 150 characters: its heading line is cut at 127, inside the name.
  const std::string strLong = "Lab modem with a very long name " + std::string(118, 'n');
  const std::wstring strWideLong(strLong.begin(), strLong.end());
  const std::wstring strCut = strWideLong.substr(0, 113);
  const std::vector<std::wstring> kModems = {L"Virtual Fax Modem 1", L"Virtual Fax Modem 2"};
  struct Case {
    const char* szName;
    std::string strDeviceLine;
    std::vector<std::wstring> devices;
    // Per device: whether the block (manual answer, sending, TSID 77) went to it.
    std::vector<bool> selected;
  } cases[] = {
      {"digits", "  Fax device: 2", kModems, {false, true}},
      {"other digits", "  Fax device: 1", kModems, {true, false}},
      {"position 0", "  Fax device: 0", kModems, {true, true}},
      {"position beyond the devices", "  Fax device: 9", kModems, {false, false}},
      {"All devices", "  Fax device: All devices", kModems, {true, true}},
      {"exact name", "  Fax device: Virtual Fax Modem 2", kModems, {false, true}},
      {"conf form", "  Fax device: 2 \"Virtual Fax Modem 2\"", kModems, {false, true}},
      {"conf form of a renamed device", "  Fax device: 1 \"Old Modem\"", kModems, {true, false}},
      {"conf form beyond the devices", "  Fax device: 9 \"Virtual Fax Modem 9\"", kModems, {false, false}},
      {"conf form without its closing quote", "  Fax device: 2 \"Virtual Fax Modem 2", kModems, {true, true}},
      {"renamed", "  Fax device: Virtual Fax Modem 1", {L"Lab Modem", L"Virtual Fax Modem 2"}, {true, true}},
      {"removed", "  Fax device: Virtual Fax Modem 3", kModems, {true, true}},
      {"trailing blank", "  Fax device: Virtual Fax Modem 2 ", kModems, {true, true}},
      {"other capitals", "  Fax device: virtual fax modem 2", kModems, {true, true}},
      {"one device named with letters", "  Fax device: Virtual Fax Modem 1", {L"Lab Modem"}, {true}},
      {"cut long name", "  Fax device: " + strLong, {L"Virtual Fax Modem 1", strWideLong}, {false, true}},
      {"cut long name, two devices begin with it", "  Fax device: " + strLong,
       {strWideLong + L" 2", strWideLong}, {true, true}},
      {"cut long name, its exact beginning and the device", "  Fax device: " + strLong,
       {strCut, strWideLong}, {true, true}},
      {"cut long name, renamed", "  Fax device: " + strLong, kModems, {true, true}},
      {"cut conf form", "  Fax device: 2 \"" + strLong + "\"", {L"Virtual Fax Modem 1", strWideLong},
       {false, true}},
      {"NUL ends the heading", std::string("  Fax device: 2\0 \"Virtual Fax Modem 1\"", 39), kModems,
       {false, true}},
      {"NUL before the label", std::string("ab\0  Fax device: 2", 18), kModems, {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    m_fake.Devices().clear();
    for (size_t i = 0; i < c.devices.size(); ++i) {
      CFakeFaxDeviceData& device = m_fake.AddDevice(c.devices[i]);
      device.TSID = std::to_wstring(101 + i);
    }
    Restore(c.strDeviceLine + "\n" + kManualAnswer + kSendEnabled + "    TSID        : 77\n");
    // A device the heading does not select stays as the disabling left it.
    for (size_t i = 0; i < c.devices.size(); ++i)
      EXPECT_EQ(c.selected[i] ? "2 on 77" : "0 off " + std::to_string(101 + i), Settings(static_cast<int>(i + 1)))
          << "device " << i + 1;
  }
}

TEST_F(ConfigurationRestoreTest, CutHeadingMatchesANameWhoseLastCharacterTheCutSplit) {
  const char* szOld = std::setlocale(LC_CTYPE, nullptr);
  const std::string strOld = szOld != nullptr ? szOld : "C";
  if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
  // "  Fax device: " and 113 bytes fill the line: the cut falls inside the 57th "ä".
  std::wstring strName(75, L'\u00e4');
  m_fake.AddDevice(strName).TSID = L"103";
  m_fake.AddDevice(strName.substr(0, 50) + L"o").TSID = L"104";
  std::string strNarrowName;
  for (int i = 0; i < 75; ++i) strNarrowName += "\xc3\xa4";
  Restore("  Fax device: " + strNarrowName + "\n" + kManualAnswer + kSendEnabled);
  std::setlocale(LC_CTYPE, strOld.c_str());
  EXPECT_EQ("2 on 103", Settings(3));
  EXPECT_EQ("0 off 104", Settings(4));
  EXPECT_EQ("0 off 101", Settings(1));
}

// The first heading finds no earlier heading, so the pending block is neither applied nor cleared,
// and manual answer and TSID 77 pass to modem 2. The next heading applies that block and clears
// its values.
TEST_F(ConfigurationRestoreTest, LinesBeforeTheFirstDeviceLineGoIntoTheFirstBlock) {
  EXPECT_EQ(std::string(kManualAnswer) + "    TSID        : 77\n" + "  Fax device: Virtual Fax Modem 2\n" +
                kSendEnabled + "  Fax device: Virtual Fax Modem 1\n",
            Restore(std::string(kManualAnswer) + "    TSID        : 77\n" + "  Fax device: Virtual Fax Modem 2\n" +
                    kSendEnabled + "  Fax device: Virtual Fax Modem 1\n"));
  EXPECT_EQ("2 on 77", Settings(2));
  // The second block starts empty: no answer, no sending, TSID as it was.
  EXPECT_EQ("0 off 101", Settings(1));
}

// An absent receive or send line leaves its text empty, which matches no sentence and so counts as
// no answer and no sending.
TEST_F(ConfigurationRestoreTest, BlockWithoutItsLinesGivesNoAnswerAndNoSending) {
  EXPECT_EQ("  Fax device: Virtual Fax Modem 1\n    TSID        : 5\n",
            Restore("  Fax device: Virtual Fax Modem 1\n    TSID        : 5\n"));
  EXPECT_EQ("0 off 5", Settings(1));
}

// Blanks and a sign before the number are accepted, text after it is ignored, and no digits give
// 0. 99999999999 is beyond 32 bits and becomes INT_MAX. The last case shows that the label may
// stand in the middle of a line.
TEST_F(ConfigurationRestoreTest, RetryLineWithOrWithoutBlankSetsTheLeadingNumber) {
  struct Case {
    const char* szLine;
    LONG lRetries;
  } cases[] = {
      {"  Retries: 7", 7},
      {"  Retries:7", 7},
      {"  Retries: many", 0},
      {"  Retries:", 0},
      {"  Retries:\t 12 times", 12},
      {"  Retries: -3", -3},
      {"  Retries: 99999999999", INT_MAX},
      {"Outbox folder (outgoing queue) configuration:  Retries: 4", 4},
  };
  for (const Case& c : cases) {
    // 55 is none of the expected counts, so the cases that expect 0 still prove that a value was
    // written.
    m_fake.OutboxRetries() = 55;
    EXPECT_EQ("  Retries:" + std::to_string(c.lRetries) + "\n", Restore(std::string(c.szLine) + "\n")) << c.szLine;
    EXPECT_EQ(c.lRetries, m_fake.OutboxRetries()) << c.szLine;
  }
}

// One capital letter, a trailing blank or a missing full stop is enough to make a sentence count
// as other text, which gives no answer or no sending.
TEST_F(ConfigurationRestoreTest, SettingSentencesCompareExactly) {
  struct Case {
    const char* szReceiveMode;
    const char* szSendMode;
    const char* szSettings;
  } cases[] = {
      {"the device will not answer the call.", "the fax device is enabled for sending faxes.", "0 on 101"},
      {"the device will automatically answer the call.", "the fax device is not enabled to send faxes.", "1 off 101"},
      {"the device will answer the call only if made to do so manually.", "", "2 off 101"},
      {"The device will automatically answer the call.", "The fax device is enabled for sending faxes.", "0 off 101"},
      {"the device will automatically answer the call. ", "the fax device is enabled for sending faxes. ",
       "0 off 101"},
      {"", "the fax device is enabled for sending faxes", "0 off 101"},
  };
  for (const Case& c : cases) {
    Restore(std::string("  Fax device: 1\n    Receive mode: ") + c.szReceiveMode + "\n    Send mode   : " +
            c.szSendMode + "\n");
    EXPECT_EQ(c.szSettings, Settings(1)) << c.szReceiveMode << "|" << c.szSendMode;
  }
}

// The last block is applied after the reading loop, so neither a further heading nor a final line
// feed is needed.
TEST_F(ConfigurationRestoreTest, LastLineCountsWithoutALineFeed) {
  EXPECT_EQ(std::string("  Fax device: 2\n") + kAutoAnswer + "    TSID        : 55\n",
            Restore(std::string("  Fax device: 2\n") + kAutoAnswer + "    TSID        : 55"));
  EXPECT_EQ("1 off 55", Settings(2));
}

TEST_F(ConfigurationRestoreTest, EmptyInputLeavesEveryDeviceDisabled) {
  // Drops the calls recorded so far, so that the counts below belong to this restore alone.
  m_fake.Behaviour().ClearCalls();
  EXPECT_EQ("", Restore(""));
  EXPECT_EQ("0 off 101", Settings(1));
  EXPECT_EQ("0 off 102", Settings(2));
  // 3 is the count the fake starts with; without a retry line the queue is not written at all. The
  // two device saves are those of the disabling, one for each modem.
  EXPECT_EQ(3, m_fake.OutboxRetries());
  EXPECT_EQ(2, m_fake.CountCalls("IFaxDevice.Save"));
  EXPECT_EQ(0, m_fake.CountCalls("IFaxOutgoingQueue.put_Retries"));
}

// If the CR stayed, the sentences would no longer compare equal and the device would end with no
// answer and no sending.
TEST_F(ConfigurationRestoreTest, SavedCopyWithCrLfLineEndsRestoresTheSame) {
  EXPECT_EQ(std::string("  Fax device: Virtual Fax Modem 1\n") + kAutoAnswer + kSendEnabled +
                "    TSID        : 9\n  Retries:6\n",
            Restore("  Fax device: Virtual Fax Modem 1\r\n"
                    "    Receive mode: the device will automatically answer the call.\r\n"
                    "    Send mode   : the fax device is enabled for sending faxes.\r\n"
                    "    TSID        : 9\r\n  Retries: 6\r\n"));
  EXPECT_EQ("1 on 9", Settings(1));
  EXPECT_EQ(6, m_fake.OutboxRetries());
}

TEST_F(ConfigurationRestoreTest, LineBeyond127CharactersIsCutAndItsRestDropped) {
  // "  Fax device: " and a name of 120 characters make a line of 134; cut at
  // 127 it begins the name of the one device of 120 characters.
  const std::wstring strLong(120, L'M');
  m_fake.AddDevice(strLong);
  const std::string strLongLine = "  Fax device: " + std::string(120, 'M');
  EXPECT_EQ("  Fax device: " + std::string(113, 'M') + "\n" + kManualAnswer + kSendEnabled +
                "  Fax device: Virtual Fax Modem 1\n" + kAutoAnswer + kSendEnabled,
            Restore(strLongLine + "\n" + kManualAnswer + kSendEnabled +
                    // The rest of a long line is not read as a line of its own.
                    std::string(127, 'x') + "  Retries: 9\n" + "  Fax device: Virtual Fax Modem 1\n" + kAutoAnswer +
                    kSendEnabled));
  EXPECT_EQ("2 on ", Settings(3));
  EXPECT_EQ("1 on 101", Settings(1));
  EXPECT_EQ("0 off 102", Settings(2));
  EXPECT_EQ(3, m_fake.OutboxRetries());

  // A line of exactly 127 characters is read whole: its name must match exactly.
  const std::wstring strFits(113, L'F');
  m_fake.AddDevice(strFits);
  m_fake.AddDevice(strFits + L"F");
  Restore("  Fax device: " + std::string(113, 'F') + "\n" + kAutoAnswer);
  EXPECT_EQ("1 off ", Settings(4));
  EXPECT_EQ("0 off ", Settings(5));
}

TEST_F(ConfigurationRestoreTest, EveryPatternThatMatchesALineActs) {
  // The receive-mode text runs to the end of the line, TSID label and all,
  // and the TSID line acts on the same line too.
  EXPECT_EQ("    Receive mode: x    TSID        : 8\n    TSID        : 8\n  Fax device: 1\n",
            Restore("    Receive mode: x    TSID        : 8\n  Fax device: 1\n"));
  // The receive text "x    TSID        : 8" is no known sentence and gives 0, while the TSID taken
  // from the same line is applied.
  EXPECT_EQ("0 off 8", Settings(1));
}

}  // namespace
