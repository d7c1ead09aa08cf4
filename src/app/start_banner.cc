/*
 * Writes the date, version text and OS text to the transcript in that order; the last two bring
 * their own CR LF breaks, and each part ends with LF.
 */
#include "app/start_banner.h"
#include "support/ansi_text.h"

#include "support/my_file.h"
#include "support/date_and_time_format.h"

namespace {

const LCID kTestDateLocale = 3084;

}  // namespace

void PrintStartBanner(const std::string& strVersionText, const OsInfo& osInfo) {
  CDateAndTimeFormat format(kTestDateLocale, L".");
  Transcript() << " Test date: " << WideToAnsi(CurrentDateTimeText(format)) << "\n";
  Transcript() << " " << strVersionText << "\n";
  Transcript() << WideToAnsi(OsText(osInfo)) << "\n" << "\n";
}
