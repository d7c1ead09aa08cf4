/*
 * Checks the include checker in three ways: over the real source tree, over single files made up
 * in a table, and over small sets of files made up to hold include cycles. The table rows carry
 * the source text as string literals next to the messages they must produce. Each comparison is of
 * the whole list of messages, so a missing, additional, reordered or reworded message fails as
 * much as a wrong verdict. The tests share no state and can run in any order.
 */
#include "include_layering.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// The tree walk reports through nFiles how many files it looked at, and that count is checked
// before the violations are. An empty list of violations means something only when files were
// read.
TEST(IncludeLayeringTest, TheSourceTreeKeepsItsLayers) {
  size_t nFiles = 0;
  const std::vector<std::string> violations = FindTreeLayeringViolations(ZENTAR_SOURCE_DIR, nFiles);
  // This has to be an ASSERT: with a wrong root the walk finds no files and no violations, and the
  // comparison below would then pass.
  ASSERT_GT(nFiles, 0u) << "no sources under " << ZENTAR_SOURCE_DIR;
  // Comparing with an empty vector, instead of asking empty(), makes a failure print the
  // violations themselves.
  EXPECT_EQ(violations, std::vector<std::string>());
}

struct LayeringCase {
  const char* szPath;
  const char* szText;
  std::vector<std::string> expected;
};

// The rows come in contrasts, so that a checker that flags too much fails as well as one that
// flags too little. The include of platform/fake/fake_fax_service.h, for example, is flagged in
// src/jobs/a.cc and accepted in src/jobs/a_test.cc. The name of a test file lifts only the ban on
// fakes and helpers: src/support/a_test.cc is still flagged for including jobs/b.h.
TEST(IncludeLayeringTest, FlagsEachKindOfBrokenLayer) {
  const LayeringCase cases[] = {
      // Downward and sideways within a folder are fine.
      {"src/jobs/send_command.cc", "#include \"jobs/send_command.h\"\n#include \"reports/status_vocabulary.h\"\n", {}},
      {"src/app/main.cc", "#include <stdio.h>\n#include \"support/my_file.h\"\n", {}},
      // Upward in the program.
      {"src/jobs/send_command.h", "// x\n#include \"app/program_options.h\"\n",
       {"src/jobs/send_command.h:2: includes app/program_options.h: jobs may not include app"}},
      {"src/reports/a.cc", "#include \"jobs/b.h\"\n", {"src/reports/a.cc:1: includes jobs/b.h: reports may not include jobs"}},
      {"src/support/a.cc", "#include \"server_connection/b.h\"\n",
       {"src/support/a.cc:1: includes server_connection/b.h: support may not include server_connection"}},
      // Flows of one level stay apart.
      {"src/jobs/a.cc", "#include \"events/b.h\"\n", {"src/jobs/a.cc:1: includes events/b.h: jobs may not include events"}},
      // The program knows nothing of the service and its protocol.
      {"src/server_connection/a.cc", "#include \"service_protocol/protocol.h\"\n",
       {"src/server_connection/a.cc:1: includes service_protocol/protocol.h: server_connection may not include service_protocol"}},
      // The platform: itself and the protocol half only.
      {"src/platform/fax_proxies/a.cc", "#include \"service_protocol/protocol.h\"\n#include \"platform/com/bstr.h\"\n", {}},
      {"src/platform/win32/a.cc", "#include \"support/my_file.h\"\n",
       {"src/platform/win32/a.cc:1: includes support/my_file.h: platform/win32 may not include support"}},
      {"src/platform/com/a.cc", "#include \"faxsvc/service/fax_service.h\"\n",
       {"src/platform/com/a.cc:1: includes faxsvc/service/fax_service.h: platform/com may not include faxsvc/service"}},
      {"src/platform/fax_interfaces/a.h", "#include \"platform/fax_proxies/remote_object.h\"\n",
       {"src/platform/fax_interfaces/a.h:1: includes platform/fax_proxies/remote_object.h: platform/fax_interfaces may not include "
        "platform/fax_proxies"}},
      // The platform on Windows, its own headers for the program's includes among them.
      {"src/platform/windows_build/include/platform/com/comdef.h", "#include \"platform/com/guid_literal.h\"\n", {}},
      {"src/platform/windows_build/fax_server_object.cc",
       "#include \"service_protocol/fax_members/fax_server.def\"\n#include \"platform/fax_interfaces/faxcomex.h\"\n", {}},
      {"src/platform/windows_build/a.cc", "#include \"server_connection/com_error_report.h\"\n",
       {"src/platform/windows_build/a.cc:1: includes server_connection/com_error_report.h: platform/windows_build may not include server_connection"}},
      // Subfolders belong to their folder's layer.
      {"src/platform/fax_interfaces/a.h", "#include \"service_protocol/fax_members/fax_sender.def\"\n", {}},
      {"src/service_protocol/fax_members/a.def", "#include \"service_protocol/fax_members/list_begin.inc\"\n", {}},
      {"src/app/parts/a.cc", "#include \"service_protocol/fax_members/fax_sender.def\"\n",
       {"src/app/parts/a.cc:1: includes service_protocol/fax_members/fax_sender.def: app may not include service_protocol"}},
      // The protocol half stands alone; the daemon and its line see each other.
      {"src/service_protocol/a.cc", "#include \"faxsvc/time/clock.h\"\n",
       {"src/service_protocol/a.cc:1: includes faxsvc/time/clock.h: service_protocol may not include faxsvc/time"}},
      // The service's folders: each on the ones below it, never one above.
      {"src/faxsvc/line/a.cc", "#include \"faxsvc/time/clock.h\"\n#include \"service_protocol/fax_codes.h\"\n", {}},
      {"src/faxsvc/daemon/a.cc", "#include \"faxsvc/objects/server_session.h\"\n#include \"faxsvc/store/fax_store.h\"\n", {}},
      {"src/faxsvc/store/a.cc", "#include \"faxsvc/line/virtual_line.h\"\n#include \"faxsvc/service/fax_service.h\"\n",
       {"src/faxsvc/store/a.cc:2: includes faxsvc/service/fax_service.h: faxsvc/store may not include faxsvc/service"}},
      {"src/faxsvc/objects/a.h", "#include \"faxsvc/daemon/fax_daemon.h\"\n",
       {"src/faxsvc/objects/a.h:1: includes faxsvc/daemon/fax_daemon.h: faxsvc/objects may not include faxsvc/daemon"}},
      {"src/faxsvc/time/a.h", "#include \"faxsvc/records/fax_job.h\"\n",
       {"src/faxsvc/time/a.h:1: includes faxsvc/records/fax_job.h: faxsvc/time may not include faxsvc/records"}},
      // Fakes and test helpers belong to tests.
      {"src/jobs/a.cc", "#include \"platform/fake/fake_fax_service.h\"\n",
       {"src/jobs/a.cc:1: includes platform/fake/fake_fax_service.h: only tests include a fake"}},
      {"src/jobs/a_test.cc", "#include \"platform/fake/fake_fax_service.h\"\n#include \"cexception_capture.h\"\n", {}},
      {"src/jobs/a.cc", "#include \"cexception_capture.h\"\n", {"src/jobs/a.cc:1: includes cexception_capture.h: only tests include test helpers"}},
      // A unit test keeps its folder's layers.
      {"src/support/a_test.cc", "#include \"jobs/b.h\"\n", {"src/support/a_test.cc:1: includes jobs/b.h: support may not include jobs"}},
      // A folder the layering does not know is flagged, not let through.
      {"src/extras/a.cc", "#include \"app/b.h\"\n", {"src/extras/a.cc:1: includes app/b.h: src/extras is no folder of the layering"}},
      // Outside src/ anything goes.
      {"tests/a_test.cc", "#include \"faxsvc/service/fax_service.h\"\n#include \"app/main_handler.h\"\n", {}},
  };
  // EXPECT lets the remaining rows run after a failure. Several rows share a path such as
  // src/jobs/a.cc, so the printed lists, not the path alone, tell which row failed.
  for (const LayeringCase& c : cases) EXPECT_EQ(FindLayeringViolations(c.szPath, c.szText), c.expected) << c.szPath;
}

// A small source tree, as path and text, and the cycles it must give. A header and the source file
// of the same name count as one node, named in the messages without src/ and without the
// extension. The map sorts by path, so the order in which a row lists its files has no effect.
struct CycleCase {
  const char* szWhat;
  std::map<std::string, std::string> files;
  std::vector<std::string> expected;
};

// In the first row no header cycle exists: a.h includes nothing, and only a.cc reaches b.h. The
// cycle appears once a.h and a.cc are taken together, while a.cc including its own header is not
// reported as one. In the ring the message starts at faxsvc/service/c, which sorts first, although
// the row begins with faxsvc/store/a. In the third row b_test.cc includes a.h, which would close a
// cycle if it counted as part of pair b; that row also includes a header that is not in the map.
TEST(IncludeLayeringTest, FlagsIncludeCyclesBetweenTheServicesFilePairs) {
  const CycleCase cases[] = {
      {"a source file including a pair whose header includes it back",
       {{"src/faxsvc/objects/a.h", "class CB;\n"},
        {"src/faxsvc/objects/a.cc", "#include \"faxsvc/objects/a.h\"\n#include \"faxsvc/objects/b.h\"\n"},
        {"src/faxsvc/objects/b.h", "#include \"faxsvc/objects/a.h\"\n"}},
       {"include cycle between file pairs: faxsvc/objects/a -> faxsvc/objects/b -> faxsvc/objects/a"}},
      {"three pairs in a ring, across folders",
       {{"src/faxsvc/store/a.h", "#include \"faxsvc/store/b.h\"\n"},
        {"src/faxsvc/store/b.cc", "#include \"faxsvc/service/c.h\"\n"},
        {"src/faxsvc/service/c.h", "#include \"faxsvc/store/a.h\"\n"}},
       {"include cycle between file pairs: faxsvc/service/c -> faxsvc/store/a -> faxsvc/store/b -> faxsvc/service/c"}},
      {"a chain downward and a test that includes anything",
       {{"src/faxsvc/objects/a.cc", "#include \"faxsvc/objects/a.h\"\n#include \"faxsvc/objects/b.h\"\n"},
        {"src/faxsvc/objects/b.h", "#include \"faxsvc/records/c.h\"\n"},
        {"src/faxsvc/objects/b_test.cc", "#include \"faxsvc/objects/a.h\"\n#include \"faxsvc/objects/b.h\"\n"}},
       {}},
      {"cycles outside the service are not its business",
       {{"src/platform/com/a.h", "#include \"platform/com/b.h\"\n"}, {"src/platform/com/b.h", "#include \"platform/com/a.h\"\n"}},
       {}},
  };
  for (const CycleCase& c : cases) EXPECT_EQ(FindServiceIncludeCycles(c.files), c.expected) << c.szWhat;
}

}  // namespace
