/*
 * Checks the device text parser against a table: plain digits give their value, leading zeros
 * included, and a sign, space or letter gives 0.
 */
#include "events/pong_devices.h"

#include <gtest/gtest.h>

namespace {

TEST(PongDevicesTest, OnlyDigitsMakeAPosition) {
  struct Case {
    const wchar_t* szDevice;
    int nPosition;
  } cases[] = {
      {L"12", 12},   {L"", 0},  {L"2a", 0}, {L"Virtual Fax Modem 2", 0}, {L" 2", 0}, {L"+2", 0}, {L"-2", 0},
      {L"007", 7}, {L"99999999999999999999", 2147483647},  // beyond any collection, never every device
  };
  for (const Case& c : cases) EXPECT_EQ(c.nPosition, ParseDeviceIndex(c.szDevice)) << c.szDevice;
}

}  // namespace
